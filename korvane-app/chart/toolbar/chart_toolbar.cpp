/*
 * Lays out and draws a chart's one-line toolbar and the menus it opens. chart_toolbar_row measures
 * the visible width, has chart_toolbar_widths turn it into size flags, then draws the left part
 * with chart_toolbar inside a clip and the right part with toolbar_right_controls. Controls the
 * flags drop from the row reappear in toolbar_overflow_menu, so the conditions in these functions
 * must stay complementary. The symbol box takes the room left over, worked out before drawing.
 * Clicks change the view directly or leave flags and requests in ChartWindowState.
 */
#include "korvane-app/chart/toolbar/chart_toolbar.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/toolbar/timeframe_controls.h"
#include "korvane-app/linking/link_controls.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/hover_animation.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/symbols.h"

namespace korvane::chart::toolbar {

namespace {

using ui::FontFamily;

// A private-use code point, so it has to be measured and painted with the Phosphor family; there
// is no agreed glyph for it in a text font.
constexpr char32_t kCaret = U'\uE136';

std::string utf8_of(char32_t c) {
  std::string s;
  kit::append_utf8(s, c);
  return s;
}

ImU32 imc(ui::Color c) { return ui::im(c); }

std::string_view toolbar_text(std::uint16_t key, ui::Language lang) { return ui::tr(ui::TextKey{key}, lang); }

// Tests the item added last, so the call has to follow its widget before another one is added. The
// length goes with the pointer because a string_view need not end in a null.
void toolbar_hover(std::string_view t) {
  if (ImGui::IsItemHovered() && !t.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(t.size()), t.data());
}

// The text cut to fit `width` at `size`, ended with "..." when cut.
std::string ellipsize_to_width(std::string_view t, float size, float width) {
  if (ui::measure_text(t, size).x <= width) return std::string(t);
  std::string cut(t);
  // Each pass measures again, because glyph widths differ. If even "..." is too wide, the loop
  // ends with nothing left and the result is empty.
  while (!cut.empty()) {
    // Drop one code point from the end.
    std::size_t i = cut.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(cut[i]) & 0xC0) == 0x80) --i;
    // i now stands on the lead byte: for a trailing é, bytes C3 A9, it has moved from A9 to C3,
    // and both go. Cutting between them would leave invalid UTF-8.
    cut.resize(i);
    if (ui::measure_text(cut + "...", size).x <= width) return cut + "...";
  }
  return {};
}

float letter_m_advance() { return ui::measure_text("M", 11.0f).x; }

// The drawing-tools toggle: a framed 24 x 24 glyph button.
void tools_toggle(ChartViewState& st, const ui::ThemeColors& theme) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##tools_toggle", ImVec2(24, 24));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 max(min.x + 24, min.y + 24);
  dl->AddRect(min, max, imc(theme.border0), 0.0f, 0, 1.0f);
  const std::string g = utf8_of(st.show_drawing_sidebar ? U'\uE138' : U'\uE13A');
  const ImVec2 gs = ui::measure_text(g, 14.0f, FontFamily::Phosphor);
  ui::paint_text(dl, ImVec2((min.x + max.x - gs.x) * 0.5f, (min.y + max.y - gs.y) * 0.5f), g, 14.0f, theme.text2,
                 FontFamily::Phosphor);
  toolbar_hover(st.show_drawing_sidebar ? "Hide tools" : "Show tools");
  if (clicked) st.show_drawing_sidebar = !st.show_drawing_sidebar;
  // An empty item with 4 points on either side makes the gap to the next control 8 points.
  ImGui::SameLine(0, 4);
  ImGui::Dummy(ImVec2(0, 24));
  ImGui::SameLine(0, 4);
}

