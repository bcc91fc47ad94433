/*
 * Encodes pictures drawn by a callback, with optional mono sound, into one media file through
 * FFmpeg. EncodeVideo opens the codecs and writes the header before any packet, then for each
 * picture encodes sound up to that picture's end, followed by the picture. Both streams pass
 * through Drain, which hands finished packets to the muxer. At the end the encoders are flushed,
 * and only then is the trailer written. A failed step that is checked returns false with a reason,
 * and the Encoder destructor releases whatever was made so far.
 */
#include "movie/encode/video_encode.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Owns the FFmpeg objects of one encoding. Pointers start null, which the free functions accept,
// so an early return at any stage cleans up. The two streams belong to fmt and go with it.
struct Encoder {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* aframe = nullptr;
    AVPacket* pkt = nullptr;
    ~Encoder() {
        sws_freeContext(sws);
        swr_free(&swr);
        av_frame_free(&frame);
        av_frame_free(&aframe);
        av_packet_free(&pkt);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (fmt) {
            // Freeing the format context does not close its file, so that comes first.
            if (fmt->pb) avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
    }
    // Moves every packet the encoder has ready into the file. EAGAIN means it wants more input and
    // EOF that flushing is complete; both count as success.
    bool Drain(AVCodecContext* c, AVStream* s) {
        for (;;) {
            const int rc = avcodec_receive_packet(c, pkt);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            // Without a duration the last picture falls outside the file's edit list.
            if (pkt->duration == 0 && c->codec_type == AVMEDIA_TYPE_VIDEO) pkt->duration = 1;
            // The muxer may change a stream's time base when the header is written. At 25 fps with
            // a stream base of 1/12800, a timestamp of 3 becomes 1536.
            av_packet_rescale_ts(pkt, c->time_base, s->time_base);
            pkt->stream_index = s->index;
            // This call takes over the packet's data and leaves pkt blank, ready for the next
            // receive.
            if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
        }
    }
};

}  // namespace

