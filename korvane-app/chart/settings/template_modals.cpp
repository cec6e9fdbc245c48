/*
 * Draws the two template dialogs as floating ImGui windows over a chart. Each window function
 * takes its own size from the previous frame, places itself with template_window_origin, opens
 * through begin_template_window and then runs its modal body. The bodies change only w.menus: text
 * inputs, open flags and the save, rename and delete requests, so no template is altered here.
 * Button sizes come from one helper, which lets a row be laid out before its buttons are drawn.
 */
#include "korvane-app/chart/settings/template_modals.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/settings/study_rows.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart::settings {

namespace {

std::string tmpl_text(std::uint16_t key, ui::Language lang) { return std::string(ui::tr(ui::TextKey{key}, lang)); }

// Passing false turns key repeat off, so a held key counts once, in the frame it goes down.
bool tmpl_key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }
bool tmpl_enter_pressed() { return tmpl_key_pressed(ImGuiKey_Enter) || tmpl_key_pressed(ImGuiKey_KeyPadEnter); }

// The text plus 20 by 8 points of padding, but never below min_size: with a minimum width of 70, a
// 30-point label gives 70 and a 64-point label gives 84. Callers that lay out a row ahead must
// pass the same label, text size and minimum as they give to tmpl_filled_button.
ImVec2 tmpl_button_size(std::string_view label, float text_size, ImVec2 min_size,
                        ui::FontFamily family = ui::FontFamily::Proportional) {
  const ImVec2 t = ui::measure_text(label, text_size, family);
  return ImVec2(std::max(min_size.x, t.x + 20.0f), std::max(min_size.y, t.y + 8.0f));
}

// A filled, rounded button with its label centred; a disabled one draws dimmed and never clicks.
bool tmpl_filled_button(std::string_view label, float text_size, ui::Color fill, ui::Color ink, float rounding,
                        ImVec2 min_size, bool enabled = true, ui::FontFamily family = ui::FontFamily::Proportional) {
  const ImVec2 t = ui::measure_text(label, text_size, family);
  const ImVec2 size = tmpl_button_size(label, text_size, min_size, family);
  // The label doubles as the ImGui id, so two buttons with equal labels need different id scopes
  // around them.
  const std::string id(label);
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::InvisibleButton(id.c_str(), size);
  if (!enabled) ImGui::EndDisabled();
  note_study_item("button:" + id);
  const bool hovered = enabled && ImGui::IsItemHovered();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ui::Color f = enabled ? fill : kit::fade(fill, 0.45f);
  dl->AddRectFilled(a, b, ui::im(f), rounding);
  if (hovered) dl->AddRect(a, b, IM_COL32(255, 255, 255, 40), rounding, 0, 1.0f);
  ui::paint_text(dl, ImVec2((a.x + b.x - t.x) * 0.5f, (a.y + b.y - t.y) * 0.5f), label, text_size,
                 enabled ? ink : kit::fade(ink, 0.6f), family);
  return clicked && enabled;
}

// The frame every template dialog window shares: bg2, 1-point border1, corner radius 8, a soft
// shadow below, placed at `top_left`.
bool begin_template_window(const char* id, const ui::ThemeColors& theme, ImVec2 top_left, float padding) {
  // The shadow goes into the window drawn below this one (the chart's), so it lies behind.
  ImDrawList* behind = ImGui::GetCurrentContext()->CurrentWindow ? ImGui::GetWindowDrawList() : nullptr;
  ImGui::SetNextWindowPos(top_left);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::im(theme.bg2));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(theme.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(padding, padding));
  // Begin makes the new window current, which is why the draw list for the shadow had to be
  // fetched before it. The window sizes itself to its content, so its final size is not known when
  // the position is chosen. Callers must call End whatever this returns.
  const bool open = ImGui::Begin(id, nullptr,
                                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  // Begin has already taken these values for the window, so they are popped at once and do not
  // leak into child windows or controls in the body. The counts must match the pushes above.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  // Repeated every frame, so the dialog stays in front even after another window has been clicked.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // Offset (0, 8), blur 20, black at alpha 120, as five widening layers.
  if (behind != nullptr) {
    // Read after Begin, so the rectangle already has this frame's position.
    const ImRect r = ImGui::GetCurrentWindow()->Rect();
    ui::paint_shadow(behind, r.Min, r.Max, ImVec2(0, 8), 20.0f, ui::Color{0, 0, 0, 120}, 8.0f, true);
  }
  return open;
}

}  // namespace

