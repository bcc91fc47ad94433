#pragma once
// Where a whole-frame coverage picture is 0 and where it is 255, row by row. A sprite is mostly
// empty rows and columns around a solid figure with soft edges; with this record its draw reads
// nothing where the coverage is 0 and no coverage where it is 255.
//
// The record describes the buffer as it was when built. Whoever writes into a buffer that keeps
// one (RenderState::CharacterSpans) rebuilds or clears it under the same lock; the sprite loader does
// so for every picture it decodes. Debug builds check every span a draw uses against the buffer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/blend.h"

namespace blend {

class CoverageSpans {
public:
    static constexpr size_t kRowBytes = 1920;
    static constexpr size_t kRows = 480;

    // Bytes [begin, end) of a row; every byte of a row outside its spans is 0.
    struct Span {
        uint16_t begin, end;
        bool full;  // all 255
    };

    // From the first kRows * kRowBytes bytes of `cov`.
    void Build(const uint8_t* cov);
    // No record: draws read the coverage itself.
    void Clear();
    bool Valid() const { return !rowStart_.empty(); }
    // True when the record is valid and holds for these bytes (kRows * kRowBytes of them).
    bool Describes(const uint8_t* cov) const;

    // The spans of row `row` (the buffer's own row order), in order; empty for an empty row.
    std::span<const Span> Row(size_t row) const;

    // The masked blend of bytes [from, to) of row `row`: dst, src and cov point at byte `from` of
    // their rows, as for MaskedRun with n = to - from. The record must be valid.
    void Blend(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t row, size_t from, size_t to,
               int32_t level, const MaskedForm& form = BestForm()) const;

    // Asks for the lines such a Blend of row `row` reads, to be called a row or two ahead: a
    // sprite's rows are short stretches far apart, where the processor's own prefetch falls behind.
    void Prefetch(const uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t row, size_t from,
                  size_t to) const;

private:
    std::vector<Span> spans_;
    std::vector<uint32_t> rowStart_;  // kRows + 1 entries into spans_ once built
};

}  // namespace blend
