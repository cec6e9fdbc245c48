#pragma once
// The keyboard shortcuts window: every action with its chords, Bind / Cancel / Clear per
// row, and reset to the defaults.

#include <optional>
#include <string>

#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/key_bindings.h"

namespace korvane::windows {

struct ShortcutsState {
  bool open = false;
  KeyBindings bindings = default_key_bindings();
  // Stored bindings this build cannot read (a later build's action), written back by each save.
  std::vector<state::SetAside> bindings_set_aside;
  std::optional<KeyAction> capture;
  std::optional<std::string> status;
};

// One frame of capture (before hotkeys are matched): a captured chord sets the status line.
// True when a chord was captured (no hotkey runs in that frame).
bool capture_shortcut(ShortcutsState& state, std::span<const shell::KeyEvent> events);
void show_keyboard_shortcuts_window(ShortcutsState& state, const ui::ThemeColors& colors);

}  // namespace korvane::windows
