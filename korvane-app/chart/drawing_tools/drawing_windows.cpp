/*
 * Draws the floating toolbar beside the selected drawing or active tool, the object tree with its
 * list of indicators and drawings, and the rows of a crosshair style menu. Everything is immediate
 * mode: each frame rebuilds the windows from the chart's DrawingState and DrawingUiState, and
 * clicks write straight back into them. Style edits go through the apply_drawing_* functions,
 * which set the defaults for later drawings as well as the selected drawing. Hovering a colour,
 * dash or width already applies it, while w.drawings_changed is set on a click. The toolbar runs
 * before the tree, because the tree reads the button rectangle and the open flag that the toolbar
 * has just written.
 */
#include "korvane-app/chart/drawing_tools/drawing_windows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "korvane-app/chart/drawing_tools/renderer.h"
#include "korvane-app/chart/drawing_tools/sidebar.h"
#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/indicator_menu/indicator_modal_actions.h"
#include "korvane-app/chart/overlays/legend.h"
#include "korvane-app/chart/settings/study_rows.h"
#include "korvane-app/drawing/display_name.h"
#include "korvane-app/drawing/geometry.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"

namespace korvane::chart::drawing_tools {

using namespace drawing;
using ui::Icon;

namespace {

// The toolbar window sizes itself to its content, so these two numbers do not set its size. They
// are the room floating_toolbar keeps free when it clamps the position to the plot.
constexpr float kToolbarWidth = 620.0f;
constexpr float kToolbarHeight = 40.0f;

ImU32 tcol(kit::Color c) { return kit::to_imu32(c); }

// Within [lo, hi]; at lo when the range is empty or not finite (a window larger than the screen).
float clamp_into(float v, float lo, float hi) {
  // With lo 4 and hi 376 a value of 500 becomes 376. With lo 4 and hi -124, as in a plot 500 wide,
  // the result is 4, so the left or top edge stays in view. The check comes first because
  // std::clamp requires lo <= hi.
  return std::isfinite(lo) && std::isfinite(hi) && lo <= hi ? std::clamp(v, lo, hi) : lo;
}

// Hashes the chart's id with the name instead of using the window's ID stack. Two charts therefore
// get different popups for the same name, and the ID does not depend on which window is current
// when it is built.
ImGuiID chart_popup_id(std::uint32_t chart_id, const char* what) {
  return ImHashStr(what, 0, ImHashData(&chart_id, sizeof chart_id, 0x70a1b));
}

// Searches the whole stack of open popups, at whatever level the popup sits, and so gives the same
// answer whether it is called from the toolbar or from inside another popup.
bool is_open(ImGuiID id) {
  ImGuiContext& g = *GImGui;
  for (int i = 0; i < g.OpenPopupStack.Size; ++i)
    if (g.OpenPopupStack[i].PopupId == id) return true;
  return false;
}

// The state at the press decides: the press itself may already have closed the popup.
void toggle_popup(ImGuiID popup, bool hovered, bool clicked) {
  // The flag lives in the storage of the window that is current here, so the press and the later
  // click have to come from the same window to find it.
  ImGuiStorage* store = ImGui::GetStateStorage();
  // Derived from the popup's ID so that each popup has a flag of its own, apart from anything
  // stored under the plain ID.
  const ImGuiID key = popup ^ 0x7099u;
  // An InvisibleButton reports its click on release, frames after the press. The state is noted at
  // the press, so if the popup was open then and has closed since, the release finds true and does
  // not open it again.
  if (hovered && ImGui::IsMouseClicked(0)) store->SetBool(key, is_open(popup));
  if (!clicked) return;
  if (store->GetBool(key, false)) {
    // Level 0 empties the whole popup stack, so a popup opened on top of this one closes with it.
    // The second argument hands the focus back to the window underneath.
    if (is_open(popup)) ImGui::ClosePopupToLevel(0, true);
  } else {
    ImGui::OpenPopupEx(popup);
  }
}

// What a caller needs after the button is drawn: clicked and hovered feed toggle_popup, and rect
// anchors a popup below the button or is kept for a later hit test.
struct IconButton {
  bool clicked = false, hovered = false;
  ImRect rect;
};

// The floating toolbar's square buttons: 28 points, bg2 while hovered; the danger style (delete)
// is bear-tinted always and faintly bear-filled while hovered.
IconButton toolbar_icon_button(const char* id, Icon icon, const char* hint, const ui::ThemeColors& t,
                               bool danger = false) {
  IconButton out;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  constexpr float n = 28.0f;
  out.clicked = ImGui::InvisibleButton(id, ImVec2(n, n));
  out.hovered = ImGui::IsItemHovered();
  out.rect = ImRect(p, ImVec2(p.x + n, p.y + n));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (out.hovered) {
    ui::Color fill = danger ? t.bear : t.bg2;
    // Alpha 30 of 255, so the bear-coloured icon still stands out on its own fill.
    if (danger) fill.a = 30;
    dl->AddRectFilled(out.rect.Min, out.rect.Max, tcol(fill), 5.0f);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // Passed through "%s" because SetTooltip takes a format string; a percent sign in the hint
    // would otherwise be read as a conversion.
    ImGui::SetTooltip("%s", hint);
  }
  const ui::Color tint = danger ? t.bear : out.hovered ? t.text1 : t.text2;
  // (28 - 16) / 2 = 6 on each side, which leaves a 16 point icon in the middle of the button.
  constexpr float inset = (n - 16.0f) / 2.0f;
  ui::paint_icon(dl, ImVec2(p.x + inset, p.y + inset), ImVec2(p.x + n - inset, p.y + n - inset), icon, tint);
  return out;
}

// Brings its own SameLine before and after the line, so the callers put the next item straight
// behind it. The Dummy reserves 5 by 26 points; without it the line would take no room in the
// layout.
void separator_v() {
  ImGui::SameLine();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x + 2, p.y + 4), ImVec2(p.x + 2, p.y + 22),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::Dummy(ImVec2(5, 26));
  ImGui::SameLine();
}

const char* dash_name(LineDash d) {
  switch (d) {
    case LineDash::Dashed:
      return "Dashed";
    case LineDash::Dotted:
      return "Dotted";
    default:
      return "Solid";
  }
}

// Turns a stored line width or font size into the whole number a picker shows: 1.5 gives 2, NaN
// gives 0 and infinity gives the largest int. The clamp is done in double because a float cannot
// hold 2147483647 exactly, and converting a value outside int's range is undefined.
int rounded_width(float w) {
  if (std::isnan(w)) return 0;
  const double r = std::round(static_cast<double>(w));
  return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// For edits only: the caller is about to change the drawing.
Shape* selected_mut(DrawingState& st) {
  // Null when nothing is selected or when the selected id no longer belongs to a drawing. The
  // change is marked here, before the caller's edit, so code that merely reads should use
  // selected_shape instead.
  Shape* s = st.selected ? find_shape(st, *st.selected) : nullptr;
  if (s != nullptr) mark_drawings_changed(st);
  return s;
}

}  // namespace

// Eight colours, which color_popup lays out as two rows of four. The array is static, so the
// returned span stays valid after the call.
std::span<const ColorRgba> drawing_color_swatches() {
  static constexpr ColorRgba kSwatches[] = {
      {0.25f, 0.77f, 1.0f, 1.0f}, {0.18f, 0.73f, 0.45f, 1.0f}, {0.86f, 0.27f, 0.27f, 1.0f}, {0.82f, 0.60f, 0.13f, 1.0f},
      {0.70f, 0.40f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},    {1.0f, 0.5f, 0.1f, 1.0f},    {0.2f, 0.8f, 0.8f, 1.0f},
  };
  return kSwatches;
}

// Writes both default styles, so lines and filled shapes drawn later take the colour too, and then
// the selected drawing if there is one. color_popup uses it for the preview and for undoing the
// preview alike, which keeps the defaults and the drawing in step.
void apply_drawing_color(DrawingState& st, const ColorRgba& c) {
  st.default_line_style.color = c;
  st.default_shape_style.line.color = c;
  if (Shape* s = selected_mut(st)) set_shape_color(*s, c);
}

// Works like the colour: both defaults first, then the selected drawing. With no selection the
// defaults alone change, which is what lets the picker serve a tool that has drawn nothing yet.
void apply_drawing_width(DrawingState& st, float width) {
  st.default_line_style.width = width;
  st.default_shape_style.line.width = width;
  if (Shape* s = selected_mut(st)) set_shape_width(*s, width);
}

// Same order as colour and width. The pickers call it on every frame the pointer rests on an
// entry, so repeated calls with the same dash have to be harmless.
void apply_drawing_dash(DrawingState& st, LineDash dash) {
  st.default_line_style.dash = dash;
  st.default_shape_style.line.dash = dash;
  if (Shape* s = selected_mut(st)) set_shape_dash(*s, dash);
}

void apply_drawing_fill_alpha(DrawingState& st, float alpha) {
  // std::clamp hands NaN back unchanged because every comparison with it is false, so it has to be
  // stopped before it reaches the defaults.
  if (std::isnan(alpha)) return;
  // Filled drawings made afterwards take it too.
  st.default_shape_style.fill_alpha = std::clamp(alpha, 0.0f, 1.0f);
  if (Shape* s = selected_mut(st)) set_shape_fill_alpha(*s, alpha);
}

void reset_selected_style(DrawingState& st) { apply_style_to_selected(st); }

// Proposes a place near the selected drawing, preferably 50 points above its highest handle. The
// result is not limited to the toolbar's real size, and floating_toolbar clamps it afterwards.
// Example: with the pane from 0 to 1200 across, below_legend at 60, and handles spanning x 400 to
// 600 and y 300 to 400, the centre is 500 and the result is {390, 250}.
Point floating_toolbar_position(const DrawingState& st, const Rect& pane, const ChartViewport& v, float legend_h) {
  const Shape* s = selected_shape(st);
  std::vector<WorldPoint> handles = s ? shape_handles(*s) : std::vector<WorldPoint>{};
  const float below_legend = pane.top + legend_h + kToolbarLegendGap;
  if (s == nullptr || handles.empty()) {
    // Without a selection, as with a tool in hand, the toolbar goes to the pane's left under the
    // legend. A selection that yields no handles has no place on screen to follow, so it gets a
    // spot near the middle.
    if (!st.selected) return {pane.left + 16, below_legend};
    return {(pane.left + pane.right) / 2 - 180, below_legend};
  }
  // Starting at opposite infinities lets the first usable handle set both ends of a range.
  float minx = INFINITY, maxx = -INFINITY, top = INFINITY, bottom = -INFINITY;
  for (const WorldPoint& h : handles) {
    const ScreenPoint p = world_to_screen(h, {pane.left, pane.top}, v);
    // Each axis is tested alone, so a handle with one unusable coordinate still counts with the
    // other. If no x is usable, minx + maxx is infinity minus infinity, which is NaN, and the
    // centre falls back to the pane's middle below.
    if (!std::isnan(p.x)) minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
    if (!std::isnan(p.y)) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  float cx = (minx + maxx) / 2;
  const float lo = pane.left + 90, hi = pane.right - 270;
  if (std::isfinite(lo) && std::isfinite(hi) && lo <= hi && std::isfinite(cx))
    cx = std::clamp(cx, lo, hi);
  else
    cx = (pane.left + pane.right) / 2;
  // Too little room between legend and drawing puts the toolbar underneath. With below_legend at
  // 60, a drawing from y 80 to 120 fails 80 >= 110 and gets y 136; one near the pane's foot is
  // held at 54 above the bottom. Otherwise the toolbar sits above, never higher than below_legend.
  const float y = top < below_legend + 50 ? std::min(bottom + 16, pane.bottom - 54) : std::max(top - 50, below_legend);
  return {cx - 110, y};
}

// Fills the current window with a title and four rows, each a small sample of the crosshair beside
// its name. It is meant to be called inside an open popup, since choosing a row closes the current
// one. The choice is written directly into the caller's theme.
void crosshair_style_menu(ui::Language lang, ui::ThemeColors& theme) {
  ImFont* font = ui::find_font(ui::FontFamily::Proportional, 11.5f);
  if (font == nullptr) font = ImGui::GetFont();
  float widest = 0;
  // Text keys 593 to 596 name the styles 0 to 3 in order, and the rows below build the same keys
  // as 593 + v. A style added to the enum needs its text at the matching place and both loops
  // extended.
  for (std::uint16_t k = 593; k <= 596; ++k)
    widest = std::max(widest, font->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, ui::tr(ui::TextKey{k}, lang).data()).x);
  const std::string title(ui::tr(ui::TextKey{592}, lang));
  // As wide as the widest name plus 44 points for the sample on the left and the dot on the right,
  // or as wide as the title plus 12 if that is more.
  const float width =
      std::max(std::ceil(widest + 26 + 18), font->CalcTextSizeA(9.0f, FLT_MAX, 0.0f, title.c_str()).x + 12);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImGui::Dummy(ImVec2(width, 2));
  ui::text_at_size(title, 9.0f, theme.text3);
  ImGui::Dummy(ImVec2(width, 3));
  const ImU32 hair = tcol(theme.crosshair);
  for (int v = 0; v < 4; ++v) {
    // Every row's button is called "style", so the row number has to be on the ID stack to tell
    // them apart.
    ImGui::PushID(v);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("style", ImVec2(width, 26));
    const bool hovered = ImGui::IsItemHovered();
    const bool sel = static_cast<int>(theme.crosshair_style) == v;
    if (sel)
      dl->AddRectFilled(p, ImVec2(p.x + width, p.y + 26), tcol(theme.bg2), 4.0f);
    else if (hovered) {
      ui::Color c = theme.bg2;
      c.a = 160;
      dl->AddRectFilled(p, ImVec2(p.x + width, p.y + 26), tcol(c), 4.0f);
    }
    const float cx = p.x + 14, cy = p.y + 13;
    if (v == 0 || v == 1) {
      // Two dashes on each axis: s = -8 draws from -8 to -4 and s = 0 draws from 0 to 4, measured
      // from the centre. Styles 0 and 1 share this dashed cross.
      for (float s = -8; s < 8; s += 8) {
        dl->AddLine(ImVec2(cx + s, cy), ImVec2(std::min(cx + s + 4, cx + 8), cy), hair, 1.0f);
        dl->AddLine(ImVec2(cx, cy + s), ImVec2(cx, std::min(cy + s + 4, cy + 8)), hair, 1.0f);
      }
    }
    // Style 1 adds a dot to the cross and style 2 is the dot alone. Style 3 is a ring in text3,
    // the one sample that does not take the crosshair's colour.
    if (v == 1) dl->AddCircleFilled(ImVec2(cx, cy), 2.5f, hair, 10);
    if (v == 2) dl->AddCircleFilled(ImVec2(cx, cy), 3.0f, hair, 10);
    if (v == 3) dl->AddCircle(ImVec2(cx, cy), 3.0f, tcol(theme.text3), 10, 1.0f);
    const ui::Color tc = sel ? theme.accent_h : hovered ? theme.text0 : theme.text1;
    const std::string_view label = ui::tr(ui::TextKey{static_cast<std::uint16_t>(593 + v)}, lang);
    const ImVec2 ts = font->CalcTextSizeA(11.5f, FLT_MAX, 0.0f, label.data(), label.data() + label.size());
    dl->AddText(font, 11.5f, ImVec2(p.x + 32, cy - ts.y / 2), tcol(tc), label.data(), label.data() + label.size());
    if (sel) dl->AddCircleFilled(ImVec2(p.x + width - 12, cy), 2.5f, tcol(theme.accent_h), 10);
    // Handled after the row is painted, so the old choice is still highlighted for the rest of
    // this frame.
    if (clicked) {
      theme.crosshair_style = static_cast<ui::CrosshairStyle>(v);
      ImGui::CloseCurrentPopup();
    }
    ImGui::PopID();
  }
  ImGui::Dummy(ImVec2(width, 2));
}

namespace {

// The toolbar's popups: bg2 with a border1 outline.
struct PopupColours {
  // Has to be created before BeginPopupEx, because a window takes its background and border from
  // the style stack when it begins.
  explicit PopupColours(const ui::ThemeColors& t) {
    ImGui::PushStyleColor(ImGuiCol_PopupBg, tcol(t.bg2));
    ImGui::PushStyleColor(ImGuiCol_Border, tcol(t.border1));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1.0f);
  }
  // Undoes exactly what the constructor pushed, one variable and two colours. Running at the end
  // of the scope, it also covers the early return of a popup that did not begin.
  ~PopupColours() {
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
  }
  // A copy would pop the style stack a second time and leave it unbalanced.
  PopupColours(const PopupColours&) = delete;
  PopupColours& operator=(const PopupColours&) = delete;
};

// Previews colours on the drawing while the pointer moves over the swatches. The colour from
// before is held in color_backup: a click drops the backup and so keeps the new colour, while
// closing in another way leaves it for the next call to restore. Example: on a red drawing,
// hovering blue shows blue, and Escape brings red back in the following frame.
void color_popup(ChartWindowState& w, ImGuiID id, const ImRect& button, const ui::ThemeColors& t) {
  DrawingState& st = w.drawings;
  DrawingUiState& ui_state = w.drawing_ui;
  // This branch runs on the frames when the popup is closed, so the function has to be called even
  // then.
  if (!is_open(id)) {
    if (ui_state.color_backup) {
      apply_drawing_color(st, *ui_state.color_backup);
      ui_state.color_backup.reset();
    }
    return;
  }
  // Taken once per opening, before a swatch can be hovered. Taken again on a later frame it would
  // save the previewed colour in place of the original.
  if (!ui_state.color_backup) ui_state.color_backup = selected_shape_color(st);
  ImGui::SetNextWindowPos(ImVec2(button.Min.x, button.Max.y + 4));
  const PopupColours colours(t);
  if (ImGui::BeginPopupEx(
          id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings)) {
    ui::text_at_size(ui::tr(ui::TextKey{1286}, ui::current_language(ImGui::GetCurrentContext())), 10.0f, t.text2);
    ImGui::Dummy(ImVec2(110, 4));
    int n = 0;
    for (const ColorRgba& c : drawing_color_swatches()) {
      ImGui::PushID(n);
      // Swatches 0 and 4 start a new row; the others continue the current one.
      if (n % 4 != 0) ImGui::SameLine(0, 4);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      const bool clicked = ImGui::InvisibleButton("sw", ImVec2(20, 20));
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddRectFilled(p, ImVec2(p.x + 20, p.y + 20), color_to_color32(c), 4.0f);
      dl->AddRect(p, ImVec2(p.x + 20, p.y + 20), tcol(t.border0), 4.0f);
      if (ImGui::IsItemHovered()) {
        // Preview only: w.drawings_changed stays untouched until a click.
        apply_drawing_color(st, c);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      }
      if (clicked) {
        apply_drawing_color(st, c);
        // Cleared before the popup closes, otherwise the next frame would take the choice for an
        // abandoned preview and undo it.
        ui_state.color_backup.reset();
        w.drawings_changed = true;
        ImGui::CloseCurrentPopup();
      }
      ImGui::PopID();
      ++n;
    }
    ImGui::EndPopup();
  }
}

// The drop-down button of a picker: transparent with a thin outline, filled while hovered,
// pressed or open. Drawn by hand so that the menu it opens keeps the GUI's normal style.
bool styled_menu_button(const char* id, const std::string& title, bool open, const ui::ThemeColors& t, ImRect& rect) {
  ImFont* font = ImGui::GetFont();
  const ImVec2 ts = font->CalcTextSizeA(10.5f, FLT_MAX, 0.0f, title.c_str());
  // Eight points of padding on either side of the text, and at least 24 high whatever the font
  // measures.
  const ImVec2 size(std::ceil(ts.x) + 16, std::max(24.0f, std::ceil(ts.y) + 4));
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id, size);
  const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
  rect = ImRect(p, ImVec2(p.x + size.x, p.y + size.y));
  // Through the style's alpha, so a disabled picker is drawn faded.
  auto faded = [](ui::Color c) { return ImGui::GetColorU32(ImGui::ColorConvertU32ToFloat4(tcol(c))); };
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Null means no fill, the look at rest. Open or held outranks hovered, so the button keeps its
  // pressed look while its menu is showing.
  const ui::Color* fill = open || held ? &t.bg3 : hovered ? &t.bg2 : nullptr;
  const ui::Color& outline = open ? t.accent : held || hovered ? t.border2 : t.border1;
  if (fill) dl->AddRectFilled(rect.Min, rect.Max, faded(*fill));
  dl->AddRect(rect.Min, rect.Max, faded(outline));
  dl->AddText(font, 10.5f, ImVec2(p.x + 8, p.y + (size.y - ts.y) / 2), faded(t.text1), title.c_str());
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked;
}