void symbol_box(ChartWindowState& w, const ui::ThemeColors& theme, std::uint32_t chart_id, float s) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // ImGui refuses a zero-sized button, hence the floor of 1.
  const bool clicked = ImGui::InvisibleButton("##symbol_box", ImVec2(std::max(s, 1.0f), 24));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ImVec2 max(min.x + s, min.y + 24);
  const float t = ui::animate_bool(ImGui::GetID("symbol_box_hover"), hovered, 0.12f);
  // Scales alpha along with the colour, so the fill fades in from fully transparent: at t = 0.5 a
  // channel of 200 becomes 100.
  auto scale = [t](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(static_cast<float>(c) * t), 0L, 255L));
  };
  const ui::Color bg{scale(theme.bg3.r), scale(theme.bg3.g), scale(theme.bg3.b), scale(theme.bg3.a)};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, imc(bg));
  dl->AddRect(min, max, imc(hovered ? theme.border2 : theme.border0), 0.0f, 0, 1.0f);
  float glyph_room = 0.0f;
  // Below 42 points the symbol has the whole box and the caret is left out.
  if (s >= 42.0f) {
    const std::string g = utf8_of(kCaret);
    const ImVec2 gs = ui::measure_text(g, 11.0f, FontFamily::Phosphor);
    ui::paint_text(dl, ImVec2(max.x - 6.0f - gs.x, (min.y + max.y - gs.y) * 0.5f), g, 11.0f, theme.text2,
                   FontFamily::Phosphor);
    glyph_room = gs.x + 5.0f;
  }
  const std::string native = feed::venue_native_symbol(w.view.symbol);
  // 6 points of margin on each side come off first, then the caret and its gap: a box of 108 with
  // a glyph room of 16 leaves 80 for the text.
  const std::string shown = ellipsize_to_width(native, 13.5f, std::max(s - 12.0f - glyph_room, 0.0f));
  if (!shown.empty()) {
    const ImVec2 ts = ui::measure_text(shown, 13.5f);
    ui::paint_text(dl, ImVec2(min.x + 6.0f, (min.y + max.y - ts.y) * 0.5f), shown, 13.5f, theme.text0);
  }
  toolbar_hover(market::venue_display_label(w.view.symbol));
  if (clicked) {
    // The search opens with an empty query and asks for the keyboard focus, while shown_rows and
    // asset_filter keep the values they had.
    SymbolSearchState& ss = w.menus.symbol_search;
    ss.open = true;
    ss.focus_request = true;
    ss.query.clear();
    ss.selected = 0;
    ss.message.reset();
  }
  (void)chart_id;
  ImGui::SameLine(0, 4);
  ImGui::Dummy(ImVec2(0, 24));
  ImGui::SameLine(0, 4);
}

// Subtracts an estimate of the other controls, e, from the left part's width and clamps the rest
// by width class. The figures have to follow chart_toolbar: each icon button there counts as its
// width plus 8, so 96 becomes 104, 44 becomes 52, 64 becomes 72 and 40 becomes 48. A control added
// to the row without a term here can push the last ones past the clip.
float symbol_box_width(const ChartWindowState& w, const ToolbarWidths& wd, bool pinned_active) {
  const float k = glyph_m_width();
  float e = wd.lt132 ? 4.0f : 32.0f;
  if (wd.lt860) {
    e += glyph_advance_sum(market::timeframe_label(w.view.timeframe)) + 4.0f;
  } else {
    for (const Timeframe& tf : toolbar_timeframe_pills(w.view.timeframe, w.view.custom_timeframes))
      e += glyph_advance_sum(market::timeframe_label(tf)) + 4.0f;
    e += k + 4.0f;
  }
  if (pinned_active) e += 110.0f;
  if (!wd.lt220) e += k + 4.0f;
  if (!wd.lt340) e += 13.0f + (wd.lt860 ? 38.0f : 112.0f);
  if (!wd.lt560) e += (wd.lt860 ? 52.0f : 104.0f) + (wd.lt860 ? 38.0f : 154.0f);
  if (!wd.lt860) e += 72.0f + (w.menus.custom_range_shown ? 48.0f : 0.0f);
  if (wd.lt860) e += k + 4.0f;
  static constexpr float kMin[4] = {26, 26, 26, 20}, kMax[4] = {132, 108, 86, 72};
  const std::size_t c = std::min<std::size_t>(wd.width_class, 3);
  // With 400 points on the left and e at 350 the box gets 50; with e at 390 the 10 left over are
  // raised to 26 in classes 0 to 2 and to 20 in class 3.
  return std::clamp(std::clamp(wd.left - e, kMin[c], kMax[c]), 20.0f, 132.0f);
}

