/*
 * Draws the chart settings dialog afresh each frame and writes edits straight into the chart state
 * or the theme, so there is no pending copy to commit or discard. chart_settings_modal works out
 * the panel rectangle, paints a backdrop window and then a panel window, and fills the panel with
 * child regions for header, page list, content and footer. The content goes through
 * chart_settings_page, which picks one of three page functions by index. Between frames only the
 * chart's own settings_tab and menus.chart_settings_open remember the page and whether the dialog
 * is open. Both are written at the end of the frame, after all regions have been drawn.
 */
#include "korvane-app/chart/settings/chart_settings_modal.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/settings/study_rows.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/ui/widgets/settings_modal_rows.h"
#include "korvane-app/ui/widgets/settings_widgets.h"
#include "korvane-core/kit/saturating_cast.h"

namespace korvane::chart::settings {

namespace {

// The side list draws both texts, while the chips of a narrow panel show the title alone.
struct ChartSettingsPageInfo {
  std::string_view title, caption;
};
// An entry's position is its page number: settings_tab stores it and chart_settings_page switches
// on it. A new page needs an entry here, a case there and a higher bound in
// chart_settings_page_index.
constexpr std::array<ChartSettingsPageInfo, 3> kChartSettingsPages = {{
    {"Display", "Overlays, axes, and grid"},
    {"Colors", "Background, candles, volume"},
    {"Sync", "Link-group sync options"},
}};

// Draws a wrapped italic note. The text goes to ImGui with an explicit end pointer, because a
// string_view need not end in a null character.
void chart_settings_note(const ui::ThemeColors& th, std::string_view text) {
  ui::FontScope font(10.5f, ui::FontFamily::Italic);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(th.text3));
  // Zero means wrapping at the right edge of the content region, not at a fixed column.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// Lays the row out by hand: a small indent, the label centred on the frame height, then a bare
// colour swatch. The colour is edited as floats and turned back into bytes only in a frame with an
// edit.
void chart_settings_highlight_row(ChartWindowState& w, const ui::ThemeColors& th, ui::Language lang) {
  kit::Color& c = w.view.prefs.prepost_highlight_color;
  ImGui::PushID("prepost_highlight_color");
  // A spacer two pixels wide, followed by SameLine with no spacing, shifts the row right without
  // touching ImGui's indent.
  ImGui::Dummy(ImVec2(2.0f, 0.0f));
  ImGui::SameLine(0, 0);
  const ImVec2 at = ImGui::GetCursorPos();
  const std::string_view label = ui::tr(ui::TextKey{1300}, lang);
  const ImVec2 t = ui::measure_text(label, 10.5f);
  // A frame 19 high and text 11 high give an offset of 4. The lower bound of zero keeps text
  // taller than the frame from rising above the row.
  ImGui::SetCursorPosY(at.y + std::max((ImGui::GetFrameHeight() - t.y) * 0.5f, 0.0f));
  ui::text_at_size(label, 10.5f, th.text1);
  ImGui::SameLine(0, 6.0f);
  // The swatch returns to the row's top, so that the label's centring offset does not push it down
  // too.
  ImGui::SetCursorPosY(at.y);
  float f[4] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
  const bool edited =
      ImGui::ColorEdit4("##highlight", f,
                        ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_AlphaBar |
                            ImGuiColorEditFlags_AlphaPreviewHalf | ImGuiColorEditFlags_Uint8);
  ui::state_outline();
  note_study_item("color:highlight");
  if (edited) {
    // Rounding brings an untouched channel back to its own byte: 200 becomes about 0.784 and then
    // 200 again, where cutting off the fraction could lose one. The clamp comes first, so the
    // product stays within 0 to 255.
    auto byte = [](float x) {
      return kit::saturating_cast<std::uint8_t>(std::round(std::clamp(x, 0.0f, 1.0f) * 255.0f));
    };
    c = kit::Color{byte(f[0]), byte(f[1]), byte(f[2]), byte(f[3])};
  }
  ImGui::PopID();
}

// The rows are handed the state fields themselves, so most toggles need no further step here. The
// continuous session choice is the exception, because the loaded bars depend on it.
void chart_settings_display_page(ChartWindowState& w, const ui::ThemeColors& th, ui::Language lang) {
  ChartViewState& v = w.view;
  study_settings_header(th.text3, "Overlay");
  study_checkbox_row(th, "Price line", v.show_price_line);
  study_checkbox_row(th, "Price label", v.show_price_label);
  study_checkbox_row(th, "Grid", v.show_grid);
  study_checkbox_row(th, "Legend", w.show_legend);
  study_checkbox_row(th, "Crosshair", v.show_crosshair);
  study_checkbox_row(th, "Sweep markers", w.sweep_show);
  ui::gap(10.0f);
  ui::gap(10.0f);
  study_settings_header(th.text3, "Session");
  study_checkbox_row(th, "Pre/Post-market data", v.prefs.prepost_market);
  study_checkbox_row(th, "Highlight pre/post bars", v.prefs.prepost_highlight);
  chart_settings_highlight_row(w, th, lang);
  // The row changes the field in place, so the old value must be read before it; comparing the two
  // afterwards is how a toggle is noticed.
  const bool continuous = v.prefs.continuous_session;
  study_checkbox_row(th, "Continuous (close gaps)", v.prefs.continuous_session);
  if (continuous != v.prefs.continuous_session) {
    // The bars come again, shaped by the new choice.
    w.data.series.reset();
    // The series has just been dropped, so this request has to go with the reset: it is what asks
    // for bars again.
    w.reload_requested = true;
  }
}

// The rows show and edit theme.custom_colors even while another preset is active, so a swatch can
// differ from the colour on screen until the first edit. That edit switches the theme to the
// Custom preset.
void chart_settings_colors_page(ui::ThemeColors& theme, ui::Language lang) {
  if (theme.preset != ui::ThemePreset::Custom) {
    chart_settings_note(theme, ui::tr(ui::TextKey{1299}, lang));
    ui::gap(4.0f);
  }
  ui::ColorSet& c = theme.custom_colors;
  bool changed = false;
  // The |= operator still calls chart_color_row once changed is true. Writing changed ||
  // chart_color_row(...) would skip drawing the remaining rows in the frame of an edit.
  auto row = [&](std::string_view label, std::string_view key, ui::Color& colour) {
    changed |= chart_color_row(theme, label, key, colour);
  };
  study_settings_header(theme.text3, "Canvas");
  row("Chart background", "chart_bg", c.chart_bg);
  row("Grid lines", "grid", c.grid);
  row("Axis background", "axis_bg", c.axis_bg);
  row("Axis text", "axis_text", c.axis_text);
  row("Crosshair", "crosshair", c.crosshair);
  row("Watermark", "watermark", c.watermark);
  row("Current price line", "cpl", c.current_price_line);
  ui::gap(8.0f);
  study_settings_header(theme.text3, "Candles");
  // The swatch stands for the whole candle: body, border and wick follow it.
  auto candle_row = [&](std::string_view label, std::string_view key, bool bull) {
    // The swatch works on a local copy; an edit reaches the set only through ui::set_candle_color,
    // and without one the lambda returns before writing anything.
    ui::Color colour = bull ? c.candle_bull : c.candle_bear;
    if (!chart_color_row(theme, label, key, colour)) return;
    ui::set_candle_color(c, bull, colour);
    changed = true;
  };
  candle_row("Candle up", "candle_up", true);
  candle_row("Candle down", "candle_down", false);
  ui::gap(8.0f);
  study_settings_header(theme.text3, "Volume");
  row("Volume up", "vol_up", c.volume_bull);
  row("Volume down", "vol_down", c.volume_bear);
  row("Volume background", "vol_bg", c.volume_bg);
  if (changed) {
    // The whole theme now shows the custom set, for every chart and panel.
    theme.preset = ui::ThemePreset::Custom;
    // The set is copied whole, so one edit under another preset can also move colours that were
    // not touched to their custom values.
    theme.live() = theme.custom_colors;
  }
}

// The options stay editable when the chart has no link group. The extra note is the only
// difference, and the choices are kept in the chart's view.
void chart_settings_sync_page(ChartWindowState& w, const ui::ThemeColors& th, ui::Language lang) {
  SyncOptions& s = w.view.sync_options;
  study_settings_header(th.text3, "Link group sync");
  if (!w.view.link_group) {
    chart_settings_note(th, ui::tr(ui::TextKey{1301}, lang));
    ui::gap(6.0f);
  }
  study_checkbox_row(th, "Symbol (asset)", s.symbol);
  study_checkbox_row(th, "Chart view", s.viewport);
  study_checkbox_row(th, "Crosshair", s.crosshair);
  study_checkbox_row(th, "Drawings", s.drawings);
  study_checkbox_row(th, "Indicators", s.indicators);
  study_checkbox_row(th, "Timeframe", s.timeframe);
}

// Opens a child region at an absolute screen position. The caller must close it with
// ImGui::EndChild, which ImGui requires whatever BeginChild returned.
void chart_settings_child_at(ImVec2 screen_pos, ImVec2 size, const char* id, ImGuiWindowFlags flags) {
  ImGui::SetCursorScreenPos(screen_pos);
  // ImGui reads a zero or negative child size as an amount relative to the space left, so a tiny
  // panel could produce a large child. At least one pixel keeps the size literal.
  ImGui::BeginChild(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)), false, flags);
}

}  // namespace

