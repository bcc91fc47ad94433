#pragma once
// Blend kernels behind BlendLevel/BlendMasked. Every variant gives the same bytes as the scalar
// reference for every input; the vector ones exist only for speed. Runs of any length are accepted
// here (clipped rectangles need that); the public entry points add the multiple-of-8 rule.
#include <cstddef>
#include <cstdint>

namespace blend {

// The level as the blends see it: its low 16 bits, signed.
inline int NormaliseLevel(int32_t level) { return static_cast<int16_t>(static_cast<uint32_t>(level) & 0xFFFF); }

void LevelScalar(uint8_t* dst, const uint8_t* src, size_t n, int level);
void MaskedScalar(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int level);
// The masked blend where every coverage byte is 255, without reading any coverage.
void FullScalar(uint8_t* dst, const uint8_t* src, size_t n, int level);

#if defined(__x86_64__) || defined(__i386__)
#define ADV_BLEND_X86 1
void LevelSse2(uint8_t* dst, const uint8_t* src, size_t n, int level);
void MaskedSse2(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int level);
void FullSse2(uint8_t* dst, const uint8_t* src, size_t n, int level);
void LevelAvx2(uint8_t* dst, const uint8_t* src, size_t n, int level);
void MaskedAvx2(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int level);
void FullAvx2(uint8_t* dst, const uint8_t* src, size_t n, int level);
bool HaveAvx2();
#endif

// One form of the masked kernels, taking normalised levels.
struct MaskedForm {
    void (*masked)(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int level);
    void (*full)(uint8_t* dst, const uint8_t* src, size_t n, int level);
};
inline constexpr MaskedForm kScalarForm{MaskedScalar, FullScalar};
#if ADV_BLEND_X86
inline constexpr MaskedForm kSse2Form{MaskedSse2, FullSse2};
inline constexpr MaskedForm kAvx2Form{MaskedAvx2, FullAvx2};  // only where HaveAvx2()
#endif
// The fastest form this processor runs.
const MaskedForm& BestForm();

// The fastest variant this processor runs; `level` is the raw 32-bit level.
void LevelRun(uint8_t* dst, const uint8_t* src, size_t n, int32_t level);
void MaskedRun(uint8_t* dst, const uint8_t* src, const uint8_t* cov, size_t n, int32_t level);

}  // namespace blend
