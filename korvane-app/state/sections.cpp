/*
 * Converts the small snapshot sections between JSON values and typed records. Most records are
 * described once by a KORVANE_ROW_FIELDS visitor that both kit::read_row and kit::write_row
 * follow, so names and codecs agree in the two directions. Shapes that don't fit a row, such as
 * the filter ranges, the operators and the chord-and-action pair, are read and written by hand.
 * Errors travel up as JsonError, except that read_filters gathers the errors of single ranges
 * inside its result, and lists and maps go through the kept-entry helpers.
 */
#include "korvane-app/state/sections.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/row_io.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::state {

namespace {

// The position is the bit number: index 0 is kModShift (1), index 1 is kModCtrl (2), index 2 is
// kModAlt (4) and index 3 is kModCmd (8). Reordering the names would break the match with those
// constants.
constexpr std::array<std::string_view, 4> kModNames = {"SHIFT", "CTRL", "ALT", "CMD"};
// The index of a name is cast straight to FilterOp::Kind and back, so the order must follow that
// enum.
constexpr std::array<std::string_view, 3> kFilterOpNames = {"GreaterThan", "LessThan", "Between"};
// The same rule as above, for ScreenerUniverse.
constexpr std::array<std::string_view, 2> kUniverseNames = {"SP500Sample", "CryptoTop50"};

// A null succeeds with an empty optional; any other value has to read as a date range or the error
// is passed on.
std::expected<std::optional<FilterDateRange>, kit::JsonError> optional_range(const kit::JsonValue& v,
                                                                             kit::JsonSource src) {
  if (v.is_null()) return std::optional<FilterDateRange>{};
  auto r = date_range_from_value(v, src);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::optional<FilterDateRange>(*r);
}

std::expected<SavedWindowGeometry, kit::JsonError> read_geometry_record(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<SavedWindowGeometry>(v, src);
}

// A metric's stored name, as a string or as a one-key object holding null ({"Price": null}).
std::expected<std::string, kit::JsonError> read_metric_name(const kit::JsonValue& v, kit::JsonSource src) {
  auto tag = kit::read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  // A tag that carries a value is refused here. The name itself is not checked against a list of
  // metrics, so an unfamiliar one is kept as text.
  if (auto ok = kit::expect_unit_data(*tag, v, src); !ok) return std::unexpected(std::move(ok.error()));
  return std::string(tag->name);
}

// An object or the array [metric, op] / [metric, op, enabled]; a missing `enabled` is true.
std::expected<FilterCondition, kit::JsonError> read_condition(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<FilterCondition>(v, src);
}

// Writes the plain string form, so a metric read from {"Price": null} is stored as "Price" from
// then on.
kit::JsonValue metric_value(const std::string& m) { return kit::JsonValue(m); }
kit::JsonValue key_label_value(KeyName k) { return kit::JsonValue(key_name(k)); }
std::expected<ScreenerUniverse, kit::JsonError> read_universe(const kit::JsonValue& v, kit::JsonSource src) {
  auto i = kit::read_unit_enum(v, src, kUniverseNames);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<ScreenerUniverse>(*i);
}
kit::JsonValue universe_value(ScreenerUniverse u) { return kit::JsonValue(kUniverseNames[static_cast<size_t>(u)]); }
// Declared ahead because the screener's row description names both functions as codec arguments,
// while their bodies come after the row descriptions.
std::expected<KeptList<FilterCondition>, kit::JsonError> read_conditions(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue conditions_value(const KeptList<FilterCondition>& list);

}  // namespace
}  // namespace korvane::state