// What the symbol box takes to show the chart's symbol whole, with its caret.
float symbol_box_needed(const ChartWindowState& w) {
  const float caret = ui::measure_text(utf8_of(kCaret), 11.0f, FontFamily::Phosphor).x + 5.0f;
  // Has to add up the same parts as symbol_box draws: 6 + 6 of margin, the text at 13.5 and the
  // caret with its 5-point gap.
  return ui::measure_text(feed::venue_native_symbol(w.view.symbol), 13.5f).x + 12.0f + caret;
}

// Counts indicators and active studies together. Three of them give the word followed by 3 when
// wide, and (3) when narrow; with none, the narrow form is empty so that only the icon remains.
std::string indicators_caption(ChartWindowState& w, ui::Language lang, bool wide) {
  const std::size_t n = w.view.layout.indicators.size() + active_chart_study_count(w.view);
  const std::string word(toolbar_text(845, lang));
  if (wide) return n == 0 ? word : word + "  " + std::to_string(n);
  return n == 0 ? std::string() : "(" + std::to_string(n) + ")";
}

}  // namespace

// Has to use the same sizes and gaps as paint_icon_text, since toolbar_menu_button centres the
// painted parts by this result: icon 1.5 larger than the label, caret 1 smaller, 6 points between
// the parts present.
ImVec2 measure_icon_text(const IconTextJob& job) {
  float w = 0, h = 0;
  if (job.icon) {
    const ImVec2 s = ui::measure_text(utf8_of(*job.icon), job.size + 1.5f, FontFamily::Phosphor);
    w += s.x;
    h = std::max(h, s.y);
  }
  if (!job.label.empty()) {
    const ImVec2 s = ui::measure_text(job.label, job.size);
    w += (job.icon ? 6.0f : 0.0f) + s.x;
    h = std::max(h, s.y);
  }
  if (job.caret) {
    const ImVec2 s = ui::measure_text(utf8_of(kCaret), job.size - 1.0f, FontFamily::Phosphor);
    w += (w > 0 ? 6.0f : 0.0f) + s.x;
    h = std::max(h, s.y);
  }
  return ImVec2(w, h);
}

// at.y is the vertical centre, not the top: each part is measured and centred on it by itself, so
// different font sizes line up.
void paint_icon_text(ImDrawList* dl, ImVec2 at, const IconTextJob& job) {
  float x = at.x;
  auto part = [&](std::string_view t, float size, FontFamily f, float gap) {
    if (x > at.x) x += gap;
    const ImVec2 s = ui::measure_text(t, size, f);
    ui::paint_text(dl, ImVec2(x, at.y - s.y * 0.5f), t, size, job.colour, f);
    x += s.x;
  };
  if (job.icon) part(utf8_of(*job.icon), job.size + 1.5f, FontFamily::Phosphor, 0.0f);
  if (!job.label.empty()) part(job.label, job.size, FontFamily::Proportional, 6.0f);
  if (job.caret) part(utf8_of(kCaret), job.size - 1.0f, FontFamily::Phosphor, 6.0f);
}

// A framed button with its own popup below it. The id is pushed first, which keeps the inner
// ##button and ##menu names apart from those of other buttons, and the popup is opened and drawn
// in the frame of the click. Returns whether content ran, that is, whether the menu was visible.
bool toolbar_menu_button(std::string_view id, const IconTextJob& title, const ui::ThemeColors& theme,
                         std::optional<ImVec2> fixed_size, const std::function<void()>& content) {
  ImGui::PushID(id.data(), id.data() + id.size());
  const ImGuiID popup_id = ImGui::GetID("##menu");
  const ImVec2 cap = measure_icon_text(title);
  const ImVec2 size = fixed_size ? *fixed_size : ImVec2(cap.x + 16.0f, 24.0f);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##button", size);
  const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
  const bool was_open = ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None);
  const ImVec2 max(min.x + size.x, min.y + size.y);
  ui::Color fill{0, 0, 0, 0}, border = theme.border1;
  if (was_open)
    fill = theme.bg3, border = theme.accent;
  else if (held)
    fill = theme.bg3, border = theme.border2;
  else if (hovered)
    fill = theme.bg2, border = theme.border2;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, imc(fill));
  dl->AddRect(min, max, imc(border), 0.0f, 0, 1.0f);
  paint_icon_text(dl, ImVec2((min.x + max.x - cap.x) * 0.5f, (min.y + max.y) * 0.5f), title);
  if (clicked) {
    // BeginPopupStack.Size is the nesting depth the button is drawn at, so this closes its own
    // menu and whatever is open inside it but leaves an enclosing menu alone.
    if (was_open)
      ImGui::ClosePopupToLevel(GImGui->BeginPopupStack.Size, true);
    else
      ImGui::OpenPopupEx(popup_id, ImGuiPopupFlags_None);
  }
  bool open = false;
  ui::set_next_popup_pos(ImVec2(min.x, max.y), popup_id);
  if (ImGui::BeginPopupEx(popup_id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) {
    open = true;
    content();
    ImGui::EndPopup();
  }
  ImGui::PopID();
  return open;
}