void save_template_modal(ChartWindowState& w, const ui::ThemeColors& th, std::span<const TemplateRef> templates,
                         std::uint32_t chart_id) {
  toolbar::ChartMenusState& m = w.menus;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  constexpr float kWidth = 300.0f;
  // An empty item of full width, which keeps the auto-sized window from shrinking to its widest
  // label.
  ImGui::Dummy(ImVec2(kWidth, 0.0f));
  ui::text_at_size(tmpl_text(406, lang), 13.0f, th.text0, ui::FontFamily::Bold);
  ImGui::Dummy(ImVec2(0, 10.0f));
  if (!templates.empty()) {
    ui::text_at_size("Overwrite existing", 11.5f, th.text2);
    ImGui::Dummy(ImVec2(0, 4.0f));
    const float row = 24.0f + ImGui::GetStyle().ItemSpacing.y;
    // With a spacing of 4 a row takes 28 points: one template would need 28 and gets 64, three get
    // 84, and six would need 168 and get 140 with scrolling.
    const float h = std::clamp(row * static_cast<float>(templates.size()), 64.0f, 140.0f);
    const std::string child = "save_tmpl_overwrite" + std::to_string(chart_id);
    ImGui::BeginChild(child.c_str(), ImVec2(kWidth, h), false);
    for (const TemplateRef& t : templates) {
      // Names may repeat, and the button's id is its label; the template's id keeps such rows
      // apart.
      ImGui::PushID(t.id.to_string().c_str());
      if (tmpl_filled_button("\u21BB " + t.name, 11.5f, th.bg3, th.text0, 4.0f, ImVec2(kWidth - 32.0f, 24.0f))) {
        // Saves at once, under the existing name and id.
        m.template_name_input = t.name;
        // The id is what marks the request as an overwrite; saving under a new name resets it
        // below.
        m.template_overwrite_id = t.id;
        m.template_save_requested = true;
        m.template_save_open = false;
      }
      ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(0, 8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
    ImGui::Separator();
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0, 8.0f));
    ui::text_at_size("Save as new", 11.5f, th.text2);
    ImGui::Dummy(ImVec2(0, 4.0f));
  }
  // Going on would let an Enter in the same frame reset the overwrite id, or an Escape clear both
  // the name and the id just set.
  if (!m.template_save_open) return;  // an overwrite click already saved
  // Typing goes to the name field, except while a button is held (taking the focus then would
  // swallow that button's click).
  if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  ui::text_input("template_name", m.template_name_input, {"Template name\u2026", kWidth - 32.0f, 12.0f});
  note_study_item("field:template_name");
  // A name of blanks only counts as none, which disables both the Save button and Enter. The
  // trimmed text serves this test alone; the input keeps what was typed.
  const bool has_name = !kit::trim(m.template_name_input).empty();
  ImGui::Dummy(ImVec2(0, 10.0f));
  // Save first: at the row's start, which in Arabic is its right end.
  const std::string save_label = tmpl_text(104, lang), cancel_label = tmpl_text(105, lang);
  const bool rtl = lang == ui::Language::Arabic;
  // Both widths are needed before drawing, because in the right-to-left layout each button is
  // placed by its right edge.
  const float save_w = tmpl_button_size(save_label, 12.0f, ImVec2(70, 26)).x;
  const float cancel_w = tmpl_button_size(cancel_label, 11.5f, ImVec2(70, 26)).x;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  ui::rtl_row_start(rtl, save_w);
  const float save_x = ImGui::GetCursorPosX();
  const bool save = tmpl_filled_button(save_label, 12.0f, th.accent, th.text0, 5.0f, ImVec2(70, 26), has_name);
  // SameLine takes a window-local offset, as does save_x. With Save at 230, a spacing of 8 and a
  // Cancel 70 wide, Cancel starts at 152, to the left of Save.
  if (rtl)
    ImGui::SameLine(std::max(save_x - spacing - cancel_w, 0.0f));
  else
    ImGui::SameLine();
  const bool cancel = tmpl_filled_button(cancel_label, 11.5f, th.bg3, th.text1, 5.0f, ImVec2(70, 26));
  // Saving is tested first and so wins over cancelling in the same frame. It leaves the name in
  // place, since the request consists of that text and the flag; cancelling drops the name. Enter
  // with an empty name does nothing.
  if (save || (has_name && tmpl_enter_pressed())) {
    m.template_overwrite_id.reset();
    m.template_save_requested = true;
    m.template_save_open = false;
  } else if (cancel || tmpl_key_pressed(ImGuiKey_Escape)) {
    m.template_save_open = false;
    m.template_name_input.clear();
    m.template_overwrite_id.reset();
  }
}