// A binding's chord; its action stands beside it in the stored pair.
KORVANE_ROW_FIELDS(korvane::state::KeyBinding, "Chord") {
  using namespace state;
  // Each FnCodec pairs a reader with its writer. `action` is not visited, so read_row_into leaves
  // it alone and read_keybind_entry has to set it.
  v(column("key_label"), row.key, FnCodec<key_name_from_value, key_label_value>{}),
      v(column("mods"), row.mods, FnCodec<read_modifier_flags, modifier_text>{});
}
KORVANE_ROW_FIELDS(korvane::state::SavedWindowGeometry, "SavedWindowGeometry") {
  // A non-finite size is written as null: it reads back as NaN and the window placement falls back.
  using Size = F32OrNull<std::numeric_limits<float>::quiet_NaN()>;
  v(column("pos_x"), row.pos_x, Size{}), v(column("pos_y"), row.pos_y, Size{}), v(column("width"), row.width, Size{}),
      v(column("height"), row.height, Size{}), v(defaulted("fullscreen"), row.fullscreen);
}
KORVANE_ROW_FIELDS(korvane::state::FilterCondition, "FilterCondition") {
  using namespace state;
  v(column("metric"), row.metric, FnCodec<read_metric_name, metric_value>{}),
      v(column("op"), row.op, FnCodec<read_filter_op_value, filter_op_to_value>{}),
      v(defaulted("enabled"), row.enabled);
}
KORVANE_ROW_FIELDS(korvane::state::PersistedScreenerState, "PersistedScreenerState") {
  using namespace state;
  // A missing or null sort metric: unsorted.
  v(column("universe"), row.universe, FnCodec<read_universe, universe_value>{}),
      v(column("conditions"), row.conditions, FnCodec<read_conditions, conditions_value>{}),
      v(defaulted("sort_metric"), row.sort_metric, NullOr<FnCodec<read_metric_name, metric_value>>{}),
      v(column("sort_desc"), row.sort_desc);
}
KORVANE_ROW_FIELDS(korvane::state::PersistedNewsState, "PersistedNewsState") {
  v(column("symbol_filter"), row.symbol_filter), v(column("follow_active_chart"), row.follow_active_chart);
}
KORVANE_ROW_FIELDS(korvane::state::DefaultQty, "DefaultQty") {
  v(nullable("orderbook"), row.orderbook), v(nullable("dom"), row.dom);
}

