#include "korvane-app/registry/panel_registry.h"

#include <array>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/windows/account/account_panel.h"
#include "korvane-app/windows/activity/activity_panel.h"
#include "korvane-app/windows/alerts/alerts_panel.h"
#include "korvane-app/windows/dom/dom_panel.h"
#include "korvane-app/windows/economic_calendar/calendar_panel.h"
#include "korvane-app/windows/history/history_panel.h"
#include "korvane-app/windows/instrument_catalog/instrument_catalog_panel.h"
#include "korvane-app/windows/journal/journal_panel.h"
#include "korvane-app/windows/market_movers/market_movers_panel.h"
#include "korvane-app/windows/metrics/metrics_panel.h"
#include "korvane-app/windows/news/news_panel.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-app/windows/order_entry/order_entry_panel.h"
#include "korvane-app/windows/order_flow_delta/delta_panel.h"
#include "korvane-app/windows/order_ticket/order_ticket_panel.h"
#include "korvane-app/windows/positions/positions_panel.h"
#include "korvane-app/windows/quick_trade/quick_trade_panel.h"
#include "korvane-app/windows/screener/screener_panel.h"
#include "korvane-app/windows/sector_heatmap/sector_heatmap_panel.h"
#include "korvane-app/windows/stocks/stocks_panel.h"
#include "korvane-app/windows/tape/tape_panel.h"
#include "korvane-app/windows/volume_profile/volume_profile_panel.h"
#include "korvane-app/windows/watchlist/watchlist_panel.h"
#include "korvane-app/windows/working_orders/working_orders_panel.h"

namespace korvane::panels {
namespace {

using K = docking::PanelKind;
using G = MenuGroup;

// In kind order: row i describes PanelKind i.
constexpr std::array<PanelRow, docking::kPanelKindCount> kRows{{
    {K::Chart, "Chart", 88, "Chart", true, G::Charts, nullptr},
    {K::OrderBook, "OrderBook", 89, "Order Book", true, G::OrderFlow, windows::draw_order_book_panel},
    {K::Dom, "Dom", 90, "DOM", true, G::OrderFlow, windows::draw_dom_panel},
    {K::Tape, "Tape", 91, "Time & Sales", true, G::OrderFlow, windows::draw_tape_panel},
    {K::Watchlist, "Watchlist", 92, "Watchlist", true, G::Market, windows::draw_watchlist_panel},
    {K::OrderEntry, "OrderEntry", 0, "Order Entry", false, G::Trading, windows::draw_order_entry_panel},
    {K::Positions, "Positions", 93, "Positions", false, G::Trading, windows::draw_positions_panel},
    {K::History, "History", 94, "History", false, G::Trading, windows::draw_history_panel},
    {K::Account, "Account", 36, "Account", false, G::Account, windows::draw_account_panel},
    {K::Metrics, "Metrics", 97, "Metrics", false, G::Account, windows::draw_metrics_panel},
    {K::Alerts, "Alerts", 95, "Alerts", false, G::Tools, windows::draw_alerts_panel},
    {K::Stocks, "Stocks", 0, "Stocks", false, G::Market, windows::draw_stocks_panel},
    {K::QuickTrade, "QuickTrade", 0, "Quick Trade", false, G::Trading, windows::draw_quick_trade_panel},
    {K::OrderTicket, "OrderTicket", 0, "Order Ticket", false, G::Trading, windows::draw_order_ticket_panel},
    {K::MarketMovers, "MarketMovers", 0, "Market Movers", false, G::Market, windows::draw_market_movers_panel},
    {K::Journal, "Journal", 96, "Journal", false, G::Account, windows::draw_journal_panel},
    {K::OrderFlowDelta, "OrderFlowDelta", 101, "Order Flow Delta", false, G::OrderFlow, windows::draw_delta_panel},
    {K::VolumeProfile, "VolumeProfile", 100, "Volume Profile", false, G::OrderFlow, windows::draw_volume_profile_panel},
    {K::WorkingOrders, "WorkingOrders", 98, "Working Orders", false, G::Trading, windows::draw_working_orders_panel},
    {K::Activity, "Activity", 99, "Activity", false, G::Trading, windows::draw_activity_panel},
    {K::SectorHeatmap, "SectorHeatmap", 0, "Sector Heatmap", false, G::Market, windows::draw_sector_heatmap_panel},
    {K::Screener, "Screener", 0, "Screener", false, G::Market, windows::draw_screener_panel},
    {K::News, "News", 0, "News", false, G::Market, windows::draw_news_panel},
    {K::EconomicCalendar, "EconomicCalendar", 1550, "Economic Calendar", false, G::Market,
     windows::draw_economic_calendar_panel},
    {K::InstrumentCatalog, "InstrumentCatalog", 7450, "Instrument Catalog", false, G::Market,
     windows::draw_instrument_catalog_panel},
}};

constexpr bool rows_in_kind_order() {
  for (std::size_t i = 0; i < kRows.size(); ++i)
    if (static_cast<std::size_t>(kRows[i].kind) != i) return false;
  return true;
}
static_assert(rows_in_kind_order());

// The dock's stored form carries an instance exactly for the kinds that may be open several times.
constexpr bool instances_follow_the_dock() {
  for (const PanelRow& row : kRows)
    if (row.multiple != docking::has_instance(row.kind)) return false;
  return true;
}
static_assert(instances_follow_the_dock());

// The English display names of menus and floating windows, where they differ from the title.
constexpr std::string_view display_name_override(K kind) {
  switch (kind) {
    case K::Dom:
      return "DOM / Ladder";
    case K::History:
      return "Trade History";
    case K::Metrics:
      return "Trade Metrics";
    default:
      return {};
  }
}

constexpr PanelRow kNoRow{K::None, "", 0, "", false, G::Tools, nullptr};

}  // namespace

std::span<const PanelRow> panel_rows() { return kRows; }

const PanelRow& panel_row(docking::PanelKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < kRows.size() ? kRows[i] : kNoRow;
}

std::string_view panel_display_name(docking::PanelKind kind) {
  const std::string_view name = display_name_override(kind);
  return name.empty() ? panel_row(kind).english_title : name;
}

bool panel_multiple(docking::PanelKind kind) { return panel_row(kind).multiple; }

std::string_view panel_title(docking::PanelKind kind, ui::Language lang) {
  const PanelRow& row = panel_row(kind);
  // DOM reads "DOM" in every language but Arabic.
  if (row.title_key == 0 || (kind == K::Dom && lang != ui::Language::Arabic)) return row.english_title;
  return ui::tr(ui::TextKey{row.title_key}, lang);
}

}  // namespace korvane::panels
