// The Scripts window inside the frame update: its requests are carried out and emptied in the
// same frame, notices keep the toast queue at five, the test-webhook request claims nothing,
// and declining the disclaimer asks for the normal exit instead of ending the process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "korvane-app/app/scripts_actions.h"
#include "korvane-app/tests/app/app_fixture.h"

namespace korvane::app {
namespace {

// Tones and desktop notifications go nowhere: a real tone would start the sound system, which
// writes into the test's config folder.
class ScriptsActions : public testing::AppFixture {
 protected:
  App& make_app() {
    App& app = AppFixture::make_app();
    app.alert_engine.output = {};
    return app;
  }
};

TEST_F(ScriptsActions, RequestsAreCarriedOutOnceAndNoticesKeepFive) {
  App& app = make_app();
  start_gui();
  scripts::ScriptsRequests& r = app.chrome.scripts.requests;
  for (int i = 0; i < 6; ++i) r.toasts.push_back({"alert", "event " + std::to_string(i)});
  r.test_webhook = "secret-1";
  r.save_script = scripts::SaveScriptRequest{};
  run_frame();
  ASSERT_EQ(app.alert_engine.notices.toasts.size(), 5u);
  EXPECT_EQ(app.alert_engine.notices.toasts.front().message, "event 1");
  EXPECT_EQ(app.alert_engine.notices.toasts.back().message, "event 5");
  for (const alerts::AlertToast& t : app.alert_engine.notices.toasts)
    EXPECT_EQ(t.message.find("Test webhook sent"), std::string::npos);
  EXPECT_TRUE(app.chrome.scripts.requests.toasts.empty());
  EXPECT_FALSE(app.chrome.scripts.requests.save_script) << "a request never outlives its frame";

  app.chrome.scripts.requests.copy_share_text = "https://example.invalid/s/1";
  run_frame();
  EXPECT_EQ(app.alert_engine.notices.toasts.back().message, "Copied: https://example.invalid/s/1");
}

// Each notice names what it is about where an alert's toast names its symbol.
TEST_F(ScriptsActions, NoticesCarryTheirCategory) {
  App& app = make_app();
  start_gui();
  scripts::ScriptsRequests& r = app.chrome.scripts.requests;
  r.pin_notice = scripts::PinRequest{};
  r.pin_notice->name = "RSI div";
  r.copy_share_text = "https://example.invalid/s/1";
  r.copy_webhook_text = "https://example.invalid/hook";
  run_frame();
  std::vector<std::pair<std::string, std::string>> got;
  for (const alerts::AlertToast& t : app.alert_engine.notices.toasts) got.emplace_back(t.symbol, t.message);
  EXPECT_EQ(got,
            (std::vector<std::pair<std::string, std::string>>{{"indicator", "Pinned 'RSI div' to active chart"},
                                                              {"share", "Copied: https://example.invalid/s/1"},
                                                              {"webhook", "Copied: https://example.invalid/hook"}}));
}

// Script alerts arriving from the servers sound once per batch, on its first toast, with the
// tone switch on and never within 800 ms of the last tone.
TEST_F(ScriptsActions, ScriptAlertToastsPlayTheAlertToneOncePerBatchAtMostEvery800Ms) {
  App& app = make_app();
  start_gui();
  std::vector<alerts::AlertTone> tones;
  app.alert_engine.output.play_tone = [&](const alerts::AlertTone& t) { tones.push_back(t); };
  struct Batch {
    std::chrono::milliseconds after;
    int toasts;
    bool sounds_on;
    std::size_t tones_after;
  };
  for (const Batch& b : {Batch{std::chrono::milliseconds(16), 3, true, 1},   // three toasts, one tone
                         Batch{std::chrono::milliseconds(700), 1, true, 1},  // too soon after it
                         Batch{std::chrono::milliseconds(100), 1, true, 2},  // 800 ms since the tone
                         Batch{std::chrono::milliseconds(900), 0, true, 2},  // no toasts, no tone
                         Batch{std::chrono::milliseconds(900), 1, false, 2}}) {
    app.alert_engine.notices.sounds_enabled = b.sounds_on;
    for (int i = 0; i < b.toasts; ++i) app.chrome.scripts.requests.toasts.push_back({"alert", "fired"});
    run_frame(b.after);
    EXPECT_EQ(tones.size(), b.tones_after) << b.after.count() << " ms later, " << b.toasts << " toast(s)";
  }
  ASSERT_FALSE(tones.empty());
  EXPECT_EQ(tones.front(), alerts::alert_sound_tone(std::nullopt));
}

TEST_F(ScriptsActions, DecliningTheDisclaimerGoesThroughTheNormalExit) {
  App& app = make_app();
  start_gui();
  app.chrome.scripts.requests.quit_program = true;
  run_frame();
  EXPECT_TRUE(app.chrome.quit_requested);
  EXPECT_FALSE(app.chrome.scripts.requests.quit_program);
}

TEST_F(ScriptsActions, TheMenuOpensTheWindowAndItsFirstSectionAsksForTheList) {
  App& app = make_app();
  start_gui();
  run_frame();
  EXPECT_FALSE(app.chrome.scripts.library_synced_kind) << "closed: no loads";
  app.chrome.scripts.open = true;
  run_frame();
  EXPECT_EQ(app.chrome.scripts.library_synced_kind, scripts::ScriptKind::Indicator);
  EXPECT_FALSE(app.chrome.scripts.requests.list_my_scripts_kind) << "taken by the handler in the same frame";
}

}  // namespace
}  // namespace korvane::app
