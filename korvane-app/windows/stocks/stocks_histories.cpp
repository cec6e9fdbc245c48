// The quote card, the earnings, dividend and split histories, and the market-wide calendar of
// upcoming dividends.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/stocks/stocks_texts.h"
#include "korvane-app/windows/stocks/stocks_views.h"

namespace korvane::windows {

using namespace stocks_text;

namespace {

// Draws a muted caption over its bold value as one ImGui group, then leaves the cursor on the same
// line so that the next stat continues the run. The caller has to end the run itself, as
// quote_header does with NewLine.
void stocks_quote_stat(const StocksPalette& p, std::string_view caption, std::string_view value) {
  // The stat is as wide as the wider of its two texts. The value is measured in bold because it is
  // drawn in bold; a regular measurement could come out too narrow.
  stocks_wrap_before(std::max(ui::measure_text(caption, 9.5f).x, ui::measure_text(value, 12, ui::FontFamily::Bold).x));
  ImGui::BeginGroup();
  // Only the vertical spacing is tightened, to hold the caption close to its value; the horizontal
  // spacing keeps the style's own figure.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
  stocks_label(caption, 9.5f, p.text_muted);
  stocks_label(value, 12, p.text, true);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::SameLine(0, 22);
}

// Lays out the symbol, the company name and a right-aligned exchange badge on one line. The badge
// is placed first because its left edge decides how much room the name gets.
void stocks_quote_title_row(const StocksPalette& p, const twelvedata::Quote& q) {
  // The content region is given relative to the window, while the draw list wants screen
  // coordinates, so the window position is added.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float line_h = ui::measure_text(q.symbol, 22, ui::FontFamily::Bold).y;
  float badge_left = right;
  if (q.exchange) {
    const ImVec2 ts = ui::measure_text(*q.exchange, 10.5f);
    // The box adds 8 pixels on the left and right and 2 above and below, which matches the offset
    // at which the text is painted. A text 40 wide gives a box 56 wide.
    const ImVec2 box(ts.x + 16, ts.y + 4);
    badge_left = right - box.x;
    const ImVec2 pos(badge_left, start.y + (line_h - box.y) * 0.5f);
    // Painting through the draw list does not move the layout cursor, so the symbol label below
    // still starts at the left of the row.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(pos, ImVec2(pos.x + box.x, pos.y + box.y), ui::im(p.card_fill_alt), 8);
    dl->AddRect(pos, ImVec2(pos.x + box.x, pos.y + box.y), ui::im(p.card_stroke), 8, 0, 1.0f);
    ui::paint_text(dl, ImVec2(pos.x + 8, pos.y + 2), *q.exchange, 10.5f, p.text_soft);
  }
  stocks_label(q.symbol, 22, p.text, true);
  if (q.name) {
    ImGui::SameLine(0, 10);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 ts = ui::measure_text(*q.name, 13);
    // In a narrow window this can be negative. The loop below then stops at an empty name and just
    // the ellipsis is drawn.
    const float room = badge_left - 8 - at.x;
    // Cut to the room left, with an ellipsis.
    std::string name = *q.name;
    if (ts.x > room) {
      // Each try is measured with the ellipsis attached, so its width counts towards the room too.
      while (!name.empty() && ui::measure_text(name + "\xE2\x80\xA6", 13).x > room) {
        name.pop_back();
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
      }
      name += "\xE2\x80\xA6";
    }
    // The name is smaller than the symbol, so it is moved down by half the difference in height to
    // sit centred beside it.
    ImGui::SetCursorScreenPos(ImVec2(at.x, start.y + (line_h - ts.y) * 0.5f));
    stocks_label(name, 13, p.text_soft);
  }
}

// Draws the closing price, or a dash when there is none, followed by a tinted badge with the
// change. Without a change no badge is drawn.
void stocks_quote_price_row(const StocksPalette& p, const twelvedata::Quote& q) {
  stocks_label(q.close ? fmt::format("{:.4f}", *q.close) : std::string(kDash), 30, p.text, true);
  if (!q.change) return;
  const double c = *q.change;
  const double pct = q.percent_change.value_or(0.0);
  // A change of exactly zero counts as up: it gets the upward arrow, the positive colour and the
  // text "+0.0000".
  const bool up = c >= 0;
  const ui::Color colour = up ? p.positive : p.negative;
  // The sign is always printed. A change of -1.25 with a percentage of -0.8 reads "▼ -1.2500
  // (-0.80%)".
  const std::string text = fmt::format("{} {:+.4f}  ({:+.2f}%)", up ? "\xE2\x96\xB2" : "\xE2\x96\xBC", c, pct);
  ImGui::SameLine(0, 10);
  const ImVec2 ts = ui::measure_text(text, 13, ui::FontFamily::Bold);
  const ImVec2 box(ts.x + 16, ts.y + 6);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The badge is centred on the height of the price's own font, 30 bold, measured with a sample
  // digit.
  const float y = pos.y + (ui::measure_text("0", 30, ui::FontFamily::Bold).y - box.y) * 0.5f;
  // Reserves the badge's space in the layout, since the painting below goes straight to the draw
  // list and would otherwise take up none.
  ImGui::Dummy(box);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(pos.x, y), ImVec2(pos.x + box.x, y + box.y), ui::im(stocks_mix(colour, 0.16f, p.card_fill)),
                    6);
  dl->AddRect(ImVec2(pos.x, y), ImVec2(pos.x + box.x, y + box.y), ui::im(stocks_mix(colour, 0.55f, p.card_fill)), 6, 0,
              1.0f);
  ui::paint_text(dl, ImVec2(pos.x + 8, y + 3), text, 13, colour, ui::FontFamily::Bold);
}

// The pieces of a history grid.
template <class Row, class Cells>
void stocks_history_grid(const std::vector<Row>& rows, std::string_view id, int columns,
                         const std::vector<std::string_view>& titles, const StocksPalette& p, Cells&& cells,
                         std::size_t limit = SIZE_MAX) {
  // When the grid does not open, stocks_end_grid must not be called either, hence the early
  // return.
  if (!stocks_begin_grid(id, columns, ImVec2(18, 6), true)) return;
  stocks_grid_header_row(p.text_muted, titles);
  // The default limit of SIZE_MAX lets every row through; a smaller one cuts the list at its first
  // rows.
  for (std::size_t i = 0; i < std::min(rows.size(), limit); ++i) {
    ImGui::TableNextRow();
    // The row is already open here, so the callback just fills its cells, one per column and in
    // the order of the titles.
    cells(rows[i]);
  }
  stocks_end_grid();
}

}  // namespace

