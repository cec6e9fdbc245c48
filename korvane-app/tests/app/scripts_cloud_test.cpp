// The Scripts window's backend requests against the backend double: a signed-in user saves,
// lists, publishes and arms scripts, another user finds and forks a public one, failures are
// reported without signing out, and nothing is sent without a session.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <thread>

#include "korvane-app/app/event_pump.h"
#include "korvane-app/app/scripts_actions.h"
#include "korvane-app/app/scripts_cloud.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/script_indicator/custom_indicator_registry.h"
#include "korvane-app/scripts/script_bundles.h"
#include "korvane-app/scripts/scripts_cloud_records.h"
#include "korvane-app/scripts/scripts_library.h"
#include "korvane-app/scripts/scripts_window.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/net/task_census.h"
#include "testing/gui/headless_gui.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

using namespace std::chrono_literals;
using scripts::ScriptKind;

// Runs the Scripts requests from an App through its background tasks to a backend double and back.
// A spawn function starts the work, its result returns as an event, and pump_until applies events
// on the test's own thread until the awaited state appears; the checks then read the panel, the
// toasts, the status line or the double's rows and request log. Apps made by app_of share one
// double, so what one user writes another can find. Tests that go by way of the window set fields
// in the panel's requests and let process_scripts_ui_actions take them up. The custom indicator
// registry belongs to no App, which is why it is reset around each test.
class ScriptsCloud : public AppFixture {
 protected:
  // The registry is reached through free functions that take no App, so its contents would carry
  // over from an earlier test. Counts such as a library of exactly one indicator need it to start
  // empty.
  void SetUp() override {
    AppFixture::SetUp();
    reset_custom_indicator_registry();
  }
  // Undoes SetUp in reverse: the registry is emptied while the base fixture is still standing, and
  // the base goes last.
  void TearDown() override {
    reset_custom_indicator_registry();
    AppFixture::TearDown();
  }

