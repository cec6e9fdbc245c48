#include "korvane-app/docking/panel_id.h"

#include <array>
#include <string>

namespace korvane::docking {
namespace {

// clang-format off
constexpr std::array<std::string_view, kPanelKindCount> kStoredNames{
    "Chart",         "OrderBook",   "Dom",           "Tape",     "Watchlist",      "OrderEntry",
    "Positions",     "History",     "Account",       "Metrics",  "Alerts",         "Stocks",
    "QuickTrade",    "OrderTicket", "MarketMovers",  "Journal",  "OrderFlowDelta", "VolumeProfile",
    "WorkingOrders", "Activity",    "SectorHeatmap", "Screener", "News",           "EconomicCalendar",
    "InstrumentCatalog",
};
// clang-format on

constexpr std::array<std::string_view, 5> kTaggedNames{"Chart", "OrderBook", "Dom", "Tape", "Watchlist"};

}  // namespace

std::string_view panel_stored_name(PanelKind k) {
  const auto i = static_cast<uint32_t>(k);
  return i < kPanelKindCount ? kStoredNames[i] : std::string_view{};
}

kit::JsonValue panel_kind_to_value(const PanelId& p) {
  const std::string_view name = panel_stored_name(p.kind);
  if (!has_instance(p.kind)) return kit::JsonValue(name);
  kit::JsonValue obj = kit::JsonValue::object();
  obj.set(name, kit::JsonValue(p.instance));
  return obj;
}

std::expected<PanelId, kit::JsonError> panel_kind_variant_id(std::string_view key, const kit::JsonValue& value,
                                                             const kit::JsonValue& at, kit::JsonSource src) {
  auto idx = kit::match_variant(key, at, src, kTaggedNames);
  if (!idx) return std::unexpected(std::move(idx.error()));
  auto inst = kit::decode<uint32_t>(value, src);
  if (!inst) return std::unexpected(std::move(inst.error()));
  return PanelId{static_cast<PanelKind>(*idx), *inst};
}

std::expected<PanelId, kit::JsonError> read_panel_kind_value(const kit::JsonValue& v, kit::JsonSource src) {
  if (v.is_string()) {
    const std::string& s = v.as_string();
    // A bare "Chart" is refused: a chart without its id names no chart.
    for (uint32_t i = 1; i < kPanelKindCount; ++i) {
      if (kStoredNames[i] == s) return PanelId{static_cast<PanelKind>(i), 0};
    }
    return std::unexpected(kit::custom_error(v, src, "unknown panel variant: " + s));
  }
  if (v.is_object()) {
    auto tag = kit::read_enum_tag(v, src);
    if (!tag) return std::unexpected(std::move(tag.error()));
    return panel_kind_variant_id(tag->name, *tag->data, v, src);
  }
  return std::unexpected(kit::invalid_type(v, src, "string or map"));
}

std::expected<PanelId, kit::JsonError> json_decode(std::type_identity<PanelId>, const kit::JsonValue& v,
                                                   kit::JsonSource src) {
  return read_panel_kind_value(v, src);
}

}  // namespace korvane::docking
