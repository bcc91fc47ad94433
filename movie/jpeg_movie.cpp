// JPEG-frame movies: the entry index of the open movie file and frame decoding on libjpeg-turbo.
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <strings.h>

#include <jpeglib.h>

#include "movie/format/jpeg_movie_file.h"
#include "movie/jpeg_frame.h"
#include "movie/movie.h"
#include "render/render.h"
#include "shell/game.h"

int32_t JpegMovieStateRecord::Entry() const {
    int32_t e;
    std::memcpy(&e, bytes + 96, 4);
    return e;
}

void JpegMovieStateRecord::SetEntry(int32_t e) { std::memcpy(bytes + 96, &e, 4); }

namespace {

bool ReadFileAt(std::FILE* f, uint64_t offset, uint8_t* dst, size_t n) {
    if (offset > uint64_t(INT64_MAX)) return false;
    if (fseeko(f, off_t(offset), SEEK_SET) != 0) return false;
    return std::fread(dst, 1, n, f) == n;
}

struct AbortingError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void AbortFrame(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<AbortingError*>(cinfo->err)->jump, 1);
}

void Quiet(j_common_ptr, int) {}

}  // namespace

// Kept free of C++ objects with destructors: the decoder's fatal error leaves it by longjmp.
bool DecodeJpegFrameFast(const uint8_t* data, size_t size, uint8_t* target) {
    jpeg_decompress_struct cinfo;
    AbortingError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = AbortFrame;
    err.mgr.emit_message = Quiet;
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump)) {
        // What was written before the damage stays.
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    cinfo.two_pass_quantize = FALSE;
    cinfo.dither_mode = JDITHER_ORDERED;
    cinfo.desired_number_of_colors = 216;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    // A frame larger than the picture would run past the buffer: refuse it whole.
    if (cinfo.output_width > unsigned(kScreenW) || cinfo.output_height > unsigned(kScreenH) ||
        cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Rows go bottom-up at the picture's stride, so a smaller frame sits at the top left.
    // Several rows a call: the merged upsampler then writes straight into the picture
    // instead of through its spare row.
    const unsigned height = cinfo.output_height;
    JSAMPROW rows[16];
    while (cinfo.output_scanline < height) {
        const unsigned first = cinfo.output_scanline;
        const unsigned n = std::min<unsigned>(16, height - first);
        for (unsigned i = 0; i < n; ++i) rows[i] = target + size_t(kScreenH - 1 - (first + i)) * (kScreenW * 3);
        if (jpeg_read_scanlines(&cinfo, rows, n) == 0) break;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool JpegMovie_Load(Game& g, int entry, const char* name) {
    JpegMovieRecord& m = g.movie.JpegMovie;
    std::snprintf(m.name, sizeof m.name, "%s", name ? name : "");
    m.loaded = 0;
    // The open file is reused for another entry of the same movie; another name opens its own
    // file instead of reading the wrong movie's index.
    if (m.file && strcasecmp(m.openName.c_str(), m.name) != 0) m.file.reset();
    m.frameFaultTold = false;
    if (!m.file) {
        if (!g.platform.fs) return false;
        // Nothing loads, as with a damaged index; the one who made the game is told which file.
        auto path = g.platform.fs->Resolve(m.name);
        std::error_code ec;
        if (!path) {
            std::fprintf(stderr, "advplayer: movie %s: not found in the game directory\n", m.name);
            return false;
        }
        if (!std::filesystem::is_regular_file(*path, ec)) {
            std::fprintf(stderr, "advplayer: movie %s: %s is not a file\n", m.name, path->c_str());
            return false;
        }
        m.file.reset(std::fopen(path->c_str(), "rb"));
        if (!m.file) {
            std::fprintf(stderr, "advplayer: movie %s: %s cannot be read: %s\n", m.name, path->c_str(),
                         std::strerror(errno));
            return false;
        }
        m.openName = m.name;
    }
    std::FILE* f = m.file.get();
    std::rewind(f);
    jpegmovie::EntryIndex index;
    std::string why;
    const jpegmovie::ReadAt read = [f](uint64_t off, uint8_t* dst, size_t n) { return ReadFileAt(f, off, dst, n); };
    if (!jpegmovie::ReadEntry(read, entry, index, why)) {
        std::fprintf(stderr, "advplayer: movie %s: %s\n", m.name, why.c_str());
        return false;
    }
    m.sizes = std::move(index.sizes);
    m.lastFrame = index.lastFrame;
    m.firstFrame = index.firstFrameOffset;
    m.loaded = 1;
    return true;
}

void JpegMovie_Release(Game& g) {
    JpegMovieRecord& m = g.movie.JpegMovie;
    m.file.reset();
    m.openName.clear();
    m.sizes.clear();
    m.lastFrame = 0;
    m.firstFrame = 0;
    m.loaded = 0;
    std::vector<uint8_t>().swap(m.frameBytes);
}

int JpegMovie_DecodeFrame(Game& g, uint8_t* target, int frame) {
    JpegMovieRecord& m = g.movie.JpegMovie;
    if (!m.loaded || !m.file || !target || frame < 0 || frame > m.lastFrame) return 0;
    uint64_t at = m.firstFrame;
    for (int k = 0; k < frame; ++k) at += m.sizes[size_t(k)];
    const uint32_t size = m.sizes[size_t(frame)];
    const int next = (frame + 1) % (m.lastFrame + 1);
    m.frameBytes.resize(size);
    const char* fault = size == 0                                              ? "is empty"
                        : !ReadFileAt(m.file.get(), at, m.frameBytes.data(), size) ? "lies past the end of the file"
                        : !DecodeJpegFrameFast(m.frameBytes.data(), size, target)  ? "is no JPEG picture"
                                                                                   : nullptr;
    if (fault && !m.frameFaultTold) {
        // Once per load: a damaged movie would say it again at every frame.
        m.frameFaultTold = true;
        std::fprintf(stderr, "advplayer: movie %s: frame %d %s\n", m.name, frame, fault);
    }
    return next;
}

int JpegMovie_LastFrame(Game& g) { return g.movie.JpegMovie.loaded ? g.movie.JpegMovie.lastFrame : 0; }

bool JpegMovie_Loaded(Game& g) { return g.movie.JpegMovie.loaded != 0; }

void ClearJpegMovieState(Game& g) { g.movie.JpegMovieState = JpegMovieStateRecord{}; }

bool JpegMovie_Restore(Game& g) {
    JpegMovieStateRecord& s = g.movie.JpegMovieState;
    if (!s.DataBuilt()) return false;
    char name[49] = {};
    std::memcpy(name, s.Name(), 48);
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    return JpegMovie_Load(g, s.Entry(), name);
}

void JpegMovie_FrameStep(Game& g) {
    LayerRecord& bg = g.render.Layers[LayerBackground];
    if (!(bg.flags & (0x800 | 0x1000)) || !g.movie.JpegMovie.loaded) return;
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    std::vector<uint8_t>& b = g.render.BackgroundBuffer;
    if (b.size() < size_t(kFrameBytes)) return;
    const int frame = bg.rate >= 0 && bg.rate <= g.movie.JpegMovie.lastFrame ? bg.rate : 0;
    bg.rate = JpegMovie_DecodeFrame(g, b.data(), frame);
}
