/*
 * Draws the modal window for finding, adding and configuring a chart's indicators, as three
 * columns on a wide screen or one scrolling body on a narrow one. Everything is rebuilt each frame
 * from ChartWindowState. The chosen tab, the search text and the pane choice are written straight
 * back to that state, whereas adding, toggling, opening settings and closing are only recorded in
 * an IndicatorModalActions. The host creates that record, draws the backdrop and the window, and
 * applies the record after the window has ended, so these requests are not acted on while rows
 * still iterate over the indicator list. Pinning a custom script bypasses the record and calls the
 * script registry directly.
 */
#include "korvane-app/chart/indicator_menu/indicator_modal.h"

#include <fmt/format.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/indicator_menu/indicator_catalogue.h"
#include "korvane-app/chart/indicator_menu/menu_widgets.h"
#include "korvane-app/chart/toolbar/chart_toolbar.h"
#include "korvane-app/chart/toolbar/symbol_search_popup.h"
#include "korvane-app/script_indicator/custom_indicator_registry.h"
#include "korvane-app/shell/keys.h"
#include "korvane-app/ui/arabic_shaping.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart::indicator_menu {

namespace {

std::string_view modal_text(std::uint16_t key, ui::Language lang) { return ui::tr(ui::TextKey{key}, lang); }
// The language comes from the current ImGui context, so a context must be set. Each panel reads it
// once and hands it down, which keeps all its rows in one language.
ui::Language modal_language() { return ui::current_language(ImGui::GetCurrentContext()); }
ImU32 modal_col(ui::Color c) { return ui::im(c); }
constexpr ui::Color kWhite{255, 255, 255, 255};

// Category titles and subtitles, All .. Custom.
constexpr std::array<std::uint16_t, 7> kCategoryTitleKeys{805, 806, 807, 808, 809, 810, 811};
// Both arrays are indexed by the category number that indicator_tab also holds, so their order has
// to follow IndicatorCategory. The loops up to kIndicatorCategoryCount index them unchecked, so
// that count must not exceed 7.
constexpr std::array<std::uint16_t, 7> kCategorySubtitleKeys{812, 813, 814, 815, 816, 817, 818};

std::vector<std::string> custom_script_names() {
  std::vector<std::string> names;
  // The move leaves each entry without its name, which suits only a list that the library has
  // handed over by value.
  for (auto& e : app::custom_indicator_library()) names.push_back(std::move(e.name));
  return names;
}

// A row frame of the picker: transparent, 14 x 10 margins, then the colour bar and the hover
// outline over the whole row.
void picker_row_frame(const ui::ThemeColors& theme, std::array<std::uint8_t, 3> bar,
                      const std::function<void()>& body) {
  // The body runs first and the returned bounds include whatever height it took, so the bar and
  // the outline fit rows whose description wraps over several lines.
  const BoxBounds r = draw_box(BoxStyle{14, 14, 10, 10, std::nullopt, std::nullopt}, body);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The bar fills points 10 to 13 of the 14-point left margin, so it does not touch the content.
  dl->AddRectFilled(ImVec2(r.Min.x + 10, r.Min.y + 8), ImVec2(r.Min.x + 13, r.Max.y - 8),
                    IM_COL32(bar[0], bar[1], bar[2], 255));
  // Testing the rectangle rather than an item keeps the outline lit while the pointer is over one
  // of the row's own buttons.
  const bool hovered = ImGui::IsMouseHoveringRect(r.Min, r.Max);
  dl->AddRect(r.Min, r.Max, modal_col(hovered ? theme.border1 : theme.border0), 0.0f, 0, 1.0f);
}

// Name, description and meta line on the left; buttons from the right edge inwards.
void picker_row_content(const ui::ThemeColors& theme, std::string_view name, std::string_view description,
                        std::string_view meta, float buttons_width, const std::function<void()>& buttons) {
  // Both values are taken before anything is drawn. The buttons and the closing Dummy are placed
  // from them, so the cursor movements in between cannot shift the row.
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(start.x + 10, start.y));
  ImGui::BeginGroup();
  // The wrap position is local to the window, hence the cursor offset. A content width of 340 with
  // one 54-point button leaves 340 - 10 - 54 - 8 = 268 points for text; 120 is the floor in a very
  // narrow row.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(width - 10 - buttons_width - 8, 120.0f));
  menu_text(name, 10.8f, theme.text0, true);
  menu_text(description, 9.0f, theme.text3);
  ui::gap(4, ui::GapSpacing::Inside);
  menu_text(meta, 8.8f, theme.text2);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  // After EndGroup the last item is the whole text group, so this is its height with all wrapped
  // lines.
  const float h = ImGui::GetItemRectSize().y;
  // Centres the 28-point buttons on the text: a height of 48 moves them down by 10, and text
  // shorter than 28 leaves them at the top.
  ImGui::SetCursorScreenPos(ImVec2(start.x + width - buttons_width, start.y + std::max(h - 28.0f, 0.0f) * 0.5f));
  ImGui::BeginGroup();
  buttons();
  ImGui::EndGroup();
  // Rewinding and then claiming the full row with one Dummy makes the next row start below the
  // taller of text and buttons, wherever the button group left the cursor.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(width, std::max(h, 28.0f)));
}

