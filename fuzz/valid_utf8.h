#pragma once
// Whether a string the targets check is well-formed UTF-8 (lead bytes and continuations only).
#include <string>

#include "text/sjis.h"

inline bool ValidUtf8(const std::string& s) { return WellFormedUtf8(s); }