namespace korvane::state {
namespace {

std::expected<KeptList<FilterCondition>, kit::JsonError> read_conditions(const kit::JsonValue& v, kit::JsonSource src) {
  return read_kept_list<FilterCondition>(v, src, read_condition);
}
kit::JsonValue conditions_value(const KeptList<FilterCondition>& list) {
  return write_kept_list(list, filter_condition_to_value);
}

}  // namespace

// Only a wrong outer shape fails the whole read. If "history" is null, "working_orders" is missing
// and "positions" does not read, the result has three unset ranges and one error, which starts
// with "positions: ".
std::expected<Filters, kit::JsonError> read_filters(const kit::JsonValue& v, kit::JsonSource src) {
  if (!v.is_object() && !v.is_array()) return std::unexpected(kit::invalid_type(v, src, "struct Filters"));
  // The array form holds all three in order (each may be null).
  if (v.is_array() && v.size() < 3)
    return std::unexpected(kit::invalid_length(v.size(), "struct Filters with 3 elements", v.end_pos()));
  if (v.is_array() && v.size() > 3) return std::unexpected(kit::invalid_length(v.size(), "fewer elements in array"));
  Filters f;
  auto one = [&](std::size_t index, std::string_view key, std::optional<FilterDateRange>& out) {
    // `index` counts only in the array form, where the length checks above guarantee three items;
    // the object form looks up by key and a missing key leaves the range unset without an error.
    const kit::JsonValue* m = v.is_array() ? &v.items()[index] : v.find(key);
    if (!m) return;
    auto r = optional_range(*m, src);
    if (r)
      out = *r;
    else
      f.errors.push_back(std::string(key) + ": " + r.error().to_string());
  };
  // The indices set the order of the array form and must not change, or stored arrays would load
  // into the wrong ranges.
  one(0, "history", f.history);
  one(1, "working_orders", f.working_orders);
  one(2, "positions", f.positions);
  return f;
}

// The output is the object form with all three keys, even when the section was read from an array.
kit::JsonValue filters_to_value(const FilterDateRange& history, const FilterDateRange& working_orders,
                                const FilterDateRange& positions) {
  kit::JsonValue obj = kit::JsonValue::object();
  obj.set("history", date_range_to_value(history));
  obj.set("working_orders", date_range_to_value(working_orders));
  obj.set("positions", date_range_to_value(positions));
  return obj;
}

std::expected<kit::JsonValue, kit::JsonError> normalized_filters(const kit::JsonValue& v, kit::JsonSource src) {
  auto f = read_filters(v, src);
  if (!f) return std::unexpected(std::move(f.error()));
  // Stricter than read_filters: one bad range fails the call, since writing it as "All" would hide
  // the loss. Only the first error is reported, placed at the section as a whole.
  if (!f->errors.empty()) return std::unexpected(kit::custom_error(v, src, f->errors.front()));
  const FilterDateRange all{FilterDateRange::Kind::All};
  return filters_to_value(f->history.value_or(all), f->working_orders.value_or(all), f->positions.value_or(all));
}

// Named bits come first in table order, then the remaining bits as one hexadecimal number. For
// example 3 gives "SHIFT | CTRL", and 0x12 gives "CTRL | 0x10", because bit 1 has a name and bit 4
// has none.
std::string modifier_text(uint8_t mods) {
  std::string out;
  for (size_t i = 0; i < kModNames.size(); ++i) {
    if (!(mods & (1u << i))) continue;
    if (!out.empty()) out += " | ";
    out += kModNames[i];
  }
  // Bits without a name are kept, so a stored chord reads back as it was.
  if (const unsigned rest = mods & ~((1u << kModNames.size()) - 1); rest != 0) {
    if (!out.empty()) out += " | ";
    // Four characters are enough: the rest is at most 0xF0, which is two digits. to_chars adds
    // neither a prefix nor a terminator, hence the "0x" before it and the use of the returned end
    // pointer.
    char buf[4];
    out += "0x";
    out.append(buf, std::to_chars(buf, buf + sizeof buf, rest, 16).ptr);
  }
  return out;
}

std::expected<uint8_t, kit::JsonError> read_modifier_flags(const kit::JsonValue& v, kit::JsonSource src) {
  if (!v.is_string()) return std::unexpected(kit::invalid_type(v, src, "a modifier flag text"));
  std::string_view text = v.as_string();
  uint8_t mods = 0;
  // Blank text means no modifiers. This has to be tested before the loop, where an empty piece is
  // an unknown modifier: "CTRL |" is refused.
  if (kit::trim(text).empty()) return mods;
  while (true) {
    // Without another bar this is npos, and substr then takes all the text that is left; the loop
    // ends after that piece.
    const size_t bar = text.find('|');
    const std::string_view name = kit::trim(text.substr(0, bar));
    if (name.starts_with("0x")) {
      // Flag bits in hexadecimal, taken as they stand ("0x2", "CTRL|0x4").
      const std::string_view digits = name.substr(2);
      unsigned bits = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
      // from_chars stops quietly at the first character that is not a digit, so the end pointer is
      // checked too: "0x1G" is refused. "0x100" parses to 256 and is refused because it does not
      // fit the byte.
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || bits > 0xFF)
        return std::unexpected(kit::custom_error(v, src, "invalid hexadecimal modifier `" + std::string(name) + "`"));
      mods |= static_cast<uint8_t>(bits);
    } else {
      // The comparison is exact, so "ctrl" is unknown.
      size_t i = 0;
      while (i < kModNames.size() && kModNames[i] != name) ++i;
      if (i == kModNames.size())
        return std::unexpected(kit::custom_error(v, src, "unknown modifier `" + std::string(name) + "`"));
      // Bits are combined with OR, so a repeated modifier does no harm: "CTRL | 0x2" is just 2.
      mods |= static_cast<uint8_t>(1u << i);
    }
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  return mods;
}

std::expected<KeyBinding, kit::JsonError> read_keybind_entry(const kit::JsonValue& v, kit::JsonSource src) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a tuple of size 2"));
  if (v.size() < 2) return std::unexpected(kit::invalid_length(v.size(), "a tuple of size 2", v.end_pos()));
  if (v.size() > 2) return std::unexpected(kit::invalid_length(v.size(), "fewer elements in array"));
  KeyBinding b;
  // Fills the key and the modifiers from the first item; the action comes from the second.
  if (auto ok = kit::read_row_into(b, v.items()[0], src); !ok) return std::unexpected(std::move(ok.error()));
  auto action = keybind_action_from_value(v.items()[1], src);
  if (!action) return std::unexpected(std::move(action.error()));
  b.action = *action;
  return b;
}

