/*
 * Turns an intensity into a packed colour by finding the two neighbouring stops of the chosen map
 * and blending each channel linearly between them. Grayscale has no stop table and is computed
 * directly from the intensity. Both routes end in the same float-to-byte conversion and packing.
 * The tables are constant and no state is kept between calls.
 */
#include "korvane-core/market/heatmap_colormap.h"

#include <algorithm>
#include <array>
#include <span>

namespace korvane::market {
namespace {

// Each table lists its stops by ascending pos from 0 to 1; the search in colormap_sample relies on
// that order.
struct Stop {
  float pos;
  std::uint8_t r, g, b;
};

constexpr Stop kKorvane[] = {{0.00f, 6, 4, 18},     {0.15f, 14, 20, 58},   {0.40f, 20, 110, 150},
                             {0.65f, 58, 210, 200}, {0.85f, 235, 220, 90}, {1.00f, 255, 255, 230}};
constexpr Stop kViridis[] = {
    {0.00f, 68, 1, 84}, {0.25f, 59, 82, 139}, {0.50f, 33, 145, 140}, {0.75f, 94, 201, 98}, {1.00f, 253, 231, 37}};
constexpr Stop kPlasma[] = {
    {0.00f, 13, 8, 135}, {0.25f, 126, 3, 168}, {0.50f, 204, 71, 120}, {0.75f, 248, 149, 64}, {1.00f, 240, 249, 33}};
constexpr Stop kInferno[] = {
    {0.00f, 0, 0, 4}, {0.25f, 87, 16, 110}, {0.50f, 187, 55, 84}, {0.75f, 249, 142, 9}, {1.00f, 252, 255, 164}};
constexpr Stop kMagma[] = {
    {0.00f, 0, 0, 4}, {0.25f, 81, 18, 124}, {0.50f, 183, 55, 121}, {0.75f, 251, 136, 97}, {1.00f, 252, 253, 191}};
constexpr Stop kHot[] = {
    {0.00f, 0, 0, 0}, {0.33f, 178, 34, 0}, {0.66f, 255, 165, 0}, {0.90f, 255, 240, 80}, {1.00f, 255, 255, 255}};
constexpr Stop kCool[] = {
    {0.00f, 0, 255, 255}, {0.25f, 70, 200, 240}, {0.50f, 140, 140, 230}, {0.75f, 200, 80, 220}, {1.00f, 255, 0, 255}};
constexpr Stop kJet[] = {
    {0.00f, 0, 0, 131}, {0.25f, 0, 140, 255}, {0.50f, 50, 255, 155}, {0.75f, 255, 200, 0}, {1.00f, 128, 0, 0}};

// Indexed by the enum's numeric value, so the order here must follow HeatmapColormap.
constexpr std::array<std::string_view, 9> kNames{"Korvane", "Viridis", "Plasma",    "Inferno", "Magma",
                                                 "Hot",     "Cool",    "Grayscale", "Jet"};

std::span<const Stop> stops_of(HeatmapColormap m) {
  switch (m) {
    case HeatmapColormap::Viridis:
      return kViridis;
    case HeatmapColormap::Plasma:
      return kPlasma;
    case HeatmapColormap::Inferno:
      return kInferno;
    case HeatmapColormap::Magma:
      return kMagma;
    case HeatmapColormap::Hot:
      return kHot;
    case HeatmapColormap::Cool:
      return kCool;
    case HeatmapColormap::Jet:
      return kJet;
    default:
      return kKorvane;
  }
}

std::uint32_t channel(float v) {
  // Clamp then truncate; NaN falls to 0.
  if (!(v > 0)) return 0;
  if (v > 255) return 255;
  return static_cast<std::uint32_t>(v);
}

std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }

}  // namespace

std::string_view heatmap_colormap_name(HeatmapColormap m) {
  auto i = static_cast<std::size_t>(m);
  // A value outside the enum gets the first name, matching the default table in stops_of.
  return i < kNames.size() ? kNames[i] : kNames[0];
}

std::uint32_t colormap_sample(HeatmapColormap colormap, float x) {
  if (x < 0) x = 0;
  if (x > 1) x = 1;
  if (colormap == HeatmapColormap::Grayscale) {
    std::uint32_t v = channel(x * 255.0f);
    return pack(v, v, v);
  }
  std::span<const Stop> s = stops_of(colormap);
  // Starting at 1 guarantees a left neighbour, even for x = 0.
  std::size_t k1 = 1;
  while (k1 < s.size() && !(s[k1].pos >= x)) ++k1;
  if (k1 == s.size()) return pack(s.back().r, s.back().g, s.back().b);  // only a NaN gets here
  const Stop& a = s[k1 - 1];
  const Stop& b = s[k1];
  // The floor on the divisor prevents division by zero if two stops share a position. For Viridis
  // at x = 0.6 the stops are 0.50 and 0.75, so t is about 0.4 and red is 33 + 61 * 0.4 = 57.4,
  // stored as 57.
  float t = (x - a.pos) / std::max(b.pos - a.pos, 1.1920929e-7f);
  t = std::clamp(t, 0.0f, 1.0f);
  auto lerp = [t](std::uint8_t ca, std::uint8_t cb) {
    float fa = ca;
    float d = static_cast<float>(cb) - fa;
    float prod = d * t;
    return channel(fa + prod);
  };
  return pack(lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b));
}

}  // namespace korvane::market
