#include "korvane-app/app/admin_console.h"

#include <spdlog/logger.h>

#include <cmath>

#include <fmt/format.h>

#include "korvane-app/app/app.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-app/windows/admin_console/admin_console_window.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/percent.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::app {

namespace {

constexpr const char* kAdminLogTarget = "korvane_app::app";

auto admin_log() { return kit::logger(kAdminLogTarget); }

struct AdminCall {
  EventSender tx;
  auth::AuthClient client;
  std::string token;
};

// The backend client and a usable session, or nothing to do.
std::optional<AdminCall> admin_call(const App& app, bool need_token) {
  const auto& client = app.account.auth.client;
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  if (!client || !s || !app.runtime || auth::is_offline(*s)) return std::nullopt;
  if (need_token && s->access_token.empty()) return std::nullopt;
  return AdminCall{event_sender(app), *client, s->access_token};
}

// The rows of a reply that reads strictly as T, as value trees for the event.
template <class T>
std::expected<RecordList, kit::JsonError> checked_rows(const std::string& body) {
  auto v = kit::parse_json(body);
  if (!v) return std::unexpected(v.error());
  if (auto rows = kit::decode<std::vector<T>>(*v, kit::JsonSource::Text); !rows) return std::unexpected(rows.error());
  RecordList out;
  for (const auto& row : v->items()) out.push_back(row);
  return out;
}

// A list reply read row by row: the rows that read strictly as T and hold no text past the
// backend's bound, and one notice per row left out, naming it and why; an error only when the
// reply is no list. One bad row never empties the list.
struct ListedRows {
  RecordList rows;
  std::vector<std::string> refused;
};
template <class T>
std::expected<ListedRows, std::string> listed_rows(const std::string& body, std::string_view what,
                                                   std::optional<std::string> (*past_bound)(const T&)) {
  auto v = kit::parse_json(body);
  if (!v) return std::unexpected(v.error().to_string());
  if (!v->is_array()) return std::unexpected(kit::invalid_type(*v, kit::JsonSource::Text, "a sequence").to_string());
  ListedRows out;
  std::size_t index = 0;
  for (kit::JsonValue& e : v->items()) {
    ++index;
    const kit::JsonValue* id = e.is_object() ? e.find("id") : nullptr;
    const std::string named = fmt::format(
        "{} {} left out: ", what,
        id && id->is_string() ? std::string(kit::cut_bytes(id->as_string(), 64)) : fmt::format("#{}", index));
    auto row = kit::decode<T>(e, kit::JsonSource::Text);
    if (!row)
      out.refused.push_back(named + row.error().to_string());
    else if (auto why = past_bound(*row))
      out.refused.push_back(named + *why);
    else
      out.rows.push_back(std::move(e).to_tree());
  }
  return out;
}

std::optional<std::string> text_past_bound(std::string_view what, const std::optional<std::string>& text,
                                           std::size_t bound) {
  if (!text || text->size() <= bound) return std::nullopt;
  return fmt::format("its {} is {} bytes, more than the {} it may hold", what, text->size(), bound);
}
std::optional<std::string> profile_past_bound(const auth::UserProfile& p) {
  if (auto why = text_past_bound("display name", p.display_name, auth::kMaxDisplayNameBytes)) return why;
  return text_past_bound("suspension reason", p.suspended_reason, auth::kMaxSuspendedReasonBytes);
}
std::optional<std::string> owner_name_past_bound(const auth::ProfRow& p) {
  return text_past_bound("display name", p.display_name, auth::kMaxDisplayNameBytes);
}
std::optional<std::string> account_past_bound(const auth::AccRow& a) {
  return text_past_bound("name", a.name, auth::kMaxAccountNameBytes);
}

// Warning prefixes of the two lists, for a failed load and for a row left out.
constexpr std::string_view kUsersLog = "admin list: ", kAccountsLog = "admin: list accounts: ";

// A failed list load as its event: the text the window shows where the list is.
template <class Loaded>
Loaded failed_list(std::string_view what, std::string_view log_prefix, const std::string& why) {
  admin_log()->warn("{}{}", log_prefix, why);
  Loaded e;
  e.error = fmt::format("The {} did not load: {}", what, why);
  return e;
}

template <class T>
std::vector<T> records_as(const RecordList& list) {
  std::vector<T> out;
  for (const auto& r : list)
    if (auto v = kit::decode<T>(r, kit::JsonSource::Tree)) out.push_back(std::move(*v));
  return out;
}

kit::JsonValue finite_or_null(double v) { return std::isfinite(v) ? kit::JsonValue(v) : kit::JsonValue(); }

net::Task<void> admin_console_load(AdminCall c) {
  {
    using Loaded = cloud_event::AdminUsersLoaded;
    auto op = auth::rest_select(c.client, c.token, "profiles",
                                kit::row_select<auth::UserProfile>({"suspended_reason"}) + "&order=email.asc");
    auto r = co_await std::move(op);
    if (!r) {
      c.tx.send(failed_list<Loaded>("users", kUsersLog, r.error().display()));
    } else if (auto listed = listed_rows<auth::UserProfile>(*r, "user", &profile_past_bound); !listed) {
      c.tx.send(failed_list<Loaded>("users", kUsersLog, auth::BackendError::server(listed.error()).display()));
    } else {
      for (const auto& why : listed->refused) admin_log()->warn("{}{}", kUsersLog, why);
      c.tx.send(Loaded{std::move(listed->rows), std::move(listed->refused), std::nullopt});
    }
  }
  {
    auto op = auth::rpc_call(c.client, c.token, "admin_list_user_activity", kit::JsonValue::object());
    auto r = co_await std::move(op);
    if (!r)
      admin_log()->warn("admin activity rpc: {}", r.error().display());
    else if (auto rows = checked_rows<auth::AdminUserActivity>(*r))
      c.tx.send(cloud_event::AdminActivityLoaded{std::move(*rows)});
  }
  {
    auto op = auth::rest_select(c.client, c.token, "admin_audit_log", "select=*&order=at.desc&limit=200");
    auto r = co_await std::move(op);
    if (!r)
      admin_log()->warn("admin audit fetch: {}", r.error().display());
    else if (auto rows = checked_rows<auth::AdminAuditEntry>(*r))
      c.tx.send(cloud_event::AdminAuditLogLoaded{std::move(*rows)});
  }
  {
    auto op = auth::rest_select(c.client, c.token, "account_commission_overrides", "select=*");
    auto r = co_await std::move(op);
    if (!r)
      admin_log()->warn("admin account commissions fetch: {}", r.error().display());
    else if (auto rows = checked_rows<auth::AdminAccountCommissionRow>(*r))
      c.tx.send(cloud_event::AdminAccountCommissionsLoaded{std::move(*rows)});
  }
}

net::Task<void> admin_accounts_load(AdminCall c) {
  auto accounts_op =
      auth::rest_select(c.client, c.token, "accounts", kit::row_select<auth::AccRow>() + "&order=name.asc");
  auto accounts = co_await std::move(accounts_op);
  using Loaded = cloud_event::AdminAccountsLoaded;
  if (!accounts) {
    c.tx.send(failed_list<Loaded>("accounts", kAccountsLog, accounts.error().display()));
    co_return;
  }
  auto listed = listed_rows<auth::AccRow>(*accounts, "account", &account_past_bound);
  if (!listed) {
    c.tx.send(failed_list<Loaded>("accounts", kAccountsLog, auth::BackendError::server(listed.error()).display()));
    co_return;
  }
  for (const auto& why : listed->refused) admin_log()->warn("{}{}", kAccountsLog, why);
  RecordList& rows = listed->rows;
  // The owners' names only label the rows: a name that does not load leaves its owner unnamed.
  auto profiles_op = auth::rest_select(c.client, c.token, "profiles", kit::row_select<auth::ProfRow>());
  auto profiles = co_await std::move(profiles_op);
  std::unordered_map<kit::Uuid, std::optional<std::string>> names;
  if (profiles)
    if (auto list = listed_rows<auth::ProfRow>(*profiles, "owner", &owner_name_past_bound))
      for (const auto& r : list->rows)
        if (auto p = kit::decode<auth::ProfRow>(r, kit::JsonSource::Tree))
          names.insert_or_assign(p->id, std::move(p->display_name));
  // Each row carries its owner's name for the GUI thread.
  for (auto& row : rows) {
    const kit::JsonValue* uid = row.find("user_id");
    auto id = uid && uid->is_string() ? kit::Uuid::parse(uid->as_string()) : std::unexpected(std::string());
    auto it = id ? names.find(*id) : names.end();
    row.set("owner_display_name", it != names.end() && it->second ? kit::JsonValue(*it->second) : kit::JsonValue());
  }
  c.tx.send(Loaded{std::move(rows), std::move(listed->refused), std::nullopt});
}

// A change request's outcome as the one event: done, or the failure with its prefix.
void report_admin_change(EventSender& tx, const auth::BackendResult<void>& r, std::string_view failure_prefix,
                         const std::string& success_log) {
  if (r) {
    if (!success_log.empty()) admin_log()->info("{}", success_log);
    tx.send(cloud_event::AdminActionDone{});
  } else {
    tx.send(cloud_event::TaskFailed{std::string(failure_prefix) + r.error().display()});
  }
}

net::Task<void> admin_patch_task(AdminCall c, std::string path, kit::JsonValue body, std::string failure_prefix,
                                 std::string success_log) {
  auto op = auth::rest_patch(c.client, c.token, std::move(path), std::move(body));
  auto r = co_await std::move(op);
  report_admin_change(c.tx, r, failure_prefix, success_log);
}

net::Task<void> admin_set_suspended_task(AdminCall c, kit::JsonValue args, std::string success_log) {
  auto op = auth::rpc_call(c.client, c.token, "admin_set_suspended", std::move(args));
  auto r = co_await std::move(op);
  report_admin_change(c.tx, r ? auth::BackendResult<void>{} : std::unexpected(r.error()),
                      "Suspend toggle failed: ", success_log);
}

net::Task<void> admin_set_account_commission_task(AdminCall c, kit::JsonValue row) {
  auto op = auth::rest_upsert(c.client, c.token, "account_commission_overrides", std::move(row));
  auto r = co_await std::move(op);
  report_admin_change(c.tx, r, "Account commission save: ", {});
}

net::Task<void> admin_force_signout_task(AdminCall c, kit::Uuid user) {
  auto req = auth::backend_request(c.client, "POST", c.client.base_url + "/functions/v1/admin-force-signout");
  req.headers.push_back({"Authorization", "Bearer " + c.token});
  kit::JsonValue body = kit::JsonValue::object();
  body.set("user_id", kit::JsonValue(user.to_string()));
  kit::write_json(req.body, body);
  auto op = auth::send_backend(c.client, std::move(req));
  auto reply = co_await std::move(op);
  auth::BackendResult<void> r;
  if (!reply)
    r = std::unexpected(reply.error());
  else if (reply->status < 200 || reply->status > 299)
    r = std::unexpected(auth::backend_error_from_body(reply->status, reply->body));
  report_admin_change(c.tx, r, "Force sign-out failed: ", "admin: forced sign-out for user " + user.to_string());
}

}  // namespace

