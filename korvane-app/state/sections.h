#pragma once
// The small snapshot sections: filters, key bindings, window geometries, screener, news
// and the default quantities. Lists and maps keep their readable entries when one entry
// fails; the failing ones are written back unchanged.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/docking/panel_id.h"
#include "korvane-app/kept/kept_entries.h"
#include "korvane-app/state/names.h"
#include "korvane-app/state/stored_fields.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::state {

// "filters": three date ranges; a missing or unreadable one stays unset (its error listed).
struct Filters {
  std::optional<FilterDateRange> history, working_orders, positions;
  std::vector<std::string> errors;
  friend bool operator==(const Filters&, const Filters&) = default;
};
std::expected<Filters, kit::JsonError> read_filters(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue filters_to_value(const FilterDateRange& history, const FilterDateRange& working_orders,
                                const FilterDateRange& positions);
// The section as its writer writes it (an unset range as "All"); fails where a range does not read.
std::expected<kit::JsonValue, kit::JsonError> normalized_filters(const kit::JsonValue& v, kit::JsonSource src);

// Modifier bits of a chord.
inline constexpr uint8_t kModShift = 1, kModCtrl = 2, kModAlt = 4, kModCmd = 8;
// "SHIFT | CTRL"; "" for none.
std::string modifier_text(uint8_t mods);
std::expected<uint8_t, kit::JsonError> read_modifier_flags(const kit::JsonValue& v, kit::JsonSource src);

struct KeyBinding {
  KeyName key{};
  uint8_t mods = 0;
  KeybindAction action{};
  friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};
using KeybindMap = KeptList<KeyBinding>;
std::expected<KeyBinding, kit::JsonError> read_keybind_entry(const kit::JsonValue& v, kit::JsonSource src);
// The "keybinds" section: {"bindings": [...]} or a one-element array holding the list.
std::expected<KeybindMap, kit::JsonError> read_keybind_map(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue keybind_map_to_value(const KeybindMap& map);

struct SavedWindowGeometry {
  float pos_x = 0, pos_y = 0, width = 0, height = 0;
  bool fullscreen = false;
  friend bool operator==(const SavedWindowGeometry&, const SavedWindowGeometry&) = default;
};
// Keyed by the panel kind's stored name; "Chart" has no key form and is refused, the four
// other multi-instance kinds read as instance 0.
using WindowGeometries = KeptMap<SavedWindowGeometry>;
std::expected<SavedWindowGeometry, kit::JsonError> read_window_geometry(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue window_geometry_to_value(const SavedWindowGeometry& g);
std::expected<docking::PanelId, kit::JsonError> geometry_key_panel(std::string_view key);
std::expected<WindowGeometries, kit::JsonError> read_window_geometries(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue window_geometries_to_value(const WindowGeometries& g);
// The key of a panel's geometry; nothing for a chart (no readable key form).
std::optional<std::string> geometry_key(const docking::PanelId& p);

struct FilterOp {
  enum class Kind : uint8_t { GreaterThan, LessThan, Between } kind = Kind::GreaterThan;
  double a = 0, b = 0;  // threshold, or low and high
  friend bool operator==(const FilterOp& x, const FilterOp& y) {
    auto same = [](double p, double q) { return p == q || (p != p && q != q); };
    return x.kind == y.kind && same(x.a, y.a) && same(x.b, y.b);
  }
};
std::expected<FilterOp, kit::JsonError> read_filter_op_value(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue filter_op_to_value(const FilterOp& op);

struct FilterCondition {
  std::string metric;
  FilterOp op;
  bool enabled = true;
  friend bool operator==(const FilterCondition&, const FilterCondition&) = default;
};
enum class ScreenerUniverse : uint8_t { SP500Sample, CryptoTop50 };
struct PersistedScreenerState {
  ScreenerUniverse universe = ScreenerUniverse::SP500Sample;
  KeptList<FilterCondition> conditions;
  std::optional<std::string> sort_metric;
  bool sort_desc = false;
  friend bool operator==(const PersistedScreenerState&, const PersistedScreenerState&) = default;
};
// A condition is an object or [metric, op(, enabled)]; a metric a string or {"Name": null};
// `enabled` and `sort_metric` may be missing (true; none).
std::expected<PersistedScreenerState, kit::JsonError> read_screener_state(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue filter_condition_to_value(const FilterCondition& c);
kit::JsonValue screener_state_to_value(const PersistedScreenerState& s);

struct PersistedNewsState {
  std::string symbol_filter;
  bool follow_active_chart = false;
  friend bool operator==(const PersistedNewsState&, const PersistedNewsState&) = default;
};
std::expected<PersistedNewsState, kit::JsonError> read_news_state(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue news_state_to_value(const PersistedNewsState& s);

// "default_qty": {"orderbook", "dom"}; a null (non-finite when written) reads as unset.
struct DefaultQty {
  std::optional<double> orderbook, dom;
  friend bool operator==(const DefaultQty&, const DefaultQty&) = default;
};
std::expected<DefaultQty, kit::JsonError> read_default_qty(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue default_qty_to_value(double orderbook, double dom);
std::expected<kit::JsonValue, kit::JsonError> normalized_default_qty(const kit::JsonValue& v, kit::JsonSource src);

}  // namespace korvane::state
