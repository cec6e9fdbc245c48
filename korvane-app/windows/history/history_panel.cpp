/*
 * Shows closed paper trades as a sortable table with totals. A draw reads the period selector,
 * lets history_rows pick and order the trades, sums them and paints the visible ones, reusing
 * formatted texts and painted rows from earlier draws where their inputs are unchanged. Header
 * clicks and symbol double-clicks are collected while drawing and acted on at the end, so the sort
 * state and the rows agree within a draw. Column widths are repeated in the header, the rows and
 * the totals, and must be changed together.
 */
#include "korvane-app/windows/history/history_panel.h"
#include "korvane-app/windows/panel_header.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-app/windows/trading/trading_widgets.h"

namespace korvane::windows {

namespace {

// Formats the magnitude with a fixed minus sign, so 1.5 gives "-$1.50". An amount below 1e-9
// counts as zero and becomes a dash.
std::string history_cost(double v) {
  return std::abs(v) < 1e-9 ? std::string("\xE2\x80\x94") : fmt::format("-${:.2f}", std::abs(v));
}

// Gives the header cell its sort code: 2 for not sorted by this column, 1 for descending, 0 for
// ascending. Columns that cannot be sorted pass a plain 2.
std::uint8_t history_marker(const HistoryPanelState& st, HistorySortColumn col) {
  if (st.sort_column != col) return 2;
  return st.descending ? 1 : 0;
}

// The ten column widths from left to right, 716 in all.
constexpr float kHistoryTableWidth = 18 + 76 + 56 + 70 + 80 + 80 + 78 + 78 + 84 + 96;

// Lines up with the table by merging its columns: 132 covers symbol and side (76 + 56), and the
// gap of 316 covers the two prices, SL and TP. The item spacing must be zero, or each SameLine
// would push the later cells out of their columns.
void history_totals_row(const ui::ThemeColors& c, double qty, double commission, double net, ui::Language lang) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::Dummy(ImVec2(18, 20));
  ImGui::SameLine();
  trading_cell(132, 20, ui::tr_text("Total", lang), 10.5f, c.text2, 0);
  ImGui::SameLine();
  trading_cell(70, 20, ui::format_number_trimmed(qty), 11, c.text0, 2);
  ImGui::SameLine();
  ImGui::Dummy(ImVec2(80 + 80 + 78 + 78, 20));
  ImGui::SameLine();
  trading_cell(84, 20, history_cost(commission), 11, std::abs(commission) < 1e-9 ? c.text3 : c.bear, 2);
  ImGui::SameLine();
  trading_cell(96, 20, signed_money(net) + " USD", 11, signed_color(c, net), 2);
  ImGui::PopStyleVar();
}

// Formats a trade again only when one of its shown figures differs from those kept. The slot
// belongs to a row position, not to a trade, so after a new sort or filter the comparison fails
// and the slot is refilled.
const HistoryRowTexts& history_row_texts(HistoryRowTexts& kept, const trading::ClosedTrade& t) {
  const std::array<double, 5> figures{t.quantity, t.entry_price, t.exit_price, t.commission, t.net_pnl};
  if (kept.figures == figures && kept.sl == t.sl_price && kept.tp == t.tp_price) return kept;
  kept.figures = figures;
  kept.sl = t.sl_price;
  kept.tp = t.tp_price;
  // The drawing loop reads these by index, 0 for the quantity up to 6 for the net result, so the
  // order here is fixed.
  kept.cells = {ui::format_number_trimmed(t.quantity),
                ui::format_order_price(t.entry_price),
                ui::format_order_price(t.exit_price),
                t.sl_price ? ui::format_order_price(*t.sl_price) : "\xE2\x80\x94",
                t.tp_price ? ui::format_order_price(*t.tp_price) : "\xE2\x80\x94",
                history_cost(t.commission),
                signed_money(t.net_pnl)};
  return kept;
}

}  // namespace

// The result points into account.closed_trades and is valid only while that container is not
// changed.
std::vector<const trading::ClosedTrade*> history_rows(const trading::SimAccount& account, const HistoryPanelState& st,
                                                      std::int64_t now_ms) {
  std::vector<const trading::ClosedTrade*> rows;
  for (const trading::ClosedTrade& t : account.closed_trades)
    if (ui::period_contains(st.period, t.exit_time, now_ms)) rows.push_back(&t);
  auto by = [&](auto key) {
    // Both directions use a strict comparison, as the sort requires. Trades with equal keys
    // therefore keep their account order whether ascending or descending.
    std::stable_sort(rows.begin(), rows.end(), [&](const trading::ClosedTrade* a, const trading::ClosedTrade* b) {
      return st.descending ? key(*a) > key(*b) : key(*a) < key(*b);
    });
  };
  switch (st.sort_column) {
    case HistorySortColumn::None:
      // Without a chosen column the latest exit comes first, and st.descending plays no part.
      std::stable_sort(rows.begin(), rows.end(), [](const trading::ClosedTrade* a, const trading::ClosedTrade* b) {
        return a->exit_time > b->exit_time;
      });
      break;
    case HistorySortColumn::Quantity:
      by([](const trading::ClosedTrade& t) { return t.quantity; });
      break;
    case HistorySortColumn::NetPnl:
      by([](const trading::ClosedTrade& t) { return t.net_pnl; });
      break;
  }
  return rows;
}