// An estimate: 12 points of padding plus one M per byte. With an M of 9 points, a three-letter
// label counts as 39.
float glyph_advance_sum(std::string_view label) {
  return 12.0f + static_cast<float>(label.size()) * letter_m_advance();
}
float glyph_m_width() { return 12.0f + 2.0f * letter_m_advance(); }

void switch_chart_timeframe(ChartWindowState& w, market::Timeframe tf) {
  // Choosing the current timeframe again changes nothing, and leaves an open date range form open.
  if (w.view.timeframe == tf) return;
  set_chart_timeframe(w.view, tf);
  w.data.date_range_window_open = false;
  if (tf == market::Timeframe(market::TimeframeKind::M1)) w.menus.custom_range_shown = false;
}

// Works through flags alone. The custom range replaced the live bars, so auto_scroll would not
// bring them back by itself; reload_requested asks for them to be loaded.
void return_to_live(ChartWindowState& w) {
  w.menus.custom_range_shown = false;
  w.data.date_range_window_open = false;
  w.view.auto_scroll = true;
  w.reload_requested = true;
}

void toggle_volume(ChartViewState& st) {
  st.viewport.volume_overlay = !st.viewport.volume_overlay;
  // Only a pane under 30 points is enlarged: 20 becomes 80, while 50 stays. Turning volume off
  // leaves the height, so it comes back at the size it had.
  if (st.viewport.volume_overlay && st.vol_pane_h < 30.0f) st.vol_pane_h = 80.0f;
}

void timeframe_menu_items(ChartWindowState& w) {
  ImGui::Dummy(ImVec2(126, 0));
  for (const Timeframe& tf : standard_timeframes()) {
    const std::string label = market::timeframe_label(tf);
    if (ImGui::Selectable(label.c_str(), w.view.timeframe.kind == tf.kind, 0, ImVec2(126, 0))) {
      switch_chart_timeframe(w, tf);
      ImGui::CloseCurrentPopup();
    }
    ui::hand_cursor_on_hover();
  }
}

void more_timeframes_menu_items(ChartWindowState& w) {
  ImGui::Dummy(ImVec2(126, 0));
  for (const Timeframe& tf : standard_timeframes()) {
    const std::string label = market::timeframe_label(tf);
    const bool pinned = timeframe_on_toolbar(tf, w.view.custom_timeframes);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The visible text is drawn by hand below because the mark after it needs another font; the
    // label here only supplies the id. The position was taken beforehand, since adding the row
    // moves the cursor.
    if (ImGui::Selectable(("##tf" + label).c_str(), w.view.timeframe.kind == tf.kind, 0, ImVec2(126, 0))) {
      switch_chart_timeframe(w, tf);
      ImGui::CloseCurrentPopup();
    }
    ui::hand_cursor_on_hover();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    const float h = ImGui::GetItemRectSize().y;
    const ImVec2 ls = ui::measure_text(label, 11.0f);
    dl->AddText(ui::find_font(FontFamily::Proportional, 11.0f), 11.0f, ImVec2(at.x, at.y + (h - ls.y) * 0.5f), ink,
                label.c_str());
    if (pinned) {
      const std::string check = utf8_of(U'\uE182');
      const ImVec2 cs = ui::measure_text(check, 10.0f, FontFamily::Phosphor);
      const float sp = ui::measure_text("  ", 11.0f).x;
      dl->AddText(ui::find_font(FontFamily::Phosphor, 10.0f), 10.0f, ImVec2(at.x + ls.x + sp, at.y + (h - cs.y) * 0.5f),
                  ink, check.c_str());
    }
  }
}

