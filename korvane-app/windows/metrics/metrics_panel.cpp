/*
 * Draws the performance report in immediate mode, rebuilding everything each frame.
 * draw_metrics_panel chooses between a saved snapshot and the live account, wraps the choice in a
 * MetricsReport and passes it to metrics_panel_body, which stacks cards, charts, statistics and
 * the export bar. Charts take their rectangle from metrics_chart_frame, which also reserves the
 * layout space, and map the points from metrics_figures into it on the window's draw list. Exports
 * and clearing the history are not carried out here but pushed as requests on the panel context.
 * Only the pending-clear flag has to survive between frames for the two-step clear button.
 */
#include "korvane-app/windows/metrics/metrics_panel.h"
#include "korvane-app/ui/widgets/common_widgets.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/metrics/metrics_figures.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-app/windows/trading/trading_widgets.h"

namespace korvane::windows {

namespace {

using kit::Color;
using ui::FontFamily;

// A row of items that wraps onto a new line when the next one would not fit.
class MetricsWrapRow {
 public:
  // Constructing the row uses up the first slot, so the first item stays at the cursor. Call
  // place() with the item's width before each later one.
  explicit MetricsWrapRow(float next_w) { place(next_w); }
  void place(float next_w) {
    if (first_) {
      first_ = false;
      return;
    }
    // Reads the rectangle of the last submitted item, so nothing else may be submitted between an
    // item and the next place(). That rectangle is in screen coordinates, which is why the window
    // position is added to the content limit below.
    const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + next_w;
    // Wrapping needs no action: the cursor is already on a new line unless SameLine pulls it back.
    if (right <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
  }

 private:
  bool first_ = true;
};

// Must stay equal to the width metric_card computes, or cards wrap too early or run past the edge.
// The 16 is 8 of padding on either side, and 132 is the smallest card.
float metrics_card_width(std::string_view label, std::string_view value) {
  const ImVec2 l = ui::measure_text(label, 9.5f), v = ui::measure_text(value, 14.0f, FontFamily::Monospace);
  return std::max(std::max(l.x, v.x) + 16.0f, 132.0f);
}

Color metrics_signed_colour(const ui::ThemeColors& c, double v) { return v > 0 ? c.bull : (v < 0 ? c.bear : c.text1); }

// Paints back to front: base line and grid, filled area, curve, fixed labels, then the hover
// marker with its box. Reordering the calls would let the fill cover what should stay on top.
void draw_equity_chart(const ui::ThemeColors& c, const trading::TradeMetrics& m, double initial) {
  const MetricsChartRect r = metrics_chart_frame(c, 150.0f);
  // The frame has already reserved its height, so leaving early off screen does not shift the
  // content below.
  if (!r.visible) return;
  // The curve starts at the opening balance, so one closed trade already draws a line.
  const std::vector<double> pts = metrics_equity_points(m, initial);
  const std::size_t n = pts.size();
  // No closed trades give no points; this also keeps n - 1 from being zero in the x mapping.
  if (n < 2) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  double lo = initial, hi = initial;
  for (double v : pts) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // A flat curve would otherwise divide by zero; with the floor it lies on the bottom edge.
  const double range = std::max(hi - lo, 1e-9);
  // Spreads the points evenly by index over the width. Screen y grows downward, so height is
  // subtracted from the bottom: with lo 900 and hi 1100, a balance of 1000 sits halfway up.
  auto at = [&](std::size_t i) {
    return ImVec2(r.min.x + static_cast<float>(i) / static_cast<float>(n - 1) * r.w(),
                  r.max.y - static_cast<float>((pts[i] - lo) / range) * r.h());
  };
  // Same mapping for the opening balance, which lies within lo and hi because both start from it.
  const float base_y = r.max.y - static_cast<float>((initial - lo) / range) * r.h();
  dl->AddLine(ImVec2(r.min.x, base_y), ImVec2(r.max.x, base_y), ui::im(c.border1), 1.0f);
  for (int k = 1; k <= 3; ++k) {
    const float y = r.min.y + static_cast<float>(k) * 0.25f * r.h();
    dl->AddLine(ImVec2(r.min.x, y), ImVec2(r.max.x, y), ui::im(c.border0), 0.5f);
  }
  // The area under the curve as one mesh.
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // The reservation must match exactly what the loop writes, 6 indices and 4 vertices per segment:
  // 6 points make 5 segments, so 30 and 20.
  dl->PrimReserve(static_cast<int>((n - 1) * 6), static_cast<int>((n - 1) * 4));
  for (std::size_t i = 1; i < n; ++i) {
    // A segment takes its colour from its end point, so one that crosses the opening balance is
    // not split. The curve's lines below follow the same rule.
    const ImU32 col = ui::im(kit::at_alpha(pts[i] >= initial ? c.bull : c.bear, 38));
    const ImVec2 a = at(i - 1), b = at(i);
    // Taken before the writes, because each PrimWriteVtx advances the counter. The corners are the
    // two curve points, then the base line under b and under a; triangles 0-1-2 and 0-2-3 fill the
    // shape between them.
    const auto idx = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    dl->PrimWriteVtx(a, uv, col);
    dl->PrimWriteVtx(b, uv, col);
    dl->PrimWriteVtx(ImVec2(b.x, base_y), uv, col);
    dl->PrimWriteVtx(ImVec2(a.x, base_y), uv, col);
    dl->PrimWriteIdx(idx);
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(idx + 1));
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(idx + 2));
    dl->PrimWriteIdx(idx);
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(idx + 2));
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(idx + 3));
  }
  for (std::size_t i = 1; i < n; ++i) dl->AddLine(at(i - 1), at(i), ui::im(pts[i] >= initial ? c.bull : c.bear), 1.8f);
  dl->AddCircleFilled(at(n - 1), 2.5f, ui::im(c.text0));
  // Percent gain on the opening balance, or 0 when that balance is not positive and cannot serve
  // as a divisor.
  auto ret = [&](double v) { return initial > 0 ? (v - initial) / initial * 100.0 : 0.0; };
  const double last = pts.back();
  metrics_paint_anchored(dl, ImVec2(r.max.x - 6.0f, r.min.y + 4.0f), 1, 0,
                         fmt::format("${:.2f} ({:+.2f}%)", last, ret(last)), 10.0f, last >= initial ? c.bull : c.bear,
                         FontFamily::Monospace);
  metrics_paint_anchored(dl, ImVec2(r.min.x + 4.0f, r.min.y + 4.0f), 0, 0, fmt::format("start ${:.2f}", initial), 9.5f,
                         c.text2, FontFamily::Monospace);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Everything past this point belongs to the hover marker and is skipped unless the pointer is
  // inside the chart.
  if (!r.hovered || mouse.x < r.min.x || mouse.x > r.max.x || mouse.y < r.min.y || mouse.y > r.max.y) return;
  const std::size_t i = equity_hover_index(mouse.x, r.min.x, r.w(), n);
  const ImVec2 p = at(i);
  dl->AddLine(ImVec2(p.x, r.min.y), ImVec2(p.x, r.max.y), ui::im(c.text3), 0.75f);
  dl->AddCircleFilled(p, 3.0f, ui::im(c.text0));
  dl->AddCircle(p, 4.0f, ui::im(c.bg0), 0, 1.0f);
  // Point 0 is the opening balance, so index i is also the number of the closed trade, counted
  // from 1.
  const std::string label = i == 0 ? std::string("start") : fmt::format("#{}", i);
  const std::string text = fmt::format("{}\n${:.2f}\n{:+.2f}%", label, pts[i], ret(pts[i]));
  const ImVec2 size = ui::measure_text(text, 10.0f, FontFamily::Monospace);
  // The box opens toward the wider side. In a chart from 0 to 400, a point at 300 with text 60
  // wide puts the text's left edge at 300 - 8 - 60 = 232.
  const bool left = p.x < (r.min.x + r.max.x) * 0.5f;
  const ImVec2 tl(left ? p.x + 8.0f : p.x - 8.0f - size.x, r.min.y + 6.0f);
  dl->AddRectFilled(ImVec2(tl.x - 4, tl.y - 4), ImVec2(tl.x + size.x + 4, tl.y + size.y + 4),
                    ui::im(kit::at_alpha(c.bg0, 220)), 3.0f);
  dl->AddRect(ImVec2(tl.x - 4, tl.y - 4), ImVec2(tl.x + size.x + 4, tl.y + size.y + 4), ui::im(c.border1), 3.0f, 0,
              1.0f);
  ui::paint_text(dl, tl, text, 10.0f, c.text0, FontFamily::Monospace);
}

