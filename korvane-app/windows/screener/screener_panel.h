#pragma once
// The Screener panel: universe picker, filter editor, Run and CSV controls, status line and the
// results table. The scan itself runs on the task runtime (the apply step starts it); the
// panel reads what it writes every frame.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/windows/screener/screener_model.h"
#include "korvane-app/windows/screener/screener_runner.h"

namespace korvane::windows {

struct ScreenerState {
  ScreenerFilters filters;
  std::optional<std::string> clicked_symbol;
  ScreenerShared shared;
  // The running scan, and the end of the last one that ran through.
  kit::JobSlot<ScreenerScanEnd> scan;
  std::optional<ScreenerScanEnd> last_scan;
  // Why the last CSV export failed; cleared by one that succeeds.
  std::optional<std::string> export_error;
  // The saved section last read and the filters as last read or stored.
  std::optional<kit::JsonValue> saved_seen;
  std::optional<ScreenerFilters> saved_filters;
  // The shown rows, rebuilt only when the results or the filters changed.
  ScreenerTable table;
};

// Start a scan with this input for the window's job; without a vendor runtime the apply step
// fails the job with "Twelvedata API not configured." instead.
struct StartScreenerScan {
  ScreenerScanInput input;
  kit::JobReporter<ScreenerScanEnd> job;
};
// A ticker clicked in the results: to the charts of the screener's group, else a new chart.
struct PickScreenerSymbol {
  std::string symbol;
};

inline constexpr const char* kScreenerNotConfigured = "Twelvedata API not configured.";

// One condition row: enable box, metric, operator, value(s) and "×" (records `i` in `remove`).
void screener_filter_row_editor(ScreenerCondition& c, std::size_t i, std::optional<std::size_t>& remove);
// Choosing a metric resets the operator to ">" with its default; choosing "between" keeps the
// first number as the lower bound.
void screener_choose_metric(ScreenerCondition& c, Metric m);
void screener_choose_op(ScreenerCondition& c, FilterOp::Kind kind);

// Writes the results as CSV into the working directory; the file name, or the error's text.
std::expected<std::string, std::string> export_screener_csv(const ScreenerResults& results, std::int64_t now_ms);

void draw_screener_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
