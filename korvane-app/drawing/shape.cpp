/*
 * Compiles the copy, move, destruction and comparison of drawings in one place and compares two
 * drawings field by field with NaN equal to NaN. same_shape settles the kind, same_fields pairs up
 * the fields, and same_value judges one pair, going back into same_fields for a nested style part.
 * The name table is expanded from the same rows as the enum, so a kind number indexes it directly.
 */
#include "korvane-app/drawing/shape.h"

#include <cmath>
#include <cstring>

namespace korvane::drawing {
namespace {

#define KORVANE_NAME_ROW(Kind, snake, group, display, FIELDS) std::string_view(#Kind),
#define KORVANE_NO_FIELD(type, key)
constexpr std::string_view kNames[] = {KORVANE_SHAPE_KINDS(KORVANE_NAME_ROW, KORVANE_NO_FIELD)};
#undef KORVANE_NAME_ROW
#undef KORVANE_NO_FIELD

// Numbers compare by value, NaN equal to NaN; everything else by ==.
bool same_number(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool same_number(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

template <class T>
bool same_value(const T& a, const T& b);

// Pairs up two records' fields in declaration order: true when every pair is the same value.
template <class R, class Visit>
bool same_fields(const R& a, const R& b, Visit visit) {
  // Keeps the addresses of b's fields between the two visits. A record may have at most 16 fields,
  // id included; LongPosition uses 7.
  const void* fields_b[16];
  std::size_t n = 0;
  visit(b, [&](std::string_view, const auto& f) { fields_b[n++] = &f; });
  bool same = true;
  std::size_t i = 0;
  visit(a, [&](std::string_view, const auto& f) {
    using F = std::remove_cvref_t<decltype(f)>;
    // Both visits walk the same type in the same order, so slot i really points to an F.
    if (same && !same_value(f, *static_cast<const F*>(fields_b[i]))) same = false;
    ++i;
  });
  return same;
}

template <class T>
bool same_value(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return same_number(a, b);
  } else if constexpr (kIsStylePart<T>) {
    return same_fields(a, b, [](const T& r, auto&& v) { visit_part_fields(r, v); });
  } else if constexpr (requires {
                         a.has_value();
                         *a;
                       }) {
    return a.has_value() == b.has_value() && (!a || same_value(*a, *b));
  } else if constexpr (requires {
                         a.size();
                         a.begin();
                       } &&
                       !std::is_same_v<T, std::string>) {
    // The sizes must match before the loop, because ib advances without an end check.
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

Shape::Shape(const Shape&) = default;
Shape::Shape(Shape&&) noexcept = default;
Shape& Shape::operator=(const Shape&) = default;
Shape& Shape::operator=(Shape&&) noexcept = default;
Shape::~Shape() = default;
bool operator==(const Shape& a, const Shape& b) {
  // The casts pick the variant's own comparison; a plain a == b would call this operator again
  // without end.
  return static_cast<const ShapeVariant&>(a) == static_cast<const ShapeVariant&>(b);
}

ShapeKind shape_kind(const Shape& shape) { return static_cast<ShapeKind>(shape.index()); }

std::string_view shape_kind_name(ShapeKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

const ShapeId& shape_id(const Shape& shape) {
  // The written return type keeps this a reference; a deduced one would return a copy that dies
  // with the call.
  return std::visit([](const auto& s) -> const ShapeId& { return s.id; }, shape);
}

bool same_shape(const Shape& a, const Shape& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using K = std::remove_cvref_t<decltype(x)>;
        const K& y = std::get<K>(b);
        return same_fields(x, y, [](const K& r, auto&& v) { visit_fields(r, v); });
      },
      a);
}

}  // namespace korvane::drawing
