/*
 * Draws the header of one chart and the dialogs that hang off it. draw_chart_header paints the
 * frame, runs the toolbar row, then walks the dialog table and draws each row whose flag is set.
 * The toolbar has to run first: its clicks set some of those flags in ChartWindowState, so a
 * dialog can appear in the same frame, and it fills the anchor the date range form is placed
 * under. add_overlay_pair stands apart and enters a picked symbol into the chart's comparison
 * lists.
 */
#include "korvane-app/chart/toolbar/chart_header.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/indicator_menu/compare_modal.h"
#include "korvane-app/chart/settings/chart_settings_modal.h"
#include "korvane-app/chart/settings/date_range_form.h"
#include "korvane-app/chart/toolbar/symbol_picker.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart::toolbar {

namespace {

// True in the frame a left, right or middle button goes down outside both rectangles. The second
// is the control the window hangs from, which handles its own clicks; closing on that press as
// well could undo what the click does.
bool press_outside(const ImRect& a, const std::optional<Rect>& b) {
  const ImGuiIO& io = ImGui::GetIO();
  for (int i = 0; i < 3; ++i)
    if (io.MouseClicked[i]) {
      const ImVec2 p = io.MouseClickedPos[i];
      const bool in_b = b && b->contains(Point{p.x, p.y});
      if (!a.Contains(p) && !in_b) return true;
    }
  return false;
}

// The custom date range form under its anchor.
void date_range_window(ChartWindowState& w, const ChartHeaderInputs& in, const std::optional<Rect>& anchor,
                       ui::Language lang) {
  const ui::ThemeColors& theme = *in.theme;
  Rect a = anchor.value_or(Rect{});
  // A window name ignores the ID stack, so the chart id in it is what keeps two charts' forms
  // apart.
  const std::string id = "##date_range" + std::to_string(in.chart_id);
  ui::set_next_window_pos_on_screen(ImVec2(a.left, a.bottom + 4.0f), id);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::im(theme.bg2));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(theme.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::Begin(id.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove);
  // Begin has already used the colours and border for this window, so they are popped here and the
  // form's own widgets keep the usual style.
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // The form reports an applied range by raising date_range_requested. Only a change from false to
  // true during this call counts, so a request still waiting from an earlier frame is not taken
  // for a new one.
  const bool applied_before = w.data.date_range_requested;
  settings::custom_date_range_form(theme, in.chart_id, w.view.auto_scroll, w.data.date_range_requested,
                                   w.custom_range_from, w.custom_range_to, w.data.date_range_window_open);
  if (w.data.date_range_requested && !applied_before) w.menus.custom_range_shown = true;
  // Read before End, while this window is still the current one.
  const ImRect rect = ImGui::GetCurrentWindow()->Rect();
  ImGui::End();
  if (press_outside(rect, anchor)) w.data.date_range_window_open = false;
}

using Args = ChartDialogArgs;

// In drawing order.
constexpr ChartDialogRow kChartDialogs[] = {
    {"date_range", [](ChartWindowState& w) -> bool& { return w.data.date_range_window_open; },
     [](const Args& a) { date_range_window(a.w, a.in, a.date_range_anchor, a.lang); }},
    {"add_overlay", [](ChartWindowState& w) -> bool& { return w.menus.overlay_pair_window_open; },
     [](const Args& a) { indicator_menu::compare_modal_host(a.w, *a.in.theme, a.in.chart_id); }},
    {"save_template", [](ChartWindowState& w) -> bool& { return w.menus.template_save_open; },
     [](const Args& a) {
       settings::save_template_window(a.w, *a.in.theme, a.in.templates, a.in.chart_id, a.host_min, a.host_max);
     }},
    {"manage_templates", [](ChartWindowState& w) -> bool& { return w.menus.template_manager_open; },
     [](const Args& a) {
       settings::manage_templates_window(a.w, *a.in.theme, a.in.templates, a.in.chart_id, a.host_min, a.host_max);
     }},
    {"indicators", [](ChartWindowState& w) -> bool& { return w.menus.indicator_picker_open; },
     [](const Args& a) { indicator_picker(a.w, *a.in.theme, a.in.chart_id); }},
    {"chart_settings", [](ChartWindowState& w) -> bool& { return w.menus.chart_settings_open; },
     [](const Args& a) {
       if (a.in.editable_theme != nullptr) settings::chart_settings_modal(a.w, *a.in.editable_theme, a.in.chart_id);
     }},
    {"symbol_search", [](ChartWindowState& w) -> bool& { return w.menus.symbol_search.open; },
     [](const Args& a) { symbol_search_popup(a.w, a.in.chart_id, *a.in.theme, a.in.symbol_sources); }},
};

}  // namespace

