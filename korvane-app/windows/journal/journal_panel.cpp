/*
 * Draws the journal window each frame from one state object that holds the entries, the filter,
 * the open tab and the id of the selected row. The panel function lays out the tab bar, then shows
 * either the analytics or the summary cards, two curves, the filter row and the table, with a
 * detail card beside it while a row is selected. Only the table applies the filter; the cards,
 * curves and analytics use the whole list. Clicks change the state at once, so whatever is drawn
 * later in the same frame already follows them. The text, series and filter functions work on
 * plain data and make no ImGui calls.
 */
#include "korvane-app/windows/journal/journal_panel.h"
#include "korvane-app/ui/widgets/common_widgets.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/panel_chrome.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/panel_header.h"

namespace korvane::windows {

namespace {

using kit::Color;
using ui::FontFamily;

// Indexed by setup code, which the filter's combo box also writes back, so reordering the names
// would change what existing entries are called. Keep it in step with kJournalSetupNames in
// journal_analytics.cpp.
constexpr const char* kJournalSetups[] = {"Breakout", "Scalp", "Reversal", "Momentum", "Swing", "Other"};

// A code outside the table gives an empty name, which leaves the card's Setup value blank instead
// of reading past the array.
std::string_view journal_setup_name(std::uint8_t s) { return s < 6 ? kJournalSetups[s] : ""; }

void journal_separator() {
  ui::gap(3);
  ImGui::Separator();
  ui::gap(3);
}

// The invisible button comes first because the background depends on its hover state; the icon is
// then painted over its place. It only reports the click, and the caller switches the tab.
bool journal_icon_toggle(const char* id, ui::Icon icon, bool selected, const ui::ThemeColors& c,
                         const std::string& hover) {
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(28, 28));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 b(a.x + 28, a.y + 28);
  if (selected || hovered) dl->AddRectFilled(a, b, ui::im(selected ? c.bg3 : c.bg2), 4.0f);
  ui::paint_icon(dl, ImVec2(a.x + 5, a.y + 5), ImVec2(b.x - 5, b.y - 5), icon, selected ? c.text0 : c.text2);
  if (hovered) ImGui::SetTooltip("%s", hover.c_str());
  return clicked;
}

bool journal_toggle(const char* label, bool selected, Color colour) {
  ui::FontScope font(10.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(colour));
  // A Selectable with no width would take the rest of the line, so it gets its label's width,
  // measured in the same font and without the part after "##".
  const bool clicked = ImGui::Selectable(label, selected, 0, ImVec2(ImGui::CalcTextSize(label, nullptr, true).x, 0));
  ImGui::PopStyleColor();
  return clicked;
}

void journal_filter_row(JournalPanelState& st, const ui::ThemeColors& c, ui::Language lang) {
  chart_types::JournalFilter& f = st.filter;
  ImGui::AlignTextToFramePadding();  // on the line of the combo boxes beside it
  ui::text_at_size(ui::tr_string("Filter:", lang), 10.0f, c.text2);
  ImGui::SameLine();
  ui::FontScope font(10.0f);
  const std::string sides[] = {std::string(ui::tr(ui::TextKey{170}, lang)), std::string(ui::tr(ui::TextKey{171}, lang)),
                               ui::tr_string("All Sides", lang)};
  ImGui::SetNextItemWidth(76);
  // Side 0 is long, 1 is short and 2 or more means both, so the index is capped at 2 to stay
  // within the three labels.
  if (ImGui::BeginCombo("##journal_side", sides[std::min<std::uint8_t>(f.side, 2)].c_str())) {
    // Lists the choice for both sides first, although its code is the highest.
    for (std::uint8_t v : {std::uint8_t{2}, std::uint8_t{0}, std::uint8_t{1}})
      if (ImGui::Selectable(sides[v].c_str(), f.side == v)) f.side = v;
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  const std::string all_setups = ui::tr_string("All Setups", lang);
  ImGui::SetNextItemWidth(90);
  // A setup code of 6 or more stands for any setup, and testing it first keeps it from being used
  // as an index.
  if (ImGui::BeginCombo("##journal_setup", f.setup >= 6 ? all_setups.c_str() : kJournalSetups[f.setup])) {
    if (ImGui::Selectable(all_setups.c_str(), f.setup >= 6)) f.setup = chart_types::kJournalAnySetup;
    for (std::uint8_t s = 0; s < 6; ++s)
      if (ImGui::Selectable(kJournalSetups[s], f.setup == s)) f.setup = s;
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  // The "##" suffix isn't displayed but is part of the ImGui id, keeping this toggle distinct from
  // another item with the same translated label.
  if (journal_toggle((ui::tr_string("Winners", lang) + "##journal_winners").c_str(), f.winners_only, c.bull))
    journal_toggle_winners(f);
  ImGui::SameLine();
  if (journal_toggle((std::string(ui::tr(ui::TextKey{371}, lang)) + "##journal_losers").c_str(), f.losers_only, c.bear))
    journal_toggle_losers(f);
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text2));
  if (ImGui::Button((ui::tr_string("Reset", lang) + "##journal_reset").c_str())) journal_reset_filter(f);
  ImGui::PopStyleColor();
}

// Seven cells in one row, each at least 30 wide with 8 between.
void journal_cells(const std::array<std::pair<std::string, Color>, 7>& cells, float size) {
  bool first = true;
  for (const auto& [text, colour] : cells) {
    if (!first) ImGui::SameLine(0, 8);
    first = false;
    const ImVec2 s = ui::measure_text(text, size, FontFamily::Monospace);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    // The Dummy advances the layout and the text is painted over it; the minimum of 30 keeps short
    // texts from crowding their neighbours.
    ImGui::Dummy(ImVec2(std::max(s.x, 30.0f), s.y));
    ui::paint_text(ImGui::GetWindowDrawList(), a, text, size, colour, FontFamily::Monospace);
  }
}

// The header sits outside the scrolling child, so it stays in place while the rows move, with the
// same indent of 4 as the rows.
void journal_table(JournalPanelState& st, const ui::ThemeColors& c, ui::Language lang) {
  std::array<std::pair<std::string, Color>, 7> header;
  const char* names[] = {"Time", "Sym", "Side", "Entry", "Exit", "P&L", "R:R"};
  for (std::size_t i = 0; i < 7; ++i)
    header[i] = {
        std::string(ui::tr_text(names[i], {ui::kJournalTexts, ui::kJournalFilterTexts, ui::kMarketColumnTexts}, lang)),
        c.text2};
  ImGui::PushID("journal_header");
  ImGui::Indent(4.0f);
  journal_cells(header, 9.5f);
  ImGui::Unindent(4.0f);
  ImGui::PopID();
  journal_separator();
  // The click is applied after the loop, so every row in this frame is compared with the same
  // selection.
  std::optional<std::uint32_t> clicked;
  if (ImGui::BeginChild("journal_rows", ImVec2(0, 0), false)) {
    // A small inset so the first glyph of a row is never cut by the clip edge.
    ImGui::Indent(4.0f);
    for (const chart_types::JournalEntry& e : chart_types::journal_filter_entries(st.entries, st.filter)) {
      const Color pl = e.pnl >= 0 ? c.bull : c.bear;
      const std::array<std::pair<std::string, Color>, 7> cells{{
          {journal_time_text(e.time), c.text2},
          {e.symbol, c.text0},
          {e.side == 0 ? "Long" : "Short", e.side == 0 ? c.bull : c.bear},  // English in every language
          {fmt::format("{:.1f}", e.entry), c.text2},
          {fmt::format("{:.1f}", e.exit), c.text2},
          {journal_signed_money(e.pnl), pl},
          {fmt::format("{:.2f}", e.r_multiple), pl},
      }};
      // Each row's button is called "row", so the entry's id is what sets them apart. Ids must be
      // unique, since the selection is kept by id too.
      ImGui::PushID(fmt::format("row_{}", e.id).c_str());
      const ImVec2 a = ImGui::GetCursorScreenPos();
      ImGui::BeginGroup();
      journal_cells(cells, 9.5f);
      ImGui::EndGroup();
      // After the group the cursor is back at the left edge, so the available width is the whole
      // row's, not just what the cells cover.
      const ImVec2 b(a.x + ImGui::GetContentRegionAvail().x, ImGui::GetItemRectMax().y);
      // Painted after the cells, so it lies over the text and must stay translucent.
      if (st.selected == e.id)
        ImGui::GetWindowDrawList()->AddRectFilled(a, b, ui::im(kit::at_alpha(e.pnl > 0 ? c.bull : c.bear, 40)));
      // Moving back to the row's corner lays one button over all the cells, making the whole row
      // clickable. ImGui asserts on a button of zero size, hence the minimum of 1.
      ImGui::SetCursorScreenPos(a);
      if (ImGui::InvisibleButton("row", ImVec2(std::max(b.x - a.x, 1.0f), std::max(b.y - a.y, 1.0f)))) clicked = e.id;
      ImGui::PopID();
    }
    ImGui::Unindent(4.0f);
  }
  // ImGui requires EndChild even when BeginChild returned false, so it stays outside the
  // condition.
  ImGui::EndChild();
  if (clicked) journal_row_clicked(st, *clicked);
}

// The card fills its column, margins and all, so its right edge stays inside the panel.
constexpr float kCardColumn = 212.0f, kCardMargin = 12.0f, kCardContent = kCardColumn - 2 * kCardMargin;

// The card's height depends on its notes and is known only once the content is laid out. The
// content therefore goes to channel 1 first, the shadow, fill and border go to channel 0
// afterwards, and the merge puts channel 0 underneath.
void journal_detail_card(const chart_types::JournalEntry& e, const ui::ThemeColors& c, ui::Language lang) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a = ImGui::GetCursorScreenPos();
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(a.x + kCardMargin, a.y + kCardMargin));
  ImGui::BeginGroup();
  ui::text_at_size(fmt::format("#{} \xE2\x80\x94 {} {}", e.id, e.symbol, e.side == 0 ? "Long" : "Short"), 12.0f,
                   c.text0);
  ui::gap(6);
  const std::pair<const char*, std::string> rows[] = {
      {"Entry", fmt::format("{:.2f}", e.entry)},        {"Exit", fmt::format("{:.2f}", e.exit)},
      {"Size", fmt::format("{:.4f}", e.size)},          {"P&L", journal_signed_money(e.pnl)},
      {"R:R", fmt::format("{:.2f}", e.r_multiple)},     {"Setup", std::string(journal_setup_name(e.setup))},
      {"Duration", fmt::format("{}m", e.duration_min)}, {"Time", journal_time_text(e.time)},
  };
  for (const auto& [label, value] : rows) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ui::text_at_size(std::string(ui::tr_text(label, {ui::kJournalTexts}, lang)), 10.0f, c.text2);
    // Values start at a fixed 76 pixels from the label, so they line up whatever the length of the
    // translated label.
    ImGui::SetCursorScreenPos(ImVec2(at.x + 76, at.y));
    ui::text_at_size(value, 10.5f, std::string_view(label) == "P&L" ? (e.pnl >= 0 ? c.bull : c.bear) : c.text0,
                     FontFamily::Monospace);
    ui::gap(0);
  }
  if (!e.notes.empty()) {
    ui::gap(6);
    ui::text_at_size(ui::tr_string("Notes", lang), 10.0f, c.text2);
    // The wrap position is measured from the window's left edge, not from the cursor, so the
    // cursor's own x is added to the 188 pixels of content.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kCardContent);
    ui::FontScope font(10.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text1));
    // Passed as an argument, not as the format, so a percent sign in the notes is printed as it
    // is.
    ImGui::TextWrapped("%s", e.notes.c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
  }
  ImGui::Dummy(ImVec2(kCardContent, 0));
  ImGui::EndGroup();
  const ImVec2 b(a.x + kCardColumn, ImGui::GetItemRectMax().y + kCardMargin);
  dl->ChannelsSetCurrent(0);
  const bool dark = ui::is_dark(c);
  ui::paint_shadow(dl, a, b, ImVec2(0, 8), 24.0f, ui::Color{0, 0, 0, static_cast<std::uint8_t>(dark ? 120 : 40)}, 0.0f);
  dl->AddRectFilled(a, b, ui::im(c.bg2));
  dl->AddRect(a, b, ui::im(c.border1), 0, 0, 1.0f);
  dl->ChannelsMerge();
  // ImGui counts a moved cursor towards the content size only once an item follows, so the empty
  // Dummy makes the bottom margin part of the layout.
  ImGui::SetCursorScreenPos(ImVec2(a.x, b.y));
  ImGui::Dummy(ImVec2(0, 0));
}

}  // namespace

