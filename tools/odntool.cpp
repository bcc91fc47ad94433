// odntool: list, extract, pack and verify the game's .odn archives.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/format/index.h"
#include "archive/format/menu_keywords.h"
#include "archive/format/png_io.h"
#include "archive/format/rle.h"
#include "archive/format/scramble.h"
#include "archive/format/writers.h"
#include "render/option_script.h"
#include "tools/definition_check.h"
#include "script/command_line.h"
#include "script/interpreter.h"
#include "tools/kinds.h"
#include "tools/lint.h"
#include "tools/message_text.h"
#include "tools/movie_kind.h"
#include "tools/odntool_args.h"
#include "tools/pack_sources.h"
#include "tools/tool_io.h"

namespace fs = std::filesystem;
using namespace tool;

namespace {

// 640 x 480 is 307200 pixels. At four bytes each that is 1228800, and the 8 added bytes give the
// 1228808 that the help text and the sprite messages name.
constexpr int kW = 640, kH = 480;
constexpr size_t kPixels = size_t(kW) * kH;
constexpr size_t kSpriteScratch = kPixels * 4 + 8;

// This is a printf format: Run fills the first %s with the movie help and the second with the list
// of kinds. A literal percent sign added here must be written as %%.
const char kHelp[] =
    "usage: odntool COMMAND ...\n"
    "\n"
    "  odntool list ARCHIVE [--kind KIND]\n"
    "      entries with their offsets and lengths (voice archives: the declared PCM size too)\n"
    "  odntool extract ARCHIVE DIR [--kind KIND] [--force]\n"
    "      every entry into DIR as 0000.EXT, 0001.EXT, ... (EXT as the kind says); a DIR that\n"
    "      already holds anything is refused unless --force allows overwriting its files\n"
    "  odntool pack KIND SOURCE ARCHIVE [--fullwidth]\n"
    "      builds ARCHIVE (and its folder) from SOURCE, which is either a folder, whose files with\n"
    "      the kind's extension are packed in name order, or a list file naming one file a line,\n"
    "      relative to the list file (blank lines and lines starting with '#' are skipped).\n"
    "      In a folder whose files are all named by numbers (0000.txt ...), the number is the\n"
    "      entry; missing numbers are packed empty (scripts, music, effects) or refused, and\n"
    "      a file without a number among them is refused. An empty SOURCE is refused.\n"
    "      Message and choice texts of scenario blocks are full-width (two bytes a character):\n"
    "      half-width characters there are warned about, and --fullwidth turns ASCII letters,\n"
    "      digits, punctuation and spaces there into their full-width forms\n"
    "  odntool verify ARCHIVE [--kind KIND]\n"
    "      checks the index against the file and decodes every entry; names the first fault\n"
    "      (and warns about half-width message text in scenario blocks)\n"
    "  odntool info GAME_DIR\n"
    "      each archive of a game directory with its kind, entry count and whether it verifies,\n"
    "      the scenario's title, and the voice archives' layout (old ones want sndpatch)\n"
    "  odntool lint ARCHIVE\n"
    "      a scenario (data02.odn): unknown keywords, sections that run on without a jump, jumps\n"
    "      to missing blocks, pictures, sounds and voices the game's archives lack, indices out of\n"
    "      range; a menu script archive (data06.odn): unknown keywords. Each as FILE:LINE: text,\n"
    "      FILE and LINE of what extract writes; exit status 1 when anything was found\n"
    "%s"
    "\n"
    "Options: --json (list: the entries as JSON), --quiet (no summaries or progress, only faults).\n"
    "\n"
    "The kind is found from the archive's name (Data00.odn ... data06.odn; dataNN.odn inside a\n"
    "snd folder holds voices) unless --kind gives it. Kinds (file stem accepted as well):\n"
    "%s"
    "\n"
    "Pictures are 640x480. Sprites must compress into 1228808 bytes. Voice PCM sizes are found by\n"
    "decoding. Packing what extract wrote from a packed archive gives the same bytes again.\n"
    "Exit status: 0 on success, 1 on a failure (one line on stderr), 2 on a usage error.\n";

// "1 entry", "2 entries".
std::string Count(size_t n, const char* one, const char* many) {
    // The plural form is used for 0 as well: "0 entries".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Entries(size_t n) { return Count(n, "entry", "entries"); }

// Ends a command with one line of text. Run prints it and returns 1, while VerifyFault and
// EntryCount catch it themselves so that one bad archive does not stop a survey of many.
struct Failure {
    std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw Failure{text}; }

// --quiet: set once by main before any command runs.
bool quiet = false;

// A counter that rewrites one line on stderr. It stays silent under --quiet, when stderr is not a
// terminal, and for a single entry. `quiet` is read in the constructor, so it must be set before
// the object is made.
class Progress {
public:
    Progress(const char* verb, size_t total) : verb_(verb), total_(total), on_(!quiet && isatty(2) && total > 1) {}
    ~Progress() {
        // Blanks the counter and returns to the start of the line. When Fail throws, unwinding
        // runs this before the catch block prints, so the error starts on an empty line.
        if (on_ && shown_) std::fprintf(stderr, "\r%*s\r", 40, "");
    }
    void Step(size_t done) {
        if (!on_) return;
        std::fprintf(stderr, "\r%s %zu/%zu", verb_, done, total_);
        std::fflush(stderr);
        shown_ = true;
    }

private:
    // Only the pointer is kept, so the text must outlive the object; the callers pass string
    // literals.
    const char* verb_;
    size_t total_;
    bool on_;
    bool shown_ = false;
};

// ---------------------------------------------------------------- reading archives

struct Archive {
    fs::path path;
    Kind kind;
    Bytes file;  // descrambled for the script kinds
    // For backgrounds Load replaces the lengths here, so they differ from those in
    // `listing.entries`.
    std::vector<odn::EntryLocation> entries;
    // Left as constructed for raw frames, which have no index. Test HasIndex before reading it.
    odn::IndexListing listing;
    size_t trailing = 0;  // raw frames: bytes after the last whole frame
    bool kindGuessed = false;  // from the file name, not --kind
};

// The game matches its file names without regard to case, so a creator may well type
// "data00.odn" for "Data00.odn" or "snd" for "Snd". Each component that does not exist as written
// takes the spelling of the one entry that matches it in another case; from the first component
// that matches nothing on, the path stays as written. Packing thus replaces the archive the game
// reads instead of writing a second file beside it that the game would never open.
fs::path GameSpelling(const fs::path& p) {
    std::error_code ec;
    // A path that exists as written is taken at once, without reading any folder.
    if (fs::exists(p, ec)) return p;
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    fs::path cur;
    bool matching = true;
    for (const fs::path& part : p) {
        // Parts such as "..", the root, or the empty part after a trailing slash have no spelling
        // to look up and are copied. Once a part has failed to match, the rest is copied too.
        if (!matching || part == "." || part == ".." || part == p.root_path() || part.empty()) {
            cur /= part;
            continue;
        }
        const fs::path exact = cur / part;
        if (fs::exists(exact, ec)) {
            cur = exact;
            continue;
        }
        // `cur` is still empty for the first part of a relative path, and an empty path cannot be
        // iterated, so the current folder is named instead.
        const fs::path dir = cur.empty() ? fs::path(".") : cur;
        const std::string want = lower(part.string());
        std::vector<fs::path> found;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (lower(it->path().filename().string()) == want) found.push_back(it->path().filename());
        // Exactly one match is needed. If "snd" is asked for and both "Snd" and "SND" exist,
        // neither is chosen and the path stays as written from there on.
        if (found.size() == 1) {
            cur /= found[0];
        } else {
            matching = false;
            cur /= part;
        }
    }
    return cur;
}

// A kind given on the command line wins over the file name, and the name is not looked at then.
Kind ResolveKind(const fs::path& p, const std::optional<Kind>& given) {
    if (given) return *given;
    std::string why;
    auto k = KindFromFile(p, why);
    if (!k) Fail(why);
    return *k;
}

// Entry 7 of a kind with the extension ".txt" becomes "0007.txt"; numbers above 9999 simply grow
// longer.
std::string EntryName(size_t i, Kind k) {
    char name[32];
    std::snprintf(name, sizeof name, "%.4zu%s", i, Info(k).extension);
    return name;
}

// Loads the archive and its index; an index fault is left in `listing` for verify to report.
Archive Load(const fs::path& p, const std::optional<Kind>& given) {
    Archive a;
    a.path = GameSpelling(p);
    std::error_code ec;
    if (!fs::exists(a.path, ec)) Fail(p.string() + ": no such file");
    a.kind = ResolveKind(a.path, given);
    std::string err;
    if (!ReadFile(a.path, a.file, err)) Fail(err);
    // The whole file is descrambled in place before the index is read, because the index reader
    // and all later entry reads work on the plain bytes.
    if (IsScrambled(a.kind)) odn::DescrambleBytes(a.file.data(), a.file.size());
    if (!HasIndex(a.kind)) {
        // A frame counts only when it fits whole. A file of two and a half frames gives two
        // entries, and the remaining half is counted in `trailing`.
        for (size_t i = 0; i + odn::kRawFrameBytes <= a.file.size(); i += odn::kRawFrameBytes)
            a.entries.push_back({i, odn::kRawFrameBytes, 0});
        a.trailing = a.file.size() % odn::kRawFrameBytes;
        return a;
    }
    a.listing = odn::ReadIndex(odn::MemorySource(a.file), IndexKindOf(a.kind));
    a.entries = a.listing.entries;
    a.kindGuessed = !given;
    if (a.kind == Kind::Backgrounds) {
        // A picture has no length of its own; entries sharing one offset share its picture, as
        // the game decodes them, so each runs to the next entry that starts later.
        for (odn::EntryLocation& e : a.entries) {
            // The last picture has no later offset and runs to the end of the file. With offsets
            // 100, 100 and 300 in a file of 500 bytes, each of the three entries gets length 200:
            // the first two share 100..300 and the third has 300..500.
            uint64_t end = a.file.size();
            for (const odn::EntryLocation& o : a.listing.entries)
                if (o.offset > e.offset) end = std::min<uint64_t>(end, o.offset);
            e.length = end - e.offset;
        }
    }
    return a;
}

// Voice archives are often copied out of their "Snd" folder, where the name alone says
// "backgrounds": an index that reads as voices is worth a hint.
std::string KindHint(const Archive& a) {
    // A kind the user gave is not second-guessed.
    if (!a.kindGuessed) return {};
    // Tells a voice archive by the first four bytes of its first entry. The fault and length tests
    // come first, so the comparison is made only with an index that was read without a fault and
    // an entry that has four bytes.
    auto startsOgg = [&](const odn::IndexListing& l) {
        return l.ok() && !l.entries.empty() && l.entries[0].length >= 4 &&
               std::memcmp(a.file.data() + l.entries[0].offset, "OggS", 4) == 0;
    };
    const odn::MemorySource src(a.file);
    if (a.kind != Kind::Voices && startsOgg(odn::ReadIndex(src, odn::IndexKind::Sound)))
        return " (it reads as a voice archive: give --kind voices)";
    // The old layout must also account for the file to its last byte before it is suggested.
    const odn::IndexListing old = odn::ReadIndex(src, odn::IndexKind::Absolute);
    if (a.kind != Kind::VoiceOld && startsOgg(old) && old.dataEnd == a.file.size())
        return " (it reads as a voice archive in the old 16-byte layout: give --kind voice-old)";
    return {};
}

// Call this only when the listing holds a fault. KindHint adds a suggestion when the index looks
// like that of a voice archive under a guessed kind.
std::string IndexFaultLine(const Archive& a) {
    return a.path.string() + ": index entry " + std::to_string(a.listing.faultEntry) + ": " +
           odn::IndexFaultText(a.listing.fault) + KindHint(a);
}

// To be called after Load and before any entry is used, since Load itself lets a faulty index
// pass. Kinds without an index have nothing to check.
void RequireIndex(const Archive& a) {
    if (HasIndex(a.kind) && !a.listing.ok()) Fail(IndexFaultLine(a));
}

// Points into `a.file`, so the result is good only while the Archive lives and its bytes are not
// moved. The index must have been accepted first.
const uint8_t* EntryBytes(const Archive& a, size_t i) { return a.file.data() + a.entries[i].offset; }

std::string ChainedText(const VorbisFormat& f) {
    return "holds " + std::to_string(f.streams) + " chained streams; the game plays only the first, so join them into one";
}

// What extract writes for entry i: the file's bytes; false with `err` when the entry is damaged.
bool EntryToFile(const Archive& a, size_t i, const fs::path& out, bool write, std::string& err) {
    // Extract and verify share this path. With `write` false the same decoding and checks run, but
    // nothing is stored and `out` is not used.
    const odn::EntryLocation& e = a.entries[i];
    std::span<const uint8_t> in(EntryBytes(a, i), size_t(e.length));
    Bytes file;
    switch (a.kind) {
        case Kind::Backgrounds: {
            Bytes bgr(kPixels * 3);
            odn::RleResult r = odn::DecodeRle24(in, bgr.data(), kPixels);
            // A stream that stops early leaves the rest of the picture undecoded, so it counts as
            // damage even though the pixels before that point were read.
            if (!r.complete) {
                err = "the picture stream ends after " + std::to_string(r.pixels) + " of " + std::to_string(kPixels) + " pixels";
                return false;
            }
            if (write) {
                Bytes rgb = odn::FrameBufferToRgb(bgr.data(), kW, kH);
                if (!odn::WritePng(out.string(), kW, kH, 3, rgb.data())) {
                    err = out.string() + ": cannot write PNG";
                    return false;
                }
            }
            return true;
        }
        case Kind::Sprites: {
            // Tested on the compressed length, before decoding: an entry of 1228808 bytes still
            // passes and one of 1228809 does not.
            if (e.length > kSpriteScratch) {
                err = "the entry is " + std::to_string(e.length) + " bytes, more than the game's 1228808-byte sprite buffer";
                return false;
            }
            // Alpha is kept with three bytes a pixel, like the colours, so both buffers have the
            // same size.
            Bytes bgr(kPixels * 3), alpha(kPixels * 3);
            odn::RleResult r = odn::DecodeRle32(in, bgr.data(), alpha.data(), kPixels);
            if (!r.complete) {
                err = "the sprite stream ends after " + std::to_string(r.pixels) + " of " + std::to_string(kPixels) + " pixels";
                return false;
            }
            if (write) {
                Bytes rgba(kPixels * 4);
                odn::SpriteToRgbaTopDown(bgr.data(), alpha.data(), kW, kH, rgba.data());
                if (!odn::WritePng(out.string(), kW, kH, 4, rgba.data())) {
                    err = out.string() + ": cannot write PNG";
                    return false;
                }
            }
            return true;
        }
        case Kind::Frames: {
            // Raw frames need no decoding, and Load has already cut them to whole frames, so
            // verify has nothing more to test in them.
            if (write) {
                Bytes rgb = odn::FrameBufferToRgb(in.data(), kW, kH);
                if (!odn::WritePng(out.string(), kW, kH, 3, rgb.data())) {
                    err = out.string() + ": cannot write PNG";
                    return false;
                }
            }
            return true;
        }
        case Kind::Scenario:
        case Kind::Menus:
            // The menu check reads the entry as stored, in CP932, and therefore comes before the
            // conversion to UTF-8.
            if (a.kind == Kind::Menus && !tool::CheckMenuEntry(Bytes(in.begin(), in.end()), err)) return false;
            // The conversion runs for verify too, where only its success matters: text that cannot
            // be converted is a damaged entry.
            if (!Cp932ToUtf8(Bytes(in.begin(), in.end()), file, err)) return false;
            break;
        case Kind::Music:
        case Kind::Effects:
            // A 16-bit sample takes two bytes, so an odd length means that half a sample is
            // missing or left over.
            if (e.length & 1) {
                err = "odd length " + std::to_string(e.length) + " for 16-bit samples";
                return false;
            }
            file = MakeWav(in.data(), in.size());
            break;
        case Kind::Voices:
        case Kind::VoiceOld: {
            uint64_t pcm = 0;
            Bytes ogg(in.begin(), in.end());
            VorbisFormat format;
            // Decoding is the only way to learn the PCM size, and it proves the stream readable,
            // so extract does it as well although it writes the Ogg bytes unchanged.
            if (!DecodedPcmBytes(ogg, pcm, err, &format)) return false;
            // Extracting still gives the file back as it is, to be joined into one stream.
            if (!write && format.streams > 1) {
                err = ChainedText(format);
                return false;
            }
            // The comparison is made for the newer layout only. The older one is packed without a
            // PCM size, so it has nothing to compare with.
            if (a.kind == Kind::Voices && pcm != e.sizeField) {
                err = "declared PCM size " + std::to_string(e.sizeField) + " but the entry decodes to " +
                      std::to_string(pcm) + " bytes";
                return false;
            }
            file = std::move(ogg);
            break;
        }
    }
    // Pictures were written and returned inside the switch; text, sound and voice entries come
    // here with their bytes in `file`.
    if (write) {
        if (!WriteFileAtomic(out, file, err)) return false;
    }
    return true;
}

// ---------------------------------------------------------------- packing

std::vector<fs::path> NumberedPlaces(Kind k, const fs::path& source, const std::vector<fs::path>& files) {
    // Gives one path for each entry. A number without a file yields an empty path, which PackEntry
    // turns into an empty entry, and the user is told how many there were.
    NumberedFiles placed;
    std::string err;
    if (!PlaceNumberedFiles(k, source, files, placed, err)) Fail(err);
    if (placed.gaps)
        std::fprintf(stderr, "odntool: %s: %s without a file %s packed empty\n", source.string().c_str(),
                     Entries(placed.gaps).c_str(), placed.gaps == 1 ? "is" : "are");
    return placed.files;
}

std::vector<fs::path> SourceFiles(Kind k, const fs::path& source) {
    std::error_code ec;
    std::vector<fs::path> files;
    if (fs::is_directory(source, ec)) {
        // The file's extension is put in lower case before the comparison, so "0001.PNG" is taken
        // for ".png".
        std::string ext = Info(k).extension;
        for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            std::string e = it->path().extension().string();
            std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (e == ext) files.push_back(it->path());
        }
        // A read error also ends the loop above, so it has to be caught here. Otherwise the files
        // seen so far would be packed as if they were all.
        if (ec) Fail(source.string() + ": cannot read folder: " + ec.message());
        // Directory order is arbitrary. Sorting by file name makes the result repeatable when the
        // names are not numbers.
        std::sort(files.begin(), files.end(),
                  [](const fs::path& x, const fs::path& y) { return x.filename().string() < y.filename().string(); });
        return NumberedPlaces(k, source, files);
    }
    Bytes list;
    std::string err;
    if (!ReadFile(source, list, err)) Fail(err);
    // A list file keeps its own order, with no sorting and no numbering, and its paths are
    // relative to the folder it lies in.
    return ParseListFile(list, source.parent_path());
}

Bytes ReadPicture(const fs::path& p, bool wantAlpha, Bytes& alpha) {
    Bytes bgr;
    std::string err;
    if (!ReadPictureFile(p, wantAlpha, bgr, alpha, err)) Fail(err);
    return bgr;
}

struct PackOptions {
    bool fullwidth = false;
};

void WarnHalfWidth(const std::string& where, const Bytes& cp932, bool lineInName) {
    for (const HalfWidthText& t : FindHalfWidthMessageText(cp932))
        std::fprintf(stderr,
                     "odntool: %s%s%zu: half-width characters in message text (\"%s\"); the game shows message "
                     "text two bytes a character, so write it full-width (pack --fullwidth does)\n",
                     where.c_str(), lineInName ? ":" : ", line ", t.line, t.run.c_str());
}

// Builds the stored bytes of one entry from its source file, the reverse of EntryToFile. `pcmSize`
// is set for voices only, so the caller starts it at 0.
Bytes PackEntry(Kind k, const fs::path& p, uint32_t& pcmSize, const PackOptions& options) {
    if (p.empty()) return {};  // a number without a file
    Bytes alpha;
    std::string err;
    switch (k) {
        case Kind::Backgrounds: {
            Bytes bgr = ReadPicture(p, false, alpha);
            return odn::EncodeRle24(bgr.data(), kPixels);
        }
        case Kind::Frames: return ReadPicture(p, false, alpha);
        case Kind::Sprites: {
            Bytes bgr = ReadPicture(p, true, alpha);
            Bytes rec(kPixels * 4);
            // Joins colour and alpha into four-byte records for the encoder, taking the first of
            // the three alpha bytes. Pixel 2 takes bgr[6..8] and alpha[6] and fills rec[8..11].
            for (size_t i = 0; i < kPixels; ++i) {
                std::memcpy(&rec[i * 4], &bgr[i * 3], 3);
                rec[i * 4 + 3] = alpha[i * 3];
            }
            Bytes s = odn::EncodeRle32(rec.data(), kPixels);
            // The same limit EntryToFile applies, so a sprite that verify would refuse is never
            // packed.
            if (s.size() > kSpriteScratch)
                Fail(p.string() + ": compresses to " + std::to_string(s.size()) +
                     " bytes, more than the game's 1228808-byte sprite buffer; use fewer distinct neighbouring pixels");
            return s;
        }
        case Kind::Scenario:
        case Kind::Menus: {
            Bytes text, cp;
            if (!ReadFile(p, text, err)) Fail(err);
            // Widening works on UTF-8 and must come before the conversion. The checks after it
            // read the CP932 bytes that will be stored, so with --fullwidth the warning covers
            // only what widening left.
            if (k == Kind::Scenario && options.fullwidth) WidenMessageText(text);
            if (!Utf8ToCp932(text, cp, err)) Fail(p.string() + ": " + err);
            if (k == Kind::Menus && !tool::CheckMenuEntry(cp, err)) Fail(p.string() + ": " + err);
            if (k == Kind::Scenario) WarnHalfWidth(p.string(), cp, true);
            return cp;
        }
        case Kind::Music:
        case Kind::Effects: {
            Bytes wav, pcm;
            if (!ReadFile(p, wav, err)) Fail(err);
            // Only the PCM samples are stored. Extract puts a WAV header back in front of them.
            if (!ParseWav(wav, pcm, err)) Fail(p.string() + ": " + err);
            return pcm;
        }
        case Kind::Voices:
        case Kind::VoiceOld: {
            Bytes ogg;
            uint64_t pcm = 0;
            // The rate and channel count feed the speed warning below: 22050 Hz mono gives 44100 /
            // 22050 = 2.00, and 44100 Hz stereo gives 44100 / 88200 = 0.50. Voices that raise it
            // are still packed.
            VorbisFormat format;
            if (!ReadFile(p, ogg, err)) Fail(err);
            if (!DecodedPcmBytes(ogg, pcm, err, &format)) Fail(p.string() + ": " + err);
            if (format.streams > 1) Fail(p.string() + ": " + ChainedText(format));
            // The game neither resamples nor mixes down: anything else plays at the wrong speed.
            if (format.rate != 44100 || format.channels != 1)
                std::fprintf(stderr,
                             "odntool: %s: %ld Hz, %d channel%s; the game plays voices as 44100 Hz mono, so this one "
                             "would play at %.2f times its speed\n",
                             p.string().c_str(), format.rate, format.channels, format.channels == 1 ? "" : "s",
                             double(format.rate) * format.channels > 0 ? 44100.0 / (double(format.rate) * format.channels) : 0.0);
            // The size is handed on as 32 bits and would wrap around above this value.
            if (pcm > 0xffffffffull) Fail(p.string() + ": decodes to more than 4 GiB");
            pcmSize = uint32_t(pcm);
            return ogg;
        }
    }
    return {};
}

int Pack(Kind k, const fs::path& source, const fs::path& given, const PackOptions& options) {
    // Resolves the target's spelling first, so that writing "data00.odn" replaces an existing
    // "Data00.odn".
    const fs::path archive = GameSpelling(given);
    std::vector<fs::path> files = SourceFiles(k, source);
    // An archive of no entries is never what the game needs, and it would replace a whole one.
    if (files.empty()) {
        std::error_code ec;
        Fail(source.string() + (fs::is_directory(source, ec) ? ": no " + std::string(Info(k).extension) + " files to pack"
                                                             : ": the list names no files") +
             "; " + archive.string() + " is left as it is");
    }
    // Every entry is held in memory until the archive is complete, so packing needs room for the
    // whole result.
    std::vector<Bytes> entries;
    std::vector<odn::SoundEntry> sounds;
    Progress progress("packing", files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        uint32_t pcm = 0;
        Bytes e = PackEntry(k, files[i], pcm, options);
        // Voices travel with their PCM size, which BuildSoundArchive takes along with the bytes.
        // One of the two lists stays empty.
        if (k == Kind::Voices) sounds.push_back({std::move(e), pcm});
        else entries.push_back(std::move(e));
        progress.Step(i + 1);
    }
    Bytes out;
    std::string err;
    bool ok = false;
    // Music, effects and old-layout voices share the default case, an absolute index without PCM
    // sizes. A new kind would end up there too unless it gets a case of its own.
    switch (k) {
        case Kind::Backgrounds: ok = odn::BuildRelativeArchive(entries, out, &err); break;
        case Kind::Scenario:
        case Kind::Menus: ok = odn::BuildScrambledArchive(entries, out, &err); break;
        case Kind::Frames: ok = odn::BuildRawFrameArchive(entries, out, &err); break;
        case Kind::Voices: ok = odn::BuildSoundArchive(sounds, out, &err); break;
        default: ok = odn::BuildAbsoluteArchive(entries, out, &err); break;
    }
    if (!ok) Fail(archive.string() + ": " + err);
    // Reached only when every entry was packed and the archive was built, so a bad source file
    // leaves the existing archive untouched.
    if (!WriteFileAtomic(archive, out, err)) Fail(err);
    return 0;
}

// ---------------------------------------------------------------- commands

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += char(c);
        else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else out += char(c);
    }
    return out + "\"";
}

