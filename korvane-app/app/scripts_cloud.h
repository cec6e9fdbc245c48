#pragma once
// The Scripts window's backend requests: each spawner runs on the GUI thread, checks what it
// can at once, copies the client and session and starts one task that reports through the
// background-event channel. Without a configured backend or a signed-in session (the offline
// session included) a spawner does nothing.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/scripts/scripts_cloud_records.h"

namespace korvane::app {

struct App;

void spawn_save_script(App& app, scripts::ScriptSave save);
// Removes the script locally and from the charts first, signed in or not.
void spawn_delete_script(App& app, scripts::ScriptKind kind, const kit::Uuid& id);
// The user's scripts of a kind, without their sources; a failed list says so over the
// Library's rows, which stay.
void spawn_list_my_scripts(App& app, scripts::ScriptKind kind);
// Reads one of the user's scripts with its source, for opening, pinning, copying or reverting
// it; a source past what a script may hold is refused by name.
void spawn_read_script_source(App& app, scripts::ScriptKind kind, const kit::Uuid& id, scripts::SourceUse use);
// Arms or disarms an Alert script.
void spawn_set_script_enabled(App& app, const kit::Uuid& id, bool enabled);
void spawn_publish_script(App& app, scripts::ScriptKind kind, const kit::Uuid& id, std::string visibility);
void spawn_search_public_scripts(App& app, scripts::ScriptKind kind, std::optional<std::string> term);
// Forks a public script: a new private copy owned by the user, disarmed when it is an alert.
void spawn_fetch_public_script(App& app, scripts::ScriptKind kind, const kit::Uuid& id);

// A star (merged) or a report of a public script; both end silently.
void spawn_star_script(App& app, const kit::Uuid& script_id);
void spawn_report_script(App& app, const kit::Uuid& script_id);
void spawn_fetch_alert_events(App& app);
void spawn_fetch_script_errors(App& app);
// Live and paper automated orders; a table that fails is reported and the other still shown.
void spawn_fetch_auto_orders(App& app);
// Switches the automated orders of the active account on or off. A switch that cannot be sent
// says so on the status line instead of being lost unseen.
void spawn_set_auto_order_global(App& app, bool on, const std::optional<kit::Uuid>& account_id);

// The script servers' newest heartbeats.
void spawn_fetch_vps_health(App& app);
// The user's webhook secrets (masked before they reach the window), and switching one.
void spawn_fetch_webhook_secrets(App& app);
void spawn_toggle_webhook_secret(App& app, const kit::Uuid& id, bool enabled);
// Bundles: whether an export may start (backend and a signed-in session), the export of one
// kind to a file, and the import of the accepted rows as new scripts of the user.
bool can_export_script_bundle(const App& app);
void spawn_export_script_bundle(App& app, scripts::ScriptKind kind, std::filesystem::path path);
void spawn_import_script_bundle(App& app, std::vector<scripts::BundleImportEntry> entries);
// Once per signed-in session, when the cloud start-up has settled: the user's indicator
// scripts, which also fill the indicator menu's custom list.
void list_indicator_scripts_once_per_session(App& app);

// At sign-out: the user's scripts leave the Scripts window and the indicator menu.
void forget_user_scripts(App& app);

// Background-event handlers.
void on_my_scripts_loaded(App& app, cloud_event::MyScriptsLoaded& e);
void on_public_scripts_loaded(App& app, cloud_event::PublicScriptsLoaded& e);
void on_script_save_done(App& app, cloud_event::ScriptSaveDone& e);
void on_script_source_loaded(App& app, cloud_event::ScriptSourceLoaded& e);
void on_alert_events_loaded(App& app, cloud_event::AlertEventsLoaded& e);
void on_script_errors_loaded(App& app, cloud_event::ScriptErrorsLoaded& e);
void on_auto_orders_loaded(App& app, cloud_event::AutoOrdersLoaded& e);
void on_vps_health_loaded(App& app, cloud_event::VpsHealthLoaded& e);
void on_webhook_secrets_loaded(App& app, cloud_event::WebhookSecretsLoaded& e);
void on_scripts_export_done(App& app, cloud_event::ScriptsExportDone& e);
void on_scripts_import_done(App& app, cloud_event::ScriptsImportDone& e);

}  // namespace korvane::app
