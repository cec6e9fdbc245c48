#include "korvane-app/windows/key_bindings.h"

#include <algorithm>

#include <fmt/format.h>

#include <spdlog/spdlog.h>

#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

namespace {

struct ActionInfo {
  std::string_view label, category;
};

constexpr std::array<ActionInfo, kKeyActionCount> kActions = {{
    {"Chart: Zoom in", "Chart"},
    {"Chart: Zoom out", "Chart"},
    {"Chart: Fit visible bars", "Chart"},
    {"Chart: Scroll to latest", "Chart"},
    {"Chart: Scroll to oldest", "Chart"},
    {"Drawing: Select tool", "Drawing"},
    {"Drawing: Trendline", "Drawing"},
    {"Drawing: Horizontal line", "Drawing"},
    {"Drawing: Vertical line", "Drawing"},
    {"Drawing: Rectangle", "Drawing"},
    {"Drawing: Fibonacci retracement", "Drawing"},
    {"Drawing: Delete selected", "Drawing"},
    {"Drawing: Undo", "Drawing"},
    {"Drawing: Redo", "Drawing"},
    {"Drawing: Clear all", "Drawing"},
    {"Workspace: Next", "Workspace"},
    {"Workspace: Previous", "Workspace"},
    {"Workspace: 1", "Workspace"},
    {"Workspace: 2", "Workspace"},
    {"Workspace: 3", "Workspace"},
    {"Workspace: 4", "Workspace"},
    {"Workspace: 5", "Workspace"},
    {"Panel: Toggle fullscreen", "Panel"},
    {"Panel: Close active", "Panel"},
    {"Order: Buy market", "Order"},
    {"Order: Sell market", "Order"},
    {"Order: Cancel all", "Order"},
    {"Focus symbol search", "Misc"},
    {"Open Alerts panel", "Misc"},
    {"Open Settings", "Misc"},
}};

// Display names of the keys 48..73 (the stored names are the settings').
constexpr std::array<std::string_view, 26> kNamedKeys = {"\xE2\x86\x90",
                                                         "\xE2\x86\x92",
                                                         "\xE2\x86\x91",
                                                         "\xE2\x86\x93",
                                                         "Home",
                                                         "End",
                                                         "PgUp",
                                                         "PgDn",
                                                         "Esc",
                                                         "Enter",
                                                         "Tab",
                                                         "Backspace",
                                                         "Delete",
                                                         "Space",
                                                         "+",
                                                         "-",
                                                         "=",
                                                         "/",
                                                         "\\",
                                                         ",",
                                                         ".",
                                                         "[",
                                                         "]",
                                                         "'",
                                                         ";",
                                                         "`"};

constexpr std::array<std::string_view, 26> kLetters = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                                       "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr std::array<std::string_view, 10> kDigits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr std::array<std::string_view, 12> kFKeys = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                     "F7", "F8", "F9", "F10", "F11", "F12"};

constexpr KeyLabel kLetterA = 0, kDigit0 = 26, kF1 = 36, kNamed0 = 48;
constexpr KeyLabel kEscape = 56, kKeyS = 18;

}  // namespace

std::string_view action_label(KeyAction a) { return kActions[static_cast<std::size_t>(a) % kKeyActionCount].label; }
std::string_view action_category(KeyAction a) {
  return kActions[static_cast<std::size_t>(a) % kKeyActionCount].category;
}

std::string_view key_display_name(KeyLabel k) {
  if (k < kDigit0) return kLetters[k];
  if (k < kF1) return kDigits[k - kDigit0];
  if (k < kNamed0) return kFKeys[k - kF1];
  if (k < kNoKeyLabel) return kNamedKeys[k - kNamed0];
  return {};
}

std::string_view key_stored_name(KeyLabel k) {
  return k < kNoKeyLabel ? state::key_name(static_cast<state::KeyName>(k)) : std::string_view{};
}

std::optional<KeyLabel> key_from_stored_name(std::string_view name) {
  for (KeyLabel k = 0; k < kNoKeyLabel; ++k)
    if (key_stored_name(k) == name) return k;
  return std::nullopt;
}

