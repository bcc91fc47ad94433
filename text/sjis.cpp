/*
 * Converts between CP932 and UTF-8 through iconv and checks whether text has the shape of UTF-8.
 * The two whole-string functions share one loop that opens a converter for the call, while the
 * single-code lookup keeps its converter for the life of the thread. When no converter can be
 * opened, the result is an empty string or 0.
 */
#include "text/sjis.h"

#include <iconv.h>

#include <cerrno>

namespace {

std::string Convert(const char* to, const char* from, std::string_view in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return {};
    std::string out;
    char buf[256];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    // E2BIG only means that `buf` filled up, so the next pass goes on from where `src` stopped.
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, size_t(dst - buf));
        if (r == size_t(-1) && errno != E2BIG) {
            // Skip one unconvertible byte and go on.
            ++src;
            --left;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

uint32_t Cp932CodeToUnicode(uint16_t code) {
    char in[2] = {char(code >> 8), char(code & 0xFF)};
    if (in[0] == 0 || in[1] == 0) return 0;
    // One converter per thread: glyph lookups call this for every character they have not seen.
    struct Converter {
        iconv_t cd = iconv_open("UTF-32LE", "CP932");
        ~Converter() { if (cd != (iconv_t)-1) iconv_close(cd); }
    };
    thread_local Converter conv;
    iconv_t cd = conv.cd;
    if (cd == (iconv_t)-1) return 0;
    // Puts the kept converter back into its initial state, whatever the previous call left behind.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    uint8_t out[8] = {};
    char* src = in;
    size_t left = 2;
    char* dst = reinterpret_cast<char*>(out);
    size_t room = sizeof out;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    // A pair of single-byte characters is two scalars: not one glyph.
    if (r == size_t(-1) || left != 0 || sizeof out - room != 4) return 0;
    return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
}

std::string Utf8ToCp932(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8); }
std::string Cp932ToUtf8(std::string_view cp932) { return Convert("UTF-8", "CP932", cp932); }

bool WellFormedUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // `n` is 0 for a byte that cannot lead, such as 0x80; 0xE3 gives 3.
        const size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}
