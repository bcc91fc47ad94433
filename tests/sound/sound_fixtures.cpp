#include "sound_fixtures.h"

#include <unistd.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "archive/format/writers.h"
#include "sound/ogg_decoder.h"
#include "sound/sound.h"

namespace soundtest {

std::vector<float> Tone(double seconds, double hz, int rate, int channels, float amplitude, bool invertSecond) {
    const size_t frames = size_t(seconds * rate);
    std::vector<float> out(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        const float v = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
        for (int c = 0; c < channels; ++c) out[i * size_t(channels) + size_t(c)] = (invertSecond && c == 1) ? -v : v;
    }
    return out;
}

std::vector<float> NoisyTone(double seconds, double hz, int rate, float amplitude) {
    std::vector<float> out = Tone(seconds, hz, rate, 1, amplitude);
    uint32_t x = 12345;
    for (float& v : out) {
        x = x * 1664525u + 1013904223u;
        v += amplitude * 0.3f * (float(x >> 8) / float(1 << 24) - 0.5f);
    }
    return out;
}

namespace {

void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeVorbis(const std::vector<float>& pcm, int channels, int rate, float quality,
                                  size_t commentBytes) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "test voice");
    if (commentBytes) {
        std::string pad(commentBytes, 'x');
        vorbis_comment_add_tag(&vc, "PADDING", pad.c_str());
    }
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    static std::atomic<int> serial{1234};
    ogg_stream_init(&os, serial++);

    std::vector<uint8_t> out;
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    ogg_page page;
    while (ogg_stream_flush(&os, &page)) AppendPage(out, page);

    const size_t frames = pcm.size() / size_t(channels);
    size_t at = 0;
    bool eos = false;
    while (!eos) {
        const size_t n = std::min<size_t>(1024, frames - at);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buf[c][i] = pcm[(at + i) * size_t(channels) + size_t(c)];
            vorbis_analysis_wrote(&vd, int(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &page)) {
                    AppendPage(out, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

namespace {

struct MemFile {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
};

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
    ov_callbacks cb{MemRead, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&mf, &vf, nullptr, 0, cb) != 0) return r;
    vorbis_info* vi = ov_info(&vf, -1);
    r.channels = vi->channels;
    r.rate = vi->rate;
    for (;;) {
        float** pcm;
        int section;
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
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
        const int16_t v = int16_t(start + int16_t(i % 64));
        out[i * 2] = uint8_t(uint16_t(v) & 0xff);
        out[i * 2 + 1] = uint8_t(uint16_t(v) >> 8);
    }
    return out;
}

std::vector<int16_t> SamplesOf(const uint8_t* bytes, size_t count) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = int16_t(uint16_t(bytes[i * 2]) | uint16_t(bytes[i * 2 + 1]) << 8);
    return out;
}

SoundGame::SoundGame() {
    static std::atomic<int> counter{0};
    dir = std::filesystem::temp_directory_path() /
          ("advsound_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "snd");
}

SoundGame::~SoundGame() {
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
    v.declaredPcm = ReferenceDecode(v.ogg).Bytes();
    return v;
}

}  // namespace soundtest
