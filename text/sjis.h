#pragma once
// Code page 932 conversions (game text is CP932; sources and the desktop speak UTF-8).
#include <cstdint>
#include <string>
#include <string_view>

// The Unicode scalar of one two-byte CP932 code, or 0 when the code is not one character.
uint32_t Cp932CodeToUnicode(uint16_t code);
// Whole strings; characters that cannot be converted are dropped.
std::string Utf8ToCp932(std::string_view utf8);
std::string Cp932ToUtf8(std::string_view cp932);
// Lead bytes and continuations in order: what the desktop and dictionary tools can take as text.
bool WellFormedUtf8(std::string_view s);