  // An app signed in as `user` against the double.
  std::unique_ptr<App> app_of(const std::string& user) {
    auto app = std::make_unique<App>(offline_deps());
    // The App is built with offline dependencies and gets a working client only here. This line
    // makes its requests reach the double.
    app->account.auth.client = d_.client();
    auth::AuthSession s;
    // The double issues this token for the given user, which ties the app's requests to that
    // user's rows. The id set on the session below has to name the same user.
    s.access_token = d_.fake.access_token_for(user);
    s.refresh_token = "unused";
    s.token_type = "bearer";
    s.expires_in = 3600;
    // As Unix seconds this falls in the year 2096, so the session does not run out during a test,
    // although the refresh token above was never issued by the double.
    s.expires_at = 4'000'000'000;
    s.user.id = user;
    // The signed-in state is written directly instead of going through the sign-in flow, so the
    // tests begin with a session and no sign-in steps to wait for.
    app->account.sign_in.state = auth::auth_state::SignedIn{s};
    return app;
  }
  // Pumps the app's background events until `done` holds.
  static bool pump_until(App& app, const std::function<bool()>& done) {
    // The limit is measured on the real steady clock, not the fixture's clock_, because the tasks
    // being waited for run in real time.
    for (const auto end = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
         std::chrono::steady_clock::now() < end;) {
      // Pumping comes before the check because most conditions read state that only the events
      // change. A result already waiting is then seen without a sleep.
      cloud_event_pump(app);
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    // Running out of time is only a false return here. Callers wrap the call in ASSERT_TRUE, so
    // that a test stops instead of reading a list that never filled.
    return false;
  }
  // The lists are indexed by the numeric value of the kind; Indicator is 0, which is why some
  // checks use index [0] directly. The result refers to the live list, so its contents may change
  // with the next pump.
  static const std::vector<scripts::StoredScript>& mine(App& app, ScriptKind k) {
    return app.chrome.scripts.my_scripts[static_cast<std::size_t>(k)];
  }
  // The id is left unset, which makes the save create a new row. A test that means to change an
  // existing script sets existing_id afterwards, and an alert's symbol likewise.
  static scripts::ScriptSave save_of(ScriptKind kind, std::string name, std::string source) {
    scripts::ScriptSave s;
    s.kind = kind;
    s.name = std::move(name);
    s.source = std::move(source);
    s.runs_on = "chart";
    return s;
  }
  // Counts the requests for a table's path without regard to method or to which app sent them, so
  // a save and a publish both add to the same number.
  std::size_t rest_count(const std::string& table) { return d_.fake.count("/rest/v1/" + table); }

  // One double serves every app of a test. The apps are locals of the test body, so they are gone
  // before this member is destroyed.
  auth::test::BackendDouble d_;
};

// The stages build on each other's rows: "My EMA" is saved, published and renamed "My EMA 2", and
// the other user's fork of it becomes "My EMA 2 (copy)". The alert part then repeats the fork to
// follow the enabled flag.
TEST_F(ScriptsCloud, SaveListPublishForkAndArm) {
  const std::string author_id = d_.fake.add_user("a@x.io", "pw");
  const std::string other_id = d_.fake.add_user("b@x.io", "pw");
  auto author = app_of(author_id);
  scripts::ScriptsPanelState& panel = author->chrome.scripts;

  // A new indicator: saved with a fresh id, adopted by the editor, listed, offered to the charts.
  panel.editor_name = "My EMA";
  // The save below carries the same name and text as the editor, the state in which the new id is
  // expected to appear in editor_script_id.
  panel.editor_source = "plot(ema(close, 9))";
  spawn_save_script(*author, save_of(ScriptKind::Indicator, "My EMA", "plot(ema(close, 9))"));
  ASSERT_TRUE(pump_until(*author, [&] { return mine(*author, ScriptKind::Indicator).size() == 1; }));
  const std::string id = mine(*author, ScriptKind::Indicator)[0].id;
  EXPECT_EQ(panel.editor_script_id, id);
  EXPECT_EQ(author->alert_engine.notices.toasts.back().message, "Saved indicator script");
  ASSERT_EQ(custom_indicator_library().size(), 1u);
  EXPECT_EQ(custom_indicator_library()[0].name, "My EMA");

  // Publishing, then saving again: the same row, still public.
  spawn_publish_script(*author, ScriptKind::Indicator, *kit::Uuid::parse(id), "public");
  auto again = save_of(ScriptKind::Indicator, "My EMA 2", "plot(ema(close, 10))");
  // With the id set, the save writes over the existing row. Without it there would be a second
  // indicator, and the check for a single row below would fail.
  again.existing_id = *kit::Uuid::parse(id);
  // Publish and save run as background tasks on the same row. The save is held back until the
  // double has counted a second request for the table, so that the two are not started together.
  ASSERT_TRUE(pump_until(*author, [&] { return rest_count("custom_indicators") >= 2; }));
  spawn_save_script(*author, again);
  ASSERT_TRUE(pump_until(*author, [&] {
    // The list already holds one row from the first save, so its size alone would end the wait at
    // once. The new name is what shows that the second save has arrived.
    const auto& rows = mine(*author, ScriptKind::Indicator);
    return rows.size() == 1 && rows[0].name == "My EMA 2";
  }));
  // The second save says nothing about visibility, so "public" can only have survived from the
  // publish step.
  EXPECT_EQ(mine(*author, ScriptKind::Indicator)[0].visibility, std::optional<std::string>("public"));
  ASSERT_EQ(d_.fake.rows("custom_indicators").size(), 1u);

  // Another user finds it by a part of its name and forks it into a row of their own.
  auto other = app_of(other_id);
  // Text that was never saved sits in the editor, so that the later check can tell whether a fork
  // wrongly attaches its new id to it.
  other->chrome.scripts.editor_source = "unsaved text";
  spawn_search_public_scripts(*other, ScriptKind::Indicator, std::string("ema 2"));
  ASSERT_TRUE(pump_until(*other, [&] { return other->chrome.scripts.public_scripts[0].size() == 1; }));
  // The search text goes between wildcards with its space encoded: "ema 2" becomes *ema%202*,
  // where %20 is the space and the last 2 is the digit. ilike ignores case, so it finds "My EMA
  // 2".
  EXPECT_NE(d_.fake.requests().back().target.find("name=ilike.*ema%202*"), std::string::npos)
      << d_.fake.requests().back().target;
  // One call does the whole fork: it reads the public row with its source and saves it as a new
  // row of the calling user.
  spawn_fetch_public_script(*other, ScriptKind::Indicator, *kit::Uuid::parse(id));
  ASSERT_TRUE(pump_until(*other, [&] { return mine(*other, ScriptKind::Indicator).size() == 1; }));
  const auto& copy = mine(*other, ScriptKind::Indicator)[0];
  EXPECT_EQ(copy.name, "My EMA 2 (copy)");
  EXPECT_NE(copy.id, id);
  // The original is public, but the fork starts private: visibility is not carried over with the
  // text.
  EXPECT_EQ(copy.visibility, std::optional<std::string>("private"));
  EXPECT_TRUE(other->chrome.scripts.editor_script_id.empty()) << "a fork is not tied to the editor's text";
  EXPECT_EQ(d_.fake.rows("custom_indicators").size(), 2u);

  // The author's row cannot be taken over by an upsert with its id.
  auto takeover = save_of(ScriptKind::Indicator, "mine now", "plot(close)");
  takeover.existing_id = *kit::Uuid::parse(id);
  spawn_save_script(*other, takeover);
  // The refusal comes from the server, so it has to be waited for, unlike the empty-name check in
  // a later test, which answers during the call.
  ASSERT_TRUE(pump_until(*other, [&] { return visible_status_line(other->ui, clock_->now_mono()) != nullptr; }));
  // rfind with position 0 tries only the start of the string, which makes it a prefix test. The
  // server's own wording after the prefix is left open.
  EXPECT_EQ(visible_status_line(other->ui, clock_->now_mono())->rfind("Save script: server returned an error: ", 0),
            0u);
  EXPECT_TRUE(auth::is_signed_in(other->account.sign_in.state));

  // A forked alert starts disarmed; the owner arms it; a later save keeps it armed.
  auto alert = save_of(ScriptKind::Alert, "Cross", "output close > 1");
  // The symbol is set so that the fork can be seen to copy it while leaving the enabled flag
  // behind.
  alert.symbol = "BTCUSDT";
  spawn_save_script(*author, alert);
  ASSERT_TRUE(pump_until(*author, [&] { return mine(*author, ScriptKind::Alert).size() == 1; }));
  const auto alert_id = *kit::Uuid::parse(mine(*author, ScriptKind::Alert)[0].id);
  // An alert saved by its own author starts armed. This is the contrast for the fork below, which
  // comes from the same row and must start disarmed.
  EXPECT_EQ(mine(*author, ScriptKind::Alert)[0].enabled, std::optional<bool>(true));
  spawn_publish_script(*author, ScriptKind::Alert, alert_id, "public");
  // The fork can only read a public row, so it waits until the publish request has been counted at
  // the double.
  ASSERT_TRUE(pump_until(*author, [&] { return rest_count("custom_alerts") >= 3; }));
  spawn_fetch_public_script(*other, ScriptKind::Alert, alert_id);
  ASSERT_TRUE(pump_until(*other, [&] { return mine(*other, ScriptKind::Alert).size() == 1; }));
  const auto forked = mine(*other, ScriptKind::Alert)[0];
  EXPECT_EQ(forked.enabled, std::optional<bool>(false));
  EXPECT_EQ(forked.symbol, std::optional<std::string>("BTCUSDT"));
  // Taken before arming, so that the wait below sees the arming request itself rather than the
  // earlier traffic on the table.
  const std::size_t before = rest_count("custom_alerts");
  spawn_set_script_enabled(*other, *kit::Uuid::parse(forked.id), true);
  auto edit = save_of(ScriptKind::Alert, "Cross edited", "output close > 2");
  edit.existing_id = *kit::Uuid::parse(forked.id);
  // The edit must not start before the arming request has reached the double. Only in that order
  // does the last check show that a save leaves an armed alert armed.
  ASSERT_TRUE(pump_until(*other, [&] { return rest_count("custom_alerts") > before; }));
  spawn_save_script(*other, edit);
  ASSERT_TRUE(pump_until(*other, [&] {
    const auto& rows = mine(*other, ScriptKind::Alert);
    return rows.size() == 1 && rows[0].name == "Cross edited";
  }));
  // save_of sets no enabled value, so true here is the value from the arming request, kept through
  // the edit.
  EXPECT_EQ(mine(*other, ScriptKind::Alert)[0].enabled, std::optional<bool>(true));
  EXPECT_EQ(mine(*other, ScriptKind::Alert)[0].visibility, std::optional<std::string>("private"));
}

// Entering the Community section (and every kind switch in it) searches the backend with the
// section's search text: a match older than the newest 100 public scripts is found; an empty
// search lists the newest 100.
TEST_F(ScriptsCloud, CommunitySectionSearchesTheBackendWithItsSearchText) {
  const std::string author_id = d_.fake.add_user("a@x.io", "pw");
  const std::string reader_id = d_.fake.add_user("b@x.io", "pw");
  // The number fills the last group of the id, padded to twelve digits: 1 gives
  // 00000000-0000-4000-8000-000000000001. Doubled braces are how fmt writes a literal brace.
  auto row = [&](int n, const std::string& name, std::int64_t updated_at) {
    return fmt::format(
        R"({{"id":"00000000-0000-4000-8000-{:012}","owner":"{}","name":"{}","source":"x","visibility":"public","updated_at":{}}})",
        n, author_id, name, updated_at);
  };
  for (const char* table : {"custom_indicators", "custom_strategies"}) {
    d_.fake.put_row(table, row(1, "Slow EMA ribbon", 1));
    d_.fake.put_row(table, row(2, "RSI Cross v2", 2));
    // These rows get update times 100 to 199, which pushes the two above, at 1 and 2, out of the
    // newest hundred. Filtering an already fetched page would miss them; only a search at the
    // backend can find them.
    for (int i = 0; i < 100; ++i) d_.fake.put_row(table, row(10 + i, fmt::format("newer {}", i), 100 + i));
  }
  auto reader = app_of(reader_id);
  scripts::ScriptsPanelState& panel = reader->chrome.scripts;
  panel.open = true;
  panel.section = scripts::ScriptsSection::Community;
  // The window is drawn by itself in this test's own headless GUI instead of through the app's
  // whole frame, so the request handler has to be called by hand after each frame.
  korvane::testing::HeadlessGui gui(ImVec2(1600, 900));
  struct Case {
    ScriptKind kind;
    std::string search;
    std::size_t listed;
    std::string first;
  };
  // The last case returns to the first case's kind with an empty search: of the table's 102 rows
  // 100 are listed, and the newest, at time 199, is "newer 99".
  const Case cases[] = {
      {ScriptKind::Indicator, "ema", 1, "Slow EMA ribbon"},
      {ScriptKind::Strategy, "rsi cross", 1, "RSI Cross v2"},
      {ScriptKind::Indicator, "", 100, "newer 99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    auto& listed = panel.public_scripts[static_cast<std::size_t>(c.kind)];
    // The first and third case share one list. Left uncleared, the single row from "ema" would
    // satisfy the third case's wait before its own reply came.
    listed.clear();
    panel.community_search = c.search;
    panel.kind = c.kind;
    gui.run_frame([&] { scripts::scripts_window(panel, {}); });
    // Drawing the window only records the wish to search; this call takes it and starts the
    // request. Before the frame it would find nothing new to take.
    process_scripts_ui_actions(*reader, clock_->now_mono());
    ASSERT_TRUE(pump_until(*reader, [&] { return !listed.empty(); }));
    EXPECT_EQ(listed.size(), c.listed);
    EXPECT_EQ(listed.front().name, c.first);
    // A switch away and back searches again.
    panel.kind = ScriptKind::Screener;
    // The Screener search is not waited for. Lists are kept by kind, so its reply lands in a
    // different one from those checked here.
    gui.run_frame([&] { scripts::scripts_window(panel, {}); });
    process_scripts_ui_actions(*reader, clock_->now_mono());
  }
}

// The community search brings no sources, so a page of near-cap scripts stays within the reply
// cap and every one is listed; a source past what any run accepts is refused where it is
// fetched (a clone, the owner's opening it), naming the script and why; a source at the cap
// is kept.
TEST_F(ScriptsCloud, SourcesPastTheCapAreRefusedWhereTheyAreFetched) {
  const std::string author_id = d_.fake.add_user("a@x.io", "pw");
  const std::string reader_id = d_.fake.add_user("b@x.io", "pw");
  // The forty bulky scripts belong to a third user, so the author's own list further down holds
  // just the two scripts at and past the cap.
  const std::string prolific_id = d_.fake.add_user("c@x.io", "pw");
  // The source is a run of x of the wanted length, and an empty owner means the author. The size
  // can thus be set to the byte around the cap.
  auto row = [&](const std::string& id, const std::string& name, std::size_t size,
                 const std::string& owner = std::string()) {
    return fmt::format(R"({{"id":"{}","owner":"{}","name":"{}","source":"{}","visibility":"public","updated_at":1}})",
                       id, owner.empty() ? author_id : owner, name, std::string(size, 'x'));
  };
  // Each source is 1048576 - 64 = 1048512 bytes, allowed on its own; the forty together make
  // 41,940,480 bytes.
  constexpr int kNearCap = 40;  // 40 MiB of sources: past the reply cap were they selected
  for (int i = 0; i < kNearCap; ++i)
    d_.fake.put_row("custom_indicators",
                    row(fmt::format("00000000-0000-4000-8000-{:012}", i), fmt::format("near {}", i),
                        scripts::kMaxStoredScriptSourceBytes - 64, prolific_id));
  const std::string at_cap = "00000000-0000-4000-8000-0000000000a2";
  const std::string huge = "00000000-0000-4000-8000-0000000000a3";
  // Exactly at the cap is still allowed, so this row goes in by the ordinary way. One byte more
  // needs the call below that passes over the bounds.
  d_.fake.put_row("custom_indicators", row(at_cap, "at cap", scripts::kMaxStoredScriptSourceBytes));
  // A source past the cap survives from before it: the schema never cuts a source.
  d_.fake.put_row_from_before_bounds("custom_indicators", row(huge, "huge", scripts::kMaxStoredScriptSourceBytes + 1));
  // The same explanation is expected behind two prefixes, "Clone: " and "Open script: ". The count
  // is the cap plus the one extra byte: 1048576 + 1 = 1048577.
  const std::string why =
      "script \"huge\" (00000000-0000-4000-8000-0000000000a3) left out: its source is 1048577 "
      "bytes, more than the 1048576 a script may hold";

  auto reader = app_of(reader_id);
  spawn_search_public_scripts(*reader, ScriptKind::Indicator, std::nullopt);
  ASSERT_TRUE(pump_until(*reader, [&] { return !reader->chrome.scripts.public_scripts[0].empty(); }));
  const auto& listed = reader->chrome.scripts.public_scripts[0];
  // Forty near-cap scripts plus the two special ones make 42. The oversized one is listed like the
  // rest, because a search that selects no source cannot know its length.
  EXPECT_EQ(listed.size(), kNearCap + 2u);
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const auto& r) { return r.name == "huge"; }));
  EXPECT_EQ(visible_status_line(reader->ui, clock_->now_mono()), nullptr);

  spawn_fetch_public_script(*reader, ScriptKind::Indicator, *kit::Uuid::parse(at_cap));
  ASSERT_TRUE(pump_until(*reader, [&] { return mine(*reader, ScriptKind::Indicator).size() == 1; }));
  const auto stored = d_.fake.rows("custom_indicators");
  // Looking for an unbroken run of cap-many x in the stored copy shows that the source went
  // through whole; a shortened one would not contain it.
  EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const std::string& r) {
    return r.find(R"x("name":"at cap (copy)")x") != std::string::npos &&
           r.find(std::string(scripts::kMaxStoredScriptSourceBytes, 'x')) != std::string::npos;
  }));

  spawn_fetch_public_script(*reader, ScriptKind::Indicator, *kit::Uuid::parse(huge));
  ASSERT_TRUE(pump_until(*reader, [&] { return visible_status_line(reader->ui, clock_->now_mono()) != nullptr; }));
  // A refused clone is told on the status line, while the refused opening further down comes as a
  // toast.
  EXPECT_EQ(*visible_status_line(reader->ui, clock_->now_mono()), "Clone: " + why);
  // The 42 rows put in above and the one accepted clone make 43, so the refused clone has added
  // none.
  EXPECT_EQ(d_.fake.rows("custom_indicators").size(), kNearCap + 3u) << "nothing written for the refused clone";

  auto author = app_of(author_id);
  spawn_list_my_scripts(*author, ScriptKind::Indicator);
  ASSERT_TRUE(pump_until(*author, [&] { return !mine(*author, ScriptKind::Indicator).empty(); }));
  EXPECT_EQ(mine(*author, ScriptKind::Indicator).size(), 2u) << "listed without sources";
  // The list above came without sources, so the length is first met here, when the owner opens the
  // script and its source is read by id.
  spawn_read_script_source(*author, ScriptKind::Indicator, *kit::Uuid::parse(huge), scripts::SourceUse::Open);
  ASSERT_TRUE(pump_until(*author, [&] { return !author->alert_engine.notices.toasts.empty(); }));
  EXPECT_EQ(author->alert_engine.notices.toasts.back().message, "Open script: " + why);
  // A refused open leaves the user in the Library instead of showing an editor without the
  // script's text.
  EXPECT_EQ(author->chrome.scripts.section, scripts::ScriptsSection::Library);
}

