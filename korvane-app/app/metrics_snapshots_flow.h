#pragma once
// The metrics snapshots between the metrics window and the backend: the list loaded after
// sign-in, saves and deletes started from the window's requests, and their results applied
// when the background events are drained.
#include "korvane-app/app/cloud_event.h"

namespace korvane::app {

struct App;

// Each needs the backend client and a signed-in session; without them nothing is sent.
void spawn_list_metrics_snapshots(App& app);
// Carries out the window's SaveMetricsSnapshot and DeleteMetricsSnapshot requests.
void apply_metrics_snapshot_requests(App& app);

// "Export my data": starts the export of all the user's cloud records when a backend client,
// a signed-in session and its access token are there; false when it did nothing.
bool start_user_data_export(App& app);

void on_metrics_snapshots_loaded(App& app, cloud_event::MetricsSnapshotsLoaded& e);
void on_metrics_snapshot_saved(App& app, cloud_event::MetricsSnapshotSaveDone& e);
void on_metrics_snapshot_deleted(App& app, cloud_event::MetricsSnapshotDeleteDone& e);
// Says on screen where the exported file went, or why the export failed.
void on_user_data_export_done(App& app, cloud_event::UserDataExportDone& e);

}  // namespace korvane::app
