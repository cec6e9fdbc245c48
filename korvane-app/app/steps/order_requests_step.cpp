// Order requests: what the trading windows and the chart raised this frame, carried out against
// the paper account type by type in a fixed order (last prices, placements, closes, cancel-all,
// cancels, quantity and price edits, brackets, the position mode, the reset), each type's
// requests in the order they were raised.
#include <cmath>

#include "korvane-app/app/hotkeys.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/chart/toolbar/chart_menu_requests.h"
#include "korvane-app/docking/panel_id.h"
#include "korvane-app/panels/order_requests.h"

namespace korvane::app {

namespace {
// Chart-menu exits and brackets become ordinary order requests, and those, together with the ones
// the trading windows raised, change the paper account. step_order_requests converts first because
// both halves share one sink: the converted requests are pushed back into it, and
// apply_order_requests would miss them if it ran earlier. The order of types matters as well,
// since prices are set before the placements that may need them, and the reset comes last so that
// nothing raised in the same frame survives it.
bool chart_trade_price_ok(double price) { return std::isfinite(price) && price > 0; }
}  // namespace

void chart_trading_to_order_requests(const trading::SimAccount& account, panels::RequestSink& sink,
                                     const kit::Clock* clock) {
  using namespace chart::toolbar;
  for (PositionExitAtPrice& r : sink.take<PositionExitAtPrice>()) {
    const trading::SimPosition* pos = account.find_position(r.position_id);
    // The position may have closed between the right click and the choice.
    if (!pos || !chart_trade_price_ok(r.price)) continue;
    // An exit trades against the position, so a Buy position is left with a Sell and a Sell
    // position with a Buy, for the full quantity.
    const trading::Side exit_side = pos->side == trading::Side::Buy ? trading::Side::Sell : trading::Side::Buy;
    panels::PlaceOrder p;
    p.from = docking::panel(docking::PanelKind::Chart, 0);
    p.entry = trading::new_order(pos->symbol, exit_side, pos->quantity, clock);
    // For a Buy position of 2, take profit at 110 gives a Sell Limit with price 110, while a stop
    // at 95 gives a Sell Stop with stop_price 95 and leaves price untouched.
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
    // Both legs start empty and just the chosen one is filled; the empty one later reaches
    // attach_bracket as a false flag with 0.0, so the flag, not the number, tells whether a leg
    // was asked for.
    panels::AttachBracket b{r.order_id, {}, {}};
    (r.take_profit ? b.take_profit : b.stop_loss) = r.price;
    sink.push(std::move(b));
  }
}

void apply_order_requests(windows::PaperTrading& paper, panels::RequestSink& sink) {
  using namespace windows;
  trading::SimAccount& a = paper.account;
  for (panels::SetLastPrice& r : sink.take<panels::SetLastPrice>())
    if (r.price > 0) a.last_prices[r.symbol] = r.price;
  for (panels::PlaceOrder& r : sink.take<panels::PlaceOrder>()) {
    // Must precede submit_order, which sees the account with this price already in place. A
    // missing, zero or negative price keeps the last known one.
    if (r.last_price && *r.last_price > 0) a.last_prices[r.entry.symbol] = *r.last_price;
    auto placed = trading::submit_order(a, std::move(r.entry));
    // Replies are kept per panel, so a second order from the same panel in one frame overwrites
    // the first reply; seq tells the panel which request was answered.
    OrderReply& reply = paper.replies[r.from];
    reply.seq = r.seq;
    reply.error = placed ? std::nullopt : std::optional(placed.error());
    // Children go in only after their parent was accepted, so a rejected entry leaves no child
    // orders behind.
    if (!placed) continue;
    for (trading::SimOrder& child : r.children) (void)trading::submit_order(a, std::move(child));
  }
  for (panels::ClosePosition& r : sink.take<panels::ClosePosition>())
    if (a.find_position(r.id)) (void)trading::close_position(a, r.id);
  for (panels::CancelAllOrders& r : sink.take<panels::CancelAllOrders>()) {
    (void)r;
    trading::cancel_all_orders(a);
  }
  for (panels::CancelOrder& r : sink.take<panels::CancelOrder>()) trading::cancel_order(a, r.id);
  for (panels::ModifyOrderQuantity& r : sink.take<panels::ModifyOrderQuantity>())
    trading::modify_order_quantity(a, r.id, r.quantity);
  for (panels::ModifyOrderPrice& r : sink.take<panels::ModifyOrderPrice>())
    trading::modify_order_price(a, r.id, r.price);
  for (panels::AttachBracket& r : sink.take<panels::AttachBracket>())
    (void)trading::attach_bracket(a, r.id, r.take_profit.has_value(), r.take_profit.value_or(0.0),
                                  r.stop_loss.has_value(), r.stop_loss.value_or(0.0));
  for (panels::SetPositionMode& r : sink.take<panels::SetPositionMode>()) {
    // The switch is offered only while nothing is open.
    if (!a.positions.empty() || a.position_mode == r.mode) continue;
    a.position_mode = r.mode;
    paper.pending_position_mode = r.mode;
  }
  // Several resets in one frame count as one, and the replies go too because they answer orders of
  // the account before the reset.
  if (!sink.take<panels::ResetAccount>().empty()) {
    trading::reset_account(a);
    paper.replies.clear();
  }
}

void step_order_requests(App& app, FrameContext& frame) {
  chart_trading_to_order_requests(app.paper.account, app.requests.sink, app.clock.get());
  apply_order_requests(app.paper, app.requests.sink);
  report_quick_order(app, frame.now());
}

}  // namespace korvane::app
