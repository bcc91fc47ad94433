// Loading raw sounds and decoding Ogg Vorbis voices and movie lines into whole-sound buffers.
#include "sound/ogg_sound.h"

#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "archive/format/index.h"
#include "shell/game.h"
#include "sound/sound.h"

SoundDecoding::SoundDecoding() {
    for (auto& f : LineKeepDecoding) f.store(1);
}

SoundDecoding::~SoundDecoding() {
    StopWorker();
    EndSlot(voice);
    for (auto& l : lines) EndSlot(l);
}

void SoundDecoding::StopWorker() {
    if (!worker.joinable()) return;
    if (workerRunning.load()) VoiceKeepDecoding.store(0);
    worker.join();
    // The worker puts the flag back as it ends, unless it had ended before we lowered it.
    VoiceKeepDecoding.store(1);
    workerBuffer.reset();
}

SoundDecoding& Decoding(Game& g) {
    if (!g.sound.decoding) g.sound.decoding = std::make_shared<SoundDecoding>();
    return *g.sound.decoding;
}

void EndSlot(DecodeSlot& s) {
    OggDecoder_End(s.context);
    s.context.onOutput = nullptr;
    s.begun = false;
    std::vector<uint8_t>().swap(s.compressed);
}

int32_t PanFor(int32_t panSetting) {
    if (panSetting == 0) return 0;
    return panSetting == 1 ? kPanLeft : kPanRight;
}

namespace {

AudioDevice* Device(Game& g) {
    AudioDevice* d = g.platform.audio;
    return d && d->IsOpen() ? d : nullptr;
}

// Reads entry `entry` of an archive named by the movie script. Sound index when `voiceIndex`,
// else the 16-byte index with absolute offsets.
bool ReadPathEntry(Game& g, const std::string& gamePath, bool voiceIndex, int entry,
                   std::vector<uint8_t>& data, uint32_t& sizeField, bool* missing) {
    if (missing) *missing = false;
    auto path = g.platform.fs ? g.platform.fs->Resolve(gamePath) : std::nullopt;
    odn::FileSource src;
    if (!path || !src.Open(path->string())) {
        if (missing) *missing = true;
        return false;
    }
    const odn::LocateResult r = voiceIndex ? odn::LocateSoundEntry(src, entry) : odn::LocateAbsoluteEntry(src, entry);
    if (!r.ok() || r.where.length > kBufferMaxBytes) return false;
    data.resize(size_t(r.where.length));
    if (!src.Read(r.where.offset, data.data(), data.size())) return false;
    sizeField = r.where.sizeField;
    return true;
}

// The voice and line starts share everything up to the first step: the headers, the buffer,
// its volume and pan. Returns the buffer, or null (the slot is then ended). `volumeOk` says
// whether the volume took; without it nothing is to be played.
// `fault`, when given, is told why a stream of damaged sizes or headers is refused.
SoundBufferPtr PrepareDecodedSound(Game& g, DecodeSlot& slot, uint32_t declaredPcmSize, int32_t volume,
                                   bool& volumeOk, uint32_t& pcmBytes, size_t available = SIZE_MAX,
                                   std::function<int32_t()> more = nullptr, std::string* fault = nullptr) {
    AudioDevice* dev = Device(g);
    OggDecodeContext& c = slot.context;
    const uint64_t declaredCapacity = uint64_t(declaredPcmSize) + 16;
    auto refuse = [&](const char* why) {
        if (fault) *fault = why;
        EndSlot(slot);
        return nullptr;
    };
    if (!dev) return refuse("");
    if (slot.compressed.size() > size_t(INT32_MAX)) return refuse("the entry is too long for a voice");
    if (declaredCapacity > kBufferMaxBytes) return refuse("its size field is larger than any voice");
    // The headers come first here (not after making the buffer) because a stream that gets
    // converted needs a buffer sized for what it turns into.
    const size_t have = std::min(available, slot.compressed.size());
    if (OggDecoder_Begin(c, slot.compressed.data(), int32_t(have), int32_t(declaredCapacity), std::move(more)) != 1)
        return refuse("it is not an Ogg Vorbis stream, or its headers are damaged");
    slot.begun = true;
    const uint64_t played = OggDecoder_ConvertedSize(c, declaredPcmSize);
    if (played + 16 > kBufferMaxBytes) return refuse("it decodes to more than any voice holds");
    pcmBytes = uint32_t(played);
    c.capacity = int32_t(played + 16);
    SoundBufferPtr b = dev->CreateBuffer(uint32_t(c.capacity), BufferProfile::Decoded);
    if (!b) {
        EndSlot(slot);
        return nullptr;
    }
    b->SetVolume(volume);
    if (!b->SetPan(PanFor(g.ui.History[0].voicePan))) {
        EndSlot(slot);
        return b;  // held, as a channel's buffer, but silent
    }
    volumeOk = b->SetVolume(volume);
    if (!volumeOk) EndSlot(slot);
    return b;
}

void SetAutoWaitForSound(Game& g, uint32_t pcmBytes) {
    if (g.ui.AutoMode && g.settings.WaitForVoice == 1)
        g.ui.AutoWaitStart = int32_t(g.Now() + (pcmBytes / kPcmBytesPerSecond + 1) * 1000u);
}

void VoiceDecodeWorker(SoundDecoding* d, SoundBuffer* buffer) {
    OggDecodeContext& c = d->voice.context;
    // The rest of the entry first: the archive is closed again as soon as can be.
    OggDecoder_FetchRest(c);
    uint8_t* out = buffer->Lock();
    for (int step = 0; d->VoiceKeepDecoding.load() == 1; ++step) {
        if (d->workerStepHook) d->workerStepHook(step);
        if (OggDecoder_Step(c, out)) break;
    }
    buffer->Unlock(uint32_t(c.written));
    buffer->SetFilling(false);
    EndSlot(d->voice);
    d->VoiceKeepDecoding.store(1);
    d->workerRunning.store(false);
}

}  // namespace

