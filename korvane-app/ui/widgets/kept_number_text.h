#pragma once
// The texts of a number the tables show every frame, kept by the value's bits. Only for pure
// number-to-text functions, so a kept text is never stale.
#include <array>
#include <bit>
#include <cstdint>
#include <string>

namespace korvane::ui {

template <std::string (*Format)(double)>
std::string kept_number_text(double value) {
  struct Kept {
    std::uint64_t bits = 0;
    bool set = false;
    std::string text;
  };
  thread_local std::array<Kept, 64> kept;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  Kept& k = kept[(bits ^ (bits >> 29) ^ (bits >> 52)) % kept.size()];
  if (!k.set || k.bits != bits) {
    k.text = Format(value);
    k.bits = bits;
    k.set = true;
  }
  return k.text;
}

}  // namespace korvane::ui
