// The alert engine inside the App: local fires handed off to toasts and tones, the toasts
// drawn by the frame update, queues kept while signed out.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>

#include "app_fixture.h"
#include "korvane-app/alerts/alert_engine.h"
#include "korvane-app/alerts/alert_payload_writer.h"
#include "korvane-app/app/alert_queues.h"
#include "korvane-app/app/alert_windows.h"
#include "korvane-app/app/price_alerts.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-app/windows/alert_health/alert_health_window.h"
#include "korvane-app/windows/alerts/alerts_panel.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

// Drives the alert code of an offline App through price passes, cloud event handlers, window
// requests and whole frames, then reads the toasts, queues and history they leave behind. The
// fixture replaces the engine's tone and desktop outputs with recorders, so a test sees what would
// have been played or shown. App time comes from a manual clock that stands still until a test or
// a frame moves it, which makes toast ages and echo windows exact. The last two tests leave the
// fixture out and build an AlertOutput on its own, to check what its release does while a job is
// still running.
class AlertEngineApp : public AppFixture {
 protected:
  void SetUp() override {
    // The base creates the clock and the private folders that the App is built from, so it comes
    // first. The outputs can be replaced only once the App exists.
    AppFixture::SetUp();
    make_app();
    app_->alert_engine.output.play_tone = [this](const alerts::AlertTone& t) {
      ++tones_;
      tone_list_.push_back(t);
    };
    app_->alert_engine.output.show_desktop = [this](std::string title, std::string body) {
      desktop_.push_back(title);
      desktop_bodies_.push_back(std::move(body));
    };
  }
  // One complete pass for a single symbol, in the order begin, evaluate, finish. The clock does
  // not move here, so successive ticks happen at the same instant unless the test advances it.
  void tick(std::string_view symbol, double price) {
    begin_price_alert_pass(*app_);
    evaluate_price_alerts(*app_, symbol, price, clock_->now_unix_ms());
    finish_price_alert_pass(*app_, clock_->now_unix_ms());
  }
  int tones_ = 0;
  std::vector<alerts::AlertTone> tone_list_;
  std::vector<std::string> desktop_;
  std::vector<std::string> desktop_bodies_;
};

TEST_F(AlertEngineApp, ALocalCrossingShowsItsToastPlaysItsToneAndIsDrawnUntilItExpires) {
  alerts::AlertRecord a = alerts::price_alert_above("BTCUSDT", 100, "BTCUSDT > 100.00");
  a.notify_popup_os = true;
  app_->alert_store.alerts.push_back(a);
  alerts::AlertRecord quiet = alerts::price_alert_below("BTCUSDT", 90, "quiet");
  quiet.notify_in_app = false;
  app_->alert_store.alerts.push_back(quiet);

  tick("BTCUSDT", 99);
  // The three prices together must give one toast: 99 puts the price below the target, 100 touches
  // it and 101 passes it, without a second fire.
  tick("BTCUSDT", 100);
  tick("BTCUSDT", 101);
  ASSERT_EQ(app_->alert_engine.notices.toasts.size(), 1u);
  const alerts::AlertToast& t = app_->alert_engine.notices.toasts.front();
  EXPECT_EQ(t.symbol, "BTCUSDT");
  EXPECT_EQ(t.message, "BTCUSDT crossed above 100.00");
  // A local fire has no server row behind it, so its toast carries a nil fire id. The next test
  // checks that a server fire's toast has a real one.
  EXPECT_TRUE(t.fire_id.is_nil());
  EXPECT_EQ(tones_, 1);
  EXPECT_EQ(desktop_, std::vector<std::string>{"Korvane \u00b7 BTCUSDT"});
  EXPECT_TRUE(app_->alert_engine.notices.recent_local_fires.contains(a.id));

  // An alert without in-app notices fires silently but is still remembered as a local fire.
  tick("BTCUSDT", 89);
  EXPECT_EQ(app_->alert_engine.notices.toasts.size(), 1u);
  EXPECT_TRUE(app_->alert_engine.notices.recent_local_fires.contains(quiet.id));

  // The GUI starts only now: the passes above fill the toast list without any frame being drawn.
  start_gui();
  FrameContext f = run_frame();
  // The fallback of 9999 ms makes a frame that asked for no repaint fail the check. A visible
  // toast has to bring the next frame within 500 ms, or it would stay on screen past its time when
  // nothing else happens.
  EXPECT_EQ(f.repaint_after().value_or(std::chrono::milliseconds(9999)) <= std::chrono::milliseconds(500), true);
  // The clock moves before the frame is drawn, so the toast is 16 + 6000 = 6016 ms old when this
  // frame looks at it.
  run_frame(std::chrono::milliseconds(6000));
  EXPECT_TRUE(app_->alert_engine.notices.toasts.empty());
}

