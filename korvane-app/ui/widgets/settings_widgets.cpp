/*
 * Lays out one-line editors, selectable entries and a colour picker, writing edits straight into
 * the caller's values. Each row function hands labelled_row a lambda, which draws the widget after
 * right_align has placed it and returns the change flag. The hex field and the swatch of a colour
 * row edit the same Color, so a change made in one reaches the other through the value. Two things
 * outlive a frame: the hex edit text, stored under an ImGui id, and the id of the open picker,
 * held in the root window's storage.
 */
#include "korvane-app/ui/widgets/settings_widgets.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "korvane-app/ui/arabic_shaping.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/hex_color.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/saturating_cast.h"

namespace korvane::ui {

namespace {

constexpr float kRowHeight = 30.0f;

// Label at the left, `widget` right-aligned; returns the widget's change flag.
template <class F>
bool labelled_row(const ThemeColors& colors, std::string_view label, F&& widget) {
  // The label is the ID scope that keeps fixed names such as "row" and "##v" apart, so labels must
  // differ within one parent window. Hashing by range needs no terminating zero.
  ImGui::PushID(label.data(), label.data() + label.size());
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::BeginChild("row", ImVec2(width, kRowHeight), false, ImGuiWindowFlags_NoScrollbar);
  const ImVec2 t = measure_text(label, 11.5f);
  ImGui::SetCursorPosY((kRowHeight - t.y) * 0.5f);
  text_at_size(label, 11.5f, colors.text1);
  // The widget is called inside the child window, so its cursor positions are relative to the row.
  const bool changed = widget(width);
  ImGui::EndChild();
  ImGui::PopID();
  return changed;
}

// Right-aligns the next item of `item_width` in a row of `row_width`, centred vertically.
void right_align(float row_width, float item_width, float item_height) {
  // Returning to the label's line makes the cursor's x the end of the label, which the next line
  // uses as the lower limit so that the widget never covers the text. A row of 300 with an
  // 80-point item and a padding of 8 places it at 212.
  ImGui::SameLine();
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), row_width - item_width - ImGui::GetStyle().WindowPadding.x));
  ImGui::SetCursorPosY((kRowHeight - item_height) * 0.5f);
}

// Edits a double copy so that one DragScalar call serves every integer type, then rounds, clamps
// and converts back.
template <class T>
bool integer_row(const ThemeColors& colors, std::string_view label, T& value, T min, T max) {
  return labelled_row(colors, label, [&](float width) {
    right_align(width, 80.0f, ImGui::GetFrameHeight());
    double v = static_cast<double>(value);
    const double lo = static_cast<double>(min), hi = static_cast<double>(max);
    ImGui::SetNextItemWidth(80.0f);
    bool changed =
        ImGui::DragScalar("##v", ImGuiDataType_Double, &v, 1.0f, &lo, &hi, "%.0f", ImGuiSliderFlags_AlwaysClamp);
    // Clamping here also covers a value that was already out of range before any input.
    v = std::clamp(std::round(v), lo, hi);
    const T old = value;
    value = kit::saturating_cast<T>(v);
    // The comparison reports a correction made without the user: a stored 0 with a minimum of 1
    // becomes 1 and the row returns true once.
    return changed || value != old;
  });
}

// Here step is the drag speed per pixel of mouse travel, not a grid the value snaps to.
template <class T>
bool float_row(const ThemeColors& colors, std::string_view label, T& value, T min, T max, T step) {
  return labelled_row(colors, label, [&](float width) {
    right_align(width, 80.0f, ImGui::GetFrameHeight());
    double v = static_cast<double>(value);
    const double lo = static_cast<double>(min), hi = static_cast<double>(max);
    ImGui::SetNextItemWidth(80.0f);
    const bool changed = ImGui::DragScalar("##v", ImGuiDataType_Double, &v, static_cast<float>(step), &lo, &hi, "%.3f",
                                           ImGuiSliderFlags_AlwaysClamp);
    const T old = value;
    value = static_cast<T>(std::clamp(v, lo, hi));
    // Widening to double and back is exact, so an untouched value in range reports nothing. The
    // second test catches one that the clamp moved.
    return changed || std::abs(value - old) > std::numeric_limits<T>::epsilon();
  });
}

}  // namespace

