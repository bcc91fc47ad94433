// The video decoder on FFmpeg's libraries, built as the module the player loads on demand.
#include <cstdio>
#include <memory>

#include "movie/video_backend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kMaxSide = 4096;
// A file that never yields a frame is given up after this many packets instead of being read
// for ever (damaged or hostile files).
constexpr int kPacketsPerFrame = 20000;
constexpr int kIoBuffer = 64 * 1024;

// The read callback of the AVIOContext made in Open. Short counts pass through as they are, but a
// read that yields nothing must become AVERROR_EOF, because FFmpeg does not take 0 as the end.
int ReadPacket(void* opaque, uint8_t* buf, int size) {
    std::FILE* f = static_cast<std::FILE*>(opaque);
    const size_t n = std::fread(buf, 1, size_t(size), f);
    return n == 0 ? AVERROR_EOF : int(n);
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    std::FILE* f = static_cast<std::FILE*>(opaque);
    // FFmpeg asks for the file size through the same callback. The position is noted and put back,
    // or the next ReadPacket would start at the end of the file.
    if (whence & AVSEEK_SIZE) {
        const off_t here = ftello(f);
        if (fseeko(f, 0, SEEK_END) != 0) return -1;
        const off_t size = ftello(f);
        fseeko(f, here, SEEK_SET);
        return size;
    }
    whence &= ~AVSEEK_FORCE;
    if (fseeko(f, off_t(offset), whence) != 0) return -1;
    return ftello(f);
}

// Demuxers that would open another file or address (playlists, references) get nothing.
int RefuseNested(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

std::string AvError(int e) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(e, buf, sizeof buf);
    return buf;
}

class FfmpegVideo final : public VideoBackend {
public:
    FfmpegVideo();
    ~FfmpegVideo() override;
    bool Open(const std::filesystem::path& file, std::string& why) override;
    void Close() override;
    bool IsOpen() const override;
    bool Next(int64_t& ms) override;
    bool Convert(uint8_t* dst, int w, int h, int stride) override;
    bool Rewind() override;
    void TakeAudio(std::vector<int16_t>& out) override;
    bool HasAudio() const override;
    int64_t DurationMs() const override;
    int Width() const override;
    int Height() const override;
    const char* CodecName() const override;
    const std::string& LastError() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace

// State of one open file. A set `video` marks it as open, and `frame` keeps the last picture
// between Next and Convert. Decoded samples collect in `sound` until TakeAudio, Rewind or Free
// empties it.
struct FfmpegVideo::Impl {
    std::FILE* file = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwrContext* swr = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    int videoIndex = -1, audioIndex = -1;
    bool demuxEnded = false, videoFlushed = false;
    int64_t lastMs = -1;
    int64_t frameMs = 40;
    std::vector<int16_t> sound;
    std::string error;

    // Releases whatever is set up. FFmpeg's free functions accept null, so this may run on a
    // half-finished Open and more than once.
    void Free() {
        sws_freeContext(sws);
        sws = nullptr;
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
        swrFormat = -1;
        swrRate = 0;
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&frame);
        av_frame_free(&audioFrame);
        av_packet_free(&packet);
        if (fmt) avformat_close_input(&fmt);
        // With custom I/O, avformat_close_input leaves the AVIOContext to its owner, and
        // avio_context_free leaves the buffer. It is taken from `io` because FFmpeg may have
        // replaced the one Open allocated.
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (file) std::fclose(file);
        file = nullptr;
        videoIndex = audioIndex = -1;
        demuxEnded = videoFlushed = false;
        lastMs = -1;
        sound.clear();
    }

    // Creates and opens the decoder for stream `index`. On false `ctx` may already be allocated,
    // and freeing it is left to the caller.
    bool OpenDecoder(int index, AVCodecContext*& ctx) {
        const AVCodecParameters* par = fmt->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return false;
        ctx = avcodec_alloc_context3(codec);
        if (!ctx || avcodec_parameters_to_context(ctx, par) < 0) return false;
        ctx->thread_count = 1;
        ctx->pkt_timebase = fmt->streams[index]->time_base;
        return avcodec_open2(ctx, codec, nullptr) >= 0;
    }

