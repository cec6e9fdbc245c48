/*
 * Builds JSON value trees from drawings. shape_to_value unpacks the variant, walks the kind's
 * field list and converts members through the to_value overloads, which recurse into points,
 * styles, colours and lists; the resulting body is then wrapped in an object keyed by the kind's
 * name. drawings_to_value repeats this over a list. Some sub-records spell out their keys by hand
 * here, while the text writer and the reader take them from the shared field lists, so a change to
 * such a record must be made in both places.
 */
#include "korvane-app/drawing/shape_value.h"

#include "korvane-app/drawing/value_fields.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::drawing {
namespace {

kit::JsonValue to_value(float v) { return kit::JsonValue(v); }
kit::JsonValue to_value(double v) { return kit::JsonValue(v); }
kit::JsonValue to_value(bool v) { return kit::JsonValue(v); }
// Both integer widths are stored through the 64-bit constructor.
kit::JsonValue to_value(std::uint32_t v) { return kit::JsonValue::from_u64(v); }
kit::JsonValue to_value(std::uint64_t v) { return kit::JsonValue::from_u64(v); }
kit::JsonValue to_value(const std::string& v) { return kit::JsonValue(v); }
kit::JsonValue to_value(const ShapeId& id) { return kit::JsonValue(id.to_string()); }
// Decides on the low bit, as the text writer does, so both forms name the same side.
kit::JsonValue to_value(Side s) { return kit::JsonValue((static_cast<unsigned>(s) & 1u) == 0 ? "Buy" : "Sell"); }
kit::JsonValue to_value(const ColorRgba& c) {
  kit::JsonValue arr = kit::JsonValue::array();
  for (float x : c) arr.push(kit::JsonValue(x));
  return arr;
}
kit::JsonValue to_value(const WorldPoint& p) { return world_point_to_json_value(p); }
// line_style_to_value has no failing path, which is why its result is used without a test. If it
// gains one, this line must check for it.
kit::JsonValue to_value(const LineStyle& s) { return *line_style_to_value(s); }
// The keys are listed by hand: a field added to ShapeStyle's field list must be added here too, or
// the tree will lack it. The same holds for FibLevel and WyckoffPhase below.
kit::JsonValue to_value(const ShapeStyle& s) {
  kit::JsonValue obj = kit::JsonValue::object();
  obj.set("line", to_value(s.line));
  // The key is set even without a colour, as in the compact text.
  obj.set("fill_color", s.fill_color ? to_value(*s.fill_color) : kit::JsonValue());
  value_field_f32(obj, "fill_alpha", s.fill_alpha);
  return obj;
}
kit::JsonValue to_value(const FibLevel& l) {
  kit::JsonValue obj = kit::JsonValue::object();
  value_field_f32(obj, "ratio", l.ratio);
  value_field_string(obj, "label", l.label);
  value_field_bool(obj, "visible", l.visible);
  obj.set("color", to_value(l.color));
  return obj;
}
kit::JsonValue to_value(const WyckoffPhase& p) {
  kit::JsonValue obj = kit::JsonValue::object();
  value_field_string(obj, "label", p.label);
  obj.set("pos", to_value(p.pos));
  obj.set("color", to_value(p.color));
  return obj;
}
// Element order is kept, and an empty list gives an empty array. Overloads for built-in element
// types must stay declared above this template, because argument-dependent lookup cannot find
// later ones for them.
template <class T>
kit::JsonValue to_value(const std::vector<T>& list) {
  kit::JsonValue arr = kit::JsonValue::array();
  arr.reserve(list.size());
  for (const T& item : list) arr.push(to_value(item));
  return arr;
}
template <std::size_t N>
kit::JsonValue to_value(const std::array<WorldPoint, N>& points) {
  kit::JsonValue arr = kit::JsonValue::array();
  arr.reserve(N);
  for (const WorldPoint& p : points) arr.push(to_value(p));
  return arr;
}

}  // namespace

// The index is stored at 64-bit width and the price widened from 32 bits; either becomes null when
// it is not finite.
kit::JsonValue world_point_to_json_value(const WorldPoint& point) {
  kit::JsonValue obj = kit::JsonValue::object();
  value_field_f64(obj, "candle_idx", point.candle_idx);
  value_field_f32(obj, "price", point.price);
  return obj;
}

std::expected<kit::JsonValue, kit::JsonError> shape_to_value(const Shape& shape) {
  return std::visit(
      [](const auto& kind) -> std::expected<kit::JsonValue, kit::JsonError> {
        using K = std::remove_cvref_t<decltype(kind)>;
        // Each kind's members in one block, not grown to size member by member.
        std::size_t count = 0;
        // Visits the fields once only to count them, so the reserve follows the field list.
        visit_fields(kind, [&](std::string_view, const auto&) { ++count; });
        kit::JsonValue body = kit::JsonValue::object();
        body.reserve(count);
        visit_fields(kind, [&](std::string_view key, const auto& field) { body.set(key, to_value(field)); });
        kit::JsonValue out = kit::JsonValue::object();
        out.reserve(1);
        // The body is moved in, so it must be complete by this point.
        out.set(ShapeKindOf<K>::name, std::move(body));
        return out;
      },
      shape);
}

// An empty span gives an empty array.
std::expected<kit::JsonValue, kit::JsonError> drawings_to_value(std::span<const Shape> shapes) {
  kit::JsonValue arr = kit::JsonValue::array();
  arr.reserve(shapes.size());
  for (const Shape& s : shapes) {
    auto v = shape_to_value(s);
    if (!v) return std::unexpected(std::move(v.error()));
    arr.push(std::move(*v));
  }
  return arr;
}

}  // namespace korvane::drawing