void quick_pick_row(ChartWindowState& w, const ui::ThemeColors& theme, const IndicatorQuickPick& e,
                    IndicatorModalActions& actions, ui::Language lang) {
  // An indicator on the chart counts as this pick when its short label equals that of freshly made
  // parameters. Nothing else is compared, so a change to what the label contains also changes
  // which indicators are counted here.
  const std::string label = indicator_short_label(e.make());
  std::size_t n = 0;
  std::optional<std::uint32_t> existing;
  for (const auto& ind : w.view.layout.indicators)
    if (indicator_short_label(ind.params) == label) {
      // With several matches the first in layout order is kept, and that is the one the settings
      // button opens.
      if (!existing) existing = ind.id;
      ++n;
    }
  const std::string_view group = group_title(indicator_group_of(e.label), lang);
  const std::string_view placement = modal_text(e.in_pane ? 885 : 884, lang);
  // The number on the chart is appended only when there is at least one, so an unused pick shows
  // just its group and placement.
  const std::string meta =
      n == 0 ? fmt::format("{}  \u00B7  {}", group, placement)
             : fmt::format("{}  \u00B7  {}  \u00B7  {} {}", group, placement, n, modal_text(882, lang));
  // The label's begin and end are passed because a string_view need not end in a null. The ID
  // keeps equally captioned buttons in different rows apart.
  ImGui::PushID(e.label.data(), e.label.data() + e.label.size());
  picker_row_frame(theme, e.color, [&] {
    // The words of another language can be wider than the buttons' least widths.
    const float add_w = flat_button_width(modal_text(878, lang), 54);
    // This sum must mirror the buttons drawn below, with the same captions, least widths of 54 and
    // 60 and gap of 4. Otherwise the group no longer ends at the row's right edge.
    const float bw = n > 0 ? add_w + 4 + flat_button_width(modal_text(879, lang), 60) : add_w;
    picker_row_content(theme, e.label, quick_pick_description(e.label, lang), meta, bw, [&] {
      if (n > 0) {
        // Drawn only when n > 0, so `existing` holds an id whenever this button is clicked.
        if (flat_button(modal_text(879, lang), theme.text1, theme.bg1, theme.border0, ImVec2(60, 28)))
          actions.open_settings = existing;
        ImGui::SameLine(0, 4);
      }
      // The request carries the factory, the placement and the colour rather than a finished
      // indicator; nothing is added to the layout here.
      if (flat_button(modal_text(878, lang), kWhite, theme.accent, theme.accent, ImVec2(54, 28)))
        actions.quick_add = QuickAddRequest{e.make, e.in_pane, e.color};
    });
  });
  ImGui::PopID();
}

void order_flow_row(ChartWindowState& w, const ui::ThemeColors& theme, OrderFlowEntry e, IndicatorModalActions& actions,
                    ui::Language lang) {
  const std::uint8_t type = w.view.chart_type;
  // The two overlays have their own flags on the window, but the heatmap is a chart type, so it
  // counts as active when the chart is currently drawn that way.
  const bool active = e == OrderFlowEntry::Vpvr  ? w.vpvr_enabled
                      : e == OrderFlowEntry::Tpo ? w.tpo_enabled
                                                 : type == kChartTypeHeatmap;
  // The overlays are ruled out on footprint and heatmap charts. The heatmap entry stays available
  // everywhere because choosing it concerns the chart type itself.
  const bool available = e == OrderFlowEntry::L2Heatmap || (type != kChartTypeFootprint && type != kChartTypeHeatmap);
  std::string meta;
  if (e == OrderFlowEntry::L2Heatmap)
    meta = active ? "Profiles  \u00B7  Chart type  \u00B7  ACTIVE" : "Profiles  \u00B7  Chart type";
  else if (!available)
    meta = "Not available for the current chart type";
  else
    meta = active ? "Profiles  \u00B7  Overlay  \u00B7  ENABLED" : "Profiles  \u00B7  Overlay";
  ImGui::PushID(static_cast<int>(e) + 100);
  picker_row_frame(theme, order_flow_color(e), [&] {
    // Measured with the caption that will be drawn, since the active and inactive words can differ
    // in width.
    const float primary_w = flat_button_width(modal_text(active ? 881 : 878, lang), 66);
    const float bw = primary_w + 4 + flat_button_width(modal_text(879, lang), 82);
    picker_row_content(theme, order_flow_name(e), order_flow_description(e, lang), meta, bw, [&] {
      // The disabled scope covers the primary button alone, so it has to end before the settings
      // button is submitted.
      ImGui::BeginDisabled(!available);
      const bool primary =
          active ? flat_button(modal_text(881, lang), theme.text1, theme.bg1, theme.border0, ImVec2(66, 28))
                 : flat_button(modal_text(878, lang), kWhite, theme.accent, theme.accent, ImVec2(66, 28));
      ImGui::EndDisabled();
      // Availability is tested again here, so an unavailable study is not toggled from this button
      // however the widget reports clicks while disabled.
      if (primary && available) actions.toggle_study = static_cast<std::uint8_t>(e);
      ImGui::SameLine(0, 4);
      if (flat_button(modal_text(879, lang), theme.text1, theme.bg1, theme.border0, ImVec2(82, 28))) {
        // On an inactive study one click records two requests, to toggle it and to select it. On
        // an active one the toggle is left out, as it would switch the study off.
        if (!active) actions.toggle_study = static_cast<std::uint8_t>(e);
        actions.select_study = static_cast<std::uint8_t>(study_of(e));
      }
    });
  });
  ImGui::PopID();
}