void manage_templates_modal(ChartWindowState& w, const ui::ThemeColors& th, std::span<const TemplateRef> templates) {
  toolbar::ChartMenusState& m = w.menus;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  constexpr float kWidth = 280.0f;
  ImGui::Dummy(ImVec2(kWidth, 0.0f));
  const ImVec2 head = ImGui::GetCursorPos();
  ui::text_at_size(tmpl_text(407, lang), 13.0f, th.text0, ui::FontFamily::Bold);
  const ImVec2 after = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(head.x + kWidth - 20.0f, head.y));
  if (ui::small_icon_button(th, ui::Icon::Close, 20.0f, 20.0f, tmpl_text(107, lang)).clicked)
    m.template_manager_open = false;
  note_study_item("button:Close templates");
  // The close button was drawn on the title's line, so the cursor goes back to the left edge,
  // below whichever of the two reaches lower.
  ImGui::SetCursorPos(ImVec2(after.x, std::max(after.y, head.y + 20.0f + ImGui::GetStyle().ItemSpacing.y)));
  ImGui::Dummy(ImVec2(0, 8.0f));
  const float row = 22.0f + ImGui::GetStyle().ItemSpacing.y;
  // With a spacing of 4 a row takes 26 points: two templates would need 52 and get 64, five get
  // 130, and ten would need 260 and get 240 with scrolling.
  const float h = std::clamp(row * static_cast<float>(templates.size()), 64.0f, 240.0f);
  ImGui::BeginChild("manage_templates_rows", ImVec2(kWidth, h), false);
  // Sampled once ahead of the rows; only the row being renamed acts on them.
  const bool enter = tmpl_enter_pressed(), escape = tmpl_key_pressed(ImGuiKey_Escape);
  // In Arabic the row runs from the right: the name at the right end, the two buttons at the
  // left, Delete outermost.
  const bool rtl = lang == ui::Language::Arabic;
  for (const TemplateRef& t : templates) {
    ImGui::PushID(t.id.to_string().c_str());
    const ImVec2 start = ImGui::GetCursorPos();
    const float avail = ImGui::GetContentRegionAvail().x;
    if (m.template_rename_row == t.id) {
      if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
      ui::FontScope font(11.5f);
      ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 2));
      ui::rtl_row_start(rtl, kWidth - 80.0f);
      ImGui::SetNextItemWidth(kWidth - 80.0f);
      // The field reverts its text on Escape; the name typed so far is the one to keep.
      const std::string typed = m.template_rename_input;
      ImGui::InputText("##rename", &m.template_rename_input);
      ImGui::PopStyleVar();
      if (enter || escape) {
        // Escape confirms a typed name too; an empty one leaves the name as it was.
        const std::string name(kit::trim(escape ? typed : m.template_rename_input));
        // The request carries the trimmed name with the template's id. The row leaves rename mode
        // either way, so an empty name simply ends the edit.
        if (!name.empty()) m.template_rename_request = std::make_pair(t.id, name);
        m.template_rename_row.reset();
      }
    } else {
      ImGui::SetCursorPosY(start.y + 3.0f);
      ui::rtl_row_start(rtl, ui::measure_text(t.name, 11.5f).x);
      ui::text_at_size(t.name, 11.5f, th.text0);
    }
    ImGui::SameLine(0, 0);
    // With 272 points available, Delete sits at 254 and Rename at 232: two 18-point buttons with 4
    // points between them. The right-to-left offsets of 0 and 22 mirror this.
    const float delete_x = rtl ? start.x : start.x + std::max(avail - 18.0f, 0.0f);
    const float rename_x = rtl ? start.x + 22.0f : start.x + std::max(avail - 40.0f, 0.0f);
    ImGui::SetCursorPos(ImVec2(delete_x, start.y));
    if (ui::small_icon_button(th, ui::Icon::Trash, 18.0f, 18.0f, "Delete").clicked) m.template_delete_request = t.id;
    note_study_item("button:Delete " + t.name);
    ImGui::SetCursorPos(ImVec2(rename_x, start.y));
    if (ui::small_icon_button(th, ui::Icon::Settings, 18.0f, 18.0f, "Rename").clicked) {
      // There is one rename slot for the whole list, so starting on another row replaces both the
      // id and the text, and what was typed for the earlier row is dropped without a request.
      m.template_rename_row = t.id;
      m.template_rename_input = t.name;
    }
    note_study_item("button:Rename " + t.name);
    // The row's own height, so that the rows' pitch is the one the area was sized for.
    ImGui::SetCursorPos(start);
    ImGui::Dummy(ImVec2(1.0f, 22.0f));
    ImGui::PopID();
  }
  ImGui::EndChild();
}

