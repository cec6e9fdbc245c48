/*
 * Carries out what the script windows asked for during the frame. process_scripts_ui_actions takes
 * the whole request set out of app.chrome.scripts at once, then hands each request to a spawn
 * function, a dialog, the clipboard or the toast list. Two requests need more than a handover:
 * duplicating looks through the cached scripts first, and exporting asks for a file path. The
 * order of the steps matters where one request's result should show in another, as with the list
 * refresh. Quitting is only reported to the caller.
 */
#include "korvane-app/app/scripts_actions.h"

#include <imgui.h>
#include <spdlog/logger.h>

#include <utility>

#include "korvane-app/app/app.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/app/scripts_cloud.h"
#include "korvane-app/script_indicator/custom_indicator_registry.h"
#include "korvane-app/scripts/script_bundles.h"
#include "korvane-app/ui/screenshot.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {
namespace {

void notice(App& app, std::string category, std::string text, std::chrono::steady_clock::time_point now) {
  alerts::push_notice_toast(app.alert_engine.notices, std::move(category), std::move(text), now);
}

// Consumes the editor's request: the texts are moved out, and the id travels as existing_id to say
// which script is being saved.
scripts::ScriptSave editor_save(scripts::SaveScriptRequest&& r) {
  scripts::ScriptSave save;
  save.kind = r.kind;
  save.existing_id = r.id;
  save.name = std::move(r.name);
  save.source = std::move(r.source);
  save.runs_on = std::move(r.runs_on);
  save.symbol = std::move(r.symbol);
  save.timeframe = std::move(r.timeframe);
  return save;
}

// The copy of a cached row; a row listed without its source has it read first.
void duplicate_cached_row(App& app, scripts::ScriptKind kind, const kit::Uuid& id) {
  const std::string want = id.to_string();
  for (const scripts::StoredScript& row : app.chrome.scripts.my_scripts[static_cast<std::size_t>(kind)]) {
    auto rid = kit::Uuid::parse(row.id);
    // Both sides are compared in the form to_string gives, not as the row spells its id. A row
    // whose id does not parse is passed over.
    if (!rid || rid->to_string() != want) continue;
    if (row.source.empty())
      spawn_read_script_source(app, kind, id, scripts::SourceUse::Duplicate);
    else
      spawn_save_script(app, scripts::duplicate_save(kind, row));
    // The first match ends the search; an id that is not in the cached list of this kind does
    // nothing.
    return;
  }
}

// The save dialog is modal: the frame waits for the user's choice.
void start_bundle_export(App& app, scripts::ScriptKind kind) {
  // Asked before the dialog opens, so the user is not made to choose a file for an export that
  // cannot run.
  if (!can_export_script_bundle(app)) return;
  const std::string proposed = scripts::script_bundle_file_name(kind, app.clock->now_wall());
  std::optional<std::filesystem::path> path;
  if (app.chrome.bundle_save_dialog)
    path = app.chrome.bundle_save_dialog(proposed);
  else
    path = ui::save_dialog("Save scripts bundle", "Korvane script bundle (JSON)", "json")(proposed);
  // No path means that no file was chosen, and nothing is exported.
  if (path) spawn_export_script_bundle(app, kind, std::move(*path));
}

}  // namespace

// A dialog set in app.chrome takes the place of the system one, as it does for the export above.
scripts::BundleOpenDialog bundle_open_dialog(const App& app) {
  if (app.chrome.bundle_open_dialog) return app.chrome.bundle_open_dialog;
  return ui::open_dialog({}, "Korvane script bundle", "json");
}

