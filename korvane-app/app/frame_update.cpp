/*
 * Runs a frame by walking one constant table from top to bottom, so the order of the rows is the
 * order of execution. Each row carries a mask of frame kinds, and a step runs when that mask
 * shares a bit with the kind the frame has at that moment. A step that changes the kind therefore
 * decides which later rows still run. The steps share no state here except the App and the
 * FrameContext, which also keeps the shortest repaint delay asked for during the frame.
 */
#include "korvane-app/app/frame_update.h"

#include <array>

#include "korvane-app/app/steps/steps.h"
#include "korvane-app/shell/shell.h"

namespace korvane::app {

namespace {

// Events are applied before anything reads what they change, the language and theme are set
// before any window is drawn, market data is taken in before charts are drawn, and queued
// dock changes are carried out only between drawing passes.
constexpr std::array kSteps = std::to_array<FrameStep>({
    {"frame_start", step_frame_start, kEveryFrame},
    {"key_bindings", step_key_bindings, kEveryFrame},
    {"event_pump", step_event_pump, kEveryFrame},
    {"alert_queues", step_alert_queues, kEveryFrame},
    {"economic_calendar_refresh", step_economic_calendar_refresh, kEveryFrame},
    {"sign_in_gate", step_sign_in_gate, kEveryFrame},
    {"loading_gate", step_loading_gate, kLoadingFrame | kFullFrame},
    {"signed_in_upkeep", step_signed_in_upkeep, kFullFrame},
    {"symbol_collection", step_symbol_collection, kFullFrame},
    {"screenshot", step_screenshot, kFullFrame},
    {"price_ticks", step_price_ticks, kFullFrame},
    {"relay_resubscribe", step_relay_resubscribe, kFullFrame},
    {"history_intake", step_history_intake, kFullFrame},
    {"relay_subscribe_charts", step_relay_subscribe_charts, kFullFrame},
    {"link_groups", step_link_groups, kFullFrame},
    {"queued_subscriptions", step_queued_subscriptions, kFullFrame},
    {"chart_symbol_changes", step_chart_symbol_changes, kFullFrame},
    {"history_scheduling", step_history_scheduling, kFullFrame},
    {"footprint_history", step_footprint_history, kFullFrame},
    {"heatmap_backfill", step_heatmap_backfill, kFullFrame},
    {"trade_drain", step_trade_drain, kFullFrame},
    {"menu_bar", step_menu_bar, kFullFrame},
    {"windows_and_dialogs", step_windows_and_dialogs, kFullFrame},
    {"frame_statistics", step_frame_statistics, kFullFrame},
    {"workspace_tabs", step_workspace_tabs, kFullFrame},
    {"theme_preferences", step_theme_preferences, kFullFrame},
    {"panel_requests", step_panel_requests, kFullFrame},
    {"click_to_chart", step_click_to_chart, kFullFrame},
    {"central_area", step_central_area, kFullFrame},
    {"floating_windows", step_floating_windows, kFullFrame},
    {"order_requests", step_order_requests, kFullFrame},
    {"window_requests", step_window_requests, kFullFrame},
    {"cloud_sync", step_cloud_sync, kFullFrame},
    {"request_repaint", step_request_repaint, kFullFrame},
});

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run and needs no
// copy.
std::span<const FrameStep> frame_steps() { return kSteps; }

void app_update(App& app, FrameContext& frame) {
  for (const FrameStep& step : kSteps) {
    // The kind is read again for each row, not once before the loop, because the gates change it
    // midway. In a loading frame, loading_gate is the last row that can match: the rows after it
    // name kFullFrame alone.
    if ((step.kinds & frame.kind()) != 0) step.run(app, frame);
  }
}

void FrameContext::request_repaint_after(std::chrono::milliseconds after) {
  // The shortest delay wins: requests for 500 ms, 100 ms and 300 ms leave 100 ms.
  if (!repaint_after_ || after < *repaint_after_) repaint_after_ = after;
  // The shell hears of each request, also of one that did not shorten the stored delay. Without a
  // shell only the stored value is kept.
  if (shell_ != nullptr) shell_->request_repaint_after(after);
}

}  // namespace korvane::app
