#include "render/coverage_spans.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace blend {
namespace {

// The record is made in steps of 16 bytes: a step is empty, solid or mixed.
constexpr size_t kStep = 16;
constexpr size_t kStepsPerRow = CoverageSpans::kRowBytes / kStep;
static_assert(CoverageSpans::kRowBytes % kStep == 0);

// Stretches too short to be worth a kernel call of their own: an empty one between two spans is
// blended through its coverage (the kernels pass over empty blocks cheaply), and so is a solid one.
constexpr size_t kMinGap = 64;
constexpr size_t kMinFull = 32;

enum class Kind : uint8_t { Empty, Solid, Mixed };

Kind StepKind(const uint8_t* p) {
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    if ((a | b) == 0) return Kind::Empty;
    if ((a & b) == ~uint64_t(0)) return Kind::Solid;
    return Kind::Mixed;
}

struct Stretch {
    Kind kind;
    uint16_t begin, end;
};

}  // namespace

void CoverageSpans::Build(const uint8_t* cov) {
    spans_.clear();
    rowStart_.assign(kRows + 1, 0);
    std::array<Stretch, kStepsPerRow> runs;
    for (size_t y = 0; y < kRows; ++y) {
        rowStart_[y] = static_cast<uint32_t>(spans_.size());
        const uint8_t* row = cov + y * kRowBytes;
        size_t count = 0;
        for (size_t x = 0; x < kRowBytes;) {
            const Kind k = StepKind(row + x);
            size_t e = x + kStep;
            while (e < kRowBytes && StepKind(row + e) == k) e += kStep;
            runs[count++] = {k, static_cast<uint16_t>(x), static_cast<uint16_t>(e)};
            x = e;
        }
        for (size_t i = 0; i < count; ++i) {
            Stretch& s = runs[i];
            const size_t len = size_t(s.end) - s.begin;
            if (s.kind == Kind::Solid && len < kMinFull) s.kind = Kind::Mixed;
            if (s.kind == Kind::Empty && len < kMinGap && i > 0 && i + 1 < count) s.kind = Kind::Mixed;
        }
        for (size_t i = 0; i < count; ++i) {
            const Stretch& s = runs[i];
            if (s.kind == Kind::Empty) continue;
            const bool full = s.kind == Kind::Solid;
            if (!full && spans_.size() > rowStart_[y] && !spans_.back().full && spans_.back().end == s.begin)
                spans_.back().end = s.end;
            else
                spans_.push_back({s.begin, s.end, full});
        }
    }
    rowStart_[kRows] = static_cast<uint32_t>(spans_.size());
}

void CoverageSpans::Clear() {
    spans_.clear();
    rowStart_.clear();
}

std::span<const CoverageSpans::Span> CoverageSpans::Row(size_t row) const {
    if (!Valid() || row >= kRows) return {};
    return {spans_.data() + rowStart_[row], spans_.data() + rowStart_[row + 1]};
}

namespace {

// Every byte of [from, to) of one row outside the spans is 0, every byte of a solid span 255;
// `cov` points at byte `from`.
bool RowHolds(std::span<const CoverageSpans::Span> spans, const uint8_t* cov, size_t from, size_t to) {
    size_t k = 0;
    for (size_t at = from; at < to; ++at) {
        while (k < spans.size() && spans[k].end <= at) ++k;
        const bool inside = k < spans.size() && spans[k].begin <= at;
        const uint8_t c = cov[at - from];
        if (inside ? spans[k].full && c != 255 : c != 0) return false;
    }
    return true;
}

}  // namespace

bool CoverageSpans::Describes(const uint8_t* cov) const {
    if (!Valid()) return false;
    for (size_t y = 0; y < kRows; ++y) {
        const std::span<const Span> row = Row(y);
        for (size_t k = 0; k < row.size(); ++k)
            if (row[k].begin >= row[k].end || row[k].end > kRowBytes || (k > 0 && row[k - 1].end > row[k].begin))
                return false;
        if (!RowHolds(row, cov + y * kRowBytes, 0, kRowBytes)) return false;
    }
    return true;
}

void CoverageSpans::Blend(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t row, size_t from, size_t to,
                          int32_t level, const MaskedForm& form) const {
    const int lv = NormaliseLevel(level);
    if (lv == 0 || from >= to) return;
    const std::span<const Span> spans = Row(row);
    // A record left behind by a writer that forgot it would skip or flatten real coverage.
    assert(RowHolds(spans, cov, from, to) && "span record out of date with its coverage buffer");
    for (const Span& s : spans) {
        if (s.end <= from) continue;
        if (s.begin >= to) break;
        const size_t a = std::max<size_t>(s.begin, from), b = std::min<size_t>(s.end, to), off = a - from;
        if (s.full) form.full(dst + off, src + off, b - a, lv);
        else form.masked(dst + off, src + off, cov + off, b - a, lv);
    }
}

void CoverageSpans::Prefetch(const uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t row, size_t from,
                             size_t to) const {
    for (const Span& s : Row(row)) {
        if (s.end <= from) continue;
        if (s.begin >= to) break;
        const size_t a = std::max<size_t>(s.begin, from) - from, b = std::min<size_t>(s.end, to) - from;
        for (size_t at = a; at < b; at += 64) {
            __builtin_prefetch(dst + at, 1);
            __builtin_prefetch(src + at);
            if (!s.full) __builtin_prefetch(cov + at);
        }
    }
}

}  // namespace blend
