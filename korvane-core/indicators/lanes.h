// Several output bars at once, one per vector lane. Each lane does exactly the operations the
// scalar loop does for its own bar, in the same order, so the results are the same bits; only
// independent bars share an instruction. Kernels are built twice (AVX2 and the baseline) and
// the loader picks one; neither may contract a multiply and an add (-ffp-contract=off).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__)
#define KORVANE_LANES_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define KORVANE_LANES_KERNEL
#endif

// Vectors never cross a call here (the helpers are always inlined into the kernels), so the
// note that passing 32-byte vectors without AVX changed ABI does not apply. Left off for the
// rest of the including source, where the kernels use the helpers: include this header only
// from sources.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace korvane::indicators::lanes {

inline constexpr std::size_t kWidth = 8;
using F32 = float __attribute__((vector_size(32)));
using I32 = std::int32_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline F32 load(const float* p) {
  F32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void store(float* p, F32 v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline F32 splat(float x) { return F32{x, x, x, x, x, x, x, x}; }
[[gnu::always_inline]] inline I32 splat_i(std::int32_t x) { return I32{x, x, x, x, x, x, x, x}; }
// Lane-wise c ? a : b for a mask of all-ones / all-zeros lanes, moving bits untouched.
[[gnu::always_inline]] inline F32 select(I32 c, F32 a, F32 b) {
  return reinterpret_cast<F32>((reinterpret_cast<I32>(a) & c) | (reinterpret_cast<I32>(b) & ~c));
}
// NaN lanes read as +0, as `std::isnan(x) ? 0.0f : x` does.
[[gnu::always_inline]] inline F32 zero_nan(F32 x) { return select(x == x, x, F32{}); }
[[gnu::always_inline]] inline F32 fabs(F32 x) {
  return reinterpret_cast<F32>(reinterpret_cast<I32>(x) & splat_i(0x7fffffff));
}

}  // namespace korvane::indicators::lanes
