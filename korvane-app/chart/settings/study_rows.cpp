/*
 * Draws settings controls in ImGui's immediate mode: a call lays out its control, handles this
 * frame's input and stores the result through the caller's reference or returns it. The toggle,
 * number, colour and choice rows hand a callback to one shared layout routine, which opens an ID
 * scope from the label and lets the widget draw itself at the far end. Tabs, presets and flat
 * buttons instead place an invisible button and paint over its rectangle. Controls also report
 * ImGui's last item rectangle to an optional probe kept with the context, so that report has to
 * follow the item directly.
 */
#include "korvane-app/chart/settings/study_rows.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "korvane-app/ui/context_store.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/hover_animation.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/saturating_cast.h"

namespace korvane::chart::settings {

namespace {

constexpr float kStudyLabelSize = 11.5f;

// Label at the row's start (vertically centred on one widget height), the widget hugging the end.
template <class F>
void study_labelled_row(std::string_view label, float label_size, ui::Color label_colour, float widget_width,
                        F&& widget) {
  // The label doubles as the ID scope, which lets rows reuse widget names such as ##on and ##int.
  // Two rows with the same label under one parent scope would share IDs.
  ImGui::PushID(label.data(), label.data() + label.size());
  const ImVec2 start = ImGui::GetCursorPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  const float h = ImGui::GetFrameHeight();
  const ImVec2 t = ui::measure_text(label, label_size);
  ImGui::SetCursorPos(ImVec2(start.x, start.y + std::max((h - t.y) * 0.5f, 0.0f)));
  ui::text_at_size(label, label_size, label_colour);
  ImGui::SameLine(0, 0);
  // The widget is right-aligned unless that would run it into the label. With 300 points available
  // and a widget 96 wide, a label of 80 puts it at 204, while a label of 220 pushes it to 228 and
  // so past the right edge.
  ImGui::SetCursorPos(ImVec2(start.x + std::max(avail - widget_width, t.x + 8.0f), start.y));
  widget();
  ImGui::PopID();
  note_study_item(label);
}

// Enough decimals to show the step and the lower bound.
int study_decimals_for(float step, float min) {
  // Counts the decimals needed to reach the first significant digit, from 0 to 6. The small
  // subtraction absorbs rounding in the logarithm, so a power of ten gains no extra decimal. A
  // step of 0.1 and a minimum of 0.0001 give 1 and 4, and the larger count wins. Zero or NaN gives
  // 0.
  auto digits = [](float x) {
    if (!(x > 0.0f)) return 0;
    return std::clamp(static_cast<int>(std::ceil(-std::log10(x) - 1e-6)), 0, 6);
  };
  return std::max(digits(step), digits(min));
}

constexpr float kStudyNumberWidth = 96.0f;

}  // namespace

void install_study_item_probe() { ui::store_context_value(ImGui::GetCurrentContext(), StudyItemProbe{}); }

const StudyItemProbe* find_study_item_probe() {
  return ui::find_context_value<StudyItemProbe>(ImGui::GetCurrentContext()).get();
}

void note_study_item(std::string_view key) {
  auto probe = ui::find_context_value<StudyItemProbe>(ImGui::GetCurrentContext());
  if (!probe) return;
  // These rectangles belong to the last submitted item, so the call has to come before another
  // item is drawn. A repeated key replaces the earlier rectangle.
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  probe->items.insert_or_assign(std::string(key), StudyItemRect{a.x, a.y, b.x, b.y});
}

void study_settings_header(ui::Color colour, std::string_view label) {
  ui::text_at_size(label, 10.5f, colour, ui::FontFamily::Bold);
  ui::gap(4.0f);
}

// The 32 points reserved here equal the width that toggle_switch draws. The two have to change
// together to keep the switch at the right edge.
void study_checkbox_row(const ui::ThemeColors& theme, std::string_view label, bool& flag) {
  study_labelled_row(label, kStudyLabelSize, theme.text1, 32.0f, [&] { toggle_switch(theme, "##on", flag); });
}

void study_int_row(const ui::ThemeColors& theme, std::string_view label, std::uint32_t& value, std::uint32_t min,
                   std::uint32_t max) {
  study_labelled_row(label, kStudyLabelSize, theme.text1, kStudyNumberWidth, [&] {
    // A double holds the whole uint32 range exactly, and DragScalar takes the value and both
    // bounds as pointers to one and the same type.
    const double lo = min, hi = max;
    // A stored value outside the range is written back clamped as soon as its row shows.
    double shown = std::clamp(static_cast<double>(value), lo, hi);
    ImGui::SetNextItemWidth(kStudyNumberWidth);
    ImGui::DragScalar("##int", ImGuiDataType_Double, &shown, 1.0f, &lo, &hi, "%.0f", ImGuiSliderFlags_AlwaysClamp);
    ui::state_outline();
    value = kit::saturating_cast<std::uint32_t>(std::trunc(std::clamp(shown, lo, hi)));
  });
}

void study_float_row(const ui::ThemeColors& theme, std::string_view label, float& value, float min, float max,
                     float step) {
  study_labelled_row(label, kStudyLabelSize, theme.text1, kStudyNumberWidth, [&] {
    // NaN has to be caught first, because its comparisons inside std::clamp are false and it would
    // pass through unchanged.
    float shown = std::isnan(value) ? min : std::clamp(value, min, max);
    // ImGui rounds a dragged value to its display format, so these decimals also limit which
    // values dragging can reach.
    const std::string format = "%." + std::to_string(study_decimals_for(step, min)) + "f";
    ImGui::SetNextItemWidth(kStudyNumberWidth);
    ImGui::DragScalar("##float", ImGuiDataType_Float, &shown, step, &min, &max, format.c_str(),
                      ImGuiSliderFlags_AlwaysClamp);
    ui::state_outline();
    // Stored whenever the row is drawn, edited or not: 0.9 in a row limited to 0.05 to 0.6 becomes
    // 0.6, and NaN becomes the minimum.
    value = std::clamp(shown, min, max);
  });
}

void study_color_row(const ui::ThemeColors& theme, std::string_view label, StudyColor& colour) {
  const float h = ImGui::GetFrameHeight();
  study_labelled_row(label, kStudyLabelSize, theme.text1, h, [&] {
    float f[4] = {colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f};
    if (ImGui::ColorEdit4("##colour", f,
                          ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_AlphaBar |
                              ImGuiColorEditFlags_AlphaPreviewHalf | ImGuiColorEditFlags_Uint8)) {
      auto byte = [](float x) {
        // Rounding instead of truncating lets an unedited channel survive the trip through float,
        // where a byte divided and multiplied by 255 may land just below its old value.
        return kit::saturating_cast<std::uint8_t>(std::round(std::clamp(x, 0.0f, 1.0f) * 255.0f));
      };
      colour = StudyColor{byte(f[0]), byte(f[1]), byte(f[2]), byte(f[3])};
    }
    ui::state_outline();
  });
}

void study_choice_row(const ui::ThemeColors& theme, std::string_view label, float widget_width,
                      const std::function<void()>& widget) {
  study_labelled_row(label, kStudyLabelSize, theme.text1, widget_width, widget);
}

int study_combo(std::string_view id, int current, std::span<const std::string_view> names, float width,
                std::string_view selected_text) {
  std::string preview(selected_text);
  // An explicit selected_text wins over the current name. With neither available, as for an index
  // outside names, the closed box stays blank.
  if (preview.empty() && current >= 0 && static_cast<std::size_t>(current) < names.size())
    preview = std::string(names[static_cast<std::size_t>(current)]);
  // Stays -1 while the list is closed or nothing is clicked. Picking the current entry again still
  // returns its index, so a result does not prove a change.
  int picked = -1;
  ImGui::SetNextItemWidth(width);
  const std::string combo_id = "##" + std::string(id);
  // A drop-down is a widget, not a text field: its face follows the widget visuals.
  const bool open = ui::styled_combo(combo_id.c_str(), preview.c_str());
  if (open) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool is_current = static_cast<int>(i) == current;
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(std::string(names[i]).c_str(), is_current)) picked = static_cast<int>(i);
      note_study_item("item:" + std::string(names[i]));
      if (is_current) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return picked;
}

