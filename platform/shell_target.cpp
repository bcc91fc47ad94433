/*
 * Passes web and mail addresses through unchanged and turns any other target into the absolute
 * path of an existing regular file, with the checks on the text done before the file system is
 * asked.
 */
#include "platform/shell_target.h"

#include <algorithm>
#include <cctype>

namespace {

std::string LowerPrefix(const std::string& s, size_t n) {
    std::string p = s.substr(0, n);
    for (char& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p;
}

// Bytes are compared unsigned, so UTF-8 bytes from 0x80 up pass.
bool HasControlOrSpaceEdge(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

std::optional<std::string> ShellTargetFor(const FileSystem& fs, const std::string& target) {
    if (target.empty() || HasControlOrSpaceEdge(target)) return std::nullopt;
    for (const char* scheme : {"http://", "https://", "mailto:"}) {
        const size_t n = std::char_traits<char>::length(scheme);
        if (target.size() > n && LowerPrefix(target, n) == scheme) return target;
    }
    // Anything else with a scheme ("file:", "javascript:", "smb:" ...) is not ours to open.
    const size_t colon = target.find(':');
    // Without a separator npos also counts as beyond the colon, so "a:b" is refused while
    // "dir/a:b" goes on.
    if (colon != std::string::npos && target.find_first_of("/\\") > colon) return std::nullopt;

    if (target[0] == '/' || target[0] == '\\' || target[0] == '-') return std::nullopt;
    size_t start = 0;
    while (start <= target.size()) {
        const size_t end = target.find_first_of("/\\", start);
        const std::string part = target.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return std::nullopt;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const auto path = fs.Resolve(target);
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
    return std::filesystem::absolute(*path, ec).string();
}
