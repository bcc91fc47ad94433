/*
 * Converts a zero-terminated CP932 string to UTF-8 through iconv, in pieces of up to 256 bytes.
 * Without a converter, ASCII passes and each other byte becomes a question mark.
 */
#include "script/parse_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

std::string ShiftJisToUtf8(const char* text) {
    std::string out;
    const size_t len = std::strlen(text);
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (size_t i = 0; i < len; ++i)
            out.push_back(static_cast<unsigned char>(text[i]) < 0x80 ? text[i] : '?');
        return out;
    }
    char* in = const_cast<char*>(text);
    size_t inLeft = len;
    char buf[256];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof(buf);
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        // E2BIG only means buf is full; its bytes are already appended, so the next round goes on.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or cut-off sequence: one mark for its lead byte, then go on.
            out.push_back('?');
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}