void study_tab_bar(const ui::ThemeColors& theme, std::uint8_t& tab, std::span<const std::string_view> labels) {
  ImGui::PushID("study_tabs");
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) ImGui::SameLine(0, 4.0f);
    const ImVec2 t = ui::measure_text(labels[i], 11.0f);
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = ImGui::InvisibleButton("tab", ImVec2(t.x + 16.0f, 24.0f));
    ImGui::PopID();
    note_study_item("tab:" + std::string(labels[i]));
    const bool open = tab == i;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, ui::im(open ? theme.bg3 : theme.bg2), 4.0f);
    dl->AddRect(a, b, ui::im(open ? theme.accent : theme.border1), 4.0f, 0, 1.0f);
    ui::paint_text(dl, ImVec2(a.x + 8.0f, (a.y + b.y - t.y) * 0.5f), labels[i], 11.0f,
                   open ? theme.text0 : theme.text2);
    // Stored after painting, so the clicked button looks open from the next frame on, while the
    // caller can already switch to the new tab in this one.
    if (clicked) tab = static_cast<std::uint8_t>(i);
  }
  ImGui::PopID();
}

std::optional<std::size_t> study_preset_row(const ui::ThemeColors& theme, std::span<const std::string_view> labels,
                                            std::optional<std::size_t> selected) {
  std::optional<std::size_t> clicked;
  ImGui::PushID("study_presets");
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const ImVec2 t = ui::measure_text(labels[i], 10.5f, ui::FontFamily::Bold);
    const ImVec2 size(t.x + 18.0f, 26.0f);
    if (i > 0) {
      // The last item is still the previous button, whose right edge decides the wrap. With a
      // limit of 400, a previous edge of 300 and a width of 95, the new button would end at 401,
      // so SameLine is skipped and it starts a new line.
      const float after = ImGui::GetItemRectMax().x + 6.0f;
      if (after + size.x <= right) ImGui::SameLine(0, 6.0f);
    }
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::InvisibleButton("preset", size)) clicked = i;
    ImGui::PopID();
    note_study_item("preset:" + std::string(labels[i]));
    // An empty selection compares unequal to every index, so no preset is highlighted then.
    const bool on = selected == i;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, ui::im(on ? theme.bg0 : theme.bg2), 4.0f);
    dl->AddRect(a, b, ui::im(on ? theme.accent : theme.border1), 4.0f, 0, 1.0f);
    ui::paint_text(dl, ImVec2(a.x + 9.0f, (a.y + b.y - t.y) * 0.5f), labels[i], 10.5f, on ? theme.text0 : theme.text1,
                   ui::FontFamily::Bold);
  }
  ImGui::PopID();
  return clicked;
}