void template_menu_items(ChartWindowState& w, std::span<const std::string> templates, ui::Language lang,
                         bool hand_cursor) {
  ImGui::Dummy(ImVec2(200, 0));
  ChartMenusState& m = w.menus;
  const auto& active = w.view.layout.active_template_name;
  for (std::size_t i = 0; i < templates.size(); ++i) {
    // The index keeps two templates with the same name apart.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(templates[i].c_str(), active && *active == templates[i], 0, ImVec2(200, 0))) {
      // Only the index into this list is recorded; nothing is applied here.
      m.pending_template_index = i;
      ImGui::CloseCurrentPopup();
    }
    if (hand_cursor) ui::hand_cursor_on_hover();
    ImGui::PopID();
  }
  if (!templates.empty()) ImGui::Separator();
  // A Button does not close the popup by itself, hence CloseCurrentPopup. Opening one template
  // dialog closes the other, so a click here leaves at most one open.
  if (ImGui::Button(std::string(toolbar_text(849, lang)).c_str(), ImVec2(200, 0))) {
    m.template_save_open = !m.template_save_open;
    m.template_manager_open = false;
    ImGui::CloseCurrentPopup();
  }
  if (!templates.empty() && ImGui::Button(std::string(toolbar_text(850, lang)).c_str(), ImVec2(200, 0))) {
    m.template_manager_open = !m.template_manager_open;
    m.template_save_open = false;
    ImGui::CloseCurrentPopup();
  }
}

void chart_type_menu(ChartWindowState& w, const ui::ThemeColors& theme, ui::Language lang) {
  ImGui::Dummy(ImVec2(168, 0));
  const auto rows = chart_type_rows();
  // The row index is the chart type stored in the view. t is 8 bits wide, so the table has to stay
  // below 256 rows for the loop to end.
  for (std::uint8_t t = 0; t < rows.size(); ++t) {
    const bool current = w.view.chart_type == t;
    const IconTextJob job{rows[t].glyph, toolbar_label_text(t, lang), 11.5f, current ? theme.text0 : theme.text1,
                          false};
    ImGui::PushID(t);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Selectable("##type", current, 0, ImVec2(168, 22));
    ui::hand_cursor_on_hover();
    // Painted after the row so that it lies above the highlight; 11 is half the row's height of
    // 22.
    paint_icon_text(ImGui::GetWindowDrawList(), ImVec2(at.x + 2.0f, at.y + 11.0f), job);
    ImGui::PopID();
    if (clicked) {
      set_chart_window_type(w, t);
      ImGui::CloseCurrentPopup();
      break;
    }
  }
}

