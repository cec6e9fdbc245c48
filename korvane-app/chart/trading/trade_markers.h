#pragma once
// Closed paper trades of the chart symbol over the candles: entry and exit triangles, a dashed
// connector and the realised P&L above the exit.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-core/trading/sim/account.h"

struct ImDrawList;

namespace korvane::ui {
struct ThemeColors;
}

namespace korvane::chart {

// The last bar opening at or before t; none when t is before the first bar.
std::optional<std::uint64_t> trade_marker_bar(std::span<const std::int64_t> bar_times, std::int64_t t);

// Where a trade is drawn: the entry and exit points; none when it is skipped.
struct TradeMarkerPlace {
  Point entry, exit;
};
std::optional<TradeMarkerPlace> trade_marker_place(const Rect& plot, const ChartViewport& v,
                                                   std::span<const std::int64_t> bar_times,
                                                   const trading::ClosedTrade& t);

void draw_trade_markers(ImDrawList* dl, const Rect& plot, const ChartViewport& v, std::string_view symbol,
                        const trading::SimAccount& account, std::span<const std::int64_t> bar_times,
                        const ui::ThemeColors& theme);

}  // namespace korvane::chart
