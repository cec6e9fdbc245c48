#pragma once
// Identity of a dock panel: one of 25 kinds and, for the five kinds that can be open
// several times, an instance number (a chart's instance is its chart id).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::docking {

enum class PanelKind : uint32_t {
  Chart = 0,
  OrderBook = 1,
  Dom = 2,
  Tape = 3,
  Watchlist = 4,
  OrderEntry = 5,
  Positions = 6,
  History = 7,
  Account = 8,
  Metrics = 9,
  Alerts = 10,
  Stocks = 11,
  QuickTrade = 12,
  OrderTicket = 13,
  MarketMovers = 14,
  Journal = 15,
  OrderFlowDelta = 16,
  VolumeProfile = 17,
  WorkingOrders = 18,
  Activity = 19,
  SectorHeatmap = 20,
  Screener = 21,
  News = 22,
  EconomicCalendar = 23,
  InstrumentCatalog = 24,
  None = 25,  // no panel, where an optional identity is stored inline
};
inline constexpr uint32_t kPanelKindCount = 25;

constexpr bool has_instance(PanelKind k) { return static_cast<uint32_t>(k) <= 4; }

struct PanelId {
  PanelKind kind = PanelKind::None;
  uint32_t instance = 0;  // meaningful for kinds 0..4 only

  static constexpr PanelId none() { return {}; }
  constexpr bool is_none() const { return kind == PanelKind::None; }
  friend constexpr bool operator==(const PanelId& a, const PanelId& b) {
    return a.kind == b.kind && (!has_instance(a.kind) || a.instance == b.instance);
  }
};

constexpr PanelId chart_panel(uint32_t chart_id) { return {PanelKind::Chart, chart_id}; }
constexpr PanelId panel(PanelKind k, uint32_t instance = 0) { return {k, has_instance(k) ? instance : 0}; }

// Hash that follows equality: the instance counts only for kinds 0..4.
struct PanelIdHash {
  size_t operator()(const PanelId& p) const noexcept {
    uint64_t h = static_cast<uint64_t>(p.kind) * 0x9E3779B97F4A7C15ull;
    if (has_instance(p.kind)) h ^= (static_cast<uint64_t>(p.instance) + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 31));
  }
};

// Stored name ("Chart", "OrderBook", "Dom", ...); kind None gives "". Titles and display names
// are the panel registry's.
std::string_view panel_stored_name(PanelKind k);

// Stored form: a string for single-instance kinds, {"Chart": 3} for the five others.
kit::JsonValue panel_kind_to_value(const PanelId& p);
std::expected<PanelId, kit::JsonError> read_panel_kind_value(const kit::JsonValue& v, kit::JsonSource src);
// The tagged form's one member: key among the five multi-instance names, value a u32.
std::expected<PanelId, kit::JsonError> panel_kind_variant_id(std::string_view key, const kit::JsonValue& value,
                                                             const kit::JsonValue& at, kit::JsonSource src);

std::expected<PanelId, kit::JsonError> json_decode(std::type_identity<PanelId>, const kit::JsonValue& v,
                                                   kit::JsonSource src);

}  // namespace korvane::docking

template <>
struct std::hash<korvane::docking::PanelId> : korvane::docking::PanelIdHash {};