// Without a quote this shows a spinner and a loading text. With one it draws the title row, the
// price row and a run of stats, leaving out each stat whose value is absent.
void quote_header(StocksView& v, const std::optional<twelvedata::Quote>& quote,
                  const std::optional<twelvedata::CompanyProfile>& profile) {
  const StocksPalette& p = v.palette;
  if (!quote) {
    stocks_spinner(14, p.text_muted);
    ImGui::SameLine(0, 8);
    ImGui::AlignTextToFramePadding();
    stocks_label(tx(kLoadingQuote, v.lang), 12, p.text_muted);
    return;
  }
  stocks_quote_title_row(p, *quote);
  // ImGui puts the style's item spacing between items by itself, so it is taken off the wanted
  // distance. With a spacing of 4, a gap of 4 is asked for to reach 8.
  ui::gap(8 - ImGui::GetStyle().ItemSpacing.y);
  stocks_quote_price_row(p, *quote);
  ui::gap(10 - ImGui::GetStyle().ItemSpacing.y);
  if (quote->volume) stocks_quote_stat(p, tx(kVolume, v.lang), format_financial_figure(*quote->volume));
  if (quote->average_volume)
    stocks_quote_stat(p, tx(kAvgVolume, v.lang), format_financial_figure(*quote->average_volume));
  // The range needs both ends; with just one of them known the stat is left out.
  if (quote->fifty_two_week && quote->fifty_two_week->low && quote->fifty_two_week->high)
    stocks_quote_stat(
        p, tx(kRange52, v.lang),
        fmt::format("{:.2f} \xE2\x80\x93 {:.2f}", *quote->fifty_two_week->low, *quote->fifty_two_week->high));
  if (quote->currency) stocks_quote_stat(p, tx(kCurrency, v.lang), *quote->currency);
  if (profile && profile->sector) stocks_quote_stat(p, tx(kSectorCaps, v.lang), *profile->sector);
  // Ends the line that the last stat left open; without it the next item would land beside the
  // stats.
  ImGui::NewLine();
}

// Shows one of three states for the selected symbol: a loading row while there is no answer, a
// caption when the answer holds no rows, or the grid.
void earnings_history_card(StocksView& v) {
  const StocksPalette& p = v.palette;
  stocks_card_title(tx(kEarningsHistory, v.lang), p);
  const auto answer = slot_for(v.state.earnings, v.state.selected_symbol);
  if (!answer) return stocks_loading_row(p, tx(kLoadingEarnings, v.lang));
  if (answer->earnings.empty()) return stocks_caption_label(p.text_muted, tx(kNoEarnings, v.lang));
  stocks_history_grid(
      answer->earnings, "stocks_earnings_grid", 5,
      {tx(kDate, v.lang), tx(kTime, v.lang), tx(kEpsEst, v.lang), tx(kEpsActual, v.lang), tx(kSurprise, v.lang)}, p,
      [&](const twelvedata::EarningsRow& r) {
        stocks_grid_default_cell(text_or_dash(r.date));
        stocks_grid_default_cell(text_or_dash(r.time));
        stocks_grid_default_cell(format_fixed(r.eps_estimate, 2));
        stocks_grid_default_cell(format_fixed(r.eps_actual, 2));
        // An absent surprise is unknown, not zero.
        if (!r.surprise_prc) return stocks_grid_cell(kDash, p.text_muted);
        const double s = *r.surprise_prc;
        // A plus sign is added by hand for gains, while losses carry their own minus: 3.5 gives
        // "+3.50%" and -2 gives "-2.00%". Exactly zero has no sign and is muted.
        stocks_grid_cell(fmt::format("{}{:.2f}%", s > 0 ? "+" : "", s),
                         s > 0 ? p.positive : (s < 0 ? p.negative : p.text_muted));
      });
}