    // What the converter was set up for: a stream may change its sound format, rate or channels
    // midway, and a converter fed planes it does not expect reads past them.
    int swrFormat = -1, swrRate = 0;
    AVChannelLayout swrLayout{};

    bool FrameMatchesConverter(const AVFrame* f) const {
        return swr && f->format == swrFormat && f->sample_rate == swrRate &&
               av_channel_layout_compare(&f->ch_layout, &swrLayout) == 0;
    }

    // Builds a converter from the format of `f` to mono 16-bit at 44100 Hz. The old one is dropped
    // first, so after a failure FrameMatchesConverter is false.
    bool SetUpConverter(const AVFrame* f) {
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
        swrFormat = -1;
        swrRate = 0;
        if (f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0 || f->ch_layout.nb_channels > 64)
            return false;
        AVChannelLayout in{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, f->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&in, &f->ch_layout) < 0) return false;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        const int rc = swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, 44100, &in, AVSampleFormat(f->format),
                                           f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (rc < 0 || !swr || swr_init(swr) < 0) {
            swr_free(&swr);
            return false;
        }
        // The frame's own layout is kept, not the substituted `in`. Otherwise frames with an
        // unspecified layout would never compare equal, and the converter would be rebuilt for
        // each of them.
        if (av_channel_layout_copy(&swrLayout, &f->ch_layout) < 0) {
            swr_free(&swr);
            return false;
        }
        swrFormat = f->format;
        swrRate = f->sample_rate;
        return true;
    }

    // Planar formats have one pointer per channel, interleaved ones a single pointer: planar
    // stereo needs two, packed stereo one. `extended_data` is checked because `data` holds only 8.
    static bool PlanesPresent(const AVFrame* f) {
        if (!f->extended_data || f->nb_samples <= 0) return false;
        const int planes = av_sample_fmt_is_planar(AVSampleFormat(f->format)) ? f->ch_layout.nb_channels : 1;
        for (int p = 0; p < planes; ++p)
            if (!f->extended_data[p]) return false;
        return true;
    }

    // Drains the audio decoder into `sound`. Next calls it after each accepted packet, so the
    // decoder has room for another.
    void ReceiveAudio() {
        while (avcodec_receive_frame(audio, audioFrame) == 0) {
            if (!PlanesPresent(audioFrame)) {
                av_frame_unref(audioFrame);
                continue;
            }
            if (!FrameMatchesConverter(audioFrame) && !SetUpConverter(audioFrame)) {
                av_frame_unref(audioFrame);
                audioIndex = -1;  // sound we cannot convert: the picture plays on without it
                return;
            }
            // An upper bound that includes samples the resampler still holds. `sound` grows by it
            // and is then cut to what was written: 1152 samples at 48000 Hz make about 1058 at
            // 44100, and a failed conversion adds none.
            const int room = swr_get_out_samples(swr, audioFrame->nb_samples);
            if (room > 0) {
                const size_t at = sound.size();
                sound.resize(at + size_t(room));
                uint8_t* out = reinterpret_cast<uint8_t*>(sound.data() + at);
                const int got = swr_convert(swr, &out, room, const_cast<const uint8_t**>(audioFrame->extended_data),
                                            audioFrame->nb_samples);
                sound.resize(at + size_t(got > 0 ? got : 0));
            }
            av_frame_unref(audioFrame);
        }
    }
};

FfmpegVideo::FfmpegVideo() : d_(std::make_unique<Impl>()) {}
FfmpegVideo::~FfmpegVideo() { d_->Free(); }

