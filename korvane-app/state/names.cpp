/*
 * Converts the named settings to and from JSON. A reader looks the name up in a table and casts
 * its position to the enum, and the matching writer indexes the same table, so table order and
 * enum order have to agree. Cases with data are told apart by their kind: they need a payload,
 * while the others must carry none. Errors pass up unchanged through std::expected, so the caller
 * decides what happens to a value that does not read.
 */
#include "korvane-app/state/names.h"

#include "korvane-core/kit/row_io.h"

namespace korvane::state {

namespace {

// Positions are cast to market::TimeframeKind and back, so a name inserted in the middle shifts
// the kinds after it. "M15" is position 4, and the custom kinds take 15 to 20.
constexpr std::array<std::string_view, 21> kTimeframeNames = {"S1",
                                                              "M1",
                                                              "M3",
                                                              "M5",
                                                              "M15",
                                                              "M30",
                                                              "H1",
                                                              "H2",
                                                              "H4",
                                                              "H6",
                                                              "H12",
                                                              "D1",
                                                              "W1",
                                                              "W3",
                                                              "MN1",
                                                              "CustomSeconds",
                                                              "CustomMinutes",
                                                              "CustomHours",
                                                              "CustomDays",
                                                              "CustomWeeks",
                                                              "CustomMonths"};

// A key's value is its position here: "A" is 0, "Num0" is 26, "F1" is 36, "ArrowLeft" is 48 and
// "Backquote" is 73. A name too many does not compile, but one too few leaves an empty name at the
// end, so kKeyNameCount has to change with the list.
constexpr std::array<std::string_view, kKeyNameCount> kKeyNames = {"A",
                                                                   "B",
                                                                   "C",
                                                                   "D",
                                                                   "E",
                                                                   "F",
                                                                   "G",
                                                                   "H",
                                                                   "I",
                                                                   "J",
                                                                   "K",
                                                                   "L",
                                                                   "M",
                                                                   "N",
                                                                   "O",
                                                                   "P",
                                                                   "Q",
                                                                   "R",
                                                                   "S",
                                                                   "T",
                                                                   "U",
                                                                   "V",
                                                                   "W",
                                                                   "X",
                                                                   "Y",
                                                                   "Z",
                                                                   "Num0",
                                                                   "Num1",
                                                                   "Num2",
                                                                   "Num3",
                                                                   "Num4",
                                                                   "Num5",
                                                                   "Num6",
                                                                   "Num7",
                                                                   "Num8",
                                                                   "Num9",
                                                                   "F1",
                                                                   "F2",
                                                                   "F3",
                                                                   "F4",
                                                                   "F5",
                                                                   "F6",
                                                                   "F7",
                                                                   "F8",
                                                                   "F9",
                                                                   "F10",
                                                                   "F11",
                                                                   "F12",
                                                                   "ArrowLeft",
                                                                   "ArrowRight",
                                                                   "ArrowUp",
                                                                   "ArrowDown",
                                                                   "Home",
                                                                   "End",
                                                                   "PageUp",
                                                                   "PageDown",
                                                                   "Escape",
                                                                   "Enter",
                                                                   "Tab",
                                                                   "Backspace",
                                                                   "Delete",
                                                                   "Space",
                                                                   "Plus",
                                                                   "Minus",
                                                                   "Equals",
                                                                   "Slash",
                                                                   "Backslash",
                                                                   "Comma",
                                                                   "Period",
                                                                   "OpenBracket",
                                                                   "CloseBracket",
                                                                   "Quote",
                                                                   "Semicolon",
                                                                   "Backquote"};

// Same order as TimezoneMode::Kind, with "Iana" at 2 as the one case with data.
constexpr std::array<std::string_view, 3> kTimezoneNames = {"System", "Utc", "Iana"};
// Same order as FilterDateRange::Kind, with "Custom" at 4 as the one case with data.
constexpr std::array<std::string_view, 5> kDateRangeNames = {"Daily", "Weekly", "Monthly", "All", "Custom"};

// For enums whose cases carry no data. The table's length is deduced from the argument, and the
// position found is cast without a further check, so the table passed in must be the one that
// belongs to E. It also works for an enum without enumerators, because a fixed underlying type can
// hold the position.
template <class E, size_t N>
std::expected<E, kit::JsonError> unit_enum(const kit::JsonValue& v, kit::JsonSource src,
                                           const std::array<std::string_view, N>& names) {
  auto i = kit::read_unit_enum(v, src, names);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<E>(*i);
}

// The data of a custom date range.
struct CustomRange {
  // Mirrors the two bounds of FilterDateRange, so the payload can use the row reader and writer
  // while the kind is handled separately.
  int64_t start_ms = 0, end_ms = 0;
};

}  // namespace
}  // namespace korvane::state

