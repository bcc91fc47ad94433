// odntool's JPEG movie files: build from numbered frame pictures, list, extract and verify.
#include "tools/movie_kind.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/format/png_io.h"
#include "movie/format/jpeg_movie_file.h"
#include "tools/tool_io.h"

namespace fs = std::filesystem;

namespace tool {
namespace {

// Carries one line of error text from any depth of the movie commands up to MovieMain, which
// prints it and returns 1.
struct MovieFailure {
    std::string text;
};

[[noreturn]] void Fail(const std::string& t) { throw MovieFailure{t}; }

// The extension is compared in lower case, so 0001.JPG counts, but the stem must be digits alone:
// 12a.png is no frame. The empty stem is ruled out first because all_of is true for an empty
// range.
bool IsNumbered(const fs::path& p, const char* ext) {
    const std::string stem = p.stem().string();
    std::string e = p.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return !stem.empty() && std::all_of(stem.begin(), stem.end(), ::isdigit) && e == ext;
}

bool IsFrameFile(const fs::path& p) { return IsNumbered(p, ".png") || IsNumbered(p, ".jpg") || IsNumbered(p, ".jpeg"); }

// The frames of one entry, by number; a gap or two files of one number are refused.
std::vector<fs::path> FramesIn(const fs::path& dir) {
    // The number is the first sort key, so 2.png comes before 10.png whatever the zero padding.
    std::vector<std::pair<long, fs::path>> frames;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file() || !IsFrameFile(e.path())) continue;
        frames.emplace_back(std::strtol(e.path().stem().string().c_str(), nullptr, 10), e.path());
    }
    std::sort(frames.begin(), frames.end());
    std::vector<fs::path> out;
    // After sorting, the frame at position i must carry the number i, counting from 0. Numbers 0,
    // 1, 3 stop at i = 2, because 3 stands where 2 should be.
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].first != long(i))
            Fail(dir.string() + ": frame " + std::to_string(i) + (frames[i].first < long(i) ? " given twice" : " is missing"));
        out.push_back(frames[i].second);
    }
    return out;
}

// Gives the JPEG bytes to store for one picture. A PNG must be 640x480 and is encoded at
// `quality`; a JPEG is only checked, and `quality` plays no part.
Bytes FrameBytes(const fs::path& p, int quality) {
    Bytes data;
    std::string err;
    if (IsNumbered(p, ".png")) {
        int w = 0, h = 0, channels = 0;
        std::vector<uint8_t> px;
        if (!odn::ReadPng(p.string(), w, h, channels, px)) Fail(p.string() + ": not a PNG picture");
        if (w != 640 || h != 480) Fail(p.string() + ": frames are 640x480, this is " + std::to_string(w) + "x" + std::to_string(h));
        if (channels == 4) {
            // Drops the alpha bytes in place. The write position never passes the read position:
            // pixel 1 moves bytes 4..6 to 3..5, and pixel 2 moves 8..10 to 6..8.
            for (size_t i = 0, o = 0; i < px.size(); i += 4, o += 3) px[o] = px[i], px[o + 1] = px[i + 1], px[o + 2] = px[i + 2];
            px.resize(size_t(w) * h * 3);
        }
        data = jpegmovie::EncodeJpeg(px.data(), w, h, quality);
        if (data.empty()) Fail(p.string() + ": JPEG encoding failed");
        return data;
    }
    if (!ReadFile(p, data, err)) Fail(err);
    // JPEG frames go in unchanged, so extract and build give the same file again.
    if (!jpegmovie::CheckFrame(data.data(), data.size(), true, err)) Fail(p.string() + ": " + err);
    return data;
}

struct Movie {
    Bytes file;
    std::vector<jpegmovie::EntryIndex> entries;
};

// Reads the whole file and the index of every entry, and refuses an entry that reaches past the
// end of the file. List, Extract and Verify rely on this and use the offsets without checking them
// again.
Movie LoadMovie(const fs::path& p) {
    Movie m;
    std::string err;
    if (!ReadFile(p, m.file, err)) Fail(err);
    const auto read = jpegmovie::MemoryReader(m.file.data(), m.file.size());
    const int n = jpegmovie::EntryCount(read, m.file.size(), err);
    if (n == 0) Fail(p.string() + ": " + err);
    for (int e = 0; e < n; ++e) {
        jpegmovie::EntryIndex index;
        if (!jpegmovie::ReadEntry(read, e, index, err)) Fail(p.string() + ": " + err);
        // The offset of the frame after the last one is where the entry's data ends. An entry that
        // ends exactly at the file size passes.
        const uint64_t end = index.FrameOffset(index.lastFrame + 1);
        if (end > m.file.size())
            Fail(p.string() + ": entry " + std::to_string(e) + " runs " + std::to_string(end - m.file.size()) + " bytes past the end");
        m.entries.push_back(std::move(index));
    }
    return m;
}

