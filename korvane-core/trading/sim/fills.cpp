// Fill booking: commissions, positions (netted and hedged), closed trades, bracket
// activation and one-cancels-other.
#include <algorithm>
#include <cmath>

#include "korvane-core/market/symbols.h"
#include "korvane-core/trading/sim/account.h"
#include "korvane-core/trading/sim/account_detail.h"
#include "korvane-core/trading/sim/account_events.h"

namespace korvane::trading {
namespace {

// A position takes the id of the order that opened it, so a bracket child whose parent_id equals
// the position's id belongs to it even before the child gets a position_id.
bool linked_to(const SimOrder& o, const Uuid& position_id) {
  return (o.position_id && *o.position_id == position_id) || (o.parent_id && *o.parent_id == position_id);
}

bool gives_tp(const SimOrder& o) {
  return (o.order_type == OrderType::Limit || o.order_type == OrderType::TakeProfit ||
          o.order_type == OrderType::TakeProfitLimit) &&
         (o.price || o.stop_price);
}

bool gives_sl(const SimOrder& o) {
  return (o.order_type == OrderType::Stop || o.order_type == OrderType::StopLimit ||
          o.order_type == OrderType::TrailingStop) &&
         o.stop_price.has_value();
}

double flat_fee_for(const SimAccount& account, const SimOrder& order) {
  auto it = account.flat_fees.find(flat_fee_key(order.symbol));
  if (it == account.flat_fees.end()) return 0.0;
  const FlatFee& fee = it->second;
  if (!fee.once) return fee.flat_usd;
  bool joins_position;
  if (order.position_id) {
    joins_position = account.find_position(*order.position_id) != nullptr;
  } else {
    joins_position = std::any_of(account.positions.begin(), account.positions.end(),
                                 [&](const SimPosition& p) { return p.symbol == order.symbol; });
  }
  return joins_position ? 0.0 : fee.flat_usd;
}

// Steps that follow a position's complete close: protective prices, orphaned exit orders,
// the closed trade and its account event.
void close_out(SimAccount& account, const SimPosition& pos, double closed_qty, double price, const Uuid& order_id,
               const SimOrder* filling_order) {
  // The first match in list order wins, and the status is not looked at, so an exit that is
  // already cancelled or filled still supplies its price.
  std::optional<double> tp, sl;
  auto scan = [&](const SimOrder& o) {
    // Only exits protect: the entry that opened the position is linked as well, and its
    // limit price is no take-profit.
    if (o.side == pos.side) return;
    if (!tp && gives_tp(o)) tp = o.price ? *o.price : *o.stop_price;
    if (!sl && gives_sl(o)) sl = *o.stop_price;
  };
  for (const SimOrder& o : account.orders)
    if (!(o.id == order_id) && linked_to(o, pos.id)) scan(o);
  // Scanned last and without the link test: a netted closing order may not carry the position's id
  // yet, since apply_fill sets it only after the booking.
  if (filling_order) scan(*filling_order);

  for (SimOrder& o : account.orders)
    if (!(o.id == order_id) && o.working() && linked_to(o, pos.id)) cancel_linked(account, o, "OrphanedBracket");

  ClosedTrade t;
  t.id = Uuid::v4();
  t.symbol = pos.symbol;
  t.side = pos.side;
  t.quantity = closed_qty;
  t.entry_price = pos.entry_price;
  t.exit_price = price;
  t.entry_time = pos.opened_at;
  t.exit_time = account.now_ms();
  t.pnl = pos.realized_pnl;
  t.pnl_pct = pos.entry_price <= 0.0 ? 0.0 : t.pnl / std::abs(pos.entry_price * closed_qty) * 100.0;
  t.commission = pos.commission;
  t.net_pnl = t.pnl - t.commission;
  t.duration_ms = t.exit_time - t.entry_time;
  t.tp_price = tp;
  t.sl_price = sl;
  account.closed_trades.push_back(std::move(t));

  AccountEvent e;
  e.kind = AccountEventKind::PositionClosed;
  e.time = account.now_ms();
  e.symbol = pos.symbol;
  e.pnl = pos.realized_pnl;
  e.net_pnl = pos.realized_pnl - pos.commission;
  account.account_events.push_back(std::move(e));
}

}  // namespace

// The side test matters when the parent reduced a position instead of adding to it: its
// position_id then names a position on the opposite side. If the parent closed that position and
// its excess opened a new one, the fallback still leads to the new position, because that one
// carries the parent's id.
Uuid bracket_position_of(const SimAccount& account, const SimOrder& parent) {
  if (parent.position_id) {
    const SimPosition* p = account.find_position(*parent.position_id);
    if (p && p->side == parent.side && p->symbol == parent.symbol) return p->id;
  }
  return parent.id;
}

std::string_view flat_fee_key(std::string_view symbol) {
  std::string_view label = market::asset_class_of_symbol(symbol);
  if (label == "Crypto") return "crypto";
  if (label == "Forex") return "forex";
  if (label == "Index") return "index";
  if (label == "Commodity") return "commodity";
  if (label == "ETF") return "etf";
  if (label == "Stock" || label == "Stock/ETF") return "stock";
  return "unknown";
}

// Books one fill on the positions. No match opens a position, a match on the same side averages
// in, and a match on the other side reduces or closes it, with any excess opening the other way.
// The account balance and the order's own fields are left to the caller.
PositionFillResult position_apply_fill(SimAccount& account, std::string_view symbol, Side side, double price,
                                       double quantity, double commission, const Uuid& order_id,
                                       const std::optional<Uuid>& link, const SimOrder* filling_order) {
  auto it = account.positions.end();
  // In hedged mode only the link selects a position, so a fill without one, or with a link to a
  // closed position, opens a new one. In netted mode the symbol decides and the link is ignored.
  if (account.position_mode == PositionMode::Hedged) {
    if (link)
      it = std::find_if(account.positions.begin(), account.positions.end(),
                        [&](const SimPosition& p) { return p.id == *link; });
  } else {
    it = std::find_if(account.positions.begin(), account.positions.end(),
                      [&](const SimPosition& p) { return p.symbol == symbol; });
  }

  if (it == account.positions.end()) {
    SimPosition p;
    p.id = order_id;
    p.symbol = std::string(symbol);
    p.side = side;
    p.quantity = quantity;
    p.entry_price = price;
    p.current_price = price;
    p.opened_at = account.now_ms();
    p.commission = commission;
    p.version = 1;
    account.positions.push_back(std::move(p));

    AccountEvent e;
    e.kind = AccountEventKind::PositionOpened;
    e.time = account.now_ms();
    e.symbol = std::string(symbol);
    e.position_id = order_id;
    e.price = price;
    e.quantity = quantity;
    e.side = side;
    account.account_events.push_back(std::move(e));
    return {order_id, 0.0, false};
  }

  SimPosition& pos = *it;
  if (pos.side == side) {
    double n = pos.quantity + quantity;
    if (n > 0.0) {
      // Quantity-weighted entry: 2 at 100 plus 1 at 130 gives 330 / 3 = 110. It has to be computed
      // before the quantity is overwritten.
      pos.entry_price = (price * quantity + pos.quantity * pos.entry_price) / n;
      pos.quantity = n;
      pos.commission += commission;
    }
    bump_version(pos.version);
    return {pos.id, 0.0, false};
  }

  double closed = std::min(pos.quantity, quantity);
  // Profit is computed as for a long and negated for a short: a short from 100 bought back at 90
  // for 2 units gives -20, then +20.
  double k = (price - pos.entry_price) * closed;
  if (pos.side == Side::Sell) k = -k;
  pos.realized_pnl += k;
  pos.commission += commission;
  bump_version(pos.version);

  AccountEvent reduced;
  reduced.kind = AccountEventKind::PositionReduced;
  reduced.time = account.now_ms();
  reduced.symbol = pos.symbol;
  reduced.pnl = k;

  // A remainder within kQtyEpsilon counts as a full close, so rounding leaves no sliver of a
  // position open.
  if (closed + kQtyEpsilon < pos.quantity) {
    pos.quantity -= closed;
    reduced.quantity = closed;
    account.account_events.push_back(std::move(reduced));
    return {pos.id, k, true};
  }

  reduced.quantity = pos.quantity;
  account.account_events.push_back(std::move(reduced));
  // Erasing invalidates pos, so the closed position is moved out first; close_out and the lines
  // below read gone.
  SimPosition gone = std::move(pos);
  account.positions.erase(it);
  close_out(account, gone, gone.quantity, price, order_id, filling_order);

  // The excess beyond the closed quantity opens a position in the fill's direction, in
  // both modes: dropping it in hedged mode would lose units that were paid for.
  double excess = quantity - gone.quantity;
  // A sell of 5 against a long of 3 closes 3 and opens a short of 2. The commission passed on is
  // 0.0 because the closed position already took the whole amount. The old position must be erased
  // by now, or the lookup in netted mode would find it again.
  if (excess > kQtyEpsilon)
    position_apply_fill(account, symbol, side, price, excess, 0.0, order_id, std::nullopt, filling_order);
  return {gone.id, k, true};
}

// Books one execution on the order, its position, the balance and the logs. Funds and triggers are
// not checked here, so try_fill_at does that first.
void apply_fill(SimAccount& account, SimOrder& order, double price, double quantity, bool taker) {
  if (quantity <= kQtyEpsilon) return;
  double rate = taker ? account.commission_taker : account.commission_maker;
  double c = rate * price * quantity + flat_fee_for(account, order);

  double prev_avg = order.avg_fill_price.value_or(price);
  order.filled_qty += quantity;
  // filled_qty already includes this fill, hence the subtraction: 1 at 100 followed by 3 at 104
  // gives (312 + 100) / 4 = 103.
  order.avg_fill_price =
      (price * quantity + (order.filled_qty - quantity) * prev_avg) / std::max(order.filled_qty, kQtyEpsilon);
  order.commission += c;
  std::int64_t now = account.now_ms();
  order.filled_at = now;
  bool complete = order.filled_qty + kQtyEpsilon >= order.quantity;
  order.status = complete ? OrderStatus::Filled : OrderStatus::PartiallyFilled;
  bump_version(order.version);

  PositionFillResult r =
      position_apply_fill(account, order.symbol, order.side, price, quantity, c, order.id, order.position_id, &order);
  // Has to happen before the bracket step below, where bracket_position_of reads the parent's
  // position_id.
  if (!order.position_id) order.position_id = r.position_id;
  // Position profit is kept gross, so the commission comes off the balance here, on opening fills
  // too.
  account.balance += r.realized_pnl - c;

  AccountEvent fe;
  fe.kind = AccountEventKind::FillBooked;
  fe.time = now;
  fe.symbol = order.symbol;
  fe.order_id = order.id;
  fe.price = price;
  fe.quantity = quantity;
  fe.remaining = std::max(order.quantity - order.filled_qty, 0.0);
  fe.commission = c;
  account.account_events.push_back(std::move(fe));

  OrderEvent oe = order_event_from(account, order, complete ? ExecType::Fill : ExecType::PartialFill);
  oe.fill_qty = quantity;
  oe.fill_price = price;
  oe.commission = c;
  oe.position_id = r.position_id;
  account.order_events.push_back(std::move(oe));

  FillRecord fr;
  if (r.reducing) fr.realized_pnl = r.realized_pnl;
  fr.symbol = order.symbol;
  fr.created_at = now;
  fr.order_id = order.id;
  fr.quantity = quantity;
  fr.price = price;
  fr.commission = c;
  fr.position_id = r.position_id;
  fr.side = order.side;
  fr.taker = taker;
  fr.reducing = r.reducing;
  account.fills.push_back(std::move(fr));

  // A partial fill leaves the children inactive, and try_fill_at ignores inactive orders, so exits
  // start only once the parent is filled completely. The test of child.active keeps a child that
  // has already started from being activated twice.
  if (complete) {
    for (SimOrder& child : account.orders) {
      if (!child.parent_id || !(*child.parent_id == order.id) || child.active) continue;
      child.active = true;
      if (!child.position_id) child.position_id = bracket_position_of(account, order);
      if (child.status == OrderStatus::Pending) child.status = OrderStatus::Open;
      bump_version(child.version);
      OrderEvent ae = order_event_from(account, child, ExecType::Activate);
      ae.position_id = order.id;
      account.order_events.push_back(std::move(ae));
    }
    for (const Uuid& sibling_id : order.oco_ids) {
      SimOrder* sibling = account.find_order(sibling_id);
      if (sibling && sibling->working()) cancel_linked(account, *sibling, "OcoSibling");
    }
  }
  trim_account_events(account);
}

// Netted positions first adopt unlinked working orders on the opposite side. Then, in either mode,
// exits of one position get each other's ids in oco_ids, which apply_fill reads to cancel the
// siblings.
void link_orders_to_positions(SimAccount& account) {
  account.invalidate_order_index();
  if (account.position_mode == PositionMode::Netted && !account.positions.empty()) {
    for (SimOrder& o : account.orders) {
      if (!o.working() || o.position_id) continue;
      for (const SimPosition& p : account.positions) {
        if (p.symbol == o.symbol && p.side != o.side) {
          o.position_id = p.id;
          bump_version(o.version);
          break;
        }
      }
    }
  }

  // Working exit orders of one position cancel each other. A still-working entry carries its
  // position's id too, but it opens or adds to the position: in the group its next fill would
  // cancel the exits, and an exit that fills first would cancel the rest of the entry.
  auto adds_to_position = [&](const SimOrder& o) {
    if (*o.position_id == o.id) return true;
    const SimPosition* p = account.find_position(*o.position_id);
    return p && p->side == o.side;
  };
  std::vector<std::size_t> linked;
  for (std::size_t i = 0; i < account.orders.size(); ++i) {
    const SimOrder& o = account.orders[i];
    if (o.working() && o.position_id && !adds_to_position(o)) linked.push_back(i);
  }
  if (linked.size() < 2) return;
  // Sorting puts the orders of one position next to each other so that the loop below can take
  // them as runs: P, Q, P becomes P, P, Q, which is a group of two and a single order that needs
  // no links.
  std::stable_sort(linked.begin(), linked.end(), [&](std::size_t a, std::size_t b) {
    return *account.orders[a].position_id < *account.orders[b].position_id;
  });
  for (std::size_t g = 0; g < linked.size();) {
    std::size_t end = g + 1;
    const Uuid& key = *account.orders[linked[g]].position_id;
    while (end < linked.size() && *account.orders[linked[end]].position_id == key) ++end;
    if (end - g >= 2) {
      for (std::size_t a = g; a < end; ++a) {
        SimOrder& member = account.orders[linked[a]];
        // The group is still in list order (stable sort), so ids arrive in list order.
        for (std::size_t b = g; b < end; ++b) {
          if (a == b) continue;
          const Uuid& other = account.orders[linked[b]].id;
          // Skipping ids already present lets the function run again without growing the lists.
          if (std::find(member.oco_ids.begin(), member.oco_ids.end(), other) == member.oco_ids.end())
            member.oco_ids.push_back(other);
        }
      }
    }
    g = end;
  }
}

}  // namespace korvane::trading