// The curve hangs from the top edge: no drawdown is at the top, and the deepest one touches the
// bottom.
void draw_drawdown_chart(const ui::ThemeColors& c, const trading::TradeMetrics& m) {
  const MetricsChartRect r = metrics_chart_frame(c, 60.0f);
  if (!r.visible) return;
  const std::vector<double> pts = metrics_drawdown_points(m);
  const std::size_t n = pts.size();
  if (n < 2) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  double top = 0;
  for (double v : pts) top = std::max(top, v);
  // Keeps the division defined when there was never a drawdown; the line then runs along the top
  // edge.
  top = std::max(top, 1e-9);
  auto at = [&](std::size_t i) {
    return ImVec2(r.min.x + static_cast<float>(i) / static_cast<float>(n - 1) * r.w(),
                  r.min.y + static_cast<float>(pts[i] / top) * r.h());
  };
  for (std::size_t i = 1; i < n; ++i) dl->AddLine(at(i - 1), at(i), ui::im(c.bear), 1.5f);
  metrics_paint_anchored(dl, ImVec2(r.max.x - 6.0f, r.min.y + 4.0f), 1, 0, fmt::format("max -{:.2f}%", top), 9.5f,
                         c.bear, FontFamily::Monospace);
}

}  // namespace

// ax and ay are the fractions of the text's size that lie before the anchor: 0 puts its left or
// top edge there, 1 its right or bottom edge. Anchored at x 200 with ax 1, a text 50 wide starts
// at 150. Returns the top left corner used.
ImVec2 metrics_paint_anchored(ImDrawList* dl, ImVec2 at, float ax, float ay, std::string_view text, float size,
                              Color colour, ui::FontFamily family) {
  const ImVec2 s = ui::measure_text(text, size, family);
  const ImVec2 tl(at.x - s.x * ax, at.y - s.y * ay);
  ui::paint_text(dl, tl, text, size, colour, family);
  // Painted figures go to the GUI's text log as item texts do, so a captured log reads them.
  ImGui::LogText("%.*s\n", static_cast<int>(text.size()), text.data());
  return tl;
}

