// The analytic sections of the metrics report: P&L distribution, P&L by symbol, monthly
// returns, the streak strip and the detailed statistics.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/metrics/metrics_figures.h"
#include "korvane-app/windows/metrics/metrics_panel.h"

namespace korvane::windows {

namespace {

using kit::Color;
using ui::FontFamily;

// Paints one label and value line through the draw list, so the Dummy is the only layout item. It
// reserves the 18 px before the visibility test; returning earlier would make scrolled-out rows
// lose their height and shift the content below. The colour applies to the value alone, and both
// texts are centred on the middle of the row, 9 px down.
void metrics_stat_row(const ui::ThemeColors& c, std::string_view label, std::string_view value, Color colour) {
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, 18.0f));
  if (!ImGui::IsItemVisible()) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float cy = a.y + 9.0f;
  metrics_paint_anchored(dl, ImVec2(a.x + 4.0f, cy), 0, 0.5f, label, 10.0f, c.text2, FontFamily::Proportional);
  metrics_paint_anchored(dl, ImVec2(a.x + w - 6.0f, cy), 1, 0.5f, value, 10.5f, colour, FontFamily::Monospace);
}

// A net result of 250 on an initial balance of 10000 gives 2.5 percent. A zero or negative balance
// gives 0 in the neutral colour instead of a division by zero.
void total_return_row(const ui::ThemeColors& c, const trading::TradeMetrics& m, double initial) {
  const double r = initial > 0 ? m.net_pnl / initial * 100.0 : 0.0;
  metrics_stat_row(c, "Total Return", metrics_signed_percent(r), r > 0 ? c.bull : (r < 0 ? c.bear : c.text1));
}

}  // namespace

// The title and the frame come before the early return, so an empty account still gets the section
// with a blank chart, and a chart scrolled out of view keeps its height. The bins are only
// computed when they will be painted.
void draw_pnl_distribution(const ui::ThemeColors& c, ui::Language lang, std::span<const trading::ClosedTrade> trades) {
  metrics_section_title(ui::tr_string("Trade P&L distribution", lang), c);
  ImGui::Dummy(ImVec2(0, 2));
  const MetricsChartRect r = metrics_chart_frame(c, 130.0f);
  if (trades.empty() || !r.visible) return;
  const PnlDistribution d = pnl_distribution(trades);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Starting at 1 keeps the height division below valid even when no bin holds a trade.
  std::uint32_t maxc = 1;
  for (std::uint32_t n : d.bins) maxc = std::max(maxc, n);
  const float bw = r.w() / static_cast<float>(kPnlBins);
  // The top 16 px are kept for the loss and win counts and 4 px stay free below, which is why the
  // plot height is the frame height less 20. At 130 px the tallest bar is 110 px, and a bin with 3
  // trades against a maximum of 12 gets 27.5 px.
  const float top = r.min.y + 16.0f, bottom = r.max.y - 4.0f, ph = r.h() - 20.0f;
  for (std::size_t i = 0; i < kPnlBins; ++i) {
    if (d.bins[i] == 0) continue;
    // The colour follows the value at the middle of the bin, hence the half step. A bin whose
    // middle is exactly zero gets the gain colour.
    const double centre = (static_cast<double>(i) + 0.5) / static_cast<double>(kPnlBins) * d.span - d.m;
    const float y0 = bottom - static_cast<float>(d.bins[i]) / static_cast<float>(maxc) * ph;
    dl->AddRectFilled(ImVec2(r.min.x + static_cast<float>(i) * bw + 1.0f, y0),
                      ImVec2(r.min.x + static_cast<float>(i + 1) * bw - 1.0f, bottom),
                      ui::im(centre < 0 ? c.bear : c.bull), 1.0f);
  }
  // This is the bin mapping above solved for a value of zero, so the line stands where the bars
  // change colour. Both formulas have to change together.
  const float zx = r.min.x + static_cast<float>(d.m / d.span) * r.w();
  dl->AddLine(ImVec2(zx, top), ImVec2(zx, bottom), ui::im(c.border2), 1.0f);
  metrics_paint_anchored(dl, ImVec2(r.min.x + 6.0f, r.min.y + 4.0f), 0, 0,
                         fmt::format("{} {}", ui::tr_string("Losses", lang), d.losses), 9.5f, c.bear,
                         FontFamily::Monospace);
  metrics_paint_anchored(dl, ImVec2(r.max.x - 6.0f, r.min.y + 4.0f), 1, 0,
                         fmt::format("{} {}", ui::tr_string("Wins", lang), d.wins), 9.5f, c.bull,
                         FontFamily::Monospace);
}

