// The reader's own text files and the text hook: settings.ini, names.txt, and message text as
// the hook cleans it. The first byte picks which reader gets the rest. Whatever the bytes, the
// settings hold values the program can use, each problem names its line, and the hook hands out
// UTF-8 lines only.
#include <cstdlib>
#include <string>

#include "fuzz/valid_utf8.h"
#include "platform/picture_fit.h"
#include "shell/user_settings.h"
#include "text/text_hook.h"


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
        case 1: {
            std::vector<std::string> problems;
            for (const auto& [plate, name] : ParsePlateNames(text, &problems))
                if (name.empty() || name.find('\n') != std::string::npos || !ValidUtf8(name)) std::abort();
            for (const std::string& p : problems)
                if (p.rfind("names.txt:", 0) != 0) std::abort();
            break;
        }
        default: {
            const std::string line = TextHookClean(text.data(), text.size());
            if (!ValidUtf8(line) || line.find('\0') != std::string::npos) std::abort();
            break;
        }
    }
    return 0;
}