// The own Library lists 40 scripts of 1,000,000 bytes each (past the reply cap together) by
// name; a source is read by id when a script is opened, pinned from the indicator menu or
// copied, and kept for the next use. A row with a name past its bound (what an older backend
// let through) costs that row alone; a failed list says so over the rows, which stay.
TEST_F(ScriptsCloud, TheOwnLibraryListsNearCapScriptsAndReadsASourceWhenOneIsUsed) {
  const std::string user = d_.fake.add_user("a@x.io", "pw");
  constexpr std::size_t kRows = 40, kSource = 1'000'000;
  auto id_of = [](std::size_t i) { return fmt::format("00000000-0000-4000-8000-{:012}", i); };
  // Each script's source is one repeated letter, so a mix-up is visible: 3 gives d, 7 gives h and
  // 9 gives j. The letters repeat after 26 scripts, so 29 shares d with 3.
  auto source_of = [](std::size_t i) { return std::string(kSource, static_cast<char>('a' + i % 26)); };
  auto put = [&](const std::string& id, const std::string& name, const std::string& source, std::size_t at) {
    d_.fake.put_row("custom_indicators",
                    fmt::format(R"({{"id":"{}","owner":"{}","name":"{}","source":"{}","updated_at":{}}})", id, user,
                                name, source, at));
  };
  for (std::size_t i = 0; i < kRows; ++i) put(id_of(i), fmt::format("near {}", i), source_of(i), 100 + i);
  const std::string long_id = "00000000-0000-4000-8000-0000000000b1";
  // A 2000-byte name is over the 1024 allowed, so this row is put in past the bounds. Its source
  // is small: the name alone is to be the reason for leaving it out.
  d_.fake.put_row_from_before_bounds(
      "custom_indicators",
      fmt::format(R"x({{"id":"{}","owner":"{}","name":"{}","source":"plot(close)","updated_at":50}})x", long_id, user,
                  std::string(2000, 'L')));

  auto app = app_of(user);
  scripts::ScriptsPanelState& panel = app->chrome.scripts;
  spawn_list_my_scripts(*app, ScriptKind::Indicator);
  ASSERT_TRUE(pump_until(*app, [&] { return !mine(*app, ScriptKind::Indicator).empty(); }));
  // The backend holds 41 rows of this user; the one with the long name is missing and the other
  // forty are kept.
  EXPECT_EQ(mine(*app, ScriptKind::Indicator).size(), kRows);
  // Leaving out one row does not count as a failed list, so neither the Library's error nor the
  // status line is set. A single toast tells of it.
  EXPECT_FALSE(panel.library_errors[0]);
  EXPECT_EQ(visible_status_line(app->ui, clock_->now_mono()), nullptr);
  ASSERT_EQ(app->alert_engine.notices.toasts.size(), 1u);
  // The message shortens the name to 40 characters and an ellipsis but gives the id in full, so
  // the script can still be identified.
  EXPECT_EQ(app->alert_engine.notices.toasts.back().message,
            "script \"" + std::string(40, 'L') + "\u2026\" (" + long_id +
                ") left out: its name is 2000 bytes, more than the 1024 a script may hold");
  // The charts' indicator menu is filled from the same list, so it offers the scripts before any
  // of their sources has been read.
  EXPECT_EQ(custom_indicator_library().size(), kRows);

  // Opening a script reads its source first; a second open finds it kept.
  const std::string seven = id_of(7);
  scripts::LibraryActions open;
  open.open = seven;
  // Without the source this can only leave a read request in the panel; the handler called in the
  // next frame sends it.
  scripts::apply_library_actions(panel, open);
  EXPECT_EQ(panel.section, scripts::ScriptsSection::Library) << "not before its source is read";
  start_gui();
  gui_->run_frame([&] { process_scripts_ui_actions(*app, clock_->now_mono()); });
  // No second click is needed: when the source arrives, its event opens the script in the editor.
  ASSERT_TRUE(pump_until(*app, [&] { return panel.section == scripts::ScriptsSection::Editor; }));
  EXPECT_EQ(panel.editor_script_id, seven);
  EXPECT_EQ(panel.editor_source, source_of(7));
  panel.section = scripts::ScriptsSection::Library;
  // No frame and no pump comes between this call and the checks, so the source can only be the one
  // kept from the first open. The empty read_sources confirms that none was asked for.
  scripts::apply_library_actions(panel, open);
  EXPECT_EQ(panel.section, scripts::ScriptsSection::Editor);
  EXPECT_TRUE(panel.requests.read_sources.empty());

  // A pin from a chart's indicator menu reads the source and runs it on the charts.
  const std::string nine = id_of(9);
  // The indicator menu's request does not name an App. It waits until the handler of the next
  // frame picks it up.
  request_custom_indicator_pin(nine);
  gui_->run_frame([&] { process_scripts_ui_actions(*app, clock_->now_mono()); });
  // Pinning has to wait for the source as well: the indicator becomes active only after its text
  // has been read.
  ASSERT_TRUE(pump_until(*app, [&] { return is_custom_indicator_active(nine); }));
  EXPECT_EQ(active_custom_indicators()[0].source, source_of(9));
  EXPECT_EQ(app->alert_engine.notices.toasts.back().message, "Pinned 'near 9' to active chart");

  // A copy is saved with the source read for it.
  panel.requests.duplicate_script = scripts::KindAndId{ScriptKind::Indicator, *kit::Uuid::parse(id_of(3))};
  gui_->run_frame([&] { process_scripts_ui_actions(*app, clock_->now_mono()); });
  ASSERT_TRUE(pump_until(*app, [&] { return mine(*app, ScriptKind::Indicator).size() == kRows + 1; }));
  const auto stored = d_.fake.rows("custom_indicators");
  // Name and source must be found in the same row. A copy made from the list alone would have the
  // right name but no source, since the list carries none.
  EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                          [&](const std::string& r) {
                            // The raw string needs the x delimiter because its text contains a
                            // closing bracket followed by a quote, which would end a plain R"(
                            // literal early.
                            return r.find(R"x("name":"near 3 (copy)")x") != std::string::npos &&
                                   r.find(source_of(3)) != std::string::npos;
                          }),
            1);

  // A failed list is shown over the Library's rows, which stay; the next list clears it.
  d_.fake.inject("/rest/v1/custom_indicators", korvane::testing::Reply::json(R"({"message":"db down"})", 503));
  spawn_list_my_scripts(*app, ScriptKind::Indicator);
  ASSERT_TRUE(pump_until(*app, [&] { return panel.library_errors[0].has_value(); }));
  EXPECT_EQ(*panel.library_errors[0], "List scripts: server returned an error: db down");
  // The failed list leaves all 41 rows in place: the forty that were listed and the copy made
  // above.
  EXPECT_EQ(mine(*app, ScriptKind::Indicator).size(), kRows + 1);
  // The injected failure answered one request, so this list reads the double's rows again, and its
  // success removes the error.
  spawn_list_my_scripts(*app, ScriptKind::Indicator);
  ASSERT_TRUE(pump_until(*app, [&] { return !panel.library_errors[0]; }));
}

