#pragma once
// The Metrics panel: a performance report of the paper account (summary cards, equity and
// drawdown curves, the analytic sections, detailed statistics) and its export bar.
#include <array>
#include <optional>
#include <span>
#include <string>

#include <imgui.h>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/trading/metrics.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

struct MetricsPanelState {
  bool clear_pending = false;                    // "Clear History" pressed, not yet confirmed or cancelled
  std::optional<std::string> selected_snapshot;  // id; none shows the live account
  bool snapshot_naming = false;                  // the name field replaces "Save snapshot"
  std::array<char, 128> snapshot_name{};         // the name field's text
};

// Saves the shown figures under a name (trimmed, not empty) in the backend.
struct SaveMetricsSnapshot {
  std::string name;
  trading::TradeMetrics metrics;
  double initial_balance = 0;
};
// Deletes a saved snapshot: gone from the list at once, then from the backend.
struct DeleteMetricsSnapshot {
  std::string id;
};

// Raised by the export bar; the apply step writes the file into the working folder.
struct ExportTradesCsvNow {};
struct ExportReportPdfNow {};
// "Confirm Clear": the account's closed trades are emptied (locally only).
struct ClearClosedTrades {};

// The report shown in one frame.
struct MetricsReport {
  const trading::TradeMetrics& metrics;
  double initial_balance = 0;
  bool live = true;
  std::span<const trading::ClosedTrade> trades;  // empty unless live
};

void draw_metrics_panel(panels::PanelContext& ctx);
void metrics_panel_body(panels::PanelContext& ctx, const MetricsReport& report);
void metric_card(const ui::ThemeColors& c, std::string_view label, std::string_view value, kit::Color colour);
void metrics_summary_cards(const ui::ThemeColors& c, ui::Language lang, const trading::TradeMetrics& m);
void draw_export_bar(panels::PanelContext& ctx, MetricsPanelState& st);
void draw_snapshots_bar(panels::PanelContext& ctx, MetricsPanelState& st, const trading::TradeMetrics& shown,
                        double initial_balance, bool live);

// Report sections below the curves.
void draw_pnl_distribution(const ui::ThemeColors& c, ui::Language lang, std::span<const trading::ClosedTrade> trades);
void draw_pnl_by_symbol(const ui::ThemeColors& c, ui::Language lang, std::span<const trading::ClosedTrade> trades);
void draw_monthly_returns(const ui::ThemeColors& c, ui::Language lang, std::span<const trading::ClosedTrade> trades,
                          std::int64_t today_ms);
void draw_streak_strip(const ui::ThemeColors& c, ui::Language lang, std::span<const trading::ClosedTrade> trades);
void advanced_ratio_cards(const ui::ThemeColors& c, ui::Language lang, const trading::TradeMetrics& m);
void metrics_detailed_statistics(const ui::ThemeColors& c, ui::Language lang, const trading::TradeMetrics& m,
                                 double initial_balance);

// The frame every chart of the report sits in: full width, fixed height, hover only. A frame
// scrolled out of view keeps its place and is not painted; its chart paints nothing either.
struct MetricsChartRect {
  ImVec2 min, max;
  bool hovered = false;
  bool visible = true;
  float w() const { return max.x - min.x; }
  float h() const { return max.y - min.y; }
};
MetricsChartRect metrics_chart_frame(const ui::ThemeColors& c, float height);
// Text painted at `at` with an anchor: ax, ay 0 = left/top, 0.5 = centre, 1 = right/bottom.
ImVec2 metrics_paint_anchored(ImDrawList* dl, ImVec2 at, float ax, float ay, std::string_view text, float size,
                              kit::Color colour, ui::FontFamily family);
void metrics_section_title(std::string_view text, const ui::ThemeColors& c);

}  // namespace korvane::windows