// One picker: its button, then its menu below it while open. Entries apply their value while
// the pointer rests on them and again on a click, which also closes the menu.
template <class Entry, class Apply>
void picker_menu(const char* id, const std::string& title, float min_width, std::span<const Entry> entries,
                 const Entry& current, Apply&& apply, ChartWindowState& w, const ui::ThemeColors& t) {
  // The ID depends on the window and its ID stack, so button and menu must be handled in the same
  // window. The toolbar's name contains the chart's id, which keeps the pickers of two charts
  // apart.
  const ImGuiID menu = ImGui::GetID(id);
  ImRect button;
  const bool clicked = styled_menu_button(id, title, is_open(menu), t, button);
  // IsItemHovered still refers to the picker's button, as styled_menu_button submits no item after
  // it. An item added in between would break this.
  toggle_popup(menu, ImGui::IsItemHovered(), clicked);
  if (!is_open(menu)) return;
  ImGui::SetNextWindowPos(ImVec2(button.Min.x, button.Max.y));
  // A lower limit for the width alone; the menu grows with its longest entry.
  ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, 0), ImVec2(FLT_MAX, FLT_MAX));
  if (!ImGui::BeginPopupEx(
          menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings))
    return;
  // The type of an entry needs a label and a value that can be compared with ==. Of `current` just
  // the value is read, which is why the callers pass an empty label.
  for (const Entry& e : entries) {
    const std::string label = e.label;
    // The click sets w.drawings_changed, the hover below does not. Unlike the colour popup, the
    // menu keeps no backup, so the value hovered last stays in place when the menu closes. As the
    // caller reads the style afresh each frame, the highlight follows the preview one frame later.
    if (ImGui::Selectable(label.c_str(), e.value == current.value)) {
      apply(e.value);
      w.drawings_changed = true;
    } else if (ImGui::IsItemHovered()) {
      apply(e.value);
    }
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  ImGui::EndPopup();
}

