#pragma once
// Ogg Vorbis decoding on the low-level libogg/libvorbis API, one page per step, into a buffer of
// fixed capacity. Each step feeds at most 4096 compressed bytes, so a voice can start playing
// after its first page while the rest is decoded behind it.
//
// Output is always PcmFormat (mono, 44100 Hz, 16-bit). Streams in another layout are mixed down
// to mono and resampled on the way, so they play at their own speed.
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <functional>
#include <vector>

constexpr int kOggChunkBytes = 4096;
constexpr int kOggScratchSamples = 4096;

// Turns decoded audio of any channel count and rate into mono 44100 Hz samples. Streaming: a
// read's samples may be held back until the next one supplies the points they interpolate from.
struct PcmConverter {
    int channels = 1;
    int rate = 44100;
    bool active = false;            // false: the stream is mono 44100 Hz and is copied straight
    double step = 1.0;              // input samples per output sample
    double time = 0.0;              // position of the next output sample, in `history` samples
    std::vector<float> history;     // mono input not yet passed by `time`, plus one behind it
    uint64_t skip = 0;              // input samples still to pass over before `history` resumes

    void Setup(int streamChannels, int streamRate);
    // Mixes `frames` frames of planar input down to mono and puts the resampled samples in
    // `out`, at most `maxOut` of them (the rest of the time span is passed over).
    void Push(float** pcm, int frames, std::vector<int16_t>& out, size_t maxOut);
};

struct OggDecodeContext {
    OggDecodeContext() = default;
    ~OggDecodeContext();
    OggDecodeContext(const OggDecodeContext&) = delete;
    OggDecodeContext& operator=(const OggDecodeContext&) = delete;

    uint8_t active = 0;
    uint8_t endOfStream = 0;
    const uint8_t* source = nullptr;
    int32_t sourceLength = 0;
    int32_t consumed = 0;
    int32_t lastChunk = 0;
    uint8_t* output = nullptr;
    int32_t written = 0;
    int32_t capacity = 0;
    int32_t maxFrames = 0;
    int16_t scratch[kOggScratchSamples] = {};

    ogg_sync_state sync{};
    ogg_stream_state stream{};
    ogg_page page{};
    ogg_packet packet{};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};

    // Which library states hold resources, so End can release a half-finished Begin.
    bool syncReady = false, streamReady = false, infoReady = false, commentReady = false, dspReady = false,
         blockReady = false;
    PcmConverter converter;
    std::vector<int16_t> converted;  // one read after conversion, for streams that need it

    // Told how many bytes `output` holds after each read that stored some, so a player can
    // start on them before the step is over.
    std::function<void(int32_t written)> onOutput;
    // While only the start of the stream is in the source: brings in the rest (the same bytes at
    // the same place, only more of them) and gives the source's new length. Called once, when
    // the bytes run out or by OggDecoder_FetchRest.
    std::function<int32_t()> more;
    // A step stopped inside a page (untilOutput): its other packets come first next time.
    bool pagePending = false, pageEnds = false;

    // The last stream's setup (its codebooks, costly to build) stays in `info` after End; a
    // stream whose identification and setup headers are the same bytes, as every voice from
    // one encoder is, takes it over instead of building it anew.
    bool setupCached = false;
    std::vector<uint8_t> cachedIdHeader, cachedSetupHeader;
    std::vector<uint8_t> headerBytes[3];  // the headers of the stream being begun
};

// 1: the three headers were read and decoding can start; 0: the Ogg layer gave no buffer;
// -1: not a Vorbis stream, or it ends before its headers.
int OggDecoder_Begin(OggDecodeContext& c, const uint8_t* data, int32_t length, int32_t capacity,
                     std::function<int32_t()> more = nullptr);
// Brings in the rest of a source that was begun on its start only (see `more`).
void OggDecoder_FetchRest(OggDecodeContext& c);
// Decodes at most one page into `output` (appending at `written`, never past `capacity`).
// 1: finished; 0: more remains. `untilOutput`: stops after the first packet that gives samples
// (the next step goes on with the rest of its page), so a voice is heard after one packet.
int OggDecoder_Step(OggDecodeContext& c, uint8_t* output, bool untilOutput = false);
// Releases the library state; safe on a context that never began or whose Begin failed. The
// setup of a stream that began is kept for the next one (see setupCached).
void OggDecoder_End(OggDecodeContext& c);
// End, and the kept setup too.
void OggDecoder_Release(OggDecodeContext& c);

// True when the stream of a begun context is not mono 44100 Hz and gets converted.
bool OggDecoder_Converts(const OggDecodeContext& c);
// Bytes a declared PCM size (counted in the stream's own samples: all channels, its own rate)
// comes to once converted to PcmFormat.
uint64_t OggDecoder_ConvertedSize(const OggDecodeContext& c, uint64_t declaredPcmBytes);

// One decoder sample in PcmFormat: scaled by 32767, truncated toward zero, clamped.
inline int16_t OggSampleToPcm(float v) {
    const double scaled = double(v) * 32767.0;
    if (!(scaled < 32767.0)) return scaled != scaled ? 0 : 32767;  // NaN from damaged data: silence
    if (scaled <= -32768.0) return -32768;
    return int16_t(int32_t(scaled));
}