// Clicks on one column go from descending to ascending to unsorted. A click on another column
// starts that one at descending, whatever the old direction was.
void history_header_click(HistoryPanelState& st, HistorySortColumn clicked) {
  if (st.sort_column != clicked) {
    st.sort_column = clicked;
    st.descending = true;
  } else if (st.descending) {
    st.descending = false;
  } else {
    st.sort_column = HistorySortColumn::None;
    st.descending = false;
  }
}

void draw_history_panel(panels::PanelContext& ctx) {
  HistoryPanelState& st = ctx.state<HistoryPanelState>();
  const PaperTrading& paper = paper_trading(ctx);
  const trading::SimAccount& account = paper.account;
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  ImGui::PushID("history");
  // The count in the header covers all closed trades, not just those in the chosen period.
  panel_header_row(ctx, ui::tr_text("Filled orders", lang), account.closed_trades.size(), "history");
  trading_separator();
  const std::int64_t now = trading_now_ms(ctx);
  // Runs before the rows are gathered, so a newly chosen period already applies in this draw.
  ui::history_period_selector(st.period, "history_filter", now);
  ImGui::Dummy(ImVec2(0, 2));

  const std::vector<const trading::ClosedTrade*> rows = history_rows(account, st, now);
  double qty = 0, commission = 0, net = 0;
  // Sums over all filtered rows, including those scrolled out of view.
  for (const trading::ClosedTrade* t : rows) {
    qty += t->quantity;
    commission += t->commission;
    net += t->net_pnl;
  }
  if (rows.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    trading_centred_text(ui::tr_text("No filled orders.", lang), c.text2);
    // The totals keep to the table's columns: sideways scrolling where the window is narrower.
    const bool narrow = ImGui::GetContentRegionAvail().x < kHistoryTableWidth;
    // The scrollbar takes its height from inside the child, so that height is added when the table
    // is wider than the panel; otherwise the bar would cover part of the 20-point totals row.
    if (ImGui::BeginChild("history_totals", ImVec2(0, 20 + (narrow ? ImGui::GetStyle().ScrollbarSize : 0)), false,
                          ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
      history_totals_row(c, qty, commission, net, lang);
    ImGui::EndChild();
    ImGui::PopID();
    return;
  }

  // The callback may be unset, so it is tested before it is called.
  const bool linked = paper.has_link_group && paper.has_link_group(ctx.id);
  std::optional<HistorySortColumn> clicked;
  std::optional<std::string> route;
  // The totals row sits in the table's sideways-scrolling area, under its columns.
  if (ImGui::BeginChild("history_table", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar)) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ui::table_header_cell(18, "", 0, c, 2);
    ImGui::SameLine();
    ui::table_header_cell(76, ui::tr(ui::TextKey{217}, lang), 0, c, 2);
    ImGui::SameLine();
    ui::table_header_cell(56, ui::tr(ui::TextKey{219}, lang), 0, c, 2);
    ImGui::SameLine();
    if (ui::table_header_cell(70, ui::tr_text("Quantity", lang), 2, c, history_marker(st, HistorySortColumn::Quantity))
            .clicked)
      clicked = HistorySortColumn::Quantity;
    ImGui::SameLine();
    ui::table_header_cell(80, ui::tr(ui::TextKey{288}, lang), 2, c, 2);
    ImGui::SameLine();
    ui::table_header_cell(80, ui::tr(ui::TextKey{289}, lang), 2, c, 2);
    ImGui::SameLine();
    ui::table_header_cell(78, ui::tr_text("SL", lang), 2, c, 2);
    ImGui::SameLine();
    ui::table_header_cell(78, ui::tr(ui::TextKey{291}, lang), 2, c, 2);
    ImGui::SameLine();
    ui::table_header_cell(84, ui::tr_text("Commission", lang), 2, c, 2);
    ImGui::SameLine();
    if (ui::table_header_cell(96, ui::tr_text("Net P/L", lang), 2, c, history_marker(st, HistorySortColumn::NetPnl))
            .clicked)
      clicked = HistorySortColumn::NetPnl;
    ImGui::PopStyleVar();
    trading_separator();
    // Under the rows: the separator and the totals row, with the item spacing between them.
    const float totals_h = 27.0f + 4 * ImGui::GetStyle().ItemSpacing.y;
    // Leaves room for the totals under the rows, but keeps at least one 20-point row in a very low
    // panel.
    const float rows_h = std::max(ImGui::GetContentRegionAvail().y - totals_h, 20.0f);
    if (ImGui::BeginChild("history_rows", ImVec2(table_rows_width(kHistoryTableWidth), rows_h))) {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
      const std::string hover(ui::tr_text(
          "Double-click to load this symbol on every chart, DOM, Tape, and Orderbook in this link group", lang));
      // One text slot per filtered row, sized before drawing because the loop below indexes it by
      // row number.
      st.row_texts.resize(rows.size());
      const ShownRows shown = begin_shown_rows(rows.size(), 20.0f);
      // The digest takes in the theme, the language and each trade value that the visible cells
      // paint. A column that shows a further value must add it here, or an old painting could be
      // replayed after that value changed.
      RowsDigest shown_trades = rows_digest(c, lang);
      for (std::size_t r = shown.first; r < shown.last; ++r) {
        const trading::ClosedTrade& t = *rows[r];
        shown_trades.add(t.symbol).add_value(t.side).add_value(t.quantity).add_value(t.entry_price);
        shown_trades.add_value(t.exit_price).add_value(t.commission).add_value(t.net_pnl);
        // Presence is added apart from the price, so a missing stop and a stop at 0 give different
        // input: one paints a dash, the other a price.
        shown_trades.add_value(t.sl_price.has_value()).add_value(t.sl_price.value_or(0));
        shown_trades.add_value(t.tp_price.has_value()).add_value(t.tp_price.value_or(0));
      }
      KeptRows kept(st.rows_paint, shown_trades.value(), shown);
      // When the kept painting was replayed the range is empty, and no cell is formatted or drawn.
      for (std::size_t r = shown.first; r < (kept.replayed() ? shown.first : shown.last); ++r) {
        const trading::ClosedTrade* t = rows[r];
        const std::array<std::string, 7>& cells = history_row_texts(st.row_texts[r], *t).cells;
        // The row's ID comes from the trade, not from its position, so it stays with the trade
        // when the order changes.
        push_row_id(t->id);
        ImGui::Dummy(ImVec2(18, 20));
        ImGui::SameLine();
        const ui::WidgetResponse sym = ui::linked_symbol_cell("hist_symbol", "row", 76, 20, t->symbol, c.text0);
        if (linked && sym.hovered) ImGui::SetTooltip("%s", hover.c_str());
        if (linked && sym.double_clicked) route = t->symbol;
        ImGui::SameLine();
        trading_cell(56, 20, t->side == trading::Side::Buy ? "Buy" : "Sell", 10.5f,
                     t->side == trading::Side::Buy ? c.bull : c.bear, 0);
        ImGui::SameLine();
        trading_cell(70, 20, cells[0], 10.5f, c.text1, 2);
        ImGui::SameLine();
        trading_cell(80, 20, cells[1], 10.5f, c.text1, 2);
        ImGui::SameLine();
        trading_cell(80, 20, cells[2], 10.5f, c.text1, 2);
        ImGui::SameLine();
        trading_cell(78, 20, cells[3], 10.5f, t->sl_price ? c.bear : c.text3, 2);
        ImGui::SameLine();
        trading_cell(78, 20, cells[4], 10.5f, t->tp_price ? c.bull : c.text3, 2);
        ImGui::SameLine();
        trading_cell(84, 20, cells[5], 10.5f, std::abs(t->commission) < 1e-9 ? c.text3 : c.bear, 2);
        ImGui::SameLine();
        trading_cell(96, 20, cells[6], 10.5f, signed_color(c, t->net_pnl), 2);
        ImGui::PopID();
      }
      // The kept painting is closed before the row range, the reverse of the order in which they
      // were opened.
      kept.finish();
      end_shown_rows(shown);
      ImGui::PopStyleVar();
    }
    ImGui::EndChild();
    trading_separator();
    history_totals_row(c, qty, commission, net, lang);
  }
  ImGui::EndChild();
  // Applied only now, so the header arrows and the rows of this draw still show the same sort; the
  // new one takes effect on the next draw.
  if (clicked) history_header_click(st, *clicked);
  if (route) ctx.requests.push(panels::PushLinkedSymbol{ctx.id, *route});
  ImGui::PopID();
}

}  // namespace korvane::windows