int ListJson(const fs::path& p, const Archive& a) {
    const bool voices = a.kind == Kind::Voices;
    std::printf("{\"archive\": %s, \"kind\": %s, \"entries\": [", JsonString(p.string()).c_str(),
                JsonString(Info(a.kind).name).c_str());
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const auto& e = a.entries[i];
        // The comma goes before each entry except the first, so none is left after the last. An
        // empty archive prints "[]" on one line.
        std::printf("%s\n  {\"entry\": %zu, \"offset\": %llu, \"length\": %llu", i ? "," : "", i,
                    (unsigned long long)e.offset, (unsigned long long)e.length);
        if (voices) std::printf(", \"pcm_size\": %u", e.sizeField);
        std::printf("}");
    }
    std::printf("%s], \"trailing_bytes\": %zu}\n", a.entries.empty() ? "" : "\n", a.trailing);
    return 0;
}

int List(const fs::path& p, const std::optional<Kind>& given, bool json) {
    Archive a = Load(p, given);
    // Only the index is checked here. No entry is decoded, so an archive with damaged contents can
    // still be listed.
    RequireIndex(a);
    if (json) return ListJson(p, a);
    const bool voices = a.kind == Kind::Voices;
    std::printf("%s: %s, %s\n", p.string().c_str(), Info(a.kind).name, Entries(a.entries.size()).c_str());
    std::printf("%-7s %-11s %-11s%s\n", "entry", "offset", "length", voices ? " pcm-size" : "");
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const auto& e = a.entries[i];
        if (voices)
            std::printf("%-7zu %-11llu %-11llu %u\n", i, (unsigned long long)e.offset, (unsigned long long)e.length,
                        e.sizeField);
        else
            std::printf("%-7zu %-11llu %llu\n", i, (unsigned long long)e.offset, (unsigned long long)e.length);
    }
    // Listing merely mentions leftover bytes, while extract and verify refuse the file because of
    // them.
    if (a.trailing) std::printf("(%zu bytes after the last whole frame)\n", a.trailing);
    return 0;
}

