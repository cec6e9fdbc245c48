// Order requests: what the trading windows and the chart raised this frame, carried out against
// the paper account type by type in a fixed order (last prices, placements, closes, cancel-all,
// cancels, quantity and price edits, brackets, the position mode, the reset), each type's
// requests in the order they were raised.
#include <cmath>

#include "korvane-app/app/hotkeys.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/chart/toolbar/chart_menu_requests.h"
#include "korvane-app/docking/panel_id.h"
#include "korvane-app/windows/trading/order_requests.h"

namespace korvane::app {

namespace {
bool chart_trade_price_ok(double price) { return std::isfinite(price) && price > 0; }
}  // namespace

void chart_trading_to_order_requests(const trading::SimAccount& account, panels::RequestSink& sink, double default_qty,
                                     const kit::Clock* clock) {
  using namespace chart::toolbar;
  const double qty = std::isfinite(default_qty) && default_qty > 0 ? default_qty : 0.01;
  for (PaperOrderAtPrice& r : sink.take<PaperOrderAtPrice>()) {
    if (!chart_trade_price_ok(r.price) || r.symbol.empty()) continue;
    if (r.type != trading::OrderType::Limit && r.type != trading::OrderType::Stop) continue;
    windows::PlaceOrder p;
    p.from = docking::panel(docking::PanelKind::Chart, r.chart_id);
    p.entry = trading::new_order(r.symbol, r.side, qty, clock);
    p.entry.order_type = r.type;
    if (r.type == trading::OrderType::Limit)
      p.entry.price = r.price;
    else
      p.entry.stop_price = r.price;
    sink.push(std::move(p));
  }
  for (PositionExitAtPrice& r : sink.take<PositionExitAtPrice>()) {
    const trading::SimPosition* pos = account.find_position(r.position_id);
    // The position may have closed between the right click and the choice.
    if (!pos || !chart_trade_price_ok(r.price)) continue;
    const trading::Side exit_side = pos->side == trading::Side::Buy ? trading::Side::Sell : trading::Side::Buy;
    windows::PlaceOrder p;
    p.from = docking::panel(docking::PanelKind::Chart, 0);
    p.entry = trading::new_order(pos->symbol, exit_side, pos->quantity, clock);
    p.entry.order_type = r.take_profit ? trading::OrderType::Limit : trading::OrderType::Stop;
    if (r.take_profit)
      p.entry.price = r.price;
    else
      p.entry.stop_price = r.price;
    p.entry.position_id = pos->id;
    sink.push(std::move(p));
  }
  for (OrderBracketAtPrice& r : sink.take<OrderBracketAtPrice>()) {
    if (!chart_trade_price_ok(r.price)) continue;
    windows::AttachBracket b{r.order_id, {}, {}};
    (r.take_profit ? b.take_profit : b.stop_loss) = r.price;
    sink.push(std::move(b));
  }
  for (CancelPaperOrder& r : sink.take<CancelPaperOrder>()) sink.push(windows::CancelOrder{r.order_id});
  for (ModifyPaperOrderPrice& r : sink.take<ModifyPaperOrderPrice>())
    if (chart_trade_price_ok(r.price)) sink.push(windows::ModifyOrderPrice{r.order_id, r.price});
}

void apply_order_requests(windows::PaperTrading& paper, panels::RequestSink& sink) {
  using namespace windows;
  trading::SimAccount& a = paper.account;
  for (SetLastPrice& r : sink.take<SetLastPrice>())
    if (r.price > 0) a.last_prices[r.symbol] = r.price;
  for (PlaceOrder& r : sink.take<PlaceOrder>()) {
    if (r.last_price && *r.last_price > 0) a.last_prices[r.entry.symbol] = *r.last_price;
    auto placed = trading::submit_order(a, std::move(r.entry));
    OrderReply& reply = paper.replies[r.from];
    reply.seq = r.seq;
    reply.error = placed ? std::nullopt : std::optional(placed.error());
    if (!placed) continue;
    for (trading::SimOrder& child : r.children) (void)trading::submit_order(a, std::move(child));
  }
  for (ClosePosition& r : sink.take<ClosePosition>())
    if (a.find_position(r.id)) (void)trading::close_position(a, r.id);
  for (CancelAllOrders& r : sink.take<CancelAllOrders>()) {
    (void)r;
    trading::cancel_all_orders(a);
  }
  for (CancelOrder& r : sink.take<CancelOrder>()) trading::cancel_order(a, r.id);
  for (ModifyOrderQuantity& r : sink.take<ModifyOrderQuantity>()) trading::modify_order_quantity(a, r.id, r.quantity);
  for (ModifyOrderPrice& r : sink.take<ModifyOrderPrice>()) trading::modify_order_price(a, r.id, r.price);
  for (AttachBracket& r : sink.take<AttachBracket>())
    (void)trading::attach_bracket(a, r.id, r.take_profit.has_value(), r.take_profit.value_or(0.0),
                                  r.stop_loss.has_value(), r.stop_loss.value_or(0.0));
  for (SetPositionMode& r : sink.take<SetPositionMode>()) {
    // The switch is offered only while nothing is open.
    if (!a.positions.empty() || a.position_mode == r.mode) continue;
    a.position_mode = r.mode;
    paper.pending_position_mode = r.mode;
  }
  if (!sink.take<ResetAccount>().empty()) {
    trading::reset_account(a);
    paper.replies.clear();
  }
}

void step_order_requests(App& app, FrameContext& frame) {
  // No order-quantity setting for charts yet: 0 takes the 0.01 default.
  chart_trading_to_order_requests(app.paper.account, app.requests.sink, 0.0, app.clock.get());
  apply_order_requests(app.paper, app.requests.sink);
  report_quick_order(app, frame.now());
}

}  // namespace korvane::app