// Entry type for picker_menu; the label is what the menu lists and the value is what
// apply_drawing_dash receives.
struct DashEntry {
  const char* label;
  LineDash value;
};
// The value is an int so that it can be compared exactly with the rounded width of the drawing.
struct WidthEntry {
  const char* label;
  int value;
};

// Shows the selected drawing's dash and width where it has them, and the defaults otherwise. Each
// picker is enabled when the selection has that property or a drawing tool is active, so a
// selected drawing without a dash greys out the first picker while the Select tool is in hand.
void line_pickers(ChartWindowState& w, const ui::ThemeColors& t) {
  DrawingState& st = w.drawings;
  const Shape* sel = selected_shape(st);
  const std::optional<LineDash> sel_dash = sel ? shape_dash(*sel) : std::nullopt;
  const std::optional<float> sel_width = sel ? shape_width(*sel) : std::nullopt;
  const LineDash dash = sel_dash.value_or(st.default_line_style.dash);
  // A width of 1.6 reads "2px" and highlights that entry; a width of 6 reads "6px" with no entry
  // highlighted.
  const int width = rounded_width(sel_width.value_or(st.default_line_style.width));
  const bool tool_mode = st.tool != kSelectTool;
  static constexpr DashEntry kDashes[] = {
      {"Solid", LineDash::Solid}, {"Dashed", LineDash::Dashed}, {"Dotted", LineDash::Dotted}};
  static constexpr WidthEntry kWidths[] = {{"1px", 1}, {"2px", 2}, {"3px", 3}, {"4px", 4}};

  ImGui::BeginDisabled(!(sel_dash || tool_mode));
  picker_menu<DashEntry>(
      "dash_menu", std::string(dash_name(dash)) + "  \xE2\x96\xBC", 80.0f, kDashes, DashEntry{"", dash},
      [&](LineDash d) { apply_drawing_dash(st, d); }, w, t);
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(!(sel_width || tool_mode));
  picker_menu<WidthEntry>(
      "width_menu", std::to_string(width) + "px  \xE2\x96\xBC", 70.0f, kWidths, WidthEntry{"", width},
      [&](int px) { apply_drawing_width(st, static_cast<float>(px)); }, w, t);
  ImGui::EndDisabled();
}

