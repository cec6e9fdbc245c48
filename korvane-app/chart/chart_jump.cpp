#include "korvane-app/chart/chart_jump.h"

#include <algorithm>

#include "korvane-app/chart/viewport.h"

namespace korvane::chart {

namespace {

JumpOutcome jump_to(ChartViewState& st, const market::CandleSeries& s, std::int64_t time_ms) {
  // A chart switching symbol has released its series; the first page lands first.
  if (s.empty() || st.history_loading) return JumpOutcome::Waiting;
  std::optional<std::uint64_t> index = bar_containing(s, time_ms);
  if (!index) {
    if (st.history_request) return JumpOutcome::Waiting;  // the older page is not asked for yet
    // Ask once per oldest bar: a page that brought nothing older ends the search, so a history
    // that stops (or is capped) never keeps the chart asking.
    const std::int64_t oldest = s.time.front();
    const bool nothing_older = st.jump_asked_oldest && *st.jump_asked_oldest <= oldest;
    if (!st.history_exhausted && !nothing_older) {
      st.jump_asked_oldest = oldest;
      st.history_request = true;
      st.auto_scroll = false;
      return JumpOutcome::Waiting;
    }
  }
  ChartViewport& v = st.viewport;
  set_scroll_position(v, static_cast<double>(centred_first_index(index.value_or(0), v.visible_count)));
  st.auto_scroll = false;
  st.jump_asked_oldest.reset();
  return index ? JumpOutcome::Landed : JumpOutcome::BeforeHistory;
}

}  // namespace

std::uint64_t centred_first_index(std::uint64_t index, std::uint64_t visible) {
  const std::uint64_t half = visible / 2;
  return index > half ? index - half : 0;
}

std::optional<std::uint64_t> bar_containing(const market::CandleSeries& s, std::int64_t time_ms) {
  const auto after = std::upper_bound(s.time.begin(), s.time.end(), time_ms);
  if (after == s.time.begin()) return std::nullopt;
  return static_cast<std::uint64_t>(after - s.time.begin()) - 1;
}

JumpOutcome apply_pending_jumps(ChartViewState& st, const market::CandleSeries& s) {
  JumpOutcome out = JumpOutcome::None;
  for (std::optional<std::int64_t>* request : {&st.pending_jump_ms, &st.pending_focus_time}) {
    if (!*request) continue;
    out = jump_to(st, s, **request);
    if (out == JumpOutcome::Waiting) return out;
    request->reset();
  }
  return out;
}

}  // namespace korvane::chart
