/*
 * Draws the four sections of the order form in immediate mode: every call redraws the widgets from
 * the ticket state and writes clicks and typed text straight back into it. Prices stay as text
 * while they are edited, so each reader parses them again. Choosing a side or an order type also
 * copies the matching quote into the price field of the current type, which is why the type has to
 * be stored before the copy. The review section changes nothing: it shows figures handed in by the
 * caller and works out only the free margin itself.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/order_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/order_ticket/order_ticket_panel.h"
#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-app/windows/trading/trading_widgets.h"

namespace korvane::windows {

namespace {

using trading::Side;

// Writes the price into the text field that belongs to the current order type, replacing what was
// typed there. A Market ticket has no such field, so nothing changes.
void ticket_fill_side_price(OrderTicketState& st, double price) {
  // Written as a negated comparison so that NaN is turned away along with zero and negatives.
  // Without a usable quote the typed text stays as it was.
  if (!(price > 0)) return;
  if (st.type_choice == TicketOrderType::Limit) st.limit_price_text = ui::format_order_price(price);
  if (st.type_choice == TicketOrderType::Stop) st.stop_price_text = ui::format_order_price(price);
}

void ticket_review_row(const ui::ThemeColors& c, std::string_view caption, const std::string& value) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ui::text_at_size(caption, 10.5f, c.text2);
  ImGui::TableNextColumn();
  const float w = ui::measure_text(value, 11.0f, ui::FontFamily::Monospace).x;
  const float avail = ImGui::GetContentRegionAvail().x;
  // Right-aligns the value by moving the cursor over the unused width: 120 available and 45 of
  // text shift it by 75. A value wider than its column starts at the left edge instead.
  if (avail > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - w);
  ui::text_at_size(value, 11.0f, c.text1, ui::FontFamily::Monospace);
}

}  // namespace

void ticket_side_body(const ui::ThemeColors& c, OrderTicketState& st, const TicketQuote& q, ui::Language lang) {
  const float cw = std::max(ImGui::GetContentRegionAvail().x, 140.0f);
  // Below 280 the two cards go one above the other at full width. Otherwise they share the row
  // less the gap of 8, so a width of 300 gives two cards of 146.
  const bool stacked = cw < 280;
  const float w = stacked ? cw : std::max((cw - 8) / 2, 120.0f);
  const double buy = buy_price(q.last, q.ask);
  const double sell = sell_price(q.last, q.bid);
  // Both cards are drawn before either click is handled, so they show the same selected side
  // within one frame. The new side appears highlighted on the next one.
  const bool buy_click = ui::side_card_button(c, 0, st.side_choice == Side::Buy, ui::format_order_price(buy), "BUY",
                                              ui::tr_text("Lift the offer", lang), w, 56);
  if (stacked)
    ui::gap(6, ui::GapSpacing::Cursor);
  else
    ImGui::SameLine(0, 8);
  const bool sell_click = ui::side_card_button(c, 1, st.side_choice == Side::Sell, ui::format_order_price(sell), "SELL",
                                               ui::tr_text("Hit the bid", lang), w, 56);
  if (buy_click) {
    st.side_choice = Side::Buy;
    ticket_fill_side_price(st, buy);
  }
  if (sell_click) {
    st.side_choice = Side::Sell;
    ticket_fill_side_price(st, sell);
  }
}

void ticket_order_body(const ui::ThemeColors& c, OrderTicketState& st, const TicketQuote& q, ui::Language lang,
                       double reference) {
  const float cw = std::max(ImGui::GetContentRegionAvail().x, 140.0f);
  // Three buttons with two gaps of 6 share the row: a width of 312 gives 100 each. No button goes
  // below 76, and those that no longer fit are left to the wrapping helper.
  const float w = cw < 220 ? 76.0f : std::max((cw - 12) / 3, 76.0f);
  const std::pair<TicketOrderType, const char*> types[] = {
      {TicketOrderType::Market, "Market"}, {TicketOrderType::Limit, "Limit"}, {TicketOrderType::Stop, "Stop"}};
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) ui::wrap_same_line(w, 6);
    const auto [type, name] = types[i];
    const bool on = st.type_choice == type;
    // ImGui does not show the text from ## on but counts it in the widget id, so the suffix keeps
    // this button apart from another with the same visible label.
    const std::string label = std::string(ui::tr_text(name, {ui::kOrderTicketTexts}, lang)) + "##ticket_type_" + name;
    if (ui::solid_button(label, ImVec2(w, 22), on ? c.accent : c.bg3, on ? c.accent : c.border1,
                         on ? ui::Color{255, 255, 255, 255} : c.text1, 11.0f)) {
      // The type must be stored first, because the fill picks its target field by it. Clicking the
      // type that is already active runs the fill too and replaces a typed price with the current
      // quote.
      st.type_choice = type;
      ticket_fill_side_price(st, st.side_choice == Side::Sell ? sell_price(q.last, q.bid) : buy_price(q.last, q.ask));
    }
  }
  ui::gap(6, ui::GapSpacing::Cursor);
  ui::small_label(c.text1, ui::tr_text("Quantity", lang));
  // Text that does not read as a positive number counts as 0 here, so the value passed to the row
  // is 0 rather than an error. With quantity 10, reference 50 and last 49 it is 500.
  const double qty = read_positive(st.quantity_text).value_or(0.0);
  ui::quantity_input_row(std::max(ImGui::GetContentRegionAvail().x, 200.0f), st.quantity_text, lang,
                         std::max(reference, q.last) * qty, c);
  ui::gap(4, ui::GapSpacing::Cursor);
  int n = 0;
  for (const char* p : {"1", "10", "100", "1000"}) {
    if (n++ > 0) ui::wrap_same_line(44, 6);
    const std::string label = std::string(p) + "##ticket_qty_" + p;
    // A chip replaces the quantity and does not add to it: 100 after 10 gives 100. The text goes
    // through the same parsing as typed input.
    if (ui::order_chip_button(c, label, ImVec2(44, 20))) st.quantity_text = p;
  }
  if (st.type_choice != TicketOrderType::Market) ui::gap(8, ui::GapSpacing::Cursor);
  if (st.type_choice == TicketOrderType::Limit) {
    ui::labelled_text_input(c, ui::tr_text("Limit price", lang), st.limit_price_text, q.last, q.bid, q.ask, lang);
    // A typo is refused at placement; say so beside the field already.
    if (ticket_limit_text_invalid(st)) ui::message_label(ui::tr_text("Enter a valid limit price.", lang), c.bear);
  } else if (st.type_choice == TicketOrderType::Stop) {
    ui::labelled_text_input(c, ui::tr_text("Stop trigger", lang), st.stop_price_text, q.last, q.bid, q.ask, lang);
  }
}

void ticket_risk_body(const ui::ThemeColors& c, OrderTicketState& st, const TicketQuote& q, ui::Language lang) {
  const bool sell = st.side_choice == Side::Sell;
  // The hints lie 1% from the last price, on the side where each exit belongs. With last at 200, a
  // buy hints 202 for the profit and 198 for the stop; a sell swaps the two. Without a last price
  // both show 0.00.
  const std::string tp_hint = q.last <= 0 ? "0.00" : ui::format_order_price(q.last * (sell ? 0.99 : 1.01));
  const std::string sl_hint = q.last <= 0 ? "0.00" : ui::format_order_price(q.last * (sell ? 1.01 : 0.99));
  ui::toggle_with_input_row(c, ui::tr_text("Take profit", lang), st.take_profit_on, st.take_profit_text, tp_hint,
                            q.last, q.tick_size, lang);
  ui::gap(4, ui::GapSpacing::Cursor);
  ui::toggle_with_input_row(c, ui::tr_text("Stop loss", lang), st.stop_loss_on, st.stop_loss_text, sl_hint, q.last,
                            q.tick_size, lang);
  ui::gap(8, ui::GapSpacing::Cursor);
  ui::small_label(c.text1, ui::tr_text("Time in force", lang));
  // The full row, never past the window's edge.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  const std::string current(ticket_tif_name(st.tif_choice));
  if (ImGui::BeginCombo("##ticket_tif", current.c_str())) {
    // The loop casts 0 to 3 straight to the enum, so it relies on the values being contiguous from
    // 0. A new time in force needs this bound raised and a name in ticket_tif_name.
    for (std::uint8_t i = 0; i < 4; ++i) {
      const auto t = static_cast<TicketTimeInForce>(i);
      const std::string name(ticket_tif_name(t));
      if (ImGui::Selectable(name.c_str(), t == st.tif_choice)) st.tif_choice = t;
      if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    ImGui::EndCombo();
  }
}

void ticket_review_body(const ui::ThemeColors& c, const OrderTicketState& st, const TicketQuote& q, ui::Language lang,
                        double quantity, double reference, double notional, double margin,
                        const trading::SimAccount& account) {
  // Gross exposure adds absolute values, so a long and a short in the same symbol do not cancel
  // out, while their profits and losses do.
  double pnl = 0, gross = 0;
  for (const trading::SimPosition& p : account.positions) {
    pnl += position_pnl(p);
    gross += std::abs(p.quantity * p.current_price);
  }
  // Balance 10000, open profit 200 and gross 50000 at leverage 10 leave 10000 + 200 - 5000 = 5200.
  // The margin of the order under review is not taken off. The division relies on ticket_quote
  // keeping the leverage at 1 or more.
  const double free_margin = account.balance + pnl - gross / q.leverage;
  const char* type_name = st.type_choice == TicketOrderType::Market  ? "Market"
                          : st.type_choice == TicketOrderType::Limit ? "Limit"
                                                                     : "Stop";
  const char* price_caption = st.type_choice == TicketOrderType::Market  ? "Expected fill"
                              : st.type_choice == TicketOrderType::Limit ? "Limit price"
                                                                         : "Trigger";
  // The padding is pushed and popped outside the if, so the style stack stays balanced when
  // BeginTable returns false. EndTable, by contrast, may only follow a BeginTable that returned
  // true.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(9, 3));
  if (ImGui::BeginTable("ticket_review", 2)) {
    ticket_review_row(
        c, ui::tr(ui::TextKey{1175}, lang),
        std::string(ui::tr_text(st.side_choice == Side::Buy ? "Buy" : "Sell", {ui::kOrderTicketTexts}, lang)));
    ticket_review_row(c, ui::tr_text("Type", lang), std::string(ui::tr_text(type_name, {ui::kOrderTicketTexts}, lang)));
    // The plain format keeps the digits of the quantity, so 0.125 shows in full, while the account
    // figures below are rounded to two decimals.
    ticket_review_row(c, ui::tr_text("Quantity", lang), fmt::format("{}", quantity));
    ticket_review_row(c, ui::tr_text(price_caption, {ui::kOrderTicketTexts}, lang), ui::format_order_price(reference));
    ticket_review_row(c, ui::tr_text("Trade value", lang), ui::format_order_price(notional));
    ticket_review_row(c, ui::tr_text("Est. margin", lang), fmt::format("{:.2f}", margin));
    ticket_review_row(c, ui::tr_text("Leverage", lang), fmt::format("{:.0f}:1", q.leverage));
    ticket_review_row(c, ui::tr_text("Balance", lang), fmt::format("{:.2f}", account.balance));
    ticket_review_row(c, ui::tr_text("Free margin", lang), fmt::format("{:.2f}", free_margin));
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

}  // namespace korvane::windows