// The sign goes before the dollar: -12.5 gives "-$12.50" and 0 gives "+$0.00". Negative zero isn't
// below 0, so it takes the second branch, where abs removes its minus.
std::string journal_signed_money(double v) {
  return v < 0 ? fmt::format("-${:.2f}", -v) : fmt::format("+${:.2f}", std::abs(v));
}

// The day is a count of days since time zero, wrapped to 1 to 30, not a calendar date: 90061000 ms
// is one day, one hour, one minute and one second, shown as "D2 01:01". Divisions round down for
// negative times too, so -1 ms is the last minute of the day before, "D30 23:59".
std::string journal_time_text(std::int64_t ms) {
  const std::int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  const std::int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  const std::int64_t sod = secs - days * 86400;
  return fmt::format("D{} {:02}:{:02}", ((days % 30) + 30) % 30 + 1, sod / 3600, sod / 60 % 60);
}

// Replaces the contents of both vectors with one value per entry, in the order given. P&L of 100,
// -40, -30 and 50 gives totals 100, 60, 30, 80 and drawdowns 0, -40, -70, -20.
void journal_series(std::span<const chart_types::JournalEntry> entries, std::vector<double>& cum,
                    std::vector<double>& drawdown) {
  cum.clear();
  drawdown.clear();
  double total = 0, peak = 0;
  for (const chart_types::JournalEntry& e : entries) {
    total += e.pnl;
    // As in journal_stats, the peak starts from zero, so the lowest point of this curve matches
    // the Max Drawdown card.
    peak = std::max(peak, total);
    cum.push_back(total);
    drawdown.push_back(-(peak - total));
  }
}

