// The status bar's cloud indicator and frame rate: the state picked from the inputs, its
// colour, label and tooltip.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "korvane-app/app/persistence.h"
#include "korvane-app/app/status_strip.h"

#include <imgui_internal.h>
#include "korvane-app/tests/app/app_fixture.h"

namespace korvane::app::testing {
namespace {

// Pure functions are checked against tables of inputs and wanted results, then the strip itself is
// drawn in ImGui frames to see what the mouse brings up. The table tests pass plain values and
// need no App. The CloudStatusApp tests build an App, start the GUI, draw status_strip and aim the
// mouse with the StripDot it returns. Tooltips are found by ImGui's own window name, and a growth
// in height stands for an added line.
TEST(CloudStatus, TheFirstMatchingStateWins) {
  // Rows follow the order of precedence. The first is subscribed and admin but has no client, and
  // still gives NotConfigured; the fifth is admin but not subscribed and gives Reconnecting, so a
  // lost subscription outranks the role. The values are positional: reordering the fields of
  // CloudIndicatorInputs changes what a row tests.
  struct Case {
    CloudIndicatorInputs in;
    CloudIndicator want;
    IndicatorTone tone;
    const char* label;
  };
  // has_client, has_session, token_empty, account_known, realtime_subscribed, admin
  const Case cases[] = {
      {{false, true, false, true, true, true}, CloudIndicator::NotConfigured, IndicatorTone::Muted, "Offline"},
      {{true, false, true, false, false, false}, CloudIndicator::NotSignedIn, IndicatorTone::Bad, "Not signed in"},
      {{true, true, true, true, true, false}, CloudIndicator::OfflineChosen, IndicatorTone::Muted, "Offline"},
      {{true, true, false, false, true, false}, CloudIndicator::Connecting, IndicatorTone::Warning, "Connecting…"},
      {{true, true, false, true, false, true}, CloudIndicator::Reconnecting, IndicatorTone::Warning, "Reconnecting"},
      {{true, true, false, true, true, true}, CloudIndicator::Admin, IndicatorTone::Warning, "Admin"},
      {{true, true, false, true, true, false}, CloudIndicator::Synced, IndicatorTone::Good, "Synced"},
  };
  for (const auto& c : cases) {
    const CloudIndicator s = cloud_indicator(c.in);
    EXPECT_EQ(s, c.want) << c.label;
    EXPECT_EQ(cloud_indicator_tone(s), c.tone) << c.label;
    EXPECT_EQ(ui::english_text(cloud_indicator_label(s)), c.label);
  }
  // Three tooltips are pinned word for word; the loop below only asks for non-empty text. It
  // counts from 0 to Synced, so Synced must stay the last enumerator for every state to be
  // reached.
  EXPECT_EQ(ui::english_text(cloud_indicator_tooltip(CloudIndicator::NotConfigured)),
            "SUPABASE_URL / SUPABASE_ANON_KEY not configured — running offline.");
  EXPECT_EQ(ui::english_text(cloud_indicator_tooltip(CloudIndicator::OfflineChosen)),
            "You chose to continue offline at the login screen.");
  EXPECT_EQ(ui::english_text(cloud_indicator_tooltip(CloudIndicator::Synced)),
            "Synced + Realtime: changes from other devices appear here instantly.");
  // Every state has its own tooltip in every language.
  for (int l = 0; l < ui::kLanguageCount; ++l)
    for (int s = 0; s <= static_cast<int>(CloudIndicator::Synced); ++s)
      EXPECT_FALSE(
          ui::tr(cloud_indicator_tooltip(static_cast<CloudIndicator>(s)), static_cast<ui::Language>(l)).empty());
}

TEST(CloudStatus, FrameRateRoundsHalfAwayFromZero) {
  struct Case {
    float fps;
    int shown;
    IndicatorTone tone;
  };
  // 14.5 tells the rounding rule apart from half-to-even, which would give 14. NaN and 1e30 have
  // no int value, and casting them is undefined, so they need fixed answers: 0 and the cap of
  // 1000000.
  const Case cases[] = {
      {29.5f, 30, IndicatorTone::Good}, {14.4f, 14, IndicatorTone::Bad},     {14.5f, 15, IndicatorTone::Warning},
      {NAN, 0, IndicatorTone::Bad},     {29.4f, 29, IndicatorTone::Warning}, {1e30f, 1000000, IndicatorTone::Good},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_frame_rate(c.fps), c.shown) << c.fps;
    // The tone is taken from the rounded number, so it agrees with the figure on screen: 29.5
    // shows as 30 and is Good, although it lies below 30.
    EXPECT_EQ(frame_rate_tone(shown_frame_rate(c.fps)), c.tone) << c.fps;
  }
}

TEST(CloudStatus, AMirrorLineSaysWhatIsOnItsWayAndWhenAFailedWriteIsTriedAgain) {
  using namespace std::chrono_literals;
  const cloud_sync::SteadyTime now{1h};
  struct Case {
    cloud_sync::MirrorStatus status;
    const char* want;  // none: no line
  };
  // The wait is rounded up to whole seconds, 3.4 s giving 4, and a retry time already past gives 0
  // rather than a negative number. The error text "boom" stays out of the line.
  const Case cases[] = {
      {{"orders", 0, 0, std::nullopt, std::nullopt}, nullptr},
      {{"orders", 2, 0, std::nullopt, std::nullopt}, "orders: 2 in flight"},
      {{"closed_trades", 0, 1, now + 3400ms, "boom"}, "closed_trades: 0 in flight, 1 failed, next try in 4 s"},
      {{"accounts", 1, 1, now - 1s, std::nullopt}, "accounts: 1 in flight, 1 failed, next try in 0 s"},
  };
  for (const Case& c : cases) {
    const auto line = mirror_status_line(c.status, now, ui::Language::English);
    // The streamed *line is evaluated only when the expectation fails, which is when the optional
    // holds a value.
    if (!c.want)
      EXPECT_FALSE(line) << *line;
    else
      EXPECT_EQ(line.value_or("(none)"), c.want);
  }
}

TEST(CloudStatus, DataAgeBands) {
  struct Case {
    std::int64_t last, now;
    const char* text;
    IndicatorTone tone;
  };
  // A last time of 0 means no data yet and shows a dash, not an age of 5000. Good ends below 250
  // ms and Bad starts at 1000. The text is capped, so an age of 123456 reads 99999ms, and a last
  // time ahead of now counts as 0.
  const Case cases[] = {
      {0, 5000, "\u2014ms", IndicatorTone::Muted},   {1000, 1249, "249ms", IndicatorTone::Good},
      {1000, 1250, "250ms", IndicatorTone::Warning}, {1000, 1999, "999ms", IndicatorTone::Warning},
      {1000, 2000, "1000ms", IndicatorTone::Bad},    {1000, 124456, "99999ms", IndicatorTone::Bad},
      {5000, 4000, "0ms", IndicatorTone::Good},
  };
  for (const auto& c : cases) {
    const DataAge a = data_age(c.last, c.now);
    EXPECT_EQ(a.text, c.text) << c.now - c.last;
    EXPECT_EQ(a.tone, c.tone) << c.now - c.last;
  }
}

class CloudStatusApp : public AppFixture {
 protected:
  // The height of the dot's tooltip with the mouse on the dot; 0 while none shows.
  float tooltip_height(const App& app) {
    StripDot dot;
    // The first frame only finds out where the dot is; the mouse can't be aimed before that.
    gui_->frame([&](ImDrawList*) { dot = status_strip(app); });
    gui_->mouse_move(ImVec2(dot.x + dot.width / 2, dot.y + dot.height / 2));
    // ImGui measures a window's content in one frame and reports it in the next, so the height
    // needs a few frames to settle.
    for (int i = 0; i < 3; ++i) gui_->frame([&](ImDrawList*) { dot = status_strip(app); });
    // ImGui keeps a window after it was last drawn, so finding it by name isn't enough: Active
    // tells whether it is in use now.
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    return tip && tip->Active ? tip->ContentSize.y : 0.0f;
  }
};

TEST_F(CloudStatusApp, AnOfflineAppShowsOfflineAndARoleInAnotherCaseIsNoAdmin) {
  App& app = make_app();
  EXPECT_EQ(cloud_indicator(cloud_indicator_inputs(app)), CloudIndicator::NotConfigured);
  CloudIndicatorInputs in = cloud_indicator_inputs(app);
  EXPECT_FALSE(in.admin);
  auth::UserProfile p;
  p.role = "Admin";
  app.account.profile = p;
  // The role is compared with its case: "Admin" gives no admin rights in the indicator, "admin"
  // does.
  EXPECT_FALSE(cloud_indicator_inputs(app).admin);
  app.account.profile->role = "admin";
  EXPECT_TRUE(cloud_indicator_inputs(app).admin);
  // The strip draws in a frame without touching anything.
  start_gui();
  run_frame();
}

TEST_F(CloudStatusApp, OnlyTheDotShowsTheTooltip) {
  App& app = make_app();
  start_gui();
  StripDot dot;
  auto tooltip_shown = [&](ImVec2 at) {
    gui_->mouse_move(at);
    for (int i = 0; i < 2; ++i) gui_->frame([&](ImDrawList*) { dot = status_strip(app); });
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    return tip && tip->Active;
  };
  gui_->frame([&](ImDrawList*) { dot = status_strip(app); });
  ASSERT_GT(dot.width, 0.0f);
  const ImVec2 centre(dot.x + dot.width / 2, dot.y + dot.height / 2);
  EXPECT_TRUE(tooltip_shown(centre));
  // The tooltip window already exists from the check on the centre, so this result rests on its
  // Active flag.
  EXPECT_FALSE(tooltip_shown(ImVec2(dot.x - 12, centre.y))) << "the label left of the dot";
  EXPECT_FALSE(tooltip_shown(ImVec2(10, 300)));
  // A click changes nothing.
  gui_->click(centre, [&] {
    ImGui::Begin("test");
    status_strip(app);
    ImGui::End();
  });
  EXPECT_EQ(cloud_indicator(cloud_indicator_inputs(app)), CloudIndicator::NotConfigured);
}

// The dot's tooltip lists a mirror whose write failed, below the state's own text.
TEST_F(CloudStatusApp, TheTooltipListsAMirrorWithAFailedWrite) {
  App& app = make_app();
  start_gui();
  const float quiet = tooltip_height(app);
  ASSERT_GT(quiet, 0.0f);

  auto& orders = app.account.cloud_trading.mirrors.orders;
  trading::SimOrder o = trading::new_order("BTCUSDT", trading::Side::Buy, 1);
  orders.sync(std::vector{o}, app.clock->now_mono());
  // Only the job is kept from the pair; its task dies with the temporary, which ends the job
  // without a result. The poll below then counts it as failed.
  for (const auto& w : orders.take_writes()) orders.track(w, kit::start_job<bool>().first);  // ends unlanded
  orders.poll(app.clock->now_mono());
  ASSERT_EQ(orders.status().failed, 1u);
  EXPECT_GT(tooltip_height(app), quiet + ImGui::GetTextLineHeight() * 0.9f);
}

// The tooltip lists a template write on its way, and the default-account lookup while it runs.
TEST_F(CloudStatusApp, TheTooltipListsATemplateWriteAndTheAccountLookupWhileTheyRun) {
  App& app = make_app();
  start_gui();
  const float quiet = tooltip_height(app);
  ASSERT_GT(quiet, 0.0f);
  const float line = ImGui::GetTextLineHeight() * 0.9f;

  auto& templates = app.account.payload_mirrors.templates.mirror;
  templates.sync(std::vector{PayloadRow{kit::Uuid::v4(), "Swing", kit::JsonValue::object()}}, app.clock->now_mono());
  // write_task must live to the end of the test, or the write would stop being in flight. There is
  // one job to move, so the single synced row must yield a single write.
  auto [write, write_task] = kit::start_job<bool>();
  for (const auto& w : templates.take_writes()) templates.track(w, std::move(write));
  const float one_write = tooltip_height(app);
  EXPECT_GT(one_write, quiet + line);

  auto [lookup, lookup_task] = kit::start_job<bool>();
  app.account.cloud_trading.account_lookup = std::move(lookup);
  EXPECT_GT(tooltip_height(app), one_write + line);
  { auto ended = std::move(lookup_task); }
  // The scoped local above destroyed the task at its closing brace, which ended the lookup, so its
  // line must be gone while the template write's stays.
  EXPECT_LT(tooltip_height(app), one_write + line);
}

// A failing save is told right of the cloud dot until a save lands; hovering it gives the whole error.
TEST_F(CloudStatusApp, AFailingSaveIsShownWithItsErrorUntilASaveLands) {
  App& app = make_app();
  start_gui();
  const auto blocker = data_folder() / "blocker";
  std::filesystem::create_directories(blocker);
  // The link points into a folder that doesn't exist, so opening it for writing can't create the
  // file and the save fails.
  std::filesystem::create_symlink(blocker / "gone" / "app_state.json", blocker / "app_state.json");
  app.data_folder = blocker;
  ASSERT_FALSE(save_local_state(app));
  StripDot dot;
  auto tooltip_right_of_the_dot = [&] {
    // The dot moves with what is right of it.
    gui_->mouse_move(ImVec2(0, 0));
    gui_->frame([&](ImDrawList*) { dot = status_strip(app); });
    // The strip returns no position for the failure text, so the mouse sweeps in 8 pixel steps
    // from just right of the dot to the edge of the display.
    for (float x = dot.x + dot.width + 12; x < ImGui::GetIO().DisplaySize.x; x += 8) {
      gui_->mouse_move(ImVec2(x, dot.y + dot.height / 2));
      for (int i = 0; i < 2; ++i) gui_->frame([&](ImDrawList*) { dot = status_strip(app); });
      const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
      if (tip && tip->Active) return true;
    }
    return false;
  };
  EXPECT_TRUE(tooltip_right_of_the_dot());
  // This removes the link itself, not its target, so the next save can create a plain file there.
  std::filesystem::remove(blocker / "app_state.json");
  ASSERT_TRUE(save_local_state(app));
  EXPECT_EQ(settings_save_failure(app), std::nullopt);
  EXPECT_FALSE(tooltip_right_of_the_dot());
}

}  // namespace
}  // namespace korvane::app::testing