SoundBufferPtr RawSound_FromBytes(Game& g, const uint8_t* data, size_t length) {
    AudioDevice* dev = Device(g);
    if (!dev || length > kBufferMaxBytes) return nullptr;
    SoundBufferPtr b = dev->CreateBuffer(uint32_t(length), BufferProfile::Raw);
    if (!b) return nullptr;
    std::memcpy(b->Lock(), data, length);
    b->Unlock(uint32_t(length));
    return b;
}

SoundBufferPtr RawSound_Load(Game& g, ArchiveId id, int entry) {
    std::vector<uint8_t> data;
    if (!ReadArchiveEntry(g, id, 0, entry, data)) return nullptr;
    return RawSound_FromBytes(g, data.data(), data.size());
}

SoundBufferPtr RawSound_LoadPath(Game& g, const std::string& gamePath, int entry, bool* missing) {
    std::vector<uint8_t> data;
    uint32_t size = 0;
    if (!ReadPathEntry(g, gamePath, false, entry, data, size, missing)) return nullptr;
    return RawSound_FromBytes(g, data.data(), data.size());
}

void VoiceDecode_Stop(Game& g) {
    if (!g.sound.decoding) return;
    g.sound.decoding->StopWorker();
}

bool VoiceDecode_Running(Game& g) {
    return g.sound.decoding && g.sound.decoding->workerRunning.load();
}

namespace {

// `compressed` is sized for the whole entry; its first `available` bytes are read, and
// `readRest` (when given) reads the others into the place it is handed.
bool StartVoice(Game& g, std::vector<uint8_t> compressed, size_t available,
                std::function<bool(uint8_t* rest)> readRest, uint32_t declaredPcmSize, int32_t volume,
                std::string* fault = nullptr) {
    SoundDecoding& d = Decoding(g);
    d.StopWorker();
    if (d.voice.begun) EndSlot(d.voice);
    if (g.sound.VoiceBuffer) {
        g.sound.VoiceBuffer->Release();
        g.sound.VoiceBuffer.reset();
    }
    d.voice.compressed = std::move(compressed);
    available = std::min(available, d.voice.compressed.size());
    std::function<int32_t()> more;
    if (readRest && available < d.voice.compressed.size() && d.voice.compressed.size() <= size_t(INT32_MAX)) {
        uint8_t* rest = d.voice.compressed.data() + available;
        const auto head = int32_t(available), whole = int32_t(d.voice.compressed.size());
        more = [readRest = std::move(readRest), rest, head, whole] { return readRest(rest) ? whole : head; };
    }
    bool volumeOk = false;
    uint32_t pcmBytes = 0;
    SoundBufferPtr b =
        PrepareDecodedSound(g, d.voice, declaredPcmSize, volume, volumeOk, pcmBytes, available, std::move(more), fault);
    g.sound.VoiceBuffer = b;
    if (!b || !d.voice.begun || !volumeOk) return false;

    // Playing starts before the first page is in: the buffer holds at what is written, and each
    // packet decoded is heard at once, so the reader waits only for the first packet.
    OggDecodeContext& c = d.voice.context;
    SoundBuffer* target = b.get();
    c.onOutput = [target](int32_t written) { target->Commit(uint32_t(written)); };
    b->SetFilling(true);
    SetAutoWaitForSound(g, pcmBytes);
    b->Play(false);
    const bool finished = OggDecoder_Step(c, b->Lock(), true) != 0;
    b->Unlock(uint32_t(c.written));
    if (finished) {
        // Decoded in one step: the context stays begun until the next voice ends it.
        c.onOutput = nullptr;
        b->SetFilling(false);
    } else {
        d.workerBuffer = b;
        d.workerRunning.store(true);
        d.worker = std::thread(VoiceDecodeWorker, &d, target);
    }
    return true;
}

}  // namespace