void study_note(const ui::ThemeColors& theme, std::string_view text, float size) {
  ui::FontScope font(size);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(theme.text3));
  ImGui::PushTextWrapPos(0.0f);
  // Prints the text literally, so a percent sign in a note is not read as a format. The wrap
  // position of 0 breaks lines at the window's content edge.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

bool flat_button(std::string_view text, ui::Color fill, float stroke_width, ui::Color stroke, ui::Color text_colour,
                 float min_width, float min_height) {
  const ImVec2 t = ui::measure_text(text, 9.4f);
  const ImVec2 size(std::max(min_width, t.x + 16.0f), std::max(min_height, t.y + 8.0f));
  // The text serves as the ImGui ID as well as the probe key, so two flat buttons with equal text
  // need different ID scopes.
  const std::string id(text);
  const bool clicked = ImGui::InvisibleButton(id.c_str(), size);
  note_study_item("button:" + id);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, ui::im(fill), 4.0f);
  if (stroke_width > 0.0f) dl->AddRect(a, b, ui::im(stroke), 4.0f, 0, stroke_width);
  ui::paint_text(dl, ImVec2((a.x + b.x - t.x) * 0.5f, (a.y + b.y - t.y) * 0.5f), text, 9.4f, text_colour);
  return clicked;
}

bool toggle_switch(const ui::ThemeColors& theme, std::string_view id, bool& flag) {
  const float h = 18.0f, w = 32.0f;
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // Centred on the row's widget height.
  ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + std::max((ImGui::GetFrameHeight() - h) * 0.5f, 0.0f)));
  const std::string sid(id);
  const bool clicked = ImGui::InvisibleButton(sid.c_str(), ImVec2(w, h));
  if (clicked) flag = !flag;
  // The flag has already flipped here, so the animation gets the new target in the frame of the
  // click. Hashing the same string as the button ties the animation state to this one switch
  // within its row.
  const float t = ui::animate_bool(ImGui::GetID(sid.c_str()), flag, 0.12f);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, ui::im(t > 0.5f ? theme.accent : theme.bg3), h * 0.5f);
  dl->AddRect(a, b, ui::im(theme.border1), h * 0.5f, 0, 1.0f);
  const float r = h * 0.5f - 3.0f;
  // The knob centre travels from 9 to 23 points off the left edge as t goes from 0 to 1. With a
  // radius of 6 it keeps 3 points clear at both ends.
  const float cx = a.x + h * 0.5f + t * (w - h);
  dl->AddCircleFilled(ImVec2(cx, (a.y + b.y) * 0.5f), r, IM_COL32(255, 255, 255, 255));
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked;
}

}  // namespace korvane::chart::settings
