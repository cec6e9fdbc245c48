#pragma once
// Candle history of the charts: the per-frame scheduling of fetches (load, older page, date
// range, comparison symbols), the fetch task, and the intake of its results and notices.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/app/task_messages.h"

namespace korvane::app {

struct App;

inline constexpr std::size_t kMaxHistoryBars = 200000;
inline constexpr std::chrono::seconds kTimeframeCacheAge{300};
inline constexpr std::chrono::seconds kHistoryRetryWait{30};

struct HistoryFetchRequest {
  std::optional<std::int64_t> end;
  std::string symbol;
  HistoryTarget target;
  market::Timeframe timeframe;
  std::uint64_t limit = 0;
  ChartId chart_id = 0;
  bool older = false, shared = false, cache = false, overlay = false;
};

// The frame's requests, with older-page ends filled in; the chart flags are updated.
std::vector<HistoryFetchRequest> build_history_requests(App& app, std::chrono::steady_clock::time_point now);
// Builds the requests and starts one fetch task per request whose symbol a feed serves.
void schedule_history_fetches(App& app, std::chrono::steady_clock::time_point now);

// Takes what the history fetch jobs reported since the last frame: the notices of failed
// fetches first, then the candles.
void drain_history_jobs(App& app, std::chrono::steady_clock::time_point now);
// One notice and one result, as the drain applies them.
void apply_chart_notice(App& app, ChartNotice notice, std::chrono::steady_clock::time_point now);
void apply_history_result(App& app, HistoryResult result, std::chrono::steady_clock::time_point now);

// M1 charts that show their symbol's shared series follow its history load: "Loading" while it
// loads, its failure as the chart's notice; an empty series whose load failed is asked again
// through the chart's own request once the chart's retry time has come.
void follow_shared_history_loads(App& app, std::chrono::steady_clock::time_point now);

// "YYYY-MM-DD" as midnight UTC in ms.
std::optional<std::int64_t> parse_ymd_ms(std::string_view text);

}  // namespace korvane::app
