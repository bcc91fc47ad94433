// Command parsing and block lookup on arbitrary scenario bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "script/interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size buffer, so any read past the end is caught.
    std::vector<uint8_t> buffer(data, data + size);
    buffer.shrink_to_fit();
    size_t pos = 0;
    CommandLine c;
    while (ParseCommand(buffer, pos, c)) {
        if (pos >= buffer.size() || buffer[pos] != ';') __builtin_trap();
        if (std::memchr(c.name, 0, sizeof(c.name)) == nullptr) __builtin_trap();
        for (const auto& s : c.strings)
            if (std::memchr(s, 0, sizeof(s)) == nullptr) __builtin_trap();
    }
    size_t offset = 0;
    for (int block = -1; block < 8; ++block)
        if (ScriptEntryOffset(buffer, block, offset) && offset > buffer.size()) __builtin_trap();
    return 0;
}
