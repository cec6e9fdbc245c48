#include "korvane-app/app/scripts_actions.h"

#include <imgui.h>
#include <spdlog/logger.h>

#include <utility>

#include "korvane-app/app/app.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {
namespace {

void notice(App& app, std::string text, std::chrono::steady_clock::time_point now) {
  push_toast(app.ui, Toast{std::move(text), std::nullopt, now});
}

}  // namespace

ScriptsActionsOutcome process_scripts_ui_actions(App& app, std::chrono::steady_clock::time_point now) {
  ScriptsActionsOutcome out;
  scripts::ScriptsRequests r = std::exchange(app.chrome.scripts.requests, scripts::ScriptsRequests{});
  auto log = kit::logger("korvane_app::app");
  // Library, community and automation requests need the scripts' backend tasks, which
  // this build does not have yet: they are dropped with the frame, as without a session.
  if (r.consent_platform_disclaimer) spawn_record_consent(app, "platform_disclaimer");
  if (r.consent_auto_order_session) spawn_record_consent(app, "auto_order_session");
  for (scripts::PendingToast& t : r.toasts) notice(app, std::move(t.message), now);
  if (r.copy_share_text) {
    ImGui::SetClipboardText(r.copy_share_text->c_str());
    notice(app, "Copied: " + *r.copy_share_text, now);
  }
  if (r.copy_webhook_text) {
    ImGui::SetClipboardText(r.copy_webhook_text->c_str());
    notice(app, "Copied: " + *r.copy_webhook_text, now);
  }
  // No webhook client exists to fire the test, so nothing claims it was sent.
  if (r.test_webhook) log->info("VPS test-fire requested for secret {}; not sent: no webhook client", *r.test_webhook);
  out.quit = r.quit_program;
  return out;
}

}  // namespace korvane::app