// Bars grow from a shared centre line, gains to the right and losses to the left, all scaled to
// the largest absolute sum. Without trades a text replaces the frame, because the frame height
// depends on the number of rows.
void draw_pnl_by_symbol(const ui::ThemeColors& c, ui::Language lang, std::span<const trading::ClosedTrade> trades) {
  metrics_section_title(ui::tr_string("P&L by symbol", lang), c);
  ImGui::Dummy(ImVec2(0, 2));
  if (trades.empty()) {
    ui::text_at_size(ui::tr_string("No per-symbol data", lang), ImGui::GetFontSize(), c.text3);
    return;
  }
  const auto rows = pnl_by_symbol(trades);
  double scale = 0;
  for (const auto& [sym, sum] : rows) scale = std::max(scale, std::abs(sum));
  // The floor avoids dividing by zero when every symbol sums to exactly zero; the bars then have
  // no length.
  scale = std::max(scale, 1e-9);
  // Each symbol takes 18 px, so the rows must be known before the frame is laid out, even if it
  // turns out not to be visible. Three symbols give 58 px.
  const MetricsChartRect r = metrics_chart_frame(c, 18.0f * static_cast<float>(rows.size()) + 4.0f);
  if (!r.visible) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The margins hold the symbol on the left and the amount on the right. A frame 400 px wide
  // leaves 244 px, so each side gets 122; with a largest sum of 200, a sum of -50 draws 30.5 px to
  // the left. The minimum of 10 px keeps the half width positive in a very narrow window.
  const float left = r.min.x + 70.0f, right = r.max.x - 86.0f;
  const float half = std::max(right - left, 10.0f) / 2.0f, centre = left + half;
  dl->AddLine(ImVec2(centre, r.min.y + 2.0f), ImVec2(centre, r.max.y - 2.0f), ui::im(c.border1), 1.0f);
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const auto& [sym, sum] = rows[j];
    const float y = r.min.y + 11.0f + 18.0f * static_cast<float>(j);
    metrics_paint_anchored(dl, ImVec2(r.min.x + 4.0f, y), 0, 0.5f, sym, 10.0f, c.text1, FontFamily::Monospace);
    const float len = static_cast<float>(std::abs(sum) / scale) * half;
    if (sum >= 0)
      dl->AddRectFilled(ImVec2(centre, y - 5.4f), ImVec2(centre + len, y + 5.4f), ui::im(c.bull), 1.5f);
    else
      dl->AddRectFilled(ImVec2(centre - len, y - 5.4f), ImVec2(centre, y + 5.4f), ui::im(c.bear), 1.5f);
    metrics_paint_anchored(dl, ImVec2(r.max.x - 4.0f, y), 1, 0.5f, metrics_signed_money(sum), 10.0f,
                           sum > 0 ? c.bull : (sum < 0 ? c.bear : c.text1), FontFamily::Monospace);
  }
}

// Draws one bar per month around a zero line in the middle of the plot, scaled to the largest
// absolute month so that gains and losses share one scale.
void draw_monthly_returns(const ui::ThemeColors& c, ui::Language lang, std::span<const trading::ClosedTrade> trades,
                          std::int64_t today_ms) {
  metrics_section_title(ui::tr_string("Monthly returns", lang), c);
  ImGui::Dummy(ImVec2(0, 2));
  const MetricsChartRect r = metrics_chart_frame(c, 130.0f);
  if (trades.empty() || !r.visible) return;
  const std::vector<MonthSum> months = monthly_returns(trades, today_ms);
  double scale = 0;
  for (const MonthSum& m : months) scale = std::max(scale, std::abs(m.sum));
  scale = std::max(scale, 1e-9);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // 16 px are left above the bars and 18 px below for the month labels. With a height of 130 each
  // half is 48 px, the zero line lies 64 px down, and the deepest loss ends at 112.
  const float hh = (r.h() - 16.0f - 18.0f) / 2.0f, zero_y = r.min.y + 16.0f + hh;
  const float slot = (r.w() - 8.0f) / static_cast<float>(months.size());
  dl->AddLine(ImVec2(r.min.x + 4.0f, zero_y), ImVec2(r.max.x - 4.0f, zero_y), ui::im(c.border2), 0.75f);
  for (std::size_t i = 0; i < months.size(); ++i) {
    // The bar is centred in its slot and covers 70 percent of it, 0.35 to either side, which
    // leaves a gap between neighbours.
    const float x = r.min.x + 4.0f + (static_cast<float>(i) + 0.5f) * slot;
    const float height = static_cast<float>(std::abs(months[i].sum) / scale) * hh;
    if (months[i].sum >= 0)
      dl->AddRectFilled(ImVec2(x - 0.35f * slot, zero_y - height), ImVec2(x + 0.35f * slot, zero_y), ui::im(c.bull),
                        1.5f);
    else
      dl->AddRectFilled(ImVec2(x - 0.35f * slot, zero_y), ImVec2(x + 0.35f * slot, zero_y + height), ui::im(c.bear),
                        1.5f);
    // From 19 months on, only even positions are labelled so the texts have room; 19 months show
    // 10 labels. The test comes after the bar, so every month is still drawn.
    if (months.size() >= 19 && i % 2 != 0) continue;
    metrics_paint_anchored(dl, ImVec2(x, r.max.y - 4.0f), 0.5f, 1, metrics_month_label(months[i].year, months[i].month),
                           8.5f, c.text2, FontFamily::Proportional);
  }
}

