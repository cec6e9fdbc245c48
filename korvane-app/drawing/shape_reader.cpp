// unity-build: off (file-local names shared with other sources of its target)
#include "korvane-app/drawing/shape_reader.h"

#include <cmath>
#include <limits>

namespace korvane::drawing {
namespace {

// The public readers below start from parsed values, so they name this source; the json_decode
// hooks pass on the source they were given.
constexpr kit::JsonSource kTree = kit::JsonSource::Tree;

// A stored null stands for a non-finite number (the writers' form of NaN and infinity).
ReadResult<double> lenient_f64(const kit::JsonValue& v, kit::JsonSource src) {
  if (v.is_null()) return std::numeric_limits<double>::quiet_NaN();
  return kit::decode_f64(v, src);
}

// A number beyond the float range does not read: stored as null, it would read back as NaN.
ReadResult<float> lenient_f32(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::decode_f32_or_null(v, src, std::numeric_limits<float>::quiet_NaN());
}

// Takes a JSON array of exactly four channels. The elements are read before an excess is looked
// for, so the error names the first problem met from left to right: [1, "x", 0, 0, 0] fails on
// "x", not on its length of five.
ReadResult<ColorRgba> color(const kit::JsonValue& v, kit::JsonSource src) {
  constexpr std::string_view kExpected = "an array of length 4";
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, kExpected));
  ColorRgba out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Checked inside the loop so that a bad early element is reported ahead of a short array. [1,
    // 0, 0] reads three channels and then fails at i = 3 with length 3.
    if (i >= v.size()) return std::unexpected(kit::invalid_length(v.size(), kExpected));
    auto c = lenient_f32(v.items()[i], src);
    if (!c) return std::unexpected(std::move(c.error()));
    out[i] = *c;
  }
  // Reached only when the first four channels have read well; five good numbers fail here with
  // length 5.
  if (v.size() > out.size()) return std::unexpected(kit::invalid_length(v.size(), "fewer elements in array"));
  return out;
}

// A null in place of the whole colour is a valid "no colour". That differs from a null inside the
// array, which becomes a NaN channel of a colour that is present.
ReadResult<std::optional<ColorRgba>> optional_color(const kit::JsonValue& v, kit::JsonSource src) {
  if (v.is_null()) return std::optional<ColorRgba>{};
  auto c = color(v, src);
  if (!c) return std::unexpected(std::move(c.error()));
  return std::optional<ColorRgba>{*c};
}

// Order and duplicates are kept as stored, and an empty array gives an empty list. One bad element
// fails the whole list.
ReadResult<StrokeBreaks> breaks(const kit::JsonValue& v, kit::JsonSource src) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  StrokeBreaks out;
  out.reserve(v.size());
  for (const kit::JsonValue& e : v.items()) {
    auto n = kit::decode_unsigned(e, src, std::numeric_limits<std::uint64_t>::max(), "usize");
    if (!n) return std::unexpected(std::move(n.error()));
    out.push_back(*n);
  }
  return out;
}

// Reads one field of a record by its type; the reader keeps the first error.
template <class T>
void read_field(kit::RecordReader& r, std::string_view key, T& out) {
  // The branch is picked at compile time from the member's C++ type, so changing a member's type
  // in the field list also changes how its stored form is read. Floating-point members need these
  // local readers because a null must become NaN.
  if constexpr (std::is_same_v<T, float>) {
    out = r.field_with(key, lenient_f32);
  } else if constexpr (std::is_same_v<T, double>) {
    out = r.field_with(key, lenient_f64);
  } else if constexpr (std::is_same_v<T, ColorRgba>) {
    out = r.field_with(key, color);
  } else if constexpr (std::is_same_v<T, std::optional<ColorRgba>>) {
    // May be absent from an object, but holds its place (null) in the array form.
    out = r.array_form() ? r.field_with(key, optional_color)
                         : r.field_with_or(key, std::optional<ColorRgba>{}, optional_color);
  } else if constexpr (std::is_same_v<T, StrokeBreaks>) {
    // A record without this key reads as having no breaks instead of failing.
    out = r.field_with_or(key, StrokeBreaks{}, breaks);
  } else {
    // Other member types go to the record reader's own decoding, which for sub-records comes back
    // through the json_decode hooks below.
    out = r.field<T>(key);
  }
}

