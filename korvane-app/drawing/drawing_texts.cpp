/*
 * Writes drawings and their anchor times as pretty JSON text straight from the records, appending
 * to the caller's string. write_drawings_text wraps each shape in an object keyed by its kind, and
 * fields_text gathers pointers to a record's members and writes them in key order. Nested style
 * parts and lists come back to field_text through FieldText, with the nesting level passed down.
 * The output has to match the value tree's text byte for byte, so a new field type needs a branch
 * in field_text that agrees with its value form.
 */
#include "korvane-app/drawing/drawing_texts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "korvane-app/drawing/value_fields.h"
#include "korvane-core/kit/json_text.h"

namespace korvane::drawing {
namespace {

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
constexpr std::size_t kMaxFields = 24;  // a kind's id and fields, or a style part's
template <class T, class Visit>
void fields_text(std::string& out, const T& obj, int level, Visit&& visit) {
  std::array<kit::MemberText, kMaxFields> members;
  std::size_t n = 0;
  visit(obj, [&](std::string_view key, const auto& m) {
    // Keeps the member's address, not a copy, so obj must outlive the write below. n is not
    // checked here: kMaxFields has to cover the record with the most members.
    members[n++] = {key, &m, &kit::write_member_as<std::remove_cvref_t<decltype(m)>, FieldText>};
  });
  const std::span<const kit::MemberText> listed(members.data(), n);
  // Built once per instantiation, from the first record written, so visit must hand out the same
  // keys in the same order for all records of T.
  static const kit::MemberKeyOrder order(listed);
  order.write(out, level, listed);
}

// The same bytes as write_json gives to_value(v) at `level`.
template <class T>
void field_text(std::string& out, const T& v, int level) {
  if constexpr (std::is_same_v<T, ShapeId>) {
    kit::append_json_uuid(out, v);
  } else if constexpr (kit::kJsonLeaf<T>) {
    kit::append_json_leaf(out, v);
  } else if constexpr (std::is_same_v<T, Side>) {
    // The low bit decides: an even value gives Buy, an odd one Sell.
    kit::append_json_text(out, (static_cast<unsigned>(v) & 1u) == 0 ? "Buy" : "Sell");
  } else if constexpr (std::is_same_v<T, LineDash>) {
    kit::append_json_text(out, line_dash_name(v));
  } else if constexpr (std::is_same_v<T, std::optional<ColorRgba>>) {
    if (v)
      field_text(out, *v, level);
    else
      out += "null";
  } else if constexpr (kIsStylePart<T>) {
    fields_text(out, v, level, [](const T& p, auto&& f) { visit_part_fields(p, f); });
  } else {
    static_assert(kit::is_vector<T>::value || kit::is_std_array<T>::value);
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
          // With level 0, the wrapper object is at level 1 and the fields object, under the kind
          // name as its sole key, at level 2.
          fields_text(outer.key(ShapeKindOf<K>::name), kind, level + 2,
                      [](const K& k, auto&& f) { visit_fields(k, f); });
          outer.close('}');
        },
        static_cast<const ShapeVariant&>(shape));
  }
  arr.close(']');
}

void write_shape_timestamps_text(std::string& out, const std::vector<ShapeTimestamps>& pairs, int level) {
  kit::JsonTextContainer list(out, level, '[');
  for (const auto& [id, times] : pairs) {
    kit::JsonTextContainer pair(list.element(), level + 1, '[');
    kit::append_json_uuid(pair.element(), id);
    kit::JsonTextContainer ts(pair.element(), level + 2, '[');
    for (double t : times) kit::append_json_f64(ts.element(), t);
    ts.close(']');
    pair.close(']');
  }
  list.close(']');
}

}  // namespace korvane::drawing