bool settings_toggle_row(const ThemeColors& colors, std::string_view label, bool& value) {
  return labelled_row(colors, label, [&](float width) {
    // The box is a square of the frame height, and the row has already drawn the label, so the
    // check box gets an empty one.
    right_align(width, ImGui::GetFrameHeight(), ImGui::GetFrameHeight());
    return themed_checkbox(colors, value, "");
  });
}

bool settings_u8_row(const ThemeColors& colors, std::string_view label, std::uint8_t& value, std::uint8_t min,
                     std::uint8_t max) {
  return integer_row(colors, label, value, min, max);
}

bool settings_int_row(const ThemeColors& colors, std::string_view label, std::uint64_t& value, std::uint64_t min,
                      std::uint64_t max) {
  return integer_row(colors, label, value, min, max);
}

bool settings_f32_row(const ThemeColors& colors, std::string_view label, float& value, float min, float max,
                      float step) {
  return float_row(colors, label, value, min, max, step);
}

bool settings_f64_row(const ThemeColors& colors, std::string_view label, double& value, double min, double max,
                      double step) {
  return float_row(colors, label, value, min, max, step);
}

bool settings_color_row(const ThemeColors& colors, std::string_view label, Color& value) {
  return labelled_row(colors, label, [&](float width) {
    // The total of 110 is the hex field, the gap and the swatch; it must follow the widths used in
    // hex_color_input and color_swatch_button.
    right_align(width, 72.0f + 6.0f + 32.0f, ImGui::GetFrameHeight());
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, ImGui::GetStyle().ItemSpacing.y));
    bool changed = hex_color_input(colors, label, value);
    ImGui::SameLine();
    // The swatch runs even when the hex field has changed, and paints the value just written by
    // it. Joining the two with || would drop the swatch for that frame.
    changed |= color_swatch_button(colors, label, value);
    ImGui::PopStyleVar();
    return changed;
  });
}

bool settings_override_color_row(const ThemeColors& colors, std::string_view label,
                                 std::optional<std::array<std::uint8_t, 4>>& override_color, Color fallback) {
  // The row edits a premultiplied Color while the override holds straight bytes, hence the
  // conversion on the way in and back out.
  Color held = fallback;
  if (override_color)
    held = kit::premultiply(
        kit::rgba((*override_color)[0], (*override_color)[1], (*override_color)[2], (*override_color)[3]));
  // Leaving before the store keeps an unset override unset, so the row goes on following the
  // fallback. It also spares a set one the rounding of the conversions while nobody edits it.
  if (!settings_color_row(colors, label, held)) return false;
  const Color s = kit::unmultiply(held);
  override_color = std::array<std::uint8_t, 4>{s.r, s.g, s.b, s.a};
  return true;
}

// Entries sharing one `selected` act as a radio group. The value is both the choice and the ID, so
// it must be unique among the entries under the same ID scope.
void settings_nav_item(const ThemeColors& colors, std::uint8_t value, std::string_view title, std::string_view subtitle,
                       std::uint8_t& selected) {
  ImGui::PushID(static_cast<int>(value));
  // ImGui asserts on a button of zero width, hence the minimum of 1.
  const bool clicked = ImGui::InvisibleButton("nav", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 44.0f));
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  // Read before the click is stored, so a newly clicked entry shows as selected from the next
  // frame.
  const bool is_selected = selected == value;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (is_selected)
    dl->AddRectFilled(a, b, im(colors.bg3), 6.0f);
  else if (hovered)
    dl->AddRectFilled(a, b, im(colors.bg2), 6.0f);
  if (is_selected) dl->AddRectFilled(ImVec2(a.x + 4, a.y + 9), ImVec2(a.x + 7, b.y - 9), im(colors.accent), 1.5f);
  paint_text(dl, ImVec2(a.x + 18, a.y + 8), title, 12.5f, is_selected ? colors.text0 : colors.text1);
  paint_text(dl, ImVec2(a.x + 18, a.y + 25), subtitle, 9.5f, is_selected ? colors.text2 : colors.text3);
  if (clicked) selected = value;
}

