/*
 * Draws the modal's column of what is on the chart: a scrolling list of indicators and active
 * studies, and under it the settings of the selected one. Each frame it takes a snapshot of the
 * rows, works out which entry is highlighted and sizes the list by the entry count. A selected
 * study goes before indicators, and its panel replaces the indicator inspector. Clicks on rows and
 * their buttons only fill the IndicatorModalActions, so the indicator list keeps its entries while
 * it is being drawn.
 */
#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/indicator_menu/indicator_catalogue.h"
#include "korvane-app/chart/indicator_menu/indicator_modal.h"
#include "korvane-app/chart/indicator_menu/menu_widgets.h"
#include "korvane-app/chart/settings/study_settings_panel.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"

namespace korvane::chart::indicator_menu {

namespace {

std::string_view otc_text(std::uint16_t key, ui::Language lang) { return ui::tr(ui::TextKey{key}, lang); }

struct IndicatorRowModel {
  std::string label;
  std::optional<std::string> pane_label;
  std::uint32_t id = 0;
  bool visible = true, in_pane = false;
  std::array<std::uint8_t, 3> color{};
};

std::vector<IndicatorRowModel> indicator_rows(const ChartWindowState& w) {
  std::vector<IndicatorRowModel> rows;
  const auto& panes = w.view.layout.indicator_panes;
  for (const auto& ind : w.view.layout.indicators) {
    IndicatorRowModel r{indicator_short_label(ind.params), std::nullopt, ind.id, ind.visible, ind.in_pane, ind.color};
    // The number shown is the pane's position, not its id: a pane with id 7 in second place reads
    // "Pane 2". An id that matches no pane leaves the label empty, and the list then falls back to
    // "SEPARATE PANE".
    if (ind.pane_id)
      for (std::size_t i = 0; i < panes.size(); ++i)
        if (panes[i].id == *ind.pane_id) r.pane_label = fmt::format("Pane {}", i + 1);
    rows.push_back(std::move(r));
  }
  return rows;
}

// One 44-point row: the click area, the frame, the colour and selection bars; `content` draws
// the texts and buttons. Returns whether the row itself (not a button) was clicked.
bool active_row(const ui::ThemeColors& theme, std::string_view key, bool highlighted,
                std::optional<std::array<std::uint8_t, 3>> bar, const std::function<void()>& content) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 q(p.x + w, p.y + 44);
  // The click area covers the whole row and is submitted before the content. Its ID is the same
  // for every row, so the caller must push one of its own.
  const bool clicked = ImGui::InvisibleButton("##row", ImVec2(w, 44));
  log_widget_rect(key, p, q);
  const bool hovered = ImGui::IsItemHovered();
  // Lets the buttons drawn later on top of this area take the mouse, which the row would otherwise
  // keep for itself.
  ImGui::SetItemAllowOverlap();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (highlighted) dl->AddRectFilled(p, q, ui::im(kit::premultiply(kit::at_alpha(kit::unmultiply(theme.accent), 18))));
  dl->AddRect(p, q, ui::im(highlighted ? theme.border1 : theme.border0), 0.0f, 0, 1.0f);
  if (bar)
    dl->AddRectFilled(ImVec2(p.x + 10, p.y + 7), ImVec2(p.x + 13, q.y - 7),
                      IM_COL32((*bar)[0], (*bar)[1], (*bar)[2], 255));
  if (highlighted) dl->AddRectFilled(p, ImVec2(p.x + 2, q.y), ui::im(theme.accent));
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // The position below the 44-high area is kept and restored after the content, so tall content
  // cannot push the next row down.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(p.x + 8, p.y + 6));
  // Cuts long names off at the row's frame; intersecting with the current clip also keeps
  // half-scrolled rows inside the list.
  ImGui::PushClipRect(p, q, true);
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(w - 16, 0));
  const ImVec2 cstart = ImGui::GetCursorScreenPos();
  // Content starts 8 + 10 = 18 from the row's left edge, 5 past the colour bar, which ends at 13.
  // Rows without a bar are indented alike.
  ImGui::SetCursorScreenPos(ImVec2(cstart.x + 10, cstart.y));
  content();
  ImGui::EndGroup();
  ImGui::PopClipRect();
  ImGui::SetCursorScreenPos(after);
  ui::gap(6, ui::GapSpacing::Inside);
  return clicked;
}

void row_texts(std::string_view name, std::string_view line, ui::Color name_col, ui::Color line_col) {
  ImGui::BeginGroup();
  menu_text(name, 10.5f, name_col, true);
  menu_text(line, 8.8f, line_col);
  ImGui::EndGroup();
}

