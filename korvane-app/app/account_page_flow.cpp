// The Profile window's side of the application: the page drawn over the App's values and
// its requests carried out (display name, stored preferences, paper reset, deletion).
#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_trading.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/percent.h"

namespace korvane::app {

namespace {

constexpr const char* kPageLogTarget = "korvane_app::app";

// The time zone lives in the kept settings' panel section until a holder of its own exists.
state::TimezoneMode stored_timezone(const App& app) {
  const auto& panel = app.settings.kept.panel_settings;
  if (panel && panel->is_object())
    if (const kit::JsonValue* tz = panel->find("timezone"))
      if (auto m = state::timezone_mode_from_value(*tz, kit::JsonSource::Tree)) return *m;
  return state::TimezoneMode{};
}

void store_panel_value(App& app, std::string_view key, kit::JsonValue value) {
  auto& panel = app.settings.kept.panel_settings;
  if (!panel || !panel->is_object()) panel = kit::JsonValue::object();
  panel->set(key, std::move(value));
  app.settings.kept_for_save.reset();
}

void spawn_update_display_name(App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  const auto& client = app.account.auth.client;
  if (!client || !s || s->access_token.empty() || !app.runtime) return;
  app.runtime->spawn(update_display_name(*client, s->access_token, s->user.id, app.account.display_name_input),
                     "update display name");
}

void reset_paper_locally(App& app) {
  app.paper.account = trading::new_paper_account(app.paper.account.initial_balance);
  forget_synced_trading(app);
}

net::Task<void> reset_paper_backend(auth::AuthClient client, std::string access_token, kit::Uuid account_id);

// The active cloud account's rows go too, so the next load does not bring the old account back.
void spawn_reset_paper_backend(App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  const auto& client = app.account.auth.client;
  const std::optional<kit::Uuid>& account = app.account.cloud_trading.active_account_id;
  if (!client || !s || s->access_token.empty() || !app.runtime || !account) return;
  app.runtime->spawn(reset_paper_backend(*client, s->access_token, *account), "reset paper account");
}

}  // namespace

namespace {
net::Task<void> reset_paper_backend(auth::AuthClient client, std::string access_token, kit::Uuid account_id) {
  (void)co_await reset_paper_account(std::move(client), std::move(access_token), account_id);
}
}  // namespace

net::Task<void> update_display_name(auth::AuthClient client, std::string access_token, std::string user_id,
                                    std::string name) {
  kit::JsonValue body = kit::JsonValue::object();
  body.set("display_name", kit::JsonValue(std::move(name)));
  auto op = auth::rest_patch(client, access_token, "profiles?id=eq." + kit::percent_encode(user_id), std::move(body));
  auto r = co_await std::move(op);
  if (r)
    kit::logger(kPageLogTarget)->info("Display name updated.");
  else
    kit::logger(kPageLogTarget)->warn("update_display_name: {}", r.error().display());
}

net::Task<bool> reset_paper_account(auth::AuthClient client, std::string access_token, kit::Uuid account_id) {
  bool all_ok = true;
  for (const char* table : {"orders", "positions", "closed_trades"}) {
    auto op = auth::rest_delete(client, access_token, std::string(table) + "?account_id=eq." + account_id.to_string());
    auto r = co_await std::move(op);
    if (!r) {
      kit::logger(kPageLogTarget)->warn("reset_paper_account: {}", r.error().display());
      all_ok = false;
    }
  }
  // Only a reset that removed every row says so.
  if (all_ok)
    kit::logger(kPageLogTarget)->info("Paper account reset.");
  else
    kit::logger(kPageLogTarget)->warn("Paper account reset incomplete: some backend rows were not deleted.");
  co_return all_ok;
}

void show_profile_window(App& app) {
  AccountState& a = app.account;
  if (!a.show_profile_window) return;
  const auth::AuthSession* s = auth::current_session(a.sign_in.state);
  windows::AccountPageContext ctx;
  ctx.theme = &app.ui.theme;
  ctx.email_line = s && s->user.email ? *s->user.email : std::string("Offline");
  ctx.is_admin = auth::profile_is_admin(a.profile);
  ctx.display_name_input = &a.display_name_input;
  ui::Language lang = app.ui.language;
  state::TimezoneMode tz = stored_timezone(app);
  bool email_default = app.alert_store.delivery.default_email_alerts;
  ctx.language = &lang;
  ctx.timezone = &tz;
  ctx.default_email_alerts = &email_default;
  ctx.reset_armed = &a.reset_paper_armed;
  ctx.delete_armed = &a.delete_account_armed;
  const windows::AccountPageRequests r = windows::profile_window(ctx, a.show_profile_window);
  apply_account_page_requests(app, r, lang, tz, email_default);
}

void apply_account_page_requests(App& app, const windows::AccountPageRequests& r, ui::Language lang,
                                 const state::TimezoneMode& tz, bool email_default) {
  AccountState& a = app.account;
  if (r.settings_changed) {
    app.ui.language = lang;
    // The user's pick is written, whatever a later build had stored and whatever was shown.
    if (r.language_picked) app.settings.lang_kept.clear();
    if (tz != stored_timezone(app)) store_panel_value(app, "timezone", state::timezone_mode_to_value(tz));
    if (email_default != app.alert_store.delivery.default_email_alerts) {
      app.alert_store.delivery.default_email_alerts = email_default;
      store_panel_value(app, "default_email_alerts", kit::JsonValue(email_default));
    }
    // The periodic save starts a new countdown and writes the change.
    app.settings.sync_timer.reset();
  }
  if (r.save_display_name) spawn_update_display_name(app);
  // The local account starts over with its initial balance; the server's rows are deleted.
  if (r.reset_paper) {
    reset_paper_locally(app);
    spawn_reset_paper_backend(app);
  }
  if (r.delete_account) {
    // The delete request holds the token; the sign-out follows its success.
    delete_account_and_sign_out(app);
    a.show_profile_window = false;
  }
}

}  // namespace korvane::app
