// A chart's jump to a moment (an alert's fire time, a headline's publish time): the bar that
// contains the time is centred once the chart has its bars; a time before the loaded history
// asks for older pages until it is covered or the history ends.
#pragma once

#include <cstdint>
#include <optional>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-core/market/candle_series.h"

namespace korvane::chart {

enum class JumpOutcome : std::uint8_t {
  None,           // no jump asked
  Waiting,        // no bars yet, a load running, or older history asked for
  Landed,         // centred on the bar containing the time
  BeforeHistory,  // the history ends after the time: the oldest bar is shown
};

// The first visible bar that centres `index`: index - visible / 2, not below 0.
std::uint64_t centred_first_index(std::uint64_t index, std::uint64_t visible);
// The bar containing `time_ms`: the last bar that opens at or before it (the newest for a time
// in the future); none when the time lies before the first bar or there are no bars.
std::optional<std::uint64_t> bar_containing(const market::CandleSeries& s, std::int64_t time_ms);

// Run after the viewport's update of the frame (so the first fit to the newest bar never wins
// over it): takes `pending_jump_ms`, then `pending_focus_time`. A request stays while it waits.
JumpOutcome apply_pending_jumps(ChartViewState& st, const market::CandleSeries& s);

}  // namespace korvane::chart