int Extract(const fs::path& p, const fs::path& dir, const std::optional<Kind>& given, bool force) {
    Archive a = Load(p, given);
    RequireIndex(a);
    // Refused before the output folder is prepared, so a faulty archive leaves no new folder
    // behind.
    if (a.trailing) Fail(p.string() + ": " + std::to_string(a.trailing) + " bytes after the last whole frame");
    if (std::string err; !tool::PrepareOutputFolder(dir, force, err)) Fail(err);
    Progress progress("extracting", a.entries.size());
    for (size_t i = 0; i < a.entries.size(); ++i) {
        std::string err;
        // Stops at the first damaged entry; the files written before it stay in the folder.
        if (!EntryToFile(a, i, dir / EntryName(i, a.kind), true, err))
            Fail(p.string() + ": entry " + std::to_string(i) + ": " + err);
        progress.Step(i + 1);
    }
    return 0;
}

// Bytes after the data an absolute index describes belong to no entry: a sign of a damaged or
// wrongly joined file. "" when the index covers the file.
std::string DataEndFault(const Archive& a) {
    // Only kinds with an absolute index are compared. Raw frames are tested through `trailing`
    // instead.
    if (IndexKindOf(a.kind) != odn::IndexKind::Absolute || !HasIndex(a.kind) || a.listing.dataEnd == a.file.size())
        return "";
    return "the index ends the data at " + std::to_string(a.listing.dataEnd) + " but the file is " +
           std::to_string(a.file.size()) + " bytes";
}