// Runs only with lt860 set, since chart_toolbar draws the overflow button only then. The date
// range entry has no width test because its own button exists only in the wide row.
void toolbar_overflow_menu(ChartWindowState& w, ToolbarInputs& in, const ToolbarWidths& wd) {
  const ui::ThemeColors& theme = *in.theme;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  ChartMenusState& m = w.menus;
  ChartViewState& st = w.view;
  ImGui::Dummy(ImVec2(220, 0));
  if (wd.lt132 && ImGui::Button(st.show_drawing_sidebar ? "Hide tools" : "Show tools", ImVec2(220, 0))) {
    st.show_drawing_sidebar = !st.show_drawing_sidebar;
    ImGui::CloseCurrentPopup();
  }
  if (wd.lt340 && ImGui::BeginMenu("Chart type")) {
    const auto rows = chart_type_rows();
    ImGui::Dummy(ImVec2(168, 0));
    for (std::uint8_t t = 0; t < rows.size(); ++t) {
      const bool current = st.chart_type == t;
      const IconTextJob job{rows[t].glyph, toolbar_label_text(t, lang), 11.5f, current ? theme.text0 : theme.text1,
                            false};
      ImGui::PushID(t);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      if (ImGui::Selectable("##overflow_type", current, 0, ImVec2(168, 22))) {
        set_chart_window_type(w, t);
        ImGui::CloseCurrentPopup();
      }
      paint_icon_text(ImGui::GetWindowDrawList(), ImVec2(at.x + 2.0f, at.y + 11.0f), job);
      ImGui::PopID();
    }
    ImGui::EndMenu();
  }
  if (wd.lt220 && ImGui::BeginMenu("Timeframes")) {
    ImGui::Dummy(ImVec2(126, 0));
    for (const Timeframe& tf : standard_timeframes()) {
      std::string label = market::timeframe_label(tf);
      if (timeframe_on_toolbar(tf, st.custom_timeframes)) label += "  pinned";
      if (ImGui::Selectable(label.c_str(), st.timeframe.kind == tf.kind, 0, ImVec2(126, 0))) {
        switch_chart_timeframe(w, tf);
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndMenu();
  }
  if (wd.lt560) {
    const std::size_t n = st.layout.indicators.size() + active_chart_study_count(st);
    std::string caption(toolbar_text(845, lang));
    if (n > 0) caption += " (" + std::to_string(n) + ")";
    if (ImGui::Button(caption.c_str(), ImVec2(220, 0))) {
      m.indicator_picker_open = !m.indicator_picker_open;
      ImGui::CloseCurrentPopup();
    }
    if (ImGui::BeginMenu(std::string(toolbar_text(846, lang)).c_str())) {
      template_menu_items(w, in.template_names, lang, false);
      ImGui::EndMenu();
    }
  }
  // A Selectable closes the menu on its own when clicked, so no CloseCurrentPopup is needed.
  if (ImGui::Selectable(std::string(toolbar_text(847, lang)).c_str(),
                        m.custom_range_shown || w.data.date_range_window_open, 0, ImVec2(220, 0))) {
    w.data.date_range_window_open = !w.data.date_range_window_open;
  }
  if (m.custom_range_shown && ImGui::Button(std::string(toolbar_text(848, lang)).c_str(), ImVec2(220, 0))) {
    return_to_live(w);
    ImGui::CloseCurrentPopup();
  }
  if (wd.lt560) {
    if (ImGui::Selectable(std::string(toolbar_text(842, lang)).c_str(), st.viewport.volume_overlay, 0, ImVec2(220, 0)))
      toggle_volume(st);
    toolbar_hover(toolbar_text(710, lang));
  }
  if (wd.lt340) {
    if (ImGui::Selectable(std::string(toolbar_text(843, lang)).c_str(), st.viewport.auto_scale, 0, ImVec2(220, 0)))
      st.viewport.auto_scale = !st.viewport.auto_scale;
    toolbar_hover(toolbar_text(709, lang));
    ImGui::Separator();
    ImGui::AlignTextToFramePadding();
    ui::text_at_size(toolbar_text(844, lang), 10.5f, theme.text2);
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Two 16-point buttons with 4 between them end at the right edge: a right edge of 228 puts the
    // first at 192.
    ImGui::SameLine(right - 16.0f - 4.0f - 16.0f);
    auto choice = linking::link_group_button(st.link_group, "chart_" + std::to_string(in.chart_id), lang);
    if (choice.kind != linking::LinkButtonResult::Kind::Unchanged) {
      std::optional<std::uint8_t> g;
      if (choice.kind == linking::LinkButtonResult::Kind::SetGroup) g = choice.group;
      // The new group is left as a request and link_group itself stays unchanged. Without
      // SetGroup, g is empty, which stands for no group.
      if (g != st.link_group) st.pending_link_group = g;
    }
    ImGui::SameLine(0, 4);
    if (ui::fullscreen_toggle_button(theme, in.is_fullscreen)) st.fullscreen_toggle_request = true;
  }
}

void toolbar_right_controls(ChartWindowState& w, ToolbarInputs& in, const ToolbarWidths& wd) {
  const ui::ThemeColors& theme = *in.theme;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  ChartViewState& st = w.view;
  if (wd.lt340) return;
  // Laid out left to right in the reserved strip so that the first control named is rightmost.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // x runs from the right edge to the left. In a strip of 120 points, fullscreen lands at 104, the
  // link button at 84, auto-scale at 34 and volume at 4.
  float x = origin.x + wd.right;
  auto place = [&](float width) {
    x -= width;
    ImGui::SetCursorScreenPos(ImVec2(x, origin.y));
  };
  place(16.0f);
  ImGui::SetCursorScreenPos(ImVec2(x, origin.y + 4.0f));
  if (ui::fullscreen_toggle_button(theme, in.is_fullscreen)) st.fullscreen_toggle_request = true;
  x -= 4.0f;
  place(16.0f);
  ImGui::SetCursorScreenPos(ImVec2(x, origin.y + 4.0f));
  auto choice = linking::link_group_button(st.link_group, "chart_" + std::to_string(in.chart_id), lang);
  if (choice.kind != linking::LinkButtonResult::Kind::Unchanged) {
    std::optional<std::uint8_t> g;
    if (choice.kind == linking::LinkButtonResult::Kind::SetGroup) g = choice.group;
    if (g != st.link_group) st.pending_link_group = g;
  }
  x = origin.x + wd.right - 56.0f;  // the fullscreen and link pair takes 56 points in all
  place(30.0f);
  if (ui::phosphor_icon_button(theme, U'\uE536', "", st.viewport.auto_scale, 30.0f).clicked)
    st.viewport.auto_scale = !st.viewport.auto_scale;
  toolbar_hover(toolbar_text(709, lang));
  if (!wd.lt560) {
    place(30.0f);
    if (ui::phosphor_icon_button(theme, U'\uEBBC', "", st.viewport.volume_overlay, 30.0f).clicked) toggle_volume(st);
    toolbar_hover(toolbar_text(710, lang));
  }
}

void chart_toolbar(ChartWindowState& w, ToolbarInputs& in, const ToolbarWidths& wd) {
  const ui::ThemeColors& theme = *in.theme;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  ChartViewState& st = w.view;
  ChartMenusState& m = w.menus;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, 2));
  const bool pinned_active = !wd.lt560 && pinned_contains(st.custom_timeframes, st.timeframe);
  // Needed before anything is drawn: the box comes near the start of the row but gets only what
  // the later controls leave.
  const float s = symbol_box_width(w, wd, pinned_active);

  if (!wd.lt132) tools_toggle(st, theme);
  symbol_box(w, theme, in.chart_id, s);
  timeframe_controls(w, theme, wd, pinned_active);

  if (!wd.lt340) {
    // 6 points, a 1 x 20 rule, 6 points (the first 4 are the item spacing).
    ImGui::Dummy(ImVec2(9, 24));
    const ImVec2 at = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x + 2.0f, at.y + 2.0f), ImVec2(at.x + 3.0f, at.y + 22.0f),
                                              imc(theme.border1));
    ImGui::SameLine(0, 0);
    // A stored type beyond the table shows the last row's glyph instead of reading past the end.
    const IconTextJob title{chart_type_rows()[std::min<std::size_t>(st.chart_type, chart_type_rows().size() - 1)].glyph,
                            wd.lt860 ? std::string() : toolbar_short_label(st.chart_type, lang), 10.5f, theme.text1,
                            true};
    toolbar_menu_button("chart_type", title, theme, std::nullopt, [&] { chart_type_menu(w, theme, lang); });
    ImGui::SameLine();
  }
  if (!wd.lt560) {
    if (ui::phosphor_icon_button(theme, U'\uE156', indicators_caption(w, lang, wd.wide()), m.indicator_picker_open,
                                 wd.lt860 ? 44.0f : 96.0f)
            .clicked)
      m.indicator_picker_open = !m.indicator_picker_open;
    ImGui::SameLine();
    const auto& name = st.layout.active_template_name;
    const bool named = name && !name->empty();
    IconTextJob title{U'\uE5F0', {}, 10.5f, named ? theme.text0 : theme.text1, true};
    // The compact row shows only icon and caret; in the wide one a template name is cut to 118
    // points so that a long one cannot push the rest along.
    if (!wd.lt860)
      title.label = named ? ellipsize_to_width(*name, 10.5f, 118.0f) : std::string(toolbar_text(846, lang));
    toolbar_menu_button("templates", title, theme, std::nullopt,
                        [&] { template_menu_items(w, in.template_names, lang, true); });
    ImGui::SameLine();
  }
  if (!wd.lt860) {
    const bool active = m.custom_range_shown || w.data.date_range_window_open;
    const ui::WidgetResponse r = ui::phosphor_icon_button(theme, U'\uE10A', toolbar_text(847, lang), active, 64.0f);
    toolbar_hover(toolbar_text(851, lang));
    // Handed back to draw_chart_header, whose date range form is placed under this rectangle and
    // does not count presses on it as outside.
    in.date_range_anchor = Rect{r.min.x, r.min.y, r.max.x, r.max.y};
    if (r.clicked) w.data.date_range_window_open = !w.data.date_range_window_open;
    ImGui::SameLine();
    if (m.custom_range_shown) {
      if (ui::phosphor_icon_button(theme, std::nullopt, toolbar_text(848, lang), false, 40.0f).clicked)
        return_to_live(w);
      ImGui::SameLine();
    }
  } else {
    const float k = glyph_m_width();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    toolbar_menu_button("overflow", IconTextJob{U'\uE1FE', {}, 12.0f, theme.text1, false}, theme, ImVec2(k, 24),
                        [&] { toolbar_overflow_menu(w, in, wd); });
    // Without the date range button, the overflow button serves as the anchor.
    if (!in.date_range_anchor) in.date_range_anchor = Rect{at.x, at.y, at.x + k, at.y + 24.0f};
    ImGui::SameLine();
  }
  ImGui::NewLine();
  ImGui::PopStyleVar(2);
}