std::string first_source_line(std::string_view source) {
  // Without a newline, find returns npos and substr takes the whole source; an empty source gives
  // an empty line.
  std::string_view line = source.substr(0, source.find('\n'));
  // Sources with Windows line ends leave a '\r' before the newline, so "// RSI\r\nplot" yields "//
  // RSI".
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Copied into a string because the trimmed view still points into the caller's source.
  return std::string(kit::trim(line));
}

void custom_indicator_pin_button(bool active, const app::CustomIndicatorEntry& e, const ui::ThemeColors& theme) {
  if (flat_button(active ? "unpin" : "pin to chart", active ? theme.text1 : kWhite, active ? theme.bg1 : theme.accent,
                  active ? theme.border0 : theme.accent, ImVec2(72, 24))) {
    // A click takes one of three ways: an active script is deactivated, one with its source at
    // hand is activated with id, name and source, and one whose source is empty is only requested
    // by id.
    if (active)
      app::deactivate_custom_indicator(e.id);
    else if (e.source.empty())
      app::request_custom_indicator_pin(e.id);
    else
      app::activate_custom_indicator(e.id, e.name, e.source);
  }
}

void picker_custom_body(const ui::ThemeColors& theme) {
  menu_text("Custom", 8.5f, theme.text3, true);
  ui::gap(4, ui::GapSpacing::Inside);
  const auto scripts = app::custom_indicator_library();
  if (scripts.empty()) {
    ImGui::PushTextWrapPos(0);
    menu_text(
        "No custom indicators yet. Open the Scripts window, write or import an Indicator-kind script, then save "
        "it.",
        11.0f, theme.text2);
    ImGui::PopTextWrapPos();
    return;
  }
  for (const auto& s : scripts) {
    // The ID comes from the script's id and not its name, so two scripts with the same name still
    // get separate buttons.
    ImGui::PushID(s.id.c_str());
    const bool active = app::is_custom_indicator_active(s.id);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    menu_text(s.name, 12.0f, theme.text0, true);
    if (active) {
      ImGui::SameLine();
      menu_text("[on chart]", 10.0f, ui::Color{80, 200, 120, 255});
    }
    // Remembers where the text ended before the cursor jumps back up to put the button at the
    // right of the name.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(start.x + width - 72, start.y));
    custom_indicator_pin_button(active, s, theme);
    // Continues below the text or 28 points below the row's start, whichever is lower, so the
    // source line clears the 24-point button by at least 4.
    ImGui::SetCursorScreenPos(ImVec2(start.x, std::max(after.y, start.y + 28)));
    menu_text("  " + first_source_line(s.source), 10.0f, theme.text2);
    ui::gap(4, ui::GapSpacing::Inside);
    ImGui::PopID();
  }
}