// "entry N, line L: unknown keyword ..." for each keyword of a menu script archive the game does
// not know; it ignores them, so a misspelt one fails silently there.
std::vector<std::string> UnknownKeywordFaults(const Archive& a) {
    std::vector<std::string> faults;
    if (a.kind != Kind::Menus) return faults;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        // A view into the archive's bytes; nothing is copied for the scan.
        std::span<const uint8_t> text(EntryBytes(a, i), size_t(a.entries[i].length));
        for (const odn::UnknownKeyword& u : odn::UnknownMenuKeywords(text)) {
            if (IsOptionKeyword(u.name)) continue;  // an option script's, read by the option screen
            faults.push_back("entry " + std::to_string(i) + ", line " + std::to_string(u.line) + ": unknown keyword \"" +
                             u.name + "\"");
        }
    }
    return faults;
}

int Verify(const fs::path& p, const std::optional<Kind>& given) {
    // The checks run from the outside in: index, leftover bytes, end of data, each entry, then
    // menu keywords. Later steps read through offsets that the earlier ones have accepted, so keep
    // this order.
    Archive a = Load(p, given);
    if (HasIndex(a.kind) && !a.listing.ok()) Fail(IndexFaultLine(a));
    if (a.trailing) Fail(p.string() + ": " + std::to_string(a.trailing) + " bytes after the last whole frame");
    if (const std::string f = DataEndFault(a); !f.empty()) Fail(p.string() + ": " + f);
    Progress progress("verifying", a.entries.size());
    for (size_t i = 0; i < a.entries.size(); ++i) {
        std::string err;
        if (!EntryToFile(a, i, {}, false, err)) Fail(p.string() + ": entry " + std::to_string(i) + ": " + err);
        // Runs after EntryToFile has accepted the block. Half-width text brings a warning and does
        // not make verify fail.
        if (a.kind == Kind::Scenario)
            WarnHalfWidth(p.string() + ": entry " + std::to_string(i),
                          Bytes(EntryBytes(a, i), EntryBytes(a, i) + a.entries[i].length), false);
        progress.Step(i + 1);
    }
    if (const std::vector<std::string> unknown = UnknownKeywordFaults(a); !unknown.empty()) {
        // Every unknown keyword is printed before the failure with the total, unlike the other
        // faults, which stop at the first.
        for (const std::string& f : unknown) std::fprintf(stderr, "%s: %s\n", p.string().c_str(), f.c_str());
        Fail(p.string() + ": " + std::to_string(unknown.size()) + " unknown keyword" + (unknown.size() == 1 ? "" : "s"));
    }
    if (!quiet) std::printf("%s: %s, %s, no faults\n", p.string().c_str(), Info(a.kind).name, Entries(a.entries.size()).c_str());
    return 0;
}