std::expected<KeybindMap, kit::JsonError> read_keybind_map(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "KeybindMap", 1);
  const kit::JsonValue* bindings = r.peek("bindings");
  if (!r.array_form() && !bindings) r.fail(kit::missing_field("bindings"));
  // In the array form the list is the first item, and an empty array gives null, which the next
  // check reports.
  if (r.array_form()) bindings = v.size() > 0 ? &v.items()[0] : nullptr;
  if (!bindings) r.fail(kit::invalid_length(0, "struct KeybindMap with 1 element"));
  // Must come before the dereference below: each path that leaves `bindings` null has recorded a
  // failure, and this is where it is returned.
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return read_kept_list<KeyBinding>(*bindings, src, read_keybind_entry);
}

kit::JsonValue keybind_map_to_value(const KeybindMap& map) {
  kit::JsonValue obj = kit::JsonValue::object();
  // Each pair is chord first, then action, the order read_keybind_entry expects.
  obj.set("bindings", write_kept_list(map, [](const KeyBinding& b) {
            kit::JsonValue pair = kit::JsonValue::array();
            pair.push(kit::write_row(b));
            pair.push(kit::JsonValue(kKeybindActionNames.at(static_cast<size_t>(b.action))));
            return pair;
          }));
  return obj;
}

std::expected<docking::PanelId, kit::JsonError> geometry_key_panel(std::string_view key) {
  // Counting starts at 1, so the kind numbered 0 is never matched and its name gets the same error
  // as an unknown key.
  for (uint32_t k = 1; k < docking::kPanelKindCount; ++k)
    if (docking::panel_stored_name(static_cast<docking::PanelKind>(k)) == key)
      return docking::panel(static_cast<docking::PanelKind>(k), 0);
  return std::unexpected(kit::JsonError{"unknown panel variant: " + std::string(key), {}});
}

// The instance number is dropped, so all panels of one kind share a key and geometry_key_panel
// gives back instance 0.
std::optional<std::string> geometry_key(const docking::PanelId& p) {
  if (p.kind == docking::PanelKind::Chart || p.is_none()) return std::nullopt;
  return std::string(docking::panel_stored_name(p.kind));
}

std::expected<WindowGeometries, kit::JsonError> read_window_geometries(const kit::JsonValue& v, kit::JsonSource src) {
  return read_kept_map<SavedWindowGeometry>(
      v, src,
      [](const std::string& key, const kit::JsonValue& e,
         kit::JsonSource s) -> std::expected<SavedWindowGeometry, kit::JsonError> {
        // The panel found is discarded; the lookup only checks the key, since the map stays keyed
        // by text. An unknown key fails its own entry even when the geometry would read.
        if (auto p = geometry_key_panel(key); !p) return std::unexpected(std::move(p.error()));
        return read_geometry_record(e, s);
      });
}

std::expected<SavedWindowGeometry, kit::JsonError> read_window_geometry(const kit::JsonValue& v, kit::JsonSource src) {
  return read_geometry_record(v, src);
}

kit::JsonValue window_geometry_to_value(const SavedWindowGeometry& w) { return kit::write_row(w); }

kit::JsonValue window_geometries_to_value(const WindowGeometries& g) {
  return write_kept_map(g, window_geometry_to_value);
}