// Shrinks the screen by a margin, applies minimum sizes, then caps the wide layout and centres the
// result. A 1280 x 800 screen gives 680 x 520 at (300, 140); a 400 x 700 screen is narrow and
// gives 392 x 692 at (4, 4).
ChartSettingsPanelRect chart_settings_panel_rect(float width, float height) {
  ChartSettingsPanelRect r;
  r.narrow = width < 600.0f;
  const float m = r.narrow ? 8.0f : 64.0f;
  // The minimum wins over the screen: at 300 wide the panel is still 320, and centring puts x at
  // -10, so it overhangs equally on both sides.
  r.width = std::max(width - m, 320.0f);
  r.height = std::max(height - m, 240.0f);
  if (!r.narrow) {
    r.width = std::min(r.width, 680.0f);
    r.height = std::min(r.height, 520.0f);
  }
  // Whole pixels keep the panel's edges crisp; a width of 1281 gives 300.5, which becomes 301.
  r.x = std::round((width - r.width) * 0.5f);
  r.y = std::round((height - r.height) * 0.5f);
  return r;
}

// Guards the lookup against a stored index with no page behind it: 2 stays 2, while 7 becomes 0.
std::uint8_t chart_settings_page_index(std::uint8_t stored) { return stored > 2 ? 0 : stored; }