int Build(const fs::path& source, const fs::path& out, int quality) {
    if (!fs::is_directory(source)) Fail(source.string() + ": not a folder");
    // Frames right in the folder make one entry; otherwise each sub-folder is one, in name order.
    std::vector<fs::path> dirs;
    // FramesIn fails on a gap, so a source folder whose own pictures are not numbered in sequence
    // ends the build here instead of falling back to its sub-folders.
    if (!FramesIn(source).empty()) {
        dirs.push_back(source);
    } else {
        for (const auto& e : fs::directory_iterator(source))
            if (e.is_directory()) dirs.push_back(e.path());
        // Directory iteration has no fixed order, so the sort decides the entry numbers. It
        // compares text: "10" comes before "2", while the four-digit names Extract writes, such as
        // 0002 and 0010, stay in numeric order.
        std::sort(dirs.begin(), dirs.end());
    }
    std::vector<std::vector<Bytes>> entries;
    std::vector<std::string> headers;
    for (const fs::path& d : dirs) {
        const auto frames = FramesIn(d);
        if (frames.empty()) Fail(d.string() + ": no numbered frames (0000.png or 0000.jpg ...)");
        entries.emplace_back();
        for (const fs::path& f : frames) entries.back().push_back(FrameBytes(f, quality));
        // Without a header.bin this stays empty but is still added to `headers`, which keeps the
        // two lists in step, one header for each entry.
        Bytes header;
        std::string err;
        if (fs::exists(d / "header.bin") && !ReadFile(d / "header.bin", header, err)) Fail(err);
        if (header.size() > jpegmovie::kHeaderSkip) Fail((d / "header.bin").string() + ": longer than 192 bytes");
        headers.emplace_back(header.begin(), header.end());
    }
    if (entries.empty()) Fail(source.string() + ": no entries");
    Bytes file;
    std::string err;
    if (!jpegmovie::Write(entries, file, err, headers)) Fail(err);
    if (!WriteFileAtomic(out, file, err)) Fail(err);
    return 0;
}

int List(const fs::path& p) {
    const Movie m = LoadMovie(p);
    std::printf("entry  frames  offset    bytes\n");
    for (size_t e = 0; e < m.entries.size(); ++e) {
        const auto& x = m.entries[e];
        uint64_t bytes = 0;
        for (uint32_t s : x.sizes) bytes += s;
        std::printf("%5zu  %6d  %08x  %llu\n", e, x.lastFrame + 1, x.headerOffset, (unsigned long long)bytes);
    }
    return 0;
}

int Extract(const fs::path& p, const fs::path& dir, bool force) {
    // Loaded before the output folder is prepared, so a movie with a bad index leaves the folder
    // alone.
    const Movie m = LoadMovie(p);
    if (std::string err; !tool::PrepareOutputFolder(dir, force, err)) Fail(err);
    std::error_code ec;
    for (size_t e = 0; e < m.entries.size(); ++e) {
        const auto& x = m.entries[e];
        char name[32];
        std::snprintf(name, sizeof name, "%04zu", e);
        const fs::path sub = dir / name;
        fs::create_directories(sub, ec);
        if (ec) Fail(sub.string() + ": cannot create: " + ec.message());
        std::string err;
        const Bytes header(m.file.begin() + long(x.headerOffset), m.file.begin() + long(x.headerOffset + jpegmovie::kHeaderSkip));
        // Only a header that says something is kept; the player never reads it.
        if (std::any_of(header.begin(), header.end(), [](uint8_t b) { return b != 0; }) &&
            !WriteFileAtomic(sub / "header.bin", header, err))
            Fail(err);
        for (int k = 0; k <= x.lastFrame; ++k) {
            const uint64_t at = x.FrameOffset(k);
            const Bytes frame(m.file.begin() + long(at), m.file.begin() + long(at + x.sizes[size_t(k)]));
            // `name` can be reused here because `sub` already holds its own copy of the folder
            // name.
            std::snprintf(name, sizeof name, "%04d.jpg", k);
            if (!WriteFileAtomic(sub / name, frame, err)) Fail(err);
        }
    }
    return 0;
}