KeyLabel key_name_index(shell::Key key) {
  using shell::Key;
  const auto v = static_cast<int>(key);
  if (key >= Key::A && key <= Key::Z) return static_cast<KeyLabel>(kLetterA + v - static_cast<int>(Key::A));
  if (key >= Key::Num0 && key <= Key::Num9) return static_cast<KeyLabel>(kDigit0 + v - static_cast<int>(Key::Num0));
  if (key >= Key::F1 && key <= Key::F12) return static_cast<KeyLabel>(kF1 + v - static_cast<int>(Key::F1));
  constexpr std::array<Key, 26> named = {
      Key::ArrowLeft,   Key::ArrowRight,   Key::ArrowUp, Key::ArrowDown, Key::Home,      Key::End,    Key::PageUp,
      Key::PageDown,    Key::Escape,       Key::Enter,   Key::Tab,       Key::Backspace, Key::Delete, Key::Space,
      Key::Plus,        Key::Minus,        Key::Equals,  Key::Slash,     Key::Backslash, Key::Comma,  Key::Period,
      Key::OpenBracket, Key::CloseBracket, Key::Quote,   Key::Semicolon, Key::Backquote};
  for (std::size_t i = 0; i < named.size(); ++i)
    if (named[i] == key) return static_cast<KeyLabel>(kNamed0 + i);
  return kNoKeyLabel;
}

std::string modifier_prefix(std::uint8_t m) {
  std::string out;
  if (m & mods::CTRL) out += "Ctrl+";
  if (m & mods::ALT) out += "Alt+";
  if (m & mods::SHIFT) out += "Shift+";
  if (m & mods::CMD) out += "Cmd+";
  return out;
}

std::string format_key_chord(KeyLabel key, std::uint8_t m) {
  return modifier_prefix(m) + std::string(key_display_name(key));
}

KeyBindings default_key_bindings() {
  using A = KeyAction;
  auto k = [](std::string_view stored) { return *key_from_stored_name(stored); };
  const std::uint8_t C = mods::CTRL, S = mods::SHIFT, L = mods::ALT;
  return {
      {{k("Plus"), 0}, A::ChartZoomIn},
      {{k("Equals"), 0}, A::ChartZoomIn},
      {{k("Minus"), 0}, A::ChartZoomOut},
      {{k("F"), 0}, A::ChartFitVisible},
      {{k("End"), 0}, A::ChartScrollToLatest},
      {{k("Home"), 0}, A::ChartScrollToOldest},
      {{k("Escape"), 0}, A::DrawingSelect},
      {{k("T"), 0}, A::DrawingTrendline},
      {{k("H"), 0}, A::DrawingHorizontal},
      {{k("V"), 0}, A::DrawingVertical},
      {{k("R"), 0}, A::DrawingRectangle},
      {{k("Z"), C}, A::DrawingUndo},
      {{k("Z"), std::uint8_t(C | S)}, A::DrawingRedo},
      {{k("Delete"), 0}, A::DrawingDelete},
      {{k("Backspace"), 0}, A::DrawingDelete},
      {{k("F"), L}, A::DrawingFibRetracement},
      {{k("Num1"), 0}, A::Workspace1},
      {{k("Num2"), 0}, A::Workspace2},
      {{k("Num3"), 0}, A::Workspace3},
      {{k("Num4"), 0}, A::Workspace4},
      {{k("Num5"), 0}, A::Workspace5},
      {{k("Tab"), C}, A::WorkspaceNext},
      {{k("Tab"), std::uint8_t(C | S)}, A::WorkspacePrev},
      {{k("F11"), 0}, A::PanelToggleFullscreen},
      {{k("W"), C}, A::PanelClose},
      {{k("B"), L}, A::BuyMarket},
      {{k("S"), L}, A::SellMarket},
      {{k("C"), std::uint8_t(C | S)}, A::CancelAllOrders},
      {{k("K"), C}, A::FocusSymbolSearch},
      {{k("Comma"), C}, A::OpenSettings},
      {{k("A"), L}, A::OpenAlerts},
  };
}

std::vector<Chord> chords_for_action(const KeyBindings& bindings, KeyAction action) {
  std::vector<Chord> out;
  for (const auto& b : bindings)
    if (b.action == action) out.push_back(b.chord);
  return out;
}

std::uint8_t event_mods(const shell::KeyEvent& e) {
  std::uint8_t m = 0;
  if (e.mods.ctrl) m |= mods::CTRL;
  if (e.mods.shift) m |= mods::SHIFT;
  if (e.mods.alt) m |= mods::ALT;
  return m;
}

std::optional<KeyAction> match_hotkey(std::span<const shell::KeyEvent> events, const KeyBindings& bindings) {
  for (const auto& e : events) {
    if (!e.pressed || e.repeat) continue;
    const KeyLabel k = key_name_index(e.key);
    if (k == kNoKeyLabel) continue;
    const Chord chord{k, event_mods(e)};
    for (const KeyBinding& b : bindings)
      if (b.chord == chord) return b.action;
  }
  return std::nullopt;
}

