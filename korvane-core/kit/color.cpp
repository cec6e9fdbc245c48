#include "korvane-core/kit/color.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace korvane::kit {
namespace {
uint8_t round_clamp(float v) {
  if (!(v > 0.0f)) return 0;
  const float r = v + 0.5f;
  if (r >= 255.0f) return 255;
  return static_cast<uint8_t>(r);
}
}  // namespace

namespace {
float srgb_decode_formula(uint8_t c) {
  const float f = c;
  if (c <= 10) return f / 3294.6f;
  return std::pow((f + 14.025f) / 269.025f, 2.4f);
}
}  // namespace

// Every byte's answer, worked out once by the formula: painting decodes on every fade.
float srgb_decode(uint8_t c) {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = srgb_decode_formula(static_cast<uint8_t>(v));
    return t;
  }();
  return table[c];
}

uint8_t srgb_encode(float l) {
  if (!(l > 0.0f)) return 0;
  if (l <= 0.0031308f) return round_clamp(3294.6f * l);
  if (l <= 1.0f) return round_clamp(269.025f * std::pow(l, 1.0f / 2.4f) - 14.025f);
  return 255;
}

Color premultiply(Color c) {
  if (c.a == 0) return {0, 0, 0, 0};
  if (c.a == 255) return c;
  // Painting asks for the same few theme colours at the same alphas every frame; each answer
  // costs six powers, so the last ones are kept by their input.
  struct Kept {
    Color in, out;
  };
  thread_local std::array<Kept, 32> kept{};
  const std::uint32_t key = std::bit_cast<std::uint32_t>(c);
  Kept& k = kept[(key ^ (key >> 11) ^ (key >> 23)) % kept.size()];
  if (k.in == c) return k.out;  // a kept entry never has alpha 0, so the empty slots never match
  const float a = static_cast<float>(c.a) / 255.0f;
  k = {c,
       {srgb_encode(srgb_decode(c.r) * a), srgb_encode(srgb_decode(c.g) * a), srgb_encode(srgb_decode(c.b) * a), c.a}};
  return k.out;
}

Color unmultiply(Color c) {
  if (c.a == 0) return {0, 0, 0, 0};
  if (c.a == 255) return c;
  const float a = static_cast<float>(c.a) / 255.0f;
  return {srgb_encode(srgb_decode(c.r) / a), srgb_encode(srgb_decode(c.g) / a), srgb_encode(srgb_decode(c.b) / a), c.a};
}

Color at_alpha(Color c, uint8_t a) { return premultiply({c.r, c.g, c.b, a}); }

Color fade(Color c, float k) {
  // The same few tints are faded by the same factors every frame; each answer costs three
  // powers, so the last ones are kept by colour and factor, as for premultiply.
  struct Kept {
    Color in;
    std::uint32_t k_bits = 0;
    Color out;
    bool set = false;
  };
  thread_local std::array<Kept, 64> kept{};
  const std::uint32_t key = std::bit_cast<std::uint32_t>(c), k_bits = std::bit_cast<std::uint32_t>(k);
  const std::uint32_t mixed = key * 0x9E3779B1u ^ k_bits * 0x85EBCA77u;
  Kept& slot = kept[(mixed ^ (mixed >> 15)) % kept.size()];
  if (slot.set && slot.in == c && slot.k_bits == k_bits) return slot.out;
  const float a = static_cast<float>(c.a) / 255.0f * k;
  slot = {c,
          k_bits,
          {srgb_encode(srgb_decode(c.r) * k), srgb_encode(srgb_decode(c.g) * k), srgb_encode(srgb_decode(c.b) * k),
           round_clamp(a * 255.0f)},
          true};
  return slot.out;
}

uint32_t to_imu32(Color c) {
  if (c.a == 0) return 0;
  Color s = c;
  if (c.a != 255) {
    // The toolkit blends straight alpha in encoded space: src * a + dst * (1 - a).
    const float a = c.a;
    s.r = round_clamp(c.r * 255.0f / a);
    s.g = round_clamp(c.g * 255.0f / a);
    s.b = round_clamp(c.b * 255.0f / a);
  }
  return uint32_t{s.r} | (uint32_t{s.g} << 8) | (uint32_t{s.b} << 16) | (uint32_t{s.a} << 24);
}

std::array<float, 4> to_f32x4(Color c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

}  // namespace korvane::kit