int Verify(const fs::path& p) {
    // Loading has checked the index and the bounds. The loop adds the content of each frame and
    // stops at the first bad one, so the line with the totals is printed only when every frame
    // passed.
    const Movie m = LoadMovie(p);
    size_t frames = 0;
    for (size_t e = 0; e < m.entries.size(); ++e) {
        const auto& x = m.entries[e];
        for (int k = 0; k <= x.lastFrame; ++k, ++frames) {
            std::string err;
            if (!jpegmovie::CheckFrame(m.file.data() + x.FrameOffset(k), x.sizes[size_t(k)], true, err))
                Fail(p.string() + ": entry " + std::to_string(e) + " frame " + std::to_string(k) + ": " + err);
        }
    }
    std::printf("%s: movie, %zu entries, %zu frames, no faults\n", p.string().c_str(), m.entries.size(), frames);
    return 0;
}

int MovieUsage(const std::string& why) {
    std::fprintf(stderr, "odntool: %s (odntool --help shows the usage)\n", why.c_str());
    return 2;
}

}  // namespace

const char kMovieHelp[] =
    "  odntool movie build SOURCE FILE [--quality Q]\n"
    "      a JPEG movie file from numbered frames (0000.png or 0000.jpg ..., 640x480): the frames\n"
    "      in SOURCE make one entry, else each sub-folder of SOURCE is one entry in name order.\n"
    "      PNG frames are encoded at quality Q (1..100, default 85); JPEG frames go in unchanged\n"
    "  odntool movie list FILE | extract FILE DIR [--force] | verify FILE\n"
    "      entries and frame counts; every entry into DIR/0000/0000.jpg ... (a DIR that already\n"
    "      holds anything only with --force); decodes every frame\n";

bool ParseMovieArgs(const std::vector<std::string>& args, MovieArgs& out, std::string& error) {
    // Starts from the defaults, so nothing from an earlier use of `out` survives. When the
    // function returns false, `out` may be partly filled.
    out = MovieArgs{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        if (a == "--force") {
            out.force = true;
            continue;
        }
        if (a == "--quality") {
            if (i + 1 >= args.size()) {
                error = "--quality needs a number";
                return false;
            }
            value = args[++i];
        } else if (a.rfind("--quality=", 0) == 0) {
            // "--quality=" is 10 characters long, so "--quality=90" leaves "90". An empty rest is
            // refused below.
            value = a.substr(10);
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else {
            // A lone "-" also ends up here, as an operand.
            out.plain.push_back(a);
            continue;
        }
        char* end = nullptr;
        const long q = std::strtol(value.c_str(), &end, 10);
        // `*end` is not zero when something follows the digits, as in "85x". A number too large
        // for a long comes back from strtol as LONG_MAX and fails the range check.
        if (value.empty() || *end || q < 1 || q > 100) {
            error = "--quality wants 1..100, not '" + value + "'";
            return false;
        }
        out.quality = int(q);
    }
    if (out.plain.empty()) {
        error = "movie needs build, list, extract or verify";
        return false;
    }
    const std::string& c = out.plain[0];
    const size_t n = out.plain.size();
    // Tested before the operands are counted, so "list FILE --force" complains about the option
    // and not about the number of arguments.
    if (out.force && c != "extract") {
        error = "--force goes with movie extract only";
        return false;
    }
    if ((c == "build" && n == 3) || (c == "list" && n == 2) || (c == "extract" && n == 3) || (c == "verify" && n == 2))
        return true;
    if (c == "build" || c == "list" || c == "extract" || c == "verify")
        error = "wrong number of arguments for movie " + c;
    else
        error = "unknown movie command '" + c + "'";
    return false;
}

int MovieMain(const std::vector<std::string>& args) {
    MovieArgs m;
    std::string why;
    if (!ParseMovieArgs(args, m, why)) return MovieUsage(why);
    const std::vector<std::string>& plain = m.plain;
    const int quality = m.quality;
    try {
        const std::string& c = plain[0];
        if (c == "build" && plain.size() == 3) return Build(plain[1], plain[2], quality);
        if (c == "list" && plain.size() == 2) return List(plain[1]);
        if (c == "extract" && plain.size() == 3) return Extract(plain[1], plain[2], m.force);
        // ParseMovieArgs lets four commands through, each with its right number of operands, so
        // what remains here is verify.
        return Verify(plain[1]);
    } catch (const MovieFailure& f) {
        std::fprintf(stderr, "odntool: %s\n", f.text.c_str());
        return 1;
    } catch (const fs::filesystem_error& f) {
        // These come from the filesystem calls made without an error_code, such as the directory
        // iterators in FramesIn and Build.
        std::fprintf(stderr, "odntool: %s\n", f.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "odntool: out of memory\n");
        return 1;
    }
}

}  // namespace tool