void picker_builtin_body(ChartWindowState& w, const ui::ThemeColors& theme, IndicatorModalActions& actions,
                         const std::string& q, ui::Language lang) {
  const auto tab = static_cast<IndicatorCategory>(w.indicator_tab);
  std::vector<std::string_view> groups;
  // These names are the untranslated group keys that indicator_group_of returns; translation
  // happens only when a heading is drawn. A misspelt key would match no pick and leave the tab
  // without its rows.
  switch (tab) {
    case IndicatorCategory::Trend:
      groups = {"Trend"};
      break;
    case IndicatorCategory::Oscillators:
      groups = {"Oscillators"};
      break;
    case IndicatorCategory::Volume:
      groups = {"Volume"};
      break;
    case IndicatorCategory::Volatility:
      groups = {"Volatility"};
      break;
    case IndicatorCategory::Profiles:
      groups = {"Profiles"};
      break;
    // Reached for All, because the caller sends the Custom tab to its own body. The order of this
    // list is the order of the headings.
    default:
      groups = {"Trend", "Oscillators", "Volume", "Volatility"};
      break;
  }
  bool any_row = false;
  // The picks are scanned once per group, so rows follow the group order first and the order of
  // quick_picks() within a group.
  for (std::string_view g : groups) {
    bool heading = false;
    for (const auto& e : quick_picks()) {
      if (indicator_group_of(e.label) != g) continue;
      if (!quick_pick_matches(e.label, q, lang)) continue;
      // The heading waits for the group's first match, so a search that empties a group also
      // removes its heading.
      if (!heading) {
        if (any_row) ui::gap(10, ui::GapSpacing::Inside);
        menu_text(group_title(g, lang), 8.5f, theme.text3, true);
        ui::gap(4, ui::GapSpacing::Inside);
        heading = true;
      }
      quick_pick_row(w, theme, e, actions, lang);
      ui::gap(4, ui::GapSpacing::Inside);
      any_row = true;
    }
  }
  bool profiles = false;
  if (tab == IndicatorCategory::All || tab == IndicatorCategory::Profiles) {
    // The order-flow entries are matched against the trimmed search text, whereas the quick picks
    // above use the normalised form in q.
    const std::string_view trimmed = kit::trim(w.indicator_modal.search);
    std::vector<OrderFlowEntry> shown;
    for (auto e : {OrderFlowEntry::Vpvr, OrderFlowEntry::L2Heatmap, OrderFlowEntry::Tpo})
      if (order_flow_entry_matches(e, trimmed)) shown.push_back(e);
    // Collected before drawing, because the heading and separator must appear only if at least one
    // entry matches.
    if (!shown.empty()) {
      profiles = true;
      if (any_row) ui::gap(10, ui::GapSpacing::Inside);
      menu_text(modal_text(877, lang), 8.5f, theme.text3, true);
      ui::gap(3, ui::GapSpacing::Inside);
      menu_separator(theme, 6);
      ui::gap(4, ui::GapSpacing::Inside);
      for (auto e : shown) {
        order_flow_row(w, theme, e, actions, lang);
        ui::gap(4, ui::GapSpacing::Inside);
      }
    }
  }
  // Neither the quick picks nor the order-flow entries drew a row, so a message fills the space
  // instead of leaving it blank.
  if (!any_row && !profiles) {
    ui::gap(32, ui::GapSpacing::Inside);
    const float width = ImGui::GetContentRegionAvail().x;
    auto centred = [&](std::string_view t, float size, ui::Color c, bool strong) {
      const float tw = ui::measure_text(t, size, strong ? ui::FontFamily::Bold : ui::FontFamily::Proportional).x;
      // Half the unused width goes on the left: 200 points of text in 368 start 84 points in. Text
      // wider than the space starts at the left edge instead of at a negative offset.
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((width - tw) * 0.5f, 0.0f));
      menu_text(t, size, c, strong);
    };
    centred(modal_text(2504, lang), 12.0f, theme.text1, true);
    ui::gap(6, ui::GapSpacing::Inside);
    centred("Try EMA, RSI, MACD, VWAP, Bollinger, or switch the library filter.", 10.0f, theme.text3, false);
  }
}

bool library_card(const ui::ThemeColors& theme, std::string_view title, std::string_view subtitle, std::size_t value,
                  bool selected) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // InvisibleButton asserts on a zero width, so a collapsed column still gets 1 point.
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The title is the card's ID, so cards within one parent ID need different titles.
  ImGui::PushID(title.data(), title.data() + title.size());
  const bool clicked = ImGui::InvisibleButton("##card", ImVec2(w, 42));
  ImGui::PopID();
  log_widget_rect(title, p, ImVec2(p.x + w, p.y + 42));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + w, p.y + 42);
  if (selected)
    dl->AddRectFilled(p, q, modal_col(theme.bg0));
  else if (hovered)
    dl->AddRectFilled(p, q, modal_col(theme.bg1));
  dl->AddRect(p, q, modal_col(selected ? theme.border1 : theme.border0), 0.0f, 0, 1.0f);
  if (selected) dl->AddRectFilled(p, ImVec2(p.x + 2, q.y), modal_col(theme.accent));
  ui::paint_text(dl, ImVec2(p.x + 10, p.y + 8), title, 10.2f, selected ? theme.text0 : theme.text1);
  ui::paint_text(dl, ImVec2(p.x + 10, p.y + 22), subtitle, 8.7f, theme.text3);
  const std::string v = std::to_string(value);
  const ImVec2 vs = ui::measure_text(v, 9.0f);
  // The measured size puts the number 10 points from the right edge and centres it in the 42-point
  // height.
  ui::paint_text(dl, ImVec2(q.x - 10 - vs.x, p.y + (42 - vs.y) * 0.5f), v, 9.0f, selected ? theme.text1 : theme.text2);
  return clicked;
}

}  // namespace

std::string indicator_count_text(std::size_t n, std::uint16_t plural_key, ui::Language lang) {
  return fmt::format("{} {}", n, modal_text(plural_key, lang));
}

// The limit is exclusive: a screen 720 points wide still gets the three columns.
bool indicator_modal_narrow(float screen_w) { return screen_w < 720.0f; }

ImVec2 indicator_modal_size(ImVec2 screen) {
  // A narrow screen keeps 4 points free on each side, so 600 x 800 gives 592 x 792. The cap of
  // 1120 cannot take effect here, as the width is already below 720.
  if (indicator_modal_narrow(screen.x)) return ImVec2(std::min(screen.x - 8.0f, 1120.0f), screen.y - 8.0f);
  // At least 20 points stay free on each side up to the caps: 1000 x 600 gives 960 x 560, and 1920
  // x 1080 gives 1120 x 700.
  return ImVec2(std::min(screen.x - 40.0f, 1120.0f), std::min(screen.y - 40.0f, 700.0f));
}

