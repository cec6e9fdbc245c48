#include "korvane-app/drawing/shape.h"

#include <cmath>
#include <cstring>

namespace korvane::drawing {
namespace {

#define KORVANE_NAME_ROW(Kind, snake, group, display, FIELDS) std::string_view(#Kind),
#define KORVANE_GROUP_ROW(Kind, snake, group, display, FIELDS) ShapeGroup::group,
#define KORVANE_NO_FIELD(type, key)
constexpr std::string_view kNames[] = {KORVANE_SHAPE_KINDS(KORVANE_NAME_ROW, KORVANE_NO_FIELD)};
constexpr ShapeGroup kGroups[] = {KORVANE_SHAPE_KINDS(KORVANE_GROUP_ROW, KORVANE_NO_FIELD)};
#undef KORVANE_NAME_ROW
#undef KORVANE_GROUP_ROW
#undef KORVANE_NO_FIELD

// Numbers compare by value, NaN equal to NaN; everything else by ==.
bool same_number(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool same_number(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

template <class T>
bool same_value(const T& a, const T& b);

bool same_value(const WorldPoint& a, const WorldPoint& b) {
  return same_number(a.candle_idx, b.candle_idx) && same_number(a.price, b.price);
}
bool same_value(const ColorRgba& a, const ColorRgba& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same_number(a[i], b[i])) return false;
  return true;
}
bool same_value(const LineStyle& a, const LineStyle& b) {
  return same_value(a.color, b.color) && same_number(a.width, b.width) && a.dash == b.dash &&
         a.show_label == b.show_label;
}
bool same_value(const ShapeStyle& a, const ShapeStyle& b) {
  if (a.fill_color.has_value() != b.fill_color.has_value()) return false;
  if (a.fill_color && !same_value(*a.fill_color, *b.fill_color)) return false;
  return same_value(a.line, b.line) && same_number(a.fill_alpha, b.fill_alpha);
}
bool same_value(const FibLevel& a, const FibLevel& b) {
  return same_number(a.ratio, b.ratio) && a.label == b.label && a.visible == b.visible && same_value(a.color, b.color);
}
bool same_value(const WyckoffPhase& a, const WyckoffPhase& b) {
  return a.label == b.label && same_value(a.pos, b.pos) && same_value(a.color, b.color);
}

template <class T>
bool same_value(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return same_number(a, b);
  } else if constexpr (requires {
                         a.size();
                         a.begin();
                       } &&
                       !std::is_same_v<T, std::string>) {
    if (a.size() != b.size()) return false;
    auto ib = b.begin();
    for (const auto& x : a)
      if (!same_value(x, *ib++)) return false;
    return true;
  } else {
    return a == b;
  }
}

}  // namespace

ShapeKind shape_kind(const Shape& shape) { return static_cast<ShapeKind>(shape.index()); }

std::string_view shape_kind_name(ShapeKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

ShapeGroup shape_sidebar_group(ShapeKind kind) { return kGroups[static_cast<std::size_t>(kind)]; }

const ShapeId& shape_id(const Shape& shape) {
  return std::visit([](const auto& s) -> const ShapeId& { return s.id; }, shape);
}

bool same_shape(const Shape& a, const Shape& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using K = std::remove_cvref_t<decltype(x)>;
        const K& y = std::get<K>(b);
        bool same = true;
        // Pair up the two records' fields in declaration order.
        const void* fields_b[16];
        std::size_t n = 0;
        visit_fields(y, [&](std::string_view, const auto& f) { fields_b[n++] = &f; });
        std::size_t i = 0;
        visit_fields(x, [&](std::string_view, const auto& f) {
          using F = std::remove_cvref_t<decltype(f)>;
          if (same && !same_value(f, *static_cast<const F*>(fields_b[i]))) same = false;
          ++i;
        });
        return same;
      },
      a);
}

}  // namespace korvane::drawing