ToolbarWidths chart_toolbar_widths(const ChartWindowState& w, float width) {
  ToolbarWidths wd = toolbar_widths(width);
  // A wide row whose pills and captions would squeeze the symbol to an ellipsis takes the
  // compact form of the next narrower class: the symbol is what the row is for.
  const bool pinned_active = !wd.lt560 && pinned_contains(w.view.custom_timeframes, w.view.timeframe);
  // Capped at 132 because the box never grows beyond that: a symbol needing 180 still keeps the
  // wide row if it gets 132, while one needing 95 with 80 available does not.
  if (!wd.lt860 && symbol_box_width(w, wd, pinned_active) < std::min(symbol_box_needed(w), 132.0f)) {
    // Both fields change together: lt860 picks the compact controls and width_class the box
    // limits, 26 to 108 in class 1.
    wd.lt860 = true;
    wd.width_class = 1;
  }
  return wd;
}

// Repeats the decisions of the drawn row without drawing. The result matches it only for the
// visible width, which is what chart_toolbar_row works with.
float chart_symbol_box_width(const ChartWindowState& w, float width) {
  const ToolbarWidths wd = chart_toolbar_widths(w, width);
  return symbol_box_width(w, wd, !wd.lt560 && pinned_contains(w.view.custom_timeframes, w.view.timeframe));
}