// The first fault verify would name, or "" when the archive verifies.
std::string VerifyFault(const fs::path& p, const std::optional<Kind>& given) {
    // The same checks in the same order as Verify, but the fault is returned as text, without
    // warnings or progress, so that InfoCommand can print it in a row and go on.
    try {
        Archive a = Load(p, given);
        if (HasIndex(a.kind) && !a.listing.ok()) return IndexFaultLine(a);
        if (a.trailing) return std::to_string(a.trailing) + " bytes after the last whole frame";
        if (std::string f = DataEndFault(a); !f.empty()) return f;
        for (size_t i = 0; i < a.entries.size(); ++i) {
            std::string err;
            if (!EntryToFile(a, i, {}, false, err)) return "entry " + std::to_string(i) + ": " + err;
        }
        const std::vector<std::string> unknown = UnknownKeywordFaults(a);
        // Only the first unknown keyword is reported, as a row has room for one fault.
        return unknown.empty() ? "" : unknown.front();
    } catch (const Failure& f) {
        return f.text;
    }
}

// Entry count of an archive beside the scenario, -1 when it is missing or unreadable.
int EntryCount(const fs::path& p, std::optional<Kind> kind) {
    std::error_code ec;
    // Load would fail on a missing file as well; this test gives the same -1 without an exception.
    if (!fs::is_regular_file(GameSpelling(p), ec)) return -1;
    try {
        Archive a = Load(p, kind);
        // Load keeps an index fault in the listing instead of throwing, so it needs its own test.
        if (HasIndex(a.kind) && !a.listing.ok()) return -1;
        return int(a.entries.size());
    } catch (const Failure&) {
        return -1;
    }
}

