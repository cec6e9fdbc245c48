#pragma once
// The Journal panel: the journal's sample entries with filters, a detail card, equity and
// drawdown sparklines, summary cards, and an Analytics tab. Nothing here is saved.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/chart_types/journal_sample.h"

namespace korvane::windows {

enum class JournalTab : std::uint8_t { Journal = 0, Analytics = 1 };

struct JournalPanelState {
  std::vector<chart_types::JournalEntry> entries = chart_types::sample_journal_entries().entries;
  std::optional<std::uint32_t> selected;  // id of the entry whose card is open
  chart_types::JournalFilter filter;
  JournalTab tab = JournalTab::Journal;
};

// "+$12.50" for zero and gains, "-$3.00" for losses.
std::string journal_signed_money(double v);
// "D15 09:05": day of a 30-day block since the epoch, UTC hour and minute.
std::string journal_time_text(std::int64_t ms);

struct JournalStats {
  double total_pnl = 0, win_rate = 0, profit_factor = 9.99, max_drawdown = 0, avg_rr = 0;
  std::uint64_t total = 0, winners = 0, losers = 0, best_win_streak = 0, worst_loss_streak = 0;
};
JournalStats journal_stats(std::span<const chart_types::JournalEntry> entries);

// Cumulative result and its drawdown (0 or below) after each entry.
void journal_series(std::span<const chart_types::JournalEntry> entries, std::vector<double>& cum,
                    std::vector<double>& drawdown);

// Filter toggles keep "Winners" and "Losers" exclusive; reset leaves selection and tab.
void journal_toggle_winners(chart_types::JournalFilter& f);
void journal_toggle_losers(chart_types::JournalFilter& f);
void journal_reset_filter(chart_types::JournalFilter& f);
// A row click: the selected row closes its card, another row opens its own.
void journal_row_clicked(JournalPanelState& st, std::uint32_t id);

void draw_journal_panel(panels::PanelContext& ctx);
void draw_journal_sparkline(const std::vector<double>& values, float height, kit::Color positive, kit::Color negative,
                            const ui::ThemeColors& c, std::string_view label);
void journal_stat_card(std::string_view label, std::string_view value, kit::Color colour, const ui::ThemeColors& c,
                       float width = 120);
void journal_summary_cards(std::span<const chart_types::JournalEntry> entries, const ui::ThemeColors& c,
                           ui::Language lang);
void journal_analytics_tab(ui::Language lang, const ui::ThemeColors& c,
                           std::span<const chart_types::JournalEntry> entries);

}  // namespace korvane::windows