void metrics_section_title(std::string_view text, const ui::ThemeColors& c) { ui::text_at_size(text, 10.0f, c.text2); }

MetricsChartRect metrics_chart_frame(const ui::ThemeColors& c, float height) {
  // Keeps the width positive in a collapsed or very narrow window, as the charts scale by it.
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  MetricsChartRect r;
  // Read before the Dummy, which moves the cursor past the chart.
  r.min = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, height));
  r.max = ImVec2(r.min.x + w, r.min.y + height);
  // Both queries refer to the Dummy just submitted and must stay ahead of any other item.
  r.hovered = ImGui::IsItemHovered();
  r.visible = ImGui::IsItemVisible();
  // The rectangle is filled in even here; callers must test visible before they paint.
  if (!r.visible) return r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r.min, r.max, ui::im(c.bg1), 2.0f);
  dl->AddRect(r.min, r.max, ui::im(c.border0), 2.0f, 0, 1.0f);
  return r;
}

// The Dummy claims the card's space and becomes the last item, which MetricsWrapRow measures to
// place the next card. Painting is skipped off screen, but the space is still taken.
void metric_card(const ui::ThemeColors& c, std::string_view label, std::string_view value, Color colour) {
  const ImVec2 l = ui::measure_text(label, 9.5f), v = ui::measure_text(value, 14.0f, FontFamily::Monospace);
  // Height is label, a gap of 4, value and 16 of padding, but at least 52.
  const ImVec2 size(std::max(std::max(l.x, v.x) + 16.0f, 132.0f), std::max(l.y + 4.0f + v.y + 16.0f, 52.0f));
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  if (!ImGui::IsItemVisible()) return;
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 b(a.x + size.x, a.y + size.y);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, ui::im(hovered ? c.bg3 : c.bg2), 5.0f);
  dl->AddRect(a, b, ui::im(hovered ? c.border2 : c.border1), 5.0f, 0, 1.0f);
  dl->AddRectFilled(ImVec2(a.x, a.y + 5.0f), ImVec2(a.x + 2.5f, b.y - 5.0f), ui::im(colour), 1.5f);
  metrics_paint_anchored(dl, ImVec2(a.x + 8.0f, a.y + 8.0f), 0, 0, label, 9.5f, c.text2, FontFamily::Proportional);
  // Anchored to the bottom edge, so spare height in a minimum-size card falls between label and
  // value.
  metrics_paint_anchored(dl, ImVec2(a.x + 8.0f, b.y - 8.0f), 0, 1, value, 14.0f, colour, FontFamily::Monospace);
}