// Winners and losers exclude each other: turning one on clears the other, and a second click
// leaves both off.
void journal_toggle_winners(chart_types::JournalFilter& f) {
  f.winners_only = !f.winners_only;
  f.losers_only = false;
}

void journal_toggle_losers(chart_types::JournalFilter& f) {
  f.losers_only = !f.losers_only;
  f.winners_only = false;
}

// Puts back the whole default filter, side and setup included, not just the two toggles.
void journal_reset_filter(chart_types::JournalFilter& f) { f = chart_types::JournalFilter{}; }

// Clicking the selected row again clears the selection and so closes the card; another row moves
// it.
void journal_row_clicked(JournalPanelState& st, std::uint32_t id) {
  if (st.selected == id)
    st.selected.reset();
  else
    st.selected = id;
}

// Draws the values evenly spaced from left to right, scaled to their own lowest and highest, with
// the last one printed at the top right.
void draw_journal_sparkline(const std::vector<double>& values, float height, Color positive, Color negative,
                            const ui::ThemeColors& c, std::string_view label) {
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, height));
  if (!ImGui::IsItemVisible()) return;  // scrolled out of view: its place is kept
  const ImVec2 b(a.x + w, a.y + height);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, ui::im(c.bg2), 4.0f);
  const std::size_t n = values.size();
  // A line needs two points, and a single one would make the n - 1 in pt a division by zero, so
  // the label alone is centred.
  if (n < 2) {
    const ImVec2 s = ui::measure_text(label, 10.0f);
    ui::paint_text(dl, ImVec2((a.x + b.x - s.x) / 2, (a.y + b.y - s.y) / 2), label, 10.0f, c.text3);
    return;
  }
  double lo = INFINITY, hi = -INFINITY;
  for (double v : values)
    if (!std::isnan(v)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  // True only when no number was found, since lo and hi then still hold their starting infinities.
  if (!(lo <= hi)) lo = hi = 0;
  // At least 1, so a flat series doesn't divide by zero; a spread of 0.4 fills only 40% of the
  // height instead of being blown up.
  const double range = std::max(hi - lo, 1.0);
  const std::string last = journal_signed_money(values.back());
  const ImVec2 s = ui::measure_text(last, 10.0f, FontFamily::Monospace);
  // The curve starts below the label and the last value, so neither is drawn over.
  const float labels_bottom = a.y + 4 + std::max(ui::measure_text(label, 9.5f).y, s.y);
  // In a low box the top is held at 12 above the bottom edge, which leaves the curve 4 pixels even
  // when the labels need the rest.
  const ImVec2 ia(a.x + 8, std::min(labels_bottom + 4, b.y - 12)), ib(b.x - 8, b.y - 8);
  // Screen y grows downwards, so the lowest value maps to the bottom: for values from 0 to 200, 50
  // lies a quarter of the way up.
  auto y_of = [&](double v) { return ib.y - static_cast<float>((v - lo) / range) * (ib.y - ia.y); };
  if (lo < 0 && hi > 0) dl->AddLine(ImVec2(ia.x, y_of(0)), ImVec2(ib.x, y_of(0)), ui::im(c.border1), 0.5f);
  // The fill reaches to zero where zero is in range, else to the nearest bound: values from 20 to
  // 50 fill down to 20, and drawdowns from -70 to -10 fill up to -10.
  const float base = y_of(std::clamp(0.0, lo, hi));
  auto pt = [&](std::size_t i) {
    return ImVec2(ia.x + static_cast<float>(i) / static_cast<float>(n - 1) * (ib.x - ia.x), y_of(values[i]));
  };
  for (std::size_t i = 1; i < n; ++i) {
    // A segment has one colour, chosen by its midpoint: from 30 to -10 the middle is 10, so it is
    // drawn as positive.
    const Color col = (values[i - 1] + values[i]) / 2 >= 0 ? positive : negative;
    const ImVec2 p0 = pt(i - 1), p1 = pt(i);
    dl->AddQuadFilled(p0, p1, ImVec2(p1.x, base), ImVec2(p0.x, base), ui::im(kit::at_alpha(col, 22)));
    dl->AddLine(p0, p1, ui::im(col), 1.5f);
  }
  ui::paint_text(dl, ImVec2(a.x + 8, a.y + 4), label, 9.5f, c.text2);
  ui::paint_text(dl, ImVec2(b.x - 8 - s.x, a.y + 4), last, 10.0f, values.back() >= 0 ? positive : negative,
                 FontFamily::Monospace);
}

