// The settings row in the backend: read once after sign-in before anything is uploaded,
// uploaded every 5 seconds, and shared by two terminals of one user.
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "korvane-app/app/cloud_settings.h"
#include "korvane-app/app/cloud_templates.h"
#include "korvane-app/app/cloud_themes.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/linking/link_groups.h"
#include "korvane-app/menus/themes_menu.h"
#include "korvane-app/state/app_state_file.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-app/ui/theme_record.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/net/task_census.h"
#include "testing/realtime_double.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

using namespace std::chrono_literals;

// A test makes its own backend double, signs in for real to get a session, and builds one or more
// apps on that session. The apps share the fixture's clock and GUI context but have separate data
// folders, so what one terminal learns about another comes through the double.
class CloudSettingsTest : public AppFixture {
 protected:
  // A real session of the double's user.
  auth::AuthSession session_of(auth::test::BackendDouble& d, const char* email = "a@x.io") {
    // The result of the sign-in call is dropped, so the success event is the evidence: if none
    // arrives, this stays empty and the expectation below fails.
    std::optional<auth::AuthSession> got;
    auto sink = [&](auth::AuthEvent e) {
      if (auto* ok = std::get_if<auth::auth_event::SignInSucceeded>(&e)) got = ok->session;
      return true;
    };
    (void)net::block_on(d.rt, auth::sign_in_with_password(d.client(), kit::system_clock(), email, "pw", sink));
    EXPECT_TRUE(got.has_value());
    // After a failed sign-in the test goes on with an empty session instead of dereferencing an
    // empty optional.
    return got.value_or(auth::AuthSession{});
  }
  std::unique_ptr<App> signed_in(auth::test::BackendDouble& d, const auth::AuthSession& s, const char* folder) {
    AppDeps deps = offline_deps();
    // The folder decides which terminal this is. Two apps with different folders share no state
    // file, while two with the same name would read each other's.
    deps.data_folder = root_ / folder;
    std::filesystem::create_directories(deps.data_folder);
    // The session is captured by value, so the app can load it after the caller's copy is gone.
    // With a session to load, the app starts signed in and goes straight to its cloud loads.
    deps.load_session = [s] { return std::optional(s); };
    auto client = d.client();
    deps.backend_client = [client] { return std::optional(client); };
    deps.session_storage = auth::SessionStorage{nullptr, root_ / folder / "session.json"};
    auto app = std::make_unique<App>(std::move(deps));
    app->account.realtime.started = true;  // no realtime channel in these tests
    return app;
  }
  void frame_of(App& app, std::chrono::milliseconds step = 16ms) {
    // The clock moves before the frame is built, so the update already sees the new time. A step
    // of 5100 ms crosses the 5-second upload interval in one frame.
    clock_->advance(step);
    FrameContext frame(gui_->ctx(), clock_->now_mono());
    gui_->run_frame([&] { app_update(app, frame); });
  }
  bool frames_until(App& app, const std::function<bool()>& done) {
    // Two clocks are at work. The deadline uses real time because the double's replies arrive in
    // real time, while each frame moves the app's clock by 16 ms. About 313 frames therefore pass
    // the 5-second interval as well. The condition is tested after a frame, so at least one frame
    // runs.
    for (const auto end = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
         std::chrono::steady_clock::now() < end;) {
      frame_of(app);
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  static std::size_t settings_posts(auth::test::BackendDouble& d) {
    std::size_t n = 0;
    // Uploads are counted from the recorded requests, because repeated uploads for one user merge
    // into the same row and the table cannot show how many there were.
    for (const auto& r : d.fake.requests())
      if (r.method == "POST" && r.path == "/rest/v1/user_settings") ++n;
    return n;
  }
  // As a member, this keeps the variable set for the whole test, including the building of every
  // app in it.
  auth::test::ScopedEnv no_keyring_{"KORVANE_NO_KEYRING", "1"};
};

TEST_F(CloudSettingsTest, NothingIsUploadedUntilTheRowIsReadAndAFailedReadIsRetried) {
  auth::test::BackendDouble d;
  d.fake.add_user("a@x.io", "pw");
  const auth::AuthSession s = session_of(d);
  // The failing reply is put in place before the app exists, so it meets the app's first read of
  // the row.
  d.fake.inject("/rest/v1/user_settings", korvane::testing::Reply::json(R"({"message":"boom"})", 503));
  start_gui();
  auto app = signed_in(d, s, "a");
  // A set retry time shows that the app has handled the failure. Waiting for the request alone
  // would not prove that.
  ASSERT_TRUE(frames_until(*app, [&] { return app->settings.cloud_fetch_retry_at.has_value(); }));
  EXPECT_FALSE(app->settings.cloud_row_read);
  // Ticks while the row is unknown upload nothing: the defaults must not replace the row.
  frame_of(*app, 5100ms);
  frame_of(*app, 5100ms);
  // An upload, had one started, would be running or already at the double.
  EXPECT_EQ(net::running_tasks(*app->runtime, "settings_upload"), 0u);
  // The running task is checked before the requests. An upload that finished after the first check
  // would have been caught there, and one that finished earlier has already been counted here. The
  // reverse order would leave a gap.
  EXPECT_EQ(settings_posts(d), 0u);
  // The retry is due: the read succeeds (no row yet), and the next tick uploads.
  frame_of(*app, 5100ms);
  ASSERT_TRUE(frames_until(*app, [&] { return app->settings.cloud_row_read; }));
  // The successful read only permits uploading. It takes a further step past the 5-second interval
  // to send the row.
  frame_of(*app, 5100ms);
  ASSERT_TRUE(frames_until(*app, [&] { return d.fake.rows("user_settings").size() == 1; }));
  auto row = kit::parse_json(d.fake.rows("user_settings")[0]);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->find("user_id")->as_string(), s.user.id);
  EXPECT_TRUE(row->find("panel_settings")->is_object());
  EXPECT_EQ(row->find("news"), nullptr);  // absent sections are left out
}

TEST_F(CloudSettingsTest, ASecondTerminalReadsWhatTheFirstUploaded) {
  auth::test::BackendDouble d;
  d.fake.add_user("a@x.io", "pw");
  const auth::AuthSession s = session_of(d);
  start_gui();
  auto first = signed_in(d, s, "a");
  ASSERT_TRUE(frames_until(*first, [&] { return first->settings.cloud_row_read; }));
  first->ui.theme.crosshair_style = ui::CrosshairStyle::DotOnly;
  frame_of(*first, 5100ms);
  frame_of(*first, 5100ms);
  // Both conditions are needed: the double has received a POST, and the table holds its row,
  // before a second terminal is started to read it.
  ASSERT_TRUE(frames_until(*first, [&] { return settings_posts(d) >= 1 && d.fake.rows("user_settings").size() == 1; }));
  ASSERT_EQ(d.fake.rows("user_settings").size(), 1u);  // one row per user, merged

  auto second = signed_in(d, s, "b");
  // The second terminal must start without the changed style. Otherwise the equality after the
  // read would prove nothing about the cloud row.
  ASSERT_NE(second->ui.theme.crosshair_style, ui::CrosshairStyle::DotOnly);
  ASSERT_TRUE(frames_until(*second, [&] { return second->settings.cloud_row_read; }));
  EXPECT_EQ(second->ui.theme.crosshair_style, ui::CrosshairStyle::DotOnly);

  // Sign-out forgets the row and the age rule: the next user starts from a fresh read.
  sign_out_and_reset(*second);
  EXPECT_FALSE(second->settings.cloud_row_read);
  EXPECT_FALSE(second->settings.applied_saved_at_ms.has_value());
}

TEST_F(CloudSettingsTest, AThemeSavedInOneTerminalAppearsInTheOtherAndADeleteReachesTheRow) {
  auth::test::BackendDouble d;
  d.fake.add_user("a@x.io", "pw");
  const auth::AuthSession s = session_of(d);
  start_gui();
  auto first = signed_in(d, s, "a");
  // Saving waits until the first list has been loaded, because a load that landed later would
  // replace the list and lose the new theme.
  ASSERT_TRUE(frames_until(*first, [&] { return first->chrome.saved_themes_loaded; }));
  first->chrome.saved_themes.name_buffer = "Night desk";
  menus::save_current_theme(first->chrome.saved_themes, first->ui.theme);
  const kit::Uuid id = first->chrome.saved_themes.list.front().id;
  // The save above changed nothing but the list in memory. The frame update notices the change and
  // sends it, so frames have to run before the row appears.
  ASSERT_TRUE(frames_until(*first, [&] { return d.fake.rows("saved_themes").size() == 1; }));
  auto row = kit::parse_json(d.fake.rows("saved_themes")[0]);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->find("id")->as_string(), id.to_string());  // the row carries the theme's own id
  EXPECT_EQ(row->find("user_id")->as_string(), s.user.id);