TEST_F(AlertEngineApp, TheBackendsCopyOfALocalFireIsNotAnnouncedAgain) {
  alerts::AlertRecord a = alerts::price_alert_above("ETHUSDT", 10, "e");
  app_->alert_store.alerts.push_back(a);
  tick("ETHUSDT", 9);
  tick("ETHUSDT", 11);
  ASSERT_EQ(app_->alert_engine.notices.toasts.size(), 1u);
  // Builds a server row for the same alert under a fire id of the caller's choice, so the calls
  // below differ only in that id.
  auto row_for = [&](std::string id) {
    kit::JsonValue row = kit::JsonValue::object();
    row.set("id", id);
    row.set("alert_id", a.id.to_string());
    row.set("message", "server copy");
    row.set("symbol", "ETHUSDT");
    return cloud_event::AlertFireInserted{row};
  };
  auto echo = row_for("11111111-1111-4111-8111-111111111111");
  on_alert_fire_inserted(*app_, echo);
  EXPECT_EQ(app_->alert_engine.notices.toasts.size(), 1u);
  // The local fire and its echo are both in the history, which makes two. Only the announcement is
  // held back, not the record.
  EXPECT_EQ(app_->alert_store.recent_triggers.size(), 2u);
  // Ten seconds later a new server fire is announced; the same fire id twice is not.
  clock_->advance(std::chrono::seconds(10));
  // This row has a new fire id and arrives outside the time in which a server row counts as the
  // echo of the local fire.
  auto later = row_for("22222222-2222-4222-8222-222222222222");
  on_alert_fire_inserted(*app_, later);
  on_alert_fire_inserted(*app_, later);
  ASSERT_EQ(app_->alert_engine.notices.toasts.size(), 2u);
  EXPECT_FALSE(app_->alert_engine.notices.toasts.back().fire_id.is_nil());
  // Local fire, echo and the later fire make three. The repeated fire id adds neither a toast nor
  // a history entry.
  EXPECT_EQ(app_->alert_store.recent_triggers.size(), 3u);
}

TEST_F(AlertEngineApp, ChangesMadeOfflineWaitForASignInInsteadOfBeingDropped) {
  // The fixture's offline session counts as signed out; without a backend they are dropped.
  app_->alert_store.pending_alert_ops.push_back({.kind = alerts::PendingAlertOp::Kind::Delete});
  app_->alert_store.pending_mute_ops.push_back({.symbol = "BTCUSDT"});
  // Having a client is what makes a backend count as present. No sign-in goes with it, so both
  // drains must leave their queues as they are, and nothing here depends on the address answering.
  app_->account.auth.client = auth::AuthClient::make("http://127.0.0.1:9", "k");
  drain_pending_alert_ops(*app_);
  drain_pending_mute_ops(*app_);
  EXPECT_EQ(app_->alert_store.pending_alert_ops.size(), 1u);
  EXPECT_EQ(app_->alert_store.pending_mute_ops.size(), 1u);
  app_->account.auth.client.reset();
  drain_pending_alert_ops(*app_);
  drain_pending_mute_ops(*app_);
  EXPECT_TRUE(app_->alert_store.pending_alert_ops.empty());
  EXPECT_TRUE(app_->alert_store.pending_mute_ops.empty());
}

