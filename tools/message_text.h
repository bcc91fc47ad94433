#pragma once
// The texts of a scenario block that the game lays out two bytes a character: message and
// choice strings. A half-width character there shows as a stray kanji and shifts the rest of
// the text by a byte, so odntool warns about them and can widen them.
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

struct HalfWidthText {
    size_t line = 0;   // 1-based line of the block where the first half-width character is
    std::string run;   // that character and the half-width ones right after it (UTF-8)
};

// One finding per message string that holds half-width characters. `cp932` is a block as the
// game reads it.
std::vector<HalfWidthText> FindHalfWidthMessageText(const std::vector<uint8_t>& cp932);

// Turns ASCII letters, digits, punctuation and spaces in the message strings of a UTF-8 block
// into their full-width forms; the control pairs ("/r", "/w", ...) stay as they are. Returns how
// many characters changed.
size_t WidenMessageText(std::vector<uint8_t>& utf8);

}  // namespace tool
