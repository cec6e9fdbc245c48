// Loading gate: while signed in, the session refresh and the cloud bootstrap are started;
// until the bootstrap completes only the start-up checklist is drawn, redrawn every 50 ms.
#include <imgui.h>

#include "korvane-app/app/persistence.h"
#include "korvane-app/app/realtime_link.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/signin/startup_gate.h"

namespace korvane::app {

void step_loading_gate(App& app, FrameContext& frame) {
  auto& m = app.account.sign_in;
  if (!auth::is_signed_in(m.state) || end_refused_session(app)) return;
  auth::spawn_session_refresh(m, app.account.auth, auth_event_sink(app));
  spawn_cloud_bootstrap(app, frame.now());
  if (cloud_bootstrap_complete(app, frame.now())) return;
  // The settings row and the realtime channel do not wait for the paper account's loads.
  periodic_settings_sync(app, frame.now());
  spawn_realtime_if_needed(app);
  frame.set_kind(kLoadingFrame);
  const signin::GateModel model = signin::gate_model(app.account.bootstrap, app.ui.language);
  signin::draw_startup_gate(app.ui.theme, model, ImGui::GetTime(), app.ui.language);
  frame.request_repaint_after(std::chrono::milliseconds(50));
}

}  // namespace korvane::app