TEST_F(AlertEngineApp, RetroAttachRoutesEnabledChannelsOnceHonouringOptOuts) {
  auth::AuthSession s;
  s.access_token = "t";
  s.user.id = "00000000-0000-4000-8000-000000000001";
  // The signed-in state is set directly, so no backend takes part.
  app_->account.sign_in.state = auth::auth_state::SignedIn{s};
  kit::Uuid a_id, b_id;
  // A default id is nil, so one differing byte is enough to tell the two channels apart. The
  // alerts below get distinct ids the same way, through their last byte.
  a_id.bytes[0] = 0xA;
  b_id.bytes[0] = 0xB;
  {
    auto& st = *app_->alert_engine.channels_panel.state;
    // The channel list is guarded by the state's own mutex. The block ends the lock before
    // retro_attach_alert_channels is called.
    std::lock_guard lk(st.mu);
    st.channels.resize(3);
    st.channels[0].id = a_id;
    st.channels[1].id = b_id;
    // The third channel is the disabled one. It must not appear in the routing of either alert
    // below.
    st.channels[2].enabled = false;
  }
  alerts::AlertRecord one, two;
  one.id.bytes[15] = 1;
  one.channel_ids = {a_id};
  two.id.bytes[15] = 2;
  two.channel_optouts = {b_id};
  app_->alert_store.alerts = {one, two};
  retro_attach_alert_channels(*app_);  // not loaded yet: waits
  // The flag must stay false after a call that came too early. Otherwise the later call, with the
  // channels loaded, would do nothing.
  EXPECT_FALSE(app_->alert_engine.channels_retro_attached);
  app_->alert_engine.channels_panel.state->loaded = true;
  retro_attach_alert_channels(*app_);
  // The first alert already had channel a and gains only b, with no duplicate of a. The second had
  // none and opted out of b, so it gains only a.
  EXPECT_EQ(app_->alert_store.alerts[0].channel_ids, (std::vector<kit::Uuid>{a_id, b_id}));
  EXPECT_EQ(app_->alert_store.alerts[1].channel_ids, (std::vector<kit::Uuid>{a_id}));
  // Each alert whose routing changed queues one operation for the backend, two in all.
  ASSERT_EQ(app_->alert_store.pending_alert_ops.size(), 2u);
  EXPECT_EQ(app_->alert_store.pending_alert_ops[0].kind, alerts::PendingAlertOp::Kind::SetChannels);
  // Emptying the routing gives the next call something to attach. The queue staying at two
  // therefore shows that the flag stopped it, not a lack of work.
  app_->alert_store.alerts[0].channel_ids.clear();
  retro_attach_alert_channels(*app_);  // once per sign-in
  EXPECT_EQ(app_->alert_store.pending_alert_ops.size(), 2u);
}

TEST_F(AlertEngineApp, RealtimeRowsChangeTheListAndKeepItsRouting) {
  alerts::AlertRecord a = alerts::price_alert_above("BTCUSDT", 100, "a");
  a.channel_ids = {kit::Uuid::v4()};
  app_->alert_store.alerts.push_back(a);
  alerts::AlertRecord renamed = a;
  // The copy keeps the id, so the change has to update the existing entry instead of adding a
  // second one.
  renamed.name = "renamed";
  cloud_event::AlertChanged changed{alerts::encode_alert_payload(renamed, kit::Uuid::v4())};
  on_alert_changed(*app_, changed);
  ASSERT_EQ(app_->alert_store.alerts.size(), 1u);
  EXPECT_EQ(app_->alert_store.alerts[0].name, "renamed");
  EXPECT_EQ(app_->alert_store.alerts[0].channel_ids, a.channel_ids);
  // An empty object holds no alert fields. Such a row must be ignored and leave the list as it
  // was.
  cloud_event::AlertChanged bad{kit::JsonValue::object()};
  on_alert_changed(*app_, bad);
  EXPECT_EQ(app_->alert_store.alerts.size(), 1u);
  cloud_event::AlertDeleted gone{a.id};
  on_alert_deleted(*app_, gone);
  EXPECT_TRUE(app_->alert_store.alerts.empty());
}

