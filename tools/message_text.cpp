#include "tools/message_text.h"

#include <cstring>
#include <functional>

#include "tools/tool_io.h"

namespace tool {

namespace {

// Commands whose strings go through the message layout.
bool IsMessageCommand(const std::string& name) {
    return name == "SetMessage" || name == "AddMessage" || name == "SetSelect" || name == "SetSelect+" ||
           name == "SetSelect++";
}

bool IsAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Calls `take` with [begin, end) of each string of a message command, reading the commands as
// the interpreter does. The structural bytes are ASCII below 0x40, which never occur as the
// second byte of a CP932 character, so this reads UTF-8 and CP932 blocks alike.
void ForEachMessageString(const std::vector<uint8_t>& b, const std::function<void(size_t, size_t)>& take) {
    const size_t n = b.size();
    size_t i = 0;
    for (;;) {
        while (i < n && b[i] != '%') ++i;
        if (i >= n) return;
        const size_t nameStart = ++i;
        while (i < n && b[i] != '(') ++i;
        if (i >= n) return;
        const bool message = IsMessageCommand(std::string(b.begin() + long(nameStart), b.begin() + long(i)));
        while (i < n && b[i] != ';') {
            if (b[i] != '"') {
                ++i;
                continue;
            }
            size_t close = i + 1;
            while (close < n && b[close] != '"') ++close;
            if (close >= n) return;
            if (message) take(i + 1, close);
            i = close + 2;  // the byte after a closing quote is never looked at
        }
        if (i >= n) return;
    }
}

bool IsCp932Lead(uint8_t c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

}  // namespace

std::vector<HalfWidthText> FindHalfWidthMessageText(const std::vector<uint8_t>& cp932) {
    std::vector<HalfWidthText> found;
    size_t line = 1, counted = 0;
    ForEachMessageString(cp932, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end;) {
            const uint8_t c = cp932[i];
            if (c == '/' && i + 1 < end && IsAsciiLetter(cp932[i + 1])) {
                i += 2;
            } else if (IsCp932Lead(c)) {
                i += 2;
            } else {
                size_t stop = i;
                while (stop < end && !IsCp932Lead(cp932[stop]) &&
                       !(cp932[stop] == '/' && stop + 1 < end && IsAsciiLetter(cp932[stop + 1])))
                    ++stop;
                for (; counted < i; ++counted) line += cp932[counted] == '\n';
                HalfWidthText t;
                t.line = line;
                Bytes run(cp932.begin() + long(i), cp932.begin() + long(stop)), utf8;
                std::string err;
                if (Cp932ToUtf8(run, utf8, err)) t.run.assign(utf8.begin(), utf8.end());
                else t.run = "?";
                found.push_back(std::move(t));
                return;
            }
        }
    });
    return found;
}

size_t WidenMessageText(std::vector<uint8_t>& utf8) {
    std::vector<std::pair<size_t, size_t>> strings;
    ForEachMessageString(utf8, [&](size_t begin, size_t end) { strings.emplace_back(begin, end); });
    std::vector<uint8_t> out;
    out.reserve(utf8.size() + utf8.size() / 2);
    size_t changed = 0, copied = 0;
    for (const auto& [begin, end] : strings) {
        out.insert(out.end(), utf8.begin() + long(copied), utf8.begin() + long(begin));
        for (size_t i = begin; i < end; ++i) {
            const uint8_t c = utf8[i];
            if (c == '/' && i + 1 < end && IsAsciiLetter(utf8[i + 1])) {
                out.push_back(c);
                out.push_back(utf8[++i]);
            } else if (c >= 0x20 && c <= 0x7e) {
                // U+3000 for the space, U+FF01.. for the rest, in UTF-8.
                const uint32_t cp = c == ' ' ? 0x3000 : 0xff01 + (c - 0x21);
                out.push_back(uint8_t(0xe0 | (cp >> 12)));
                out.push_back(uint8_t(0x80 | ((cp >> 6) & 0x3f)));
                out.push_back(uint8_t(0x80 | (cp & 0x3f)));
                ++changed;
            } else {
                out.push_back(c);
            }
        }
        copied = end;
    }
    out.insert(out.end(), utf8.begin() + long(copied), utf8.end());
    utf8.swap(out);
    return changed;
}

}  // namespace tool
