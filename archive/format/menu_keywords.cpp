#include "archive/format/menu_keywords.h"

#include <algorithm>

namespace odn {

namespace {

constexpr std::string_view kMenu[] = {
    "SetMenu",       "SetMenu_Flg",      "SetMenu_Cnt",          "SetPageButton",  "SetExtraMenu",
    "SetLoadMenu",   "SetRbutton",       "SetValue",             "SetObject",      "SetMovieModeMenu",
    "SetSymtemMenu", "SetMovieModeAutoMatic", "SetFrame",        "SetFile",        "Anime_SetFrame",
    "SetSkip",       "LineSprite",       "LineSpriteEx",         "IfCounter",      "IfFlag",
    "IfOmake",       "else",             "endif",
};

constexpr std::string_view kOption[] = {
    "SetOptionState", "SetBGMVolume", "SetBGMMute",    "SetSEVolume",   "SetSEMute",   "SetCVVolume",
    "SetCVMute",      "SetFontRank",  "SetFontFlag",   "SetSkipFlag",   "SetFontShadow", "SetAutoRank",
    "SetAutoWait",    "SetEffectFlag", "SetMovieMenu", "SetScreenMode", "SetFullMode", "SetTitleBack",
    "SetGameExit",    "SetReturn",
};

bool In(std::span<const std::string_view> set, std::string_view name) {
    return std::find(set.begin(), set.end(), name) != set.end();
}

}  // namespace

std::span<const std::string_view> MenuScriptKeywords() { return kMenu; }
std::span<const std::string_view> OptionScriptKeywords() { return kOption; }

bool IsMenuArchiveKeyword(std::string_view name) { return In(kMenu, name) || In(kOption, name); }

std::vector<UnknownKeyword> UnknownMenuKeywords(std::span<const uint8_t> text) {
    std::vector<UnknownKeyword> out;
    size_t line = 1;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const uint8_t c = text[i];
        if (c == '$') break;
        if (c == '\n') ++line;
        if (c != '%') {
            ++i;
            continue;
        }
        const size_t at = line;
        std::string name;
        ++i;
        while (i < n && text[i] != '(' && text[i] != ';' && text[i] != '\n' && text[i] != '%') name += char(text[i++]);
        // The game compares names exactly, so "else " is unknown there; and a name that a line
        // break or the next command cuts off runs on into the next command when the game reads it.
        const bool cut = i >= n || text[i] == '\n' || text[i] == '%';
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (cut || !IsMenuArchiveKeyword(name)) out.push_back({at, name});
        // Arguments: a "$" inside them does not end the script.
        while (i < n && text[i] != ';' && text[i] != '%') {
            if (text[i] == '\n') ++line;
            ++i;
        }
    }
    return out;
}

}  // namespace odn
