#pragma once
// What the chart window needs of the terminal beyond a tool window's services: every chart
// window's state (linked charts change each other), the per-chart caches, the GPU hand-off, the
// templates, the link groups and the market's depth and tape buffers; and the App's hooks for
// what a chart changes at once, in the order of its draw (status line, full screen). The App
// fills it once; the pointers stay valid for the App's life.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/display_series.h"
#include "korvane-app/chart/upkeep.h"
#include "korvane-app/docking/panel_id.h"
#include "korvane-app/market/chart_window.h"

namespace korvane::chart {
class ChartGpu;
}

namespace korvane::chart::settings {
struct ChartTemplateStore;
}

namespace korvane::linking {
struct LinkState;
}

namespace korvane::ui {
struct ThemeColors;
}

namespace korvane::live_market {
struct MarketState;
}

namespace korvane::windows {

// What a chart's drawing keeps between frames beside its window state: its display-series
// snapshot and its sweep detector with how far it has read the symbol's trade tape.
struct ChartCaches {
  chart::SnapshotCache snapshot;
  chart::SweepFeed sweeps;
};

struct ChartServices {
  live_market::ChartWindows* windows = nullptr;
  // Per chart; entries of closed charts are dropped at frame start.
  std::map<live_market::ChartId, ChartCaches>* caches = nullptr;
  chart::AssetClassPrefsMap* asset_prefs = nullptr;
  chart::ChartGpu* gpu = nullptr;
  chart::settings::ChartTemplateStore* templates = nullptr;
  const live_market::MarketState* market = nullptr;
  linking::LinkState* links = nullptr;
  // The theme the toolbar's editor and the templates change in place.
  ui::ThemeColors* theme = nullptr;
  std::function<void(std::string)> set_status_line;
  // The application's default order quantity (the chart menu's orders).
  std::function<double()> default_order_quantity;
  // Whether the panel is the full-screen panel of the workspace being drawn; and the toggle.
  std::function<bool(const docking::PanelId&)> is_fullscreen;
  std::function<void(const docking::PanelId&)> toggle_fullscreen;
};

}  // namespace korvane::windows