void open_admin_console(App& app) {
  app.account.admin.open = true;
  spawn_admin_console_load(app);
}

void spawn_admin_console_load(App& app) {
  if (auto c = admin_call(app, true)) app.runtime->spawn(admin_console_load(std::move(*c)), "admin console load");
}

void spawn_admin_list_accounts(App& app) {
  if (auto c = admin_call(app, false)) app.runtime->spawn(admin_accounts_load(std::move(*c)), "admin accounts load");
}

// The audit entry of each change is written by the backend in the change's own transaction,
// so no separate audit call is made here: a change cannot go unrecorded, nor an entry record
// a change that failed.
void admin_set_role(App& app, const kit::Uuid& user, std::string role) {
  auto c = admin_call(app, false);
  if (!c) return;
  kit::JsonValue body = kit::JsonValue::object();
  body.set("role", kit::JsonValue(std::move(role)));
  app.runtime->spawn(admin_patch_task(std::move(*c), "profiles?id=eq." + user.to_string(), std::move(body),
                                      "Role update failed: ", {}),
                     "admin set role");
}

void admin_force_signout(App& app, const kit::Uuid& user) {
  if (auto c = admin_call(app, false))
    app.runtime->spawn(admin_force_signout_task(std::move(*c), user), "admin signout");
}