// Adds a text field, and for text labels a size field, behind the pickers. When selected_text
// yields nothing it returns before the separator, so no gap is left in the toolbar.
void text_editor(ChartWindowState& w) {
  DrawingState& st = w.drawings;
  const std::optional<std::string> text = selected_text(st);
  if (!text) return;
  separator_v();
  char buf[256];
  // At most 255 bytes, leaving the last place for the terminator that InputText needs.
  const std::size_t n = std::min(text->size(), sizeof buf - 1);
  std::copy_n(text->data(), n, buf);
  buf[n] = '\0';
  ImGui::SetNextItemWidth(140);
  if (ImGui::InputTextWithHint("##drawing_text", "Drawing text", buf, sizeof buf)) {
    set_drawing_text(st, buf);
    w.drawings_changed = true;
  }
  const Shape* sel = selected_shape(st);
  auto* label = sel ? std::get_if<TextLabel>(const_cast<Shape*>(sel)) : nullptr;
  // The size field needs a selected TextLabel, or tool 42 with nothing selected. In the second
  // case just st.font_size is written.
  if (label || (sel == nullptr && st.tool == 42)) {
    ImGui::SameLine();
    int size = rounded_width(label ? label->font_size : st.font_size);
    ImGui::SetNextItemWidth(60);
    if (ImGui::DragInt("##font_size", &size, 0.2f, 8, 48, "%d pt")) {
      // DragInt's limits hold while dragging, but a number typed into the field can go past them,
      // so the value is limited to 8 to 48 again before it is stored.
      const float f = std::clamp(static_cast<float>(size), 8.0f, 48.0f);
      st.font_size = f;
      if (label) label->font_size = f;
      w.drawings_changed = true;
    }
  }
}

// A toggle with three looks: accent fill, outline and icon while on, a bg2 fill while off and
// hovered, and the bare icon otherwise. The state changes after painting, so the new look appears
// in the next frame.
void magnet_switch(DrawingState& st, const ui::ThemeColors& t) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("magnet", ImVec2(28, 28));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + 28, p.y + 28);
  ui::Color tint = hovered ? t.text1 : t.text2;
  if (st.magnet) {
    ui::Color f = t.accent;
    f.a = 28;
    dl->AddRectFilled(p, q, tcol(f), 5.0f);
    ui::Color o = t.accent;
    o.a = 120;
    dl->AddRect(ImVec2(p.x + 0.5f, p.y + 0.5f), ImVec2(q.x - 0.5f, q.y - 0.5f), tcol(o), 5.0f);
    tint = t.accent;
  } else if (hovered) {
    dl->AddRectFilled(p, q, tcol(t.bg2), 5.0f);
  }
  ui::paint_icon(dl, ImVec2(p.x + 6, p.y + 6), ImVec2(q.x - 6, q.y - 6), Icon::Magnet, tint);
  if (hovered) {
    ImGui::SetTooltip("%s", st.magnet ? "Magnet ON \xE2\x80\x94 click to disable"
                                      : "Magnet OFF \xE2\x80\x94 click to snap to candles");
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  if (clicked) set_magnet(st, !st.magnet);
}

