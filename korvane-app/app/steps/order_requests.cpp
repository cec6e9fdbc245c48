// Order requests: what the trading windows raised this frame, carried out against the paper
// account in a fixed order (placements, closes, cancels, edits, brackets, account changes).
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/windows/trading/order_requests.h"

namespace korvane::app {

// Each kind is drained in turn, whatever order the windows raised them in: a placement is
// submitted before a cancel-all of the same frame, even if the cancel-all was raised first.
void apply_order_requests(windows::PaperTrading& paper, panels::RequestSink& sink) {
  using namespace windows;
  trading::SimAccount& a = paper.account;
  // Prices go in ahead of the placements, so orders of this frame meet them. Zero, negative and
  // NaN prices fail the test and leave the old price.
  for (SetLastPrice& r : sink.take<SetLastPrice>())
    if (r.price > 0) a.last_prices[r.symbol] = r.price;
  for (PlaceOrder& r : sink.take<PlaceOrder>()) {
    // Must precede the submit, which moves the entry and its symbol away.
    if (r.last_price && *r.last_price > 0) a.last_prices[r.entry.symbol] = *r.last_price;
    auto placed = trading::submit_order(a, std::move(r.entry));
    // One reply is kept per sender: of two placements from the same sender, the later one's seq
    // and error remain. The reply covers the parent order; children are submitted only once the
    // parent was accepted.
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
  // The flags tell a missing leg from a price of 0, since both arrive as 0.0.
  for (AttachBracket& r : sink.take<AttachBracket>())
    (void)trading::attach_bracket(a, r.id, r.take_profit.has_value(), r.take_profit.value_or(0.0),
                                  r.stop_loss.has_value(), r.stop_loss.value_or(0.0));
  for (SetPositionMode& r : sink.take<SetPositionMode>()) {
    // The switch is offered only while nothing is open.
    if (!a.positions.empty() || a.position_mode == r.mode) continue;
    a.position_mode = r.mode;
    paper.pending_position_mode = r.mode;
  }
  // Runs last, so it also wipes what this frame's earlier requests did; several resets count as
  // one.
  if (!sink.take<ResetAccount>().empty()) {
    trading::reset_account(a);
    paper.replies.clear();
  }
}

void step_order_requests(App& app, FrameContext&) { apply_order_requests(app.paper, app.requests.sink); }

}  // namespace korvane::app
