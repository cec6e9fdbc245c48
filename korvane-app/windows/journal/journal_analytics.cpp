// The journal's own statistics: summary cards, win rate per setup, streaks and counts.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/fitted_text.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/journal/journal_panel.h"

namespace korvane::windows {

namespace {

using kit::Color;

// Indexed by an entry's setup code, so the order must match kJournalSetups in journal_panel.cpp;
// codes of 6 and up have no name.
constexpr const char* kJournalSetupNames[] = {"Breakout", "Scalp", "Reversal", "Momentum", "Swing", "Other"};

// Places text by an anchor: ax and ay are the share of the text's own width and height it is
// shifted left and up. With 0, 0 the point is its top left corner; with 0, 1 it is the bottom left
// one, as the card's value uses.
void analytics_paint(ImDrawList* dl, ImVec2 at, float ax, float ay, std::string_view text, float size, Color colour,
                     ui::FontFamily family) {
  const ImVec2 s = ui::measure_text(text, size, family);
  ui::paint_text(dl, ImVec2(at.x - s.x * ax, at.y - s.y * ay), text, size, colour, family);
}

// Takes win_rate as a fraction from 0 to 1, unlike JournalStats::win_rate, which is already a
// percentage.
void setup_win_rate_row(const chart_types::SetupWinRate& r, const ui::ThemeColors& c) {
  std::string name = r.setup < 6 ? kJournalSetupNames[r.setup] : "";
  // Padding to 12 characters in a monospace font starts the bars at the same x: "Scalp" gets seven
  // spaces.
  name.resize(std::max<std::size_t>(name.size(), 12), ' ');
  ui::text_at_size(name, 10.5f, c.text0, ui::FontFamily::Monospace);
  ImGui::SameLine();
  const ImVec2 a = ImGui::GetCursorScreenPos();
  // Painting on the draw list takes no layout space, so the Dummy reserves the bar's place and the
  // percentage lands to its right.
  ImGui::Dummy(ImVec2(110, 12));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, ImVec2(a.x + 110, a.y + 12), ui::im(c.bg3), 2.0f);
  // The clamp keeps the fill inside the track: 0.6 fills 66 of 110 pixels, and 1.2 would fill 110.
  const float w = static_cast<float>(std::clamp(r.win_rate, 0.0, 1.0)) * 110.0f;
  if (w > 0)
    dl->AddRectFilled(a, ImVec2(a.x + w, a.y + 12), ui::im(kit::at_alpha(r.win_rate >= 0.5 ? c.bull : c.bear, 160)),
                      2.0f);
  ImGui::SameLine();
  ui::text_at_size(fmt::format("{:.0f}%  ({})", r.win_rate * 100.0, r.count), 10.0f, c.text2,
                   ui::FontFamily::Monospace);
}

}  // namespace

// One pass in the order given. Streaks and drawdown depend on that order, while the totals and
// averages don't. P&L of 100, -40, -30 and 50 gives a total of 80, a win rate of 50, a drawdown of
// 70 (from 100 down to 30), a profit factor of 150 / 70 = 2.14 and a worst loss streak of 2.
JournalStats journal_stats(std::span<const chart_types::JournalEntry> entries) {
  JournalStats s;
  // The peak starts at zero, not at the first total, so a journal opening with a loss of 50
  // already has a drawdown of 50.
  double gross_profit = 0, gross_loss = 0, cum = 0, peak = 0, rr = 0;
  std::uint64_t win_run = 0, loss_run = 0;
  for (const chart_types::JournalEntry& e : entries) {
    s.total_pnl += e.pnl;
    rr += e.r_multiple;
    cum += e.pnl;
    peak = std::max(peak, cum);
    s.max_drawdown = std::max(s.max_drawdown, peak - cum);
    if (e.pnl > 0) {
      ++s.winners;
      gross_profit += e.pnl;
      loss_run = 0;
      s.best_win_streak = std::max(s.best_win_streak, ++win_run);
    } else {
      // A break-even trade adds nothing to the gross loss, yet it ends a winning run and lengthens
      // a losing one.
      if (e.pnl < 0) gross_loss += std::abs(e.pnl);
      win_run = 0;
      s.worst_loss_streak = std::max(s.worst_loss_streak, ++loss_run);
    }
  }
  s.total = entries.size();
  // Losers are whatever is not a winner, so the two counts add up to the total and break-even
  // trades fall here.
  s.losers = s.total - s.winners;
  if (s.total > 0) {
    s.win_rate = 100.0 * static_cast<double>(s.winners) / static_cast<double>(s.total);
    s.avg_rr = rr / static_cast<double>(s.total);
  }
  // With no losses this floating-point division gives infinity or NaN; the next line turns both
  // into 9.99, which is also the cap for large ratios.
  const double pf = gross_profit / gross_loss;
  s.profit_factor = gross_loss == 0 || std::isnan(pf) ? 9.99 : std::min(pf, 9.99);
  return s;
}