std::string ScenarioTitle(const Archive& a) {
    if (a.entries.empty()) return "";
    // The title is looked for in the first block only.
    const Bytes block(EntryBytes(a, 0), EntryBytes(a, 0) + a.entries[0].length);
    size_t pos = 0;
    CommandLine c;
    while (ParseCommand(block, pos, c)) {
        if (std::strcmp(c.name, "SetInitialize") == 0) {
            // The name is the first string of the first SetInitialize command. strnlen stops at
            // the size of the buffer, so a name that fills it completely is still read within
            // bounds.
            Bytes utf8, name(c.strings[0], c.strings[0] + strnlen(c.strings[0], sizeof c.strings[0]));
            std::string err;
            return Cp932ToUtf8(name, utf8, err) ? std::string(utf8.begin(), utf8.end()) : "";
        }
        // Moves one byte on before the next command is read.
        ++pos;
    }
    return "";
}

int InfoCommand(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) Fail(dir.string() + ": no such game directory");
    struct Row {
        std::string name;
        std::optional<Kind> kind;
    };
    // These seven are always listed, as "missing" when absent. Voice archives get a row only when
    // they exist, because no fixed set of them is expected.
    std::vector<Row> rows = {{"Data00.odn", {}}, {"data01.odn", {}}, {"data02.odn", {}}, {"data03.odn", {}},
                             {"data04.odn", {}}, {"data05.odn", {}}, {"data06.odn", {}}};
    for (int n = 0; n < 100; ++n) {
        char name[24];
        std::snprintf(name, sizeof name, "Snd/data%02d.odn", n);
        if (fs::exists(GameSpelling(dir / name), ec)) rows.push_back({name, {}});
    }
    int faults = 0;
    bool oldVoices = false;
    for (const Row& r : rows) {
        const fs::path p = dir / r.name;
        if (!fs::exists(GameSpelling(p), ec)) {
            std::printf("%-16s missing\n", r.name.c_str());
            continue;
        }
        std::string why;
        // An unrecognised name leaves this empty. VerifyFault then returns the reason as the
        // fault, and the count comes back as -1 and is not shown.
        const std::optional<Kind> k = KindFromFile(GameSpelling(p), why);
        const std::string fault = VerifyFault(p, k);
        const int count = EntryCount(p, k);
        // Pads the name to 16 columns and adds a space: "Data00.odn" has 10 characters and gets 6
        // spaces before it. A longer name still gets a gap.
        std::string line = r.name + (r.name.size() < 16 ? std::string(16 - r.name.size(), ' ') : " ") + " " +
                           (k ? Info(*k).name : "unknown kind");
        if (count >= 0) line += ", " + Entries(size_t(count));
        line += fault.empty() ? ", verifies" : ", FAULT: " + fault;
        if (k == Kind::VoiceOld) {
            line += " (old voice layout: run sndpatch)";
            oldVoices = true;
        } else if (k == Kind::Voices) {
            line += " (new voice layout)";
        }
        // Missing archives were skipped above and do not count, so they do not change the exit
        // status.
        if (!fault.empty()) ++faults;
        std::printf("%s\n", line.c_str());
        // The title is read only from a scenario that verified. A failure at this point is
        // ignored, since the archive's own row is already printed.
        if (k == Kind::Scenario && fault.empty()) {
            try {
                const std::string title = ScenarioTitle(Load(p, k));
                if (!title.empty()) std::printf("%-16s title \"%s\"\n", "", title.c_str());
            } catch (const Failure&) {
            }
        }
    }
    if (!quiet) {
        std::printf("%s\n", faults ? (std::to_string(faults) + (faults == 1 ? " archive has a fault" : " archives have faults")).c_str()
                                  : "every archive found verifies");
        if (oldVoices) std::printf("voice archives in the old layout: sndpatch rewrites them for this runtime\n");
    }
    // Archives with faults give status 1 even under --quiet, which hides only the closing summary.
    return faults ? 1 : 0;
}