void dividend_payments_card(StocksView& v) {
  const StocksPalette& p = v.palette;
  stocks_card_title(tx(kPaymentHistory, v.lang), p);
  const auto answer = slot_for(v.state.dividends, v.state.selected_symbol);
  if (!answer) return stocks_loading_row(p, tx(kLoading, v.lang));
  if (answer->dividends.empty()) return stocks_caption_label(p.text_muted, tx(kNoDividends, v.lang));
  stocks_history_grid(answer->dividends, "stocks_payments_grid", 2, {tx(kExDate, v.lang), tx(kAmount, v.lang)}, p,
                      [&](const twelvedata::DividendRow& r) {
                        stocks_grid_default_cell(text_or_dash(r.ex_date));
                        // Four decimals, so that a small per-share amount such as 0.2575 is not
                        // rounded away.
                        stocks_grid_default_cell(format_fixed(r.amount, 4));
                      });
}

void stock_splits_card(StocksView& v) {
  const StocksPalette& p = v.palette;
  stocks_card_title(tx(kStockSplits, v.lang), p);
  const auto answer = slot_for(v.state.splits, v.state.selected_symbol);
  if (!answer) return stocks_loading_row(p, tx(kLoading, v.lang));
  if (answer->splits.empty()) return stocks_caption_label(p.text_muted, tx(kNoSplits, v.lang));
  stocks_history_grid(answer->splits, "stocks_splits_grid", 2, {tx(kDate, v.lang), tx(kRatio, v.lang)}, p,
                      [&](const twelvedata::SplitRow& r) {
                        stocks_grid_default_cell(text_or_dash(r.date));
                        // The factors are texts and are joined as they come, from_factor first:
                        // "4" and "1" give "4:1". If either is absent the whole ratio is a dash.
                        stocks_grid_default_cell(r.from_factor && r.to_factor ? *r.from_factor + ":" + *r.to_factor
                                                                              : std::string(kDash));
                      });
}

void dividend_calendar_card(StocksView& v) {
  const StocksPalette& p = v.palette;
  stocks_card_title(tx(kUpcomingDividends, v.lang), p);
  // The calendar is market-wide: any symbol's load of it will do.
  const auto rows =
      v.state.dividends_calendar->read([](const auto& t) { return t ? std::optional(t->value) : std::nullopt; });
  // The rows were copied out inside the read, so the drawing below works on its own copy. An empty
  // optional means no calendar has arrived yet, whereas an empty list is a real answer.
  if (!rows) return stocks_loading_row(p, tx(kLoading, v.lang));
  if (rows->empty()) return stocks_caption_label(p.text_muted, tx(kNoUpcomingDividends, v.lang));
  // Estimates 26 pixels per row plus one for the header and 8 spare, capped at 280. Three rows
  // give 26 * 4 + 8 = 112, and from ten rows on the list scrolls. One row gives 60, which the
  // floor of 64 below raises.
  const float h = std::min(280.0f, 26.0f * static_cast<float>(std::min<std::size_t>(rows->size(), 200) + 1) + 8);
  if (ImGui::BeginChild("stocks_div_calendar_scroll", ImVec2(0, std::max(h, 64.0f)))) {
    if (stocks_begin_grid("stocks_div_calendar_grid", 4, ImVec2(14, 6), true)) {
      stocks_grid_header_row(p.text_muted,
                             {tx(kSymbol, v.lang), tx(kExDate, v.lang), tx(kPayDate, v.lang), tx(kAmount, v.lang)});
      // The same cap of 200 rows as in the height estimate; the two should change together.
      for (std::size_t i = 0; i < std::min<std::size_t>(rows->size(), 200); ++i) {
        const auto& r = (*rows)[i];
        ImGui::TableNextRow();
        stocks_grid_default_cell(text_or_dash(r.symbol), true);
        stocks_grid_default_cell(text_or_dash(r.ex_date));
        stocks_grid_default_cell(text_or_dash(r.payment_date));
        stocks_grid_default_cell(format_fixed(r.amount, 4));
      }
      stocks_end_grid();
    }
  }
  // ImGui requires EndChild even when BeginChild returned false, so it stands outside the
  // condition.
  ImGui::EndChild();
}

}  // namespace korvane::windows
