#include "sound/ogg_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <bit>

static_assert(std::endian::native == std::endian::little, "PcmFormat samples are stored as the host writes them");

void PcmConverter::Setup(int streamChannels, int streamRate) {
    channels = std::max(streamChannels, 1);
    rate = std::max(streamRate, 1);
    active = channels != 1 || rate != 44100;
    step = double(rate) / 44100.0;
    // One sample of silence before the first, so the first output has a point behind it.
    history.assign(1, 0.0f);
    time = 1.0;
    skip = 0;
}

void PcmConverter::Push(float** pcm, int frames, std::vector<int16_t>& out, size_t maxOut) {
    out.clear();
    if (frames <= 0) return;
    const float scale = 1.0f / float(channels);
    if (rate == 44100) {
        const int n = int(std::min<size_t>(size_t(frames), maxOut));
        out.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int ch = 0; ch < channels; ++ch) sum += pcm[ch][i];
            out.push_back(OggSampleToPcm(sum * scale));
        }
        return;
    }
    int first = 0;
    if (skip > 0) {
        const int n = int(std::min<uint64_t>(skip, uint64_t(frames)));
        skip -= uint64_t(n);
        first = n;
    }
    const size_t base = history.size();
    history.resize(base + size_t(frames - first));
    for (int i = first; i < frames; ++i) {
        float sum = 0.0f;
        for (int ch = 0; ch < channels; ++ch) sum += pcm[ch][i];
        history[base + size_t(i - first)] = sum * scale;
    }
    // Catmull-Rom between the two samples around each output time.
    while (size_t(time) + 2 < history.size()) {
        if (out.size() >= maxOut) {
            // No room left for what follows: move time past this input without computing it.
            const double left = double(history.size() - 2) - time;
            time += std::ceil(left / step) * step;
            break;
        }
        const size_t i = size_t(time);
        const float f = float(time - double(i));
        const float x0 = history[i - 1], x1 = history[i], x2 = history[i + 1], x3 = history[i + 2];
        const float y = x1 + 0.5f * f * (x2 - x0 + f * (2.0f * x0 - 5.0f * x1 + 4.0f * x2 - x3 +
                                                           f * (3.0f * (x1 - x2) + x3 - x0)));
        out.push_back(OggSampleToPcm(y));
        time += step;
    }
    const uint64_t drop = uint64_t(time) - 1;
    if (drop > 0) {
        const size_t kept = size_t(std::min<uint64_t>(drop, history.size()));
        history.erase(history.begin(), history.begin() + std::ptrdiff_t(kept));
        skip += drop - kept;  // a large step lands beyond the input seen so far
        time -= double(drop);
    }
}

namespace {

// Hands the next chunk of the source to the sync layer. Bytes fed, or -1 when it gives no buffer.
int FeedChunk(OggDecodeContext& c) {
    char* buffer = ogg_sync_buffer(&c.sync, kOggChunkBytes);
    if (!buffer) return -1;
    if (c.sourceLength - c.consumed <= 0) OggDecoder_FetchRest(c);
    const int32_t remaining = c.sourceLength - c.consumed;
    const int32_t n = std::clamp<int32_t>(remaining, 0, kOggChunkBytes);
    if (n > 0) std::memcpy(buffer, c.source, size_t(n));
    c.source += n;
    c.consumed += n;
    c.lastChunk = n;
    ogg_sync_wrote(&c.sync, n);
    return n;
}

// Appends one read of `frames` frames to the output, never past the capacity.
void StoreRead(OggDecodeContext& c, float** pcm, int frames) {
    const int16_t* samples;
    size_t count;
    const size_t room = size_t(std::max(c.capacity - c.written, 0));
    if (c.converter.active) {
        c.converter.Push(pcm, frames, c.converted, room / 2);
        samples = c.converted.data();
        count = c.converted.size();
    } else {
        const float* mono = pcm[0];
        for (int i = 0; i < frames; ++i) c.scratch[i] = OggSampleToPcm(mono[i]);
        samples = c.scratch;
        count = size_t(frames);
    }
    if (!c.output) return;
    const size_t bytes = std::min(count * 2, room);
    if (bytes == 0) return;
    std::memcpy(c.output + c.written, samples, bytes);
    c.written += int32_t(bytes);
    if (c.onOutput) c.onOutput(c.written);
}

}  // namespace

