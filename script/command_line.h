#pragma once
// The parse result of one script command.
#include <cstdint>

struct CommandLine {
    char name[320] = {};
    int32_t ints[10] = {};
    char strings[4][200] = {};
};