// Places the label and the swatch by absolute cursor positions inside a row of fixed height, then
// moves the cursor below the row. The key serves as the ImGui id, so it must be unique within the
// page.
bool chart_color_row(const ui::ThemeColors& theme, std::string_view label, std::string_view key, ui::Color& colour) {
  ImGui::PushID(key.data(), key.data() + key.size());
  const ImVec2 start = ImGui::GetCursorPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  constexpr float kRowHeight = 26.0f;
  const ImVec2 t = ui::measure_text(label, 11.5f);
  ImGui::SetCursorPos(ImVec2(start.x, start.y + (kRowHeight - t.y) * 0.5f));
  ui::text_at_size(label, 11.5f, theme.text1);
  // The swatch sits 32 pixels from the right edge unless the label reaches that far. With 240
  // available and a label 90 wide it starts at 208; with only 100 available it starts at 98, past
  // the label instead of over it.
  ImGui::SetCursorPos(ImVec2(start.x + std::max(avail - 32.0f, t.x + 8.0f), start.y + (kRowHeight - 18.0f) * 0.5f));
  const bool changed = ui::color_swatch_button(theme, key, colour);
  note_study_item("color:" + std::string(key));
  ImGui::SetCursorPos(ImVec2(start.x, start.y + kRowHeight));
  // Moving the cursor alone does not enlarge the window's content area. The empty item makes the
  // row's full height count for scrolling.
  ImGui::Dummy(ImVec2(0, 0));
  ImGui::PopID();
  return changed;
}

