#pragma once
// What windows may read besides the market: one pointer per subsystem, owned by the App and
// valid for the draw. A window reads through these and writes only requests.
//
// The chart window alone also changes three App records in place, through its own services
// (windows/chart/chart_services.h), because what it changes must show in the same draw:
// - the theme: the toolbar's theme editor shows each edit while it is dragged, and a chart
//   template applied brings its colours;
// - the chart templates: saved, renamed and removed by the template dialogs and menu, which
//   no other window reads;
// - the link record's group members: a chart joining or leaving a link group, which the linked
//   charts drawn after it in the frame read.
// Beside these it keeps every chart's window state (its own, and the drawings it shares with its
// linked charts); orders, alerts and linked view changes are requests, and the status line and
// full screen go through the App's hooks in those services.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane::kit {
class Clock;
}

namespace korvane::state {
struct SettingsSnapshot;
}

namespace korvane::alerts {
struct AlertStore;
}

namespace korvane::linking {
struct LinkState;
}

namespace korvane::windows {
struct PaperTrading;
struct MarketOverviewData;
struct ChartServices;
}  // namespace korvane::windows

namespace korvane::twelvedata {
struct TwelvedataRuntime;
struct VendorCatalogHandles;
}  // namespace korvane::twelvedata

namespace korvane::panels {

class MarketView;

struct Services {
  const kit::Clock* clock = nullptr;
  const MarketView* market = nullptr;
  // The paper account and the outcomes of the trading windows' orders.
  const windows::PaperTrading* trading = nullptr;
  // The user's alerts; changed only through the alert requests.
  const alerts::AlertStore* alerts = nullptr;
  // The economic calendar's events and the order events; changed only through requests.
  const windows::MarketOverviewData* overview = nullptr;
  // The settings as last read or stored, for windows that keep settings across restarts.
  const state::SettingsSnapshot* saved_settings = nullptr;
  // The link groups and the panels' pinned symbols; changed only through requests.
  const linking::LinkState* links = nullptr;
  // The symbol of the active chart, when there is one.
  std::function<std::optional<std::string>()> active_chart_symbol;
  // The symbol of every chart window.
  std::function<std::vector<std::string>()> chart_symbols;
  // Starts fetching the exchanges' instrument lists (the symbol choosers call it while they are
  // open); does nothing without a runtime or once the lists are in.
  std::function<void()> fetch_exchange_lists;
  // The stock-data vendor's runtime; null when no vendor key or relay is configured.
  const twelvedata::TwelvedataRuntime* vendor = nullptr;
  // The vendor's catalogs and search hits, shared by every symbol chooser; null without a vendor.
  const twelvedata::VendorCatalogHandles* vendor_catalogs = nullptr;
  // What the chart window alone reads and changes (windows/chart/chart_services.h).
  const windows::ChartServices* chart = nullptr;
};

}  // namespace korvane::panels
