#pragma once
// Ogg pages carry a CRC, so a mutated page is dropped before Vorbis ever sees it. The fuzz
// harnesses put each page's checksum right again, which lets mutations reach the decoder.
#include <ogg/ogg.h>

#include <cstdint>
#include <cstring>
#include <vector>

inline void FixOggChecksums(std::vector<uint8_t>& b) {
    size_t p = 0;
    while (p + 27 <= b.size()) {
        if (std::memcmp(&b[p], "OggS", 4) != 0) {
            ++p;
            continue;
        }
        const size_t segments = b[p + 26];
        const size_t headerLen = 27 + segments;
        if (p + headerLen > b.size()) break;
        size_t bodyLen = 0;
        for (size_t i = 0; i < segments; ++i) bodyLen += b[p + 27 + i];
        if (p + headerLen + bodyLen > b.size()) break;
        ogg_page page;
        page.header = &b[p];
        page.header_len = long(headerLen);
        page.body = &b[p + headerLen];
        page.body_len = long(bodyLen);
        ogg_page_checksum_set(&page);
        p += headerLen + bodyLen;
    }
}
