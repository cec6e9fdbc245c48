/*
 * Carries out a key action on the App, with one target chart looked up at the start and a switch
 * that hands the work to charts, drawings, workspaces, docks or the paper account. Most actions
 * take effect at once. A quick market order takes two stages: it is pushed as a numbered request
 * and remembered in the hotkey state, and report_quick_order later finds the reply under the same
 * source and number and writes the status line. Drawing keys also exchange frame stamps with the
 * chart, which tell whether the pointer was over it and whether a key has already been used.
 */
#include "korvane-app/app/hotkeys.h"

#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/panel_settings.h"
#include "korvane-app/app/window_requests.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/panels/order_requests.h"
#include "korvane-app/workspaces/workspace_model.h"
#include "korvane-core/kit/number_text.h"

namespace korvane::app {

namespace {

using windows::KeyAction;

// Replies of quick orders are filed under no panel: no window sends from there.
const docking::PanelId kQuickOrderSource = docking::PanelId::none();

// The lookup with at() cannot miss, because hotkey_target_chart returns only ids that are in the
// map. Null means that no chart is open, and callers have to test for it.
chart::ChartWindowState* target_chart(App& app) {
  const auto id = hotkey_target_chart(app);
  return id ? &app.charts.windows.at(*id) : nullptr;
}

// The drawing keys act on a chart only while the pointer is over its plot: in the frame before
// this one, in this GUI context.
bool pointer_over_chart(const chart::ChartWindowState& w) {
  // Frame counts belong to one GUI context, so both values must match. At frame 120 only a stamp
  // of 119 counts; an older one means the pointer was no longer seen over the plot.
  return w.drawing_ui.pointer_over_context == ImGui::GetCurrentContext() &&
         w.drawing_ui.pointer_over_frame == ImGui::GetFrameCount() - 1;
}

// The chart draws its own Ctrl+Z and Delete while the pointer is over it; in a frame in which a
// hotkey ran them it leaves them alone, so nothing runs twice.
void mark_drawing_keys_taken(chart::ChartWindowState& w) {
  // The stamp names the current frame, so it goes stale by itself in the next one and nothing has
  // to clear it.
  w.drawing_ui.hotkey_context = ImGui::GetCurrentContext();
  w.drawing_ui.hotkey_frame = ImGui::GetFrameCount();
  w.drawings_changed = true;
}

// The two factors in use, 1.25 and 0.8, are reciprocal, so one step in and one step out cancel as
// long as no zoom limit steps in. With 100 visible bars at a spacing of 8 the anchor lies at 100 *
// 8 / 2 = 400.
void zoom(chart::ChartWindowState* w, float factor) {
  if (!w) return;
  chart::ChartViewport& v = w->view.viewport;
  // Anchored in the middle of the bars in view.
  chart::zoom_at(v, factor, static_cast<float>(v.visible_count) * v.bar_spacing / 2.0f, v.total);
  // Among the hotkeys, only ChartScrollToLatest switches this back on.
  w->view.auto_scroll = false;
}

// The tool is set on each open chart, not just the target, so drawing can begin in whichever one
// the user points at.
void set_tool_everywhere(App& app, drawing::DrawingTool tool) {
  for (auto& [id, w] : app.charts.windows) drawing::set_active_drawing_tool(w.drawings, tool);
}

// Leaving fullscreen is tested first and needs no chart, so the key can end it even after the last
// chart has closed.
void toggle_fullscreen(App& app) {
  workspaces::FullscreenState& fs = app.workspaces.fullscreen;
  if (!fs.panel.is_none()) {
    fs.end();
    return;
  }
  const auto chart = hotkey_target_chart(app);
  if (!chart) return;
  fs.panel = docking::chart_panel(*chart);
  const workspaces::LiveTab* tab = app.workspaces.model.active_tab();
  // The workspace is stored along with the panel; it stays empty when no tab is active.
  fs.workspace = tab ? std::optional(tab->id) : std::nullopt;
}

// The quick order is placed like the order ticket's: a request the order step carries out on
// the paper account, from where the cloud sync writes it.
void quick_market_order(App& app, trading::Side side, std::chrono::steady_clock::time_point now) {
  const auto chart = hotkey_target_chart(app);
  if (!chart) {
    set_status_line(app.ui, "No chart open \xE2\x80\x94 can't fire market order.", now);
    return;
  }
  const std::string& symbol = app.charts.windows.at(*chart).view.symbol;
  double q = orderbook_default_qty(app);
  if (!(q > 0)) q = 0;  // negative and NaN count as 0
  // Checked before a sequence number is taken, so a blocked order neither enters the queue nor
  // replaces a pending report.
  if (q == 0) {
    set_status_line(app.ui, "Quickfire blocked: default quantity is zero \xE2\x80\x94 set it in OB / DOM settings.",
                    now);
    return;
  }
  HotkeyState& hk = app.chrome.hotkeys;
  panels::PlaceOrder order;
  order.from = kQuickOrderSource;
  // The number ties request and reply together. If next_seq is 7, the order carries 7, next_seq
  // becomes 8, and the record below stores 8 - 1 = 7.
  order.seq = hk.next_seq++;
  order.entry = trading::new_order(symbol, side, q, app.clock.get());
  app.requests.sink.push(std::move(order));
  // Overwriting an unreported order drops only its status line; its request is already in the
  // sink.
  hk.quick_order = QuickOrder{hk.next_seq - 1, side, q, symbol};
}

// Into the first leaf of the active workspace's main area, which takes the focus (a kind open
// once that is already held keeps its place and takes the focus there).
bool open_panel(App& app, docking::PanelKind kind) {
  const workspaces::LiveTab* tab = app.workspaces.model.active_tab();
  // Has to be worked out before the add, since afterwards the dock would contain the panel in
  // either case. Kinds with instances never count as held, because another one can be opened.
  const bool held =
      tab != nullptr && !docking::has_instance(kind) && docking::dock_contains(tab->dock, docking::panel(kind, 0));
  if (!add_panel_to_active_dock(app, kind)) return false;
  // Focus goes to the main surface only for a newly placed panel. A panel that was already held
  // may sit on another surface, and this would take the focus away from it.
  if (!held) app.workspaces.model.active_tab()->dock.focused_surface = 0;
  return true;
}

}  // namespace

// The active id can outlive its chart, so it is checked against the map before use. A returned id
// is therefore present in the map, which the at() calls of the other functions rely on.
std::optional<std::uint32_t> hotkey_target_chart(const App& app) {
  const live_market::ChartWindows& charts = app.charts.windows;
  if (app.charts.active_chart && charts.contains(*app.charts.active_chart)) return app.charts.active_chart;
  if (charts.empty()) return std::nullopt;
  return charts.begin()->first;
}

// WantTextInput is refreshed when a GUI frame begins, so a field activated since then is caught by
// asking whether the active widget has text-editing state.
bool text_field_has_focus() {
  const ImGuiID active = ImGui::GetActiveID();
  return ImGui::GetIO().WantTextInput || (active != 0 && ImGui::GetInputTextState(active) != nullptr);
}

// The chart may be null here, and each case that uses it deals with that itself; workspace, panel
// and cancel actions work without a chart.
void run_hotkey_action(App& app, KeyAction action, std::chrono::steady_clock::time_point now) {
  chart::ChartWindowState* w = target_chart(app);
  workspaces::WorkspaceState& ws = app.workspaces.model;
  switch (action) {
    case KeyAction::ChartZoomIn:
      return zoom(w, 1.25f);
    case KeyAction::ChartZoomOut:
      return zoom(w, 0.8f);
    case KeyAction::ChartFitVisible:
      if (w) w->view.viewport.auto_scale = true;
      return;
    case KeyAction::ChartScrollToLatest:
      if (!w) return;
      chart::scroll_to_latest(w->view.viewport);
      // Set after the jump so that the view keeps following new bars; scrolling to the oldest bar
      // clears it for the opposite reason.
      w->view.auto_scroll = true;
      return;
    case KeyAction::ChartScrollToOldest:
      if (!w) return;
      w->view.viewport.first_index = 0;
      w->view.auto_scroll = false;
      return;
    case KeyAction::DrawingSelect:
      return set_tool_everywhere(app, drawing::kSelectTool);
    case KeyAction::DrawingTrendline:
      return set_tool_everywhere(app, drawing::tool_for_kind(drawing::ShapeKind::TrendLine));
    case KeyAction::DrawingHorizontal:
      return set_tool_everywhere(app, drawing::tool_for_kind(drawing::ShapeKind::HorizontalLine));
    case KeyAction::DrawingVertical:
      return set_tool_everywhere(app, drawing::tool_for_kind(drawing::ShapeKind::VerticalLine));
    case KeyAction::DrawingRectangle:
      return set_tool_everywhere(app, drawing::tool_for_kind(drawing::ShapeKind::Rectangle));
    case KeyAction::DrawingFibRetracement:
      return set_tool_everywhere(app, drawing::tool_for_kind(drawing::ShapeKind::FibRetracement));
    case KeyAction::DrawingDelete:
    case KeyAction::DrawingUndo:
    case KeyAction::DrawingRedo:
    case KeyAction::DrawingClearAll:
      // Returning here leaves the frame stamp unset, so the chart does not take the key for one
      // that was already handled.
      if (!w || !pointer_over_chart(*w)) return;
      if (action == KeyAction::DrawingDelete) drawing::delete_selected_drawing(w->drawings);
      if (action == KeyAction::DrawingUndo) drawing::drawing_undo(w->drawings);
      if (action == KeyAction::DrawingRedo) drawing::drawing_redo(w->drawings);
      if (action == KeyAction::DrawingClearAll) drawing::clear_all_drawings(w->drawings);
      return mark_drawing_keys_taken(*w);
    case KeyAction::WorkspaceNext:
      return workspaces::select_next_workspace(ws);
    case KeyAction::WorkspacePrev:
      return workspaces::select_previous_workspace(ws);
    case KeyAction::Workspace1:
    case KeyAction::Workspace2:
    case KeyAction::Workspace3:
    case KeyAction::Workspace4:
    case KeyAction::Workspace5:
      // Relies on Workspace1 to Workspace5 being consecutive enumerators. Workspace3 gives a
      // difference of 2, plus 1 makes 3, as the position counts from one.
      return workspaces::select_nth_workspace(
          ws, static_cast<std::size_t>(action) - static_cast<std::size_t>(KeyAction::Workspace1) + 1);
    case KeyAction::PanelToggleFullscreen:
      return toggle_fullscreen(app);
    case KeyAction::PanelClose:
      // The record stays: pressing again closes nothing more once the panel is gone.
      if (!app.workspaces.last_clicked_panel.is_none()) ws.close_requests.push_back(app.workspaces.last_clicked_panel);
      return;
    case KeyAction::BuyMarket:
      return quick_market_order(app, trading::Side::Buy, now);
    case KeyAction::SellMarket:
      return quick_market_order(app, trading::Side::Sell, now);
    case KeyAction::CancelAllOrders: {
      // Acts on the account at once, without the request queue that quick orders go through, so
      // the count is known for the status line straight away, even when it is 0.
      const std::size_t n = trading::cancel_all_orders(app.paper.account);
      set_status_line(app.ui, "Cancelled " + std::to_string(n) + " working order(s).", now);
      return;
    }
    case KeyAction::FocusSymbolSearch:
      if (open_panel(app, docking::PanelKind::Watchlist))
        set_status_line(app.ui, "Opened Watchlist \xE2\x80\x94 click + Add Symbol to search.", now);
      return;
    case KeyAction::OpenAlerts:
      open_panel(app, docking::PanelKind::Alerts);
      return;
    case KeyAction::OpenSettings:
      app.chrome.shortcuts.open = true;
      return;
  }
}

std::string quick_order_status(const QuickOrder& order, std::optional<trading::SimError> error) {
  if (error) return order.symbol + " market order rejected: " + std::string(trading::sim_error_text(*error));
  return std::string(order.side == trading::Side::Buy ? "BUY" : "SELL") + " " + kit::format_f64_plain(order.quantity) +
         " " + order.symbol + " @ market \xE2\x80\x94 placed.";
}

// Can be called again and again: the order stays pending until its reply is found and is then
// cleared, so it is reported once.
void report_quick_order(App& app, std::chrono::steady_clock::time_point now) {
  std::optional<QuickOrder>& pending = app.chrome.hotkeys.quick_order;
  if (!pending) return;
  // The sequence number keeps the reply to a replaced order from being taken for the pending one.
  const windows::OrderReply* reply = windows::order_reply(app.paper, kQuickOrderSource, pending->seq);
  if (!reply) return;
  set_status_line(app.ui, quick_order_status(*pending, reply->error), now);
  pending.reset();
}

}  // namespace korvane::app
