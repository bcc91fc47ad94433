/*
 * Finds real files for game paths on a file system that may tell upper from lower case. A path is
 * split at either slash, then walked down from gameDir_, each component being looked up in the
 * directory the previous one gave. Reading gives up at the first component without a match, while
 * writing keeps the unmatched rest as spelled.
 */
#include <sys/vfs.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Empty components vanish, so "\Snd//a" gives "Snd" and "a". An empty path gives no components,
// and Resolve then returns the game directory itself.
std::vector<std::string> SplitGamePath(const std::string& gamePath) {
    std::vector<std::string> parts;
    std::string cur;
    for (char ch : gamePath) {
        if (ch == '\\' || ch == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(ch);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for negative values other than EOF, which bytes
        // above 127 become where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The entry of `dir` named `name` in any case; the exact spelling wins when both exist.
std::optional<fs::path> FindComponent(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (name == "." ) return dir;
    if (name == "..") return std::nullopt;  // game paths never leave the game directory
    fs::path exact = dir / name;
    if (fs::exists(exact, ec)) return exact;
    // A directory that can't be read sets ec and counts as no match instead of throwing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (SameIgnoringCase(it->path().filename().string(), name)) return it->path();
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> FileSystem::Resolve(const std::string& gamePath) const {
    fs::path cur = gameDir_;
    for (const std::string& part : SplitGamePath(gamePath)) {
        auto next = FindComponent(cur, part);
        if (!next) return std::nullopt;
        cur = *next;
    }
    return cur;
}

fs::path FileSystem::PathForWrite(const std::string& gamePath) const {
    fs::path cur = gameDir_;
    bool missing = false;
    for (const std::string& part : SplitGamePath(gamePath)) {
        // Here ".." is skipped rather than refused as in Resolve, so "a\..\b" ends up as a/b below
        // the game directory.
        if (part == "..") continue;
        std::optional<fs::path> next;
        if (!missing) next = FindComponent(cur, part);
        if (next) {
            cur = *next;
        } else {
            // Nothing can exist below a missing component, so the remaining ones are appended
            // without a lookup.
            missing = true;
            cur /= part;
        }
    }
    return cur;
}

bool FileSystem::ReadAll(const std::string& gamePath, std::vector<uint8_t>& out) const {
    auto p = Resolve(gamePath);
    std::error_code ec;
    // A folder of that name opens as a stream on this system but is no file.
    if (!p || !fs::is_regular_file(*p, ec)) return false;
    std::ifstream in(*p, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff n = in.tellg();
    if (n < 0) return false;
    in.seekg(0, std::ios::beg);
    // From here on `out` has lost its old contents, even if the read then fails.
    out.resize(static_cast<size_t>(n));
    if (n > 0 && !in.read(reinterpret_cast<char*>(out.data()), n)) return false;
    return true;
}

bool FileSystem::OnOpticalDisc() const {
    struct statfs st {};
    if (statfs(gameDir_.c_str(), &st) != 0) return false;
    constexpr long kIso9660 = 0x9660;
    constexpr long kUdf = 0x15013346;
    return st.f_type == kIso9660 || st.f_type == kUdf;
}
