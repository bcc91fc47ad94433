/*
 * Measures how many bytes an Ogg Vorbis entry yields as 16-bit samples by decoding all of it
 * instead of reading a length from the file. The entry goes into libogg's sync buffer in one
 * piece, pages come out of that, and packets out of the pages. The first three packets set up the
 * decoder; later ones are decoded, their frames counted and the samples dropped. Failures leave a
 * phrase without a subject in `error`, such as "is empty", for the caller to put a name before.
 */
#include "patch/core/pcm_size.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstring>

namespace sndpatch {

namespace {

// Owns the library state so every exit path releases it.
struct VorbisDecoder {
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    // Record how far setup got, so that the destructor clears the stream and the dsp/block pair
    // only once they were initialised.
    bool streamReady = false, dspReady = false;

    VorbisDecoder() {
        ogg_sync_init(&sync);
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    // Block and dsp go before `info`, because the dsp state keeps a pointer to it.
    ~VorbisDecoder() {
        if (dspReady) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        if (streamReady) ogg_stream_clear(&stream);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        ogg_sync_clear(&sync);
    }
};

}  // namespace

std::optional<uint32_t> DecodedPcmSize(const uint8_t* data, size_t length, std::string& error) {
    if (length == 0) {
        error = "is empty";
        return std::nullopt;
    }
    // libogg takes the length as a long, which may have 32 bits; up to this bound the casts below
    // keep the value.
    if (length > 0x7fffffff) {
        error = "is too large";
        return std::nullopt;
    }
    VorbisDecoder d;
    char* buf = ogg_sync_buffer(&d.sync, static_cast<long>(length));
    if (!buf) {
        error = "cannot be buffered";
        return std::nullopt;
    }
    std::memcpy(buf, data, length);
    ogg_sync_wrote(&d.sync, static_cast<long>(length));

    int headers = 0;
    uint64_t frames = 0;
    ogg_page page;
    ogg_packet packet;
    for (;;) {
        // The whole entry is already buffered, so 0 means the data ran out before an end-of-stream
        // page, not that more could be fed in.
        int r = ogg_sync_pageout(&d.sync, &page);
        if (r < 0) {
            error = "has damaged Ogg pages";
            return std::nullopt;
        }
        if (r == 0) {
            error = headers < 3 ? "ends before its Vorbis headers" : "ends before its end-of-stream mark";
            return std::nullopt;
        }
        if (!d.streamReady) {
            if (!ogg_page_bos(&page)) {
                error = "does not start an Ogg stream";
                return std::nullopt;
            }
            ogg_stream_init(&d.stream, ogg_page_serialno(&page));
            d.streamReady = true;
        }
        if (ogg_stream_pagein(&d.stream, &page) != 0) {
            error = "holds a page of another Ogg stream";
            return std::nullopt;
        }
        for (;;) {
            int p = ogg_stream_packetout(&d.stream, &packet);
            if (p == 0) break;
            if (p < 0) {
                error = "has a gap in its Ogg data";
                return std::nullopt;
            }
            if (headers < 3) {
                if (vorbis_synthesis_headerin(&d.info, &d.comment, &packet) != 0) {
                    error = "is not Ogg Vorbis";
                    return std::nullopt;
                }
                // The synthesis state can be built only from all three headers, so it is set up on
                // the third and audio starts with the fourth packet.
                if (++headers == 3) {
                    if (d.info.channels < 1 || vorbis_synthesis_init(&d.dsp, &d.info) != 0) {
                        error = "has unusable Vorbis headers";
                        return std::nullopt;
                    }
                    vorbis_block_init(&d.dsp, &d.block);
                    d.dspReady = true;
                }
                continue;
            }
            if (vorbis_synthesis(&d.block, &packet) != 0 || vorbis_synthesis_blockin(&d.dsp, &d.block) != 0) {
                error = "has an audio packet that does not decode";
                return std::nullopt;
            }
            float** pcm;
            int n;
            // `n` counts frames, that is samples per channel. They must be marked as read, or
            // pcmout would offer the same ones again and the loop would not end.
            while ((n = vorbis_synthesis_pcmout(&d.dsp, &pcm)) > 0) {
                frames += static_cast<uint64_t>(n);
                vorbis_synthesis_read(&d.dsp, n);
            }
        }
        // Tested after the page's packets are drained, so the last page's audio still counts.
        if (ogg_page_eos(&page)) {
            if (headers < 3) {
                error = "ends before its Vorbis headers";
                return std::nullopt;
            }
            break;
        }
    }
    // Computed in 64 bits so that the limit is checked before narrowing: 22050 stereo frames give
    // 22050 * 2 * 2 = 88200 bytes.
    uint64_t bytes = frames * static_cast<uint64_t>(d.info.channels) * 2;
    // The size field has eight hex digits, and the runtime adds 16 bytes of slack to it.
    if (bytes > 0xffffffffull - 16) {
        error = "decodes to more than the size field can hold";
        return std::nullopt;
    }
    return static_cast<uint32_t>(bytes);
}

}  // namespace sndpatch