void admin_set_suspended_action(App& app, const kit::Uuid& user, bool suspended, std::optional<std::string> reason) {
  auto c = admin_call(app, false);
  if (!c) return;
  kit::JsonValue args = kit::JsonValue::object();
  args.set("p_target_user_id", kit::JsonValue(user.to_string()));
  args.set("p_suspended", kit::JsonValue(suspended));
  args.set("p_reason", reason ? kit::JsonValue(*reason) : kit::JsonValue());
  std::string log = fmt::format("admin: suspended={} target={} reason={}", suspended, user.to_string(),
                                reason ? fmt::format("Some(\"{}\")", *reason) : std::string("None"));
  app.runtime->spawn(admin_set_suspended_task(std::move(*c), std::move(args), std::move(log)), "admin suspend");
}

void admin_set_broker_terms(App& app, const windows::BrokerTermsSave& save) {
  auto c = admin_call(app, false);
  if (!c) return;
  const std::string mode = windows::normalise_position_mode(save.position_mode);
  kit::JsonValue body = kit::JsonValue::object();
  body.set("commission_taker_bps", finite_or_null(save.taker_bps));
  body.set("commission_maker_bps", finite_or_null(save.maker_bps));
  body.set("leverage", finite_or_null(save.leverage));
  body.set("position_mode", kit::JsonValue(mode));
  std::string log =
      fmt::format("admin: set broker terms account={} taker={}bps maker={}bps leverage={}x mode={}",
                  save.account_id.to_string(), windows::admin_number_text(save.taker_bps),
                  windows::admin_number_text(save.maker_bps), windows::admin_number_text(save.leverage), mode);
  app.runtime->spawn(admin_patch_task(std::move(*c), "accounts?id=eq." + save.account_id.to_string(), std::move(body),
                                      "Broker terms update failed: ", std::move(log)),
                     "admin broker terms");
}

