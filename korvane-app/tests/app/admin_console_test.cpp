// The administration console against the backend double: the loads, each administrative
// action with the audit entry the backend writes for it, refusals shown to a plain user; the
// record rules of the console; and the account menu's sign-out that keeps the local state.
#include <cstring>
#include <thread>

#include "korvane-app/app/admin_console.h"
#include "korvane-app/app/event_pump.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/app/scripts_actions.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-app/windows/admin_console/admin_console_state.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/net/task_census.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

using namespace std::chrono_literals;
using windows::AdminAccountRow;

// Gives each test its own backend double and at most one App. Background work of the App becomes
// visible to a test after cloud_event_pump has run, which is why results are awaited through
// pump_until. Requests sent with net::block_on go straight to the double and bypass the App.
class AdminConsole : public AppFixture {
 protected:
  // An App signed in as `email` against the double.
  App& signed_in(const std::string& email) {
    // The account must already exist in the double with the password "pw", because the session
    // comes from a real token request made here.
    AppDeps deps = offline_deps();
    auto client = d_.client();
    // Captures the client by value, since the App may ask for it long after this function's local
    // is gone.
    deps.backend_client = [client] { return std::optional<auth::AuthClient>(client); };
    auto req = auth::backend_request(client, "POST", client.base_url + "/auth/v1/token?grant_type=password");
    req.body = R"({"email":")" + email + R"(","password":"pw"})";
    auto r = net::block_on(d_.rt, auth::send_backend(client, req));
    // Two layers are unwrapped: the outer one comes from block_on, the inner one is the result of
    // the request itself.
    auto session = auth::read_session_response(**r, 0);
    EXPECT_TRUE(session) << session.error().display();
    // Handing the session over as a stored one lets the App start signed in without going through
    // its sign-in form.
    deps.load_session = [s = *session] { return std::optional<auth::AuthSession>(s); };
    // The hooks must be set before this point, because deps is moved into the App.
    app_ = std::make_unique<App>(std::move(deps));
    return *app_;
  }
  // Applies pending events, then tests the condition, until it holds or kHangBound has passed.
  // False means the time ran out, so callers wrap it in ASSERT_TRUE to avoid checking state that
  // never arrived.
  bool pump_until(const std::function<bool()>& done) {
    // Measured on the real steady clock and not on the fixture's clock_, because the replies take
    // real time to arrive.
    for (const auto end = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
         std::chrono::steady_clock::now() < end;) {
      cloud_event_pump(*app_);
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // Searches the stored JSON text, closing quote included, so an action whose name merely begins
  // with the wanted one is not counted. It relies on the rows having no space after the colon.
  std::size_t audit_rows(std::string_view action) {
    std::size_t n = 0;
    for (const auto& row : d_.fake.rows("admin_audit_log"))
      if (row.find("\"action\":\"" + std::string(action) + "\"") != std::string::npos) ++n;
    return n;
  }
  // The owner has to be added first, as this signs in with their password. The mode is sent
  // exactly as given, which lets a test store an odd spelling.
  void add_account(const std::string& id, const std::string& owner, const std::string& name, const char* mode) {
    // Seeded by the owner, as the cloud sync would.
    auto client = d_.client();
    auto req = auth::backend_request(client, "POST", client.base_url + "/auth/v1/token?grant_type=password");
    req.body = R"({"email":")" + owner + R"(","password":"pw"})";
    auto s = auth::read_session_response(**net::block_on(d_.rt, auth::send_backend(client, req)), 0);
    kit::JsonValue row = kit::JsonValue::object();
    row.set("id", kit::JsonValue(id));
    row.set("name", kit::JsonValue(name));
    row.set("balance", kit::JsonValue(12.5));
    row.set("position_mode", kit::JsonValue(mode));
    // ASSERT_TRUE returns from the enclosing function, which therefore has to be void. A failure
    // ends this helper but not the test that called it.
    ASSERT_TRUE(*net::block_on(d_.rt, auth::rest_insert(client, s->access_token, "accounts", row)));
  }

  // An operator and a plain user, the plain user's id.
  std::string operator_and_plain_user() {
    // add_user returns the new id, which is what make_admin takes.
    d_.fake.make_admin(d_.fake.add_user("op@x.io", "pw"));
    return d_.fake.add_user("plain@x.io", "pw");
  }

  // Members are built in declaration order, so the variable is set before the double is built.
  auth::test::ScopedEnv no_keyring_{"KORVANE_NO_KEYRING", "1"};
  auth::test::BackendDouble d_;
};

TEST_F(AdminConsole, OperatorLoadsTheListsAndEveryActionIsAuditedAndReloads) {
  const std::string op = d_.fake.add_user("op@x.io", "pw");
  const std::string plain = d_.fake.add_user("plain@x.io", "pw");
  d_.fake.make_admin(op);
  const std::string account = "11111111-0000-4000-8000-000000000001";
  add_account(account, "plain@x.io", "Plain paper", "hedged");
  App& app = signed_in("op@x.io");
  auto& st = app.account.admin;

  open_admin_console(app);
  EXPECT_TRUE(st.open);
  // Opening the console brings users and activity. The accounts have a load of their own, started
  // next.
  ASSERT_TRUE(pump_until([&] { return st.users.size() == 2 && st.activity.size() == 2; }));
  spawn_admin_list_accounts(app);
  ASSERT_TRUE(pump_until([&] { return st.accounts_loaded; }));
  ASSERT_EQ(st.accounts.size(), 1u);
  // A lower-case mode is read as the backend means it, so saving does not flip it.
  EXPECT_EQ(st.accounts[0].position_mode, "Hedged");
  // The seeded row names no fees, so 10 is the default.
  EXPECT_EQ(st.accounts[0].taker_bps_text, "10");
  // An untouched row offers nothing to save, even though the stored "hedged" and the shown
  // "Hedged" differ as text.
  EXPECT_FALSE(windows::broker_terms_to_save(st.accounts[0]));

  const auto plain_id = *kit::Uuid::parse(plain);
  const auto account_id = *kit::Uuid::parse(account);
  // Fills five requests into one object, so a single apply call has to start every one of them and
  // none may displace another.
  windows::AdminConsoleRequests r;
  r.role_change = std::pair{plain_id, std::string("admin")};
  r.suspension = std::pair{plain_id, true};
  r.force_signout = plain_id;
  r.account_commission = windows::AccountCommissionSave{account_id, "stock", 2.0, "once"};
  // The numbers are taker 5 and maker 2.5 in basis points, then leverage 3.
  r.broker_terms.push_back({account_id, 5, 2.5, 3, "Hedged"});
  apply_admin_console_requests(app, r);
  // The broker terms show at once, before any reply.
  EXPECT_EQ(st.accounts[0].commission_maker_bps, 2.5);

  // Counts entries in the console's own list, so this waits both for the five actions and for a
  // reload that has fetched their audit rows.
  ASSERT_TRUE(pump_until([&] { return st.audit.size() == 5; })) << st.audit.size();
  for (const char* action :
       {"set_role", "set_suspended", "force_signout", "set_account_commission", "set_broker_terms"})
    EXPECT_EQ(audit_rows(action), 1u) << action;
  // Each success reloaded the lists: the suspension shows and the console offers to lift it.
  ASSERT_TRUE(pump_until([&] {
    return st.users.size() == 2 && std::any_of(st.users.begin(), st.users.end(), [&](const auto& u) {
             return u.id == plain_id && u.suspended && u.role == "admin";
           });
  }));
  // Replies arrive in no fixed order, so the commission is awaited apart from the user list. Edits
  // are keyed by account and asset class, and the saved 2.0 comes back as the text 2.00.
  ASSERT_TRUE(pump_until([&] {
    auto it = st.commission_edits.find({account_id, "stock"});
    return it != st.commission_edits.end() && it->second.flat_text == "2.00";
  }));
  EXPECT_EQ(st.commission_edits.at({account_id, "stock"}).charge_mode, "once");
  // Reads the double's table, because the console had already shown the new terms before the
  // backend answered.
  const auto terms = d_.fake.rows("accounts");
  ASSERT_EQ(terms.size(), 1u);
  EXPECT_NE(terms[0].find("\"leverage\":3.0"), std::string::npos) << terms[0];
  EXPECT_NE(terms[0].find("\"position_mode\":\"Hedged\""), std::string::npos) << terms[0];
  // The forced sign-out was aimed at the plain user, so the operator's own session must survive
  // it.
  EXPECT_TRUE(auth::is_signed_in(app.account.sign_in.state));
}

// A user cannot store a name past its bound; a list holding one from before the bounds fails
// with its error where the list is (not as an empty list), and a row the console refuses is
// left out alone, named.
TEST_F(AdminConsole, ALongTextNeverEmptiesAnotherUsersListUnnoticed) {
  const std::string plain = operator_and_plain_user();
  const std::string kept = "11111111-0000-4000-8000-000000000001";
  add_account(kept, "op@x.io", "Op paper", "Netted");
  // 34 MiB, which is 35651584 bytes.
  const std::string huge(34u << 20, 'n');
  {
    // One byte past the bound is refused as 34 MiB would be, without an upload that a loaded
    // machine takes longer over than the client's own time-outs allow.
    const std::string past(257, 'n');
    auto client = d_.client();
    const std::string token = d_.fake.access_token_for(plain);
    kit::JsonValue name = kit::JsonValue::object();
    name.set("display_name", kit::JsonValue(past));
    // The plain user patches their own profile with their own token, so the refusal comes from the
    // size rule and not from a lack of rights.
    auto patched = net::block_on(d_.rt, auth::rest_patch(client, token, "profiles?id=eq." + plain, std::move(name)));
    ASSERT_FALSE(*patched);
    EXPECT_NE(patched->error().display().find("profiles_display_name_size"), std::string::npos);
    kit::JsonValue account = kit::JsonValue::object();
    account.set("name", kit::JsonValue(past));
    auto inserted = net::block_on(d_.rt, auth::rest_insert(client, token, "accounts", std::move(account)));
    ASSERT_FALSE(*inserted);
    EXPECT_NE(inserted->error().display().find("accounts_name_size"), std::string::npos);
  }
  App& app = signed_in("op@x.io");
  auto& st = app.account.admin;
  open_admin_console(app);
  // This first load must succeed before any long row is planted, so that there are rows on screen
  // which a later failure could wrongly clear.
  ASSERT_TRUE(pump_until([&] { return st.users.size() == 2; }));

  // Stored before the bounds: the answer passes the reply cap.
  const std::string odd = "22222222-0000-4000-8000-000000000002";
  // Writes into the double's table directly and so gets past the size rules that refused the
  // requests above. The name sits in a different column for each table, and an account also needs
  // its owner and balance.
  auto put = [&](const char* table, const std::string& id, const std::string& name) {
    const char* column = std::string_view(table) == "profiles" ? "display_name" : "name";
    kit::JsonValue row = kit::JsonValue::object();
    row.set("id", kit::JsonValue(id));
    row.set(column, kit::JsonValue(name));
    if (std::string_view(table) == "accounts") {
      row.set("user_id", kit::JsonValue(plain));
      row.set("balance", kit::JsonValue(1.0));
    }
    std::string text;
    kit::write_json(text, row);
    d_.fake.put_row_from_before_bounds(table, text);
  };
  put("profiles", plain, huge);
  put("accounts", odd, huge);
  // The log names each list by its own warning prefix, followed by what the window shows.
  auto logged = [](auth::test::LogCapture& log, std::string_view prefix, std::string_view why) {
    return log.any_contains(std::string(prefix) + std::string(why));
  };
  // Optional so that the capture can be replaced halfway through. The second emplace destroys the
  // first capture, and lines logged by the failed loads cannot satisfy the later checks.
  std::optional<auth::test::LogCapture> log;
  log.emplace("korvane_app::app");
  spawn_admin_console_load(app);
  spawn_admin_list_accounts(app);
  // Two independent loads are running, so both errors have to be in before either is read.
  ASSERT_TRUE(pump_until([&] { return st.users_error && st.accounts_error; }));
  // rfind with position 0 tests whether the text starts with the prefix.
  EXPECT_EQ(st.users_error->rfind("The users did not load: ", 0), 0u) << *st.users_error;
  EXPECT_EQ(st.accounts_error->rfind("The accounts did not load: ", 0), 0u) << *st.accounts_error;
  EXPECT_EQ(st.users.size(), 2u) << "the rows shown stay";
  // Cuts off the window's own opening words; what remains must stand in the log right behind the
  // log's prefix.
  EXPECT_TRUE(logged(*log, "admin list: ", st.users_error->substr(std::strlen("The users did not load: "))));
  EXPECT_TRUE(
      logged(*log, "admin: list accounts: ", st.accounts_error->substr(std::strlen("The accounts did not load: "))));

  // Under the cap but past the bound: that row alone is left out, named.
  put("profiles", plain, std::string(300, 'p'));
  put("accounts", odd, std::string(300, 'a'));
  log.emplace("korvane_app::app");
  spawn_admin_console_load(app);
  spawn_admin_list_accounts(app);
  // Waiting for both errors to clear also shows that a successful load removes the message of the
  // failed one.
  ASSERT_TRUE(pump_until([&] { return !st.users_error && !st.accounts_error && st.accounts_loaded; }));
  // The plain user's row is the one refused, which leaves the operator alone in the list.
  ASSERT_EQ(st.users.size(), 1u);
  EXPECT_EQ(st.users[0].email, "op@x.io");
  EXPECT_EQ(st.users_refused, std::vector<std::string>{"user " + plain +
                                                       " left out: its display name is 300 bytes, more than the 256 "
                                                       "it may hold"});
  ASSERT_EQ(st.accounts.size(), 1u);
  // The account with a valid name survives next to the refused one.
  EXPECT_EQ(st.accounts[0].id, *kit::Uuid::parse(kept));
  EXPECT_EQ(
      st.accounts_refused,
      std::vector<std::string>{"account " + odd + " left out: its name is 300 bytes, more than the 256 it may hold"});
  EXPECT_TRUE(logged(*log, "admin list: ", st.users_refused[0]));
  EXPECT_TRUE(logged(*log, "admin: list accounts: ", st.accounts_refused[0]));
}

TEST_F(AdminConsole, PlainUserIsRefusedAndTheFailureIsShown) {
  d_.fake.add_user("op@x.io", "pw");
  const std::string plain = d_.fake.add_user("plain@x.io", "pw");
  App& app = signed_in("plain@x.io");
  const auto me = *kit::Uuid::parse(plain);

  // The plain user tries to make themself an administrator.
  admin_set_role(app, me, "admin");
  ASSERT_TRUE(pump_until([&] { return app.ui.status_line.has_value(); }));
  EXPECT_EQ(app.ui.status_line->text,
            "Role update failed: server returned an error: only an administrator can change a role");
  // Cleared before each further action; otherwise the next wait would end at once on the previous
  // message.
  app.ui.status_line.reset();
  admin_set_suspended_action(app, me, false, std::nullopt);
  ASSERT_TRUE(pump_until([&] { return app.ui.status_line.has_value(); }));
  EXPECT_EQ(app.ui.status_line->text.rfind("Suspend toggle failed: ", 0), 0u) << app.ui.status_line->text;
  app.ui.status_line.reset();
  admin_force_signout(app, me);
  ASSERT_TRUE(pump_until([&] { return app.ui.status_line.has_value(); }));
  EXPECT_EQ(app.ui.status_line->text.rfind("Force sign-out failed: ", 0), 0u) << app.ui.status_line->text;
  // A failed action keeps the session; nothing was changed or written to the audit log.
  EXPECT_TRUE(auth::is_signed_in(app.account.sign_in.state));
  EXPECT_TRUE(d_.fake.rows("admin_audit_log").empty());

  spawn_admin_console_load(app);
  // Every answer of the load is in once its task has ended.
  ASSERT_TRUE(
      korvane::testing::wait_until([&] { return net::running_tasks(*app.runtime, "admin console load") == 0; }));
  // Activity and audit are expected to stay empty, so there is no change to wait for. Once the
  // load has ended, a single pump applies its answers, and the empty lists below are then a result
  // rather than a load still under way.
  cloud_event_pump(app);
  // The backend shows a plain user no one but themself, and no activity or audit.
  ASSERT_EQ(app.account.admin.users.size(), 1u);
  EXPECT_EQ(app.account.admin.users[0].id, me);
  EXPECT_TRUE(app.account.admin.activity.empty());
  EXPECT_TRUE(app.account.admin.audit.empty());
}

TEST_F(AdminConsole, ProfileLoadsAfterSignInAndGivesTheAdministratorFlag) {
  const std::string op = d_.fake.add_user("op@x.io", "pw");
  d_.fake.make_admin(op);
  App& app = signed_in("op@x.io");
  // The profile is fetched in the background, so its arrival is awaited before the role is read.
  refresh_profile_periodically(app, clock_->now_mono());
  ASSERT_TRUE(pump_until([&] { return app.account.profile_loaded; }));
  EXPECT_EQ(app.account.profile->role, "admin");
  // A further call 59 seconds later must leave the flag set.
  refresh_profile_periodically(app, clock_->now_mono() + 59s);
  EXPECT_TRUE(app.paper.is_admin);
  // Signing out has to drop the profile and the flag together, or the next user of this App would
  // start with administrator controls.
  sign_out_and_reset(app);
  EXPECT_FALSE(app.account.profile);
  EXPECT_FALSE(app.paper.is_admin);
}

TEST_F(AdminConsole, SignOutDeletesTheLocalState) {
  App& app = make_app();
  const auto file = data_folder() / "app_state.json";
  // Puts the file on disk first, so that its absence after the sign-out means it was removed and
  // not that it had never existed.
  ASSERT_TRUE(save_local_state(app));
  sign_out_and_reset(app);
  EXPECT_FALSE(auth::is_signed_in(app.account.sign_in.state));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(AdminConsole, AccountPageResetsLocallyStoresPreferencesAndReportsAFailedReset) {
  App& app = make_app();
  // An unusual starting balance of 2500, spent down to 7, shows that the reset returns to the
  // account's own initial balance.
  app.paper.account = trading::new_paper_account(2500);
  app.paper.account.balance = 7;
  // Set beforehand so that the check below can see the settings change clear it.
  app.settings.sync_timer = clock_->now_mono();
  windows::AccountPageRequests r;
  r.reset_paper = true;
  r.settings_changed = true;
  apply_account_page_requests(app, r, ui::Language::German, {state::TimezoneMode::Kind::Iana, "Asia/Tokyo"}, true);
  EXPECT_EQ(app.paper.account.initial_balance, 2500);
  EXPECT_EQ(app.paper.account.balance, 2500);
  EXPECT_EQ(app.ui.language, ui::Language::German);
  EXPECT_TRUE(app.alert_store.delivery.default_email_alerts);
  EXPECT_FALSE(app.settings.sync_timer);
  // The time zone goes into the kept panel settings as JSON and is read back with its own reader,
  // so the stored form and the reader have to agree.
  const kit::JsonValue* tz = app.settings.kept.panel_settings->find("timezone");
  ASSERT_NE(tz, nullptr);
  EXPECT_EQ(*state::timezone_mode_from_value(*tz, kit::JsonSource::Tree),
            (state::TimezoneMode{state::TimezoneMode::Kind::Iana, "Asia/Tokyo"}));

  // The backend reset goes on past a failed delete and says it was incomplete.
  d_.fake.add_user("a@x.io", "pw");
  auto client = d_.client();
  auto req = auth::backend_request(client, "POST", client.base_url + "/auth/v1/token?grant_type=password");
  req.body = R"({"email":"a@x.io","password":"pw"})";
  auto s = auth::read_session_response(**net::block_on(d_.rt, auth::send_backend(client, req)), 0);
  const auto account = *kit::Uuid::parse("11111111-0000-4000-8000-000000000001");
  // The injected error answers one request; the second reset at the end of this test succeeds
  // because it has been used up.
  d_.fake.inject("/rest/v1/positions", korvane::testing::Reply::json(R"({"message":"boom"})", 500));
  auto ok = net::block_on(d_.rt, reset_paper_account(client, s->access_token, account));
  // The outer layer says that the task gave a result, the inner false that the reset was
  // incomplete.
  ASSERT_TRUE(ok);
  EXPECT_FALSE(*ok);
  // Orders and closed trades each received their request, so the failed positions delete did not
  // stop the remaining steps.
  EXPECT_EQ(d_.fake.count("/rest/v1/orders"), 1u);
  EXPECT_EQ(d_.fake.count("/rest/v1/closed_trades"), 1u);
  EXPECT_TRUE(*net::block_on(d_.rt, reset_paper_account(client, s->access_token, account)));
}

TEST_F(AdminConsole, DisplayNameIsSavedAsTypedOnTheUsersOwnProfile) {
  const std::string me = d_.fake.add_user("a@x.io", "pw");
  const std::string other = d_.fake.add_user("b@x.io", "pw");
  App& app = signed_in("a@x.io");
  const std::string token = auth::current_session(app.account.sign_in.state)->access_token;
  // Returns the stored row as JSON text, or an empty string when the id has no row, in which case
  // a search for an expected name fails.
  auto profile_of = [&](const std::string& id) {
    for (const auto& row : d_.fake.rows("profiles"))
      if (row.find("\"id\":\"" + id + "\"") != std::string::npos) return row;
    return std::string();
  };
  // Outer spaces and quotes must survive unchanged, and the empty name must overwrite the one
  // saved in the round before.
  for (const char* name : {"  Ann \"A\" ", ""}) {
    ASSERT_TRUE(net::block_on(d_.rt, update_display_name(d_.client(), token, me, name)));
    EXPECT_NE(profile_of(me).find("\"display_name\":" + kit::to_json_text(kit::JsonValue(name))), std::string::npos)
        << "not trimmed, and an empty name is sent as one: " << name;
  }
  // Another user's id reaches no row of theirs: the table keeps rows to their owner.
  ASSERT_TRUE(net::block_on(d_.rt, update_display_name(d_.client(), token, other, "Mallory")));
  // Looks at the stored row itself, so it holds or fails whatever the request answered.
  EXPECT_EQ(profile_of(other).find("Mallory"), std::string::npos);
}

TEST_F(AdminConsole, PositionModeIsPushedToTheActiveAccountOrDroppedWithoutOne) {
  d_.fake.add_user("a@x.io", "pw");
  const std::string account = "33333333-0000-4000-8000-000000000003";
  add_account(account, "a@x.io", "Mine", "Netted");
  App& app = signed_in("a@x.io");
  app.paper.pending_position_mode = trading::PositionMode::Hedged;
  // Without an active account the pending mode is thrown away and not kept for an account chosen
  // later.
  push_pending_position_mode(app, std::nullopt);
  EXPECT_FALSE(app.paper.pending_position_mode);
  push_pending_position_mode(app, *kit::Uuid::parse(account));  // nothing pending any more
  // Checked together with the request count, so neither a push still running nor one already
  // finished can go unnoticed.
  EXPECT_EQ(net::running_tasks(*app.runtime, "push position mode"), 0u) << "no push was started";
  EXPECT_EQ(d_.fake.count("/rest/v1/accounts"), 1u);  // the seeding insert only

  // The earlier call consumed the pending mode, so it has to be set again before a push can
  // happen.
  app.paper.pending_position_mode = trading::PositionMode::Hedged;
  push_pending_position_mode(app, *kit::Uuid::parse(account));
  ASSERT_TRUE(pump_until([&] {
    const auto rows = d_.fake.rows("accounts");
    return rows.size() == 1 && rows[0].find("\"position_mode\":\"Hedged\"") != std::string::npos;
  }));
}

TEST_F(AdminConsole, AcceptedConsentsAreRecordedForTheUserEachTime) {
  const std::string me = d_.fake.add_user("a@x.io", "pw");
  App& app = signed_in("a@x.io");
  // Two flags raised here and one direct call below make the three requests awaited.
  app.chrome.scripts.requests.consent_platform_disclaimer = true;
  app.chrome.scripts.requests.consent_auto_order_session = true;
  process_scripts_ui_actions(app, clock_->now_mono());
  // Repeats a consent that was just given. It must be sent again and not skipped as already known;
  // the merge-duplicates preference asks the backend to merge it with the existing row.
  spawn_record_consent(app, "platform_disclaimer");
  ASSERT_TRUE(pump_until([&] { return d_.fake.count("/rest/v1/user_consents") == 3; }));
  std::size_t disclaimer = 0;
  for (const auto& req : d_.fake.requests()) {
    if (req.path != "/rest/v1/user_consents") continue;
    EXPECT_NE(req.body.find("\"owner\":\"" + me + "\""), std::string::npos) << req.body;
    EXPECT_NE(req.body.find("\"version\":\"v1-2026-05-06\""), std::string::npos) << req.body;
    EXPECT_NE(req.header("Prefer").value_or("").find("merge-duplicates"), std::string::npos);
    // Adds the bool as 0 or 1. Two are expected, one from the flag and one from the direct call.
    disclaimer += req.body.find("platform_disclaimer") != std::string::npos;
  }
  EXPECT_EQ(disclaimer, 2u);
  // The flag has to be cleared once handled, or the next pass over the requests would record the
  // same consent again.
  EXPECT_FALSE(app.chrome.scripts.requests.consent_platform_disclaimer);
}

TEST(AdminConsoleRecords, AccountRowsAndTheirSaveRules) {
  auth::AccRow acc;
  acc.balance = 12.5;
  // The stored mode is trimmed and compared without regard to case. A missing or unknown one is
  // shown as Netted.
  struct ModeCase {
    std::optional<std::string> stored;
    const char* shown;
  } modes[] = {{"Hedged", "Hedged"}, {"hedged", "Hedged"},     {" Hedged ", "Hedged"},
               {"Netted", "Netted"}, {std::nullopt, "Netted"}, {"other", "Netted"}};
  for (const auto& m : modes) {
    acc.position_mode = m.stored;
    EXPECT_EQ(windows::make_admin_account_row(acc, {}).position_mode, m.shown) << m.stored.value_or("none");
  }
  // A leverage that is missing, below 1 or not finite is shown as 1, and the text field agrees
  // with the number.
  struct LevCase {
    std::optional<double> stored;
    double shown;
    const char* text;
  } levs[] = {{std::nullopt, 1, "1"}, {0, 1, "1"},       {-2, 1, "1"},
              {0.5, 1, "1"},          {2.5, 2.5, "2.5"}, {std::numeric_limits<double>::infinity(), 1, "1"}};
  for (const auto& l : levs) {
    acc.leverage = l.stored;
    const AdminAccountRow row = windows::make_admin_account_row(acc, {});
    EXPECT_EQ(row.leverage, l.shown);
    EXPECT_EQ(row.leverage_text, l.text);
  }
  // The loops above leave acc with an infinite leverage and the mode "other", so both are put back
  // to plain values for the save cases.
  acc.leverage = 1;
  acc.position_mode = "Netted";
  // Terms can be saved when every field is valid and at least one differs from the row as a
  // number: "10.0" and " 10 " equal 10 and change nothing. Fees may reach 1000 but not go below
  // zero, and leverage runs from 1 to 500, with "1e2" read as 100. With "nan" as the taker fee,
  // the changed leverage of 2 does not make the row saveable.
  struct SaveCase {
    const char *taker, *maker, *lev, *mode;
    bool saveable;
  } saves[] = {
      {"10", "10", "1", "Netted", false},     {"10.0", " 10 ", "1", "Netted", false},
      {"10", "10", "1", "Hedged", true},      {"1000", "10", "1", "Netted", true},
      {"1000.5", "10", "1", "Netted", false}, {"10", "-0.5", "1", "Netted", false},
      {"10", "10", "500", "Netted", true},    {"10", "10", "501", "Netted", false},
      {"10", "10", "0.99", "Netted", false},  {"10", "10", "1e2", "Netted", true},
      {"", "10", "1", "Netted", false},       {"1,5", "10", "1", "Netted", false},
      {"inf", "10", "1", "Netted", false},    {"nan", "10", "2", "Netted", false},
  };
  for (const auto& c : saves) {
    // Starts from a fresh row each time, so edits of one case do not carry over into the next.
    AdminAccountRow row = windows::make_admin_account_row(acc, {});
    row.taker_bps_text = c.taker;
    row.maker_bps_text = c.maker;
    row.leverage_text = c.lev;
    row.position_mode_edit = c.mode;
    EXPECT_EQ(windows::broker_terms_to_save(row).has_value(), c.saveable) << c.taker << " " << c.maker << " " << c.lev;
  }
  // A blank fee counts as acceptable, unlike the blank taker fee in the broker terms above, and so
  // does minus zero.
  for (const char* ok : {"", "  ", "0", "-0", " 2 ", "1.5"}) EXPECT_TRUE(windows::commission_fee_acceptable(ok)) << ok;
  for (const char* bad : {"-1", "1,5", "abc", "inf", "nan"})
    EXPECT_FALSE(windows::commission_fee_acceptable(bad)) << bad;
}

TEST(AdminConsoleRecords, RepliesReadStrictlyAndTheSearchFindsEitherField) {
  using auth::read_rows;
  // A null display name or email is accepted, an id may lack its hyphens, and the unknown key x is
  // ignored.
  auto users = read_rows<auth::UserProfile>(
      R"([{"id":"11111111-0000-4000-8000-000000000001","email":"alice@x.io","display_name":null},
          {"id":"22222222000040008000000000000002","email":null,"display_name":"Bob Alice","role":"admin","x":1}])");
  ASSERT_TRUE(users) << users.error().to_string();
  // A role that is absent defaults to user, whereas an explicit null is refused further down.
  EXPECT_EQ((*users)[0].role, "user");
  EXPECT_TRUE(auth::is_admin_role((*users)[1].role));
  // The role is compared with regard to case, so a near spelling does not grant administrator
  // rights.
  EXPECT_FALSE(auth::is_admin_role("Admin"));
  // The search ignores case and looks in both fields: one user matches by email, the other by
  // display name.
  EXPECT_EQ(windows::filter_admin_users(*users, "ALICE").size(), 2u);
  EXPECT_EQ(windows::filter_admin_users(*users, "bob").size(), 1u);
  // A lone space is searched for as typed and not trimmed, so it finds just the name that contains
  // one. An empty search lists everyone.
  EXPECT_EQ(windows::filter_admin_users(*users, " ").size(), 1u);
  EXPECT_EQ(windows::filter_admin_users(*users, "").size(), 2u);

  EXPECT_FALSE(read_rows<auth::UserProfile>(R"([{"id":"11111111-0000-4000-8000-000000000001","role":null}])"));
  EXPECT_FALSE(read_rows<auth::UserProfile>(R"([{"id":"x"}])"));
  // A single object is refused even though its content would make a valid row, because a list
  // reply has to be an array.
  EXPECT_FALSE(read_rows<auth::UserProfile>(R"({"id":"11111111-0000-4000-8000-000000000001"})"));
  EXPECT_FALSE(read_rows<auth::AdminUserActivity>(
      R"([{"user_id":"11111111-0000-4000-8000-000000000001","trades_count":null}])"));
  // The same difference as for roles: an absent count reads as 0, while the null count above fails
  // the reply.
  auto act = read_rows<auth::AdminUserActivity>(R"([{"user_id":"11111111-0000-4000-8000-000000000001"}])");
  ASSERT_TRUE(act);
  EXPECT_EQ((*act)[0].trades_count, 0);
  auto audit = read_rows<auth::AdminAuditEntry>(R"([{"id":7,"action":"force_signout","at":"2024-03-07T10:00:00Z"}])");
  ASSERT_TRUE(audit) << audit.error().to_string();
  // The details may be absent and then read as null, but the time may not, as the next check
  // shows.
  EXPECT_TRUE((*audit)[0].details.is_null());
  EXPECT_FALSE(read_rows<auth::AdminAuditEntry>(R"([{"id":7,"action":"x"}])"));
  auto fee = read_rows<auth::AdminAccountCommissionRow>(
      R"([{"account_id":"11111111-0000-4000-8000-000000000001","asset_class":"crypto","flat_usd":2,"charge_mode":"once"}])");
  ASSERT_TRUE(fee);
  windows::AdminConsoleState st;
  windows::set_admin_commissions(st, *fee);
  // The whole number 2 in the reply becomes the text 2.00, the same form the edit field has after
  // a save.
  EXPECT_EQ(st.commission_edits.begin()->second.flat_text, "2.00");
  // An account name may not be null, unlike a user's display name.
  EXPECT_FALSE(read_rows<auth::AccRow>(
      R"([{"id":"11111111-0000-4000-8000-000000000001","user_id":"11111111-0000-4000-8000-000000000001","name":null,"balance":1}])"));
}

}  // namespace
}  // namespace korvane::app::testing
