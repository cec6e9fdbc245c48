/*
 * Draws the account's positions as a table with a totals line, and turns clicks into requests. On
 * each frame the positions are filtered by period, then positions_table supplies their texts and
 * fitted column widths, reusing the last result while nothing a row shows has changed. The rows
 * are painted from that kept copy, and its build counter goes into the digest that KeptRows
 * compares. The account itself is only read: closes and symbol changes are noted while drawing and
 * pushed at the end, "Close All" first, then single rows, then the linked symbol.
 */
#include "korvane-app/windows/positions/positions_panel.h"
#include "korvane-app/windows/panel_header.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/order_requests.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/trading/fitted_columns.h"
#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-app/windows/trading/trading_widgets.h"

namespace korvane::windows {

namespace {

// One table column. A header marked translated goes through tr_text, while "P/L %" is shown as
// written. The size is used both to measure the texts and to draw them, so the fitted widths hold.
struct PositionColumn {
  const char* header;
  bool translated;
  float size;  // of the row texts
  int align;
};
// The order here is shared by position_texts, the colors array and the drawing loop, so a column
// moved here must move there too. The last entry is the close button's, which has no header and no
// text.
constexpr PositionColumn kPositionColumns[] = {
    {"Symbol", true, 10.5f, 0},  {"Side", true, 10, 0},       {"Qty", true, 10.5f, 2}, {"Open", true, 10.5f, 2},
    {"Current", true, 10.5f, 2}, {"Net P/L", true, 10.5f, 2}, {"P/L %", false, 10, 2}, {"Notional", true, 10, 2},
    {"Commission", true, 10, 2}, {"", false, 0, 0},
};
// Ten entries less the close button's give 9 text columns; the assertion below stops the build
// when PositionTexts has a different number.
constexpr std::size_t kTextColumns = std::size(kPositionColumns) - 1;
static_assert(std::tuple_size_v<decltype(PositionTexts::full)> == kTextColumns);
constexpr float kCloseWidth = 28.0f;
constexpr float kHeaderSize = 9.5f;

// Profit relative to the entry value, with quantity as a magnitude. Entry 100, quantity 2 and a
// pnl of 5 give a basis of 200 and "+2.50%". A zero entry price or quantity reads as 0% instead of
// dividing by zero. The sign is written by hand and the figure is absolute, so a loss gets exactly
// one minus.
std::string position_pnl_percent(double pnl, const trading::SimPosition& p, bool compact) {
  const double basis = std::abs(p.entry_price * p.quantity);
  const double pct = (p.entry_price == 0 || p.quantity == 0) ? 0.0 : pnl / basis * 100.0;
  const char* sign = pct >= 0 || std::isnan(pct) ? "+" : "-";
  return compact ? fmt::format("{}{}%", sign, compact_figure(std::abs(pct)))
                 : fmt::format("{}{:.2f}%", sign, std::abs(pct));
}

// Amounts that would round to zero cents lose their sign: -0.004 reads "$0.00", not "-$0.00". Past
// that check the value is not zero, so v > 0 alone picks the sign.
std::string signed_money_compact(double v) {
  if (std::abs(v) < 0.005) return "$0.00";
  return fmt::format("{}${}", v > 0 ? "+" : "-", compact_figure(std::abs(v)));
}

PositionTexts position_texts(const trading::SimPosition& p) {
  const double pnl = position_pnl(p);
  const double notional = std::abs(p.current_price * p.quantity);
  // A commission this close to zero counts as none and shows a dash. The row loop repeats the same
  // threshold for its colour, so the two must stay equal.
  const bool no_fee = std::abs(p.commission) < 1e-9;
  PositionTexts t;
  t.full = {p.symbol,
            p.side == trading::Side::Buy ? "Long" : "Short",  // English in every language
            ui::format_number_trimmed(p.quantity),
            ui::format_order_price(p.entry_price),
            ui::format_order_price(p.current_price),
            signed_money(pnl),
            position_pnl_percent(pnl, p, false),
            money(notional),
            no_fee ? std::string("\xE2\x80\x94") : fmt::format("-${:.2f}", std::abs(p.commission))};
  // Built from the figures, not by cutting the full texts. Symbol and side have no shorter form
  // and reuse the full text, as does the dash of a missing commission.
  t.compact = {t.full[0],
               t.full[1],
               compact_figure(std::abs(p.quantity)),
               compact_figure(std::abs(p.entry_price)),
               compact_figure(std::abs(p.current_price)),
               signed_money_compact(pnl),
               position_pnl_percent(pnl, p, true),
               "$" + compact_figure(notional),
               no_fee ? t.full[8] : "-$" + compact_figure(std::abs(p.commission))};
  // A short form never longer than the full one (small figures read the same).
  for (std::size_t i = 0; i < kTextColumns; ++i)
    if (t.compact[i].size() >= t.full[i].size()) t.compact[i] = t.full[i];
  return t;
}

// The columns' widths for these rows in `room`: every column shows, in short form or cut when
// the full texts do not fit.
ColumnFit position_columns(const std::vector<PositionTexts>& rows, ui::Language lang, float room) {
  // One need per column, the close button's included; its entry stays out of the text loop and
  // gets a fixed width at the end.
  std::array<ColumnNeed, std::size(kPositionColumns)> needs{};
  for (std::size_t i = 0; i < kTextColumns; ++i) {
    const PositionColumn& col = kPositionColumns[i];
    ColumnNeed& n = needs[i];
    n.header = ui::measure_text(
                   col.translated
                       ? ui::tr_text(col.header, {ui::kPositionTexts, ui::kMarketColumnTexts, ui::kOrderTexts}, lang)
                       : col.header,
                   kHeaderSize)
                   .x;
    // The symbol cell keeps its own margin; its text is in the proportional face.
    const ui::FontFamily family = i == 0 ? ui::FontFamily::Proportional : ui::FontFamily::Monospace;
    // The cut test for the symbol's tooltip in the row loop takes off 12 points, this margin on
    // both sides; change them together.
    if (i == 0) n.own_pad = 6.0f;
    if (i == 3 || i == 4) n.group = 1;  // the two prices read alike
    bool has_compact = false;
    for (const PositionTexts& t : rows) {
      // The widest row decides, for the full and the short form separately. Family and size must
      // match those the cells are drawn with, or texts would outgrow their columns.
      n.full = std::max(n.full, ui::measure_text(t.full[i], col.size, family).x);
      n.compact = std::max(n.compact, ui::measure_text(t.compact[i], col.size, family).x);
      has_compact = has_compact || t.compact[i] != t.full[i];
    }
    // position_texts makes a short form equal to the full one when it saves nothing. If that holds
    // for all rows, the column has no short form to offer, and zero says so.
    if (!has_compact) n.compact = 0;
  }
  needs.back().fixed = kCloseWidth;
  return fit_columns(needs, room);
}

// Compares the stored bits, because a NaN is unequal to itself under == and would force a rebuild
// on every frame. The price is that 0.0 and -0.0 count as different, which merely costs one
// rebuild.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Everything a row shows comes from these fields.
bool same_shown_position(const trading::SimPosition& a, const trading::SimPosition& b) {
  // The id is not displayed but belongs here: the kept row supplies it for the close request and
  // the row's ImGui id. A field newly shown in a row has to be added, or the table would keep its
  // old text.
  return a.id == b.id && a.symbol == b.symbol && a.side == b.side && same_bits(a.quantity, b.quantity) &&
         same_bits(a.entry_price, b.entry_price) && same_bits(a.current_price, b.current_price) &&
         same_bits(a.commission, b.commission);
}

// The table for these rows, kept from the last frame where nothing it shows changed.
const PositionsTable& positions_table(PositionsTable& t, const std::vector<const trading::SimPosition*>& rows,
                                      ui::Language lang, float room) {
  const void* fonts = ImGui::GetIO().Fonts;
  // The four-iterator std::equal also compares lengths, so an added or removed position is
  // noticed, as is a changed order. A fresh table has no font atlas, so the first call builds it.
  const bool same = t.lang == lang && t.room == room && t.fonts == fonts &&
                    std::equal(rows.begin(), rows.end(), t.rows.begin(), t.rows.end(),
                               [](const trading::SimPosition* p, const trading::SimPosition& kept) {
                                 return same_shown_position(*p, kept);
                               });
  if (same) return t;
  t.rows.clear();
  t.texts.clear();
  for (const trading::SimPosition* p : rows) {
    // Copies the position, since the pointers in rows are valid for this frame only while the
    // table is kept across frames.
    t.rows.push_back(*p);
    t.texts.push_back(position_texts(*p));
  }
  t.fit = position_columns(t.texts, lang, room);
  t.lang = lang;
  t.room = room;
  t.fonts = fonts;
  // The row digest includes this counter, so a rebuilt table does not match a paint kept from the
  // previous one.
  ++t.built;
  return t;
}

}  // namespace

void draw_positions_panel(panels::PanelContext& ctx) {
  PositionsPanelState& st = ctx.state<PositionsPanelState>();
  const trading::SimAccount& account = paper_trading(ctx).account;
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  ImGui::PushID("positions");
  panel_header_row(ctx, ui::tr_text("Positions", lang), account.positions.size(), "positions");
  trading_separator();
  const std::int64_t now = trading_now_ms(ctx);
  ui::history_period_selector(st.period, "positions_filter", now);
  ImGui::Dummy(ImVec2(0, 2));

  // Points into the account's own list. This holds through the draw because closes are only queued
  // as requests here, not carried out.
  std::vector<const trading::SimPosition*> listed;
  for (const trading::SimPosition& p : account.positions)
    if (ui::period_contains(st.period, p.opened_at, now)) listed.push_back(&p);
  // With nothing in the period the function ends here, without totals or "Close All", even if the
  // account has positions outside it. The id pushed above must be popped on this path too.
  if (listed.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    trading_centred_text(ui::tr_text("No open positions.", lang), c.text2);
    ImGui::PopID();
    return;
  }

  std::vector<trading::Uuid> closes;
  std::optional<std::string> route;
  const float footer = 46.0f;  // separator, totals line and the "Close All" button
  // Takes what the footer leaves, but at least 60 points: 300 available gives 254, while 80 gives
  // 60 and not 34. ImGui requires EndChild whatever BeginChild returns, hence the calls outside
  // the if blocks.
  if (ImGui::BeginChild("positions_table", ImVec2(0, std::max(ImGui::GetContentRegionAvail().y - footer, 60.0f)), false,
                        ImGuiWindowFlags_HorizontalScrollbar)) {
    // Room beside the rows' own vertical scroll bar.
    const PositionsTable& table =
        positions_table(st.table, listed, lang, ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize);
    const std::vector<trading::SimPosition>& rows = table.rows;
    const std::vector<PositionTexts>& texts = table.texts;
    const ColumnFit& fit = table.fit;
    // Without item spacing the cells touch, so their sum equals the fitted total and the header
    // lines up with the rows, which do the same.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    for (std::size_t i = 0; i < std::size(kPositionColumns); ++i) {
      const PositionColumn& col = kPositionColumns[i];
      trading_cell(fit.widths[i], 16,
                   col.translated
                       ? ui::tr_text(col.header, {ui::kPositionTexts, ui::kMarketColumnTexts, ui::kOrderTexts}, lang)
                       : col.header,
                   kHeaderSize, c.text2, col.align, ui::FontFamily::Proportional, fit.pad);
      ImGui::SameLine();
    }
    ImGui::NewLine();
    ImGui::PopStyleVar();
    trading_separator();
    // As wide as the columns, so the table's horizontal scroll reaches the last ones when even
    // cut columns do not fit.
    if (ImGui::BeginChild("positions_rows", ImVec2(table_rows_width(fit.total()), 0))) {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
      const std::string hover(ui::tr_text(
          "Double-click to load this symbol on every chart, DOM, Tape, and Orderbook in this link group", lang));
      const std::string close_tip(ui::tr_text("Close position", lang));
      const ShownRows shown = begin_shown_rows(rows.size(), 20.0f);
      // Colours and language are part of the digest because they alter the paint without
      // necessarily rebuilding the table.
      KeptRows kept(st.rows_paint, rows_digest(c, lang).add_value(table.built).value(), shown);
      // When the kept paint was replayed the end equals the start and no row is laid out;
      // otherwise only the shown range is.
      for (std::size_t r = shown.first; r < (kept.replayed() ? shown.first : shown.last); ++r) {
        const trading::SimPosition& p = rows[r];
        const PositionTexts& t = texts[r];
        const double pnl = position_pnl(p);
        const ui::Color pc = signed_color(c, pnl);
        const ui::Color side = p.side == trading::Side::Buy ? c.bull : c.bear;
        const bool no_fee = std::abs(p.commission) < 1e-9;
        const ui::Color colors[kTextColumns] = {
            c.text0, side, c.text1, c.text1, c.text0, pc, pc, c.text2, no_fee ? c.text3 : c.bear};
        // The widgets below use the same ids in every row, so the position's id keeps them apart.
        push_row_id(p.id);
        const ui::WidgetResponse sym =
            ui::linked_symbol_cell("pos_symbol", "row", fit.widths[0], 20, p.symbol, c.text0);
        if (sym.hovered) {
          // A cut symbol shows whole above the hint.
          const bool cut = ui::measure_text(p.symbol, 10.5f).x > fit.widths[0] - 12.0f;
          ImGui::SetTooltip("%s", cut ? (p.symbol + "\n" + hover).c_str() : hover.c_str());
        }
        if (sym.double_clicked) route = p.symbol;
        // Starts at 1 because the symbol cell is already drawn above, as a cell that reacts to the
        // mouse.
        for (std::size_t i = 1; i < kTextColumns; ++i) {
          ImGui::SameLine();
          const PositionColumn& col = kPositionColumns[i];
          trading_cell(fit.widths[i], 20, fit.compact[i] ? t.compact[i] : t.full[i], col.size, colors[i], col.align,
                       ui::FontFamily::Monospace, fit.pad, t.full[i]);
        }
        ImGui::SameLine();
        if (ui::close_x_button(kCloseWidth, 20, c, close_tip)) closes.push_back(p.id);
        ImGui::PopID();
      }
      kept.finish();
      end_shown_rows(shown);
      ImGui::PopStyleVar();
    }
    ImGui::EndChild();
  }
  ImGui::EndChild();