void settings_section_header(const ThemeColors& colors, std::string_view title) {
  ImGui::Dummy(ImVec2(0, 10));
  // Letters one by one for the extra 0.8 of spacing.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 pos = ImGui::GetCursorScreenPos();
  const float start = pos.x;
  float height = 0;
  // Steps by whole UTF-8 sequences, taking the length from the lead byte: 0xC3 gives 2, an ASCII
  // letter 1. A stray continuation byte counts as 1, and substr shortens a sequence cut off at the
  // end, so the loop always advances and stays within the text.
  for (size_t i = 0; i < title.size();) {
    size_t len = 1;
    const unsigned char c = static_cast<unsigned char>(title[i]);
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    const std::string_view ch = title.substr(i, len);
    const ImVec2 t = measure_text(ch, 10.0f);
    paint_text(dl, pos, ch, 10.0f, colors.text3);
    pos.x += t.x + 0.8f;
    height = std::max(height, t.y);
    i += len;
  }
  // The letters were painted without layout; this reserves the space they cover.
  ImGui::Dummy(ImVec2(pos.x - start, height));
  ImGui::Dummy(ImVec2(0, 2));
  const ImVec2 line = ImGui::GetCursorScreenPos();
  dl->AddRectFilled(line, ImVec2(line.x + ImGui::GetContentRegionAvail().x, line.y + 1), im(colors.border1));
  ImGui::Dummy(ImVec2(0, 1 + 6));
}