void indicator_picker_panel(ChartWindowState& w, const ui::ThemeColors& theme, IndicatorModalActions& actions,
                            float height) {
  const ui::Language lang = modal_language();
  const std::string q = normalise_indicator_search(w.indicator_modal.search);
  const auto tab = static_cast<IndicatorCategory>(w.indicator_tab);
  const std::size_t count = count_indicator_matches(tab, w.indicator_modal.search, custom_script_names(), lang);
  std::string_view title = modal_text(868, lang);
  // Only the built-in groups, tabs 1 to 5, put their own title here; All and Custom keep the
  // general one. The range test also guards the array index.
  if (w.indicator_tab >= 1 && w.indicator_tab <= 5) title = modal_text(kCategoryTitleKeys[w.indicator_tab], lang);
  // The 28 taken off are the top and bottom margins of 14, so box and margins together fill the
  // height given.
  draw_box(BoxStyle{14, 14, 14, 14, theme.bg0, theme.border0, 0, ImVec2(0, std::max(height - 28, 0.0f))}, [&] {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::BeginGroup();
    menu_text(title, 11.0f, theme.text0, true);
    menu_text(modal_text(q.empty() ? 869 : 883, lang), 9.0f, theme.text3);
    ImGui::EndGroup();
    const std::string badge = indicator_count_text(count, 876, lang);
    const float bw = ui::measure_text(badge, 9.0f).x;
    // Painted straight onto the draw list, so the badge takes no layout space and the gap below
    // still starts under the title group.
    ui::paint_text(ImGui::GetWindowDrawList(), ImVec2(start.x + width - bw, start.y), badge, 9.0f, theme.text2);
    ui::gap(8, ui::GapSpacing::Inside);
    menu_separator(theme, 6);
    ui::gap(8, ui::GapSpacing::Inside);
    // Whatever the title and separator used is subtracted: with a height of 500 and 60 points
    // used, 500 - 28 - 60 - 4 = 408 remain for the list.
    const float body_h = std::max(height - 28 - (ImGui::GetCursorScreenPos().y - start.y) - 4, 64.0f);
    // Only this child scrolls, so title and count stay in view. The floors of 64 matter because
    // BeginChild reads zero or negative sizes as relative to the space left.
    ImGui::BeginChild("indicator_picker_body", ImVec2(std::max(width, 64.0f), body_h), false);
    if (tab == IndicatorCategory::Custom)
      picker_custom_body(theme);
    else
      picker_builtin_body(w, theme, actions, q, lang);
    ImGui::EndChild();
  });
}

void indicator_search_row(ChartWindowState& w, const ui::ThemeColors& theme, float width) {
  const ui::Language lang = modal_language();
  // The search box's content: what the results box (112 + 20), the gap and its own margins leave.
  const float box_w = std::max(width - 112 - 20 - 10 - 24, 260.0f);
  draw_box(BoxStyle{12, 12, 10, 10, theme.bg0, theme.border0, 0, ImVec2(box_w, 38)}, [&] {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ui::paint_icon(ImGui::GetWindowDrawList(), ImVec2(p.x, p.y + 11), ImVec2(p.x + 16, p.y + 27), ui::Icon::Search,
                   theme.text2);
    ImGui::SetCursorScreenPos(ImVec2(p.x + 24, p.y + 8));
    ImGui::SetNextItemWidth(box_w - 24);
    // A transparent frame lets the box's own background show, so the input and the icon look like
    // one field.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, modal_col(theme.text0));
    // The hint has to be null-terminated, hence the temporary string, which lives until the call
    // returns.
    ImGui::InputTextWithHint("##indicator_search", std::string(modal_text(822, lang)).c_str(),
                             &w.indicator_modal.search);
    ImGui::PopStyleColor(2);
  });
  ImGui::SameLine(0, 10);
  // Counted after the input has run, so the number already reflects a character typed in this
  // frame.
  const std::size_t count = count_indicator_matches(static_cast<IndicatorCategory>(w.indicator_tab),
                                                    w.indicator_modal.search, custom_script_names(), lang);
  draw_box(BoxStyle{10, 10, 9, 9, theme.bg0, theme.border0, 0, ImVec2(112, 38)}, [&] {
    const std::string t = indicator_count_text(count, 821, lang);
    const ImVec2 ts = ui::measure_text(t, 8.9f, ui::FontFamily::Bold);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ui::paint_text(ImGui::GetWindowDrawList(), ImVec2(p.x + 112 - ts.x, p.y + (38 - ts.y) * 0.5f), t, 8.9f, theme.text2,
                   ui::FontFamily::Bold);
    // Painted text adds no item, so the Dummy is what gives the results box its size.
    ImGui::Dummy(ImVec2(112, 38));
  });
}