void metrics_summary_cards(const ui::ThemeColors& c, ui::Language lang, const trading::TradeMetrics& m) {
  const double pf = m.profit_factor;
  // Labels stay in English here and are translated in the loop, before the width is measured.
  // Colours follow fixed limits: a profit factor of 1.5 or infinity is bull, 1.2 is neutral and
  // 0.8 is bear, while a win rate of exactly 50 already counts as bull.
  const std::pair<std::string, std::pair<std::string, Color>> cards[] = {
      {"Total Trades", {std::to_string(m.total_trades), c.text0}},
      {"Win Rate", {fmt::format("{:.1f}%", m.win_rate), m.win_rate < 50.0 ? c.bear : c.bull}},
      {"Net P&L", {metrics_signed_money(m.net_pnl), metrics_signed_colour(c, m.net_pnl)}},
      {"Profit Factor",
       {metrics_ratio_or_infinity(pf), (std::isinf(pf) || pf >= 1.5) ? c.bull : (pf >= 1.0 ? c.text1 : c.bear)}},
      {"Sharpe Ratio",
       {metrics_ratio(m.sharpe_ratio), m.sharpe_ratio >= 1.0 ? c.bull : (m.sharpe_ratio >= 0 ? c.text1 : c.bear)}},
      {"Max Drawdown", {fmt::format("-{:.2f}%", m.max_drawdown_pct), c.bear}},
      {"Expectancy", {metrics_signed_money(m.expectancy), metrics_signed_colour(c, m.expectancy)}},
      {"Avg R:R", {metrics_ratio(m.avg_rr), m.avg_rr >= 1.0 ? c.bull : c.text1}},
  };
  bool first = true;
  // Stands for the first card, which is why the loop calls place() only from the second on; an
  // extra call would measure whatever was drawn before the cards.
  MetricsWrapRow row(0);
  for (const auto& [english, vc] : cards) {
    const std::string label = ui::tr_string(english, lang);
    if (!first) row.place(metrics_card_width(label, vc.first));
    first = false;
    metric_card(c, label, vc.first, vc.second);
  }
}

