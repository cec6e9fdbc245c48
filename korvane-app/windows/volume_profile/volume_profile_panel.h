#pragma once
// The Volume Profile panel: the volume of the panel's symbol's one-minute candles over price,
// with the point of control and the 70 % value area.
#include <cstdint>
#include <string>

#include "korvane-app/panels/panel_context.h"
#include "korvane-core/chart_types/volume_profile.h"
#include "korvane-core/market/candle_series.h"

namespace korvane::windows {

enum class VolumeProfileRange : std::uint8_t { VisibleRange = 0, Session = 1 };

struct VolumeProfilePanelState {
  float tick_size = 10.0f;
  VolumeProfileRange range = VolumeProfileRange::VisibleRange;
  bool show_poc = true;
  bool show_value_area = true;
  std::string subscribed;
};

// Each candle's whole volume at its typical price, buy side when it closed at or above its open;
// Session takes the last 390 candles.
chart_types::VolumeProfile panel_volume_profile(const market::CandleSeries& series, float tick_size,
                                                VolumeProfileRange range);

void draw_volume_profile_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