  trading_separator();
  double total = 0.0, exposure = 0.0;
  // Runs over the whole account, not the listed rows, so the totals include positions the period
  // hides. "Close All" below covers the same set.
  for (const trading::SimPosition& p : account.positions) {
    total += position_pnl(p);
    exposure += std::abs(p.quantity * p.current_price);
  }
  // Each caption keeps its figure; a pair that does not fit the line starts the next one.
  auto figure = [&](std::string_view caption, const std::string& value, float size, ui::Color color, bool first) {
    // Caption, a gap of 6 and the value, measured as they are drawn: 50 and 70 wide make 126. The
    // group then makes the pair one item for whatever follows on the line.
    const float w = ui::measure_text(caption, 10).x + 6 + ui::measure_text(value, size, ui::FontFamily::Monospace).x;
    if (!first) same_line_if_fits(w, 14);
    ImGui::BeginGroup();
    ui::text_at_size(caption, 10, c.text2);
    ImGui::SameLine(0, 6);
    ui::text_at_size(value, size, color, ui::FontFamily::Monospace);
    ImGui::EndGroup();
  };
  figure("uP&L Total", signed_money(total), 12, signed_color(c, total), true);
  figure(ui::tr_text("Exposure", lang), money(exposure), 11, c.text1, false);
  const std::string close_all = std::string(ui::tr_text("Close All", lang)) + "##positions_close_all";
  // The true argument leaves out the "##" suffix, which is part of the button's id but not of its
  // visible label.
  const float w = ImGui::CalcTextSize(close_all.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
  same_line_at_right(w);
  if (ImGui::Button(close_all.c_str()))
    for (const trading::SimPosition& p : account.positions) ctx.requests.push(panels::ClosePosition{p.id});
  // Row closes after "Close All"; the apply step skips ids already closed.
  for (const trading::Uuid& id : closes) ctx.requests.push(panels::ClosePosition{id});
  if (route) ctx.requests.push(panels::PushLinkedSymbol{ctx.id, *route});
  ImGui::PopID();
}

}  // namespace korvane::windows