void advanced_ratio_cards(const ui::ThemeColors& c, ui::Language lang, const trading::TradeMetrics& m) {
  const AdvancedRatios r = advanced_ratios(m);
  // Shared by the two ratios that can be infinite: 1 or more is bull, a negative one bear, and 0.8
  // stays neutral.
  auto up = [&](double v) { return (v >= 1.0 || (std::isinf(v) && v > 0)) ? c.bull : (v < 0 ? c.bear : c.text1); };
  // The Ulcer Index reads the other way round, lower being better: 4 is bull, 8 neutral and 12
  // bear.
  const std::pair<std::string, std::pair<std::string, Color>> cards[] = {
      {"Recovery Factor", {metrics_ratio_or_infinity(r.recovery_factor), up(r.recovery_factor)}},
      {"Ulcer Index",
       {metrics_ratio(r.ulcer_index), r.ulcer_index <= 5.0 ? c.bull : (r.ulcer_index <= 10.0 ? c.text1 : c.bear)}},
      {"K-Ratio", {metrics_ratio(r.k_ratio), r.k_ratio >= 0.5 ? c.bull : (r.k_ratio < 0 ? c.bear : c.text1)}},
      {"Payoff Ratio", {metrics_ratio_or_infinity(r.payoff_ratio), up(r.payoff_ratio)}},
  };
  metrics_section_title(ui::tr_string("Advanced ratios", lang), c);
  ui::gap(2);
  bool first = true;
  MetricsWrapRow row(0);
  for (const auto& [english, vc] : cards) {
    const std::string label = ui::tr_string(english, lang);
    if (!first) row.place(metrics_card_width(label, vc.first));
    first = false;
    metric_card(c, label, vc.first, vc.second);
  }
}

void metrics_panel_body(panels::PanelContext& ctx, const MetricsReport& report) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  const trading::TradeMetrics& m = report.metrics;
  metrics_summary_cards(c, lang, m);
  ui::gap(6);
  ImGui::Separator();
  metrics_section_title(ui::tr_string("Equity Curve", lang), c);
  ui::gap(2);
  draw_equity_chart(c, m, report.initial_balance);
  ui::gap(4);
  metrics_section_title(ui::tr_string("Drawdown %", lang), c);
  ui::gap(2);
  draw_drawdown_chart(c, m);
  ui::gap(6);
  ImGui::Separator();
  // These sections work from single trades, and a snapshot's report carries an empty trade span.
  if (report.live) {
    const std::int64_t today = trading_now_ms(ctx);
    draw_pnl_distribution(c, lang, report.trades);
    ui::gap(6);
    ImGui::Separator();
    draw_pnl_by_symbol(c, lang, report.trades);
    ui::gap(6);
    ImGui::Separator();
    draw_monthly_returns(c, lang, report.trades, today);
    ui::gap(6);
    ImGui::Separator();
    draw_streak_strip(c, lang, report.trades);
    ui::gap(6);
    ImGui::Separator();
  }
  advanced_ratio_cards(c, lang, m);
  ui::gap(6);
  ImGui::Separator();
  metrics_detailed_statistics(c, lang, m, report.initial_balance);
  ImGui::Separator();
  ui::gap(4);
  draw_export_bar(ctx, ctx.state<MetricsPanelState>());
}