void indicator_library_column(ChartWindowState& w, const ui::ThemeColors& theme, IndicatorModalActions& actions,
                              float height) {
  const ui::Language lang = modal_language();
  IndicatorModalState& m = w.indicator_modal;
  // Fetched once for all the category counts below, rather than once per card.
  const auto names = custom_script_names();
  draw_box(BoxStyle{14, 14, 14, 14, theme.bg1, theme.border0, 0, ImVec2(0, std::max(height - 28, 0.0f))}, [&] {
    menu_text(modal_text(823, lang), 11.0f, theme.text0, true);
    menu_text(modal_text(824, lang), 9.0f, theme.text3);
    ui::gap(12, ui::GapSpacing::Inside);
    for (std::uint8_t c = 0; c < kIndicatorCategoryCount; ++c) {
      // Each count applies the current search to that category, so the cards show where matches
      // lie before a tab is opened.
      const std::size_t n =
          count_indicator_matches(static_cast<IndicatorCategory>(c), kit::trim(m.search), names, lang);
      // The picker column is drawn after this one, so a clicked category already appears there in
      // the same frame.
      if (library_card(theme, modal_text(kCategoryTitleKeys[c], lang), modal_text(kCategorySubtitleKeys[c], lang), n,
                       w.indicator_tab == c))
        w.indicator_tab = c;
    }
    ui::gap(14, ui::GapSpacing::Inside);
    menu_separator(theme, 6);
    ui::gap(12, ui::GapSpacing::Inside);
    const auto& inds = w.view.layout.indicators;
    const auto& panes = w.view.layout.indicator_panes;
    const std::size_t in_pane = std::count_if(inds.begin(), inds.end(), [](const auto& i) { return i.in_pane; });
    menu_text(modal_text(825, lang), 8.5f, theme.text3);
    ui::gap(6, ui::GapSpacing::Inside);
    // Indicators outside panes are found by subtraction: five in total with two in panes prints 3
    // here and 2 on the last line, which is left out when it would be zero.
    menu_text(fmt::format("{} {}", inds.size() - in_pane, modal_text(826, lang)), 10.0f, theme.text1);
    menu_text(fmt::format("{} {}", panes.size(), modal_text(827, lang)), 10.0f, theme.text1);
    if (in_pane > 0) menu_text(fmt::format("{} {}", in_pane, modal_text(828, lang)), 10.0f, theme.text1);
    ui::gap(12, ui::GapSpacing::Inside);
    menu_separator(theme, 6);
    ui::gap(12, ui::GapSpacing::Inside);
    menu_text(modal_text(829, lang), 8.5f, theme.text3);
    ui::gap(6, ui::GapSpacing::Inside);
    ImGui::PushTextWrapPos(0);
    if (!panes.empty()) {
      menu_text("Choose whether new pane studies join an existing pane or open below as their own pane.", 9.0f,
                theme.text2);
      ui::gap(8, ui::GapSpacing::Inside);
      const float bw = ImGui::GetContentRegionAvail().x;
      // The two buttons act as a radio pair on one flag, with the current value drawn in the
      // stronger border.
      auto choice = [&](std::string_view label, bool value) {
        const bool current = m.new_panes_separate == value;
        if (flat_button(label, theme.text1, current ? theme.bg0 : theme.bg1, current ? theme.border1 : theme.border0,
                        ImVec2(bw, 28)))
          m.new_panes_separate = value;
      };
      choice("SHARE EXISTING", false);
      ui::gap(6, ui::GapSpacing::Inside);
      choice("OPEN SEPARATELY", true);
      // A target pane matters only when new studies share one, so the pane cards vanish when they
      // open separately.
      if (!m.new_panes_separate) {
        ui::gap(10, ui::GapSpacing::Inside);
        menu_text(modal_text(2503, lang), 8.5f, theme.text3);
        ui::gap(6, ui::GapSpacing::Inside);
        for (std::size_t i = 0; i < panes.size(); ++i) {
          const std::size_t k =
              std::count_if(inds.begin(), inds.end(), [&](const auto& ind) { return ind.pane_id == panes[i].id; });
          // The number shown is the pane's position and changes when an earlier pane goes away, so
          // the choice is stored as the pane's id.
          if (library_card(theme, fmt::format("Pane {}", i + 1), fmt::format("{} studies in this pane", k), k,
                           m.last_target_pane == panes[i].id))
            m.last_target_pane = panes[i].id;
        }
      }
    } else {
      menu_text("The first pane-based indicator opens in a new pane automatically.", 9.0f, theme.text2);
      // With no panes left a remembered target would refer to one that is gone, so it is dropped.
      m.last_target_pane.reset();
    }
    ImGui::PopTextWrapPos();
    if (!inds.empty()) {
      ui::gap(12, ui::GapSpacing::Inside);
      if (flat_button("OPEN SELECTED", theme.text1, theme.bg0, theme.border0,
                      ImVec2(ImGui::GetContentRegionAvail().x, 30)))
        actions.open_settings = w.view.studies.selected_indicator.value_or(inds.back().id);
    }
  });
}