// Offers the rows that suit the selection: the label switch and the opacity slider appear when
// their getters return a value, and "Reset style" is there in every case.
void settings_popup(ChartWindowState& w, ImGuiID id, const ImRect& button, const ui::ThemeColors& t) {
  if (!is_open(id)) return;
  DrawingState& st = w.drawings;
  ImGui::SetNextWindowPos(ImVec2(button.Min.x, button.Max.y + 4));
  const PopupColours colours(t);
  if (!ImGui::BeginPopupEx(
          id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings))
    return;
  // An empty item that keeps the popup at least 190 wide even when the optional rows are absent.
  ImGui::Dummy(ImVec2(190, 0));
  ui::text_at_size(ui::tr(ui::TextKey{1287}, ui::current_language(ImGui::GetCurrentContext())), 10.5f, t.text2);
  ImGui::Dummy(ImVec2(0, 4));
  if (std::optional<bool> show = selected_show_label(st)) {
    bool v = *show;
    if (settings::toggle_switch(t, "show_labels", v)) {
      if (Shape* s = selected_mut(st)) set_shape_show_label(*s, v);
      w.drawings_changed = true;
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Show labels");
  }
  if (std::optional<float> alpha = selected_fill_alpha(st)) {
    float v = *alpha;
    // AlwaysClamp also limits numbers typed into the slider, so the opacity passed on stays
    // between 0 and 1.
    if (ImGui::SliderFloat("Fill opacity", &v, 0.0f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp)) {
      apply_drawing_fill_alpha(st, v);
      w.drawings_changed = true;
    }
  }
  if (ImGui::Button("Reset style")) {
    reset_selected_style(st);
    w.drawings_changed = true;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Runs each frame in one of three modes. With a drawing selected it shows the drawing's buttons,
// with a tool in hand and the toolbar enabled it shows a close button instead, and otherwise it
// clears its placement state and draws nothing. A selection outranks the tool.
void floating_toolbar(ChartWindowState& w, const Rect& plot, std::uint32_t chart_id, const ui::ThemeColors& t) {
  DrawingState& st = w.drawings;
  DrawingUiState& u = w.drawing_ui;
  // The id alone is not enough: it may outlast its drawing, and the selection branch further down
  // relies on a drawing being there.
  const bool selection_mode = st.selected && find_shape(st, *st.selected) != nullptr;
  const bool tool_mode = !selection_mode && u.drawing_toolbar_enabled && st.tool != kSelectTool;
  if (!selection_mode && !tool_mode) {
    // The press that closed the colour popup also ended the selection: the colour from before
    // the popup goes back to the defaults and to the drawing the toolbar stood at.
    if (u.color_backup) {
      // The exchange empties the backup while reading it, so the restore happens once.
      const ColorRgba c = *std::exchange(u.color_backup, std::nullopt);
      st.default_line_style.color = c;
      st.default_shape_style.line.color = c;
      // Looks up toolbar_target because st.selected no longer names the drawing at this point.
      // This must come before the resets below, which forget the target.
      if (Shape* s = u.toolbar_target ? find_shape(st, *u.toolbar_target) : nullptr) {
        set_shape_color(*s, c);
        mark_drawings_changed(st);
      }
    }
    // Rectangles of things no longer on screen must not remain, or later hit tests would still
    // find them there.
    u.floating_toolbar_rect.reset();
    u.toolbar_tree_button.reset();
    u.toolbar_target.reset();
    u.toolbar_pos.reset();  // shown again, the toolbar is placed afresh
    return;
  }
  if (selection_mode && u.toolbar_target != st.selected) {
    u.toolbar_pos.reset();  // a new drawing: place the toolbar next to it
    u.toolbar_target = st.selected;
  }
  const float legend_h = legend_height(w.view);
  // Once placed, the toolbar keeps its position and does not follow the drawing as the chart
  // scrolls. Only a missing toolbar_pos asks for a new place.
  Point pos = u.toolbar_pos.value_or(floating_toolbar_position(st, plot, w.view.viewport, legend_h));
  // In a plot from 0 to 1000 the left edge may lie between 4 and 376. In a plot narrower than 628
  // the range is empty and the toolbar stays 4 points from the left, running out to the right.
  pos.x = clamp_into(pos.x, plot.left + 4, plot.right - kToolbarWidth - 4);
  // Never over the legend, however many rows it has this frame.
  pos.y = clamp_into(pos.y, plot.top + legend_h + kToolbarLegendGap, plot.bottom - kToolbarHeight - 4);
  // The clamped value is stored, so a plot that shrinks and grows again does not bring back the
  // earlier place.
  u.toolbar_pos = pos;

  char name[64];
  std::snprintf(name, sizeof name, "##drawing_toolbar_%u", chart_id);
  // Set on every frame, so toolbar_pos alone decides where the window is. NoMove below keeps ImGui
  // from dragging it; the grip does that instead.
  ImGui::SetNextWindowPos(ImVec2(pos.x, pos.y));
  // Four variables and two colours are pushed here; the pops after End must match these counts
  // when one is added.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 4));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, tcol(t.bg1));
  ImGui::PushStyleColor(ImGuiCol_Border, tcol(t.border1));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  if (ImGui::Begin(name, nullptr, flags)) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // 1: colour
    const ImVec2 cp = ImGui::GetCursorScreenPos();
    const ImGuiID color_id = chart_popup_id(chart_id, "drawing_color");
    const bool color_clicked = ImGui::InvisibleButton("color", ImVec2(26, 26));
    // Has to follow the button directly, since it asks for the hover state of the last item.
    toggle_popup(color_id, ImGui::IsItemHovered(), color_clicked);
    if (ImGui::IsItemHovered()) dl->AddRectFilled(cp, ImVec2(cp.x + 26, cp.y + 26), tcol(t.bg3), 4.0f);
    ColorRgba swatch = selected_shape_color(st);
    // Opaque for the display only: a drawing with a very transparent colour would otherwise show
    // an almost empty swatch.
    swatch[3] = 1.0f;
    dl->AddRectFilled(ImVec2(cp.x + 5, cp.y + 5), ImVec2(cp.x + 21, cp.y + 21), color_to_color32(swatch), 3.0f);
    dl->AddRect(ImVec2(cp.x + 5, cp.y + 5), ImVec2(cp.x + 21, cp.y + 21), tcol(t.border1), 3.0f);
    // Called whether the popup is open or not, because the closed call is what restores a colour
    // that was previewed but not chosen. It comes after toggle_popup, so the backup is taken in
    // the same frame the popup opens.
    color_popup(w, color_id, ImRect(cp, ImVec2(cp.x + 26, cp.y + 26)), t);
    separator_v();
    line_pickers(w, t);
    ImGui::SameLine();
    text_editor(w);
    separator_v();
    magnet_switch(st, t);
    ImGui::SameLine();
    const ImGuiID settings_id = chart_popup_id(chart_id, "drawing_settings");
    const IconButton settings = toolbar_icon_button("settings", Icon::Settings, "Drawing settings", t);
    toggle_popup(settings_id, settings.hovered, settings.clicked);
    settings_popup(w, settings_id, settings.rect, t);
    if (tool_mode) {
      ImGui::SameLine();
      if (toolbar_icon_button("close", Icon::Close, "Close drawing toolbar", t).clicked) {
        // Both are changed together: the toolbar goes away and the pointer selects again instead
        // of drawing on. The next frame then finds neither mode and clears the placement.
        u.drawing_toolbar_enabled = false;
        st.tool = kSelectTool;
      }
      // There is no tree button in this mode, so its old rectangle must not shield that spot from
      // the press that closes the tree.
      u.toolbar_tree_button.reset();
    } else {
      // Dereferenced without a test because this branch means selection_mode, checked at the top.
      // The id is copied, as the delete button at the end may clear the selection.
      const ShapeId id = *st.selected;
      const bool locked = st.locked_ids.contains(id), hidden = st.hidden_ids.contains(id);
      ImGui::SameLine();
      // The lock icon shows what a click will do, whereas the eye next to it shows the present
      // state.
      if (toolbar_icon_button("lock", locked ? Icon::Unlock : Icon::Lock, locked ? "Unlock drawing" : "Lock drawing", t)
              .clicked) {
        toggle_drawing_locked(st, id);
        w.drawings_changed = true;
      }
      ImGui::SameLine();
      if (toolbar_icon_button("hide", hidden ? Icon::EyeOff : Icon::Eye, hidden ? "Show drawing" : "Hide drawing", t)
              .clicked) {
        toggle_drawing_hidden(st, id);
        w.drawings_changed = true;
      }
      ImGui::SameLine();
      const IconButton tree = toolbar_icon_button("tree", Icon::ObjectTree, "Object Tree", t);
      if (tree.clicked) u.object_tree_open = !u.object_tree_open;
      // Kept in screen coordinates for object_tree, which runs later in the frame and must not
      // treat a press on this button as one outside the tree.
      u.toolbar_tree_button = Rect{tree.rect.Min.x, tree.rect.Min.y, tree.rect.Max.x, tree.rect.Max.y};
      separator_v();
      if (toolbar_icon_button("delete", Icon::Delete, "Delete  Del", t, true).clicked) {
        delete_selected_drawing(st);
        w.drawings_changed = true;
      }
    }
    separator_v();
    // Grip: drags the toolbar.
    const ImVec2 gp = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("grip", ImVec2(16, 26));
    if (ImGui::IsItemHovered())
      dl->AddRectFilled(ImVec2(gp.x - 2, gp.y - 2), ImVec2(gp.x + 18, gp.y + 28), tcol(t.bg3), 4.0f);
    // The threshold of 0 lets the toolbar follow from the first movement; ImGui's default would
    // make it wait for a few pixels.
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(0, 0.0f)) {
      // While dragged the toolbar may reach further right; the next frame's clamp pulls it back.
      const ImVec2 d = ImGui::GetIO().MouseDelta;
      // Upwards the drag may also go over the legend, to 4 points below the plot's top, until the
      // next frame moves the toolbar under the legend again.
      u.toolbar_pos = Point{clamp_into(pos.x + d.x, plot.left + 4, plot.right - 420 - 4),
                            clamp_into(pos.y + d.y, plot.top + 4, plot.bottom - kToolbarHeight - 4)};
    }
    ui::Color grip = t.text3;
    grip.a = 180;
    ui::paint_icon(dl, ImVec2(gp.x + 2, gp.y + 4), ImVec2(gp.x + 14, gp.y + 22), Icon::DragHandle, grip);
    const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
    // The rectangle as drawn in this frame, from the window's real size and not from kToolbarWidth
    // and kToolbarHeight.
    u.floating_toolbar_rect = Rect{wp.x, wp.y, wp.x + ws.x, wp.y + ws.y};
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
}

constexpr float kTreeWidth = 260, kTreeRowH = 26;

// The tree's icon buttons: bg3 behind the icon in every state (corner 4), the icon 4 in from
// each side, bear for the two delete icons and text1 for the others.
bool tree_icon_button(const char* id, ImVec2 at, float n, Icon icon, const char* hint, const ui::ThemeColors& t) {
  ImGui::SetCursorScreenPos(at);
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(n, n));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(at, ImVec2(at.x + n, at.y + n), tcol(t.bg3), 4.0f);
  const bool danger = icon == Icon::Trash || icon == Icon::Delete;
  ui::paint_icon(dl, ImVec2(at.x + 4, at.y + 4), ImVec2(at.x + n - 4, at.y + n - 4), icon, danger ? t.bear : t.text1);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hint);
  return clicked;
}

