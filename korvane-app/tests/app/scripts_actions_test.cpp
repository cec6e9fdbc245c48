// The Scripts window inside the frame update: its requests are carried out and emptied in the
// same frame, notices keep the toast queue at five, the test-webhook request claims nothing,
// and declining the disclaimer asks for the normal exit instead of ending the process.
#include <gtest/gtest.h>

#include <string>

#include "korvane-app/app/scripts_actions.h"
#include "korvane-app/tests/app/app_fixture.h"

namespace korvane::app {
namespace {

using ScriptsActions = testing::AppFixture;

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