ImVec2 template_window_origin(ImVec2 host_min, ImVec2 host_max, ImVec2 size, ImVec2 screen) {
  // Works on one axis. A host from 100 to 500 and an extent of 300 give 150. A host from 100 to
  // 300 is too small for that extent, so the host clamp is skipped and the window, at 50,
  // overhangs both sides equally.
  auto place = [](float lo, float hi, float extent, float screen_extent) {
    float at = (lo + hi - extent) * 0.5f;
    if (hi - lo >= extent) at = std::clamp(at, lo, hi - extent);
    // The screen clamp comes last and so has the final say: a host from 600 to 1000 on an
    // 800-point screen centres a 300-point window at 650, which is pulled back to 500. A window
    // larger than the screen starts at 0; the inner max keeps the upper bound from dropping below
    // the lower one, which std::clamp requires.
    return std::clamp(at, 0.0f, std::max(screen_extent - extent, 0.0f));
  };
  return ImVec2(place(host_min.x, host_max.x, size.x, screen.x), place(host_min.y, host_max.y, size.y, screen.y));
}

void save_template_window(ChartWindowState& w, const ui::ThemeColors& theme, std::span<const TemplateRef> templates,
                          std::uint32_t chart_id, ImVec2 host_min, ImVec2 host_max) {
  // The chart id in the name gives each chart its own dialog window, and with it its own
  // remembered size.
  const std::string id = "##save_template" + std::to_string(chart_id);
  // Its size of the last frame (a first guess before it has one).
  const ImGuiWindow* last = ImGui::FindWindowByName(id.c_str());
  // The guessed width is the body's 300 points plus the 16-point padding on both sides.
  const ImVec2 size = last != nullptr && last->Size.x > 0 ? last->Size : ImVec2(332.0f, 300.0f);
  const ImVec2 at = template_window_origin(host_min, host_max, size, ImGui::GetIO().DisplaySize);
  if (begin_template_window(id.c_str(), theme, at, 16.0f)) save_template_modal(w, theme, templates, chart_id);
  // ImGui wants End after every Begin, even one that returned false, so it stands outside the
  // condition.
  ImGui::End();
}

void manage_templates_window(ChartWindowState& w, const ui::ThemeColors& theme, std::span<const TemplateRef> templates,
                             std::uint32_t chart_id, ImVec2 host_min, ImVec2 host_max) {
  const std::string id = "##manage_templates" + std::to_string(chart_id);
  const ImGuiWindow* last = ImGui::FindWindowByName(id.c_str());
  // Here too the guessed width follows from the body: 280 points plus twice the 12-point padding.
  const ImVec2 size = last != nullptr && last->Size.x > 0 ? last->Size : ImVec2(304.0f, 240.0f);
  const ImVec2 at = template_window_origin(host_min, host_max, size, ImGui::GetIO().DisplaySize);
  if (begin_template_window(id.c_str(), theme, at, 12.0f)) manage_templates_modal(w, theme, templates);
  ImGui::End();
}

}  // namespace korvane::chart::settings