// Buttons laid out from the right edge of the row inwards.
void right_buttons(float right_edge, float top, float total_width, const std::function<void()>& buttons) {
  // `total_width` must be the sum of the buttons and the gaps between them. flat_button grows with
  // its label, so a longer label needs a larger total to stay inside the row.
  ImGui::SetCursorScreenPos(ImVec2(right_edge - total_width, top));
  ImGui::BeginGroup();
  buttons();
  ImGui::EndGroup();
}

void list_empty_state(const ui::ThemeColors& theme, ui::Language lang) {
  const float width = ImGui::GetContentRegionAvail().x;
  auto centred = [&](std::string_view t, float size, ui::Color c, bool strong) {
    const float tw = ui::measure_text(t, size, strong ? ui::FontFamily::Bold : ui::FontFamily::Proportional).x;
    // Half the spare width goes on the left: a text 100 wide in 300 moves by 100. A text wider
    // than the column starts at its left edge instead of at a negative offset.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((width - tw) * 0.5f, 0.0f));
    menu_text(t, size, c, strong);
  };
  ui::gap(10, ui::GapSpacing::Inside);
  centred(otc_text(872, lang), 11.0f, theme.text1, true);
  ui::gap(4, ui::GapSpacing::Inside);
  centred(otc_text(873, lang), 9.0f, theme.text3, false);
}

void inspector_empty_state(const ui::ThemeColors& theme, ui::Language lang) {
  draw_box(BoxStyle{18, 18, 18, 18, theme.bg1, theme.border0, 0, ImVec2(0, 220)}, [&] {
    const float width = ImGui::GetContentRegionAvail().x;
    auto centred = [&](std::string_view t, float size, ui::Color c, bool strong) {
      const float tw = ui::measure_text(t, size, strong ? ui::FontFamily::Bold : ui::FontFamily::Proportional).x;
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((width - tw) * 0.5f, 0.0f));
      menu_text(t, size, c, strong);
    };
    ui::gap(28, ui::GapSpacing::Inside);
    centred(otc_text(874, lang), 13.0f, theme.text1, true);
    ui::gap(8, ui::GapSpacing::Inside);
    // Zero wraps at the right end of the content region. The text is measured unwrapped, so one
    // that is too long gets no offset and wraps from the left edge.
    ImGui::PushTextWrapPos(0);
    centred(otc_text(875, lang), 10.0f, theme.text3, false);
    ImGui::PopTextWrapPos();
  });
}

}  // namespace

void selected_study_area(ChartWindowState& w, const ui::ThemeColors& theme, ChartStudy study,
                         IndicatorModalActions& actions) {
  // The panel only reports the click; removal becomes a request like those from the list's own
  // buttons.
  if (settings::study_settings_panel(w, theme, study).remove_clicked)
    actions.remove_study = static_cast<std::uint8_t>(study);
}

