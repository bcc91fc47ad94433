#pragma once
// The keywords that scripts in the menu-script archive (data06.odn) may use: menu screens and
// animation definitions, and the option screen's elements, which live in the same archive.
// Knows nothing of the game state, so odntool can check archives with it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace odn {

std::span<const std::string_view> MenuScriptKeywords();
std::span<const std::string_view> OptionScriptKeywords();
// Either set, letter for letter.
bool IsMenuArchiveKeyword(std::string_view name);

struct UnknownKeyword {
    size_t line = 0;  // 1-based line of the "%"
    std::string name;
};
// The command names of one entry's text that no script of the archive knows. A name runs from
// "%" to the next "(" or ";"; reading stops at a "$" between commands, as the game's does.
std::vector<UnknownKeyword> UnknownMenuKeywords(std::span<const uint8_t> text);

}  // namespace odn
