// Key bindings and hotkeys: a chord being captured in the shortcuts window takes this frame's
// key presses before any hotkey is matched.
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/shell/keys.h"

namespace korvane::app {

void step_key_bindings(App& app, FrameContext& frame) {
  if (frame.gui() == nullptr) return;
  windows::capture_shortcut(app.chrome.shortcuts, shell::frame_key_events(frame.gui()));
}

}  // namespace korvane::app
