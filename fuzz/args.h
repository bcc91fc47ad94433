#pragma once
// Command lines for the fuzz targets: the input split at NUL bytes, as argv is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzargs {

inline std::vector<std::string> Split(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string cur;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(char(data[i]));
        }
    }
    if (!cur.empty() || args.empty()) args.push_back(cur);
    return args;
}

// A C argv over `args` with the program name in front; valid while `args` lives.
inline std::vector<char*> Argv(const char* program, std::vector<std::string>& args) {
    std::vector<char*> v;
    v.push_back(const_cast<char*>(program));
    for (std::string& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

}  // namespace fuzzargs