std::optional<CaptureResult> capture_key_binding(std::span<const shell::KeyEvent> events,
                                                 std::optional<KeyAction>& capture, KeyBindings& bindings) {
  if (!capture) return std::nullopt;
  std::optional<Chord> found;
  for (const auto& e : events) {
    if (!e.pressed || e.repeat) continue;
    const bool any_mod = e.mods.ctrl || e.mods.shift || e.mods.alt || e.mods.super;
    if (e.key == shell::Key::Escape && !any_mod) break;
    const KeyLabel k = key_name_index(e.key);
    if (k == kNoKeyLabel) continue;
    found = Chord{k, event_mods(e)};
    break;
  }
  if (!found) {
    for (const auto& e : events)
      if (e.pressed && e.key == shell::Key::Escape) capture.reset();
    return std::nullopt;
  }
  std::optional<KeyAction> previous;
  std::erase_if(bindings, [&](const KeyBinding& b) {
    if (b.chord != *found) return false;
    previous = b.action;
    return true;
  });
  bindings.push_back({*found, *capture});
  CaptureResult result{*capture, found->key_label, found->mods, previous};
  capture.reset();
  return result;
}

std::string capture_status_text(const CaptureResult& r) {
  std::string text = fmt::format("{} bound to {}", format_key_chord(r.key, r.mods), action_label(r.action));
  if (r.previous) text += fmt::format(" \xE2\x80\x94 overwrote {}", action_label(*r.previous));
  return text + ".";
}

bool is_reserved_chord(Chord chord) { return chord.key_label == kKeyS && chord.mods == (mods::CTRL | mods::SHIFT); }

state::KeybindMap to_keybind_map(const KeyBindings& bindings, std::vector<state::SetAside> set_aside) {
  state::KeybindMap map;
  map.set_aside = std::move(set_aside);
  for (const auto& b : bindings)
    map.entries.push_back(
        {static_cast<state::KeyName>(b.chord.key_label), b.chord.mods, static_cast<state::KeybindAction>(b.action)});
  return map;
}

KeyBindings from_keybind_map(const state::KeybindMap& map) {
  KeyBindings out;
  for (const auto& e : map.entries) {
    // The reader gives only names this build has; anything else is no binding of it.
    if (static_cast<std::size_t>(e.key) >= kNoKeyLabel || static_cast<std::size_t>(e.action) >= kKeyActionCount)
      continue;
    out.push_back({{static_cast<KeyLabel>(e.key), e.mods}, static_cast<KeyAction>(e.action)});
  }
  return out;
}

std::vector<BindingClash> find_binding_clashes(const KeyBindings& bindings) {
  std::vector<BindingClash> out;
  for (const auto& b : bindings) {
    auto it = std::find_if(out.begin(), out.end(), [&](const BindingClash& c) { return c.chord == b.chord; });
    if (it == out.end()) {
      out.push_back({b.chord, {b.action}, is_reserved_chord(b.chord)});
    } else if (std::find(it->actions.begin(), it->actions.end(), b.action) == it->actions.end()) {
      it->actions.push_back(b.action);
    }
  }
  std::erase_if(out, [](const BindingClash& c) { return !c.reserved && c.actions.size() < 2; });
  return out;
}

std::string describe_clash(const BindingClash& clash) {
  const std::string chord = format_key_chord(clash.chord.key_label, clash.chord.mods);
  if (clash.reserved)
    return fmt::format("{} is reserved for the screenshot; its binding to {} is ignored", chord,
                       action_label(clash.actions.front()));
  std::string actions;
  for (std::size_t i = 1; i < clash.actions.size(); ++i) {
    if (!actions.empty()) actions += ", ";
    actions += action_label(clash.actions[i]);
  }
  return fmt::format("{} is bound to {} and also to {}; only {} is kept", chord, action_label(clash.actions.front()),
                     actions, action_label(clash.actions.front()));
}

AppliedBindings resolve_binding_clashes(KeyBindings bindings) {
  AppliedBindings out;
  out.clashes = find_binding_clashes(bindings);
  std::vector<KeyBinding> first_of_chord;
  for (const auto& b : bindings) {
    if (is_reserved_chord(b.chord)) continue;
    auto it = std::find_if(first_of_chord.begin(), first_of_chord.end(),
                           [&](const KeyBinding& f) { return f.chord == b.chord; });
    if (it != first_of_chord.end() && it->action != b.action) continue;
    if (it == first_of_chord.end()) first_of_chord.push_back(b);
    out.bindings.push_back(b);
  }
  auto log = kit::logger("korvane_app::keybinds");
  for (const auto& c : out.clashes) log->warn("key bindings: {}", describe_clash(c));
  return out;
}

}  // namespace korvane::windows
