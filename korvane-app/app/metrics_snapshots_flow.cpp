/*
 * Carries metrics snapshots and the user data export between the App and the backend. Window
 * requests become background tasks that get copies of the client and token and answer only through
 * events; the on_ handlers then change the App's list. A delete is the exception, since it also
 * removes the entry from the list before its task starts. Without a client, session, token and
 * runtime no task is spawned.
 */
#include "korvane-app/app/metrics_snapshots_flow.h"

#include <spdlog/logger.h>

#include <algorithm>

#include "korvane-app/app/app.h"
#include "korvane-app/auth/metrics_snapshots.h"
#include "korvane-app/auth/user_data_export.h"
#include "korvane-app/windows/metrics/metrics_panel.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {

// The list holds ids as text, so drop_snapshot has to be given the same to_string form to find an
// entry.
windows::SavedMetrics shown_snapshot(auth::MetricsSnapshot s) {
  return {s.id.to_string(), std::move(s.name), s.initial_balance, std::move(s.metrics)};
}

// Removes every entry with this id and does nothing when there is none, so repeating a delete is
// harmless.
void drop_snapshot(App& app, const std::string& id) {
  auto& list = app.paper.metrics_snapshots;
  std::erase_if(list, [&](const windows::SavedMetrics& s) { return s.id == id; });
}

// The client and the token a task needs; none when not signed in with a backend.
std::optional<std::pair<auth::AuthClient, std::string>> snapshot_task_inputs(const App& app) {
  // The session pointer is used only within this call; the token is copied into the result, so a
  // task does not depend on the session staying alive.
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  if (!app.account.auth.client || s == nullptr || s->access_token.empty() || app.runtime == nullptr)
    return std::nullopt;
  return std::pair{*app.account.auth.client, s->access_token};
}

}  // namespace

void spawn_list_metrics_snapshots(App& app) {
  auto in = snapshot_task_inputs(app);
  if (!in) return;
  // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in the
  // coroutine's frame, while captures would belong to the temporary closure, which is gone before
  // the task finishes.
  app.runtime->spawn(
      [](auth::AuthClient client, std::string token, EventSender tx) -> net::Task<void> {
        auto rows = co_await auth::list_metrics_snapshots(std::move(client), std::move(token));
        RecordList records;
        for (const auth::MetricsSnapshot& s : rows) records.push_back(auth::snapshot_to_row(s));
        tx.send(cloud_event::MetricsSnapshotsLoaded{std::move(records)});
      }(in->first, in->second, event_sender(app)),
      "list_metrics_snapshots");
}

void apply_metrics_snapshot_requests(App& app) {
  auto& sink = app.requests.sink;
  // Deletes are taken before saves, so a pass that holds both starts its delete tasks first. The
  // tasks then run on their own, and their answers may come in another order.
  for (windows::DeleteMetricsSnapshot& r : sink.take<windows::DeleteMetricsSnapshot>()) {
    // Gone from the list at once; the backend's answer repeats it.
    drop_snapshot(app, r.id);
    // Checked after the local removal: with an id that is no UUID, or with no session, the entry
    // leaves the list but no delete is sent.
    auto id = kit::Uuid::parse(r.id);
    auto in = snapshot_task_inputs(app);
    if (!id || !in) continue;
    app.runtime->spawn(
        [](auth::AuthClient client, std::string token, kit::Uuid id, EventSender tx) -> net::Task<void> {
          auto done = co_await auth::delete_metrics_snapshot(std::move(client), std::move(token), id);
          if (done)
            tx.send(cloud_event::MetricsSnapshotDeleteDone{*done});
          else
            tx.send(cloud_event::TaskFailed{std::move(done.error())});
        }(in->first, in->second, *id, event_sender(app)),
        "delete_metrics_snapshot");
  }
  for (windows::SaveMetricsSnapshot& r : sink.take<windows::SaveMetricsSnapshot>()) {
    auto in = snapshot_task_inputs(app);
    if (!in) continue;  // no backend or no session: the request is dropped
    app.runtime->spawn(
        [](auth::AuthClient client, std::string token, windows::SaveMetricsSnapshot r,
           EventSender tx) -> net::Task<void> {
          auto saved = co_await auth::save_metrics_snapshot(std::move(client), std::move(token), std::move(r.name),
                                                            std::move(r.metrics), r.initial_balance);
          if (saved)
            tx.send(cloud_event::MetricsSnapshotSaveDone{auth::snapshot_to_row(*saved)});
          else
            tx.send(cloud_event::TaskFailed{std::move(saved.error())});
        }(in->first, in->second, std::move(r), event_sender(app)),
        "save_metrics_snapshot");
  }
}

// Needs a non-empty user id on top of what the other tasks need. A true result means only that the
// task was started; success or failure comes later in UserDataExportDone.
bool start_user_data_export(App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  auto in = snapshot_task_inputs(app);
  if (!in || s == nullptr || s->user.id.empty()) return false;
  app.runtime->spawn(
      [](auth::AuthClient client, std::string token, std::string user_id, EventSender tx) -> net::Task<void> {
        auto done = co_await auth::export_user_data(std::move(client), std::move(token), std::move(user_id));
        if (done)
          tx.send(cloud_event::UserDataExportDone{done->string(), std::nullopt});
        else
          tx.send(cloud_event::UserDataExportDone{{}, std::move(done.error())});
      }(in->first, in->second, s->user.id, event_sender(app)),
      "export_user_data");
  return true;
}

// Replaces the whole list and does not merge, so an entry missing from the answer disappears. Rows
// that do not read are skipped.
void on_metrics_snapshots_loaded(App& app, cloud_event::MetricsSnapshotsLoaded& e) {
  std::vector<windows::SavedMetrics> list;
  for (const Record& row : e.snapshots)
    if (auto s = auth::snapshot_from_row(row)) list.push_back(shown_snapshot(std::move(*s)));
  app.paper.metrics_snapshots = std::move(list);
}

void on_user_data_export_done(App& app, cloud_event::UserDataExportDone& e) {
  // The error alone decides which text is shown; on failure the path is empty.
  std::string text = e.error ? "Export my data failed: " + *e.error : "Your data was exported to " + e.path;
  alerts::push_notice_toast(app.alert_engine.notices, {}, std::move(text), app.clock->now_mono());
}

void on_metrics_snapshot_saved(App& app, cloud_event::MetricsSnapshotSaveDone& e) {
  auto s = auth::snapshot_from_row(e.snapshot);
  if (!s) return;
  windows::SavedMetrics shown = shown_snapshot(std::move(*s));
  // Removing the id first keeps it unique: with b saved again, the list a, b, c becomes b, a, c.
  // The id has to be read before shown is moved into the list.
  drop_snapshot(app, shown.id);
  app.paper.metrics_snapshots.insert(app.paper.metrics_snapshots.begin(), std::move(shown));
}

void on_metrics_snapshot_deleted(App& app, cloud_event::MetricsSnapshotDeleteDone& e) {
  // Usually finds nothing, because the entry went when the request was taken; it matters when a
  // list loaded in between brought the entry back.
  drop_snapshot(app, e.id.to_string());
}

}  // namespace korvane::app