// A public script with a name from before the bounds: past the reply cap the Community list
// says so where it is; under it, that script alone is left out and named.
TEST_F(ScriptsCloud, ACommunityListWithALongNameFailsWhereItIsOrLeavesOutThatScript) {
  const std::string reader = d_.fake.add_user("a@x.io", "pw");
  const std::string author = d_.fake.add_user("b@x.io", "pw");
  const std::string good = "00000000-0000-4000-8000-0000000000c1", odd = "00000000-0000-4000-8000-0000000000c2";
  auto put = [&](const std::string& id, const std::string& name) {
    d_.fake.put_row_from_before_bounds(
        "custom_indicators",
        fmt::format(R"({{"id":"{}","owner":"{}","name":"{}","source":"s","visibility":"public","updated_at":1}})", id,
                    author, name));
  };
  put(good, "ema");
  // 34 << 20 is 35,651,584 bytes in the name alone. Names, unlike sources, are among the columns a
  // search selects, so this one row makes the whole reply too large.
  put(odd, std::string(34u << 20, 'L'));
  auto app = app_of(reader);
  scripts::ScriptsPanelState& panel = app->chrome.scripts;
  spawn_search_public_scripts(*app, ScriptKind::Indicator, std::nullopt);
  // A reply that is too large cannot be read row by row, so the complete search fails and the
  // error belongs to the Community list of that kind.
  ASSERT_TRUE(pump_until(*app, [&] { return panel.community_errors[0].has_value(); }));
  EXPECT_EQ(panel.community_errors[0]->rfind("List library: ", 0), 0u) << *panel.community_errors[0];

  // The same id is put again, so the row now has a 2000-byte name: small enough for the reply, yet
  // over the 1024 a name may hold.
  put(odd, std::string(2000, 'L'));
  spawn_search_public_scripts(*app, ScriptKind::Indicator, std::nullopt);
  // The error from the first search is still set, so its disappearance marks the arrival of the
  // second reply.
  ASSERT_TRUE(pump_until(*app, [&] { return !panel.community_errors[0]; }));
  ASSERT_EQ(panel.public_scripts[0].size(), 1u);
  EXPECT_EQ(panel.public_scripts[0][0].id, good);
  ASSERT_FALSE(app->alert_engine.notices.toasts.empty());
  // The odd script is named by its id, which is what tells it apart from the good one that stays
  // listed.
  EXPECT_NE(app->alert_engine.notices.toasts.back().message.find(odd), std::string::npos);
}