TEST_F(AlertEngineApp, ALateEchoDoesNotUntriggerAnAlertThatFiredHereUnlessItResetsItself) {
  struct Case {
    bool echo_auto_reset;
    bool triggered_after;
    std::optional<std::int64_t> trigger_time_after;
  };
  // The alert here is triggered and the echo says it is not. Without auto reset the local trigger
  // and its time stay; with auto reset the echo wins, and both the trigger and the time are
  // cleared.
  for (const Case& c : {Case{false, true, 1'700'000'000'000}, Case{true, false, std::nullopt}}) {
    SCOPED_TRACE(c.echo_auto_reset);
    alerts::AlertRecord a = alerts::price_alert_above("BTCUSDT", 100, "a");
    a.triggered = true;
    a.trigger_time = 1'700'000'000'000;
    app_->alert_store.alerts = {a};
    // Only two fields differ from the triggered alert. The copy still holds the trigger time, yet
    // the second case has to end without one.
    alerts::AlertRecord stale = a;
    stale.triggered = false;
    stale.auto_reset = c.echo_auto_reset;
    cloud_event::AlertChanged echo{alerts::encode_alert_payload(stale, kit::Uuid::v4())};
    on_alert_changed(*app_, echo);
    ASSERT_EQ(app_->alert_store.alerts.size(), 1u);
    EXPECT_EQ(app_->alert_store.alerts[0].triggered, c.triggered_after);
    EXPECT_EQ(app_->alert_store.alerts[0].trigger_time, c.trigger_time_after);
  }
}

TEST_F(AlertEngineApp, LoadedFiresRunOldestFirstAndARealtimeFireFollowsTheNewest) {
  auth::test::LogCapture log("korvane_app::app");
  const std::int64_t ten = 1'700'000'000'000;
  auto fire = [](std::int64_t at) { return alerts::FiredAlert{"BTCUSDT", "m", kit::Uuid::v4(), at}; };
  // The list is given newest first, at +120 s, +60 s and 0 s. The handler has to turn it round,
  // because the history is kept oldest first.
  cloud_event::AlertFiresLoaded loaded{{fire(ten + 120'000), fire(ten + 60'000), fire(ten)}, std::nullopt};
  on_alert_fires_loaded(*app_, loaded);
  // The row has no fired_at, so its place at the end is checked by its message and not by a time.
  kit::JsonValue row = kit::JsonValue::object();
  row.set("id", "33333333-3333-4333-8333-333333333333");
  row.set("alert_id", kit::Uuid::v4().to_string());
  row.set("symbol", "ETHUSDT");
  row.set("message", "later");
  cloud_event::AlertFireInserted inserted{row};
  on_alert_fire_inserted(*app_, inserted);
  const auto& history = app_->alert_store.recent_triggers;
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[0].fired_at, ten);
  EXPECT_EQ(history[1].fired_at, ten + 60'000);
  EXPECT_EQ(history[2].fired_at, ten + 120'000);
  EXPECT_EQ(history[3].message, "later");
  const auto lines = log.lines();
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
    return l.find("info") != std::string::npos &&
           l.find("Hydrated 3 recent alert_fires from cloud.") != std::string::npos;
  }));
}

TEST_F(AlertEngineApp, WindowsOpenAlertHealthAndSwitchTonesThroughRequests) {
  // Leaves a selection and a half-confirmed delete behind, as from an earlier use of the window.
  // Opening it must clear both, so a confirmation cannot carry over to another selection.
  app_->alert_engine.health.selected.insert(kit::Uuid::v4());
  app_->alert_engine.health.confirm_delete = true;
  app_->requests.sink.push(alerts::OpenAlertHealth{});
  app_->requests.sink.push(alerts::SetAlertSounds{false});
  // The request step is run alone and draws nothing, so the frame gets no ImGui context.
  FrameContext frame(nullptr, clock_->now_mono());
  step_window_requests(*app_, frame);
  EXPECT_TRUE(app_->alert_engine.health.open);
  EXPECT_TRUE(app_->alert_engine.health.selected.empty());
  EXPECT_FALSE(app_->alert_engine.health.confirm_delete);
  EXPECT_FALSE(app_->alert_engine.notices.sounds_enabled);
}