// The surrounding namespaces are closed for this macro and reopened below, as it is used at global
// scope with the qualified type name. The two column names are the stored member names, so
// renaming one makes ranges already saved unreadable.
KORVANE_ROW_FIELDS(korvane::state::CustomRange, "Custom") {
  v(column("start_ms"), row.start_ms), v(column("end_ms"), row.end_ms);
}

namespace korvane::state {
namespace {

// Checking for an object before the row reader runs means that a number, a string or an array
// under "Custom" gets the same type error, naming "struct Custom".
std::expected<CustomRange, kit::JsonError> read_custom_range(const kit::JsonValue& v, kit::JsonSource src) {
  if (!v.is_object()) return std::unexpected(kit::invalid_type(v, src, "struct Custom"));
  return kit::read_row<CustomRange>(v, src);
}

}  // namespace

// {"CustomMinutes": 7} gives the name "CustomMinutes", position 16, a custom kind, and then the
// count 7 from the payload. The kind has to be known before the payload is looked at, because it
// decides whether a payload is required or refused.
std::expected<market::Timeframe, kit::JsonError> timeframe_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  auto tag = kit::read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto idx = kit::match_variant(tag->name, v, src, kTimeframeNames);
  if (!idx) return std::unexpected(std::move(idx.error()));
  const auto kind = static_cast<market::TimeframeKind>(*idx);
  // A plain kind takes no count, so data stored beside its name is an error and is not dropped
  // silently.
  if (!market::timeframe_kind_is_custom(kind)) {
    if (auto ok = kit::expect_unit_data(*tag, v, src); !ok) return std::unexpected(std::move(ok.error()));
    return market::Timeframe(kind);
  }
  auto data = kit::expect_newtype_data(*tag, v, src);
  if (!data) return std::unexpected(std::move(data.error()));
  // The first star opens the expected and the second reaches the payload, so a bad count is
  // reported against the count itself and not against the object around it. Decoding as uint32_t
  // keeps negative numbers out before the test for 0.
  auto count = kit::decode<uint32_t>(**data, src);
  if (!count) return std::unexpected(std::move(count.error()));
  if (*count == 0) return std::unexpected(kit::invalid_value(**data, src, "a count of at least 1"));
  return market::Timeframe(kind, *count);
}

// Inverse of timeframe_from_value, always in the short form: a timeframe read from {"M15": null}
// is written as "M15". The table is indexed without a bounds check, so the kind must be one of the
// 21 named there.
kit::JsonValue timeframe_to_value(market::Timeframe tf) {
  if (!tf.is_custom()) return kit::JsonValue(kTimeframeNames[static_cast<size_t>(tf.kind)]);
  kit::JsonValue obj = kit::JsonValue::object();
  obj.set(kTimeframeNames[static_cast<size_t>(tf.kind)], tf.count);
  return obj;
}

// The position becomes the enum value, so "French" reads as 3. A name outside the table is an
// error, with no fallback language chosen here.
std::expected<Language, kit::JsonError> language_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  return unit_enum<Language>(v, src, kLanguageNames);
}