ScriptsActionsOutcome process_scripts_ui_actions(App& app, std::chrono::steady_clock::time_point now) {
  ScriptsActionsOutcome out;
  // The exchange leaves an empty set behind, so a request is carried out once, and anything raised
  // into the set during the steps below waits for the next call.
  scripts::ScriptsRequests r = std::exchange(app.chrome.scripts.requests, scripts::ScriptsRequests{});
  auto log = kit::logger("korvane_app::app");
  if (r.consent_platform_disclaimer) spawn_record_consent(app, "platform_disclaimer");
  if (r.consent_auto_order_session) spawn_record_consent(app, "auto_order_session");
  if (r.save_script) spawn_save_script(app, editor_save(std::move(*r.save_script)));
  // For requests of this shape the optional kind marks that one was made; the id beside it means
  // something only then.
  if (r.delete_script.kind) spawn_delete_script(app, *r.delete_script.kind, r.delete_script.id);
  if (r.duplicate_script.kind) duplicate_cached_row(app, *r.duplicate_script.kind, r.duplicate_script.id);
  // This tests whether a choice is present, not what it is: a request to disable holds false and
  // still gets through. The webhook toggle below works the same way.
  if (r.set_script_enabled.enabled)
    spawn_set_script_enabled(app, r.set_script_enabled.id, *r.set_script_enabled.enabled);
  if (r.publish_script)
    spawn_publish_script(app, r.publish_script->kind, r.publish_script->id, std::move(r.publish_script->visibility));
  if (r.fork_script.kind) spawn_fetch_public_script(app, *r.fork_script.kind, r.fork_script.id);
  for (const scripts::SourceRequest& read : r.read_sources) spawn_read_script_source(app, read.kind, read.id, read.use);
  // A pin asked for in a chart's indicator picker, of a script whose source is not read yet.
  for (const std::string& id : take_custom_indicator_pin_requests())
    if (auto uuid = kit::Uuid::parse(id))
      spawn_read_script_source(app, scripts::ScriptKind::Indicator, *uuid, scripts::SourceUse::Pin);
  if (r.list_my_scripts_kind) spawn_list_my_scripts(app, *r.list_my_scripts_kind);
  if (r.search_public) {
    std::optional<std::string> term;
    // An empty search box is passed on as no term rather than as an empty string.
    if (!r.search_public->query.empty()) term = std::move(r.search_public->query);
    spawn_search_public_scripts(app, r.search_public->kind, std::move(term));
  }
  // Revert lists its kind again, after the other requests of the frame.
  if (r.refresh_kind.kind) spawn_list_my_scripts(app, *r.refresh_kind.kind);
  if (r.star_script) spawn_star_script(app, *r.star_script);
  if (r.report_script) spawn_report_script(app, *r.report_script);
  if (r.fetch_vps_health) spawn_fetch_vps_health(app);
  if (r.fetch_webhook_secrets) spawn_fetch_webhook_secrets(app);
  if (r.toggle_webhook_secret.enabled)
    spawn_toggle_webhook_secret(app, r.toggle_webhook_secret.id, *r.toggle_webhook_secret.enabled);
  if (r.export_bundle_kind) start_bundle_export(app, *r.export_bundle_kind);
  if (r.import_scripts) spawn_import_script_bundle(app, std::move(*r.import_scripts));
  if (r.fetch_alert_events) spawn_fetch_alert_events(app);
  if (r.fetch_script_errors) spawn_fetch_script_errors(app);
  if (r.fetch_auto_orders) spawn_fetch_auto_orders(app);
  // The optional is tested for presence here as well, so switching off is also sent, together with
  // the account active at this moment.
  if (r.set_auto_order_global)
    spawn_set_auto_order_global(app, *r.set_auto_order_global, app.account.cloud_trading.active_account_id);
  if (r.pin_notice) notice(app, "indicator", "Pinned '" + r.pin_notice->name + "' to active chart", now);
  // A burst of script alerts sounds once, on its first toast.
  if (!r.toasts.empty() && app.alert_engine.output.play_tone &&
      alerts::take_alert_tone_turn(app.alert_engine.notices, now))
    app.alert_engine.output.play_tone(alerts::alert_sound_tone(std::nullopt));
  for (scripts::PendingToast& t : r.toasts)
    alerts::push_notice_toast(app.alert_engine.notices, std::move(t.category), std::move(t.message), now);
  if (r.copy_share_text) {
    // ImGui's clipboard call works on the current context, so this function has to run on the GUI
    // thread while that context exists.
    ImGui::SetClipboardText(r.copy_share_text->c_str());
    notice(app, "share", "Copied: " + *r.copy_share_text, now);
  }
  if (r.copy_webhook_text) {
    ImGui::SetClipboardText(r.copy_webhook_text->c_str());
    notice(app, "webhook", "Copied: " + *r.copy_webhook_text, now);
  }
  // No webhook client exists to fire the test, so nothing claims it was sent.
  if (r.test_webhook) log->info("VPS test-fire requested for secret {}; not sent: no webhook client", *r.test_webhook);
  // Set after the requests above were handed over, so a quit in the same frame does not skip them
  // here.
  out.quit = r.quit_program;
  return out;
}

}  // namespace korvane::app
