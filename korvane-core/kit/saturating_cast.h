#pragma once
// Float-to-integer conversion without undefined behaviour: NaN gives 0, values out
// of range clamp to the target's limits, others truncate toward zero.

#include <cmath>
#include <concepts>
#include <limits>

namespace korvane::kit {

template <std::integral Int, std::floating_point F>
constexpr Int saturating_cast(F v) {
  if (v != v) return 0;
  // Compare in long double where the bound may not be representable in F.
  using L = long double;
  constexpr L lo = static_cast<L>(std::numeric_limits<Int>::min());
  constexpr L hi_excl = static_cast<L>(std::numeric_limits<Int>::max()) + 1.0L;
  const L x = static_cast<L>(v);
  if (x <= lo) return std::numeric_limits<Int>::min();
  if (x >= hi_excl) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

}  // namespace korvane::kit
