#pragma once
// Frame statistics: the smoothed frame rate of the status bar and the chart-drawing profile
// behind the "Frame profile" overlay.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::chart {
struct ChartViewState;
}
namespace korvane::chart::drawing_tools {
struct DrawingUiState;
}

namespace korvane::app {

struct FrameProfile {
  // Filled by the chart panel while it draws, zeroed at every frame start.
  std::uint32_t indicators_us = 0;
  std::uint32_t overlays_us = 0;
  std::uint32_t drawings_us = 0;
  std::uint32_t cache_hits = 0;
  std::uint32_t cache_misses = 0;
  // Exponentially smoothed values of the five counters above.
  std::uint32_t smoothed_indicators_us = 0;
  std::uint32_t smoothed_overlays_us = 0;
  std::uint32_t smoothed_drawings_us = 0;
  // Floats: a few counts a frame smoothed in integers truncate to 0 for ever.
  float smoothed_cache_hits = 0;
  float smoothed_cache_misses = 0;
  std::uint32_t charts = 0;
  float smoothed_charts = 0;
  bool visible = false;
};

void frame_profile_reset(FrameProfile& p);
// Saturating adds for the chart panel.
void frame_profile_add_us(std::uint32_t& field, std::chrono::nanoseconds elapsed);
// Moves a chart's drawing-layer counters (time, runs) into this frame's profile and zeroes them
// there.
void frame_profile_take_drawing_counts(FrameProfile& p, chart::drawing_tools::DrawingUiState& ui);
// The same for the time a chart spent on its indicators and its overlays.
void frame_profile_take_chart_times(FrameProfile& p, chart::ChartViewState& view);
// The charts whose baked base layers were reused (hits) and rebuilt (misses).
void frame_profile_add_bake_counts(FrameProfile& p, std::uint32_t reused, std::uint32_t rebuilt);
// Smooths the counters of this frame into the smoothed fields.
void frame_profile_smooth(FrameProfile& p);

struct FrameProfileSummary {
  std::uint32_t charts = 0;
  std::uint32_t total_us = 0;
  float total_ms = 0;
  float per_chart_ms = 0;    // 0 when no chart was drawn
  float cache_hit_rate = 0;  // 0..1; 0 when nothing was baked or reused
};
FrameProfileSummary frame_profile_summary(const FrameProfile& p);
// The overlay's chart lines: the chart count, one line per layer with its time and share, the
// paint cache when it was asked, then the total and the time per chart (always the last two).
std::vector<std::string> frame_profile_rows(const FrameProfile& p);

// fps <- fps * 0.9 + (1 / max(dt, 1/240)) * 0.1; the first frame has no previous reading and
// leaves fps alone.
void update_frame_rate(float& fps_smoothed, std::optional<std::chrono::steady_clock::time_point>& previous,
                       std::chrono::steady_clock::time_point now);

}  // namespace korvane::app