// Covers four ways for a reply to go wrong: an error status, a single object where a list is
// expected, an empty object, and an empty list where one script was asked for. Each must end in a
// status line with its own prefix, and none may end the session.
TEST_F(ScriptsCloud, FailuresAreReportedWithoutSigningOut) {
  const std::string user = d_.fake.add_user("a@x.io", "pw");
  auto app = app_of(user);
  // The request is kept as a function so that it starts inside the loop, after its reply has been
  // set up; started here, it would reach the double too early.
  struct Case {
    std::function<void()> spawn;
    const char* path;
    korvane::testing::Reply reply;
    const char* status;
  } cases[] = {
      {[&] { spawn_list_my_scripts(*app, ScriptKind::Screener); }, "/rest/v1/custom_screeners",
       korvane::testing::Reply::json(R"({"message":"db down"})", 503),
       "List scripts: server returned an error: db down"},
      {[&] { spawn_list_my_scripts(*app, ScriptKind::Drawing); }, "/rest/v1/custom_drawings",
       korvane::testing::Reply::json(R"({"id":"5f0c8a3e-1111-4222-8333-444455556666","name":"a"})"),
       "List scripts: server returned an error: parse custom_drawings list: "},
      {[&] { spawn_search_public_scripts(*app, ScriptKind::Strategy, std::nullopt); }, "/rest/v1/custom_strategies",
       korvane::testing::Reply::json("{}"),
       "List library: server returned an error: parse custom_strategies library: "},
      {[&] { spawn_fetch_public_script(*app, ScriptKind::Indicator, kit::Uuid::v4()); }, "/rest/v1/custom_indicators",
       korvane::testing::Reply::json("[]"), "Clone: server returned an error: source not found or not public"},
  };
  for (auto& c : cases) {
    // Without this the previous case's message would still be visible and would end the wait
    // before the new failure arrived.
    app->ui.status_line.reset();
    // The reply has to be in place before the request starts, because the background task may
    // reach the double at any moment after that.
    d_.fake.inject(c.path, c.reply);
    c.spawn();
    ASSERT_TRUE(pump_until(*app, [&] { return visible_status_line(app->ui, clock_->now_mono()) != nullptr; }))
        << c.status;
    // Only the beginning is compared: behind a parse failure comes the parser's own detail, which
    // the table leaves out.
    EXPECT_EQ(visible_status_line(app->ui, clock_->now_mono())->rfind(c.status, 0), 0u)
        << *visible_status_line(app->ui, clock_->now_mono());
    EXPECT_TRUE(auth::is_signed_in(app->account.sign_in.state)) << c.status;
  }
  // A list that fails replaces nothing.
  EXPECT_TRUE(mine(*app, ScriptKind::Drawing).empty());
}

TEST_F(ScriptsCloud, SaveChecksTheTextFirstAndNeedsASession) {
  const std::string user = d_.fake.add_user("a@x.io", "pw");
  // The offline session counts as signed out for the backend.
  auto app = std::make_unique<App>(offline_deps());
  // The client points at the double although nobody is signed in, so a request sent by mistake
  // would be counted there instead of going unnoticed.
  app->account.auth.client = d_.client();
  // Name and body are both blank here, and the message is about the name, so the name is checked
  // first. Spaces alone count as empty.
  spawn_save_script(*app, save_of(ScriptKind::Indicator, "   ", ""));
  // The toast is read without pumping: these checks answer during the call itself, before any task
  // is started.
  EXPECT_EQ(app->alert_engine.notices.toasts.back().message, "Save failed — name is required");
  spawn_save_script(*app, save_of(ScriptKind::Indicator, "n", " \n\t"));
  EXPECT_EQ(app->alert_engine.notices.toasts.back().message, "Save failed — script body is empty");
  // This text passes both checks and stops at the missing session. That adds no toast, which is
  // why the count at the end is still two.
  spawn_save_script(*app, save_of(ScriptKind::Indicator, "n", "plot(close)"));
  spawn_list_my_scripts(*app, ScriptKind::Indicator);
  // A task that had started would still be running or have reached the double.
  EXPECT_EQ(net::running_tasks(*app->runtime, "save_script") + net::running_tasks(*app->runtime, "list_my_scripts"),
            0u);
  EXPECT_EQ(rest_count("custom_indicators"), 0u) << "nothing is sent without a session";
  EXPECT_EQ(app->alert_engine.notices.toasts.size(), 2u);
}

// The two results are sent as events by hand, with no file or request behind them, so only their
// wording and order are tested. One pump must apply both.
TEST_F(ScriptsCloud, BundleImportAndExportResultsAreAnnounced) {
  auto app = std::make_unique<App>(offline_deps());
  event_sender(*app).send(cloud_event::ScriptsImportDone{3, 5});
  event_sender(*app).send(cloud_event::ScriptsExportDone{"/tmp/scripts.json"});
  cloud_event_pump(*app);
  ASSERT_EQ(app->alert_engine.notices.toasts.size(), 2u);
  EXPECT_EQ(app->alert_engine.notices.toasts[0].message, "Imported 3/5 scripts");
  EXPECT_EQ(app->alert_engine.notices.toasts[1].message, "Exported to /tmp/scripts.json");
}

TEST_F(ScriptsCloud, ASaveAndADeleteOfTheSameFrameEndWithTheScriptGone) {
  const std::string user = d_.fake.add_user("a@x.io", "pw");
  auto app = app_of(user);
  spawn_save_script(*app, save_of(ScriptKind::Indicator, "Keep", "plot(close)"));
  ASSERT_TRUE(pump_until(*app, [&] { return mine(*app, ScriptKind::Indicator).size() == 1; }));
  const std::string id = mine(*app, ScriptKind::Indicator)[0].id;
  // The script is put on the charts by hand, so that the delete has something to remove there as
  // well as in the list and the editor.
  activate_custom_indicator(id, "Keep", "plot(close)");
  app->chrome.scripts.editor_script_id = id;
  app->chrome.scripts.editor_name = "Keep";

  // The window raises both in one frame; the handler runs the save before the delete, and
  // the delete takes the script off the editor, the list and the charts at once.
  scripts::ScriptsRequests& r = app->chrome.scripts.requests;
  // The request is filled by position, so the order of the values matters: name, source and
  // runs_on first, then two left empty, then the existing id and the kind.
  r.save_script = scripts::SaveScriptRequest{
      "Keep", "plot(open)", "chart", {}, {}, kit::Uuid::parse(id).value(), ScriptKind::Indicator};
  r.delete_script = scripts::KindAndId{ScriptKind::Indicator, *kit::Uuid::parse(id)};
  // The save's request is slow at the server: the delete must still not overtake it.
  d_.fake.delay_next("POST", "/rest/v1/custom_indicators", 300ms);
  start_gui();
  gui_->run_frame([&] { process_scripts_ui_actions(*app, clock_->now_mono()); });
  // These checks follow the frame without a pump: the local removal does not wait for the server's
  // answer to the delete.
  EXPECT_TRUE(mine(*app, ScriptKind::Indicator).empty());
  EXPECT_TRUE(app->chrome.scripts.editor_script_id.empty());
  EXPECT_TRUE(app->chrome.scripts.editor_name.empty());
  EXPECT_TRUE(active_custom_indicators().empty());
  // An empty table alone could be seen just before a late save put the row back. Waiting for the
  // request count too makes sure that the traffic has arrived.
  ASSERT_TRUE(pump_until(
      *app, [&] { return d_.fake.rows("custom_indicators").empty() && rest_count("custom_indicators") >= 4; }));
}

}  // namespace
}  // namespace korvane::app::testing