// "↗" in Alert Health sends the alert's symbol as the Alerts panel sends one: to the charts of
// the panel's link group, else to the active chart.
TEST_F(AlertEngineApp, AlertHealthsShowOnChartHonoursTheAlertsPanelsLinkGroup) {
  App& app = *app_;
  // Drops the charts the App opened by itself, so that windows 1 and 2 are the only possible
  // targets.
  app.charts.windows.clear();
  app.charts.windows[1] = chart::new_chart_window_state_for_symbol("BTCUSDT");
  app.charts.windows[2] = chart::new_chart_window_state_for_symbol("BTCUSDT");
  // Membership is recorded twice, in the chart's own view and in the workspace's links, and the
  // test sets both to agree.
  app.charts.windows[2].view.link_group = 3;
  linking::link_group_add_member(app.workspaces.links, 3, 2);
  linking::set_link_group(app.workspaces.links, docking::panel(docking::PanelKind::Alerts), 3);
  // The active chart is deliberately the one outside the group, so the two routes lead to
  // different windows and cannot be confused.
  app.charts.active_chart = 1;
  windows::AlertHealthActions show;
  show.show_symbol = "ETHUSDT";
  apply_alert_health_actions(app, show);
  EXPECT_EQ(app.charts.windows[2].pending_symbol, "ETHUSDT") << "the group's chart";
  EXPECT_FALSE(app.charts.windows[1].pending_symbol) << "the active chart is not in the group";

  // Clears the result of the first half. Otherwise the last check would see the old ETHUSDT
  // request on window 2.
  app.charts.windows[2].pending_symbol.reset();
  linking::set_link_group(app.workspaces.links, docking::panel(docking::PanelKind::Alerts), std::nullopt);
  show.show_symbol = "SOLUSDT";
  apply_alert_health_actions(app, show);
  EXPECT_EQ(app.charts.windows[1].pending_symbol, "SOLUSDT") << "unlinked: the active chart";
  EXPECT_FALSE(app.charts.windows[2].pending_symbol);
}

// The edit window's "Test": the tone of the chosen sound at once, with the tone switch off and
// right after another tone, and the test notification only when the window asks for it.
TEST_F(AlertEngineApp, SoundTestsPlayAtOnceAndShowTheTestNotificationWhenAsked) {
  // The switch exists in the notices and in the alert store. Both are turned off, so the result
  // does not hang on which of them is read.
  app_->alert_engine.notices.sounds_enabled = app_->alert_store.sounds_enabled = false;
  app_->alert_engine.notices.last_alert_sound = clock_->now_mono();
  app_->requests.sink.push(alerts::TestAlertSound{"bell", true});
  app_->requests.sink.push(alerts::TestAlertSound{"no-such-sound", false});
  FrameContext frame(nullptr, clock_->now_mono());
  step_window_requests(*app_, frame);
  // Tones come in the order the tests were requested. An unknown sound name gives the same tone as
  // no name at all.
  EXPECT_EQ(tone_list_, (std::vector{alerts::alert_sound_tone("bell"), alerts::alert_sound_tone(std::nullopt)}));
  EXPECT_EQ(desktop_, std::vector<std::string>{"Korvane \u00b7 test"});
  EXPECT_EQ(desktop_bodies_, std::vector<std::string>{"This is a test alert from Korvane."});
  EXPECT_TRUE(app_->alert_store.sound_tests.empty());
  // A second step with no new request must find nothing left to play.
  step_window_requests(*app_, frame);
  EXPECT_EQ(tones_, 2) << "each test plays once";
}

