/*
 * Validates one menu entry, looking for commands only before its first "$". An entry that contains
 * SetOptionState must pass the option script parser; after that, the frame number in each SetFrame
 * and SetFile command is compared with the size of the animation table. The first failure fills
 * err and ends the check.
 */
#include "tools/definition_check.h"

#include <algorithm>
#include <cstring>

#include "render/animation_state.h"
#include "render/option_script.h"

namespace tool {

namespace {

// Position of "%name(" at or after `from`, before the "$" that ends the entry; npos when none.
size_t FindCommand(const std::vector<uint8_t>& t, const char* name, size_t from, size_t end) {
    const size_t n = std::strlen(name);
    // The bound covers the percent sign, the name and the bracket, so the comparison stays inside
    // the entry.
    for (size_t i = from; i + n + 1 < end; ++i)
        if (t[i] == '%' && std::memcmp(&t[i + 1], name, n) == 0 && t[i + 1 + n] == '(') return i;
    return std::string::npos;
}

// The menu-script reader's integers: digits build, "," moves on, ";" ends, the rest is skipped.
std::vector<int64_t> Arguments(const std::vector<uint8_t>& t, size_t at, size_t end) {
    // The list starts with one zero, so an empty argument reads as 0: "%SetFile(3,,12);" gives 3,
    // 0, 12. A minus sign is skipped like other characters, so no value is negative.
    std::vector<int64_t> a(1, 0);
    for (size_t i = at; i < end && t[i] != ';'; ++i) {
        // The cap after each digit keeps the next multiplication by ten within 64 bits.
        if (t[i] >= '0' && t[i] <= '9') a.back() = std::min<int64_t>(a.back() * 10 + (t[i] - '0'), INT64_C(1) << 40);
        else if (t[i] == ',') a.push_back(0);
    }
    return a;
}

int LineAt(const std::vector<uint8_t>& t, size_t pos) {
    int line = 1;
    for (size_t i = 0; i < pos; ++i) line += t[i] == '\n';
    return line;
}

}  // namespace

bool CheckMenuEntry(const std::vector<uint8_t>& t, std::string& err) {
    size_t end = 0;
    while (end < t.size() && t[end] != '$') ++end;
    if (FindCommand(t, "SetOptionState", 0, end) != std::string::npos) {
        OptionLayout layout;
        std::string why;
        if (!ParseOptionScript(t.data(), t.size(), layout, why)) {
            err = "option script: " + why;
            return false;
        }
    }
    struct Frame {
        const char* name;
        size_t frameAt;  // which argument names the frame
    };
    for (const Frame& f : {Frame{"SetFrame", 7}, Frame{"SetFile", 2}}) {
        for (size_t at = FindCommand(t, f.name, 0, end); at != std::string::npos;
             at = FindCommand(t, f.name, at + 1, end)) {
            const std::vector<int64_t> a = Arguments(t, at, end);
            // A missing argument counts as frame 0. Only the upper limit needs a test, as
            // Arguments yields no negative numbers.
            const int64_t frame = f.frameAt < a.size() ? a[f.frameAt] : 0;
            if (frame >= kAnimationFrames) {
                err = "line " + std::to_string(LineAt(t, at)) + ": \"" + f.name + "\" names frame " +
                      std::to_string(frame) + ", outside 0.." + std::to_string(kAnimationFrames - 1);
                return false;
            }
        }
    }
    return true;
}

}  // namespace tool