int LintCommand(const fs::path& p, const std::optional<Kind>& given) {
    Archive a = Load(p, given);
    RequireIndex(a);
    std::vector<tool::LintFinding> found;
    if (a.kind == Kind::Scenario) {
        std::vector<std::vector<uint8_t>> blocks;
        for (size_t i = 0; i < a.entries.size(); ++i)
            blocks.emplace_back(EntryBytes(a, i), EntryBytes(a, i) + a.entries[i].length);
        // The other archives are looked for in the scenario's own folder, so linting a lone copy
        // elsewhere skips the checks that need them.
        const fs::path dir = a.path.parent_path();
        tool::LintArchives counts;
        // The kinds are given outright, so counting does not depend on what the file name
        // suggests.
        counts.backgrounds = EntryCount(dir / "Data00.odn", Kind::Backgrounds);
        counts.sprites = EntryCount(dir / "data01.odn", Kind::Sprites);
        counts.music = EntryCount(dir / "data03.odn", Kind::Music);
        counts.effects = EntryCount(dir / "data04.odn", Kind::Effects);
        for (int n = 0; n < 100; ++n) {
            char name[24];
            std::snprintf(name, sizeof name, "Snd/data%02d.odn", n);
            std::error_code ec;
            if (!fs::exists(GameSpelling(dir / name), ec)) continue;
            std::string why;
            const int c = EntryCount(dir / name, KindFromFile(GameSpelling(dir / name), why));
            // A voice archive that cannot be read is left out of the map, just like one that does
            // not exist.
            if (c >= 0) counts.voices[n] = c;
        }
        found = tool::LintScenario(blocks, counts);
    } else if (a.kind == Kind::Menus) {
        for (size_t i = 0; i < a.entries.size(); ++i) {
            const std::span<const uint8_t> text(EntryBytes(a, i), size_t(a.entries[i].length));
            for (const odn::UnknownKeyword& u : odn::UnknownMenuKeywords(text)) {
                if (IsOptionKeyword(u.name)) continue;  // an option script's, read by the option screen
                // Keywords come from the archive in CP932 and are converted so that the findings
                // print as UTF-8.
                Bytes utf8, name(u.name.begin(), u.name.end());
                std::string err;
                Cp932ToUtf8(name, utf8, err);
                found.push_back({EntryName(i, a.kind), int(u.line), "unknown keyword \"" + std::string(utf8.begin(), utf8.end()) + "\""});
            }
        }
    } else {
        Fail(p.string() + ": lint reads scenario and menu script archives, not " + Info(a.kind).name);
    }
    for (const auto& f : found) std::printf("%s\n", tool::FormatFinding(f).c_str());
    // The summary goes to stderr, so stdout holds nothing but findings and can be piped to another
    // tool.
    if (!quiet) std::fprintf(stderr, "%s: %s\n", p.string().c_str(), found.empty() ? "lint clean" : Count(found.size(), "finding", "findings").c_str());
    return found.empty() ? 0 : 1;
}

