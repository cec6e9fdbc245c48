#include "korvane-app/docking/panel_id.h"

#include <array>
#include <string>

namespace korvane::docking {
namespace {

struct KindNames {
  std::string_view stored;
  std::string_view title;
  std::string_view display;
};

constexpr std::array<KindNames, kPanelKindCount> kNames{{
    {"Chart", "Chart", "Chart"},
    {"OrderBook", "Order Book", "Order Book"},
    {"Dom", "DOM", "DOM / Ladder"},
    {"Tape", "Time & Sales", "Time & Sales"},
    {"Watchlist", "Watchlist", "Watchlist"},
    {"OrderEntry", "Order Entry", "Order Entry"},
    {"Positions", "Positions", "Positions"},
    {"History", "History", "Trade History"},
    {"Account", "Account", "Account"},
    {"Metrics", "Metrics", "Trade Metrics"},
    {"Alerts", "Alerts", "Alerts"},
    {"Stocks", "Stocks", "Stocks"},
    {"QuickTrade", "Quick Trade", "Quick Trade"},
    {"OrderTicket", "Order Ticket", "Order Ticket"},
    {"MarketMovers", "Market Movers", "Market Movers"},
    {"Journal", "Journal", "Journal"},
    {"OrderFlowDelta", "Order Flow Delta", "Order Flow Delta"},
    {"VolumeProfile", "Volume Profile", "Volume Profile"},
    {"WorkingOrders", "Working Orders", "Working Orders"},
    {"Activity", "Activity", "Activity"},
    {"SectorHeatmap", "Sector Heatmap", "Sector Heatmap"},
    {"Screener", "Screener", "Screener"},
    {"News", "News", "News"},
    {"EconomicCalendar", "Economic Calendar", "Economic Calendar"},
}};

constexpr std::array<std::string_view, 5> kTaggedNames{"Chart", "OrderBook", "Dom", "Tape", "Watchlist"};

const KindNames* names_of(PanelKind k) {
  const auto i = static_cast<uint32_t>(k);
  return i < kPanelKindCount ? &kNames[i] : nullptr;
}

}  // namespace

std::string_view panel_stored_name(PanelKind k) {
  const KindNames* n = names_of(k);
  return n ? n->stored : std::string_view{};
}
std::string_view panel_display_name(PanelKind k) {
  const KindNames* n = names_of(k);
  return n ? n->display : std::string_view{};
}
std::string_view panel_english_title(PanelKind k) {
  const KindNames* n = names_of(k);
  return n ? n->title : std::string_view{};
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
      if (kNames[i].stored == s) return PanelId{static_cast<PanelKind>(i), 0};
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