// The callback gets the picture index and a tightly packed RGB24 buffer, which still holds the
// previous picture from the second call on. The mono samples are taken as 44100 Hz.
bool EncodeVideo(const std::filesystem::path& out, const VideoEncodeOptions& o, int frames,
                 const std::function<void(int, uint8_t*)>& draw, const std::vector<float>& mono, std::string& why) {
    av_log_set_level(AV_LOG_ERROR);
    Encoder e;
    auto fail = [&](const std::string& w) {
        why = w;
        return false;
    };
    if (avformat_alloc_output_context2(&e.fmt, nullptr, o.container.c_str(), out.c_str()) < 0 || !e.fmt)
        return fail("no muxer " + o.container);
    const AVCodec* vc = avcodec_find_encoder_by_name(o.videoCodec.c_str());
    if (!vc) return fail("no encoder " + o.videoCodec);
    e.vs = avformat_new_stream(e.fmt, nullptr);
    e.video = avcodec_alloc_context3(vc);
    if (!e.vs || !e.video) return fail("out of memory");
    e.video->width = o.width;
    e.video->height = o.height;
    e.video->time_base = AVRational{1, o.fps};
    e.video->framerate = AVRational{o.fps, 1};
    e.video->pix_fmt = vc->pix_fmts ? vc->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    e.video->bit_rate = o.bitRate;
    e.video->gop_size = o.fps;
    e.video->thread_count = 1;
    // Must be set before the codec is opened, since that is when its headers are produced; the
    // parameters are copied to the stream afterwards for the same reason.
    if (e.fmt->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.video, vc, nullptr) < 0) return fail("encoder " + o.videoCodec + " refused the picture");
    avcodec_parameters_from_context(e.vs->codecpar, e.video);
    e.vs->time_base = e.video->time_base;

    if (!o.audioCodec.empty()) {
        const AVCodec* ac = avcodec_find_encoder_by_name(o.audioCodec.c_str());
        if (!ac) return fail("no encoder " + o.audioCodec);
        e.as = avformat_new_stream(e.fmt, nullptr);
        e.audio = avcodec_alloc_context3(ac);
        if (!e.as || !e.audio) return fail("out of memory");
        e.audio->sample_rate = 44100;
        if (ac->supported_samplerates) {
            e.audio->sample_rate = ac->supported_samplerates[0];
            // The list ends with 0. The first rate is the fallback, 48000 replaces it, and 44100
            // wins outright: 96000, 48000, 44100 ends at 44100.
            for (const int* r = ac->supported_samplerates; *r; ++r)
                if (*r == 44100 || *r == 48000) { e.audio->sample_rate = *r; if (*r == 44100) break; }
        }
        e.audio->sample_fmt = ac->sample_fmts ? ac->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&e.audio->ch_layout, &stereo);
        e.audio->bit_rate = 128000;
        e.audio->time_base = AVRational{1, e.audio->sample_rate};
        if (e.fmt->oformat->flags & AVFMT_GLOBALHEADER) e.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(e.audio, ac, nullptr) < 0) return fail("encoder " + o.audioCodec + " refused the sound");
        avcodec_parameters_from_context(e.as->codecpar, e.audio);
        e.as->time_base = e.audio->time_base;
        AVChannelLayout monoLayout = AV_CHANNEL_LAYOUT_MONO;
        if (swr_alloc_set_opts2(&e.swr, &e.audio->ch_layout, e.audio->sample_fmt, e.audio->sample_rate, &monoLayout,
                                AV_SAMPLE_FMT_FLT, 44100, 0, nullptr) < 0 || swr_init(e.swr) < 0)
            return fail("no sound conversion");
    }
    if (!(e.fmt->oformat->flags & AVFMT_NOFILE) && avio_open(&e.fmt->pb, out.c_str(), AVIO_FLAG_WRITE) < 0)
        return fail("cannot write " + out.string());
    if (avformat_write_header(e.fmt, nullptr) < 0) return fail("the muxer refused the streams");

    e.frame = av_frame_alloc();
    e.aframe = av_frame_alloc();
    e.pkt = av_packet_alloc();
    e.frame->format = e.video->pix_fmt;
    e.frame->width = o.width;
    e.frame->height = o.height;
    if (av_frame_get_buffer(e.frame, 0) < 0) return fail("out of memory");
    e.sws = sws_getContext(o.width, o.height, AV_PIX_FMT_RGB24, o.width, o.height, e.video->pix_fmt, SWS_BICUBIC,
                           nullptr, nullptr, nullptr);
    std::vector<uint8_t> rgb(size_t(o.width) * o.height * 3);

    // Sound and pictures interleaved by time, so the file plays from its start.
    int64_t audioDone = 0;  // output samples
    size_t monoUsed = 0;
    auto encodeAudioUntil = [&](double seconds, bool flush) -> bool {
        if (!e.audio) return true;
        const int frameSize = e.audio->frame_size > 0 ? e.audio->frame_size : 1024;
        // Works in whole codec frames, so sound may run slightly ahead. At 25 fps, 44100 Hz and
        // 1024 samples a frame, the first picture needs 1764 samples and gets 2048.
        while (flush ? monoUsed < mono.size() : audioDone < int64_t(seconds * e.audio->sample_rate)) {
            av_frame_unref(e.aframe);
            e.aframe->format = e.audio->sample_fmt;
            e.aframe->sample_rate = e.audio->sample_rate;
            av_channel_layout_copy(&e.aframe->ch_layout, &e.audio->ch_layout);
            e.aframe->nb_samples = frameSize;
            if (av_frame_get_buffer(e.aframe, 0) < 0) return false;
            // Filled with silence first, so samples the converter does not deliver are not left
            // uninitialised.
            av_samples_set_silence(e.aframe->data, 0, frameSize, e.audio->ch_layout.nb_channels, e.audio->sample_fmt);
            // Exactly one codec frame of output; silence past the end of the sound.
            const int needIn = int(av_rescale(frameSize, 44100, e.audio->sample_rate)) + 1;
            std::vector<float> in(size_t(needIn), 0.0f);
            for (int i = 0; i < needIn && monoUsed + size_t(i) < mono.size(); ++i) in[size_t(i)] = mono[monoUsed + size_t(i)];
            const uint8_t* inp = reinterpret_cast<const uint8_t*>(in.data());
            const int got = swr_convert(e.swr, e.aframe->data, frameSize, &inp, needIn - 1);
            if (got < 0) return false;
            // This can pass the end of mono; the bound in the copy loop then leaves the input all
            // zeros.
            monoUsed += size_t(needIn - 1);
            e.aframe->nb_samples = frameSize;
            e.aframe->pts = audioDone;
            audioDone += frameSize;
            if (avcodec_send_frame(e.audio, e.aframe) < 0 || !e.Drain(e.audio, e.as)) return false;
        }
        return true;
    };
    for (int k = 0; k < frames; ++k) {
        if (!encodeAudioUntil(double(k + 1) / o.fps, false)) return fail("sound encoding failed");
        draw(k, rgb.data());
        // The encoder may still hold the last picture's buffer, so a shared one is replaced before
        // it is drawn over.
        if (av_frame_make_writable(e.frame) < 0) return fail("out of memory");
        const uint8_t* src[1] = {rgb.data()};
        const int stride[1] = {o.width * 3};
        sws_scale(e.sws, src, stride, 0, o.height, e.frame->data, e.frame->linesize);
        // The time base is 1/fps, so the picture index is its timestamp.
        e.frame->pts = k;
        if (avcodec_send_frame(e.video, e.frame) < 0 || !e.Drain(e.video, e.vs)) return fail("video encoding failed");
    }
    if (!encodeAudioUntil(double(frames) / o.fps, false)) return fail("sound encoding failed");
    // A null frame starts flushing, which releases pictures the encoder was holding back.
    avcodec_send_frame(e.video, nullptr);
    if (!e.Drain(e.video, e.vs)) return fail("video encoding failed");
    if (e.audio) {
        avcodec_send_frame(e.audio, nullptr);
        if (!e.Drain(e.audio, e.as)) return fail("sound encoding failed");
    }
    if (av_write_trailer(e.fmt) < 0) return fail("the muxer could not finish");
    return true;
}
