/*
 * Draws the order ticket as a header card and four collapsible sections, and turns its state into
 * requests. A frame takes the reply to a pending order, builds one quote and uses that quote for
 * everything shown and for the placement, so the order is based on the prices on screen. The
 * section bodies edit the OrderTicketState kept for the panel. A picked symbol and a press of the
 * place button are only noted while drawing and become requests after the scroll area is closed.
 */
#include "korvane-app/windows/order_ticket/order_ticket_panel.h"
#include "korvane-app/ui/widgets/common_widgets.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/trading/symbol_picker_popup.h"
#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-app/windows/trading/trading_widgets.h"

namespace korvane::windows {

namespace {

// pad_y is a pair of numbers rather than a point: its parts go on as two separate paddings, so
// ImVec2(4, 10) passes 4 and then 10.
template <class F>
void ticket_frame(const char*, ui::Color fill, ui::Color stroke, ImVec2 pad_x, ImVec2 pad_y, F&& body) {
  trading_card(fill, stroke, pad_x.x, pad_y.x, pad_y.y, body);
}

// A collapsible section: the header strip toggles a flag kept in the GUI context's storage.
template <class F>
void ticket_section(const ui::ThemeColors& c, const char* id, std::string_view title, std::string_view subtitle,
                    F&& body) {
  // Store and key are fetched before the section's own id is pushed, and the header's lambda
  // writes through the same two. A key computed after PushID would differ, and the click would not
  // reach the flag read here. A section without a stored flag starts closed.
  ImGuiStorage* store = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID(id);
  const bool open = store->GetBool(key, false);
  // Each section's strip and body under its own id.
  ImGui::PushID(id);
  const std::string header_id = std::string(id) + "_header";
  ticket_frame(header_id.c_str(), c.bg1, c.border1, ImVec2(10, 10), ImVec2(8, 8), [&] {
    const float w = ImGui::GetContentRegionAvail().x;
    const bool clicked = ImGui::InvisibleButton("strip", ImVec2(std::max(w, 1.0f), 20));
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const float mid = (min.y + max.y) * 0.5f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The arrow as a small triangle: the text faces may lack the arrow glyphs.
    if (open)
      dl->AddTriangleFilled(ImVec2(min.x + 2, mid - 3), ImVec2(min.x + 12, mid - 3), ImVec2(min.x + 7, mid + 3),
                            ui::im(c.text1));
    else
      dl->AddTriangleFilled(ImVec2(min.x + 4, mid - 5), ImVec2(min.x + 4, mid + 5), ImVec2(min.x + 10, mid),
                            ui::im(c.text1));
    const ImVec2 tt = ui::measure_text(title, 11.5f);
    ui::paint_text(dl, ImVec2(min.x + 20, mid - tt.y * 0.5f), title, 11.5f, c.text0);
    if (!subtitle.empty()) {
      const ImVec2 st = ui::measure_text(subtitle, 9.5f);
      ui::paint_text(dl, ImVec2(max.x - 2 - st.x, mid - st.y * 0.5f), subtitle, 9.5f, c.text3);
    }
    // Takes effect on the next frame: `open` keeps the value read above, so the arrow and the body
    // agree within one frame.
    if (clicked) store->SetBool(key, !open);
  });
  // A closed section does not run its body at all. The ticket state keeps its values, so the place
  // button works whether sections are open or not.
  if (open) {
    const std::string body_id = std::string(id) + "_body";
    ticket_frame(body_id.c_str(), c.bg1, c.border1, ImVec2(10, 10), ImVec2(4, 10), body);
  }
  ImGui::PopID();
}

// The whole phrase is translated with its placeholder, so each language can put the symbol where
// it belongs. For BTCUSDT the English market text becomes "Buy BTCUSDT at market".
std::string ticket_place_text(const OrderTicketState& st, std::string_view symbol, ui::Language lang) {
  const bool buy = st.side_choice == trading::Side::Buy;
  const char* key = nullptr;
  switch (st.type_choice) {
    case TicketOrderType::Market:
      key = buy ? "Buy {symbol} at market" : "Sell {symbol} at market";
      break;
    case TicketOrderType::Limit:
      key = buy ? "Place buy limit on {symbol}" : "Place sell limit on {symbol}";
      break;
    case TicketOrderType::Stop:
      key = buy ? "Place buy stop on {symbol}" : "Place sell stop on {symbol}";
      break;
  }
  std::string t(ui::tr_text(key, lang));
  // 8 is the length of "{symbol}"; a translation without the placeholder stays as it is.
  if (auto at = t.find("{symbol}"); at != std::string::npos) t.replace(at, 8, symbol);
  return t;
}

}  // namespace

void draw_order_ticket_panel(panels::PanelContext& ctx) {
  OrderTicketState& st = ctx.state<OrderTicketState>();
  const PaperTrading& paper = paper_trading(ctx);
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  // Taken before drawing, so a message from the reply shows in this frame.
  take_order_reply(paper, ctx.id, st.pending_seq, st.ticket_message);
  const TicketQuote q = ticket_quote(paper, st, ctx.id);
  std::optional<std::string> picked;
  bool place = false;

  ImGui::PushID("order_ticket");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
  if (ImGui::BeginChild("order_ticket_scroll", ImVec2(0, 0))) {
    ticket_frame("ticket_header", c.bg2, c.border1, ImVec2(10, 10), ImVec2(10, 10), [&] {
      ImGui::BeginGroup();
      ui::text_at_size(ui::tr_text("Order Ticket", lang), 10.5f, c.text2);
      ui::text_at_size(q.symbol, 18.0f, c.text0, ui::FontFamily::Bold);
      ImGui::SameLine();
      trading_pill(c, q.asset_class, c.text1, c.bg3);
      ImGui::EndGroup();
      trading_title_price_and_controls(ctx, ui::format_order_price(q.last), q.change, 16.0f, "order_ticket");
      const float v = std::max(ImGui::GetContentRegionAvail().x, 200.0f);
      // The follow button takes 40 % of the width up to 100, and the picker gets the rest less the
      // item spacing of 8: a width of 400 splits into 292 and 100.
      const float w = std::min(0.4f * v, 100.0f);
      const std::string own[] = {q.symbol};
      picked = symbol_picker(c, "order_ticket_symbol_picker", st.symbol_text,
                             ui::tr_text("Type symbol or follow chart", lang), std::max(v - w - 8, 80.0f), own, lang);
      ImGui::SameLine();
      const std::string follow = std::string(ui::tr_text("Follow chart", lang)) + "##ticket_follow";
      // The quote was built before this click, so the header keeps its symbol until the next
      // frame.
      if (ui::solid_button(follow, ImVec2(w, 22), c.bg3, c.border1, c.text1, 11.0f, ui::FontFamily::Proportional))
        st.symbol_text.clear();
      trading_bid_ask_pills(c, q.bid, q.ask, lang);
      // No spread is shown when bid and ask are equal or crossed.
      if (q.ask - q.bid > 0) {
        ImGui::SameLine();
        trading_pill(c, fmt::format("{} {}", ui::tr_text("Spread", lang), ui::format_order_price(q.ask - q.bid)),
                     c.text2, c.bg3);
      }
    });
    ticket_section(c, "ticket_side", ui::tr(ui::TextKey{1148}, lang), ui::tr_text("Pick direction.", lang),
                   [&] { ticket_side_body(c, st, q, lang); });
    const double reference = ticket_reference_price(st, q.last, q.bid, q.ask);
    ticket_section(c, "ticket_order", ui::tr_text("Order", lang), ui::tr_text("Type, size, price.", lang),
                   [&] { ticket_order_body(c, st, q, lang, reference); });
    ticket_section(c, "ticket_risk", ui::tr_text("Risk", lang),
                   ui::tr_text("Optional take-profit and stop-loss.", lang), [&] { ticket_risk_body(c, st, q, lang); });
    const double quantity = read_positive(st.quantity_text).value_or(0.0);
    // Computed again because the order and risk bodies have run since `reference` was taken and
    // may have changed the type or a price; the review has to show the current state.
    const double ref2 = ticket_reference_price(st, q.last, q.bid, q.ask);
    // Uses the higher of the two prices: a reference of 90, a last price of 100 and a quantity of
    // 2 give 200, not 180. At a leverage of 10 the review also receives 20. A quantity that does
    // not read counts as 0.
    const double notional = std::max(ref2, q.last) * quantity;
    ticket_section(c, "ticket_review", ui::tr_text("Review", lang), ui::tr_text("Exposure summary.", lang), [&] {
      ticket_review_body(c, st, q, lang, quantity, ref2, notional, notional / q.leverage, paper.account);
    });
    const ui::Color side_fill = st.side_choice == trading::Side::Buy ? c.bull : c.bear;
    const std::string label = ticket_place_text(st, q.symbol, lang) + "##ticket_place";
    place = ui::solid_button(label, ImVec2(std::max(ImGui::GetContentRegionAvail().x, 160.0f), 32), side_fill,
                             side_fill, ui::Color{255, 255, 255, 255}, 12.0f);
    // The placement is built further down, so a refusal from it appears here one frame later.
    if (st.ticket_message) {
      ui::gap(2, ui::GapSpacing::Cursor);
      ticket_frame("ticket_message", c.bear_bg, c.bear, ImVec2(10, 10), ImVec2(8, 8),
                   [&] { ui::message_label(order_message_text(*st.ticket_message, lang), c.bear); });
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  if (picked) ctx.requests.push(panels::PushLinkedSymbol{ctx.id, *picked});
  if (place) {
    auto req = ticket_placement(st, q, ctx.id, st.next_seq, ctx.services.clock);
    // The ticket's price is kept as the symbol's last price, so a market order fills at what
    // was shown (not when the symbol is empty or a market order has no price).
    const bool no_price_market = st.type_choice == TicketOrderType::Market && !(q.last > 0);
    // Pushed ahead of the order, so the price stands before it in the queue.
    if (q.last > 0 && !q.symbol.empty() && !no_price_market) ctx.requests.push(panels::SetLastPrice{q.symbol, q.last});
    queue_placement(ctx.requests, std::move(req), st.pending_seq, st.next_seq, st.ticket_message);
  }
  ImGui::PopID();
}

}  // namespace korvane::windows
