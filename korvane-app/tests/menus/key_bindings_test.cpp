/*
 * Exercises the keyboard shortcut table from its defaults through capture, storage and clash
 * handling, first as plain functions on a bindings list and then through the shortcuts window.
 * capture_key_binding takes one frame's key events, the pending action and the bindings, and
 * changes the last two in place. For storage, bindings become a keybind map, then a JSON value,
 * and come back the same way, while unreadable entries travel in set_aside. The window tests keep
 * one ShortcutsState across frames, so the pending capture has to be set before the key press and
 * the frame that consumes it.
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "korvane-app/tests/menus/menu_driver.h"
#include "korvane-app/windows/key_bindings.h"
#include "korvane-app/windows/shortcuts/shortcuts_window.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::windows {
namespace {

using shell::Key;
using shell::KeyEvent;
using shell::KeyMods;

// Builds a key-down event. The repeat flag comes before the modifiers in KeyEvent but last here,
// so ordinary presses can leave it out.
KeyEvent press(Key k, KeyMods m = {}, bool repeat = false) { return {k, true, repeat, m}; }
// The lookup result is dereferenced unchecked, so the argument must be a known stored name, in its
// exact spelling, such as "Comma".
KeyLabel key(std::string_view stored) { return *key_from_stored_name(stored); }

TEST(KeyBindings, DefaultsAndChordTexts) {
  const auto d = default_key_bindings();
  EXPECT_EQ(d.size(), 31u);
  std::string zoom;
  // Joining the chords into one string checks their number, their text and their order in one
  // comparison.
  for (const auto& c : chords_for_action(d, KeyAction::ChartZoomIn))
    zoom += format_key_chord(c.key_label, c.mods) + ";";
  EXPECT_EQ(zoom, "+;=;");
  EXPECT_EQ(format_key_chord(key("Z"), mods::CTRL | mods::SHIFT), "Ctrl+Shift+Z");
  // Stored names and shown names differ: "Comma" is what the file holds and "," is what the user
  // reads.
  EXPECT_EQ(format_key_chord(key("Comma"), mods::CTRL), "Ctrl+,");
  EXPECT_EQ(format_key_chord(key("Escape"), 0), "Esc");
  // The modifier order in the text is fixed by the formatter, since OR-ing the bits in another
  // order gives the same value.
  EXPECT_EQ(format_key_chord(key("A"), mods::CMD | mods::ALT), "Alt+Cmd+A");
  // Keys without a label cannot be bound; the capture cases below use these two as presses that
  // get skipped.
  EXPECT_EQ(key_name_index(Key::Insert), kNoKeyLabel);
  EXPECT_EQ(key_name_index(Key::F13), kNoKeyLabel);
  EXPECT_EQ(key_name_index(Key::Backslash), key("Backslash"));
  EXPECT_EQ(key_display_name(key("Backslash")), "\\");
}

TEST(KeyBindings, CaptureOverwritesAndReports) {
  auto bindings = default_key_bindings();
  std::optional<KeyAction> capture = KeyAction::DrawingRedo;
  // Ctrl+Z belongs to DrawingUndo in the defaults, so capturing it for DrawingRedo has to take it
  // away from there.
  const std::vector<KeyEvent> events = {press(Key::Z, {.ctrl = true})};
  auto r = capture_key_binding(events, capture, bindings);
  ASSERT_TRUE(r);
  EXPECT_FALSE(capture);
  EXPECT_EQ(capture_status_text(*r), "Ctrl+Z bound to Drawing: Redo \xE2\x80\x94 overwrote Drawing: Undo.");
  EXPECT_TRUE(chords_for_action(bindings, KeyAction::DrawingUndo).empty());
  // Two chords mean the capture added Ctrl+Z beside an earlier Redo chord instead of replacing it,
  // and the new entry goes to the end of the list.
  EXPECT_EQ(chords_for_action(bindings, KeyAction::DrawingRedo).size(), 2u);
  EXPECT_EQ(bindings.back().action, KeyAction::DrawingRedo);
}

TEST(KeyBindings, CaptureEdgeCases) {
  // The two flags tell three outcomes apart: bound is true/false, cancelled is false/false, and
  // still waiting is false/true.
  struct Case {
    const char* name;
    std::vector<KeyEvent> events;
    bool captured;
    bool still_capturing;
  };
  const std::vector<Case> cases = {
      {"plain Esc cancels", {press(Key::Escape)}, false, false},
      {"Shift+Esc binds", {press(Key::Escape, {.shift = true})}, true, false},
      {"unbindable then T binds T", {press(Key::Insert), press(Key::F13), press(Key::T)}, true, false},
      {"repeats are ignored", {press(Key::T, {}, true)}, false, true},
      {"nothing pressed keeps waiting", {}, false, true},
  };
  for (const auto& c : cases) {
    // Bindings and capture are made anew for each case because the call changes both.
    auto bindings = default_key_bindings();
    std::optional<KeyAction> capture = KeyAction::DrawingClearAll;
    auto r = capture_key_binding(c.events, capture, bindings);
    EXPECT_EQ(r.has_value(), c.captured) << c.name;
    EXPECT_EQ(capture.has_value(), c.still_capturing) << c.name;
  }
}

TEST(KeyBindings, CaptureOfAnOwnChordMovesItAndTwoLoadedDuplicatesBothGo) {
  auto bindings = default_key_bindings();
  std::optional<KeyAction> capture = KeyAction::ChartFitVisible;
  auto r = capture_key_binding(std::vector{press(Key::F)}, capture, bindings);
  ASSERT_TRUE(r);
  // F already belonged to ChartFitVisible, so the action is reported as its own predecessor. The
  // old entry goes and one new entry comes, which keeps the count at 31.
  EXPECT_EQ(r->previous, KeyAction::ChartFitVisible);
  EXPECT_EQ(bindings.size(), 31u);

  // Both entries use plain Q, a state that only hand-built or loaded bindings are in here. The
  // capture removes both, reports the later one (ChartZoomOut) as previous, and leaves a single Q
  // entry.
  KeyBindings dup = {{{key("Q"), 0}, KeyAction::ChartZoomIn}, {{key("Q"), 0}, KeyAction::ChartZoomOut}};
  capture = KeyAction::PanelClose;
  r = capture_key_binding(std::vector{press(Key::Q)}, capture, dup);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->previous, KeyAction::ChartZoomOut);
  EXPECT_EQ(dup, (KeyBindings{{{key("Q"), 0}, KeyAction::PanelClose}}));
}

TEST(KeyBindings, StoredFormRoundTripsAndABadEntryIsKeptAsideAlone) {
  auto bindings = default_key_bindings();
  // Puts a Cmd chord into the round trip, so that this modifier is written and read as well.
  bindings.push_back({{key("A"), mods::CMD}, KeyAction::OpenAlerts});
  const kit::JsonValue v = state::keybind_map_to_value(to_keybind_map(bindings));
  auto map = state::read_keybind_map(v, kit::JsonSource::Tree);
  ASSERT_TRUE(map) << map.error().to_string();
  EXPECT_EQ(from_keybind_map(*map), bindings);

  // Each text spoils its single entry in one way: an unknown modifier name, a lower-case key
  // label, an unknown action, a missing mods field, a malformed modifier list, and an entry that
  // is not a key and action pair.
  const std::vector<std::string> bad = {
      R"({"bindings": [[{"key_label": "Z", "mods": "SHIFT | CONTROL"}, "DrawingRedo"]]})",
      R"({"bindings": [[{"key_label": "z", "mods": ""}, "DrawingRedo"]]})",
      R"({"bindings": [[{"key_label": "Z", "mods": ""}, "Redo"]]})",
      R"({"bindings": [[{"key_label": "Z"}, "DrawingRedo"]]})",
      R"({"bindings": [[{"key_label": "Z", "mods": "SHIFT ||"}, "DrawingRedo"]]})",
      R"({"bindings": [{"key_label": "Z", "mods": ""}]})",
  };
  for (const auto& text : bad) {
    auto read = state::read_keybind_map(*kit::parse_json(text), kit::JsonSource::Tree);
    // Reading still succeeds with a bad entry; the entry is left out of the bindings and kept in
    // set_aside, so one mistake does not cost the user the rest of the map.
    ASSERT_TRUE(read) << text;
    EXPECT_TRUE(from_keybind_map(*read).empty()) << text;
    ASSERT_EQ(read->set_aside.size(), 1u) << text;
    // Beside the readable bindings, it goes back as it was.
    const kit::JsonValue again = state::keybind_map_to_value(to_keybind_map(from_keybind_map(*read), read->set_aside));
    EXPECT_EQ(kit::to_json_text(again), kit::to_json_text(std::move(*kit::parse_json(text)).to_tree())) << text;
  }
}

TEST(KeyBindings, ClashesFromAFileAreReportedAndOnlyTheFirstBindingKept) {
  const KeyBindings loaded = {
      {{key("T"), 0}, KeyAction::DrawingTrendline},
      {{key("T"), 0}, KeyAction::ChartZoomIn},
      {{key("S"), mods::CTRL | mods::SHIFT}, KeyAction::SellMarket},
      {{key("H"), 0}, KeyAction::DrawingHorizontal},
  };
  // The second T entry clashes with the first and is dropped. Ctrl+Shift+S is dropped although no
  // other entry uses it, because it is reserved; the menu bar shows it as the screenshot shortcut.
  // That leaves entries 0 and 3.
  auto applied = resolve_binding_clashes(loaded);
  ASSERT_EQ(applied.clashes.size(), 2u);
  EXPECT_EQ(describe_clash(applied.clashes[0]),
            "T is bound to Drawing: Trendline and also to Chart: Zoom in; only Drawing: Trendline is kept");
  EXPECT_TRUE(applied.clashes[1].reserved);
  EXPECT_EQ(applied.bindings, (KeyBindings{loaded[0], loaded[3]}));
  EXPECT_TRUE(resolve_binding_clashes(default_key_bindings()).clashes.empty());
}

TEST(ShortcutsWindow, BindThenPressCapturesAndPersistsThroughTheStoredForm) {
  menus::test::MenuDriver d;
  ShortcutsState state;
  state.open = true;
  ui::ThemeColors colors = ui::default_theme();
  auto body = [&] {
    // Capture runs before drawing and inside the frame, where the context holds that frame's key
    // events, so the window can show the result at once.
    capture_shortcut(state, shell::frame_key_events(ImGui::GetCurrentContext()));
    show_keyboard_shortcuts_window(state, colors);
  };
  d.frame(body);
  state.capture = KeyAction::DrawingRedo;  // what the row's Bind click sets
  // The press is only queued here; the next frame delivers it to the capture set above.
  d.gui.press(Key::Z, {.ctrl = true});
  d.frame(body);
  ASSERT_TRUE(state.status);
  EXPECT_EQ(*state.status, "Ctrl+Z bound to Drawing: Redo \xE2\x80\x94 overwrote Drawing: Undo.");
  EXPECT_FALSE(state.capture);

  // Saved in the settings section and read back after a restart.
  std::string text;
  kit::write_json(text, state::keybind_map_to_value(to_keybind_map(state.bindings)));
  // This read goes through written text, unlike the Tree reads above, which take a value directly.
  auto restored = state::read_keybind_map(*kit::parse_json(text), kit::JsonSource::Text);
  ASSERT_TRUE(restored);
  EXPECT_EQ(from_keybind_map(*restored), state.bindings);
}

TEST(ShortcutsWindow, ResetRestoresDefaultsAndEndsTheCapture) {
  menus::test::MenuDriver d;
  ShortcutsState state;
  state.open = true;
  // Starts from an empty table, so that equality with the defaults can only come from the reset.
  state.bindings.clear();
  state.capture = KeyAction::ChartZoomIn;
  ui::ThemeColors colors = ui::default_theme();
  auto body = [&] { show_keyboard_shortcuts_window(state, colors); };
  d.frame(body);
  d.frame(body);
  // FindWindowByName searches the current context, so the driver's context has to be made current
  // first.
  ImGui::SetCurrentContext(d.gui.ctx());
  // ImGui takes the window's identity from the part starting at ###, so the title in front may
  // change without breaking the lookup.
  ImGuiWindow* w = ImGui::FindWindowByName("\xE2\x8C\xA8 Keyboard Shortcuts###keyboard_shortcuts");
  ASSERT_NE(w, nullptr);
  // "Reset to defaults" is the bottom row's first button.
  const ImVec2 reset(w->Pos.x + ImGui::GetStyle().WindowPadding.x + 20,
                     w->Pos.y + w->Size.y - ImGui::GetStyle().WindowPadding.y - ImGui::GetFrameHeight() * 0.5f);
  d.gui.mouse_move(reset);
  // Press and release fall in separate frames because an ImGui button fires on release, after it
  // has seen the press over itself.
  d.gui.mouse_button(0, true);
  d.frame(body);
  d.gui.mouse_button(0, false);
  d.frame(body);
  EXPECT_FALSE(state.capture);
  EXPECT_EQ(state.bindings, default_key_bindings());
  EXPECT_EQ(state.status, std::optional<std::string>("All bindings reset to defaults."));
}

}  // namespace
}  // namespace korvane::windows