namespace korvane::app::testing {
namespace {

TEST_F(ScriptsCloud, StarsReportsAlertEventsAndTheKillSwitch) {
  const std::string user = d_.fake.add_user("a@x.io", "pw");
  auto app = app_of(user);
  const kit::Uuid script = *kit::Uuid::parse("0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f60");
  // The same star is sent twice on purpose: the table must end with one row, not two.
  spawn_star_script(*app, script);
  spawn_star_script(*app, script);
  spawn_report_script(*app, script);
  ASSERT_TRUE(pump_until(*app, [&] { return d_.fake.rows("script_reports").size() == 1; }));
  ASSERT_EQ(d_.fake.rows("script_stars").size(), 1u) << "a second star merges";
  const std::string report = d_.fake.rows("script_reports")[0];
  // The call passes only the script's id. Reason, status and owner are filled in on the way, the
  // owner being the signed-in user.
  EXPECT_NE(report.find(R"("reason":"user-report")"), std::string::npos) << report;
  EXPECT_NE(report.find(R"("status":"pending")"), std::string::npos) << report;
  EXPECT_NE(report.find(R"("owner":")" + user), std::string::npos) << report;

  // Alert events: new ones become toasts once, oldest first; the list shows the batch.
  const std::string batch =
      R"([{"id":"0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f62","at":2,"source_id":"s","symbol":"ETHUSDT","message":"second","kind":"k"},)"
      R"({"id":"0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f61","at":1,"source_id":"s","symbol":"BTCUSDT","message":"first","kind":"k"}])";
  // Both rounds deliver the same two events. The first must raise two toasts and the second none.
  for (int round = 0; round < 2; ++round) {
    d_.fake.inject("/rest/v1/alert_events", korvane::testing::Reply::json(batch));
    spawn_fetch_alert_events(*app);
    ASSERT_TRUE(pump_until(*app, [&] { return app->chrome.scripts.alert_events.size() == 2; }));
    start_gui();
    // Receiving the events only fills the list; the toasts are raised by this step, so without the
    // frame there would be nothing to count.
    gui_->run_frame([&] { process_scripts_ui_actions(*app, clock_->now_mono()); });
    // Emptying the list lets the next round's wait notice its reply. Which events were already
    // announced is evidently not worked out from this list, as the final count shows.
    app->chrome.scripts.alert_events.clear();
  }
  ASSERT_EQ(app->alert_engine.notices.toasts.size(), 2u) << "seen events are not toasted again";
  // The batch arrives newest first, with time 2 before time 1, while the toasts appear in the
  // order the events happened.
  EXPECT_EQ(app->alert_engine.notices.toasts[0].message, "first");
  EXPECT_EQ(app->alert_engine.notices.toasts[1].message, "second");
  EXPECT_NE(d_.fake.requests().back().target.find("select=id,at,source_id,symbol,message,kind&order=at.desc&limit=100"),
            std::string::npos);

  // A reply that does not read is reported; the session stays.
  d_.fake.inject("/rest/v1/alert_events", korvane::testing::Reply::json(R"([{"id":"x"}])"));
  // The only row has an id that is not a UUID and lacks the other columns, so the reply as a whole
  // is reported as unreadable.
  spawn_fetch_alert_events(*app);
  ASSERT_TRUE(pump_until(*app, [&] { return visible_status_line(app->ui, clock_->now_mono()) != nullptr; }));
  EXPECT_EQ(visible_status_line(app->ui, clock_->now_mono())
                ->rfind("Alert events: server returned an error: parse alert_events: ", 0),
            0u);

  // The kill switch says why it did not take effect.
  spawn_set_auto_order_global(*app, false, std::nullopt);
  // The message is there as soon as the call returns: without an account there is no row to
  // change, so the switch stops before sending.
  EXPECT_EQ(*visible_status_line(app->ui, clock_->now_mono()), "Kill switch: not applied — no active account yet");
  const kit::Uuid account = *kit::Uuid::parse("11111111-0000-4000-8000-000000000001");
  spawn_set_auto_order_global(*app, false, account);
  // Exactly one request also shows that the refused attempt above sent nothing to the accounts
  // table.
  ASSERT_TRUE(pump_until(*app, [&] { return d_.fake.count("/rest/v1/accounts") == 1; }));
  const auto reqs = d_.fake.requests();
  // The log is searched from its end to find the latest request for the path, and in a copy, so
  // the iterators stay valid whatever the double records meanwhile.
  auto patch = std::find_if(reqs.rbegin(), reqs.rend(), [](const auto& r) { return r.path == "/rest/v1/accounts"; });
  ASSERT_NE(patch, reqs.rend());
  EXPECT_EQ(patch->method, "PATCH");
  // The whole body is compared, so the switch may change this one column and no other part of the
  // account.
  EXPECT_EQ(patch->body, R"({"auto_order_global":false})");
  EXPECT_NE(patch->target.find("id=eq.11111111-0000-4000-8000-000000000001"), std::string::npos);
  auto offline = std::make_unique<App>(offline_deps());
  offline->account.auth.client = d_.client();
  spawn_set_auto_order_global(*offline, true, account);
  EXPECT_EQ(*visible_status_line(offline->ui, clock_->now_mono()), "Kill switch: not applied — not signed in");
}

}  // namespace
}  // namespace korvane::app::testing

namespace korvane::app::testing {
namespace {

TEST_F(ScriptsCloud, AutoOrdersMergeBothTablesAndAFailedTableIsReported) {
  const std::string user = d_.fake.add_user("a@x.io", "pw");
  auto app = app_of(user);
  // Paper rows are built without exchange, origin and exchange_order_id, the three columns that
  // the paper orders query does not select either.
  auto order = [](const char* id, int created, bool paper) {
    std::string row = std::string(R"({"id":")") + id +
                      R"(","client_order_id":"c","symbol":"BTCUSDT","side":"buy","qty":1,"price":null,)"
                      R"("notional_usd":10,"status":"filled","filled_qty":1,"filled_avg_price":null,)"
                      R"("block_reason":null,"created_at":)" +
                      std::to_string(created) + R"(,"updated_at":1)";
    if (!paper) row += R"(,"exchange":"binance","origin":"webhook","exchange_order_id":null)";
    return row + "}";
  };
  auto& shown = app->chrome.scripts.auto_orders;
  d_.fake.inject("/rest/v1/auto_orders",
                 korvane::testing::Reply::json("[" + order("0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f61", 5, false) + "]"));
  d_.fake.inject("/rest/v1/paper_orders",
                 korvane::testing::Reply::json("[" + order("0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f62", 9, true) + "," +
                                               order("0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f63", 5, true) + "]"));
  spawn_fetch_auto_orders(*app);
  ASSERT_TRUE(pump_until(*app, [&] { return shown.size() == 3; }));
  // Newest first, the creation times run 9, 5, 5. The paper reply holds no exchange, so "paper" is
  // filled in when the two tables are merged.
  EXPECT_EQ(shown[0].exchange, "paper");
  EXPECT_EQ(shown[0].created_at, 9);
  EXPECT_EQ(shown[1].exchange, "binance") << "a live row before a paper row of the same time";
  EXPECT_EQ(shown[2].exchange, "paper");
  EXPECT_EQ(visible_status_line(app->ui, clock_->now_mono()), nullptr);

  // A live reply with a row lacking its origin: no live rows, and the failure is said.
  std::string bad = order("0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f61", 5, false);
  // The 18 characters replaced are exactly "origin":"webhook" with its quotes and colon. A
  // different length would break the JSON and test a syntax error instead of a null origin.
  bad.replace(bad.find(R"("origin":"webhook")"), 18, R"("origin":null)");
  d_.fake.inject("/rest/v1/auto_orders", korvane::testing::Reply::json("[" + bad + "]"));
  d_.fake.inject("/rest/v1/paper_orders",
                 korvane::testing::Reply::json("[" + order("0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f62", 9, true) + "]"));
  spawn_fetch_auto_orders(*app);
  // The list goes from three rows to one, so even the live row shown before is gone: a table that
  // failed contributes nothing while the other succeeds.
  ASSERT_TRUE(pump_until(*app, [&] { return shown.size() == 1; }));
  // No further pump is needed: by the time the list has changed, the failure of the other table
  // has been reported too.
  ASSERT_NE(visible_status_line(app->ui, clock_->now_mono()), nullptr);
  EXPECT_EQ(visible_status_line(app->ui, clock_->now_mono())->rfind("Auto-orders: auto_orders: ", 0), 0u);

  // Both tables failing leave the list as it was.
  app->ui.status_line.reset();
  d_.fake.inject("/rest/v1/auto_orders", korvane::testing::Reply::json(R"({"message":"down"})", 503));
  d_.fake.inject("/rest/v1/paper_orders", korvane::testing::Reply::json(R"({"message":"down"})", 503));
  spawn_fetch_auto_orders(*app);
  ASSERT_TRUE(pump_until(*app, [&] { return visible_status_line(app->ui, clock_->now_mono()) != nullptr; }));
  // Both failures share one status line, joined by a semicolon with the live table first, so
  // neither hides the other.
  EXPECT_EQ(*visible_status_line(app->ui, clock_->now_mono()),
            "Auto-orders: auto_orders: server returned an error: down; paper_orders: server returned an error: down");
  // The one row left is the paper order from the round before. With no table answering, the list
  // is not replaced.
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(auth::is_signed_in(app->account.sign_in.state));
}

}  // namespace
}  // namespace korvane::app::testing