void indicator_group_pills(ChartWindowState& w, const ui::ThemeColors& theme, std::uint32_t chart_id) {
  const ui::Language lang = modal_language();
  const auto names = custom_script_names();
  ImGui::PushID(static_cast<int>(chart_id));
  // The strip has a fixed height and scrolls sideways, since the translated titles may need more
  // width than a narrow screen offers.
  ImGui::BeginChild("indicator_modal_mobile_pills", ImVec2(0, 40), false, ImGuiWindowFlags_HorizontalScrollbar);
  for (std::uint8_t c = 0; c < kIndicatorCategoryCount; ++c) {
    if (c) ImGui::SameLine(0, 6);
    const std::size_t n =
        count_indicator_matches(static_cast<IndicatorCategory>(c), kit::trim(w.indicator_modal.search), names, lang);
    const std::string t = fmt::format("{}  \u00B7  {}", modal_text(kCategoryTitleKeys[c], lang), n);
    const ImVec2 ts = ui::measure_text(t, 11.5f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::PushID(c);
    // The button is the text plus 12 points left and right and 6 above and below, the same offsets
    // used to paint it.
    const bool clicked = ImGui::InvisibleButton("##pill", ImVec2(ts.x + 24, ts.y + 12));
    ImGui::PopID();
    const bool sel = w.indicator_tab == c;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + ts.x + 24, p.y + ts.y + 12);
    // IsItemHovered refers to the pill's invisible button, so no other item may be submitted in
    // between. ImGui limits the huge radius to the shape's size, which gives round ends.
    dl->AddRectFilled(p, q, modal_col(sel ? theme.accent : ImGui::IsItemHovered() ? theme.bg2 : theme.bg1), 999.0f);
    if (!sel) dl->AddRect(p, q, modal_col(theme.border1), 999.0f, 0, 1.0f);
    ui::paint_text(dl, ImVec2(p.x + 12, p.y + 6), t, 11.5f, sel ? theme.bg0 : theme.text1);
    // Set after painting, so the highlight moves in the next frame, while the picker below uses
    // the new tab at once.
    if (clicked) w.indicator_tab = c;
  }
  ImGui::EndChild();
  ImGui::PopID();
}

void draw_indicator_modal(float width, float height, const ui::ThemeColors& theme, IndicatorModalActions& actions,
                          ChartWindowState& w, bool narrow, std::uint32_t chart_id) {
  const ui::Language lang = modal_language();
  ImGui::PushID(static_cast<int>(chart_id));
  // Header band.
  draw_box(BoxStyle{20, 18, 18, 14, theme.bg1, std::nullopt, 0, ImVec2(width - 38, 0)}, [&] {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float inner = width - 38;
    ImGui::BeginGroup();
    menu_text(modal_text(845, lang), 16.0f, theme.text0, true);
    menu_text(modal_text(819, lang), 9.5f, theme.text2);
    ImGui::EndGroup();
    // Close button and count at the right.
    const ImVec2 cb(start.x + inner - 28, start.y);
    ImGui::SetCursorScreenPos(cb);
    const bool close = ImGui::InvisibleButton("##indicator_modal_close", ImVec2(28, 28));
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(cb, ImVec2(cb.x + 28, cb.y + 28), modal_col(hovered ? theme.bg3 : theme.bg0), 4.0f);
    dl->AddRect(cb, ImVec2(cb.x + 28, cb.y + 28), modal_col(theme.border0), 4.0f, 0, 1.0f);
    ui::paint_icon(dl, ImVec2(cb.x + 7, cb.y + 7), ImVec2(cb.x + 21, cb.y + 21), ui::Icon::Close, theme.text1);
    if (hovered) ImGui::SetTooltip("%s", std::string(modal_text(2500, lang)).c_str());
    if (close) actions.close_modal = true;
    // The total adds the active order-flow studies, which are kept apart from the layout's
    // indicators.
    const std::string count =
        fmt::format("{} {}", w.view.layout.indicators.size() + active_chart_studies(w).size(), modal_text(820, lang));
    const ImVec2 ts = ui::measure_text(count, 9.0f);
    ui::paint_text(dl, ImVec2(cb.x - 10 - ts.x, cb.y + (28 - ts.y) * 0.5f), count, 9.0f, theme.text2);
    ImGui::SetCursorScreenPos(ImVec2(start.x, std::max(ImGui::GetItemRectMax().y, start.y + 28)));
    if (narrow) {
      // The narrow layout has no search box, so text typed while the window was wide would go on
      // filtering with no way to see or remove it. It is cleared before the pills and the picker
      // read it.
      w.indicator_modal.search.clear();
    } else {
      ui::gap(12, ui::GapSpacing::Inside);
      indicator_search_row(w, theme, inner);
    }
  });
  ui::gap(8, ui::GapSpacing::Inside);
  if (narrow) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 18);
    // The 52 points are the 18 outside and the 8 inside on both sides.
    draw_box(BoxStyle{8, 8, 6, 6, theme.bg0, theme.border1, 6, ImVec2(width - 52, 0)},
             [&] { indicator_group_pills(w, theme, chart_id); });
    ui::gap(8, ui::GapSpacing::Inside);
    const float f = std::max(height - 170, 320.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 18);
    ImGui::BeginChild("indicator_modal_body_v", ImVec2(width - 36, f + 4), false);
    // The picker takes 70% of f but at least 480. A window 792 high gives f = 622 and 435 from the
    // percentage, so 480 applies; one 1000 high gives f = 830 and 581. This area does not scroll
    // itself, as the panel has its own scrolling list.
    ImGui::BeginChild("##picker_area", ImVec2(width - 36, std::max(0.7f * f, 480.0f)), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    indicator_picker_panel(w, theme, actions, std::max(0.7f * f, 480.0f));
    ImGui::EndChild();
    ui::gap(10, ui::GapSpacing::Inside);
    on_this_chart_column(w, theme, actions, true);
    ImGui::EndChild();
  } else {
    // At most the height left under the header, so the columns end inside the window.
    const float e = std::max(std::min(height - 114, ImGui::GetContentRegionAvail().y - 12), 200.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 18);
    ImGui::BeginChild("indicator_modal_body", ImVec2(width - 36, e + 4), false, ImGuiWindowFlags_HorizontalScrollbar);
    // What the body leaves (less its scroll bar, when it shows one) after the two columns and
    // the two 8-point gaps.
    const float otc = std::max(ImGui::GetContentRegionAvail().x - 196 - 396 - 16, 340.0f);
    // SameLine takes its distance from ItemSpacing, so this sets the 8 points between the columns.
    // The contents of the first two columns inherit it as well.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    ImGui::BeginChild("##library", ImVec2(196, e), false);
    indicator_library_column(w, theme, actions, e);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##picker", ImVec2(396, e), false, ImGuiWindowFlags_NoScrollbar);
    indicator_picker_panel(w, theme, actions, e);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##on_this_chart", ImVec2(otc, e), false);
    // Popped only once the third child has begun: its placement needs the 8-point gap, but its
    // contents should have the usual spacing.
    ImGui::PopStyleVar();
    on_this_chart_column(w, theme, actions, false);
    ImGui::EndChild();
    ImGui::EndChild();
  }
  ImGui::PopID();
}