// An operator is an object with one key. {"GreaterThan": 5} gives a = 5 and leaves b at 0, while
// {"Between": [1, 9]} gives a = 1 and b = 9.
std::expected<FilterOp, kit::JsonError> read_filter_op_value(const kit::JsonValue& v, kit::JsonSource src) {
  auto tag = kit::read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto idx = kit::match_variant(tag->name, v, src, kFilterOpNames);
  if (!idx) return std::unexpected(std::move(idx.error()));
  FilterOp op{static_cast<FilterOp::Kind>(*idx)};
  if (op.kind != FilterOp::Kind::Between) {
    auto data = kit::expect_newtype_data(*tag, v, src);
    if (!data) return std::unexpected(std::move(data.error()));
    auto a = read_f64_or_nan(**data, src);
    if (!a) return std::unexpected(std::move(a.error()));
    op.a = *a;
    return op;
  }
  // A bare "Between" string names a variant but carries no data, so this is tested before the
  // pointer is followed.
  if (!tag->data) return std::unexpected(kit::invalid_type(v, src, "tuple variant"));
  const kit::JsonValue& d = *tag->data;
  if (!d.is_array()) return std::unexpected(kit::invalid_type(d, src, "tuple variant FilterOp::Between"));
  if (d.size() < 2)
    return std::unexpected(
        kit::invalid_length(d.size(), "tuple variant FilterOp::Between with 2 elements", d.end_pos()));
  if (d.size() > 2) return std::unexpected(kit::invalid_length(d.size(), "fewer elements in array"));
  // The two bounds are kept in stored order and are not compared with each other. Either may be
  // NaN, which FilterOp's own equality treats as equal to NaN.
  auto lo = read_f64_or_nan(d.items()[0], src);
  if (!lo) return std::unexpected(std::move(lo.error()));
  auto hi = read_f64_or_nan(d.items()[1], src);
  if (!hi) return std::unexpected(std::move(hi.error()));
  op.a = *lo;
  op.b = *hi;
  return op;
}

// Writes the shapes read_filter_op_value accepts. For a single threshold `b` is not written and
// reads back as 0, so keep it at 0 there or the operator will not compare equal after a round
// trip.
kit::JsonValue filter_op_to_value(const FilterOp& op) {
  kit::JsonValue obj = kit::JsonValue::object();
  const auto name = kFilterOpNames[static_cast<size_t>(op.kind)];
  if (op.kind != FilterOp::Kind::Between) {
    obj.set(name, kit::JsonValue(op.a));
  } else {
    kit::JsonValue pair = kit::JsonValue::array();
    pair.push(kit::JsonValue(op.a));
    pair.push(kit::JsonValue(op.b));
    obj.set(name, std::move(pair));
  }
  return obj;
}

std::expected<PersistedScreenerState, kit::JsonError> read_screener_state(const kit::JsonValue& v,
                                                                          kit::JsonSource src) {
  return kit::read_row<PersistedScreenerState>(v, src);
}

kit::JsonValue filter_condition_to_value(const FilterCondition& c) { return kit::write_row(c); }

kit::JsonValue screener_state_to_value(const PersistedScreenerState& s) { return kit::write_row(s); }

std::expected<PersistedNewsState, kit::JsonError> read_news_state(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<PersistedNewsState>(v, src);
}

kit::JsonValue news_state_to_value(const PersistedNewsState& s) { return kit::write_row(s); }

std::expected<DefaultQty, kit::JsonError> read_default_qty(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<DefaultQty>(v, src);
}

// Both quantities are set here, but a NaN or an infinity is written as null and so comes back as
// unset.
kit::JsonValue default_qty_to_value(double orderbook, double dom) { return kit::write_row(DefaultQty{orderbook, dom}); }

// Reads and writes again to get the writer's own form. Unlike normalized_filters it puts no
// default in place of an unset quantity.
std::expected<kit::JsonValue, kit::JsonError> normalized_default_qty(const kit::JsonValue& v, kit::JsonSource src) {
  auto q = read_default_qty(v, src);
  if (!q) return std::unexpected(std::move(q.error()));
  return kit::write_row(*q);
}

}  // namespace korvane::state