// A listing cut short by a full disk must not pass for a whole one.
int Finish(int code) {
    // Cleared so that the value read after a failed flush belongs to that flush.
    errno = 0;
    const int e = std::fflush(stdout) != 0 ? errno : 0;
    // ferror also catches a write that failed earlier, when the last flush itself succeeds. Either
    // way the status becomes 1, whatever the command returned.
    if (e || std::ferror(stdout)) {
        std::fprintf(stderr, "odntool: standard output: cannot write%s%s\n", e ? ": " : "", e ? std::strerror(e) : "");
        return 1;
    }
    return code;
}

int Run(const OdntoolArgs& a) {
    // Movie, help and version return from here; only archive commands go on below.
    switch (a.action) {
        case OdntoolArgs::Action::Movie: return MovieMain(a.movieArgs);
        case OdntoolArgs::Action::Help: std::printf(kHelp, kMovieHelp, KindList().c_str()); return 0;
        case OdntoolArgs::Action::Version: std::printf("odntool 0.1.0\n"); return 0;
        case OdntoolArgs::Action::Run: break;
    }
    // Must come before the command runs, since Progress reads it when it is constructed.
    quiet = a.quiet;
    PackOptions packOptions;
    packOptions.fullwidth = a.fullwidth;
    const std::vector<std::string>& args = a.args;
    // The lookups from here on rely on ParseOdntoolArgs having accepted the command with its full
    // number of operands; they do no bounds checks of their own.
    const std::string& cmd = args[0];
    try {
        if (cmd == "list") return List(args[1], a.kind, a.json);
        if (cmd == "info") return InfoCommand(args[1]);
        if (cmd == "lint") return LintCommand(args[1], a.kind);
        if (cmd == "extract") return Extract(args[1], args[2], a.kind, a.force);
        if (cmd == "verify") return Verify(args[1], a.kind);
        // What remains is pack. args[1] is the kind, already parsed into `packKind`, so the source
        // and the archive are args[2] and args[3].
        return Pack(*a.packKind, args[2], args[3], packOptions);
    } catch (const Failure& f) {
        std::fprintf(stderr, "odntool: %s\n", f.text.c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "odntool: out of memory\n");
        return 1;
    }
}

// Status 2 tells a wrong command line from a command that ran and failed, which gives 1.
int Usage(const std::string& why) {
    std::fprintf(stderr, "odntool: %s (odntool --help shows the usage)\n", why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    OdntoolArgs a;
    std::string why;
    // The program name is skipped only when there is one, so an argc of 0 gives an empty list. A
    // usage error goes to stderr alone and needs no check of stdout.
    if (!ParseOdntoolArgs(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), a, why)) return Usage(why);
    return Finish(Run(a));
}