// The Alerts panel's notice outlives the panel's drawing: it shows for 4 s while the panel's tab
// lies behind another, keeps the frames coming meanwhile, and is cleared after.
TEST_F(AlertEngineApp, TheAlertsNoticeIsDrawnWhileTheAlertsPanelIsHiddenAndEndsAfterFourSeconds) {
  start_gui();
  const docking::PanelId alerts_panel = docking::panel(docking::PanelKind::Alerts);
  docking::DockState& dock = app_->workspaces.model.active_tab()->dock;
  docking::push_to_first_leaf(dock, alerts_panel);
  const docking::TabLocation at = *docking::find_tab(dock, alerts_panel);
  docking::Node& leaf = dock.surfaces[at.surface].tree.nodes[at.node];
  // Hiding the panel takes a second tab in its leaf. With only one, the index chosen below would
  // point past the end.
  ASSERT_GT(leaf.tabs.size(), 1u);
  leaf.active = at.tab == 0 ? 1 : 0;  // another tab of the leaf is shown
  run_frame();
  auto foreground_vertices = [] { return ImGui::GetForegroundDrawList()->VtxBuffer.Size; };
  // The baseline is taken after a frame without a notice. The notice is then recognised by the
  // extra vertices in the foreground list, since the hidden panel draws nothing itself.
  const int without = foreground_vertices();
  auto& st = app_->ui.window_states.get<windows::AlertsPanelState>(alerts_panel);
  st.notice = "Share link copied to clipboard";
  st.notice_at = clock_->now_mono();
  FrameContext shown = run_frame(std::chrono::milliseconds(3900));
  EXPECT_GT(foreground_vertices(), without);
  EXPECT_LE(shown.repaint_after().value_or(std::chrono::milliseconds(9999)), std::chrono::milliseconds(500));
  // 3900 + 100 ms is exactly 4 s after notice_at, so the notice ends at the limit and not one
  // frame past it.
  run_frame(std::chrono::milliseconds(100));
  EXPECT_TRUE(st.notice.empty());
  EXPECT_EQ(foreground_vertices(), without);

  // A wall clock set back an hour does not keep a notice on screen.
  st.notice = "Share link copied to clipboard";
  st.notice_at = clock_->now_mono();
  clock_->set_wall(clock_->now_wall() - std::chrono::hours(1));
  run_frame(std::chrono::milliseconds(4000));
  EXPECT_TRUE(st.notice.empty());
}

// A toast shown while the account menu is open stays below the menu: the pointer on a menu item
// under the toast reaches the item.
class ToastUnderMenus : public MenuFixture {};

TEST_F(ToastUnderMenus, TheOpenAccountMenuIsDrawnAboveTheToast) {
  make_app();
  start_gui();
  // Clicking needs the item places noted by an earlier frame, so one frame is drawn first.
  frame();
  click("account_menu");
  // The toast is added after the menu has opened. Its window is the newer one, which by default
  // would put it in front.
  alerts::push_notice_toast(app_->alert_engine.notices, "Export", "Trades exported to a file with a long name",
                            clock_->now_mono());
  // The first frame creates the toast's window and the second lets its size and place settle
  // before they are read.
  frame();
  frame();
  ImGuiWindow* toast = ImGui::FindWindowByName("##alert_toasts");
  ASSERT_NE(toast, nullptr);
  ASSERT_FALSE(GImGui->OpenPopupStack.empty());
  ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
  ASSERT_NE(menu, nullptr);
  // A point of the menu that the toast covers.
  const ImRect both(ImMax(toast->Pos, menu->Pos),
                    ImMin(ImVec2(toast->Pos.x + toast->Size.x, toast->Pos.y + toast->Size.y),
                          ImVec2(menu->Pos.x + menu->Size.x, menu->Pos.y + menu->Size.y)));
  // The overlap runs from the larger of the two starts to the smaller of the two ends. With a
  // toast from 1300 to 1580 and a menu from 1400 to 1600 it is 1400 to 1580. If they do not meet,
  // Min is not below Max on some axis and the rest of the test would prove nothing.
  ASSERT_TRUE(both.Min.x < both.Max.x && both.Min.y < both.Max.y)
      << "the toast at " << toast->Pos.x << "," << toast->Pos.y << " size " << toast->Size.x << "x" << toast->Size.y
      << " does not cover the menu at " << menu->Pos.x << "," << menu->Pos.y << " size " << menu->Size.x << "x"
      << menu->Size.y;
  // ImGui finds the hovered window at the start of a frame from the windows it already knows, so
  // the pointer moves first and frames follow.
  gui_->mouse_move(both.GetCenter());
  frame();
  frame();
  EXPECT_EQ(GImGui->HoveredWindow, menu);
  int toast_at = -1, menu_at = -1;
  for (int i = 0; i < GImGui->Windows.Size; ++i) {
    if (GImGui->Windows[i] == toast) toast_at = i;
    if (GImGui->Windows[i] == menu) menu_at = i;
  }
  // ImGui keeps its windows in back-to-front order, so the smaller index is drawn underneath.
  EXPECT_LT(toast_at, menu_at);
}

