/*
 * Synthesises test sounds in memory, packs them into archives in a temporary directory and runs a
 * headless game on that directory. Tones become Vorbis streams, and each stream can be decoded
 * again through libvorbisfile, which gives tests a reference that does not depend on the game's
 * own decoder. Start must come before anything that uses the game or its audio events, while
 * archives can be written before or after it. An encoder or archive builder that refuses its input
 * throws, so a test stops there instead of running on bad data.
 */
#include "sound_fixtures.h"

#include <unistd.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "archive/format/vorbis_encode.h"
#include "archive/format/writers.h"
#include "sound/ogg_decoder.h"
#include "sound/sound.h"

namespace soundtest {

std::vector<float> Tone(double seconds, double hz, int rate, int channels, float amplitude, bool invertSecond) {
    const size_t frames = size_t(seconds * rate);
    std::vector<float> out(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        const float v = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
        // With invertSecond the two channels cancel out if they are averaged to mono.
        for (int c = 0; c < channels; ++c) out[i * size_t(channels) + size_t(c)] = (invertSecond && c == 1) ? -v : v;
    }
    return out;
}

std::vector<float> NoisyTone(double seconds, double hz, int rate, float amplitude) {
    std::vector<float> out = Tone(seconds, hz, rate, 1, amplitude);
    // A fixed seed, so every run yields the same samples.
    uint32_t x = 12345;
    for (float& v : out) {
        x = x * 1664525u + 1013904223u;
        // The top 24 bits of x scale to a value from 0 up to but not including 1, so the noise
        // stays within 0.15 of the amplitude either way. At amplitude 0.5 the sum stays within
        // about 0.575.
        v += amplitude * 0.3f * (float(x >> 8) / float(1 << 24) - 0.5f);
    }
    return out;
}

std::vector<uint8_t> EncodeVorbis(const std::vector<float>& pcm, int channels, int rate, float quality,
                                  size_t commentBytes) {
    // Each stream gets its own serial number, so encoding the same samples twice does not give
    // identical bytes. It is atomic so that threads may encode at once.
    static std::atomic<int> serial{1234};
    odn::VorbisEncodeOptions o;
    o.quality = quality;
    o.serial = serial++;
    o.comments = {{"TITLE", "test voice"}};
    if (commentBytes) o.comments.push_back({"PADDING", std::string(commentBytes, 'x')});
    auto out = odn::EncodeVorbis(pcm.data(), pcm.size() / size_t(channels), channels, rate, o);
    if (out.empty()) throw std::runtime_error("vorbis encoder refused the format");
    return out;
}

namespace {

// Borrows the bytes, which must outlive the decoder reading from them.
struct MemFile {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
};

// Follows fread: the result counts items, not bytes, and 0 at the end of the data tells
// libvorbisfile that the stream is over. Since pos never passes the size, the subtraction cannot
// wrap.
size_t MemRead(void* ptr, size_t size, size_t n, void* src) {
    auto* f = static_cast<MemFile*>(src);
    const size_t want = size * n;
    const size_t got = std::min(want, f->bytes->size() - f->pos);
    std::memcpy(ptr, f->bytes->data() + f->pos, got);
    f->pos += got;
    return size ? got / size : 0;
}

}  // namespace

Reference ReferenceDecode(const std::vector<uint8_t>& ogg) {
    Reference r;
    MemFile mf{&ogg};
    OggVorbis_File vf;
    // With no seek callback, libvorbisfile treats the source as a stream and reads it once from
    // front to back. No close callback is needed, as the caller owns the bytes.
    ov_callbacks cb{MemRead, nullptr, nullptr, nullptr};
    // A stream that cannot be opened gives an empty Reference, whose Bytes() is 0.
    if (ov_open_callbacks(&mf, &vf, nullptr, 0, cb) != 0) return r;
    vorbis_info* vi = ov_info(&vf, -1);
    r.channels = vi->channels;
    r.rate = vi->rate;
    for (;;) {
        float** pcm;
        int section;
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        // Zero is the end of the stream and a negative value an error. Both end the loop and keep
        // what was decoded so far.
        if (n <= 0) break;
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < r.channels; ++c) r.samples.push_back(OggSampleToPcm(pcm[c][i]));
    }
    ov_clear(&vf);
    return r;
}

