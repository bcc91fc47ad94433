#pragma once
// Script text (Shift-JIS) as the desktop wants it (UTF-8).
#include <string>

// Bytes that are not Shift-JIS come out as "?", so a damaged string still shows something.
std::string ShiftJisToUtf8(const char* text);
