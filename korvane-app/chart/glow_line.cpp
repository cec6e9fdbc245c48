/*
 * Paints indicator lines and horizontal or vertical rules into an ImGui draw list, and splits
 * venue symbols into base and quote. The dash and dot helpers only compute positions along one
 * axis, which the line painters then turn into draw calls.
 */
#include "korvane-app/chart/glow_line.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/drawing/shape.h"
#include "korvane-core/market/symbols.h"

namespace korvane::chart {

std::optional<Glow> glow_for(float width) {
  // Written as a negated test so that a NaN width also gets no halo.
  if (!(width > 0.35f)) return std::nullopt;
  // A width of 1 gives a halo 1.28 wide with alpha 42.
  float extra = width <= 0.75f ? 0.18f : width <= 1.5f ? 0.28f : 0.45f;
  std::uint8_t alpha = width <= 0.75f ? 24 : width <= 1.5f ? 42 : 60;
  return Glow{std::min(width + extra, 6.6f), alpha};
}

void paint_glow_line(ImDrawList* dl, std::span<const ImVec2> points, const Stroke& stroke) {
  if (points.size() < 2) return;
  const int n = static_cast<int>(points.size());
  if (auto g = glow_for(stroke.width)) {
    // The stroke colour taken as straight, at the halo's alpha.
    kit::Color halo = kit::at_alpha(kit::unmultiply(stroke.color), g->alpha);
    // The halo goes in first so that the line itself lies on top of it.
    dl->AddPolyline(points.data(), n, kit::to_imu32(halo), ImDrawFlags_None, g->width);
  }
  dl->AddPolyline(points.data(), n, kit::to_imu32(stroke.color), ImDrawFlags_None, stroke.width);
}

std::vector<std::pair<float, float>> dash_segments(float a0, float a1) {
  std::vector<std::pair<float, float>> out;
  // Bounded: a plot is never wider than a few thousand points.
  for (int i = 0; i < 4096; ++i) {
    // Computed from the index rather than summed up, so rounding errors do not build up. From 0 to
    // 10 the dashes are (0, 4) and (8, 10).
    float a = a0 + 8.0f * static_cast<float>(i);
    // Also stops at once when either end is NaN, or when a1 is not past a0.
    if (!(a < a1)) break;
    float b = a + 4.0f;
    out.emplace_back(a, std::isnan(b) ? a1 : std::min(b, a1));
  }
  return out;
}

void draw_dashed_hline(ImDrawList* dl, float x0, float x1, float y, const Stroke& stroke) {
  ImU32 c = kit::to_imu32(stroke.color);
  for (auto [a, b] : dash_segments(x0, x1)) dl->AddLine(ImVec2(a, y), ImVec2(b, y), c, stroke.width);
}

void draw_dashed_vline(ImDrawList* dl, float x, float y0, float y1, const Stroke& stroke) {
  ImU32 c = kit::to_imu32(stroke.color);
  for (auto [a, b] : dash_segments(y0, y1)) dl->AddLine(ImVec2(x, a), ImVec2(x, b), c, stroke.width);
}

std::vector<float> dot_centres(float a0, float a1) {
  std::vector<float> out;
  // Bounded like the dashes.
  for (int i = 0; i < 4096; ++i) {
    // From 0 to 13 the dots sit at 0, 6 and 12.
    const float a = a0 + 6.0f * static_cast<float>(i);
    if (!(a < a1)) break;
    out.push_back(a);
  }
  return out;
}

void paint_styled_hline(ImDrawList* dl, float x0, float x1, float y, const Stroke& stroke, drawing::LineDash dash) {
  switch (dash) {
    case drawing::LineDash::Solid:
      dl->AddLine(ImVec2(x0, y), ImVec2(x1, y), kit::to_imu32(stroke.color), stroke.width);
      return;
    case drawing::LineDash::Dashed:
      draw_dashed_hline(dl, x0, x1, y, stroke);
      return;
    case drawing::LineDash::Dotted: {
      const ImU32 c = kit::to_imu32(stroke.color);
      // A width of 4 gives a radius of 2.2, while thin lines keep 1 so that the dots stay visible.
      const float r = std::max(stroke.width * 0.55f, 1.0f);
      for (float x : dot_centres(x0, x1)) dl->AddCircleFilled(ImVec2(x, y), r, c);
      return;
    }
  }
}

std::optional<std::pair<std::string, std::string>> split_venue_symbol(std::string_view symbol) {
  // The first parser that accepts the symbol decides, so the order matters for a text that fits
  // more than one form; Binance is asked last.
  for (auto parse : {market::parse_okx_symbol, market::parse_bybit_symbol, market::parse_bitfinex_symbol,
                     market::parse_bitmex_symbol}) {
    if (auto v = parse(symbol)) return std::pair{v->base, v->quote};
  }
  if (auto b = market::parse_binance_symbol(symbol)) return std::pair{b->base, b->quote};
  return std::nullopt;
}

}  // namespace korvane::chart
