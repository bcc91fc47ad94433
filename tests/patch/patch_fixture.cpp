/*
 * Builds the small installations that the tests patch and compare. Sine tones are encoded as Ogg,
 * packed into old-layout archives and written below a temporary prefix, and an installer record
 * then points at their directory. Failures while encoding, packing, converting or writing throw,
 * so a test does not go on with a half-made installation. The tone cache is the only state shared
 * between prefixes, and a mutex guards it.
 */
#include "tests/patch/patch_fixture.h"

#include <iconv.h>
#include <stdlib.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "archive/format/vorbis_encode.h"
#include "archive/format/writers.h"

namespace fs = std::filesystem;

namespace patchtest {

static Bytes Encode(int frames, int channels, int serial) {
    // Samples are interleaved: frame i of channel c lies at i * channels + c. The phase step
    // depends on channel and serial, so serial 1 on channel 0 advances 0.04 radians a frame, about
    // 281 Hz. Serials 1 and 8 sound alike but still get different stream serials.
    std::vector<float> pcm(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[size_t(i) * size_t(channels) + size_t(c)] =
                0.4f * std::sin(float(i) * (0.03f + 0.01f * float(c + serial % 7)));
    odn::VorbisEncodeOptions o;
    o.quality = 0.1f;
    o.serial = serial;
    Bytes out = odn::EncodeVorbis(pcm.data(), size_t(frames), channels, 44100, o);
    if (out.empty()) throw std::runtime_error("vorbis encoder");
    return out;
}

const Bytes& Tone(int frames, int channels, int serial) {
    static std::mutex m;
    static std::map<std::tuple<int, int, int>, Bytes> cache;
    // Held during the encode too, so two threads asking for the same tone cannot both encode it.
    // The returned reference outlives the lock because map entries stay in place and none is
    // erased.
    std::lock_guard<std::mutex> g(m);
    auto key = std::make_tuple(frames, channels, serial);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, Encode(frames, channels, serial)).first;
    return it->second;
}

Bytes OldArchive(const std::vector<Bytes>& entries) {
    Bytes out;
    std::string err;
    if (!odn::BuildAbsoluteArchive(entries, out, &err)) throw std::runtime_error("old archive: " + err);
    return out;
}

std::vector<Bytes> EditionContent::Archives() const {
    std::vector<Bytes> out;
    // The serial runs on across the archives. The default content uses 1 to 3, 4 to 5 and 6 to 9,
    // so entries of equal length would still differ.
    int serial = 1;
    for (const auto& frames : framesOf) {
        std::vector<Bytes> entries;
        for (int f : frames) entries.push_back(Tone(f, 1, serial++));
        out.push_back(OldArchive(entries));
    }
    return out;
}

void WriteFile(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream o(p, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    if (!o) throw std::runtime_error("cannot write " + p.string());
}

Bytes ReadFile(const fs::path& p) {
    std::ifstream i(p, std::ios::binary);
    // A file that cannot be opened reads as empty and does not throw.
    return Bytes(std::istreambuf_iterator<char>(i), std::istreambuf_iterator<char>());
}

static std::string ToCp932(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* o = out.data();
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) throw std::runtime_error("cp932");
    iconv_close(cd);
    // iconv lowers outLeft by what it wrote, so this cuts the generous buffer to the converted
    // length.
    out.resize(out.size() - outLeft);
    return out;
}

Bytes InstallerRecord(const std::string& windowsDir, size_t truncateTo, size_t pad) {
    Bytes r(276 + pad, 0);
    r[0] = 0x01;  // the unused leading bytes hold something in real files
    r[1] = 0x02;
    std::string dir = ToCp932(windowsDir);
    // The path starts at offset 4, which leaves 272 bytes; one is needed for the terminator.
    if (dir.size() > 271) throw std::runtime_error("directory too long for a record");
    // "C:\G" fills bytes 4 to 7, byte 8 stays zero as the terminator, and the filler runs from 9
    // to 275.
    std::copy(dir.begin(), dir.end(), r.begin() + 4);
    // Leftovers after the terminator must not be read as part of the path.
    for (size_t i = 4 + dir.size() + 1; i < 276; ++i) r[i] = 'x';
    for (size_t i = 276; i < r.size(); ++i) r[i] = 'p';
    // Cut last, so the length counts from the start of the finished record; 0 means no cut.
    if (truncateTo) r.resize(truncateTo);
    return r;
}

WinePrefix::WinePrefix() {
    std::string tmpl = (fs::temp_directory_path() / "sndpatch-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real name only after this call.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    root_ = tmpl;
    fs::create_directories(SystemDir());
}

WinePrefix::~WinePrefix() {
    std::error_code ec;
    // A test may have made a directory read-only.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

void WinePrefix::WriteInstaller(bool package, const Bytes& record) {
    WriteFile(SystemDir() / (package ? "Mirelune.ini" : "Mirelune(DL版).ini"), record);
}

fs::path WinePrefix::ArchivePath(const fs::path& installDir, int k) const {
    return installDir / "snd" / ("Data0" + std::to_string(k) + ".odn");
}

fs::path WinePrefix::Install(bool package, const std::string& relDir, const std::vector<Bytes>& archives) {
    fs::path dir = DriveC();
    std::string part;
    // The added backslash flushes the last component, and empty parts are skipped. Splitting by
    // byte works because UTF-8 never uses the backslash byte inside a longer character, as CP932
    // can.
    for (char c : relDir + "\\") {
        if (c == '\\') {
            if (!part.empty()) dir /= part;
            part.clear();
        } else {
            part += c;
        }
    }
    fs::create_directories(dir);
    for (size_t k = 0; k < archives.size(); ++k) WriteFile(ArchivePath(dir, int(k)), archives[k]);
    WriteInstaller(package, InstallerRecord("C:\\" + relDir));
    return dir;
}

std::map<std::string, Bytes> Snapshot(const fs::path& dir) {
    std::map<std::string, Bytes> m;
    // Only files are recorded, so a new empty directory or a changed permission does not show in a
    // comparison.
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) m[fs::relative(e.path(), dir).string()] = ReadFile(e.path());
    return m;
}

}  // namespace patchtest