void chart_toolbar_row(ChartWindowState& w, ToolbarInputs& in, float width) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // A row starting at x 100 and 900 wide in a window clipped at 700 counts as 600, so the controls
  // arrange themselves within what can be seen.
  const float visible = std::max(std::min(origin.x + width, window->ClipRect.Max.x) - origin.x, 0.0f);
  const ToolbarWidths wd = chart_toolbar_widths(w, visible);
  ImGui::PushID(static_cast<int>(in.chart_id));
  ImGui::PushID("chart_toolbar");
  ImGui::SetCursorScreenPos(origin);
  // Keeps an overfull left part from painting over, or taking clicks from, the controls on the
  // right.
  ImGui::PushClipRect(origin, ImVec2(origin.x + wd.left, origin.y + 24.0f), true);
  ImGui::BeginGroup();
  chart_toolbar(w, in, wd);
  ImGui::EndGroup();
  ImGui::PopClipRect();
  if (wd.right > 0.0f) {
    ImGui::SetCursorScreenPos(ImVec2(origin.x + wd.left, origin.y));
    ImGui::BeginGroup();
    toolbar_right_controls(w, in, wd);
    ImGui::EndGroup();
  }
  ImGui::PopID();
  ImGui::PopID();
  // What follows starts 24 points down, whatever height the two groups reached.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + 24.0f));
  ImGui::Dummy(ImVec2(visible, 0));
}

}  // namespace korvane::chart::toolbar
