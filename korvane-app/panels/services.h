#pragma once
// What windows may read besides the market: one pointer per subsystem, owned by the App and
// valid for the draw. A window reads through these and writes only requests.
#include <functional>
#include <optional>
#include <string>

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
  // The stock-data vendor's runtime; null when no vendor key or relay is configured.
  const twelvedata::TwelvedataRuntime* vendor = nullptr;
  // The vendor's catalogs and search hits, shared by every symbol chooser; null without a vendor.
  const twelvedata::VendorCatalogHandles* vendor_catalogs = nullptr;
  // What the chart window alone reads and changes (windows/chart/chart_services.h).
  const windows::ChartServices* chart = nullptr;
};

}  // namespace korvane::panels
