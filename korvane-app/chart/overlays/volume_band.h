// The volume band along the bottom of the price pane, the divider that resizes it and the
// word mark in the pane's bottom left corner.
#pragma once

#include <optional>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-core/market/candle_series.h"

struct ImDrawList;

namespace korvane::ui {
struct ThemeColors;
}

namespace korvane::chart {

struct PanelFrame;

// The heights the band may take in a price pane of height h; none when it has no room.
struct BandLimits {
  float lower = 0, upper = 0;
};
std::optional<BandLimits> volume_band_limits(float h);
// The band's height this frame (0: no band): the stored height kept within the limits.
float volume_band_height(float h, bool show_volume, float stored);
// The stored height after the divider moved by dy (down is positive: the band shrinks).
float volume_band_drag(float stored, float dy, BandLimits limits);

// Half-width and opacity factor of the volume bars at a bar spacing.
struct VolumeBarStyle {
  float half_width = 0, opacity = 1;
};
VolumeBarStyle volume_bar_style(float spacing);

struct VolumeBar {
  float x0, x1, y0, y1;  // y0 above y1
  bool bull;
};
// The bars of the visible range inside the band (bottom band_h points of the plot).
std::vector<VolumeBar> volume_band_bars(Rect plot, const market::CandleSeries& s, const ChartViewport& v, float band_h);

// The bars of a heatmap chart's strip: x by time over the window [from, to], each bar of
// duration bar_ms that overlaps it.
std::vector<VolumeBar> heatmap_volume_bars(Rect plot, const market::CandleSeries& s, std::int64_t bar_ms,
                                           std::int64_t from, std::int64_t to, float band_h);

void draw_volume_band(ImDrawList* dl, Rect plot, const market::CandleSeries& s, const ChartViewport& v, float band_h,
                      const ui::ThemeColors& theme);

// The divider's interaction, registered before the plot's own so that it wins the pointer.
// Returns the band height of the frame.
float volume_band_divider(PanelFrame& f);
// Band and word mark, painted after the chart image.
void draw_volume_band_layer(PanelFrame& f, float band_h);

}  // namespace korvane::chart
