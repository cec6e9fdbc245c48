#include "korvane-app/drawing/shape_value.h"

#include "korvane-app/drawing/value_fields.h"
#include "korvane-core/kit/json_text.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::drawing {
namespace {

kit::JsonValue to_value(float v) { return kit::JsonValue(v); }
kit::JsonValue to_value(double v) { return kit::JsonValue(v); }
kit::JsonValue to_value(bool v) { return kit::JsonValue(v); }
kit::JsonValue to_value(std::uint32_t v) { return kit::JsonValue::from_u64(v); }
kit::JsonValue to_value(std::uint64_t v) { return kit::JsonValue::from_u64(v); }
kit::JsonValue to_value(const std::string& v) { return kit::JsonValue(v); }
kit::JsonValue to_value(const ShapeId& id) { return kit::JsonValue(id.to_string()); }
kit::JsonValue to_value(Side s) { return kit::JsonValue((static_cast<unsigned>(s) & 1u) == 0 ? "Buy" : "Sell"); }
kit::JsonValue to_value(const ColorRgba& c) {
  kit::JsonValue arr = kit::JsonValue::array();
  for (float x : c) arr.push(kit::JsonValue(x));
  return arr;
}
kit::JsonValue to_value(const WorldPoint& p) { return world_point_to_json_value(p); }
kit::JsonValue to_value(const LineStyle& s) { return *line_style_to_value(s); }
kit::JsonValue to_value(const ShapeStyle& s) {
  kit::JsonValue obj = kit::JsonValue::object();
  obj.set("line", to_value(s.line));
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

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

template <class T>
void field_text(std::string& out, const T& v, int level);

struct FieldText {
  template <class T>
  bool operator()(std::string& out, const T& v, int level) const {
    field_text(out, v, level);
    return true;
  }
};

// An object of the members visit(obj, v) hands out as v(key, member), in key order.
constexpr std::size_t kMaxFields = 24;
template <class T, class Visit>
void fields_text(std::string& out, const T& obj, int level, Visit&& visit) {
  std::array<kit::MemberText, kMaxFields> members;
  std::size_t n = 0;
  visit(obj, [&](std::string_view key, const auto& m) {
    members[n++] = {key, &m, &kit::write_member_as<std::remove_cvref_t<decltype(m)>, FieldText>};
  });
  static const std::vector<std::uint8_t> order = kit::member_key_order(std::span(members.data(), n));
  kit::write_members_text(out, level, std::span(members.data(), n), order);
}

// The same bytes as write_json gives to_value(v) at `level`.
template <class T>
void field_text(std::string& out, const T& v, int level) {
  if constexpr (std::is_same_v<T, ShapeId>) {
    kit::append_json_uuid(out, v);
  } else if constexpr (kit::kJsonLeaf<T>) {
    kit::append_json_leaf(out, v);
  } else if constexpr (std::is_same_v<T, Side>) {
    kit::append_json_string(out, (static_cast<unsigned>(v) & 1u) == 0 ? "Buy" : "Sell");
  } else if constexpr (std::is_same_v<T, LineDash>) {
    kit::append_json_string(out, line_dash_name(v));
  } else if constexpr (std::is_same_v<T, std::optional<ColorRgba>>) {
    if (v)
      field_text(out, *v, level);
    else
      out += "null";
  } else if constexpr (kIsStylePart<T>) {
    fields_text(out, v, level, [](const T& p, auto&& f) { visit_part_fields(p, f); });
  } else {
    static_assert(IsVector<T>::value || IsArray<T>::value);
    kit::JsonTextContainer arr(out, level, '[');
    for (const auto& e : v) field_text(arr.element(), e, level + 1);
    arr.close(']');
  }
}

}  // namespace

void write_drawings_text(std::string& out, std::span<const Shape> shapes, int level) {
  kit::JsonTextContainer arr(out, level, '[');
  for (const Shape& shape : shapes) {
    std::string& o = arr.element();
    std::visit(
        [&](const auto& kind) {
          using K = std::remove_cvref_t<decltype(kind)>;
          kit::JsonTextContainer outer(o, level + 1, '{');
          fields_text(outer.key(ShapeKindOf<K>::name), kind, level + 2,
                      [](const K& k, auto&& f) { visit_fields(k, f); });
          outer.close('}');
        },
        static_cast<const ShapeVariant&>(shape));
  }
  arr.close(']');
}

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
        visit_fields(kind, [&](std::string_view, const auto&) { ++count; });
        kit::JsonValue body = kit::JsonValue::object();
        body.reserve(count);
        visit_fields(kind, [&](std::string_view key, const auto& field) { body.set(key, to_value(field)); });
        kit::JsonValue out = kit::JsonValue::object();
        out.reserve(1);
        out.set(ShapeKindOf<K>::name, std::move(body));
        return out;
      },
      shape);
}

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