void admin_set_account_commission(App& app, const windows::AccountCommissionSave& save) {
  auto c = admin_call(app, false);
  if (!c) return;
  kit::JsonValue row = kit::JsonValue::object();
  row.set("account_id", kit::JsonValue(save.account_id.to_string()));
  row.set("asset_class", kit::JsonValue(save.asset_class));
  row.set("flat_usd", finite_or_null(save.flat_usd));
  row.set("charge_mode", kit::JsonValue(save.charge_mode));
  app.runtime->spawn(admin_set_account_commission_task(std::move(*c), std::move(row)), "admin commission");
}

void apply_admin_console_requests(App& app, const windows::AdminConsoleRequests& r) {
  if (r.refresh) spawn_admin_console_load(app);
  if (r.role_change) admin_set_role(app, r.role_change->first, r.role_change->second);
  if (r.force_signout) admin_force_signout(app, *r.force_signout);
  if (r.suspension) admin_set_suspended_action(app, r.suspension->first, r.suspension->second, std::nullopt);
  if (r.account_commission) admin_set_account_commission(app, *r.account_commission);
  for (const auto& save : r.broker_terms) {
    admin_set_broker_terms(app, save);
    windows::apply_broker_terms_locally(app.account.admin, save);
  }
  if (r.load_accounts) spawn_admin_list_accounts(app);
}

void show_admin_console(App& app) {
  windows::AdminConsoleState& st = app.account.admin;
  if (!st.open) return;
  bool open = true;
  const windows::AdminConsoleRequests r = windows::admin_console_window(st, open, app.ui.theme);
  apply_admin_console_requests(app, r);
  if (!open) st.open = false;
}

void on_admin_users_loaded(App& app, cloud_event::AdminUsersLoaded& e) {
  windows::AdminConsoleState& st = app.account.admin;
  st.users_error = std::move(e.error);
  if (st.users_error) return;
  st.users = records_as<auth::UserProfile>(e.profiles);
  st.users_refused = std::move(e.refused);
}

void on_admin_activity_loaded(App& app, cloud_event::AdminActivityLoaded& e) {
  windows::set_admin_activity(app.account.admin, records_as<auth::AdminUserActivity>(e.activity));
}

void on_admin_audit_loaded(App& app, cloud_event::AdminAuditLogLoaded& e) {
  app.account.admin.audit = records_as<auth::AdminAuditEntry>(e.entries);
}

void on_admin_commissions_loaded(App& app, cloud_event::AdminAccountCommissionsLoaded& e) {
  windows::set_admin_commissions(app.account.admin, records_as<auth::AdminAccountCommissionRow>(e.rows));
}

void on_admin_accounts_loaded(App& app, cloud_event::AdminAccountsLoaded& e) {
  windows::AdminConsoleState& st = app.account.admin;
  st.accounts_error = std::move(e.error);
  if (st.accounts_error) return;
  st.accounts_refused = std::move(e.refused);
  std::vector<windows::AdminAccountRow> rows;
  for (const auto& r : e.accounts) {
    auto acc = kit::decode<auth::AccRow>(r, kit::JsonSource::Tree);
    if (!acc) continue;
    std::unordered_map<kit::Uuid, std::optional<std::string>> owner;
    if (const kit::JsonValue* n = r.find("owner_display_name"); n && n->is_string())
      owner.emplace(acc->user_id, n->as_string());
    rows.push_back(windows::make_admin_account_row(*acc, owner));
  }
  app.account.admin.accounts = std::move(rows);
  app.account.admin.accounts_loaded = true;
}

void on_admin_action_done(App& app, cloud_event::AdminActionDone&) {
  spawn_admin_console_load(app);
  if (app.account.admin.accounts_loaded) spawn_admin_list_accounts(app);
}

}  // namespace korvane::app