// The program may end while a chime plays: the output going away stops the chime and waits for
// its thread, so nothing is left inside the audio library when the process exits.
TEST(DefaultAlertOutput, GoingAwayEndsTheChimeUnderWay) {
  // SDL reads the driver name when its audio starts, so this has to be set before the first tone.
  // The dummy driver needs no sound device.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto output = std::make_unique<AlertOutput>(default_alert_output());
  // A tone of 20 s is still sounding when the output is released.
  output->play_tone(alerts::AlertTone{.first_ms = 20'000, .second_ms = 0, .first_hz = 440, .second_hz = 0});
  // Waits until the worker has really opened the audio. Releasing earlier could find no chime
  // under way, and the last check would pass without testing anything.
  ASSERT_TRUE(korvane::testing::wait_until([] { return SDL_WasInit(SDL_INIT_AUDIO) != 0; }));
  output.reset();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// A notification service that takes the call and never answers must not hold the exit: the
// output goes on without the job, which is left to the process's end.
TEST(DefaultAlertOutput, GoingAwayDoesNotWaitForANotificationThatNeverReturns) {
  struct Hung {
    // The job reports through entered that it has begun and through left that it is about to
    // return. The test lets it go through release.
    std::promise<void> entered, release, left;
    std::atomic<int> calls{0};
  };
  // The job outlives the output, so the lambda shares ownership of this state instead of referring
  // to the test's locals.
  auto hung = std::make_shared<Hung>();
  std::shared_future<void> released = hung->release.get_future().share();
  std::future<void> left = hung->left.get_future();
  AlertPlayers players;
  // The tone player returns at once, so only the notification can hold up the release.
  players.play_tone = [](const alerts::AlertTone&, std::stop_token) {};
  players.show_desktop = [hung, released](const std::string&, const std::string&) {
    // The first call reads 0 and goes on. A second one would set the same promises again, which
    // throws, so it returns here.
    if (hung->calls++ > 0) return;
    hung->entered.set_value();
    released.wait();
    hung->left.set_value();
  };
  auto output = std::make_unique<AlertOutput>(worker_alert_output(std::move(players)));
  output->show_desktop("BTCUSDT", "crossed above 100.00");
  // Queued while the first call is stuck, so the release also has to cope with a job that has not
  // started.
  output->show_desktop("ETHUSDT", "never shown");
  ASSERT_EQ(hung->entered.get_future().wait_for(korvane::testing::kHangBound), std::future_status::ready);
  // The release runs on its own thread so that one that blocks can be timed. The lambda refers to
  // output, so it has to finish before the test returns.
  std::future<void> gone = std::async(std::launch::async, [&] { output.reset(); });
  // The service is held until after this: a release that waited for it would never end.
  const bool went = gone.wait_for(korvane::testing::kHangBound) == std::future_status::ready;
  hung->release.set_value();
  gone.wait();
  EXPECT_TRUE(went) << "the release waited for the notification service";
  // The job left behind ends on its own once the service answers.
  ASSERT_EQ(left.wait_for(korvane::testing::kHangBound), std::future_status::ready);
}

}  // namespace
}  // namespace korvane::app::testing