// Prints the text with the given key as a small bold section title and leaves a little space below
// it.
void tree_heading(std::uint16_t key, ui::Language lang, const ui::ThemeColors& t) {
  ui::text_at_size(ui::tr(ui::TextKey{key}, lang), 9.5f, t.text3, ui::FontFamily::Bold);
  ImGui::Dummy(ImVec2(0, 3));
}

// A row's label at size 11 from `x` to `right`, centred in the row at `y`, cut with "…".
void tree_row_label(ImVec2 at, float right, std::string_view text, ui::Color color) {
  // The available width is held at zero or more, since in a very narrow row the right end lies
  // left of the start. The text is painted directly, without an item, so it does not move the
  // layout.
  const std::string fitted = ui::fit_text(text, std::max(right - at.x, 0.0f), 11.0f);
  const float h = ui::measure_text(fitted, 11.0f).y;
  ui::paint_text(ImGui::GetWindowDrawList(), ImVec2(at.x, at.y + (kTreeRowH - h) / 2), fitted, 11.0f, color);
}

// Where a row's controls go: the visibility button at its left, two small buttons at its right
// end (the outer one first), the label between.
struct TreeRow {
  ImVec2 p;
  float w;
  ImVec2 vis() const { return {p.x, p.y + 3}; }
  ImVec2 outer() const { return {p.x + w - 18, p.y + 4}; }
  ImVec2 inner() const { return {p.x + w - 18 - 3 - 18, p.y + 4}; }
  float label_right() const { return inner().x - 3; }
  // Tested by rectangle because the highlight is painted before the row's own item exists. It
  // stays true over the row's buttons, and the window test keeps it off while another window
  // covers the list.
  bool hovered() const {
    return ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(p, ImVec2(p.x + w, p.y + kTreeRowH));
  }
};