// "Utc" yields a mode with an empty zone, while {"Iana": "Europe/Paris"} yields kind Iana with
// that text as its zone. "Iana" without a payload does not read, since there would be no zone to
// use.
std::expected<TimezoneMode, kit::JsonError> timezone_mode_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  auto tag = kit::read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto idx = kit::match_variant(tag->name, v, src, kTimezoneNames);
  if (!idx) return std::unexpected(std::move(idx.error()));
  // The zone starts empty and is filled in the Iana case alone, so modes read as System or Utc
  // compare equal to freshly built ones.
  TimezoneMode m{static_cast<TimezoneMode::Kind>(*idx), {}};
  if (m.kind != TimezoneMode::Kind::Iana) {
    if (auto ok = kit::expect_unit_data(*tag, v, src); !ok) return std::unexpected(std::move(ok.error()));
    return m;
  }
  auto data = kit::expect_newtype_data(*tag, v, src);
  if (!data) return std::unexpected(std::move(data.error()));
  auto zone = kit::decode<std::string>(**data, src);
  if (!zone) return std::unexpected(std::move(zone.error()));
  m.zone = std::move(*zone);
  return m;
}

// A zone left in a System or Utc mode is not written: kind Utc with zone "Europe/Paris" is stored
// as plain "Utc" and comes back with an empty zone.
kit::JsonValue timezone_mode_to_value(const TimezoneMode& m) {
  if (m.kind != TimezoneMode::Kind::Iana) return kit::JsonValue(kTimezoneNames[static_cast<size_t>(m.kind)]);
  kit::JsonValue obj = kit::JsonValue::object();
  // This literal has to stay equal to the entry in kTimezoneNames, where the reader looks it up.
  obj.set("Iana", m.zone);
  return obj;
}

// The result is a bare position in kKeybindActionNames: "ChartZoomIn" is 0 and "ChartZoomOut" is
// 1.
std::expected<KeybindAction, kit::JsonError> keybind_action_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  return unit_enum<KeybindAction>(v, src, kKeybindActionNames);
}

// KeyName has no enumerators, so a cast can produce a value past the table. The checked at()
// throws std::out_of_range for 74 and above, where the other lookups here index directly.
std::string_view key_name(KeyName k) { return kKeyNames.at(static_cast<size_t>(k)); }

// Inverse of key_name: "Num0" reads as 26, and key_name turns 26 back into "Num0".
std::expected<KeyName, kit::JsonError> key_name_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  return unit_enum<KeyName>(v, src, kKeyNames);
}

// Reads the kind first and the bounds only for Custom. {"Custom": {"start_ms": 1000, "end_ms":
// 2000}} gives kind Custom with 1000 and 2000, while "Weekly" gives just the kind.
std::expected<FilterDateRange, kit::JsonError> date_range_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  auto tag = kit::read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto idx = kit::match_variant(tag->name, v, src, kDateRangeNames);
  if (!idx) return std::unexpected(std::move(idx.error()));
  // Naming only the kind leaves both bounds at their initializers, so a range without data has 0
  // and 0 and equals another one of the same kind.
  FilterDateRange r{static_cast<FilterDateRange::Kind>(*idx)};
  if (r.kind != FilterDateRange::Kind::Custom) {
    if (auto ok = kit::expect_unit_data(*tag, v, src); !ok) return std::unexpected(std::move(ok.error()));
    return r;
  }
  auto data = kit::expect_newtype_data(*tag, v, src);
  if (!data) return std::unexpected(std::move(data.error()));
  // The range goes through a temporary row, so r gets its bounds only after both have been read.
  auto c = read_custom_range(**data, src);
  if (!c) return std::unexpected(std::move(c.error()));
  r.start_ms = c->start_ms;
  r.end_ms = c->end_ms;
  return r;
}

// Bounds held by another kind are dropped on writing: Daily with 1000 and 2000 is stored as
// "Daily" and reads back with 0 and 0.
kit::JsonValue date_range_to_value(const FilterDateRange& r) {
  if (r.kind != FilterDateRange::Kind::Custom) return kit::JsonValue(kDateRangeNames[static_cast<size_t>(r.kind)]);
  kit::JsonValue obj = kit::JsonValue::object();
  // The payload is written through the same row declaration that reads it, so the member names
  // cannot drift apart. "Custom" itself must match kDateRangeNames.
  obj.set("Custom", kit::write_row(CustomRange{r.start_ms, r.end_ms}));
  return obj;
}

}  // namespace korvane::state
