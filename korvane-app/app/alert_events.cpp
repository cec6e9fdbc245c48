/*
 * Applies the backend's alert loads and realtime changes to app.alert_store. Each handler takes
 * one event by reference and moves its payload into the store, so the event is spent afterwards. A
 * load replaces its list whole, while a changed row is merged by alert id. A fire row passes
 * through a chain of checks and ends as a history entry, a trigger mark on its alert and, if it is
 * still news, a queued notice.
 */
#include "korvane-app/app/alert_events.h"

#include <spdlog/logger.h>

#include "korvane-app/alerts/alert_row.h"
#include "korvane-app/app/app.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {
auto alert_events_log() { return kit::logger("korvane_app::app"); }
}  // namespace

void on_alerts_loaded(App& app, cloud_event::AlertsLoaded& e) {
  auto& list = app.alert_store.alerts;
  list = std::move(e.alerts);
  // Routing lists pair with alerts by position, and the shorter of the two ends the walk. With
  // three alerts and two lists the third alert keeps the routing it was decoded with, as does an
  // alert whose list is empty.
  for (std::size_t i = 0; i < list.size() && i < e.channel_ids.size(); ++i)
    if (!e.channel_ids[i].empty()) list[i].channel_ids = std::move(e.channel_ids[i]);
  app.alert_store.loaded = true;
  alert_events_log()->info("Hydrated {} alerts from cloud.", list.size());
}

void on_alert_changed(App& app, cloud_event::AlertChanged& e) {
  auto decoded = alerts::decode_alert_row(e.row);
  if (!decoded) return;
  alerts::AlertRecord* local = app.alert_store.find(decoded->id);
  if (!local) {
    app.alert_store.alerts.push_back(std::move(*decoded));
    return;
  }
  // A stale server copy does not clear a trigger the client saw; routing is not in the row.
  if (local->triggered && !decoded->triggered && !decoded->auto_reset) {
    decoded->triggered = true;
    if (!decoded->trigger_time) decoded->trigger_time = local->trigger_time;
  }
  if (decoded->channel_ids.empty() && !local->channel_ids.empty()) decoded->channel_ids = local->channel_ids;
  *local = std::move(*decoded);
}

void on_alert_deleted(App& app, cloud_event::AlertDeleted& e) {
  std::erase_if(app.alert_store.alerts, [&](const alerts::AlertRecord& a) { return a.id == e.id; });
}

void on_alert_fires_loaded(App& app, cloud_event::AlertFiresLoaded& e) {
  const std::size_t n = e.fires.size();
  std::reverse(e.fires.begin(), e.fires.end());  // loaded newest first; held oldest first
  app.alert_store.recent_triggers = std::move(e.fires);
  alert_events_log()->info("Hydrated {} recent alert_fires from cloud.", n);
}

void on_alert_fire_inserted(App& app, cloud_event::AlertFireInserted& e) {
  if (!e.row.is_object()) return;
  const kit::JsonValue* id_text = e.row.find("id");
  if (!id_text || !id_text->is_string()) return;
  auto fire_id = kit::Uuid::parse(id_text->as_string());
  if (!fire_id) return;
  auto& store = app.alert_store;
  if (!store.seen_fire_ids.insert(*fire_id).second) return;  // applied once
  auto fire = alerts::parse_alert_fire_rows(e.row, app.clock->now_unix_ms());
  if (!fire) return;
  const kit::JsonValue* symbol = e.row.find("symbol");
  // Built before the fire is moved into the history on the next statement, because its alert id
  // and message are read from it.
  alerts::PendingFireNotice notice{*fire_id, fire->alert_id, symbol && symbol->is_string() ? symbol->as_string() : "",
                                   fire->message};
  store.recent_triggers.push_back(std::move(*fire));
  if (alerts::AlertRecord* alert = store.find(notice.alert_id)) {
    if (!alert->auto_reset) {
      alert->triggered = true;
      alert->trigger_time = app.clock->now_unix_ms();
    }
    if (!alert->notify_in_app) return;
  }
  // The client's own evaluator announced this fire already; its row is only the echo.
  if (auto it = store.local_fire_times.find(notice.alert_id);
      it != store.local_fire_times.end() &&
      std::chrono::duration_cast<std::chrono::seconds>(app.clock->now_mono() - it->second) < kLocalFireEchoWindow)
    return;
  // Reached for a fire whose alert is not in the list too, since only a known alert can turn its
  // in-app notice off.
  store.fire_notices.push_back(std::move(notice));
}

}  // namespace korvane::app