bool themed_checkbox(const ThemeColors& colors, bool& value, std::string_view label) {
  ImGui::PushStyleColor(ImGuiCol_FrameBg, im(colors.bg0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, im(colors.bg0));
  ImGui::PushStyleColor(ImGuiCol_Border, im(colors.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  // An empty label still needs an ID. Since "##check" is the same each time, callers must supply
  // their own ID scope, as labelled_row does.
  const std::string text = label.empty() ? std::string("##check") : std::string(label);
  const bool changed = ImGui::Checkbox(text.c_str(), &value);
  // Hovering the label counts too, but the outline is only a frame height wide and so surrounds
  // the box alone.
  if (ImGui::IsItemHovered()) {
    // The hovered outline goes on top of the box.
    ImGui::GetWindowDrawList()->AddRect(
        ImGui::GetItemRectMin(), ImVec2(ImGui::GetItemRectMin().x + ImGui::GetFrameHeight(), ImGui::GetItemRectMax().y),
        im(colors.border2), ImGui::GetStyle().FrameRounding, 0, 1.0f);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(3);
  return changed;
}

// Chips sharing one `selected` work like the navigation entries, with the value as both choice and
// ID. The text has 12 points of room at each side and 6 above and below.
void text_chip(const ThemeColors& colors, std::uint8_t value, std::string_view text, std::uint8_t& selected) {
  const ImVec2 t = measure_text(text, 12.0f);
  ImGui::PushID(static_cast<int>(value));
  const bool clicked = ImGui::InvisibleButton("chip", ImVec2(t.x + 24, t.y + 12));
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const bool is_selected = selected == value;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (is_selected) {
    // ImGui limits the rounding to what the rectangle allows, so the huge radius gives half-round
    // ends at any height.
    dl->AddRectFilled(a, b, im(colors.accent), 999.0f);
  } else {
    dl->AddRectFilled(a, b, im(hovered ? colors.bg2 : colors.bg1), 999.0f);
    dl->AddRect(a, b, im(colors.border1), 999.0f, 0, 1.0f);
  }
  paint_text(dl, ImVec2(a.x + 12, (a.y + b.y - t.y) * 0.5f), text, 12.0f, is_selected ? colors.bg0 : colors.text1);
  if (clicked) selected = value;
}

// Prefers the right side of the swatch and moves to the left when 280 points and a 12-point margin
// don't fit. On a screen from 0 to 1000, a swatch at 600 to 632 gives 644; one at 900 to 932 would
// end at 1224, so it gives 608. The last step lets the left margin win when neither side fits.
float color_popup_x(float swatch_left, float swatch_right, float screen_left, float screen_right) {
  float x = swatch_right + 12.0f;
  if (screen_right - 12.0f < 280.0f + x) x = swatch_left - 280.0f - 12.0f;
  return std::max(x, screen_left + 12.0f);
}

// Centres a height of 360 on the swatch and keeps 12 points from the edges. On a screen 800 high,
// a centre of 500 gives 320, and one of 700 gives 428 instead of 520. The top margin is applied
// last, so it wins on a short screen.
float color_popup_y(float centre_y, float screen_top, float screen_bottom) {
  float y = centre_y - 180.0f;
  y = std::min(y, screen_bottom - 360.0f - 12.0f);
  return std::max(y, screen_top + 12.0f);
}

// The edit text is kept apart from the value, so half-typed input survives between frames while
// the value changes only on text that parses to a different colour.
bool hex_field(ImGuiID id, Color& value, float width, float font_size, Color text_color) {
  std::string& text = edit_text(id, hex_color_text(value));
  ImGui::PushStyleColor(ImGuiCol_Text, im(text_color));
  ImGui::PushID(static_cast<int>(id));
  auto r = text_input("hex", text, {"#RRGGBB", width, font_size, true, 9});
  ImGui::PopID();
  ImGui::PopStyleColor();
  bool changed = false;
  if (r.changed)
    if (auto parsed = parse_hex_color(text); parsed && *parsed != value) {
      value = *parsed;
      changed = true;
    }
  // Without focus the text is rewritten from the value. This drops unfinished input and brings in
  // changes made by the picker; doing it during focus would overwrite what is being typed.
  if (!r.has_focus) {
    std::string canonical = hex_color_text(value);
    if (canonical != text) text = std::move(canonical);
  }
  return changed;
}

bool hex_color_input(const ThemeColors& colors, std::string_view key, Color& value) {
  ImGui::PushID("hex_input");
  const ImGuiID id = ImGui::GetID(key.data(), key.data() + key.size());
  ImGui::PopID();
  return hex_field(id, value, 72.0f, 10.5f, colors.text0);
}

// Paints the swatch and, while its id is the stored one, the detached picker. Returns true only
// for a frame in which the picker or its hex field changed the value.
bool color_swatch_button(const ThemeColors& colors, std::string_view key, Color& value) {
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::PushID(key.data(), key.data() + key.size());
  // The id is built from the key, the window and the swatch's left edge in whole points, so it
  // changes when the swatch moves sideways.
  const ImGuiID popup_id = ImGui::GetCurrentWindow()->GetID(static_cast<int>(std::floor(a.x)));
  const bool clicked = ImGui::InvisibleButton("swatch", ImVec2(32, 18));
  ImGui::PopID();
  const ImVec2 b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, im(value), 3.0f);
  dl->AddRect(a, b, im(colors.border2), 3.0f, 0, 1.0f);

  // One open colour popup at a time, its id kept in the root window's storage.
  const ImGuiID open_key = ImHashStr("korvane_open_color_popup");
  // Zero means that no picker is open. Rows draw in child windows with storage of their own, so
  // the root window is the place they share.
  ImGuiID open = static_cast<ImGuiID>(ImGui::GetCurrentWindow()->RootWindow->StateStorage.GetInt(open_key, 0));
  auto set_open = [&](ImGuiID v) {
    // Stored on the root window so every widget of the window sees one popup.
    ImGui::GetCurrentWindow()->RootWindow->StateStorage.SetInt(open_key, static_cast<int>(v));
  };
  if (clicked) {
    // A second click on the same swatch closes its picker; a click on another replaces the id, and
    // the first swatch then stops at the test below.
    open = open == popup_id ? 0 : popup_id;
    set_open(open);
  }
  if (open != popup_id) return false;

  bool changed = false;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const ImVec2 pos(color_popup_x(a.x, b.x, 0.0f, display.x), color_popup_y((a.y + b.y) * 0.5f, 0.0f, display.y));
  const std::string area = fmt::format("detached_color_hex{}", key);
  ImGui::SetNextWindowPos(pos);
  // The width is 280 of content plus 8 of padding at each side; a height of 0 lets the window fit
  // its contents.
  ImGui::SetNextWindowSize(ImVec2(280.0f + 16.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, im(colors.bg1));
  ImGui::PushStyleColor(ImGuiCol_Border, im(colors.border2));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  bool close = false;
  if (ImGui::Begin(area.c_str(), nullptr,
                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    // Repeated every frame, since a click in the dialog would otherwise raise it above the picker.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const Color straight = kit::unmultiply(value);
    float rgb[3] = {straight.r / 255.0f, straight.g / 255.0f, straight.b / 255.0f};
    ImGui::SetNextItemWidth(280.0f);
    if (ImGui::ColorPicker3("##picker", rgb,
                            ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_PickerHueBar |
                                ImGuiColorEditFlags_NoSidePreview | ImGuiColorEditFlags_NoInputs)) {
      // The picker has no alpha, so the first pick makes a translucent colour opaque. At alpha 255
      // straight and premultiplied bytes are equal, so no conversion is needed.
      const Color picked{static_cast<uint8_t>(std::lround(rgb[0] * 255)),
                         static_cast<uint8_t>(std::lround(rgb[1] * 255)),
                         static_cast<uint8_t>(std::lround(rgb[2] * 255)), 255};
      if (picked != value) {
        value = picked;
        changed = true;
      }
    }
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0, 6));
    const Language lang = current_language(ImGui::GetCurrentContext());
    text_at_size(tr_text("HEX", lang), 10.0f, colors.text2);
    ImGui::SameLine(0, 6);
    // This field has its own id and therefore its own text, separate from the field in the row;
    // both follow the value when not focused.
    changed |= hex_field(ImGui::GetID(area.c_str()), value, 110.0f, 11.0f, colors.text0);
    ImGui::Dummy(ImVec2(0, 8));
    const float right = ImGui::GetCursorPosX() + 280.0f;
    // Close starts 126 points in and Apply 200, ending flush with the 280-point picker.
    ImGui::SetCursorPosX(right - 80.0f - 4.0f - 70.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, im(colors.bg3));
    ImGui::PushStyleColor(ImGuiCol_Text, im(colors.text0));
    const std::string close_label(tr_text("Close", lang));
    close |= ImGui::Button(close_label.c_str(), ImVec2(70, 26));
    ImGui::PopStyleColor(2);
    ImGui::SameLine(0, 4);
    ImGui::PushStyleColor(ImGuiCol_Button, im(colors.accent));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_WHITE);
    const std::string apply_label(tr_text("Apply", lang));
    // Edits have already reached the value, so Apply and Close both just dismiss the picker and
    // neither restores the earlier colour.
    close |= ImGui::Button(apply_label.c_str(), ImVec2(80, 26));
    ImGui::PopStyleColor(2);
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) close = true;
  // Must stay after End: set_open looks up the current window when called, and inside the picker
  // that would be the picker's own root, not the dialog's.
  if (close) set_open(0);
  return changed;
}

}  // namespace korvane::ui