  auto second = signed_in(d, s, "b");
  // The list is emptied before this app's first frame, so the theme found below must have come
  // from the backend.
  second->chrome.saved_themes.list.clear();
  ASSERT_TRUE(frames_until(*second, [&] { return second->chrome.saved_themes_loaded; }));
  ASSERT_EQ(second->chrome.saved_themes.list.size(), 1u);
  EXPECT_EQ(second->chrome.saved_themes.list[0].id, id);
  EXPECT_EQ(second->chrome.saved_themes.list[0].name, "Night desk");

  // The delete names the row the save made, so the theme does not come back.
  menus::delete_saved_theme(second->chrome.saved_themes, id);
  // The second terminal did not create this theme. It can delete the row because the loaded entry
  // kept the id that the first terminal gave it.
  ASSERT_TRUE(frames_until(*second, [&] { return d.fake.rows("saved_themes").empty(); }));
}

TEST_F(CloudSettingsTest, AFailedThemeLoadKeepsTheLocalList) {
  auth::test::BackendDouble d;
  d.fake.add_user("a@x.io", "pw");
  const auth::AuthSession s = session_of(d);
  d.fake.inject("/rest/v1/saved_themes", korvane::testing::Reply::json(R"({"message":"down"})", 500));
  start_gui();
  auto app = signed_in(d, s, "a");
  // The local theme is placed before the first frame, ahead of the load that is going to fail, so
  // there is something that a wrong replacement would destroy.
  app->chrome.saved_themes.list = {ui::new_saved_theme("Kept", app->ui.theme)};
  ASSERT_TRUE(frames_until(*app, [&] { return app->settings.cloud_row_read; }));
  // The settings row and the theme list load separately, so the settings having landed says
  // nothing about the themes. This waits for the theme task itself to end.
  ASSERT_TRUE(
      korvane::testing::wait_until([&] { return net::running_tasks(*app->runtime, "load_saved_themes") == 0; }));
  EXPECT_EQ(d.fake.count("/rest/v1/saved_themes"), 1u);
  // One more frame lets the app handle anything that the finished task has sent. Checking earlier
  // could pass just because the event was still queued.
  frame_of(*app);
  EXPECT_FALSE(app->chrome.saved_themes_loaded);
  ASSERT_EQ(app->chrome.saved_themes.list.size(), 1u);
  EXPECT_EQ(app->chrome.saved_themes.list[0].name, "Kept");
}