// The chart's indicators: show or hide, open their settings in the indicator modal, remove.
// A click on the row itself does nothing; the actions are taken after the last row.
void object_tree_indicators(ChartWindowState& w, ui::Language lang, const ui::ThemeColors& t) {
  // A reference to the live list, so the test for open_settings after the actions sees the list as
  // they left it.
  const std::vector<state::ChartIndicator>& list = w.view.layout.indicators;
  if (list.empty()) return;
  tree_heading(1289, lang, t);
  indicator_menu::IndicatorModalActions acts;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const state::ChartIndicator& ind = list[i];
    // The buttons have the same names in every row; the index tells them apart.
    ImGui::PushID(static_cast<int>(i));
    const TreeRow row{ImGui::GetCursorScreenPos(), ImGui::GetContentRegionAvail().x};
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (row.hovered()) dl->AddRectFilled(row.p, ImVec2(row.p.x + row.w, row.p.y + kTreeRowH), tcol(t.bg3), 3.0f);
    if (tree_icon_button("vis", row.vis(), 20, ind.visible ? Icon::Eye : Icon::EyeOff, ind.visible ? "Hide" : "Show",
                         t))
      acts.toggle_visibility = ind.id;
    dl->AddCircleFilled(ImVec2(row.p.x + 23 + 4, row.p.y + kTreeRowH / 2), 3.0f,
                        IM_COL32(ind.color[0], ind.color[1], ind.color[2], 255));
    tree_row_label(ImVec2(row.p.x + 23 + 8 + 3, row.p.y), row.label_right(),
                   indicator_menu::indicator_short_label(ind.params), ind.visible ? t.text1 : t.text3);
    if (tree_icon_button("remove", row.outer(), 18, Icon::Trash, "Remove", t)) acts.remove_indicator = ind.id;
    if (tree_icon_button("settings", row.inner(), 18, Icon::Settings, "Settings", t)) acts.open_settings = ind.id;
    // Back to the row's start, so that the item of full size moves the layout down by one row,
    // wherever the small buttons left the cursor.
    ImGui::SetCursorScreenPos(row.p);
    ImGui::Dummy(ImVec2(row.w, kTreeRowH));  // hover only: a click on the row does nothing
    ImGui::PopID();
  }
  // Copied out before the actions are applied, so the id is still at hand afterwards whatever
  // happens to `acts`.
  const std::optional<std::uint32_t> settings = acts.open_settings;
  if (acts.open_settings || acts.toggle_visibility || acts.remove_indicator)
    indicator_menu::apply_indicator_modal_actions(w, acts);
  // The id is looked up again because the actions above may have changed the list; settings are
  // opened for an indicator that is still in it.
  if (settings && std::any_of(list.begin(), list.end(), [&](const auto& i) { return i.id == *settings; })) {
    w.view.pane_ui.settings_indicator = *settings;
    w.menus.indicator_picker_open = true;
  }
  ImGui::Dummy(ImVec2(0, 6));
}

// Lists the drawings in the order of st.shapes and gathers the clicks as ids, which are carried
// out after the loop. With no drawings it prints a note and returns, so the clear button does not
// appear either.
void object_tree_drawings(ChartWindowState& w, ui::Language lang, const ui::ThemeColors& t) {
  DrawingState& st = w.drawings;
  tree_heading(1290, lang, t);
  if (st.shapes.empty()) {
    ui::text_at_size(ui::tr(ui::TextKey{1291}, lang), 10.5f, t.text2, ui::FontFamily::Italic);
    return;
  }
  const bool dark = ui::is_dark(t);
  // Ids instead of indices, since deleting a drawing shifts the positions of those behind it.
  // Changing the list inside the loop would also leave `s` dangling.
  std::optional<ShapeId> toggle_hidden, toggle_locked, remove, select;
  for (std::size_t i = 0; i < st.shapes.size(); ++i) {
    const Shape& s = st.shapes[i];
    const ShapeId id = shape_id(s);
    ImGui::PushID(static_cast<int>(i));
    // Read once per row before its buttons, so icon, hint and label colour agree within the frame.
    const bool hidden = st.hidden_ids.contains(id), locked = st.locked_ids.contains(id), selected = st.selected == id;
    const TreeRow row{ImGui::GetCursorScreenPos(), ImGui::GetContentRegionAvail().x};
    const ImVec2 end(row.p.x + row.w, row.p.y + kTreeRowH);
    if (selected)
      ImGui::GetWindowDrawList()->AddRectFilled(row.p, end, tcol(t.bg3), 3.0f);
    else if (row.hovered())
      ImGui::GetWindowDrawList()->AddRectFilled(row.p, end, dark ? IM_COL32(255, 255, 255, 6) : IM_COL32(0, 0, 0, 6),
                                                3.0f);
    if (tree_icon_button("vis", row.vis(), 20, hidden ? Icon::EyeOff : Icon::Eye, hidden ? "Show" : "Hide", t))
      toggle_hidden = id;
    tree_row_label(ImVec2(row.p.x + 20 + 3, row.p.y), row.label_right(),
                   drawing_display_name(s, symbol_tick_decimals(w.view.symbol)),
                   selected ? t.accent_h
                   : hidden ? t.text3
                            : t.text1);
    if (tree_icon_button("del", row.outer(), 18, Icon::Trash, "Delete", t)) remove = id;
    if (tree_icon_button("lock", row.inner(), 18, locked ? Icon::Lock : Icon::Unlock, locked ? "Unlock" : "Lock", t))
      toggle_locked = id;
    // Submitted after its buttons, the row takes only the clicks that miss them.
    ImGui::SetCursorScreenPos(row.p);
    if (ImGui::InvisibleButton("row", ImVec2(row.w, kTreeRowH))) select = id;
    ImGui::PopID();
  }
  // Applied after the list so that the rows stay stable within the frame.
  if (remove) delete_drawing(st, *remove);  // undoable like any delete
  // Checked again because a deletion may just have run. Picking a row also returns to the Select
  // tool, so that the next press on the chart does not start a new drawing.
  if (select && find_shape(st, *select) != nullptr) {
    st.selected = *select;
    st.tool = kSelectTool;
  }
  if (toggle_hidden) toggle_drawing_hidden(st, *toggle_hidden);
  if (toggle_locked) toggle_drawing_locked(st, *toggle_locked);
  // Selecting a row is left out: it changes what is selected and not the drawings themselves.
  if (toggle_hidden || toggle_locked || remove) w.drawings_changed = true;
  ImGui::Dummy(ImVec2(0, 4));
  // Transparent in all three states and without a border, the button reads as plain bear-coloured
  // text. The four colours and the variable are popped right after it.
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, tcol(t.bear));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  bool clear = false;
  {
    // The scope ends with this block, so the smaller font applies to the clear button alone.
    const ui::FontScope font(10.5f);
    clear = ImGui::Button(ui::tr(ui::TextKey{1292}, lang).data());
  }
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(4);
  if (clear) {
    clear_all_drawings(st);
    w.drawings_changed = true;
  }
}