bool OggSound_StartVoiceData(Game& g, std::vector<uint8_t> compressed, uint32_t declaredPcmSize, int32_t volume) {
    return StartVoice(g, std::move(compressed), SIZE_MAX, nullptr, declaredPcmSize, volume);
}

bool OggSound_StartVoice(Game& g, ArchiveId id, int number, int entry, int32_t volume, bool* missing) {
    // Only the start of the entry is read before the voice starts (the headers and a page or
    // two); the worker reads the rest before it decodes on, with the archive held open till then.
    constexpr size_t kHeadBytes = 32 * 1024;
    std::vector<uint8_t> data;
    uint32_t declared = 0;
    auto file = std::make_shared<odn::FileSource>();
    uint64_t restAt = 0;
    if (!ReadVoiceEntryHead(g, id, number, entry, kHeadBytes, data, *file, restAt, &declared, missing)) {
        // The previous voice gives way even when this one cannot be read.
        StartVoice(g, {}, 0, nullptr, 0, volume);
        return false;
    }
    const size_t head = std::min(kHeadBytes, data.size()), tail = data.size() - head;
    std::function<bool(uint8_t*)> readRest;
    if (tail > 0)
        readRest = [file, restAt, tail](uint8_t* rest) {
            const bool ok = file->Read(restAt, rest, tail);
            file->Close();
            return ok;
        };
    else
        file->Close();
    std::string fault;
    const bool started = StartVoice(g, std::move(data), head, std::move(readRest), declared, volume, &fault);
    if (!fault.empty()) ReportDamagedEntry(g, id, number, entry, fault);
    return started;
}

SoundBufferPtr OggSound_StartLineData(Game& g, std::vector<uint8_t> compressed, uint32_t declaredPcmSize,
                                      int32_t volume, int line) {
    if (line < 0 || line >= kMovieLines) return nullptr;
    SoundDecoding& d = Decoding(g);
    d.LineKeepDecoding[line].store(1);
    DecodeSlot& slot = d.lines[line];
    EndSlot(slot);
    slot.compressed = std::move(compressed);
    bool volumeOk = false;
    uint32_t pcmBytes = 0;
    SoundBufferPtr b = PrepareDecodedSound(g, slot, declaredPcmSize, volume, volumeOk, pcmBytes);
    if (!b || !slot.begun || !volumeOk) {
        EndSlot(slot);
        if (b) b->Release();
        return nullptr;
    }
    // A line is decoded to its end before it starts.
    uint8_t* out = b->Lock();
    while (d.LineKeepDecoding[line].load() == 1 && !OggDecoder_Step(slot.context, out)) {
    }
    b->Unlock(uint32_t(slot.context.written));
    d.LineKeepDecoding[line].store(1);
    EndSlot(slot);
    SetAutoWaitForSound(g, pcmBytes);
    b->Play(false);
    return b;
}

SoundBufferPtr OggSound_StartLine(Game& g, const std::string& gamePath, int entry, int32_t volume, int line,
                                  bool* missing) {
    std::vector<uint8_t> data;
    uint32_t declared = 0;
    if (!ReadPathEntry(g, gamePath, true, entry, data, declared, missing)) return nullptr;
    return OggSound_StartLineData(g, std::move(data), declared, volume, line);
}