void indicator_modal_host(ChartWindowState& w, const ui::ThemeColors& theme, std::uint32_t chart_id) {
  preselect_indicator(w);
  // A fresh record each frame means a request is applied once, in the frame of its click.
  IndicatorModalActions actions;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const bool narrow = indicator_modal_narrow(screen.x);
  const ImVec2 size = indicator_modal_size(screen);
  const std::string backdrop_id = "##indicator_modal_backdrop" + std::to_string(chart_id);
  bool closing = toolbar::modal_backdrop(backdrop_id, IM_COL32(3, 6, 14, 208));
  // The window's shadow lies on the backdrop: offset (0, 14), blurred over 36 points.
  if (ImGuiWindow* backdrop = ImGui::FindWindowByName(backdrop_id.c_str())) {
    const ImVec2 min((screen.x - size.x) * 0.5f, (screen.y - size.y) * 0.5f + 14.0f);
    const ImVec2 max(min.x + size.x, min.y + size.y);
    // Six layers, widest first, plus the plain rectangle after the loop overlap to imitate a blur.
    // Integer division gives each an alpha of 21. A point 20 outside a straight edge lies under
    // the layers grown by 24, 30 and 36, so it gets three of the seven.
    for (int i = 6; i >= 1; --i) {
      const float grow = 6.0f * static_cast<float>(i);
      backdrop->DrawList->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow),
                                        IM_COL32(0, 0, 0, 150 / 7), grow);
    }
    backdrop->DrawList->AddRectFilled(min, max, IM_COL32(0, 0, 0, 150 / 7));
  }
  ImGui::SetNextWindowPos(ImVec2((screen.x - size.x) * 0.5f, (screen.y - size.y) * 0.5f));
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, modal_col(theme.bg0));
  ImGui::PushStyleColor(ImGuiCol_Border, modal_col(theme.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  // The chart id in the name gives each chart its own window. Padding, rounding and border are
  // read by Begin, so they are pushed before it and popped right after, before any content could
  // inherit them.
  ImGui::Begin(("##indicator_modal" + std::to_string(chart_id)).c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  ui::keep_window_in_front();
  // These stay pushed through the whole content, so its frames and child windows have square
  // corners unless something inside overrides them.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
  draw_indicator_modal(size.x, size.y, theme, actions, w, narrow, chart_id);
  ImGui::PopStyleVar(2);
  ImGui::End();
  // Escape closes whatever widget has the focus, so the frame's key events decide.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) closing = true;
  for (const shell::KeyEvent& e : shell::frame_key_events(ImGui::GetCurrentContext()))
    if (e.key == shell::Key::Escape && e.pressed) closing = true;
  // Runs after End, when no panel still holds references to the indicators or panes. It is called
  // every frame, with `closing` gathered from the backdrop and the Escape key; the close button
  // arrives through `actions`.
  apply_indicator_modal_actions(w, actions, closing);
}

}  // namespace korvane::chart::indicator_menu

namespace korvane::chart::toolbar {

// Gives the toolbar namespace its own entry to the modal, to be called once per frame while the
// picker is open.
void indicator_picker(ChartWindowState& w, const ui::ThemeColors& theme, std::uint32_t chart_id) {
  indicator_menu::indicator_modal_host(w, theme, chart_id);
}

}  // namespace korvane::chart::toolbar