void journal_stat_card(std::string_view label, std::string_view value, Color colour, const ui::ThemeColors& c,
                       float width) {
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, 62));
  if (!ImGui::IsItemVisible()) return;  // scrolled out of view: its place is kept
  // Read before another item is submitted, because ImGui answers for the last one, here the Dummy
  // that holds the card's place.
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 b(a.x + width, a.y + 62);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, ui::im(c.bg2), 6.0f);
  dl->AddRect(a, b, ui::im(c.border0), 6.0f, 0, 1.0f);
  const float room = width - 20;
  const std::string shown_label = ui::fit_text(label, room, 10.0f);
  analytics_paint(dl, ImVec2(a.x + 10, a.y + 10), 0, 0, shown_label, 10.0f, c.text2, ui::FontFamily::Proportional);
  // A figure is never cut: a long one is set smaller, down to a readable size.
  const float full = ui::measure_text(value, 18.0f, ui::FontFamily::Monospace).x;
  // In a 120 wide card the room is 100: a value 150 wide at size 18 is set at 12, while one 250
  // wide would need 7.2 and stops at 11.
  const float size = full > room ? std::max(11.0f, 18.0f * room / full) : 18.0f;
  const std::string shown_value = ui::fit_text(value, room, size, ui::FontFamily::Monospace);
  // Anchored by its bottom edge, so a value set smaller still ends 12 pixels above the card's
  // lower border.
  analytics_paint(dl, ImVec2(a.x + 10, b.y - 12), 0, 1, shown_value, size, colour, ui::FontFamily::Monospace);
  // A changed length means fit_text altered the text, and the tooltip then gives it whole. The
  // explicit lengths are needed because a string_view need not end in a null.
  if (hovered && (shown_label.size() != label.size() || shown_value.size() != value.size()))
    ImGui::SetTooltip("%.*s: %.*s", static_cast<int>(label.size()), label.data(), static_cast<int>(value.size()),
                      value.data());
}

void journal_summary_cards(std::span<const chart_types::JournalEntry> entries, const ui::ThemeColors& c,
                           ui::Language lang) {
  const JournalStats s = journal_stats(entries);
  const std::pair<const char*, std::pair<std::string, Color>> cards[] = {
      {"Total P&L", {journal_signed_money(s.total_pnl), s.total_pnl >= 0 ? c.bull : c.bear}},
      {"Win Rate", {fmt::format("{:.1f}%", s.win_rate), s.win_rate >= 50 ? c.bull : c.bear}},
      {"Profit Factor", {fmt::format("{:.2f}", s.profit_factor), s.profit_factor >= 1 ? c.bull : c.bear}},
      {"Max Drawdown", {fmt::format("-${:.2f}", s.max_drawdown), c.bear}},
      {"Avg R:R", {fmt::format("{:.2f}", s.avg_rr), s.avg_rr >= 1 ? c.bull : c.text1}},
  };
  // As many cards a row as fit at their least width, sharing the row; the rest wrap below.
  constexpr float kGap = 6, kLeast = 120;
  const float avail = std::max(ImGui::GetContentRegionAvail().x, kLeast);
  // For 400 pixels, 406 / 126 gives 3 cards a row, each floor((400 - 12) / 3) = 129 wide, and the
  // other two wrap. The upper clamp lets the five cards stretch across a wide window.
  const std::size_t per_row =
      std::clamp<std::size_t>(static_cast<std::size_t>((avail + kGap) / (kLeast + kGap)), 1, std::size(cards));
  const float width = std::floor((avail - kGap * static_cast<float>(per_row - 1)) / static_cast<float>(per_row));
  // SameLine and the wrap to a new row both use the item spacing, so it must equal the gap the
  // width was computed with.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kGap, kGap));
  std::size_t i = 0;
  for (const auto& [label, vc] : cards) {
    // The first card of each row skips SameLine and so starts a new line.
    if (i++ % per_row != 0) ImGui::SameLine();
    journal_stat_card(ui::tr_string(label, lang), vc.first, vc.second, c, width);
  }
  ImGui::PopStyleVar();
}

// The panel passes its whole list here, so these figures ignore the filter set on the other tab.
void journal_analytics_tab(ui::Language lang, const ui::ThemeColors& c,
                           std::span<const chart_types::JournalEntry> entries) {
  auto heading = [&](const char* english) { ui::text_at_size(ui::tr_string(english, lang), 11.0f, c.text1); };
  auto separator = [&] {
    ui::gap(10);
    ui::gap(3);
    ImGui::Separator();
    ui::gap(3);
    ui::gap(6);
  };
  ui::gap(4);
  heading("Win Rate by Setup");
  ui::gap(2);
  for (const chart_types::SetupWinRate& r : chart_types::journal_setup_win_rates(entries)) setup_win_rate_row(r, c);
  const JournalStats s = journal_stats(entries);
  separator();
  heading("Streak Analysis");
  ui::gap(4);
  journal_stat_card(ui::tr_string("Best Win Streak", lang), std::to_string(s.best_win_streak), c.bull, c);
  ImGui::SameLine(0, 8);
  journal_stat_card(ui::tr_string("Worst Loss Streak", lang), std::to_string(s.worst_loss_streak), c.bear, c);
  separator();
  heading("Consistency");
  ui::gap(4);
  journal_stat_card(ui::tr_string("Total Trades", lang), std::to_string(s.total), c.text0, c);
  ImGui::SameLine(0, 8);
  journal_stat_card(ui::tr_string("Winners", lang), std::to_string(s.winners), c.bull, c);
  ImGui::SameLine(0, 8);
  journal_stat_card(std::string(ui::tr(ui::TextKey{371}, lang)), std::to_string(s.losers), c.bear, c);
  ui::gap(6);
}

}  // namespace korvane::windows