// The table has static storage, so the span stays valid. Each open returns a reference to the
// flag, so a caller can set it as well as test it.
std::span<const ChartDialogRow> chart_dialog_rows() { return kChartDialogs; }

bool add_overlay_pair(ChartWindowState& w, std::string_view picked) {
  // Stored symbols get the same trim and upper-casing when compared, so " abc" is refused as a
  // duplicate of "ABC".
  const std::string symbol = kit::to_upper(kit::trim(picked));
  if (symbol.empty()) return false;
  for (const auto& s : w.data.comparison_slots)
    if (kit::to_upper(kit::trim(s.symbol)) == symbol) return false;
  std::uint32_t id = 1;
  // One above the highest id in use: slots 1 and 4 give 5, and no slots give 1. The test keeps
  // UINT32_MAX from wrapping to 0.
  for (const auto& s : w.data.comparison_slots) id = std::max(id, s.slot_id == UINT32_MAX ? s.slot_id : s.slot_id + 1);
  // The slot, the pending entry and the drawn overlay share this id, so the three pushes belong
  // together.
  w.data.comparison_slots.push_back({symbol, nullptr, id, true});
  w.data.pending_comparisons.push_back(id);
  // The overlay entry the panel draws takes the chosen mode from its first frame on.
  w.view.studies.overlays.push_back({symbol, nullptr, id, true, w.menus.overlay_line_on_top});
  return true;
}

void draw_chart_header(ChartWindowState& w, const ChartHeaderInputs& in) {
  if (in.theme == nullptr) return;
  const ui::ThemeColors& theme = *in.theme;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  ToolbarInputs tin;
  tin.theme = in.theme;
  tin.chart_id = in.chart_id;
  tin.template_names = in.template_names;
  tin.is_fullscreen = in.is_fullscreen;

  // Header frame: bg1 with a border0 line, 7 x 5 inner margins.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // 34 is the toolbar's 24 plus a margin of 5 above and below.
  const ImVec2 bottom(top.x + width, top.y + 34.0f);
  dl->AddRectFilled(top, bottom, ui::im(theme.bg1));
  dl->AddRect(top, bottom, ui::im(theme.border0), 0.0f, 0, 1.0f);
  ImGui::SetCursorScreenPos(ImVec2(top.x + 7.0f, top.y + 5.0f));
  chart_toolbar_row(w, tin, std::max(width - 14.0f, 0.0f));
  ImGui::SetCursorScreenPos(ImVec2(top.x, bottom.y));
  // Moving the cursor claims no space by itself; the empty item makes the window's layout cover
  // the frame.
  ImGui::Dummy(ImVec2(width, 0));

  ImGui::PushID(static_cast<int>(in.chart_id));
  // The chart's own window: the template windows open over it, not over a neighbouring panel.
  const ImVec2 host_min = ImGui::GetWindowPos();
  const ImVec2 host_max(host_min.x + ImGui::GetWindowSize().x, host_min.y + ImGui::GetWindowSize().y);
  const ChartDialogArgs args{w, in, lang, tin.date_range_anchor, host_min, host_max};
  for (const ChartDialogRow& row : chart_dialog_rows())
    if (row.open(w)) row.draw(args);
  ImGui::PopID();
}

}  // namespace korvane::chart::toolbar
