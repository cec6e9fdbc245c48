#include "korvane-app/ui/widgets/hex_color.h"

#include <fmt/format.h>

#include "korvane-app/ui/theme_record.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::ui {

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<Color> parse_hex_color(std::string_view text) {
  text = kit::trim(text);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) return std::nullopt;
  uint8_t d[8]{};
  for (size_t i = 0; i < text.size(); ++i) {
    const int v = hex_digit(text[i]);
    if (v < 0) return std::nullopt;
    d[i] = static_cast<uint8_t>(v);
  }
  if (text.size() == 3) return Color{uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17), 255};
  auto byte = [&](int i) { return static_cast<uint8_t>(d[2 * i] * 16 + d[2 * i + 1]); };
  if (text.size() == 6) return Color{byte(0), byte(1), byte(2), 255};
  return premultiply(Color{byte(0), byte(1), byte(2), byte(3)});
}

std::string hex_color_text(Color held) {
  const Color c = straight_form(held);
  if (c.a == 255) return fmt::format("#{:02X}{:02X}{:02X}", c.r, c.g, c.b);
  return fmt::format("#{:02X}{:02X}{:02X}{:02X}", c.r, c.g, c.b, c.a);
}

}  // namespace korvane::ui
