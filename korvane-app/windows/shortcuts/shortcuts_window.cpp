/*
 * Captures a pressed chord into the shortcut bindings and draws the window that edits them. The
 * two functions share ShortcutsState. A Bind click stores the row's action in state.capture, and
 * capture_shortcut later hands key events and that pending action to capture_key_binding. Its
 * result becomes the status line that the window shows above the list. Closing the window drops a
 * pending capture, so a later key press is not taken for a row that is out of sight.
 */
#include "korvane-app/windows/shortcuts/shortcuts_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/widgets/paint.h"

namespace korvane::windows {

bool capture_shortcut(ShortcutsState& state, std::span<const shell::KeyEvent> events) {
  auto result = capture_key_binding(events, state.capture, state.bindings);
  if (result) state.status = capture_status_text(*result);
  return result.has_value();
}

void show_keyboard_shortcuts_window(ShortcutsState& state, const ui::ThemeColors& colors) {
  if (!state.open) return;
  ImGui::SetNextWindowSize(ImVec2(560, 520), ImGuiCond_FirstUseEver);
  bool open = true;
  if (ImGui::Begin("\xE2\x8C\xA8 Keyboard Shortcuts###keyboard_shortcuts", &open)) {
    ui::text_at_size(
        "Click Bind on any action, then press the chord you want.\nModifier-only chords (e.g. plain Shift) are not "
        "bindable. Existing chords are overwritten silently.",
        10.5f, colors.text2);
    if (state.status) ui::text_at_size(*state.status, 11.0f, colors.warning);
    ImGui::Separator();
    // Height kept free below the scrolling list for the separator and the button row; the negative
    // child height means "the rest of the window minus this".
    const float footer = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y * 2;
    ImGui::BeginChild("actions", ImVec2(0, -footer));
    std::string_view category;
    for (std::size_t i = 0; i < kKeyActionCount; ++i) {
      const auto action = static_cast<KeyAction>(i);
      // A heading is drawn when the category differs from the previous row's, so actions of one
      // category must be adjacent in KeyAction or the heading would repeat.
      if (action_category(action) != category) {
        category = action_category(action);
        ImGui::Dummy(ImVec2(0, 6));
        ui::text_at_size(category, 10.5f, colors.text3);
        ImGui::Separator();
      }
      ImGui::PushID(static_cast<int>(i));
      ui::text_at_size(action_label(action), 11.0f, colors.text0);
      const auto chords = chords_for_action(state.bindings, action);
      const bool capturing = state.capture == action;
      const ImGuiStyle& style = ImGui::GetStyle();
      const float clear_w = ImGui::CalcTextSize("Clear").x + style.FramePadding.x * 2;
      const char* bind_label = capturing ? "Cancel" : "Bind";
      const float bind_w = ImGui::CalcTextSize(bind_label).x + style.FramePadding.x * 2;
      std::string chord_text;
      ui::Color chord_color = colors.text1;
      if (capturing) {
        chord_text = "press a key\xE2\x80\xA6  (Esc to cancel)";
        chord_color = colors.warning;
      } else if (chords.empty()) {
        chord_text = "<unbound>";
        chord_color = colors.text3;
      } else {
        for (const auto& c : chords) {
          if (!chord_text.empty()) chord_text += "  /  ";
          chord_text += format_key_chord(c.key_label, c.mods);
        }
      }
      const float right = ImGui::GetWindowContentRegionMax().x;
      const float text_w = ui::measure_text(chord_text, 10.5f).x;
      // Laid out from the right edge: with right 540, Clear 50, Bind 45 and text 100 wide, the
      // text starts at 333, Bind at 441 and Clear at 490.
      ImGui::SameLine(right - clear_w - 4 - bind_w - 8 - text_w);
      ui::text_at_size(chord_text, 10.5f, chord_color);
      ImGui::SameLine(right - clear_w - 4 - bind_w);
      // One optional holds the pending action, so Bind on another row moves the capture there.
      if (ImGui::Button(bind_label)) state.capture = capturing ? std::nullopt : std::optional(action);
      ImGui::SameLine(right - clear_w);
      ImGui::BeginDisabled(chords.empty());
      if (ImGui::Button("Clear"))
        std::erase_if(state.bindings, [&](const KeyBinding& b) { return b.action == action; });
      ImGui::EndDisabled();
      ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::Separator();
    if (ImGui::Button("Reset to defaults")) {
      state.bindings = default_key_bindings();
      state.capture.reset();
      state.status = "All bindings reset to defaults.";
    }
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - ImGui::CalcTextSize("Close").x -
                    ImGui::GetStyle().FramePadding.x * 2);
    if (ImGui::Button("Close")) state.capture.reset();
  }
  // ImGui needs End even when Begin returned false for a collapsed window.
  ImGui::End();
  if (!open) {
    state.open = false;
    state.capture.reset();
  }
}

}  // namespace korvane::windows
