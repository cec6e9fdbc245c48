/*
 * Draws a compact order form for one symbol and turns its clicks into requests. Each frame first
 * takes the reply to the pending order and reads one quote, which all cards then share. The cards
 * edit the texts in QuickTradeState, while a picked symbol, a close or a click on a side is only
 * noted and acted on after the cards are drawn. An order goes through quick_trade_placement, which
 * checks the form and returns either a request or the reason for refusing it; queue_placement
 * receives both outcomes.
 */
#include "korvane-app/windows/quick_trade/quick_trade_panel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/trading/symbol_picker_popup.h"
#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-app/windows/trading/trading_widgets.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/symbols.h"

namespace korvane::windows {

namespace {

// A card: a frame with a 10-point margin (message card: 8 above and below).
template <class F>
void quick_card(const char*, ui::Color fill, ui::Color stroke, F&& body, ImVec2 pad = ImVec2(10, 10)) {
  trading_card(fill, stroke, pad.x, pad.y, pad.y, body, 3.0f);
}

}  // namespace

// Checks symbol, quantity and price in that order and returns the message of the first one that
// fails. Nothing is queued or changed here, so the caller decides what happens with the result.
// The panel id and sequence number travel with the request.
std::expected<panels::PlaceOrder, std::string> quick_trade_placement(const QuickTradeState& st, const PanelQuote& q,
                                                                     trading::Side side, const docking::PanelId& from,
                                                                     std::uint64_t seq, const kit::Clock* clock) {
  if (kit::trim(q.symbol).empty()) return std::unexpected(std::string("Pick a symbol first."));
  const auto qty = read_positive(st.quantity_text);
  if (!qty) return std::unexpected(std::string("Enter a positive quantity."));
  trading::SimOrder o = trading::new_order(q.symbol, side, *qty, clock);
  if (st.limit_mode) {
    // A typed price that does not read is refused, never replaced by the quote: a typo must
    // not turn into a marketable order. Only an empty field takes the side's quote.
    double price = 0;
    if (!kit::trim(st.limit_price_text).empty()) {
      const auto typed = read_positive(st.limit_price_text);
      if (!typed) return std::unexpected(std::string("Enter a valid limit price."));
      price = *typed;
    } else {
      price = side == trading::Side::Buy ? buy_price(q.last, q.ask) : sell_price(q.last, q.bid);
    }
    // Reached with no positive price when the field is empty and the side has no quote. Written as
    // a negation so that NaN is refused as well.
    if (!(price > 0)) return std::unexpected(std::string("Enter a limit price."));
    o.order_type = trading::OrderType::Limit;
    o.price = price;
  } else if (!(q.last > 0)) {
    return std::unexpected(std::string("No live price yet \xE2\x80\x94 wait for the first quote."));
  }
  o.time_in_force = trading::TimeInForce::Gtc;
  panels::PlaceOrder req;
  req.from = from;
  req.seq = seq;
  req.entry = std::move(o);
  // Left unset for a limit order placed without a last price, so a zero is not passed off as a
  // quote.
  if (q.last > 0) req.last_price = q.last;
  return req;
}

void draw_quick_trade_panel(panels::PanelContext& ctx) {
  QuickTradeState& st = ctx.state<QuickTradeState>();
  const PaperTrading& paper = paper_trading(ctx);
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  // Taken before anything is drawn, so a message it sets already shows in this frame.
  take_order_reply(paper, ctx.id, st.pending_seq, st.trade_message);
  // The default is filled in once per panel state. After that an emptied field stays empty, so the
  // user can clear it and type. Without a default, or with one that is not positive, the field
  // starts at 0.01.
  if (!std::exchange(st.quantity_started, true) && st.quantity_text.empty()) {
    const double qty = paper.default_qty ? paper.default_qty() : 0.0;
    st.quantity_text = fmt::format("{}", qty > 0 ? qty : 0.01);
  }
  const PanelQuote q = panel_quote(paper, st.symbol_text, ctx.id);
  const std::string followed = paper.followed_symbol ? paper.followed_symbol(ctx.id) : std::string("BTC");
  // Clicks are collected here and acted on below, after the child window is closed.
  std::optional<trading::Side> side_click;
  std::optional<std::string> picked;
  std::optional<trading::Uuid> close;

  ImGui::PushID("quick_trade");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
  if (ImGui::BeginChild("quick_trade_scroll", ImVec2(0, 0))) {
    // Header card.
    quick_card("qt_header", c.bg2, c.border1, [&] {
      ImGui::BeginGroup();
      ui::text_at_size(ui::tr_text("Quick Trade", lang), 10.5f, c.text2);
      ui::text_at_size(q.symbol, 17.0f, c.text0, ui::FontFamily::Bold);
      ImGui::SameLine();
      trading_pill(c, std::string(market::asset_class_of_symbol(q.symbol)), c.text1, c.bg3);
      ImGui::EndGroup();
      trading_title_price_and_controls(ctx, ui::format_order_price(q.last), q.change, 15.0f, "quick_trade");
      // The follow button takes 40% of the width up to 100, and the picker gets the rest less the
      // gap of 8. A width of 200 gives 80 and 112, a width of 400 gives 100 and 292.
      const float W = std::max(ImGui::GetContentRegionAvail().x, 160.0f);
      const float A = std::min(0.4f * W, 100.0f);
      const std::string own[] = {q.symbol, followed};
      picked = symbol_picker(c, "quick_trade_symbol_picker", st.symbol_text, followed, std::max(W - A - 8, 80.0f), own,
                             lang);
      ImGui::SameLine();
      const std::string follow = std::string(ui::tr_text("Follow chart", lang)) + "##qt_follow";
      if (ui::solid_button(follow, ImVec2(A, 22), c.bg3, c.border1, c.text1, 11.0f, ui::FontFamily::Proportional))
        st.symbol_text.clear();
      trading_bid_ask_pills(c, q.bid, q.ask, lang);
    });
    // Quick Setup card.
    quick_card("qt_setup", c.bg1, c.border1, [&] {
      ui::form_section_title(c, ui::tr_text("Quick Setup", lang), ui::tr_text("Quantity, mode, optional price.", lang));
      ui::small_label(c.text1, ui::tr_text("Quantity", lang));
      // An unreadable quantity counts as zero for the order value shown in the row; placement
      // refuses it instead.
      const double typed_qty = read_positive(st.quantity_text).value_or(0.0);
      ui::quantity_input_row(std::max(ImGui::GetContentRegionAvail().x, 180.0f), st.quantity_text, lang,
                             q.last * typed_qty, c);
      int n = 0;
      for (const char* p : {"0.1", "1", "10", "100", "1000"}) {
        if (n++ > 0) ImGui::SameLine(0, 6);
        if (ui::order_chip_button(c, p, ImVec2(44, 20))) st.quantity_text = p;
      }
      ui::small_label(c.text1, ui::tr_text("Order mode", lang));
      // Half the width less the gap of 8: 300 gives 146 each. The narrowest case, 160, would give
      // 76 and is raised to 80.
      const float bw = std::max((std::max(ImGui::GetContentRegionAvail().x, 160.0f) - 8) * 0.5f, 80.0f);
      const std::pair<bool, std::string> modes[] = {{false, std::string(ui::tr_text("Market", lang)) + "##qt_market"},
                                                    {true, std::string(ui::tr_text("Limit", lang)) + "##qt_limit"}};
      for (const auto& [mode, label] : modes) {
        // True only for Limit, the second entry, which puts it beside Market.
        if (mode) ImGui::SameLine(0, 8);
        const bool on = st.limit_mode == mode;
        if (ui::solid_button(label, ImVec2(bw, 22), on ? c.accent : c.bg3, on ? c.accent : c.border1,
                             on ? ui::Color{255, 255, 255, 255} : c.text1, 11.0f))
          st.limit_mode = mode;
      }
      if (st.limit_mode) {
        ui::small_label(c.text1, ui::tr_text("Limit price", lang));
        ui::text_input("qt_limit_price", st.limit_price_text,
                       {"0.00", std::max(ImGui::GetContentRegionAvail().x, 160.0f), 12.0f});
        // A typo is refused at placement (never replaced by the quote); say so beside the field.
        if (!kit::trim(st.limit_price_text).empty() && !read_positive(st.limit_price_text))
          ui::message_label(ui::tr_text("Enter a valid limit price.", lang), c.bear);
        const std::pair<const char*, double> fills[] = {{"Bid", q.bid}, {"Last", q.last}, {"Ask", q.ask}};
        bool first = true;
        for (const auto& [name, price] : fills) {
          // A side without a quote gets no chip. The first flag therefore tracks drawn chips, not
          // loop turns: with no bid, "Last" must start the line.
          if (!(price > 0)) continue;
          if (!first) ImGui::SameLine(0, 6);
          first = false;
          const std::string label = std::string(ui::tr_text(name, {ui::kOrderTicketTexts}, lang)) + "##qt_fill_" + name;
          // Writes the formatted text into the field, so placement later reads the price as
          // displayed, not the raw quote.
          if (ui::order_chip_button(c, label, ImVec2(46, 20))) st.limit_price_text = ui::format_order_price(price);
        }
      }
    });
    // Submit card.
    quick_card("qt_submit", c.bg1, c.border1, [&] {
      ui::form_section_title(c, ui::tr_text("Submit", lang), ui::tr_text("Click to send the order.", lang));
      const float bw = std::max((std::max(ImGui::GetContentRegionAvail().x, 200.0f) - 8) * 0.5f, 120.0f);
      // The price comes from the same helper that placement uses for an empty limit field, so in
      // that case the button shows the price the order will carry.
      if (ui::side_price_button(c, 0, ui::tr(ui::TextKey{1159}, lang), ui::format_order_price(buy_price(q.last, q.ask)),
                                bw, 48))
        side_click = trading::Side::Buy;
      ImGui::SameLine(0, 8);
      if (ui::side_price_button(c, 1, ui::tr(ui::TextKey{1160}, lang),
                                ui::format_order_price(sell_price(q.last, q.bid)), bw, 48))
        side_click = trading::Side::Sell;
    });
    if (st.trade_message)
      quick_card(
          "qt_message", c.bear_bg, c.bear,
          [&] { ui::message_label(order_message_text(*st.trade_message, lang), c.bear); }, ImVec2(10, 8));
    std::vector<const trading::SimPosition*> mine;
    for (const trading::SimPosition& p : paper.account.positions)
      if (p.symbol == q.symbol) mine.push_back(&p);
    if (!mine.empty())
      quick_card("qt_positions", c.bg1, c.border1, [&] {
        const std::string title = fmt::format("{} ({})", ui::tr_text("Positions", lang), mine.size());
        ui::form_section_title(c, title, "");
        for (const trading::SimPosition* p : mine) {
          // All close chips share the "##qt_close" suffix; the position's id tells them apart.
          ImGui::PushID(p->id.to_string().c_str());
          const bool long_side = p->side == trading::Side::Buy;
          ui::text_at_size(ui::tr_text(long_side ? "Long" : "Short", {ui::kOrderTicketTexts}, lang), 11,
                           long_side ? c.bull : c.bear, ui::FontFamily::Bold);
          ImGui::SameLine();
          ui::text_at_size(fmt::format("{:.4f} @ {}", p->quantity, ui::format_order_price(p->entry_price)), 11,
                           c.text1);
          const double pnl = position_pnl(*p);
          const std::string pnl_text = signed_fixed2(pnl);
          // Leaves room for the figure, the item spacing of 8 and the close chip of 48, so the
          // chip ends at the right edge. A figure 40 wide reserves 96.
          same_line_at_right(std::ceil(ui::measure_text(pnl_text, 11, ui::FontFamily::Bold).x) + 8 + 48);
          ui::text_at_size(pnl_text, 11, pnl >= 0 ? c.bull : c.bear, ui::FontFamily::Bold);
          ImGui::SameLine();
          const std::string close_label = std::string(ui::tr_text("Close", lang)) + "##qt_close";
          if (ui::order_chip_button(c, close_label, ImVec2(48, 20))) close = p->id;
          ImGui::PopID();
        }
      });
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  if (picked) ctx.requests.push(panels::PushLinkedSymbol{ctx.id, *picked});
  if (close) ctx.requests.push(panels::ClosePosition{*close});
  if (side_click) {
    // Queued ahead of the order, and only with a real price and symbol. It goes out even if the
    // placement is then refused.
    if (q.last > 0 && !kit::trim(q.symbol).empty()) ctx.requests.push(panels::SetLastPrice{q.symbol, q.last});
    // May hold an error text instead of an order. It is passed on either way, together with the
    // sequence numbers and the message shown in the card above.
    auto req = quick_trade_placement(st, q, *side_click, ctx.id, st.next_seq, ctx.services.clock);
    queue_placement(ctx.requests, std::move(req), st.pending_seq, st.next_seq, st.trade_message);
  }
  ImGui::PopID();
}

}  // namespace korvane::windows
