#pragma once
// Heatmap backfill: a chart imports one past day of order-book snapshots into its symbol's
// live heatmap and heatmap log.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/app/task_messages.h"
#include "korvane-core/feed/tardis.h"

namespace korvane::app {

struct App;

// "YYYY-MM-DD" (blanks around it allowed, a leading "+" on each part), year 1970..2100,
// month 1..12, day 1..31.
std::optional<feed::TardisDate> parse_backfill_date(std::string_view text);

// Checks the chart's backfill settings and starts the download; never waits.
void start_tardis_backfill(App& app, ChartId chart_id);
// Starts every requested backfill and takes in the finished ones.
void run_heatmap_backfills(App& app);
// The chart's status line for a result.
std::string backfill_status_text(const BackfillResult& result);

}  // namespace korvane::app
