// Key bindings and hotkeys: a chord being captured in the shortcuts window takes this frame's
// key presses; otherwise, unless a text field is being edited, the first bound chord pressed in
// the frame runs its action.
#include "korvane-app/app/hotkeys.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/shell/keys.h"

namespace korvane::app {

void step_key_bindings(App& app, FrameContext& frame) {
  if (frame.gui() == nullptr) return;
  const std::span<const shell::KeyEvent> events = shell::frame_key_events(frame.gui());
  // The stored bindings, and whatever a bound action touches, are the whole state file's.
  if (!events.empty()) finish_local_state(app);
  windows::ShortcutsState& shortcuts = app.chrome.shortcuts;
  if (windows::capture_shortcut(shortcuts, events)) return;
  if (text_field_has_focus()) return;
  if (const auto action = windows::match_hotkey(events, shortcuts.bindings))
    run_hotkey_action(app, *action, frame.now());
}

}  // namespace korvane::app
