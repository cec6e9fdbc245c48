#pragma once
// Theme, language and the transient texts the status bar and notices show, with the frame
// statistics and the monotonic instants the frame update times itself by.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "korvane-app/app/frame_stats.h"
#include "korvane-app/panels/services.h"
#include "korvane-app/panels/window_states.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::app {

using MonoInstant = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kStatusLineShown{4};

struct StatusLine {
  std::string text;
  MonoInstant set_at{};
};

struct UiState {
  ui::ThemeColors theme;
  ui::Language language = ui::Language::English;
  std::optional<StatusLine> status_line;

  FrameProfile frame_profile;
  float fps_smoothed = 60.0f;
  std::optional<MonoInstant> fps_frame_instant;
  std::optional<MonoInstant> last_frame_instant;
  bool has_gpu_render_state = false;

  // The tool windows' own states by panel, and what their bodies may read.
  panels::WindowStates window_states;
  panels::Services panel_services;
  std::shared_ptr<const panels::MarketView> market_view;
  // What the chart window reads and changes of the App; the panel services point at it.
  std::shared_ptr<windows::ChartServices> chart_services;
  // The vendor runtime the panel services point at (none without a vendor key or relay).
  std::shared_ptr<const twelvedata::TwelvedataRuntime> vendor_runtime;
  // The vendor's catalogs and search hits that the charts' symbol search and the instrument
  // catalog window share; made with the vendor runtime.
  std::shared_ptr<twelvedata::VendorCatalogHandles> vendor_catalogs;
};

void set_status_line(UiState& ui, std::string text, MonoInstant now);
// The status text while it is shown, else nothing.
const std::string* visible_status_line(const UiState& ui, MonoInstant now);

}  // namespace korvane::app