namespace korvane::app::testing {
namespace {

TEST_F(ScriptsCloud, ServerHealthAndWebhookSecretsFetchedAndSwitched) {
  const std::string user = d_.fake.add_user("a@x.io", "pw");
  const std::string other = d_.fake.add_user("b@x.io", "pw");
  auto app = app_of(user);
  scripts::ScriptsPanelState& panel = app->chrome.scripts;
  // The times are taken from the app's own clock, so that the heartbeat ages expected below, such
  // as 5 seconds, come out exactly.
  const auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(app->clock->now_wall().time_since_epoch()).count();
  // The older heartbeat, 90 seconds back, is put in first, so finding "new" at the head of the
  // list shows an ordering by time and not by insertion.
  d_.fake.put_row("vps_health", R"({"instance_id":"old","at":)" + std::to_string(now_ms - 90'000) + "}");
  // cpu_pct is null and several other columns are absent, yet the row must still be read: only the
  // values that were reported are filled in.
  d_.fake.put_row("vps_health", R"({"instance_id":"new","at":)" + std::to_string(now_ms - 5'000) +
                                    R"(,"cpu_pct":null,"queue_depth":3})");
  const std::string mine_id = "5f0c8a3e-1111-4222-8333-444455556666";
  d_.fake.put_row("webhook_secrets", R"({"id":")" + mine_id + R"(","owner":")" + user +
                                         R"(","token":"whsec_live_0123456789TAIL42","label":"main",)"
                                         R"("enabled":true,"allow_auto_order":true,"created_at":2})");
  // A secret of another user lies in the same table. The single entry expected further down shows
  // that it does not reach this user's window.
  d_.fake.put_row("webhook_secrets", R"({"id":"5f0c8a3e-1111-4222-8333-444455556667","owner":")" + other +
                                         R"(","token":"theirs-0000000000","enabled":true,"created_at":3})");

  // The window's requests are taken in one frame.
  panel.requests.fetch_vps_health = true;
  panel.requests.fetch_webhook_secrets = true;
  start_gui();
  gui_->run_frame([&] { process_scripts_ui_actions(*app, clock_->now_mono()); });
  // The two fetches finish independently, so the wait covers both lists; checking one alone could
  // leave the other still empty.
  ASSERT_TRUE(pump_until(*app, [&] { return panel.vps_health.size() == 2 && !panel.webhook_secret_entries.empty(); }));
  EXPECT_EQ(panel.vps_health[0].instance_id, "new");
  EXPECT_EQ(panel.vps_health[0].queue_depth, std::optional<std::int32_t>(3));
  EXPECT_TRUE(panel.vps_online);
  // Age and online state follow the newest heartbeat, 5 seconds old, and not the one from 90
  // seconds ago.
  EXPECT_EQ(panel.vps_heartbeat_age_secs, 5u);
  ASSERT_EQ(panel.webhook_secret_entries.size(), 1u) << "another user's secret is not listed";
  const scripts::WebhookSecretEntry& entry = panel.webhook_secret_entries[0];
  // The entry shows an ellipsis, the bytes E2 80 A6 in UTF-8, and the token's last six characters,
  // TAIL42. The rest of the token is not in the masked text.
  EXPECT_EQ(entry.masked_token,
            "\xE2\x80\xA6"
            "TAIL42");
  EXPECT_EQ(entry.label, "main");
  EXPECT_TRUE(entry.allow_auto_order);
  EXPECT_TRUE(entry.enabled);

  // Switching it off: one key in the body, the row changed at the backend, the entry as it was
  // until the next fetch, nothing said.
  panel.requests.toggle_webhook_secret = scripts::IdAndFlag{*kit::Uuid::parse(mine_id), false};
  gui_->run_frame([&] { process_scripts_ui_actions(*app, clock_->now_mono()); });
  // The row changes at the backend before the request's task has taken the reply: wait for both.
  ASSERT_TRUE(pump_until(*app, [&] {
    // The user's secret was put in first, so it is row 0 here. The other user's row is the second.
    return d_.fake.rows("webhook_secrets")[0].find(R"("enabled":false)") != std::string::npos &&
           net::running_tasks(*app->runtime, "toggle_webhook_secret") == 0;
  }));
  const auto reqs = d_.fake.requests();
  auto patch =
      std::find_if(reqs.rbegin(), reqs.rend(), [](const auto& r) { return r.path == "/rest/v1/webhook_secrets"; });
  ASSERT_NE(patch, reqs.rend());
  EXPECT_EQ(patch->method, "PATCH");
  // Only the flag is sent. The label, the token and allow_auto_order are not part of the body and
  // cannot be overwritten by the switch.
  EXPECT_EQ(patch->body, R"({"enabled":false})");
  EXPECT_NE(patch->target.find("id=eq." + mine_id), std::string::npos) << patch->target;
  cloud_event_pump(*app);
  // The events are pumped first, so the unchanged entry is not merely a late one: a successful
  // switch does not touch the list.
  EXPECT_TRUE(panel.webhook_secret_entries[0].enabled);
  EXPECT_EQ(visible_status_line(app->ui, clock_->now_mono()), nullptr);
  // Without a wanted value nothing is sent.
  const std::size_t sent = d_.fake.count("/rest/v1/webhook_secrets");
  panel.requests.toggle_webhook_secret = scripts::IdAndFlag{*kit::Uuid::parse(mine_id), std::nullopt};
  gui_->run_frame([&] { process_scripts_ui_actions(*app, clock_->now_mono()); });
  // Checked directly after the frame, when a task that had started could still be running; the
  // request count below covers one that had already finished.
  EXPECT_EQ(net::running_tasks(*app->runtime, "toggle_webhook_secret"), 0u);
  EXPECT_EQ(d_.fake.count("/rest/v1/webhook_secrets"), sent);

  // Failures are said with their prefix, keep what was shown and keep the session.
  struct Case {
    std::function<void()> spawn;
    const char* path;
    korvane::testing::Reply reply;
    const char* status;
  } cases[] = {
      {[&] { spawn_fetch_vps_health(*app); }, "/rest/v1/vps_health",
       korvane::testing::Reply::json(R"([{"instance_id":"x","at":null}])"),
       "VPS health: server returned an error: parse vps_health: "},
      {[&] { spawn_fetch_webhook_secrets(*app); }, "/rest/v1/webhook_secrets",
       korvane::testing::Reply::json(
           R"([{"id":"5f0c8a3e-1111-4222-8333-444455556666","token":"t","enabled":true,"created_at":null}])"),
       "Webhook secrets: server returned an error: parse webhook_secrets: "},
      {[&] { spawn_toggle_webhook_secret(*app, *kit::Uuid::parse(mine_id), true); }, "/rest/v1/webhook_secrets",
       korvane::testing::Reply::json(R"({"message":"db down"})", 503), "Toggle webhook: server returned an error: "},
  };
  // The replies are a heartbeat without a time, a secret without a creation time, and a server
  // error. Reset, inject and spawn keep this order, so that each message belongs to its own case.
  for (auto& c : cases) {
    app->ui.status_line.reset();
    d_.fake.inject(c.path, c.reply);
    c.spawn();
    ASSERT_TRUE(pump_until(*app, [&] { return visible_status_line(app->ui, clock_->now_mono()) != nullptr; }))
        << c.status;
    EXPECT_EQ(visible_status_line(app->ui, clock_->now_mono())->rfind(c.status, 0), 0u)
        << *visible_status_line(app->ui, clock_->now_mono());
    EXPECT_TRUE(auth::is_signed_in(app->account.sign_in.state));
  }
  // The lists still hold what the successful fetches brought: a reply that cannot be read replaces
  // nothing, and the online state stays as well.
  EXPECT_EQ(panel.vps_health.size(), 2u);
  EXPECT_TRUE(panel.vps_online);
  EXPECT_EQ(panel.webhook_secret_entries.size(), 1u);