void draw_journal_panel(panels::PanelContext& ctx) {
  JournalPanelState& st = ctx.state<JournalPanelState>();
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  ImGui::PushID("journal");
  // Tab bar.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, ImGui::GetStyle().ItemSpacing.y));
  if (journal_icon_toggle("tab_journal", ui::Icon::Journal, st.tab == JournalTab::Journal, c,
                          ui::tr_string("Journal", lang)))
    st.tab = JournalTab::Journal;
  ImGui::SameLine();
  if (journal_icon_toggle("tab_analytics", ui::Icon::Indicators, st.tab == JournalTab::Analytics, c,
                          ui::tr_string("Analytics", lang)))
    st.tab = JournalTab::Analytics;
  ImGui::PopStyleVar();
  ImGui::SameLine(0, 6);
  ui::text_at_size(ui::tr_string(st.tab == JournalTab::Journal ? "Journal" : "Analytics", lang), 11.0f, c.text1);
  if (const float w = panel_header_controls_width(ctx); w > 0) {
    // Aligns the controls to the right edge, but never left of the cursor, so in a narrow panel
    // they don't cover the title.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
    panel_header_controls(ctx, "journal");
  }
  journal_separator();
  if (st.tab == JournalTab::Analytics) {
    if (ImGui::BeginChild("journal_analytics", ImVec2(0, 0), false)) journal_analytics_tab(lang, c, st.entries);
    ImGui::EndChild();
    // This early return needs its own PopID, or the id stack would be left unbalanced.
    ImGui::PopID();
    return;
  }
  ui::gap(4);
  journal_summary_cards(st.entries, c, lang);
  ui::gap(8);
  std::vector<double> cum, dd;
  journal_series(st.entries, cum, dd);
  draw_journal_sparkline(cum, 80, c.bull, c.bear, c, ui::tr_string("Equity Curve", lang));
  ui::gap(4);
  draw_journal_sparkline(dd, 50, c.bull, c.bear, c, ui::tr_string("Drawdown", lang));
  ui::gap(8);
  journal_separator();
  ui::gap(4);
  // Drawn before the table so that a changed filter applies to the rows in the same frame.
  journal_filter_row(st, c, lang);
  ui::gap(4);
  // The card column's width is decided before this frame's clicks.
  const bool had_card = st.selected.has_value();
  // The 220 is the card's column of 212 plus the gap of 8 before it. In the frame that selects the
  // first row the table still has its full width, and it makes room in the next.
  const float table_w = std::max(ImGui::GetContentRegionAvail().x - (had_card ? 220.0f : 0.0f), 1.0f);
  if (ImGui::BeginChild("journal_table", ImVec2(table_w, 0), false)) journal_table(st, c, lang);
  ImGui::EndChild();
  if (st.selected) {
    // Searches the whole list by id, so the card stays open when the filter hides its row.
    auto it = std::find_if(st.entries.begin(), st.entries.end(),
                           [&](const chart_types::JournalEntry& e) { return e.id == *st.selected; });
    ImGui::SameLine(0, 8);
    ImGui::BeginGroup();
    if (it != st.entries.end()) journal_detail_card(*it, c, lang);
    // Holds the column's width even if the selected id is no longer in the list, so the layout
    // doesn't shift.
    ImGui::Dummy(ImVec2(kCardColumn, 0));
    ImGui::EndGroup();
  }
  ImGui::PopID();
}

}  // namespace korvane::windows
