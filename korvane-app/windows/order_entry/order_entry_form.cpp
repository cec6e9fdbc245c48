/*
 * Turns the text fields of an order form into a request to place an order, and later writes the
 * answer back into the form. The quantity and any bracket prices are checked first, then the entry
 * order is built for the chosen type, and the first bad field ends the attempt with a message for
 * the user. Building leaves the form untouched; only the reply clears fields.
 */
#include "korvane-app/windows/order_entry/order_entry_form.h"

#include <fmt/format.h>

#include "korvane-app/windows/trading/trading_format.h"

namespace korvane::windows {

using namespace trading;

std::string_view form_order_type_label(FormOrderType t) {
  switch (t) {
    case FormOrderType::Market:
      return "Market";
    case FormOrderType::Limit:
      return "Limit";
    case FormOrderType::Stop:
      return "Stop";
    case FormOrderType::StopLimit:
      return "Stop-Limit";
    case FormOrderType::Trailing:
      return "Trailing";
  }
  // Reached only by a value outside the listed types, which is then shown as a market order.
  return "Market";
}

// Side and quantity come from the arguments, not from the form. Only the price fields of the
// chosen type are read, so leftover text in the others cannot cause an error.
std::expected<SimOrder, std::string> order_from_entry_form(const OrderEntryForm& form, Side side, double quantity,
                                                           const kit::Clock* clock) {
  SimOrder o = new_order(form.symbol, side, quantity, clock);
  switch (form.form_order_type) {
    case FormOrderType::Market:
      break;
    case FormOrderType::Limit: {
      auto p = read_positive(form.limit_price);
      if (!p) return std::unexpected(std::string("Enter a valid limit price."));
      o.order_type = OrderType::Limit;
      o.price = *p;
      break;
    }
    case FormOrderType::Stop: {
      auto s = read_positive(form.stop_price);
      if (!s) return std::unexpected(std::string("Enter a valid stop price."));
      o.order_type = OrderType::Stop;
      o.stop_price = *s;
      break;
    }
    case FormOrderType::StopLimit: {
      // The stop is checked before the limit, so with both fields empty the user is asked for the
      // stop price first.
      auto s = read_positive(form.stop_price);
      if (!s) return std::unexpected(std::string("Enter a valid stop price."));
      auto p = read_positive(form.limit_price);
      if (!p) return std::unexpected(std::string("Enter a valid limit price."));
      o.order_type = OrderType::StopLimit;
      o.stop_price = *s;
      o.price = *p;
      break;
    }
    case FormOrderType::Trailing: {
      auto t = read_positive(form.trail_percent);
      if (!t) return std::unexpected(std::string("Enter a positive trail percent."));
      o.order_type = OrderType::TrailingStop;
      // The form holds a percentage and the order a fraction: 2.5 becomes 0.025.
      o.trail_fraction = *t / 100.0;
      break;
    }
  }
  return o;
}

std::string_view rejection_text(SimError e) {
  switch (e) {
    case SimError::InvalidQuantity:
      return "Rejected: invalid quantity.";
    case SimError::InvalidPrice:
      return "Rejected: invalid price.";
    case SimError::InsufficientFunds:
      return "Rejected: insufficient funds.";
    case SimError::NoMarketPrice:
      return "Rejected: no market price yet \xE2\x80\x94 waiting for feed.";
    case SimError::UnknownOrder:
      return "Rejected: unknown order.";
  }
  return "Rejected: unknown order.";
}

std::expected<panels::PlaceOrder, std::string> entry_form_placement(const OrderEntryForm& form,
                                                                    const docking::PanelId& from, std::uint64_t seq,
                                                                    const kit::Clock* clock) {
  auto qty = read_positive(form.quantity);
  if (!qty) return std::unexpected(std::string("Enter a positive quantity."));
  std::optional<double> tp, sl;
  if (form.bracket) {
    // Both bracket prices must be readable before the entry is built; without a bracket, text left
    // in these fields is ignored.
    tp = read_positive(form.take_profit_price);
    if (!tp) return std::unexpected(std::string("Bracket: enter a take-profit price."));
    sl = read_positive(form.stop_loss_price);
    if (!sl) return std::unexpected(std::string("Bracket: enter a stop-loss price."));
  }
  auto order = order_from_entry_form(form, form.side, *qty, clock);
  if (!order) return std::unexpected(order.error());
  order->note = form.note;
  panels::PlaceOrder req;
  req.from = from;
  req.seq = seq;
  if (!form.bracket) {
    req.entry = std::move(*order);
    req.entry.time_in_force = form.time_in_force;
  } else {
    // The entry is moved into the bracket, so `order` must not be used afterwards. The form's time
    // in force is set on the entry alone, while the note goes to both exits as well.
    BracketOrders b = make_bracket_orders(std::move(*order), *tp, *sl);
    b.entry.time_in_force = form.time_in_force;
    b.take_profit.note = b.stop_loss.note = form.note;
    req.entry = std::move(b.entry);
    req.children.push_back(std::move(b.take_profit));
    req.children.push_back(std::move(b.stop_loss));
  }
  return req;
}

void apply_entry_reply(OrderEntryForm& form, const std::optional<SimError>& error) {
  // Cleared for either outcome, so the form no longer waits for this request.
  form.pending_seq = 0;
  // A rejection keeps the typed values for another try. On success the quantity, note and size
  // percentage are emptied, while type and prices stay.
  if (error) {
    form.status_message = std::string(rejection_text(*error));
    return;
  }
  form.status_message.reset();
  form.quantity.clear();
  form.note.clear();
  form.size_percent.reset();
}

std::string size_percent_quantity(std::uint32_t percent, double balance, double last) {
  // Written as a negated test so that NaN is caught along with zero and negative prices, which
  // would otherwise spoil the division.
  if (!(last > 0)) return fmt::format("{:.6f}", 0.0);
  // 25 percent of a balance of 10000 is 2500, and at a last price of 50000 that gives "0.050000".
  return fmt::format("{:.6f}", static_cast<double>(percent) * balance / 100.0 / last);
}

}  // namespace korvane::windows
