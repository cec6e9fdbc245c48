#pragma once
// The colour type: four bytes of 8-bit sRGB. Theme colours are held premultiplied in
// linear light; stored records and user input are straight colours.

#include <array>
#include <cstdint>

namespace korvane::kit {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

constexpr Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return {r, g, b, a}; }

// sRGB transfer on byte values in single precision: decode(c) = c / 3294.6 when
// c <= 10, else ((c + 14.025) / 269.025)^2.4; encode the inverse, rounded (add 0.5,
// truncate) and clamped to 0..255.
float srgb_decode(uint8_t c);
uint8_t srgb_encode(float linear);

// Straight -> held: alpha 0 gives 00000000, alpha 255 keeps the colour, else each
// channel is decoded, multiplied by a/255 and encoded.
Color premultiply(Color straight);
// Held -> straight (the inverse up to rounding): encode(decode(c) * 255 / a).
Color unmultiply(Color held);
// "c at alpha a": the bytes of c taken as straight, premultiplied with alpha a.
Color at_alpha(Color c, uint8_t a);
// "c opaque": alpha byte replaced by 255.
constexpr Color opaque(Color c) { return {c.r, c.g, c.b, 255}; }
// "c x k": faded in linear light; channels decoded, all four components times k.
Color fade(Color c, float k);

// Packing for the GUI toolkit (R | G<<8 | B<<16 | A<<24), straight alpha as its
// blender expects: the held colour is divided by alpha in its encoded form so that
// blending reproduces the premultiplied result.
uint32_t to_imu32(Color held);
// Components divided by 255, no transfer conversion.
std::array<float, 4> to_f32x4(Color c);

}  // namespace korvane::kit
