/*
 * Collects how long chart layers take to draw and turns that into smoothed figures and text rows.
 * Within a frame the counters are reset, then filled by the take and add functions, then blended
 * into running averages by frame_profile_smooth. The summary and the rows read only those
 * averages, so they change gradually rather than jumping with each frame. The frame rate is
 * smoothed in the same way but keeps its state in the caller's variables.
 */
#include "korvane-app/app/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/drawing_tools/drawing_ui_state.h"
#include "korvane-core/kit/saturating_cast.h"

namespace korvane::app {

namespace {

constexpr std::uint32_t kStatsMax = std::numeric_limits<std::uint32_t>::max();

// Adds in 64 bits and then clamps, so a counter sticks at its maximum instead of wrapping to a
// small number: 4294967290 + 10 gives 4294967295.
std::uint32_t stats_sat_add(std::uint32_t a, std::uint64_t b) {
  std::uint64_t s = std::uint64_t{a} + b;
  return s > kStatsMax ? kStatsMax : static_cast<std::uint32_t>(s);
}

// The new value weighs one tenth: 1000 followed by a frame of 2000 becomes 900 + 200 = 1100.
void smooth(std::uint32_t& smoothed, std::uint32_t value) {
  float v = static_cast<float>(smoothed) * 0.9f + static_cast<float>(value) * 0.1f;
  smoothed = kit::saturating_cast<std::uint32_t>(v);
}

}  // namespace

// Clears only the current frame's counters. The smoothed fields must survive, as they carry the
// average from frame to frame.
void frame_profile_reset(FrameProfile& p) {
  p.indicators_us = p.overlays_us = p.drawings_us = 0;
  p.cache_hits = p.cache_misses = 0;
  p.charts = 0;
}

void frame_profile_add_us(std::uint32_t& field, std::chrono::nanoseconds elapsed) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  auto ns = (elapsed - secs).count();
  // A negative duration cast to unsigned would become a huge number, so it is ignored.
  if (elapsed.count() < 0) return;
  // 1.5 s becomes 1,000,000 + 500,000 microseconds. Anything below a whole microsecond is dropped,
  // so 999 ns adds nothing.
  std::uint64_t us = static_cast<std::uint64_t>(secs.count()) * 1'000'000u + static_cast<std::uint64_t>(ns) / 1000u;
  field = stats_sat_add(field, us);
}

// Reads the counters and zeroes them in one step, so time already taken is not counted again on
// the next call. Calls for several charts add up in the same profile.
void frame_profile_take_drawing_counts(FrameProfile& p, chart::drawing_tools::DrawingUiState& ui) {
  frame_profile_add_us(p.drawings_us, std::exchange(ui.layer_time, std::chrono::nanoseconds{0}));
  p.charts = stats_sat_add(p.charts, std::exchange(ui.layer_runs, 0u));
}

void frame_profile_take_chart_times(FrameProfile& p, chart::ChartViewState& view) {
  frame_profile_add_us(p.indicators_us, std::exchange(view.indicators_time, std::chrono::nanoseconds{0}));
  frame_profile_add_us(p.overlays_us, std::exchange(view.overlays_time, std::chrono::nanoseconds{0}));
}

void frame_profile_add_bake_counts(FrameProfile& p, std::uint32_t reused, std::uint32_t rebuilt) {
  p.cache_hits = stats_sat_add(p.cache_hits, reused);
  p.cache_misses = stats_sat_add(p.cache_misses, rebuilt);
}

// Call once per frame, after all counts are in and before the next reset; a second call would
// weigh the same frame twice.
void frame_profile_smooth(FrameProfile& p) {
  smooth(p.smoothed_indicators_us, p.indicators_us);
  smooth(p.smoothed_overlays_us, p.overlays_us);
  smooth(p.smoothed_drawings_us, p.drawings_us);
  // Counts are averaged without rounding, because small ones would vanish: a single hit after none
  // gives 0.1.
  p.smoothed_cache_hits = p.smoothed_cache_hits * 0.9f + static_cast<float>(p.cache_hits) * 0.1f;
  p.smoothed_cache_misses = p.smoothed_cache_misses * 0.9f + static_cast<float>(p.cache_misses) * 0.1f;
  p.smoothed_charts = p.smoothed_charts * 0.9f + static_cast<float>(p.charts) * 0.1f;
}