// The header row: the title and the close button; dragging the row moves the window, kept
// 8 points inside the screen's top left and its full width and height H inside the rest.
void object_tree_header(ChartWindowState& w, ImVec2 pos, float width, float h, ui::Language lang,
                        const ui::ThemeColors& t) {
  DrawingUiState& u = w.drawing_ui;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  constexpr float kRowH = 18;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const std::string_view title = ui::tr(ui::TextKey{1288}, lang);
  ui::paint_text(dl, ImVec2(p.x, p.y + (kRowH - ui::measure_text(title, 12.0f).y) / 2), title, 12.0f, t.text0);
  const ImVec2 close(p.x + width - kRowH, p.y);
  ImGui::SetCursorScreenPos(close);
  if (ImGui::InvisibleButton("close", ImVec2(kRowH, kRowH))) u.object_tree_open = false;
  const bool close_hovered = ImGui::IsItemHovered();
  if (close_hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ui::paint_icon(dl, ImVec2(close.x + 2, close.y + 2), ImVec2(close.x + kRowH - 2, close.y + kRowH - 2), Icon::Close,
                 close_hovered ? t.text0 : t.text2);
  ImGui::SetCursorScreenPos(p);
  ImGui::InvisibleButton("header", ImVec2(width, kRowH));
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
  // The pointer over the close button does not move the window, even though the strip extends
  // beneath it.
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(0, 0.0f) && !close_hovered) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    // On a 1920 by 1080 screen at the origin with h at 520, the left edge may go from 8 to 1660
    // and the top from 8 to 560. The full h is used even while the list is shorter, which leaves
    // room for it to grow.
    u.object_tree_pos = Point{clamp_into(pos.x + d.x, vp->Pos.x + 8, vp->Pos.x + vp->Size.x - kTreeWidth),
                              clamp_into(pos.y + d.y, vp->Pos.y + 8, vp->Pos.y + vp->Size.y - h)};
  }
}

// Draws a shadow window and then the tree window above it, at a position that stays relative to
// the screen's right edge until the user drags it. It also closes itself on a press elsewhere.
void object_tree(ChartWindowState& w, std::uint32_t chart_id, const ui::ThemeColors& t) {
  DrawingUiState& u = w.drawing_ui;
  if (!u.object_tree_open) return;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // 55 percent of the screen's height within 240 to 520: 1080 gives 594 and so 520, 800 gives 440,
  // and 400 gives 220 and so 240.
  const float h = std::clamp(0.55f * vp->Size.y, 240.0f, 520.0f);
  const Point pos = u.object_tree_pos.value_or(Point{vp->Pos.x + vp->Size.x - 288, vp->Pos.y + 40});
  char name[80];
  std::snprintf(name, sizeof name, "##object_tree_%u", chart_id);
  // Taken while the buffer holds this name; it is overwritten twice below. The ID serves as the
  // key for the stored content height.
  const ImGuiID id = ImHashStr(name);
  // The list area shrinks to its content (measured in the frame before) up to H.
  ImGuiStorage* store = ImGui::GetStateStorage();
  // On the first frame nothing is stored and the list gets the full h. The pointer to the storage
  // is fetched before the windows below begin, so the write near the end goes to the same storage
  // as this read.
  const float list_h = std::min(h, store->GetFloat(id, h));
  // Padding of 7 above and below a row of 18, which makes 32. The row height must agree with kRowH
  // in object_tree_header.
  constexpr float kHeaderH = 7 + 18 + 7;
  const ImVec2 tree_min(pos.x, pos.y), tree_max(pos.x + kTreeWidth, pos.y + kHeaderH + list_h);

  // The shadow has a window of its own right below the tree's, so it also lies over the panels
  // the tree covers; it takes no input.
  constexpr float kBlur = 16.0f, kDrop = 4.0f;
  // Grown by the blur on every side and moved down by the drop: a tree 260 wide gets a shadow
  // window 292 wide, starting 16 to its left and 12 above it.
  ImGui::SetNextWindowPos(ImVec2(tree_min.x - kBlur, tree_min.y + kDrop - kBlur), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(tree_max.x - tree_min.x + 2 * kBlur, tree_max.y - tree_min.y + 2 * kBlur),
                           ImGuiCond_Always);
  std::snprintf(name, sizeof name, "##object_tree_shadow_%u", chart_id);
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  // Raised first, and the tree after it. This order on every frame keeps the shadow directly under
  // the tree; the other way round it would darken the tree.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ui::paint_shadow(ImGui::GetWindowDrawList(), tree_min, tree_max, ImVec2(0, kDrop), kBlur, ui::Color{0, 0, 0, 100},
                   6.0f, true);
  ImGui::End();

  std::snprintf(name, sizeof name, "###object_tree_%u", chart_id);
  ImGui::SetNextWindowPos(tree_min, ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(tree_max.x - tree_min.x, tree_max.y - tree_min.y), ImGuiCond_Always);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, tcol(t.bg2));
  ImGui::PushStyleColor(ImGuiCol_Border, tcol(t.border1));
  // The list is a child window; with a transparent background it shows the bg2 of the tree.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const bool shown = ImGui::Begin(
      name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  if (shown) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(tree_min, ImVec2(tree_max.x, tree_min.y + kHeaderH), tcol(t.bg1));
    ImGui::SetCursorScreenPos(ImVec2(tree_min.x + 10, tree_min.y + 7));
    object_tree_header(w, tree_min, kTreeWidth - 20, h, lang, t);
    ImGui::SetCursorScreenPos(ImVec2(tree_min.x, tree_min.y + kHeaderH));
    // The window itself has no padding so that the header fill reaches its edges; the list gets 8
    // points for itself. The child has no border, and ImGui drops the padding of such children
    // unless AlwaysUseWindowPadding is given.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
    ImGui::BeginChild("##object_tree_list", ImVec2(kTreeWidth, list_h), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    object_tree_indicators(w, lang, t);
    object_tree_drawings(w, lang, t);
    const ImGuiWindow* list = ImGui::GetCurrentWindow();
    // Measured from the top of the content as if not scrolled, plus the bottom padding, so
    // scrolling does not change the result. With Pos.y 100 and the lowest item at 400 it is 308;
    // scrolled by 50 the item lies at 350 and the sum is again 308. It must be read before
    // EndChild, while the list is the current window.
    const float content_h = list->DC.CursorMaxPos.y - (list->Pos.y - list->Scroll.y) + 8;
    ImGui::EndChild();
    ImGui::PopStyleVar();
    store->SetFloat(id, content_h);
    // A press outside the window and both Object Tree buttons closes it.
    const ImGuiIO& io = ImGui::GetIO();
    const Point m{io.MousePos.x, io.MousePos.y};
    const Rect win{tree_min.x, tree_min.y, tree_max.x, tree_max.y};
    // The toolbar's tree button is left out because it toggles on release: if the press closed the
    // tree, the release would open it again. The rectangle is that of the tree without its shadow,
    // so a press on the shadow closes it.
    if (io.MouseClicked[0] && !win.contains(m) && !(u.sidebar_tree_button && u.sidebar_tree_button->contains(m)) &&
        !(u.toolbar_tree_button && u.toolbar_tree_button->contains(m)))
      u.object_tree_open = false;
  }
  // End and the pops run even when Begin returned false, since ImGui wants every Begin matched.
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(3);
}

}  // namespace

// The order matters: the toolbar may toggle object_tree_open and renews its button's rectangle,
// and the tree then uses both in the same frame.
void drawing_windows(ChartWindowState& w, const Rect& plot, std::uint32_t chart_id, const ui::ThemeColors& theme) {
  floating_toolbar(w, plot, chart_id, theme);
  object_tree(w, chart_id, theme);
}

}  // namespace korvane::chart::drawing_tools