  // Signed out: nothing is fetched.
  auto offline = std::make_unique<App>(offline_deps());
  offline->account.auth.client = d_.client();
  // Earlier fetches already count on this path, so the check compares with this number instead of
  // zero.
  const std::size_t health_calls = d_.fake.count("/rest/v1/vps_health");
  spawn_fetch_vps_health(*offline);
  spawn_fetch_webhook_secrets(*offline);
  EXPECT_EQ(net::running_tasks(*offline->runtime, "fetch_vps_health") +
                net::running_tasks(*offline->runtime, "fetch_webhook_secrets"),
            0u);
  EXPECT_EQ(d_.fake.count("/rest/v1/vps_health"), health_calls);
}

TEST_F(ScriptsCloud, BundleExportedToAFileAndImportedAsNewDisarmedScripts) {
  const std::string user = d_.fake.add_user("a@x.io", "pw");
  auto app = app_of(user);
  scripts::ScriptsPanelState& panel = app->chrome.scripts;
  auto alert = save_of(ScriptKind::Alert, "Cross", "output close > 1");
  // The symbol is given to one alert, so that its absence from the exported file and from the
  // imported copy means something.
  alert.symbol = "BTCUSDT";
  spawn_save_script(*app, alert);
  // The second alert runs on "vps" instead of "chart", so the file can show that this setting is
  // written for each script.
  auto vps = save_of(ScriptKind::Alert, "Server side", "output close < 1");
  vps.runs_on = "vps";
  spawn_save_script(*app, vps);
  ASSERT_TRUE(pump_until(*app, [&] { return mine(*app, ScriptKind::Alert).size() == 2; }));

  // Export: the save dialog proposes the time-stamped name; the file holds both scripts.
  const std::filesystem::path file = data_folder() / "alerts.json";
  std::vector<std::string> proposed;
  // The app's save dialog is replaced by a function that records the proposed name and answers
  // with a fixed path. An empty optional would be the other possible answer.
  app->chrome.bundle_save_dialog = [&](std::string_view name) -> std::optional<std::filesystem::path> {
    proposed.emplace_back(name);
    return file;
  };
  panel.requests.export_bundle_kind = ScriptKind::Alert;
  start_gui();
  gui_->run_frame([&] { process_scripts_ui_actions(*app, clock_->now_mono()); });
  // The dialog is asked within the frame itself, so its proposed name can be checked before the
  // export has finished.
  ASSERT_EQ(proposed.size(), 1u);
  EXPECT_EQ(proposed[0].rfind("korvane-export-Alert-", 0), 0u) << proposed[0];
  // Earlier steps may have left toasts of their own, so the wait looks at how the last one begins
  // and not just at whether there is one.
  ASSERT_TRUE(pump_until(*app, [&] {
    return !app->alert_engine.notices.toasts.empty() &&
           app->alert_engine.notices.toasts.back().message.starts_with("Exported");
  }));
  EXPECT_EQ(app->alert_engine.notices.toasts.back().message, "Exported to " + file.string());
  auto bytes = kit::read_file_bytes(file);
  ASSERT_TRUE(bytes);
  // The search text has a space after the colon, as the file is written in a spaced layout; the
  // match depends on that layout.
  EXPECT_NE(bytes->find(R"("runs_on": "vps")"), std::string::npos) << *bytes;
  EXPECT_EQ(bytes->find("BTCUSDT"), std::string::npos) << "alert columns stay out of the file";

  // Import: the Library's step reads the file, the handler saves each row as a new script.
  panel.kind = ScriptKind::Alert;
  // The file is chosen by the function passed in, and its scripts are only placed in the panel's
  // requests. Nothing is saved until the handler runs in the next frame.
  scripts::read_script_bundle_file(panel, [&] { return file; });
  ASSERT_TRUE(panel.requests.import_scripts);
  gui_->run_frame([&] { process_scripts_ui_actions(*app, clock_->now_mono()); });
  // Two originals and two imported copies make four. An import that wrote over the originals would
  // leave two.
  ASSERT_TRUE(pump_until(*app, [&] { return mine(*app, ScriptKind::Alert).size() == 4; }));
  EXPECT_EQ(app->alert_engine.notices.toasts.back().message, "Imported 2/2 scripts");
  // New rows with fresh ids, private and disarmed, without the original's symbol.
  std::set<std::string> ids;
  int disarmed = 0;
  for (const auto& row : mine(*app, ScriptKind::Alert)) {
    ids.insert(row.id);
    EXPECT_EQ(row.visibility, std::optional<std::string>("private"));
    // The two originals are still armed and are skipped here. The symbol is checked on the
    // disarmed rows alone, because the original "Cross" does have one.
    if (row.enabled != std::optional<bool>(false)) continue;
    ++disarmed;
    EXPECT_FALSE(row.symbol) << row.name;
  }
  // Four different ids show that the copies took none of the ids of the scripts they were exported
  // from.
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(disarmed, 2);

  // A failed list writes no file and says so; signed out, no dialog is shown at all.
  d_.fake.inject("/rest/v1/custom_alerts", korvane::testing::Reply::json(R"({"message":"db down"})", 503));
  const std::filesystem::path second = data_folder() / "second.json";
  app->chrome.bundle_save_dialog = [&](std::string_view) -> std::optional<std::filesystem::path> { return second; };
  panel.requests.export_bundle_kind = ScriptKind::Alert;
  gui_->run_frame([&] { process_scripts_ui_actions(*app, clock_->now_mono()); });
  ASSERT_TRUE(pump_until(*app, [&] { return visible_status_line(app->ui, clock_->now_mono()) != nullptr; }));
  // The path was already chosen when the list failed, so the dialog's answer alone must not create
  // a file; the check below looks for it on disk.
  EXPECT_EQ(*visible_status_line(app->ui, clock_->now_mono()), "Export: server returned an error: db down");
  EXPECT_FALSE(std::filesystem::exists(second));
  auto offline = std::make_unique<App>(offline_deps());
  offline->account.auth.client = d_.client();
  bool asked = false;
  offline->chrome.bundle_save_dialog = [&](std::string_view) -> std::optional<std::filesystem::path> {
    asked = true;
    return second;
  };
  // Export and import are both requested for the signed-out app, so one frame shows that neither
  // starts a task.
  offline->chrome.scripts.requests.export_bundle_kind = ScriptKind::Alert;
  offline->chrome.scripts.requests.import_scripts =
      std::vector<scripts::BundleImportEntry>{{ScriptKind::Alert, "n", "s", "chart"}};
  const std::size_t alert_calls = rest_count("custom_alerts");
  gui_->run_frame([&] { process_scripts_ui_actions(*offline, clock_->now_mono()); });
  EXPECT_EQ(net::running_tasks(*offline->runtime, "export_script_bundle") +
                net::running_tasks(*offline->runtime, "import_script_bundle"),
            0u);
  // The session is checked before the dialog, so a signed-out user is not asked for a file name
  // that could not be used.
  EXPECT_FALSE(asked);
  EXPECT_EQ(rest_count("custom_alerts"), alert_calls);
}

}  // namespace
}  // namespace korvane::app::testing

namespace korvane::app::testing {
namespace {

TEST_F(ScriptsCloud, SignOutTakesTheUsersScriptsOffTheWindowAndTheIndicatorMenu) {
  const std::string user = d_.fake.add_user("a@x.io", "pw");
  auto app = app_of(user);
  scripts::ScriptsPanelState& panel = app->chrome.scripts;
  spawn_save_script(*app, save_of(ScriptKind::Indicator, "Private EMA", "plot(ema(close, 9))"));
  ASSERT_TRUE(pump_until(*app, [&] { return mine(*app, ScriptKind::Indicator).size() == 1; }));
  ASSERT_EQ(custom_indicator_library().size(), 1u);
  // The editor is tied to the saved script by hand, so that the checks after sign-out can tell the
  // cleared id from the kept text.
  panel.editor_script_id = mine(*app, ScriptKind::Indicator)[0].id;
  panel.editor_source = "plot(ema(close, 9))";
  // A secret entry is filled in without a fetch, only to give the sign-out something to remove.
  panel.webhook_secret_entries = {{"5f0c8a3e-1111-4222-8333-444455556666", "********", "main", false, true}};
  panel.library_synced_kind = ScriptKind::Indicator;

  sign_out_and_reset(*app);
  // No pump follows the sign-out: the user's data must be off the window when the call returns,
  // without waiting for an event.
  EXPECT_TRUE(mine(*app, ScriptKind::Indicator).empty());
  EXPECT_TRUE(custom_indicator_library().empty()) << "the next user's menu does not offer them";
  EXPECT_TRUE(panel.webhook_secret_entries.empty());
  EXPECT_FALSE(panel.library_synced_kind) << "the Library asks again for the next user";
  // With the id gone, the remaining text no longer points at a row of the user who left.
  EXPECT_TRUE(panel.editor_script_id.empty());
  EXPECT_EQ(panel.editor_source, "plot(ema(close, 9))") << "the text stays as a draft";
}

}  // namespace
}  // namespace korvane::app::testing
