#pragma once
// Keyboard shortcuts: the 30 actions, the 74 bindable keys, chords and their texts, the
// default bindings, the capture of a new chord from the frame's key events, and the
// stored "keybinds" section with its checks.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/shell/keys.h"
#include "korvane-app/state/sections.h"

namespace korvane::windows {

enum class KeyAction : std::uint8_t {
  ChartZoomIn,
  ChartZoomOut,
  ChartFitVisible,
  ChartScrollToLatest,
  ChartScrollToOldest,
  DrawingSelect,
  DrawingTrendline,
  DrawingHorizontal,
  DrawingVertical,
  DrawingRectangle,
  DrawingFibRetracement,
  DrawingDelete,
  DrawingUndo,
  DrawingRedo,
  DrawingClearAll,
  WorkspaceNext,
  WorkspacePrev,
  Workspace1,
  Workspace2,
  Workspace3,
  Workspace4,
  Workspace5,
  PanelToggleFullscreen,
  PanelClose,
  BuyMarket,
  SellMarket,
  CancelAllOrders,
  FocusSymbolSearch,
  OpenAlerts,
  OpenSettings,
};
inline constexpr std::size_t kKeyActionCount = 30;

// 0..73; 74 = no bindable key.
using KeyLabel = std::uint8_t;
inline constexpr KeyLabel kNoKeyLabel = 74;

namespace mods {
inline constexpr std::uint8_t SHIFT = 1, CTRL = 2, ALT = 4, CMD = 8;
}

struct Chord {
  KeyLabel key_label = 0;
  std::uint8_t mods = 0;
  friend bool operator==(const Chord&, const Chord&) = default;
};

struct KeyBinding {
  Chord chord;
  KeyAction action{};
  friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};
using KeyBindings = std::vector<KeyBinding>;

std::string_view action_label(KeyAction a);
std::string_view action_category(KeyAction a);

std::string_view key_display_name(KeyLabel k);
std::string_view key_stored_name(KeyLabel k);
std::optional<KeyLabel> key_from_stored_name(std::string_view name);
KeyLabel key_name_index(shell::Key key);

std::string modifier_prefix(std::uint8_t mods);
std::string format_key_chord(KeyLabel key, std::uint8_t mods);

KeyBindings default_key_bindings();
std::vector<Chord> chords_for_action(const KeyBindings& bindings, KeyAction action);

struct CaptureResult {
  KeyAction action{};
  KeyLabel key = 0;
  std::uint8_t mods = 0;
  std::optional<KeyAction> previous;
  friend bool operator==(const CaptureResult&, const CaptureResult&) = default;
};
// One frame of capture for the action in `capture` (none: nothing happens).
std::optional<CaptureResult> capture_key_binding(std::span<const shell::KeyEvent> events,
                                                 std::optional<KeyAction>& capture, KeyBindings& bindings);
// The flags a key event gives a chord: CTRL for the command modifier, SHIFT, ALT; never CMD.
std::uint8_t event_mods(const shell::KeyEvent& e);
// The hotkey of the frame: the first press (repeats skipped) of a bindable key whose chord some
// binding has, with exactly the same flags; the first such binding in list order names the
// action. Nothing when no press matches.
std::optional<KeyAction> match_hotkey(std::span<const shell::KeyEvent> events, const KeyBindings& bindings);

// "Ctrl+Z bound to Drawing: Redo — overwrote Drawing: Undo."
std::string capture_status_text(const CaptureResult& result);

// The chord the program keeps for itself (the screenshot, Ctrl+Shift+S).
bool is_reserved_chord(Chord chord);

// The stored "keybinds" section (the settings snapshot's reader and writer). An entry that does
// not read (a later build's action) costs that entry alone: the readable ones are the bindings,
// and the set-aside ones, kept beside them, go back at their places with the next save.
state::KeybindMap to_keybind_map(const KeyBindings& bindings, std::vector<state::SetAside> set_aside = {});
KeyBindings from_keybind_map(const state::KeybindMap& map);

// Stored bindings that fight: a chord bound to two different actions, or a reserved chord.
struct BindingClash {
  Chord chord;
  std::vector<KeyAction> actions;
  bool reserved = false;
};
std::vector<BindingClash> find_binding_clashes(const KeyBindings& bindings);
std::string describe_clash(const BindingClash& clash);
// Applies a stored section when it reads: a reserved chord or a chord already bound to
// another action keeps only its first binding; each clash is logged and returned.
struct AppliedBindings {
  KeyBindings bindings;
  std::vector<BindingClash> clashes;
};
AppliedBindings resolve_binding_clashes(KeyBindings bindings);

}  // namespace korvane::windows