// One cell per closed trade in the order of the span, so runs of one colour show as streaks. Only
// the sign of the net result counts, and zero gets the dim colour.
void draw_streak_strip(const ui::ThemeColors& c, ui::Language lang, std::span<const trading::ClosedTrade> trades) {
  metrics_section_title(ui::tr_string("Win / loss streaks", lang), c);
  ImGui::Dummy(ImVec2(0, 2));
  const MetricsChartRect r = metrics_chart_frame(c, 24.0f);
  if (trades.empty() || !r.visible) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float cw = (r.w() - 4.0f) / static_cast<float>(trades.size());
  for (std::size_t i = 0; i < trades.size(); ++i) {
    const double v = trades[i].net_pnl;
    const float x = r.min.x + 2.0f + static_cast<float>(i) * cw;
    // Half a pixel is left between cells, but a cell is never narrower than half a pixel. In 400
    // usable px, 100 trades draw 3.5 px of each 4 px step, while 1000 trades step by 0.4 px and
    // overlap slightly instead of vanishing.
    dl->AddRectFilled(ImVec2(x, r.min.y + 4.0f), ImVec2(x + std::max(cw - 0.5f, 0.5f), r.max.y - 4.0f),
                      ui::im(v > 0 ? c.bull : (v < 0 ? c.bear : c.text3)), 1.0f);
  }
}

void metrics_detailed_statistics(const ui::ThemeColors& c, ui::Language lang, const trading::TradeMetrics& m,
                                 double initial_balance) {
  const std::string title = ui::tr_string("Detailed Statistics", lang);
  bool open = false;
  {
    // The font and text colour are limited to the header; the rows below set their own sizes and
    // colours.
    ui::FontScope font(10.5f);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text1));
    open = ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
    ImGui::PopStyleColor();
  }
  if (!open) return;
  ImGui::Indent();
  // The values are formatted only while the section is open. The array owns the strings, which
  // matters because the row function takes views of them. Commission keeps four decimals so that
  // small fees stay readable, for example $0.0375.
  const std::pair<const char*, std::pair<std::string, Color>> rows[] = {
      {"Winning Trades", {std::to_string(m.win_trades), c.bull}},
      {"Losing Trades", {std::to_string(m.loss_trades), c.bear}},
      {"Breakeven Trades", {std::to_string(m.breakeven_trades), c.text1}},
      {"Avg Win", {metrics_money(m.avg_win), c.bull}},
      {"Avg Loss", {metrics_money(m.avg_loss), c.bear}},
      {"Largest Win", {metrics_signed_money(m.largest_win), c.bull}},
      {"Largest Loss", {metrics_signed_money(m.largest_loss), c.bear}},
      {"Max Consec. Wins", {std::to_string(m.max_consecutive_wins), c.text0}},
      {"Max Consec. Losses", {std::to_string(m.max_consecutive_losses), c.text0}},
      {"Sortino Ratio", {metrics_ratio(m.sortino_ratio), c.text0}},
      {"Calmar Ratio", {metrics_ratio(m.calmar_ratio), c.text0}},
      {"Total Commission", {fmt::format("${:.4f}", m.total_commission), c.text3}},
      {"Avg Trade Duration", {metrics_duration_text(m.avg_trade_duration_s), c.text1}},
  };
  for (const auto& [label, vc] : rows) metrics_stat_row(c, label, vc.first, vc.second);
  ImGui::Dummy(ImVec2(0, 2));
  total_return_row(c, m, initial_balance);
  ImGui::Unindent();
}

}  // namespace korvane::windows
