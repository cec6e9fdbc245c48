/*
 * Draws the alert windows and turns what the user did in them into changes of the store and queued
 * operations. A window function returns its actions or appends to a queue, and the change is
 * applied after drawing, so lists are not altered while a window reads them. Two per-frame steps
 * draw nothing: one copies the channel list out from under its lock, the other carries a replay
 * request to the charts.
 */
#include "korvane-app/app/alert_windows.h"

#include <imgui.h>

#include <mutex>
#include <utility>
#include <vector>

#include "korvane-app/alerts/alert_condition.h"
#include "korvane-app/alerts/alert_payload_writer.h"
#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/app/alert_queues.h"
#include "korvane-app/app/app.h"
#include "korvane-app/app/frame_context.h"
#include "korvane-app/app/window_requests.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/windows/alert_toasts/alert_toasts.h"
#include "korvane-app/windows/alerts/alerts_panel.h"
#include "korvane-core/kit/clock.h"

namespace korvane::app {

// The local change and its queued operation are made together, so the screen shows the result at
// once and the backend follows at the next drain.
void apply_alert_health_actions(App& app, const windows::AlertHealthActions& act) {
  alerts::AlertStore& store = app.alert_store;
  if (act.set_active) {
    for (const kit::Uuid& id : app.alert_engine.health.selected) {
      alerts::AlertRecord* a = store.find(id);
      // Ids that are gone or already in the wanted state queue nothing: disabling three selected
      // alerts of which one is already off sends two patches.
      if (!a || a->active == *act.set_active) continue;
      // Must come before the patch is built, since the patch takes the value of "active" from the
      // record.
      a->active = *act.set_active;
      store.pending_alert_ops.push_back({.kind = alerts::PendingAlertOp::Kind::Patch,
                                         .alert_id = id,
                                         .patch_json = alerts::alert_patch_json(*a, {"active"})});
    }
  }
  // Deletes are queued after any patches from the same call, and the per-alert line keeps that
  // order on the way out.
  for (const kit::Uuid& id : act.delete_ids) {
    std::erase_if(store.alerts, [&](const alerts::AlertRecord& a) { return a.id == id; });
    store.pending_alert_ops.push_back({.kind = alerts::PendingAlertOp::Kind::Delete, .alert_id = id});
  }
  if (act.show_symbol) push_panel_symbol(app, docking::panel(docking::PanelKind::Alerts), *act.show_symbol);
}

void share_channels_with_alerts(App& app) {
  alerts::ChannelsState& state = *app.alert_engine.channels_panel.state;
  std::vector<alerts::DeliveryChannel> channels;
  {
    // The channel state is shared with background tasks. The lock covers only the copy into a
    // local list; the store is written after it is released.
    std::lock_guard lk(state.mu);
    channels.reserve(state.channels.size());
    for (const alerts::NotificationChannel& c : state.channels)
      channels.push_back({c.id, c.name, static_cast<std::uint8_t>(c.kind), c.enabled});
  }
  app.alert_store.delivery.channels = std::move(channels);
}

void take_alert_replay(App& app) {
  alerts::AlertNotices& notices = app.alert_engine.notices;
  // Taking the request clears it, so each path below ends it unless it is put back on purpose.
  const std::optional<kit::Uuid> id = std::exchange(notices.replay_request, std::nullopt);
  if (!id) return;
  const auto moment = notices.fire_moments.find(*id);
  const alerts::AlertRecord* alert = app.alert_store.find(*id);
  const std::string symbol = alert ? alerts::condition_symbol(alert->condition) : std::string();
  // The request ends here when its fire moment is unknown or its alert is gone, as a missing alert
  // yields an empty symbol.
  if (moment == notices.fire_moments.end() || symbol.empty()) return;
  bool taken = false;
  for (auto& [chart_id, w] : app.charts.windows) {
    if (w.view.symbol != symbol) continue;
    w.view.pending_jump_ms = moment->second;
    // Without this the chart would keep following the newest bar and leave the moment it was sent
    // to.
    w.view.auto_scroll = false;
    taken = true;
  }
  if (taken) {
    // Erased only after the loop, which reads the time through this iterator for each matching
    // chart. The moment is used up by a successful jump.
    notices.fire_moments.erase(moment);
    // Reset so that the next request gets its full number of frames.
    notices.replay_frames_waited = 0;
  } else if (++notices.replay_frames_waited < alerts::kReplayWaitFrames) {
    // The counter is raised before the comparison: with a limit of 3, the first and second misses
    // put the request back and the third ends it.
    notices.replay_request = id;  // the routed symbol reaches a chart on a later frame
  } else {
    notices.replay_frames_waited = 0;
  }
}

void draw_alert_toasts(App& app, FrameContext& frame) {
  alerts::AlertNotices& notices = app.alert_engine.notices;
  // Expiry runs first, so a toast whose time is up is not drawn again. A false result skips both
  // the drawing and the repaint request.
  if (!alerts::expire_alert_toasts(notices, app.clock->now_mono())) return;
  // Toasts run out by the clock, so a frame has to come even when the user does nothing.
  frame.request_repaint_after(std::chrono::milliseconds(500));
  const alerts::ToastActions actions =
      windows::draw_alert_toasts(notices.toasts, app.ui.theme, app.ui.language, app.clock->now_unix_ms());
  alerts::apply_toast_actions(notices, app.alert_store, actions);
}

void draw_alerts_notices(App& app, FrameContext& frame) {
  panels::WindowStates& states = app.ui.window_states;
  // The ids are collected first and the states looked up afterwards, which keeps lookups and
  // drawing out of the walk over the window states.
  std::vector<docking::PanelId> alerts_panels;
  states.for_each_id([&](const docking::PanelId& id) {
    if (id.kind == docking::PanelKind::Alerts) alerts_panels.push_back(id);
  });
  for (const docking::PanelId& id : alerts_panels)
    if (windows::AlertsPanelState* st = states.find<windows::AlertsPanelState>(id))
      if (windows::draw_alerts_notice(*st, app.ui.theme, app.clock->now_mono()))
        // It goes away on time without input.
        frame.request_repaint_after(std::chrono::milliseconds(500));
}

void draw_alert_health_window(App& app) {
  AlertEngineState& engine = app.alert_engine;
  if (!engine.health.open) return;
  // The window reads the alert list and the history by reference, so deletes and switches are
  // returned as actions and applied once it is done.
  const windows::AlertHealthActions act =
      windows::alert_health_window(engine.health, app.alert_store.alerts, app.alert_store.recent_triggers,
                                   app.clock->now_unix_ms(), app.ui.theme, app.ui.language);
  apply_alert_health_actions(app, act);
}

void draw_notification_channels_window(App& app) {
  AlertEngineState& engine = app.alert_engine;
  if (!engine.channels_panel.open) return;
  // Operations the user starts in the panel are appended to channel_ops and leave with
  // drain_channel_ops.
  windows::notification_channels_panel(engine.channels_panel, app.ui.theme, app.ui.language, signed_in_user_uuid(app),
                                       engine.channel_ops);
  // The panel can close itself while drawing; copying the flag back keeps the app's own open state
  // in step.
  app.chrome.notification_channels_open = engine.channels_panel.open;
}

}  // namespace korvane::app
