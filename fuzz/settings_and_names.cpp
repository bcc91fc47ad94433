// The reader's own text files and the text hook: settings.ini, names.txt, and message text as
// the hook cleans it. The first byte picks which reader gets the rest. Whatever the bytes, the
// settings hold values the program can use, each problem names its line, and the hook hands out
// UTF-8 lines only.
#include <cstdlib>
#include <string>

#include "platform/picture_fit.h"
#include "shell/user_settings.h"
#include "text/text_hook.h"

namespace {

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            UserSettings s;
            std::vector<std::string> problems;
            ParseUserSettings(text, s, problems);
            if (s.windowScale != kScaleFit && (s.windowScale < 1 || s.windowScale > 3)) std::abort();
            for (const std::string& p : problems)
                if (p.rfind("settings.ini:", 0) != 0) std::abort();
            break;
        }
        case 1:
            for (const auto& [plate, name] : ParsePlateNames(text))
                if (name.find('\n') != std::string::npos) std::abort();
            break;
        default: {
            const std::string line = TextHookClean(text.data(), text.size());
            if (!ValidUtf8(line) || line.find('\0') != std::string::npos) std::abort();
            break;
        }
    }
    return 0;
}
