/*
 * Turns the texts and choices of a ticket into numbers and finally into an order request. The
 * quote is derived first and then passed to the reference price and the placement, so both can
 * work from the same bid, ask and last. Placement parses the texts again, stops at the first thing
 * it cannot accept and returns that as a message. On success the request holds the entry order and
 * up to two exit orders tied to it by id. The ticket state is only read here.
 */
#include "korvane-app/windows/order_ticket/order_ticket_state.h"

#include <algorithm>
#include <cmath>

#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/symbols.h"

namespace korvane::windows {

using namespace trading;

TicketQuote ticket_quote(const PaperTrading& paper, const OrderTicketState& st, const docking::PanelId& panel) {
  const PanelQuote base = panel_quote(paper, st.symbol_text, panel);
  TicketQuote q;
  q.symbol = base.symbol;
  q.last = base.last;
  q.change = base.change;
  q.bid = base.bid;
  q.ask = base.ask;
  q.asset_class = std::string(market::asset_class_of_symbol(q.symbol));
  // A floor of 1 keeps a zero or negative account leverage out of the divisions made with this
  // quote.
  q.leverage = std::max(paper.account.leverage, 1.0);
  q.tick_size = pip_size(q.symbol);
  return q;
}

TimeInForce ticket_time_in_force(TicketTimeInForce t) {
  switch (t) {
    case TicketTimeInForce::Gtc:
      return TimeInForce::Gtc;
    case TicketTimeInForce::Day:
      return TimeInForce::Day;
    case TicketTimeInForce::Ioc:
      return TimeInForce::Ioc;
    case TicketTimeInForce::Fok:
      return TimeInForce::Fok;
  }
  // Reached only by a value outside the enum, such as one made by a cast; it is then treated as
  // Gtc.
  return TimeInForce::Gtc;
}

// The views point at string literals, so callers may keep them. The names are not translated.
std::string_view ticket_tif_name(TicketTimeInForce t) {
  switch (t) {
    case TicketTimeInForce::Gtc:
      return "GTC";
    case TicketTimeInForce::Day:
      return "Day";
    case TicketTimeInForce::Ioc:
      return "IOC";
    case TicketTimeInForce::Fok:
      return "FOK";
  }
  return "GTC";
}

double ticket_reference_price(const OrderTicketState& st, double last, double bid, double ask) {
  const double buy = buy_price(last, ask);
  const double sell = sell_price(last, bid);
  // A market order is valued at the higher of its side price and the last price: a sell at 99 with
  // last at 100 gives 100.
  if (st.type_choice == TicketOrderType::Market) return std::max(st.side_choice == Side::Buy ? buy : sell, last);
  const auto typed = read_positive(st.type_choice == TicketOrderType::Limit ? st.limit_price_text : st.stop_price_text);
  // A typed price wins over the quote. Blank or unreadable text falls through to the side price,
  // so a figure can still be shown while the user is typing.
  if (typed) return *typed;
  return st.side_choice == Side::Buy ? buy : sell;
}

// The order section and the placement both ask this function, so the message beside the field and
// the refusal agree.
bool ticket_limit_text_invalid(const OrderTicketState& st) {
  return st.type_choice == TicketOrderType::Limit && !kit::trim(st.limit_price_text).empty() &&
         !read_positive(st.limit_price_text);
}

std::expected<panels::PlaceOrder, std::string> ticket_placement(const OrderTicketState& st, const TicketQuote& q,
                                                                const docking::PanelId& from, std::uint64_t seq,
                                                                const kit::Clock* clock) {
  if (kit::trim(q.symbol).empty()) return std::unexpected(std::string("Pick a symbol first."));
  const auto qty = read_positive(st.quantity_text);
  if (!qty) return std::unexpected(std::string("Enter a positive quantity."));
  std::optional<double> tp, sl;
  // The exit texts are read only while their switch is on, so leftover text behind a switched-off
  // exit neither blocks the order nor creates a child.
  if (st.take_profit_on) {
    tp = read_positive(st.take_profit_text);
    if (!tp) return std::unexpected(std::string("Enter a limit price."));
  }
  if (st.stop_loss_on) {
    sl = read_positive(st.stop_loss_text);
    if (!sl) return std::unexpected(std::string("Enter a stop trigger price."));
  }
  // Built before the type is looked at: the Market case leaves it as new_order made it, while
  // Limit and Stop set their own type and price.
  SimOrder entry = new_order(q.symbol, st.side_choice, *qty, clock);
  switch (st.type_choice) {
    case TicketOrderType::Market:
      if (!(q.last > 0))
        return std::unexpected(std::string("No live price yet \xE2\x80\x94 wait for the first quote."));
      break;
    case TicketOrderType::Limit: {
      // A typed price that does not read is refused rather than replaced by the quote.
      if (ticket_limit_text_invalid(st)) return std::unexpected(std::string("Enter a valid limit price."));
      // Only blank text reaches the fallback, since unreadable text was refused just above. The
      // check that follows catches a blank field with no quote to fill it.
      double price = read_positive(st.limit_price_text)
                         .value_or(st.side_choice == Side::Sell ? sell_price(q.last, q.bid) : buy_price(q.last, q.ask));
      if (!(price > 0)) return std::unexpected(std::string("Enter a limit price."));
      entry.order_type = OrderType::Limit;
      entry.price = price;
      break;
    }
    case TicketOrderType::Stop: {
      const auto trigger = read_positive(st.stop_price_text);
      if (!trigger) return std::unexpected(std::string("Enter a stop trigger price."));
      entry.order_type = OrderType::Stop;
      entry.stop_price = *trigger;
      break;
    }
  }
  entry.time_in_force = ticket_time_in_force(st.tif_choice);
  panels::PlaceOrder req;
  req.from = from;
  req.seq = seq;
  // Builds an exit for the full quantity on the opposite side, inactive and pending under the
  // entry's id. It is Gtc whatever the ticket says, so a Day entry still gets Gtc exits.
  auto child = [&](OrderType type) {
    SimOrder c = new_order(q.symbol, opposite(st.side_choice), *qty, clock);
    c.order_type = type;
    c.parent_id = entry.id;
    c.active = false;
    c.status = OrderStatus::Pending;
    c.time_in_force = TimeInForce::Gtc;
    return c;
  };
  if (tp) {
    SimOrder c = child(OrderType::Limit);
    c.price = *tp;
    req.children.push_back(std::move(c));
  }
  if (sl) {
    SimOrder c = child(OrderType::Stop);
    c.stop_price = *sl;
    req.children.push_back(std::move(c));
  }
  // With both exits present, each names the other as its one-cancels-other partner. A single exit
  // has no partner and is left alone.
  if (req.children.size() == 2) {
    req.children[0].oco_ids = {req.children[1].id};
    req.children[1].oco_ids = {req.children[0].id};
  }
  // Moved last, because the child builder reads entry.id by reference.
  req.entry = std::move(entry);
  return req;
}

}  // namespace korvane::windows