std::vector<uint8_t> RawPcm(size_t frames, int16_t start) {
    std::vector<uint8_t> out(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        // The ramp repeats every 64 samples: a start of 1000 runs from 1000 to 1063 and begins
        // again. Samples are stored low byte first, so 1000 becomes e8 03.
        const int16_t v = int16_t(start + int16_t(i % 64));
        out[i * 2] = uint8_t(uint16_t(v) & 0xff);
        out[i * 2 + 1] = uint8_t(uint16_t(v) >> 8);
    }
    return out;
}

// Reads the byte order RawPcm writes. The caller must supply at least count * 2 bytes.
std::vector<int16_t> SamplesOf(const uint8_t* bytes, size_t count) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = int16_t(uint16_t(bytes[i * 2]) | uint16_t(bytes[i * 2 + 1]) << 8);
    return out;
}

SoundGame::SoundGame() {
    static std::atomic<int> counter{0};
    // Process id and counter together keep parallel test processes, and several fixtures in one
    // process, out of each other's files.
    dir = std::filesystem::temp_directory_path() /
          ("advsound_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "snd");
}

SoundGame::~SoundGame() {
    // The game may be null, either because Start was never called or because a test ended it
    // early. The device closes while the game still exists, and the game goes before the platform
    // it was built on.
    if (game) AudioDevice_Close(*game);
    game.reset();
    hp.reset();
    std::filesystem::remove_all(dir);
}

void SoundGame::WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes) {
    std::ofstream f(dir / relative, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void SoundGame::WriteRawArchive(const std::string& name, const std::vector<std::vector<uint8_t>>& entries) {
    odn::Bytes out;
    if (!odn::BuildAbsoluteArchive(entries, out)) throw std::runtime_error("BuildAbsoluteArchive");
    WriteFile(name, out);
}

void SoundGame::WriteVoiceArchive(int character, const std::vector<Voice>& entries) {
    std::vector<odn::SoundEntry> e;
    for (const auto& v : entries) e.push_back({v.ogg, v.declaredPcm});
    odn::Bytes out;
    if (!odn::BuildSoundArchive(e, out)) throw std::runtime_error("BuildSoundArchive");
    char name[32];
    // Pads to two digits: character 1 gives snd/data01.odn and 11 gives snd/data11.odn.
    std::snprintf(name, sizeof name, "snd/data%.2d.odn", character);
    WriteFile(name, out);
}

void SoundGame::Start() {
    hp = std::make_unique<HeadlessPlatform>(dir);
    game = std::make_unique<Game>(hp->platform);
    if (!AudioDevice_Open(*game)) throw std::runtime_error("AudioDevice_Open");
}

std::vector<AudioEvent> SoundGame::EventsOf(int bufferId) {
    std::vector<AudioEvent> out;
    for (const auto& e : hp->audio.Events())
        if (e.buffer == bufferId) out.push_back(e);
    return out;
}

int SoundGame::CountEvents(AudioEventType type) {
    int n = 0;
    for (const auto& e : hp->audio.Events()) n += e.type == type;
    return n;
}

SoundGame::Voice MakeVoice(double seconds, double hz) {
    SoundGame::Voice v;
    v.ogg = EncodeVorbis(NoisyTone(seconds, hz, 44100, 0.5f), 1, 44100);
    // Taken from a real decode, so the declared size fits the stream exactly.
    v.declaredPcm = ReferenceDecode(v.ogg).Bytes();
    return v;
}

}  // namespace soundtest