// Shared engine for shapes and style parts. `visit` calls its second argument once per field with
// the key and a reference into `out`, so keys and members come from one field list. `field_count`
// must match the number of fields that `visit` goes through.
template <class Rec, class Visit>
ReadResult<Rec> read_record(const kit::JsonValue& v, kit::JsonSource src, std::string_view name,
                            std::size_t field_count, Visit visit) {
  kit::RecordReader r(v, src, name, field_count);
  Rec out{};
  // Visiting goes on after a field has failed, since the callback has no way to stop it. The
  // failure is kept in the reader until finish() is asked.
  visit(out, [&](std::string_view key, auto& field) { read_field(r, key, field); });
  // Must come before `out` is handed back: after a failed field, `out` may hold a mix of read and
  // default values.
  if (auto done = r.finish(); !done) return std::unexpected(std::move(done.error()));
  return out;
}

// A style part read through its field list.
template <class P>
ReadResult<P> read_part(const kit::JsonValue& v, kit::JsonSource src, std::string_view name) {
  // A dry run over a default instance counts the fields, so the count follows the field list when
  // a field is added or removed.
  P probe{};
  std::size_t count = 0;
  visit_part_fields(probe, [&](std::string_view, auto&) { ++count; });
  // The lambda is needed because a function template's bare name cannot be passed as a deduced
  // argument.
  return read_record<P>(v, src, name, count, [](P& p, auto&& f) { visit_part_fields(p, f); });
}

// The position of a name is cast straight to LineDash in json_decode, so the order must follow the
// enumerators: "Dashed" at index 1 becomes the LineDash with value 1.
constexpr std::string_view kDashNames[] = {"Solid", "Dashed", "Dotted"};
// Same rule for Side: "Sell" at index 1 becomes value 1, which the text writer turns back into
// "Sell" by testing the low bit.
constexpr std::string_view kSideNames[] = {"Buy", "Sell"};

// Instantiated once per kind with an identical signature, so the instances fit in one table of
// function pointers. A null `body` means the kind's name came alone, which is refused because a
// shape is stored with its fields.
template <class K>
ReadResult<Shape> read_kind(const kit::JsonValue* body) {
  if (body == nullptr)
    return std::unexpected(kit::JsonError{"invalid type: unit variant, expected struct variant", {}});
  // The record reader also knows an array form, used for sub-records. This test keeps it out for
  // the shape itself, whose body must be an object.
  if (!body->is_object()) return std::unexpected(kit::invalid_type(*body, kTree, "struct variant"));
  // Counts the kind's fields the same way read_part does for style parts.
  K probe{};
  std::size_t count = 0;
  visit_fields(probe, [&](std::string_view, auto&) { ++count; });
  auto rec = read_record<K>(*body, kTree, ShapeKindOf<K>::name, count, [](K& k, auto&& f) { visit_fields(k, f); });
  if (!rec) return std::unexpected(std::move(rec.error()));
  // Has to be `if constexpr`: a plain `if` would also compile the `emoji` access for kinds that
  // have no such member.
  if constexpr (std::is_same_v<K, Sticker>) {
    // Earlier builds stored the icon font's private push-pin (U+E3E2), a blank box to any other reader.
    if (rec->emoji == "\xEE\x8F\xA2") rec->emoji = kPushpinEmoji;
  }
  // Names the variant alternative outright instead of leaving the choice to conversion rules.
  return Shape{std::in_place_type<K>, std::move(*rec)};
}

using KindReader = ReadResult<Shape> (*)(const kit::JsonValue*);

// Both tables are expanded from the one kind list, so row i of the names always belongs to row i
// of the readers. deserialize_shape depends on that pairing; do not edit or sort one table by
// hand.
#define KORVANE_NAME_ROW(Kind, snake, group, display, FIELDS) std::string_view(#Kind),
#define KORVANE_READER_ROW(Kind, snake, group, display, FIELDS) &read_kind<Kind>,
// Expands to nothing, which drops the field lists that the tables have no use for.
#define KORVANE_NO_FIELD(type, key)
constexpr std::string_view kKindNames[] = {KORVANE_SHAPE_KINDS(KORVANE_NAME_ROW, KORVANE_NO_FIELD)};
constexpr KindReader kKindReaders[] = {KORVANE_SHAPE_KINDS(KORVANE_READER_ROW, KORVANE_NO_FIELD)};
#undef KORVANE_NAME_ROW
#undef KORVANE_READER_ROW
#undef KORVANE_NO_FIELD

}  // namespace