namespace {

bool SameBytes(const ogg_packet& p, const std::vector<uint8_t>& v) {
    return p.bytes >= 0 && size_t(p.bytes) == v.size() && std::memcmp(p.packet, v.data(), v.size()) == 0;
}

// The decoder state refers to the setup, so it goes first.
void DropDecoder(OggDecodeContext& c) {
    if (c.blockReady) vorbis_block_clear(&c.block);
    if (c.dspReady) vorbis_dsp_clear(&c.dsp);
    c.blockReady = c.dspReady = false;
}

void DropSetup(OggDecodeContext& c) {
    DropDecoder(c);
    if (c.infoReady) vorbis_info_clear(&c.info);
    c.infoReady = false;
    c.setupCached = false;
    c.cachedIdHeader.clear();
    c.cachedSetupHeader.clear();
}

int HeaderIn(OggDecodeContext& c, const std::vector<uint8_t>& bytes, bool first) {
    ogg_packet p{};
    p.packet = const_cast<unsigned char*>(bytes.data());
    p.bytes = long(bytes.size());
    p.b_o_s = first ? 1 : 0;
    return vorbis_synthesis_headerin(&c.info, &c.comment, &p);
}

// Reads header `k` (0 identification, 1 comment, 2 setup). When the identification and setup
// match the kept setup, the kept `info` serves and the setup is not parsed again.
bool ReadHeader(OggDecodeContext& c, int k, ogg_packet& p, bool& reuse) {
    c.headerBytes[k].assign(p.packet, p.packet + std::max<long>(p.bytes, 0));
    if (k == 0) {
        if (c.setupCached && SameBytes(p, c.cachedIdHeader)) {
            reuse = true;
            return true;
        }
        DropSetup(c);
        vorbis_info_init(&c.info);
        c.infoReady = true;
        return vorbis_synthesis_headerin(&c.info, &c.comment, &p) >= 0;
    }
    if (k == 1) return vorbis_synthesis_headerin(&c.info, &c.comment, &p) >= 0;
    if (reuse) {
        if (SameBytes(p, c.cachedSetupHeader)) return true;
        // Same identification, other codebooks: start over on a fresh info.
        reuse = false;
        DropSetup(c);
        vorbis_info_init(&c.info);
        c.infoReady = true;
        vorbis_comment_clear(&c.comment);
        vorbis_comment_init(&c.comment);
        if (HeaderIn(c, c.headerBytes[0], true) < 0 || HeaderIn(c, c.headerBytes[1], false) < 0) return false;
    }
    return vorbis_synthesis_headerin(&c.info, &c.comment, &p) >= 0;
}

}  // namespace

void OggDecoder_FetchRest(OggDecodeContext& c) {
    if (!c.more) return;
    const auto more = std::move(c.more);
    c.more = nullptr;
    if (c.source) c.sourceLength = std::max(c.sourceLength, more());
}

int OggDecoder_Begin(OggDecodeContext& c, const uint8_t* data, int32_t length, int32_t capacity,
                     std::function<int32_t()> more) {
    OggDecoder_End(c);
    c.more = std::move(more);
    c.active = 1;
    c.endOfStream = 0;
    c.pagePending = c.pageEnds = false;
    c.consumed = 0;
    c.lastChunk = 0;
    c.written = 0;
    std::memset(c.scratch, 0, sizeof c.scratch);
    c.source = data;
    c.sourceLength = data ? std::max(length, 0) : 0;
    c.capacity = std::max(capacity, 0);
    c.output = nullptr;

    ogg_sync_init(&c.sync);
    c.syncReady = true;
    if (FeedChunk(c) < 0) return 0;

    if (ogg_sync_pageout(&c.sync, &c.page) != 1) return -1;
    ogg_stream_init(&c.stream, ogg_page_serialno(&c.page));
    c.streamReady = true;
    vorbis_comment_init(&c.comment);
    c.commentReady = true;
    bool reuse = false;
    if (ogg_stream_pagein(&c.stream, &c.page) < 0) return -1;
    if (ogg_stream_packetout(&c.stream, &c.packet) != 1) return -1;
    if (!ReadHeader(c, 0, c.packet, reuse)) return -1;

    int headers = 0;
    while (headers < 2) {
        const int r = ogg_sync_pageout(&c.sync, &c.page);
        if (r > 0) {
            ogg_stream_pagein(&c.stream, &c.page);
            while (headers < 2) {
                const int p = ogg_stream_packetout(&c.stream, &c.packet);
                if (p == 0) break;
                if (p < 0) return -1;
                if (!ReadHeader(c, headers + 1, c.packet, reuse)) return -1;
                ++headers;
            }
            continue;
        }
        if (r < 0) continue;  // bytes skipped to find the next page; look again
        const int n = FeedChunk(c);
        if (n < 0) return 0;
        if (n == 0) return -1;
    }
    if (FeedChunk(c) < 0) return 0;

    if (c.info.channels < 1 || c.info.rate < 1) return -1;
    c.maxFrames = kOggScratchSamples / c.info.channels;
    if (reuse && c.dspReady && c.blockReady) {
        // The decoder state built for the kept setup (windows, transforms, floor and residue
        // tables) only needs rewinding for a new stream.
        if (vorbis_synthesis_restart(&c.dsp) != 0) return -1;
    } else {
        DropDecoder(c);
        if (vorbis_synthesis_init(&c.dsp, &c.info) != 0) return -1;
        c.dspReady = true;
        if (vorbis_block_init(&c.dsp, &c.block) != 0) return -1;
        c.blockReady = true;
    }
    if (!reuse) {
        c.setupCached = true;
        c.cachedIdHeader = c.headerBytes[0];
        c.cachedSetupHeader = c.headerBytes[2];
    }
    c.converter.Setup(c.info.channels, int(std::min<long>(c.info.rate, 1 << 30)));
    return 1;
}