// Builds file, AVIOContext, demuxer and decoders in that order, since each rests on the one
// before. Every failure goes through `fail`, which sets `why` and frees the part built so far.
bool FfmpegVideo::Open(const std::filesystem::path& file, std::string& why) {
    Impl& d = *d_;
    d.Free();
    av_log_set_level(AV_LOG_QUIET);
    auto fail = [&](const std::string& reason) {
        why = reason;
        d.Free();
        return false;
    };
    d.file = std::fopen(file.c_str(), "rb");
    if (!d.file) return fail("cannot open the file");
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    if (!buffer) return fail("out of memory");
    d.io = avio_alloc_context(buffer, kIoBuffer, 0, d.file, ReadPacket, nullptr, SeekFile);
    if (!d.io) {
        // Until avio_alloc_context succeeds nothing else owns the buffer, so Free would not find
        // it.
        av_free(buffer);
        return fail("out of memory");
    }
    d.fmt = avformat_alloc_context();
    if (!d.fmt) return fail("out of memory");
    d.fmt->pb = d.io;
    d.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    d.fmt->io_open = RefuseNested;
    int rc = avformat_open_input(&d.fmt, nullptr, nullptr, nullptr);
    if (rc < 0) {
        d.fmt = nullptr;  // freed by avformat_open_input
        return fail("not a video file FFmpeg can read (" + AvError(rc) + ")");
    }
    if ((rc = avformat_find_stream_info(d.fmt, nullptr)) < 0) return fail("no stream information (" + AvError(rc) + ")");
    d.videoIndex = av_find_best_stream(d.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (d.videoIndex < 0) return fail("no video stream");
    const AVCodecParameters* vp = d.fmt->streams[d.videoIndex]->codecpar;
    if (vp->width <= 0 || vp->height <= 0 || vp->width > kMaxSide || vp->height > kMaxSide)
        return fail("video size " + std::to_string(vp->width) + "x" + std::to_string(vp->height) + " out of range");
    if (!d.OpenDecoder(d.videoIndex, d.video)) return fail("no decoder for its video");
    const AVRational fr = d.fmt->streams[d.videoIndex]->avg_frame_rate;
    // Milliseconds per picture, rounded to nearest: 25/1 gives 40 and 30000/1001 gives 33. The
    // minimum of 1 keeps the fallback times in Next moving forward at very high rates.
    if (fr.num > 0 && fr.den > 0) d.frameMs = std::max<int64_t>(1, av_rescale(1000, fr.den, fr.num));
    // Passing the video stream makes FFmpeg prefer sound from the same program. Missing or
    // undecodable sound is no failure; `audioIndex` stays -1 and the picture plays alone.
    const int a = av_find_best_stream(d.fmt, AVMEDIA_TYPE_AUDIO, -1, d.videoIndex, nullptr, 0);
    if (a >= 0) {
        if (d.OpenDecoder(a, d.audio)) d.audioIndex = a;
        else avcodec_free_context(&d.audio);
    }
    d.frame = av_frame_alloc();
    d.audioFrame = av_frame_alloc();
    d.packet = av_packet_alloc();
    if (!d.frame || !d.audioFrame || !d.packet) return fail("out of memory");
    return true;
}

void FfmpegVideo::Close() { d_->Free(); }
bool FfmpegVideo::IsOpen() const { return d_->video != nullptr; }

// Decodes the next picture into `frame` and gives its time. The decoder is asked first and fed
// only when it wants more, as one packet can yield no picture or several. A plain end returns
// false without writing `error`; a decoding failure or the packet limit sets it.
bool FfmpegVideo::Next(int64_t& ms) {
    Impl& d = *d_;
    if (!d.video) return false;
    for (int packets = 0; packets < kPacketsPerFrame; ++packets) {
        av_frame_unref(d.frame);
        const int got = avcodec_receive_frame(d.video, d.frame);
        if (got == 0) {
            const AVStream* st = d.fmt->streams[d.videoIndex];
            int64_t ts = d.frame->best_effort_timestamp;
            int64_t t = -1;
            if (ts != AV_NOPTS_VALUE) {
                const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
                // With a time base of 1/90000 and a start of 9000, a timestamp of 12600 gives 3600
                // units, or 40 ms.
                t = av_rescale_q(ts - start, st->time_base, AVRational{1, 1000});
            }
            // Frames without a usable time follow the one before at the frame rate.
            if (t < 0 || t < d.lastMs) t = d.lastMs < 0 ? 0 : d.lastMs + d.frameMs;
            // Times never run backwards. With `lastMs` 80 and `frameMs` 40, a picture computed at
            // 60 is given 120; a first picture without a time gets 0.
            d.lastMs = t;
            ms = t;
            return true;
        }
        if (got == AVERROR_EOF) return false;
        if (got != AVERROR(EAGAIN)) {
            d.error = "video decoding failed (" + AvError(got) + ")";
            return false;
        }
        // The decoder wants data but the file has none left. A null packet puts it in draining
        // mode, so pictures it held back come out on the following rounds until AVERROR_EOF.
        if (d.demuxEnded) {
            if (d.videoFlushed) return false;
            avcodec_send_packet(d.video, nullptr);
            if (d.audio && d.audioIndex >= 0) {
                avcodec_send_packet(d.audio, nullptr);
                d.ReceiveAudio();
            }
            d.videoFlushed = true;
            continue;
        }
        const int rc = av_read_frame(d.fmt, d.packet);
        if (rc < 0) {
            d.demuxEnded = true;
            continue;
        }
        if (d.packet->stream_index == d.videoIndex) {
            // A packet the decoder refuses is skipped; the next may decode again.
            avcodec_send_packet(d.video, d.packet);
        } else if (d.packet->stream_index == d.audioIndex && d.audio) {
            if (avcodec_send_packet(d.audio, d.packet) == 0) d.ReceiveAudio();
        }
        av_packet_unref(d.packet);
    }
    d.error = "no picture in " + std::to_string(kPacketsPerFrame) + " packets";
    return false;
}

// Scales the picture left by the last successful Next to w x h as BGR24. Next clears `frame`
// before decoding, so after it fails there is nothing to convert and this returns false.
bool FfmpegVideo::Convert(uint8_t* dst, int w, int h, int stride) {
    Impl& d = *d_;
    if (!d.frame || !d.frame->data[0] || w <= 0 || h <= 0 || d.frame->width <= 0 || d.frame->height <= 0) return false;
    // The scaler is reused while sizes and format stay the same, and rebuilt when the stream or
    // the caller changes them.
    d.sws = sws_getCachedContext(d.sws, d.frame->width, d.frame->height, AVPixelFormat(d.frame->format), w, h,
                                 AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!d.sws) return false;
    uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    return sws_scale(d.sws, d.frame->data, d.frame->linesize, 0, d.frame->height, planes, strides) == h;
}

bool FfmpegVideo::Rewind() {
    Impl& d = *d_;
    if (!d.video) return false;
    const int rc = av_seek_frame(d.fmt, d.videoIndex, d.fmt->streams[d.videoIndex]->start_time != AV_NOPTS_VALUE
                                                           ? d.fmt->streams[d.videoIndex]->start_time : 0,
                                 AVSEEK_FLAG_BACKWARD);
    if (rc < 0 && avformat_seek_file(d.fmt, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE) < 0) return false;
    // After the end the decoders stay in draining mode and would refuse new packets without a
    // flush. Restarting the resampler drops samples held from before the jump.
    avcodec_flush_buffers(d.video);
    if (d.audio) avcodec_flush_buffers(d.audio);
    if (d.swr) swr_init(d.swr);
    d.demuxEnded = d.videoFlushed = false;
    d.lastMs = -1;
    d.sound.clear();
    return true;
}

void FfmpegVideo::TakeAudio(std::vector<int16_t>& out) {
    out.swap(d_->sound);
    d_->sound.clear();
}

// Can turn false during play, when ReceiveAudio gives up on sound it cannot convert; Rewind does
// not bring it back.
bool FfmpegVideo::HasAudio() const { return d_->audioIndex >= 0; }

int64_t FfmpegVideo::DurationMs() const {
    if (!d_->fmt || d_->fmt->duration == AV_NOPTS_VALUE || d_->fmt->duration <= 0) return -1;
    // FFmpeg counts the duration in microseconds: 12345678 becomes 12345 ms.
    return d_->fmt->duration / 1000;
}

int FfmpegVideo::Width() const { return d_->video ? d_->video->width : 0; }
int FfmpegVideo::Height() const { return d_->video ? d_->video->height : 0; }
const char* FfmpegVideo::CodecName() const { return d_->video && d_->video->codec ? d_->video->codec->name : ""; }
const std::string& FfmpegVideo::LastError() const { return d_->error; }

// C linkage keeps the name unmangled, so a loader can look it up by string. The caller owns the
// returned object.
extern "C" __attribute__((visibility("default"))) VideoBackend* AdvCreateVideoBackend() { return new FfmpegVideo; }
