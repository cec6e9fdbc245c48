// Sign-in gate: while no session is held only the sign-in screen is drawn; its action is
// carried out and the frame ends, asking for the next one at once.
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/signin/sign_in_screen.h"

namespace korvane::app {

void step_sign_in_gate(App& app, FrameContext& frame) {
  auto& m = app.account.sign_in;
  take_stored_session(app);
  if (auth::is_signed_in(m.state)) {
    // Signed in by this frame's events: what comes next is drawn from the whole state file.
    if (local_state_pending(app)) {
      finish_local_state(app);
      set_frame_language_and_theme(app, frame);
    }
    return;
  }
  frame.set_kind(kSignInFrame);
  if (auto action = signin::auth_screen(app.ui.theme, m.form, m.state, app.ui.language))
    apply_auth_action(app, std::move(*action));
  frame.request_repaint_after(std::chrono::milliseconds(0));
}

}  // namespace korvane::app