FrameProfileSummary frame_profile_summary(const FrameProfile& p) {
  FrameProfileSummary s;
  s.charts = kit::saturating_cast<std::uint32_t>(std::round(p.smoothed_charts));
  s.total_us = stats_sat_add(stats_sat_add(p.smoothed_indicators_us, p.smoothed_overlays_us), p.smoothed_drawings_us);
  s.total_ms = static_cast<float>(s.total_us) / 1000.0f;
  // With 6000 us in total and 3 charts this is 2.0 ms. An average below half a chart rounds to 0,
  // and the guard then avoids dividing by it.
  s.per_chart_ms = s.charts == 0 ? 0.0f : s.total_ms / static_cast<float>(s.charts);
  const float painted = p.smoothed_cache_hits + p.smoothed_cache_misses;
  // 30 hits and 10 misses give 0.75; with no lookups the rate is 0 rather than NaN.
  s.cache_hit_rate = painted <= 0.0f ? 0.0f : p.smoothed_cache_hits / painted;
  return s;
}

std::vector<std::string> frame_profile_rows(const FrameProfile& p) {
  const FrameProfileSummary s = frame_profile_summary(p);
  std::vector<std::string> rows{fmt::format("charts:    {}", s.charts)};
  const std::pair<const char*, std::uint32_t> layers[] = {{"indicators", p.smoothed_indicators_us},
                                                          {"overlays  ", p.smoothed_overlays_us},
                                                          {"drawings  ", p.smoothed_drawings_us}};
  for (const auto& [label, us] : layers) {
    // A layer with 3000 of 6000 us shows 50.0%.
    const float share = s.total_us == 0 ? 0.0f : static_cast<float>(us) * 100.0f / static_cast<float>(s.total_us);
    rows.push_back(fmt::format("{:10} {:6.2f} ms   {:4.1f}%", label, static_cast<float>(us) / 1000.0f, share));
  }
  // Rounded before adding, so the percentage agrees with the two whole numbers printed beside it.
  const auto hits = kit::saturating_cast<std::uint32_t>(std::round(p.smoothed_cache_hits));
  const auto lookups = stats_sat_add(hits, kit::saturating_cast<std::uint32_t>(std::round(p.smoothed_cache_misses)));
  // The cache row is left out when there were no lookups, which also avoids a division by zero.
  if (lookups > 0)
    rows.push_back(fmt::format("  \u2514 cache    {:>3}/{:<3}    {:4.1f}%", hits, lookups,
                               static_cast<float>(hits) * 100.0f / static_cast<float>(lookups)));
  rows.push_back(fmt::format("total      {:6.2f} ms", s.total_ms));
  rows.push_back(fmt::format("per chart  {:6.2f} ms", s.per_chart_ms));
  return rows;
}

void update_frame_rate(float& fps_smoothed, std::optional<std::chrono::steady_clock::time_point>& previous,
                       std::chrono::steady_clock::time_point now) {
  // The first call has nothing to measure against and only stores the time.
  if (previous) {
    float dt = 0.0f;
    if (now >= *previous) {
      auto d = now - *previous;
      auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
      dt = static_cast<float>(secs.count()) +
           static_cast<float>(std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs).count()) / 1e9f;
    }
    // The floor of 1/240 s limits one frame's contribution to 240 fps and covers a dt of zero.
    // From 60 fps, a frame of 1/30 s gives 54 + 3 = 57.
    fps_smoothed = fps_smoothed * 0.9f + (1.0f / std::max(dt, 1.0f / 240.0f)) * 0.1f;
  }
  previous = now;
}

}  // namespace korvane::app