// The type_identity argument carries no data. It selects the overload, since functions cannot be
// overloaded on return type alone.
ReadResult<WorldPoint> json_decode(std::type_identity<WorldPoint>, const kit::JsonValue& v, kit::JsonSource src) {
  return read_part<WorldPoint>(v, src, "WorldPoint");
}
ReadResult<LineStyle> json_decode(std::type_identity<LineStyle>, const kit::JsonValue& v, kit::JsonSource src) {
  return read_part<LineStyle>(v, src, "LineStyle");
}
ReadResult<ShapeStyle> json_decode(std::type_identity<ShapeStyle>, const kit::JsonValue& v, kit::JsonSource src) {
  return read_part<ShapeStyle>(v, src, "ShapeStyle");
}
ReadResult<FibLevel> json_decode(std::type_identity<FibLevel>, const kit::JsonValue& v, kit::JsonSource src) {
  return read_part<FibLevel>(v, src, "FibLevel");
}
ReadResult<WyckoffPhase> json_decode(std::type_identity<WyckoffPhase>, const kit::JsonValue& v, kit::JsonSource src) {
  return read_part<WyckoffPhase>(v, src, "WyckoffPhase");
}

// read_unit_enum gives the index of the matching name, and that index is the enumerator's value; a
// value it refuses comes back as its error.
ReadResult<LineDash> json_decode(std::type_identity<LineDash>, const kit::JsonValue& v, kit::JsonSource src) {
  auto i = kit::read_unit_enum(v, src, kDashNames);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<LineDash>(*i);
}

ReadResult<Side> json_decode(std::type_identity<Side>, const kit::JsonValue& v, kit::JsonSource src) {
  auto i = kit::read_unit_enum(v, src, kSideNames);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<Side>(*i);
}

ReadResult<double> read_f64_value(const kit::JsonValue& value) { return lenient_f64(value, kTree); }
ReadResult<WorldPoint> deserialize_world_point(const kit::JsonValue& value) {
  return json_decode(std::type_identity<WorldPoint>{}, value, kTree);
}
ReadResult<LineDash> read_line_dash_value(const kit::JsonValue& value) {
  return json_decode(std::type_identity<LineDash>{}, value, kTree);
}
ReadResult<LineStyle> read_line_style(const kit::JsonValue& value) {
  return json_decode(std::type_identity<LineStyle>{}, value, kTree);
}
ReadResult<ShapeStyle> read_shape_style(const kit::JsonValue& value) {
  return json_decode(std::type_identity<ShapeStyle>{}, value, kTree);
}
// Colours have no json_decode hook here, so this calls the file-local reader directly.
ReadResult<ColorRgba> read_color_rgba(const kit::JsonValue& value) { return color(value, kTree); }
// kit::decode handles the outer array and reaches the WorldPoint hook above for the elements; the
// two list readers below work the same way with their own hooks.
ReadResult<FivePoints> read_five_world_points(const kit::JsonValue& value) {
  return kit::decode<FivePoints>(value, kTree);
}
ReadResult<FibLevelList> read_fib_level_list(const kit::JsonValue& value) {
  return kit::decode<FibLevelList>(value, kTree);
}
ReadResult<WyckoffPhaseList> read_wyckoff_phase_list(const kit::JsonValue& value) {
  return kit::decode<WyckoffPhaseList>(value, kTree);
}
ReadResult<Side> read_side_value(const kit::JsonValue& value) {
  return json_decode(std::type_identity<Side>{}, value, kTree);
}

// The match is exact, including case. For an unknown name the body is not looked at, and the error
// is given the full table of known names.
ReadResult<Shape> deserialize_shape(std::string_view name, const kit::JsonValue* body) {
  for (std::size_t i = 0; i < std::size(kKindNames); ++i)
    if (kKindNames[i] == name) return kKindReaders[i](body);
  return std::unexpected(kit::unknown_variant(name, kKindNames));
}

// An empty array is valid and gives an empty list. One bad drawing discards those already read, so
// a caller gets either the whole list or an error.
ReadResult<std::vector<Shape>> read_shape_list(const kit::JsonValue& value) {
  if (!value.is_array()) return std::unexpected(kit::invalid_type(value, kTree, "a sequence"));
  std::vector<Shape> out;
  out.reserve(value.size());
  for (const kit::JsonValue& element : value.items()) {
    // Splits an element into its kind name and a pointer to its body. The pointer may be null for
    // a bare name, which read_kind then refuses.
    auto tag = kit::read_enum_tag(element, kTree);
    if (!tag) return std::unexpected(std::move(tag.error()));
    auto shape = deserialize_shape(tag->name, tag->data);
    if (!shape) return std::unexpected(std::move(shape.error()));
    out.push_back(std::move(*shape));
  }
  return out;
}

}  // namespace korvane::drawing
