/*
 * Leads from a Wine prefix to the Linux directory of an installed edition. LocateWine picks where
 * to look, ParseInstallRecord takes the Windows path out of an installer file's bytes, and
 * MapWindowsDir turns that path into a real directory through the prefix's drive links. Names are
 * matched component by component without regard to case, because the path was written for Windows
 * while the disk may tell cases apart. Nothing is written here and no state is kept between calls.
 */
#include "patch/core/install.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace sndpatch {

const char* InstallerFileName(Edition e) {
    return e == Edition::Package ? "Mirelune.ini" : "Mirelune(DL版).ini";
}

// Folds ASCII letters only and ignores the locale. Bytes of multi-byte UTF-8 characters are all
// above 0x7F, so they must match exactly.
static bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
    }
    return true;
}

WineLocation LocateWine(const std::optional<fs::path>& systemDirOverride) {
    fs::path envPrefix;
    if (const char* p = std::getenv("WINEPREFIX"); p && *p) {
        envPrefix = p;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        envPrefix = fs::path(h) / ".wine";
    } else {
        envPrefix = ".wine";
    }
    WineLocation w;
    // Only this default case sets wow64SystemDir; with an override it stays empty, so the given
    // directory has no second place behind it.
    if (!systemDirOverride) {
        w.prefix = envPrefix;
        w.systemDir = envPrefix / "drive_c" / "windows" / "system32";
        w.wow64SystemDir = envPrefix / "drive_c" / "windows" / "syswow64";
        return w;
    }
    w.systemDir = *systemDirOverride;
    w.prefix = envPrefix;
    // A system32 inside a prefix brings its own drives along.
    fs::path dir = systemDirOverride->lexically_normal();
    // A trailing slash leaves an empty last component: "/p/drive_c/windows/system32/" first
    // becomes "/p/drive_c/windows/system32", and the three names above it then give the prefix
    // "/p". The work is purely on the text, so links are not followed.
    if (!dir.has_filename()) dir = dir.parent_path();
    fs::path windows = dir.parent_path(), driveC = windows.parent_path();
    if (EqualsNoCase(dir.filename().string(), "system32") && EqualsNoCase(windows.filename().string(), "windows") &&
        EqualsNoCase(driveC.filename().string(), "drive_c")) {
        w.prefix = driveC.parent_path();
    }
    return w;
}

std::optional<std::string> Cp932ToUtf8(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == (iconv_t)-1) return std::nullopt;
    // Three output bytes per input byte are enough: a one-byte half-width katakana and a two-byte
    // kanji each become three bytes of UTF-8.
    std::string out(bytes.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // iconv also fails on a two-byte character cut off at the end, so truncated text is refused
    // instead of shortened.
    if (r == (size_t)-1 || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

std::optional<InstallRecord> ParseInstallRecord(const std::vector<uint8_t>& fileBytes, std::string& error) {
    if (fileBytes.size() < InstallRecordSize) {
        error = "installer file is " + std::to_string(fileBytes.size()) + " bytes, shorter than its " +
                std::to_string(InstallRecordSize) + "-byte record";
        return std::nullopt;
    }
    // The search covers bytes 4 to 275, so the zero must lie inside the record; bytes after it in
    // a longer file are never read.
    auto first = fileBytes.begin() + 4, last = fileBytes.begin() + InstallRecordSize;
    auto nul = std::find(first, last, uint8_t(0));
    if (nul == last) {
        error = "installation directory in the installer file is not terminated";
        return std::nullopt;
    }
    if (nul == first) {
        error = "installer file names no installation directory";
        return std::nullopt;
    }
    auto utf8 = Cp932ToUtf8(std::string(first, nul));
    if (!utf8) {
        error = "installation directory in the installer file is not valid text";
        return std::nullopt;
    }
    InstallRecord r;
    r.windowsDir = *utf8;
    // Tested on the UTF-8 text, not the raw bytes: in code page 932 the second byte of a two-byte
    // character can be 0x5C, the backslash, which would look like a separator. The empty directory
    // was refused above, so back() has a character to read.
    if (r.windowsDir.back() != '\\') r.windowsDir += '\\';
    return r;
}

// Splits on both separators; empty components (doubled separators) are dropped as Windows does.
static std::vector<std::string> SplitComponents(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// The directory is scanned only when the exact name does not exist. One that cannot be read ends
// the loop through `ec` and counts as holding no match.
static std::optional<fs::path> FindEntry(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    fs::path exact = dir / name;
    if (fs::exists(exact, ec)) return exact;
    std::optional<fs::path> found;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        // Of several spellings that differ only in case, take the first in name order so the
        // choice does not depend on directory order.
        if (EqualsNoCase(n, name) && (!found || n < found->filename().string())) found = it->path();
    }
    return found;
}

// An empty `relative` yields `dir` itself. The result may be a file or a directory, so callers
// check for the kind they need.
std::optional<fs::path> ResolveCaseInsensitive(const fs::path& dir, const std::string& relative) {
    fs::path cur = dir;
    for (const std::string& part : SplitComponents(relative)) {
        if (part == "." || part == "..") return std::nullopt;
        auto next = FindEntry(cur, part);
        if (!next) return std::nullopt;
        cur = *next;
    }
    return cur;
}

std::optional<fs::path> MapWindowsDir(const WineLocation& wine, const std::string& windowsDir, std::string& error) {
    if (windowsDir.size() < 3 || windowsDir[1] != ':' || (windowsDir[2] != '\\' && windowsDir[2] != '/') ||
        !std::isalpha(static_cast<unsigned char>(windowsDir[0]))) {
        error = "installation directory \"" + windowsDir + "\" is not an absolute drive path";
        return std::nullopt;
    }
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(windowsDir[0])));
    std::error_code ec;
    // Wine names its drive links in lower case, such as "d:", hence the lowered letter.
    // is_directory follows the link, so a dangling one counts as unmapped.
    fs::path root = wine.prefix / "dosdevices" / (std::string(1, letter) + ":");
    if (!fs::is_directory(root, ec)) {
        if (letter != 'c') {
            error = std::string("drive ") + char(std::toupper(letter)) + ": is not mapped in " + wine.prefix.string();
            return std::nullopt;
        }
        root = wine.prefix / "drive_c";
        if (!fs::is_directory(root, ec)) {
            error = "no drive C: in " + wine.prefix.string();
            return std::nullopt;
        }
    }
    std::string rest = windowsDir.substr(3);
    // ResolveCaseInsensitive refuses these components too, but gives no reason; testing here first
    // keeps them from being reported as a directory that does not exist.
    for (const std::string& part : SplitComponents(rest)) {
        if (part == "." || part == "..") {
            error = "installation directory \"" + windowsDir + "\" has a \".\" or \"..\" component";
            return std::nullopt;
        }
    }
    auto dir = ResolveCaseInsensitive(root, rest);
    if (!dir || !fs::is_directory(*dir, ec)) {
        error = "installation directory \"" + windowsDir + "\" does not exist";
        return std::nullopt;
    }
    return dir;
}

}  // namespace sndpatch