void on_this_chart_column(ChartWindowState& w, const ui::ThemeColors& theme, IndicatorModalActions& actions,
                          bool narrow) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  const auto rows = indicator_rows(w);
  const auto studies = active_chart_studies(w);
  const std::size_t c = rows.size() + studies.size();
  const std::optional<ChartStudy> sel_study = valid_selected_study(w);
  std::optional<std::uint32_t> highlighted;
  if (!sel_study) {
    // With nothing selected the last indicator is highlighted, matching the inspector's choice
    // further down; the two fallbacks must stay the same. While a study is selected no indicator
    // row is highlighted.
    highlighted = w.view.studies.selected_indicator;
    if (!highlighted && !rows.empty()) highlighted = rows.back().id;
  }
  // Height of the list's content: 50 per entry, a row of 44 plus its gap of 6, and 12 extra. The
  // wide layout shows up to four entries: two give 112, raised to 118, three give 162, and from
  // four on it stays 212. The narrow one counts up to eight, between 360 and 412.
  float g = 0;
  if (c == 0)
    g = narrow ? 200.0f : 80.0f;
  else
    g = narrow ? std::max(static_cast<float>(std::min<std::size_t>(c, 8)) * 50 + 12, 360.0f)
               : std::max(static_cast<float>(std::min<std::size_t>(c, 4)) * 50 + 12, 118.0f);
  draw_box(BoxStyle{14, 14, 14, 14, theme.bg0, theme.border0}, [&] {
    menu_text(otc_text(870, lang), 11.0f, theme.text0, true);
    menu_text(otc_text(871, lang), 9.0f, theme.text3);
    ui::gap(8, ui::GapSpacing::Inside);
    menu_separator(theme, 6);
    ui::gap(8, ui::GapSpacing::Inside);
    draw_box(BoxStyle{8, 8, 8, 8, theme.bg1, theme.border0, 0, ImVec2(0, g)}, [&] {
      if (c == 0) {
        list_empty_state(theme, lang);
        // Leaves only this callback; draw_box still paints the frame around the empty text.
        return;
      }
      // A child window of fixed height, so entries beyond it scroll. BeginChild needs its EndChild
      // whatever happens in between, so the loops must not return early.
      ImGui::BeginChild("active_study_list", ImVec2(ImGui::GetContentRegionAvail().x, g - 4), false);
      for (const auto& r : rows) {
        // Keeps the row area and the HIDE and REMOVE buttons of different indicators apart, since
        // their own IDs repeat in each row.
        ImGui::PushID(static_cast<int>(r.id));
        const bool hl = highlighted == r.id;
        const std::string line =
            fmt::format("{}  \u00B7  {}", r.in_pane ? r.pane_label.value_or("SEPARATE PANE") : std::string("OVERLAY"),
                        r.visible ? "VISIBLE" : "HIDDEN");
        // Taken before the row moves the cursor, so the buttons are placed from the row's corner
        // and not from where the texts end. At 9 from the top, a button 26 high leaves 9 below it
        // in the row of 44.
        const ImVec2 row_min = ImGui::GetCursorScreenPos();
        const float row_w = ImGui::GetContentRegionAvail().x;
        const bool row_click = active_row(theme, "row:" + r.label, hl, r.color, [&] {
          row_texts(r.label, line, hl ? theme.text0 : theme.text1, r.visible ? theme.text2 : theme.bear);
          right_buttons(row_min.x + row_w - 8, row_min.y + 9, 70 + 4 + 58, [&] {
            if (flat_button(r.visible ? "HIDE" : "SHOW", theme.text1, theme.bg1, theme.border0, ImVec2(58, 26)))
              actions.toggle_visibility = r.id;
            ImGui::SameLine(0, 4);
            if (flat_button("REMOVE", theme.bear, theme.bg1, theme.border0, ImVec2(70, 26)))
              actions.remove_indicator = r.id;
          });
        });
        if (row_click) actions.open_settings = r.id;
        ImGui::PopID();
      }
      for (ChartStudy s : studies) {
        ImGui::PushID(1000 + static_cast<int>(s));
        const bool hl = sel_study == s;
        const ImVec2 row_min = ImGui::GetCursorScreenPos();
        const float row_w = ImGui::GetContentRegionAvail().x;
        // Studies pass no colour, so their rows have no bar, and they have a REMOVE button but no
        // visibility switch.
        const bool row_click = active_row(theme, fmt::format("row:{}", study_label(s)), hl, std::nullopt, [&] {
          row_texts(
              study_label(s),
              s == ChartStudy::Tpo || s == ChartStudy::Vpvr ? "OVERLAY  \u00B7  ACTIVE" : "CHART TYPE  \u00B7  ACTIVE",
              hl ? theme.text0 : theme.text1, theme.text2);
          right_buttons(row_min.x + row_w - 8, row_min.y + 9, 70, [&] {
            if (flat_button("REMOVE", theme.bear, theme.bg1, theme.border0, ImVec2(70, 26)))
              actions.remove_study = static_cast<std::uint8_t>(s);
          });
        });
        if (row_click) actions.select_study = static_cast<std::uint8_t>(s);
        ImGui::PopID();
      }
      ImGui::EndChild();
    });
    ui::gap(12, ui::GapSpacing::Inside);
    // The return ends the callback before the inspector, while the surrounding box is still closed
    // and framed by draw_box.
    if (sel_study) {
      selected_study_area(w, theme, *sel_study, actions);
      return;
    }
    auto& list = w.view.layout.indicators;
    std::optional<std::uint32_t> id = w.view.studies.selected_indicator;
    if (!id && !list.empty()) id = list.back().id;
    // An id that is no longer in the list finds nothing and, like an empty list, leads to the
    // empty state. The iterator points into the live list, so nothing may insert or erase
    // indicators before the inspector below has used it.
    auto it = id ? std::find_if(list.begin(), list.end(), [&](const auto& i) { return i.id == *id; }) : list.end();
    if (it == list.end()) {
      inspector_empty_state(theme, lang);
      return;
    }
    draw_box(BoxStyle{14, 14, 14, 14, theme.bg1, theme.border0},
             [&] { draw_indicator_inspector(theme, *it, actions, w.indicator_settings_tab); });
  });
}

}  // namespace korvane::chart::indicator_menu