namespace {

// The packets waiting in the stream layer. With `stopAtOutput`, stops (true) after the first
// packet that put samples into the output, leaving the others for the next step.
bool DecodePackets(OggDecodeContext& c, bool stopAtOutput) {
    const int32_t before = c.written;
    for (;;) {
        const int p = ogg_stream_packetout(&c.stream, &c.packet);
        if (p == 0) return false;
        if (p < 0) continue;  // a gap in the data
        if (vorbis_synthesis(&c.block, &c.packet) == 0) vorbis_synthesis_blockin(&c.dsp, &c.block);
        float** pcm;
        int offered;
        while ((offered = vorbis_synthesis_pcmout(&c.dsp, &pcm)) > 0) {
            const int n = std::min(offered, c.maxFrames);
            StoreRead(c, pcm, n);
            vorbis_synthesis_read(&c.dsp, n);
        }
        if (stopAtOutput && c.written > before) return true;
    }
}

}  // namespace

int OggDecoder_Step(OggDecodeContext& c, uint8_t* output, bool untilOutput) {
    if (!c.active || !c.blockReady) return 1;
    c.output = output;
    if (c.pagePending) {
        // The rest of the page a step left off in.
        if (DecodePackets(c, untilOutput)) return 0;
        c.pagePending = false;
        if (c.pageEnds) {
            c.endOfStream = 1;
            return 1;
        }
        return 0;
    }
    int r;
    while ((r = ogg_sync_pageout(&c.sync, &c.page)) < 0) {
        // Bytes skipped to find the next page; each retry consumes some, so this ends.
    }
    if (r > 0) {
        ogg_stream_pagein(&c.stream, &c.page);
        c.pageEnds = ogg_page_eos(&c.page) != 0;
        if (DecodePackets(c, untilOutput)) {
            c.pagePending = true;
            return 0;
        }
        if (c.pageEnds) {
            c.endOfStream = 1;
            return 1;
        }
    }
    if (c.endOfStream) return 1;
    // With the source used up, pages may still wait in the sync layer (chunks can run ahead of
    // the one page a step decodes); the stream ends only once a step finds none.
    if (FeedChunk(c) <= 0 && r == 0) c.endOfStream = 1;
    return c.endOfStream;
}

void OggDecoder_End(OggDecodeContext& c) {
    c.active = 0;
    if (c.streamReady) ogg_stream_clear(&c.stream);
    if (c.syncReady) ogg_sync_clear(&c.sync);
    if (c.commentReady) vorbis_comment_clear(&c.comment);
    // The info and the decoder state built on it go too unless they hold a whole setup worth
    // keeping.
    if (!c.setupCached) DropSetup(c);
    c.streamReady = c.syncReady = c.commentReady = false;
    std::memset(c.scratch, 0, sizeof c.scratch);
    c.source = nullptr;
    c.output = nullptr;
    c.more = nullptr;
    c.converted.clear();
}

void OggDecoder_Release(OggDecodeContext& c) {
    OggDecoder_End(c);
    DropSetup(c);
}

OggDecodeContext::~OggDecodeContext() { OggDecoder_Release(*this); }

bool OggDecoder_Converts(const OggDecodeContext& c) { return c.active && c.blockReady && c.converter.active; }

uint64_t OggDecoder_ConvertedSize(const OggDecodeContext& c, uint64_t declared) {
    if (!OggDecoder_Converts(c)) return declared;
    const uint64_t frames = declared / (2u * uint64_t(c.converter.channels));
    const uint64_t out = (frames * 44100u + uint64_t(c.converter.rate) - 1) / uint64_t(c.converter.rate);
    return out * 2;
}
