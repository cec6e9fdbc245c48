/*
 * Builds a drawing's name by trying the kinds that show one of their own values first, then
 * falling back to the fixed name of the kind. Prices go through one formatter, which picks the
 * decimals when the caller gives a negative count.
 */
#include "korvane-app/drawing/display_name.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvane-core/kit/utf8.h"

namespace korvane::drawing {
namespace {

constexpr std::size_t kTextChars = 16;

std::string price_text(float price, int decimals) {
  // Non-finite prices leave here, so the magnitude test below sees real numbers only.
  if (std::isnan(price)) return "NaN";
  if (std::isinf(price)) return price < 0 ? "-inf" : "inf";
  const float a = std::fabs(price);
  // The absolute value decides, so -1500 gets two decimals like 1500. By magnitude, 1234.5 gives
  // "1234.50" and 12.5 gives "12.5000".
  if (decimals < 0) decimals = a >= 1000.0f ? 2 : a >= 1.0f ? 4 : 6;
  return fmt::format("{:.{}f}", price, std::min(decimals, 10));
}

std::string bull_bear(bool bullish) { return bullish ? "Bull" : "Bear"; }

// Kinds whose name carries a value of the drawing; nullopt for the rest.
std::optional<std::string> valued_name(const Shape& shape, int decimals) {
  if (const auto* s = std::get_if<HorizontalLine>(&shape)) return "H-Line  " + price_text(s->price, decimals);
  if (const auto* s = std::get_if<TextLabel>(&shape))
    return "Text: " + std::string(kit::take_chars(s->text, kTextChars));
  if (const auto* s = std::get_if<Note>(&shape)) return "Note: " + std::string(kit::take_chars(s->text, kTextChars));
  if (const auto* s = std::get_if<OrderBlock>(&shape)) return bull_bear(s->bullish) + " Order Block";
  if (const auto* s = std::get_if<FairValueGap>(&shape)) return bull_bear(s->bullish) + " FVG";
  return std::nullopt;
}

}  // namespace

std::string drawing_display_name(const Shape& shape, int price_decimals) {
  if (auto name = valued_name(shape, price_decimals)) return std::move(*name);
  return std::visit(
      [](const auto& kind) -> std::string {
        // A kind without a fixed name holds null here and becomes "Drawing".
        const char* fixed = ShapeKindOf<std::remove_cvref_t<decltype(kind)>>::fixed_display_name;
        return fixed != nullptr ? fixed : "Drawing";
      },
      shape);
}

}  // namespace korvane::drawing
