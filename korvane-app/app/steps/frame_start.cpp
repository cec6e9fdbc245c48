// Frame start: per-frame counters, render targets of closed charts, recovery after a long
// pause, the language and the theme of this frame.
#include <chrono>

#include "korvane-app/app/persistence.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/auth/auth_state.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/ui/style.h"

namespace korvane::app {

namespace {

// Whole seconds on the monotonic clock: a gap of 1.9 s is not a pause.
constexpr std::chrono::seconds kFrameGap{2};

bool recover_from_pause(App& app, FrameContext& frame) {
  auto now = frame.now();
  auto& last = app.ui.last_frame_instant;
  const bool paused = last && std::chrono::duration_cast<std::chrono::seconds>(now - *last) >= kFrameGap;
  if (paused) app.market->relay_resubscribe_flag->store(true);
  last = now;
  return paused;
}

}  // namespace

void set_frame_language_and_theme(App& app, FrameContext& frame) {
  if (frame.gui() == nullptr) return;
  ui::store_current_language(frame.gui(), app.ui.language);
  ui::apply_theme_style(app.ui.theme, app.ui.language, frame.gui());
}

void step_frame_start(App& app, FrameContext& frame) {
  frame_profile_reset(app.ui.frame_profile);
  if (!app.ui.has_gpu_render_state && frame.shell() != nullptr) app.ui.has_gpu_render_state = true;
  // The state file read while the sign-in screen shows applies once read; a frame past that
  // screen waits for it.
  finish_local_state(app, auth::is_signed_in(app.account.sign_in.state));
  const bool paused = recover_from_pause(app, frame);
  chart_frame_start(app.charts, app.clock->now_unix_ms(), paused);
  set_frame_language_and_theme(app, frame);
}

}  // namespace korvane::app