// Only the vertical item spacing is replaced; the horizontal one is read back from the current
// style. Each case ends in break, not return, so that the closing gap and the PopStyleVar are
// always reached.
void chart_settings_page(ChartWindowState& w, ui::ThemeColors& theme, std::uint8_t page) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 5.0f));
  switch (page) {
    case 0:
      chart_settings_display_page(w, theme, lang);
      break;
    case 1:
      chart_settings_colors_page(theme, lang);
      break;
    case 2:
      chart_settings_sync_page(w, theme, lang);
      break;
    default:
      break;
  }
  ui::gap(8.0f);
  ImGui::PopStyleVar();
}

// Runs in a fixed order: backdrop, panel background, header, page list, content, footer, and
// finally the write-back of page and open flag. Each Begin, child and style push is matched within
// this one call.
void chart_settings_modal(ChartWindowState& w, ui::ThemeColors& theme, std::uint32_t chart_id) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ChartSettingsPanelRect r = chart_settings_panel_rect(vp->Size.x, vp->Size.y);
  std::uint8_t page = chart_settings_page_index(w.settings_tab);
  // The backdrop, the header and the footer can set this. It is acted on only at the end, so the
  // frame that closes the dialog still draws completely and leaves ImGui's window stack balanced.
  bool close = false;
  // The chart id becomes part of both window names, so dialogs of different charts are separate
  // ImGui windows.
  const std::string suffix = std::to_string(chart_id);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                      ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav;

  // The dimmed backdrop over the whole screen; it takes every click meant for what lies below.
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 170));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::Begin(("##chart_settings_backdrop" + suffix).c_str(), nullptr, kFlags);
  ui::keep_window_in_front();
  // The button spans the whole viewport, including the area under the panel. A press there goes to
  // the panel's own window as long as that lies on top, and so does not count as a backdrop click.
  if (ImGui::InvisibleButton("backdrop", vp->Size, ImGuiButtonFlags_MouseButtonLeft)) close = true;
  // The rectangle was computed from the viewport's size alone, so the viewport's position is added
  // to get screen coordinates.
  const ImVec2 p0(vp->Pos.x + r.x, vp->Pos.y + r.y);
  const ImVec2 p1(p0.x + r.width, p0.y + r.height);
  ImDrawList* back = ImGui::GetWindowDrawList();
  // Two soft shadows, each grown on all sides and shifted down. The first grows by 6 and drops by
  // 6, so it starts level with the panel's top and ends 12 below its bottom; the second grows by
  // 24 and drops by 18, reaching 6 above and 42 below.
  back->AddRectFilled(ImVec2(p0.x - 6, p0.y + 6 - 6), ImVec2(p1.x + 6, p1.y + 6 + 6), IM_COL32(0, 0, 0, 60), 16.0f);
  back->AddRectFilled(ImVec2(p0.x - 24, p0.y + 18 - 24), ImVec2(p1.x + 24, p1.y + 18 + 24), IM_COL32(0, 0, 0, 30),
                      24.0f);
  ImGui::End();

  // The panel.
  ImGui::SetNextWindowPos(p0);
  ImGui::SetNextWindowSize(ImVec2(r.width, r.height));
  // The window's own background is transparent because the rounded panel is painted by hand below.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  ImGui::Begin(("##chart_settings_modal" + suffix).c_str(), nullptr, kFlags);
  // The padding, border and rounding pushed for the backdrop also serve the panel, since ImGui
  // reads them in Begin. The pops therefore wait until both windows have begun: three style values
  // and two background colours.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  ui::keep_window_in_front();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p0, p1, ui::im(theme.bg1), 12.0f);
  dl->AddRect(p0, p1, ui::im(theme.border1), 12.0f, 0, 1.0f);
  const float head_bottom = p0.y + 56.0f, foot_top = p1.y - 56.0f;
  // The top left corner of the area the page list leaves free: below a 50 pixel strip when narrow,
  // right of a 190 pixel column otherwise.
  ImVec2 content_min;
  if (r.narrow) {
    dl->AddRectFilled(ImVec2(p0.x, head_bottom), ImVec2(p1.x, head_bottom + 50.0f), ui::im(theme.bg0));
    dl->AddLine(ImVec2(p0.x, head_bottom + 50.0f), ImVec2(p1.x, head_bottom + 50.0f), ui::im(theme.border1));
    content_min = ImVec2(p0.x, head_bottom + 50.0f);
  } else {
    dl->AddRectFilled(ImVec2(p0.x, head_bottom), ImVec2(p0.x + 190.0f, foot_top), ui::im(theme.bg0));
    dl->AddLine(ImVec2(p0.x + 190.0f, head_bottom), ImVec2(p0.x + 190.0f, foot_top), ui::im(theme.border1));
    content_min = ImVec2(p0.x + 190.0f, head_bottom);
  }
  // The separators come after the fills of the page list, which would otherwise paint over them.
  dl->AddLine(ImVec2(p0.x, head_bottom), ImVec2(p1.x, head_bottom), ui::im(theme.border1));
  dl->AddLine(ImVec2(p0.x, foot_top), ImVec2(p1.x, foot_top), ui::im(theme.border1));

  // Header.
  chart_settings_child_at(ImVec2(p0.x + 20.0f, p0.y), ImVec2(r.width - 40.0f, 56.0f), "header",
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ui::settings_modal_header("Chart Settings", std::string_view(w.view.symbol), theme, ImGui::GetCurrentContext(),
                            close);
  note_study_item("button:Close");
  ImGui::EndChild();

  // Page list.
  if (r.narrow) {
    chart_settings_child_at(ImVec2(p0.x + 10.0f, head_bottom + 6.0f), ImVec2(r.width - 20.0f, 38.0f), "pages",
                            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    for (std::uint8_t i = 0; i < kChartSettingsPages.size(); ++i) {
      if (i > 0) ImGui::SameLine();
      ui::text_chip(theme, i, kChartSettingsPages[i].title, page);
      note_study_item("page:" + std::string(kChartSettingsPages[i].title));
    }
  } else {
    chart_settings_child_at(ImVec2(p0.x + 8.0f, head_bottom + 12.0f),
                            ImVec2(190.0f - 16.0f, foot_top - head_bottom - 24.0f), "pages",
                            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    for (std::uint8_t i = 0; i < kChartSettingsPages.size(); ++i) {
      ui::settings_nav_item(theme, i, kChartSettingsPages[i].title, kChartSettingsPages[i].caption, page);
      note_study_item("page:" + std::string(kChartSettingsPages[i].title));
    }
  }
  ImGui::EndChild();

  // Content.
  chart_settings_child_at(ImVec2(content_min.x + 24.0f, content_min.y + 18.0f),
                          ImVec2(p1.x - content_min.x - 48.0f, std::max(foot_top - content_min.y - 36.0f, 64.0f)),
                          "content", 0);
  // This child is the only one with scrolling left on, so a page longer than its box can still be
  // reached. In a panel of 680 x 520 the box is 442 x 372.
  ui::themed_popup_style(theme, [&] { chart_settings_page(w, theme, page); });
  ImGui::EndChild();

  // Footer.
  chart_settings_child_at(ImVec2(p0.x + 20.0f, foot_top), ImVec2(r.width - 40.0f, 56.0f), "footer",
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::SetCursorPosY(12.0f);
  ui::settings_modal_footer(ui::current_language(ImGui::GetCurrentContext()), theme, close);
  note_study_item("button:Done");
  ImGui::EndChild();
  ImGui::End();

  // Also replaces a stored index that had no page with the one actually shown.
  w.settings_tab = page;
  // The false argument ignores key repeat, so holding Escape counts as one press.
  if (close || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) w.menus.chart_settings_open = false;
}

}  // namespace korvane::chart::settings