// Clearing takes two clicks: the first only sets clear_pending, which swaps the single button for
// Cancel and Confirm on the next frame, and only Confirm pushes the request.
void draw_export_bar(panels::PanelContext& ctx, MetricsPanelState& st) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  if (ImGui::Button(ui::tr_string("Export Trades CSV", lang).c_str())) ctx.requests.push(ExportTradesCsvNow{});
  ImGui::SameLine();
  if (ImGui::Button(ui::tr_string("Export PDF Report", lang).c_str())) ctx.requests.push(ExportReportPdfNow{});
  ImGui::SameLine();
  // The clear-history control sits at the right end: "Confirm Clear" rightmost, "Cancel" to its left.
  const ImGuiStyle& style = ImGui::GetStyle();
  // The part after "##" belongs to the button's ID but is not displayed; the true passed to
  // CalcTextSize leaves it out of the measured width too.
  const std::string clear = ui::tr_string("Clear History", lang) + "##metrics_clear";
  const std::string cancel = std::string(ui::tr(ui::TextKey{105}, lang)) + "##metrics_clear_cancel";
  const char* confirm = "Confirm Clear##metrics_clear_confirm";
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  if (!st.clear_pending) {
    const float w = ImGui::CalcTextSize(clear.c_str(), nullptr, true).x + style.FramePadding.x * 2;
    // Right-aligns the button, but never moves it left of the cursor, so in a narrow window it
    // does not cover the export buttons.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - w));
    if (ImGui::SmallButton(clear.c_str())) st.clear_pending = true;
    return;
  }
  const float wc = ImGui::CalcTextSize(confirm, nullptr, true).x + style.FramePadding.x * 2;
  const float wx = ImGui::CalcTextSize(cancel.c_str(), nullptr, true).x + style.FramePadding.x * 2;
  // Leaves room for both buttons and the spacing between them. With right at 600, Confirm 100
  // wide, Cancel 60 and spacing 8, Cancel starts at 432 and Confirm at 500, ending at 600.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - wc - wx - style.ItemSpacing.x));
  if (ImGui::SmallButton(cancel.c_str())) st.clear_pending = false;
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.bear));
  // The result is kept so that the colour is popped on either outcome before the click is handled.
  const bool confirmed = ImGui::Button(confirm);
  ImGui::PopStyleColor();
  if (confirmed) {
    ctx.requests.push(ClearClosedTrades{});
    st.clear_pending = false;
  }
}

// The live account is both the default and the fallback, so a deleted snapshot needs no reset of
// the selection.
void draw_metrics_panel(panels::PanelContext& ctx) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  const PaperTrading& paper = paper_trading(ctx);
  MetricsPanelState& st = ctx.state<MetricsPanelState>();
  ImGui::PushID("metrics");
  panel_header_row(ctx, ui::tr_string("PERFORMANCE REPORT", lang), 0, "metrics");
  ImGui::Separator();
  // A selected snapshot that is no longer listed shows the live account.
  const auto saved = std::find_if(paper.metrics_snapshots.begin(), paper.metrics_snapshots.end(),
                                  [&](const SavedMetrics& s) { return st.selected_snapshot == s.id; });
  // When this is true, saved is the end iterator and must not be dereferenced; each use below
  // tests live first.
  const bool live = saved == paper.metrics_snapshots.end();
  const trading::TradeMetrics metrics =
      live ? trading::compute_trade_metrics(paper.account.closed_trades, paper.account.initial_balance)
           : saved->metrics;
  const double initial = live ? paper.account.initial_balance : saved->initial_balance;
  // The span only views the account's closed trades, so the report must not be kept beyond this
  // call.
  const MetricsReport report{metrics, initial, live,
                             live ? std::span<const trading::ClosedTrade>(paper.account.closed_trades)
                                  : std::span<const trading::ClosedTrade>()};
  // Drawn ahead of the trade count check, so the bar is there even when the account has no trades.
  draw_snapshots_bar(ctx, st, metrics, initial, live);
  ImGui::Separator();
  // The export bar is part of the body, so with no trades the export and clear buttons are absent
  // as well.
  if (metrics.total_trades != 0) {
    if (ImGui::BeginChild("metrics_body", ImVec2(0, 0), false)) metrics_panel_body(ctx, report);
    // ImGui requires EndChild whatever BeginChild returned, so it stays outside the if.
    ImGui::EndChild();
  } else {
    ui::gap(8);
    trading_centred_text(ui::tr_string("No trades yet \xE2\x80\x94 start trading to see metrics.", lang), c.text2);
  }
  ImGui::PopID();
}

}  // namespace korvane::windows
