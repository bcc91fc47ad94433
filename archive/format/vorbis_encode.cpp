/*
 * Encodes float PCM to an Ogg Vorbis stream held in memory. Samples go in small chunks to the
 * libvorbis analysis, which yields blocks and then packets; libogg gathers the packets into pages,
 * whose bytes are appended to the result. The three header packets must come first. A zero-length
 * write marks the end of the input, and the pages drained after it finish the stream.
 */
#include "archive/format/vorbis_encode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace odn {

namespace {

// Header and body point into libogg's own memory, so they are copied before the next call on the
// stream.
void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeVorbis(const float* interleaved, size_t frames, int channels, int rate,
                                  const VorbisEncodeOptions& options) {
    std::vector<uint8_t> out;
    if (channels < 1 || rate < 1 || (frames > 0 && !interleaved)) return out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, options.quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const auto& [tag, value] : options.comments) vorbis_comment_add_tag(&vc, tag.c_str(), value.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, options.serial);

    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    ogg_page page;
    // The headers get pages of their own, so audio starts on a fresh page.
    while (ogg_stream_flush(&os, &page)) AppendPage(out, page);

    size_t at = 0;
    bool eos = false;
    while (!eos) {
        // With 2500 frames n is 1024, 1024, 452 and then 0, the round that ends the input.
        const size_t n = std::min<size_t>(1024, frames - at);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buf[c][i] = interleaved[(at + i) * size_t(channels) + size_t(c)];
            vorbis_analysis_wrote(&vd, int(n));
            at += n;
        }
        // A chunk can complete no block or several, so each stage is drained until it has nothing
        // more to give.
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
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &page)) {
                AppendPage(out, page);
                if (ogg_page_eos(&page)) eos = true;
            }
            // No input remains, so the loop must stop even if no page bore the end mark.
            eos = true;
        }
    }
    // The info is cleared last because the analysis state refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace odn