TEST(CloudThemeRows, UnreadableAnswerFailsWholeAndABadPayloadOnlyDropsItsRow) {
  // The payload is made by the same functions that write a theme, so this row reads back without
  // depending on a hand-written copy of the format.
  const std::string good =
      R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"A","payload":)" +
      kit::to_json_text(ui::persisted_theme_to_value(ui::persisted_theme_from_theme(ui::default_theme()))) + "}";
  auto rows =
      read_saved_theme_rows("[" + good + R"(,{"id":"67e55044-10b1-426f-9247-bb680e5fe0c9","name":"B","payload":7}])");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].name, "A");
  // An id that does not parse fails the whole answer, unlike the bad payload above, which costs
  // its own row. The caller can then keep its local list instead of accepting a shortened one. An
  // answer that is no array fails too.
  auto bad_id = read_saved_theme_rows(R"([{"id":"nope","name":"A","payload":{}}])");
  ASSERT_FALSE(bad_id);
  EXPECT_TRUE(bad_id.error().starts_with("parse saved_themes list: "));
  EXPECT_FALSE(read_saved_theme_rows(R"({"id":1})"));
}

TEST_F(CloudSettingsTest, AChartTemplateSavedInOneTerminalReachesTheOtherThroughTheRealtimeChannel) {
  auth::test::BackendDouble d;
  korvane::testing::RealtimeDouble rt(d.ca);
  // The backend announces its row changes on the realtime service, as the hosted one does.
  d.fake.on_row_change([&rt](const korvane::testing::FakeBackend::RowChange& c) {
    rt.push_change(c.table, c.type, c.user_id, c.record, c.old_record);
  });
  d.fake.add_user("a@x.io", "pw");
  const auth::AuthSession s = session_of(d);
  start_gui();
  auto first = signed_in(d, s, "a");
  auto second = signed_in(d, s, "b");
  for (App* app : {first.get(), second.get()}) {
    // The helper marked the channel as started to keep it off. Clearing the mark before the first
    // frame lets the update open the channel, and the override sends it to the double.
    app->account.realtime.started = false;
    app->account.realtime.base_override = rt.base_url();
  }
  // Both apps need frames: one to send its change and the other to apply the pushed event. They
  // share a clock, so one round moves it by 32 ms.
  auto both_until = [&](const std::function<bool()>& done) {
    for (const auto end = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
         std::chrono::steady_clock::now() < end;) {
      frame_of(*first);
      frame_of(*second);
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  // Both have loaded their lists: a load landing later would replace what the test adds.
  ASSERT_TRUE(both_until([&] {
    return first->account.realtime.subscribed && second->account.realtime.subscribed &&
           first->charts.templates_loaded && second->charts.templates_loaded;
  }));
  state::IndicatorTemplate t;
  t.id = kit::Uuid::v4();
  t.name = "Scalping";
  first->charts.templates.list.push_back(t);
  // The test edits the list directly, so it also has to raise the revision, which marks the list
  // as changed for the code that sends it.
  ++first->charts.templates.revision;
  ASSERT_TRUE(both_until([&] { return second->charts.templates.list.size() == 1; }));
  EXPECT_EQ(second->charts.templates.list[0].id, t.id);
  EXPECT_EQ(second->charts.templates.list[0].name, "Scalping");
  auto row = kit::parse_json(d.fake.rows("chart_templates").at(0));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->find("payload")->find("id"), nullptr);  // the columns carry id and name
  EXPECT_EQ(row->find("payload")->find("name"), nullptr);

  // The rename is made in the terminal that received the template, so this step proves the
  // opposite direction. The delete below then goes the first way again.
  second->charts.templates.list.at(0).name = "Swing";
  ++second->charts.templates.revision;
  ASSERT_TRUE(both_until([&] { return first->charts.templates.list.at(0).name == "Swing"; }));
  std::erase_if(first->charts.templates.list, [&](const state::IndicatorTemplate& held) { return held.id == t.id; });
  ++first->charts.templates.revision;
  ASSERT_TRUE(both_until([&] { return second->charts.templates.list.empty(); }));
}

// The template list's mirror sends what the menus changed and nothing else: a save is the
// row's upsert, a rename the patch of its name alone, a delete the row's delete; the loaded
// list and a list that did not change send nothing.
TEST_F(CloudSettingsTest, TheTemplateMirrorSendsASaveARenameAndADeleteAsTheirOwnRequests) {
  auth::test::BackendDouble d;
  d.fake.add_user("a@x.io", "pw");
  const auth::AuthSession s = session_of(d);
  start_gui();
  auto app = signed_in(d, s, "a");
  ASSERT_TRUE(frames_until(*app, [&] { return app->charts.templates_loaded; }));
  auto& store = app->charts.templates;
  state::IndicatorTemplate t;
  t.id = kit::Uuid::v4();
  t.name = "Scalping";
  store.list.push_back(t);
  ++store.revision;
  ASSERT_TRUE(frames_until(*app, [&] { return d.fake.rows("chart_templates").size() == 1; }));
  // The row can be in the table while the reply to its POST is still on its way. Waiting for the
  // mirror to be idle keeps the next change from meeting an unfinished request.
  auto idle = [&] { return app->account.payload_mirrors.templates.mirror.idle(); };
  ASSERT_TRUE(frames_until(*app, idle));
  ++store.revision;  // nothing changed
  store.list[0].name = "Swing";
  ++store.revision;
  ASSERT_TRUE(frames_until(*app, [&] {
    // The row count is part of the condition, so a rename that inserted a second row would not
    // satisfy it.
    auto rows = d.fake.rows("chart_templates");
    return rows.size() == 1 && rows[0].find("Swing") != std::string::npos;
  }));
  ASSERT_TRUE(frames_until(*app, idle));
  store.list.clear();
  ++store.revision;
  ASSERT_TRUE(frames_until(*app, [&] { return d.fake.rows("chart_templates").empty(); }));

  // Reads are left out because the first load of the list is a GET. The writes keep their order of
  // arrival, and comparing the whole vector also rejects an extra or repeated request.
  std::vector<std::string> writes;
  for (const auto& r : d.fake.requests())
    if (r.path == "/rest/v1/chart_templates" && r.method != "GET") writes.push_back(r.method + " " + r.target);
  const std::string row = "/rest/v1/chart_templates?id=eq." + t.id.to_string();
  EXPECT_EQ(writes, (std::vector<std::string>{"POST /rest/v1/chart_templates", "PATCH " + row, "DELETE " + row}));
  // The body is compared as exact text: a rename that sent the template's payload again would fail
  // here.
  for (const auto& r : d.fake.requests())
    if (r.method == "PATCH" && r.path == "/rest/v1/chart_templates") EXPECT_EQ(r.body, R"({"name":"Swing"})");
}

// A session whose user id is no UUID sends no save of a template or a theme and says why.
TEST_F(CloudSettingsTest, ASaveUnderAUserIdThatIsNoUuidIsLoggedAndNotSent) {
  auth::test::BackendDouble d;
  d.fake.add_user("a@x.io", "pw");
  auth::AuthSession s = session_of(d);
  // The id is spoiled after the real sign-in, so the token still belongs to a known user. The
  // loads below complete, and the saves are the step that stops.
  s.user.id = "not-a-uuid";
  start_gui();
  auth::test::LogCapture log("korvane_app::app");
  auto app = signed_in(d, s, "a");
  ASSERT_TRUE(frames_until(*app, [&] { return app->charts.templates_loaded && app->chrome.saved_themes_loaded; }));
  state::IndicatorTemplate t;
  t.id = kit::Uuid::v4();
  t.name = "Scalping";
  app->charts.templates.list.push_back(t);
  ++app->charts.templates.revision;
  app->chrome.saved_themes.name_buffer = "Night desk";
  menus::save_current_theme(app->chrome.saved_themes, app->ui.theme);
  // Matches the level, the name of the operation and the reason together, so the template and the
  // theme each need a warning of their own.
  const auto logged = [&](std::string_view what) {
    for (const std::string& l : log.lines())
      if (l.find(fmt::format("[warning] {}: bad user id: ", what)) != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(frames_until(*app, [&] { return logged("upsert chart_template") && logged("upsert saved_theme"); }));
  // The warnings have appeared by now, so these checks look at saves that were really tried and
  // refused.
  EXPECT_TRUE(d.fake.rows("chart_templates").empty());
  EXPECT_TRUE(d.fake.rows("saved_themes").empty());
}

TEST_F(CloudSettingsTest, ARemoteTemplateDeleteIsLoggedWhenItRemovedOne) {
  App& app = make_app();
  state::IndicatorTemplate a, b;
  a.id = kit::Uuid::v4();
  b.id = kit::Uuid::v4();
  // The first template is in the list twice. One delete event has to remove both copies, which
  // takes the list from 3 entries to 1.
  app.charts.templates.list = {a, b, a};
  auth::test::LogCapture log("korvane_app::app");
  cloud_event::ChartTemplateDeleted gone{a.id};
  on_chart_template_deleted(app, gone);
  ASSERT_EQ(app.charts.templates.list.size(), 1u);
  EXPECT_TRUE(log.any_contains(
      fmt::format("[info] realtime: chart_template DELETE id={} (templates now 1)", a.id.to_string().substr(0, 8))));
  // The second event names an id that is no longer there. An unchanged number of lines shows that
  // a delete which removes nothing stays silent.
  const std::size_t lines = log.lines().size();
  on_chart_template_deleted(app, gone);
  EXPECT_EQ(log.lines().size(), lines);
}

TEST_F(CloudSettingsTest, TheLoadingScreenWaitsForTheSettingsRow) {
  auth::test::BackendDouble d;
  d.fake.add_user("a@x.io", "pw");
  const auth::AuthSession s = session_of(d);
  // The delay gives the other loads two seconds to finish first, which is the situation where the
  // workspace might open too early.
  d.fake.delay_next("GET", "/rest/v1/user_settings", 2s);
  start_gui();
  auto app = signed_in(d, s, "a");
  // Whatever else has landed, the workspace does not open before the user's settings.
  ASSERT_TRUE(frames_until(*app, [&] {
    // The rule is checked on every round: either loading is incomplete or the row has been read.
    // Checking after the loop alone would miss a screen that opened early while the row arrived a
    // moment later.
    const bool complete = cloud_bootstrap_complete(*app, clock_->now_mono());
    EXPECT_TRUE(!complete || app->settings.cloud_row_read);
    return complete;
  }));
  EXPECT_TRUE(app->account.bootstrap.is_done(auth::BootstrapLoad::Settings));
}

// The settings row has its own reply cap: a row past the common one reads back whole, and a
// reply past the row's own cap is refused with its size named, leaving the local settings as
// they were and uploads off.
TEST_F(CloudSettingsTest, ARowPastTheCommonReplyCapReadsBackAndOnePastItsOwnChangesNothing) {
  // Ties the test to the limits it is about. The read cap must be at least twice the upload cap,
  // and the 40 MiB blob, 41,943,040 bytes, must exceed the common cap. If a limit changes so that
  // this no longer holds, the test stops compiling.
  static_assert(kMaxSettingsReadBytes >= 2 * kMaxSettingsUploadBytes && (40u << 20) > auth::kMaxBackendResponseBytes);
  auth::test::BackendDouble d;
  const std::string user = d.fake.add_user("a@x.io", "pw");
  const auth::AuthSession s = session_of(d);
  const std::size_t blob_size = 40u << 20;
  d.fake.put_row("user_settings", fmt::format(R"({{"user_id":"{}","schema_version":1,"watchlist":{{"blob":"{}"}}}})",
                                              user, std::string(blob_size, 'x')));
  start_gui();
  auto big = signed_in(d, s, "a");
  // Waits for either outcome, so that a refused row fails at the next assertion instead of running
  // until the time limit.
  ASSERT_TRUE(frames_until(*big, [&] { return big->settings.cloud_row_read || big->settings.cloud_fetch_retry_at; }));
  ASSERT_TRUE(big->settings.cloud_row_read);
  ASSERT_TRUE(big->settings.kept.watchlist && big->settings.kept.watchlist->find("blob"));
  EXPECT_EQ(big->settings.kept.watchlist->find("blob")->as_string().size(), blob_size);
  // The first app is gone before the oversized reply is prepared, so it cannot use up a reply
  // meant for the second.
  big.reset();

  auth::test::LogCapture log("korvane_app::app");
  korvane::testing::Reply huge = korvane::testing::Reply::json("[]");
  // The padding alone is as large as the cap, so together with the two-character body the reply
  // goes past it.
  huge.padding = kMaxSettingsReadBytes;
  d.fake.inject("/rest/v1/user_settings", huge);
  auto app = signed_in(d, s, "b");
  // These values are taken before the first frame, so they show the state before any cloud reply
  // could touch it. The upload count starts here too, because the first app may already have sent
  // some.
  const state::SettingsSnapshot kept_before = app->settings.kept;
  const auto crosshair_before = app->ui.theme.crosshair_style;
  const std::size_t posts_before = settings_posts(d);
  ASSERT_TRUE(frames_until(*app, [&] { return app->settings.cloud_fetch_retry_at.has_value(); }));
  EXPECT_FALSE(app->settings.cloud_row_read);
  EXPECT_TRUE(log.any_contains(fmt::format("response larger than the {} bytes allowed", kMaxSettingsReadBytes)));
  EXPECT_EQ(app->settings.kept, kept_before);
  EXPECT_EQ(app->ui.theme.crosshair_style, crosshair_before);
  // This step passes the upload interval. With the row still unread, the count has to stay where
  // it was.
  frame_of(*app, 5100ms);
  EXPECT_EQ(settings_posts(d), posts_before);
}

// The next user on this terminal uploads nothing of the previous one's: neither the sections
// no part reads (kept and written back), nor the theme, link groups or pinned symbols, whether
// the previous user signed out or their session ended.
TEST_F(CloudSettingsTest, TheNextUsersRowHoldsNothingOfThePreviousUsers) {
  struct Case {
    const char* name;
    std::function<void(App&)> end;
  };
  const Case cases[] = {
      {"sign-out", [](App& app) { sign_out_and_reset(app); }},
      {"expired session",
       [](App& app) {
         cloud_event::SessionExpired ended;
         on_session_expired(app, ended);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new double for each case keeps the rows of the first case out of the second.
    auth::test::BackendDouble d;
    const std::string a_id = d.fake.add_user("a@x.io", "pw");
    d.fake.add_user("b@x.io", "pw");
    const auth::AuthSession a = session_of(d, "a@x.io");
    const auth::AuthSession b = session_of(d, "b@x.io");
    ui::ThemeColors a_theme = ui::default_theme();
    a_theme.crosshair_style = ui::CrosshairStyle::DotOnly;
    kit::JsonValue a_row = kit::JsonValue::object();
    a_row.set("user_id", a_id);
    a_row.set("schema_version", 1);
    a_row.set("theme", ui::persisted_theme_to_value(ui::persisted_theme_from_theme(a_theme)));
    a_row.set("watchlist", *kit::parse_json(R"({"of_a":true})"));
    a_row.set("default_qty", *kit::parse_json(R"({"dom":7,"orderbook":7})"));
    a_row.set("panel_settings", *kit::parse_json(R"({"of_a":true})"));
    d.fake.put_row("user_settings", kit::to_json_text(a_row));
    // The GUI belongs to the fixture and outlives a case, so it is started for the first one and
    // reused afterwards.
    if (!gui_) start_gui();
    auto app = signed_in(d, a, c.name);
    ASSERT_TRUE(frames_until(*app, [&] { return app->settings.cloud_row_read; }));
    // These assertions make sure that the first user's data really reached the app. Without them
    // the checks at the end could pass because there was nothing to leak.
    ASSERT_TRUE(app->settings.kept.watchlist.has_value());
    ASSERT_EQ(app->ui.theme.crosshair_style, ui::CrosshairStyle::DotOnly);
    const docking::PanelId dom{docking::PanelKind::Dom, 1};
    // Link groups and pinned symbols are set locally, on top of what came from the row, so the
    // test also covers state that the first user created in this session.
    linking::set_link_group(app->workspaces.links, dom, 2);
    app->workspaces.links.panel_manual_symbols[dom] = "ETHUSDT";

    c.end(*app);
    // The second user signs in to the same running app. A new app would start clean and could not
    // show anything left in memory.
    cloud_event::SignInDone next{auth::session_to_record(b)};
    on_sign_in_done(*app, next);
    ASSERT_TRUE(frames_until(*app, [&] { return app->settings.cloud_row_read; }));
    frame_of(*app, 5100ms);
    std::optional<kit::JsonValue> b_row;
    ASSERT_TRUE(frames_until(*app, [&] {
      // The first user's row stays in the same table, so the second user's is picked out by its
      // user_id. The lambda keeps that row for the checks below.
      for (const std::string& text : d.fake.rows("user_settings")) {
        auto row = kit::parse_json(text);
        if (row && row->find("user_id")->as_string() == b.user.id) b_row = std::move(*row);
      }
      return b_row.has_value();
    }));
    // A section that the app merely keeps and writes back has no default, so it must be absent.
    // Sections the app does use return to their defaults, such as a quantity of 0.01 in place of
    // 7.
    EXPECT_EQ(b_row->find("watchlist"), nullptr);
    EXPECT_EQ(kit::to_json_text(*b_row->find("default_qty")), R"({"dom":0.01,"orderbook":0.01})");
    ASSERT_NE(b_row->find("panel_settings"), nullptr);
    const kit::JsonValue& panel = *b_row->find("panel_settings");
    EXPECT_EQ(panel.find("of_a"), nullptr);
    // The keys are still written with empty values. Finding them with size 0 shows that the second
    // user's settings were saved without the link group and pin set above.
    EXPECT_EQ(panel.find("panel_link_groups")->size(), 0u);
    EXPECT_EQ(panel.find("panel_manual_symbols")->size(), 0u);
    EXPECT_EQ(*b_row->find("theme"), ui::persisted_theme_to_value(ui::persisted_theme_from_theme(ui::default_theme())));
    app.reset();
  }
}

TEST(CloudSettingsBody, IsTheSnapshotWithTheUserId) {
  state::SettingsSnapshot snap;
  // The theme is the one section given, so it appears in the body, while the unset charts section
  // gets no key at all. The user id comes from the argument and not from the snapshot.
  snap.theme = kit::JsonValue::object();
  const kit::JsonValue body = user_settings_body(snap, "u-1");
  EXPECT_EQ(body.find("user_id")->as_string(), "u-1");
  EXPECT_TRUE(body.find("theme")->is_object());
  EXPECT_EQ(body.find("charts"), nullptr);
  EXPECT_EQ(body.find("schema_version")->as_u64(), static_cast<std::uint64_t>(state::kSchemaVersion));
}

// The exit writes the state file and uploads the row from the same snapshot.
TEST_F(CloudSettingsTest, TheExitUploadsWhatItWritesToTheStateFile) {
  auth::test::BackendDouble d;
  d.fake.add_user("a@x.io", "pw");
  const auth::AuthSession s = session_of(d);
  start_gui();
  auto app = signed_in(d, s, "a");
  // Uploading stays off until the row has been read, so exiting before this point would not test
  // the upload.
  ASSERT_TRUE(frames_until(*app, [&] { return app->settings.cloud_row_read; }));
  app->ui.language = ui::Language::French;
  const std::size_t before = settings_posts(d);
  exit_handler(*app);
  // No frame runs after the handler returns, so the POST must have reached the double by then.
  // Exactly one more also shows that the exit uploads once.
  EXPECT_EQ(settings_posts(d), before + 1);
  auto file = state::load_app_state(root_ / "a" / "app_state.json");
  ASSERT_TRUE(file && file->panel_settings);
  ASSERT_EQ(d.fake.rows("user_settings").size(), 1u);
  auto row = kit::parse_json(d.fake.rows("user_settings")[0]);
  ASSERT_TRUE(row && row->find("panel_settings"));
  // Comparing the file with the row shows that they agree, and the language check below shows that
  // they hold the change made just before the exit and not an older save.
  EXPECT_EQ(*row->find("panel_settings"), *file->panel_settings);
  EXPECT_EQ(file->panel_settings->find("lang")->as_string(), "French");
}

// A cloud copy of the panel settings that does not read is refused whole: the local copy stays
// the one the next save starts from, in the file and in the uploaded row.
TEST_F(CloudSettingsTest, ARefusedCloudPanelCopyKeepsTheLocalOne) {
  auth::test::BackendDouble d;
  const std::string id = d.fake.add_user("a@x.io", "pw");
  const auth::AuthSession s = session_of(d);
  kit::JsonValue row = kit::JsonValue::object();
  row.set("user_id", id);
  row.set("schema_version", 1);
  // A string stands where an object is expected, so the row itself reads while this one section
  // has to be refused.
  row.set("panel_settings", kit::JsonValue("not a bundle"));
  d.fake.put_row("user_settings", kit::to_json_text(row));
  std::filesystem::create_directories(root_ / "a");
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the app is built and reads it. It holds two entries that this build does not know, an
  // extra key and a panel kind named FuturePanel, next to ordinary settings.
  std::ofstream(root_ / "a" / "app_state.json")
      << R"({"schema_version":1,"panel_settings":{"timezone":{"Iana":"Europe/Paris"},)"
         R"("default_email_alerts":true,"from_a_later_build":{"x":1},)"
         R"("panel_manual_symbols":[{"panel":"FuturePanel","symbol":"BTCUSDT"}]}})";
  start_gui();
  auto app = signed_in(d, s, "a");
  ASSERT_TRUE(frames_until(*app, [&] { return app->settings.cloud_row_read; }));
  // The exit writes the file and the row, so one call gives both copies that the loop below
  // compares with the original settings.
  exit_handler(*app);
  auto file = state::load_app_state(root_ / "a" / "app_state.json");
  ASSERT_TRUE(file && file->panel_settings && file->panel_settings->is_object());
  auto uploaded = kit::parse_json(d.fake.rows("user_settings").at(0));
  ASSERT_TRUE(uploaded && uploaded->find("panel_settings"));
  // The list holds pointers into the loaded file and the parsed row, both of which outlive the
  // loop. The same checks then run on each copy.
  for (const kit::JsonValue* panel :
       std::initializer_list<const kit::JsonValue*>{&*file->panel_settings, uploaded->find("panel_settings")}) {
    ASSERT_TRUE(panel->is_object());
    ASSERT_NE(panel->find("timezone"), nullptr);
    EXPECT_EQ(kit::to_json_text(*panel->find("timezone")), R"({"Iana":"Europe/Paris"})");
    ASSERT_NE(panel->find("default_email_alerts"), nullptr);
    EXPECT_TRUE(panel->find("default_email_alerts")->as_bool());
    // An unknown key has to survive loading and saving, and so does the pinned symbol of the
    // unknown panel below. Dropping them would lose settings that another build had written.
    ASSERT_NE(panel->find("from_a_later_build"), nullptr);
    EXPECT_EQ(kit::to_json_text(*panel->find("panel_manual_symbols")),
              R"([{"panel":"FuturePanel","symbol":"BTCUSDT"}])");
  }
}

}  // namespace
}  // namespace korvane::app::testing
