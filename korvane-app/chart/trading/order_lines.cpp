/*
 * Links working orders to horizontal lines on the pane. order_line_price decides whether an order
 * has a line and where, and hit_test_order_line relies on it to turn a press into an order id. A
 * drag then runs press, hold and release over one OrderLineDrag that the caller keeps between
 * calls. The account is only read here; a finished drag hands back a price for the caller to act
 * on.
 */
#include "korvane-app/chart/trading/order_lines.h"

#include <cmath>

#include "korvane-core/market/symbols.h"

namespace korvane::chart {

namespace {
constexpr float kOrderLineHitBand = 6.0f;
bool order_line_status_shown(trading::OrderStatus s) {
  return s == trading::OrderStatus::Pending || s == trading::OrderStatus::Open ||
         s == trading::OrderStatus::PartiallyFilled;
}
}  // namespace

std::optional<double> order_line_price(const trading::SimOrder& o, std::string_view symbol) {
  market::SameInstrument same(symbol);
  return order_line_price(o, same);
}

std::optional<double> order_line_price(const trading::SimOrder& o, market::SameInstrument& same) {
  // The status first: most orders of a long session are finished, and the symbol test parses.
  if (!order_line_status_shown(o.status) || !same(o.symbol)) return std::nullopt;
  // An order holding both prices gets a single line: with price 101 and stop_price 100 it sits at
  // 101.
  if (o.price) return o.price;
  return o.stop_price;
}

OrderLineTag order_line_tag(const trading::SimOrder& o) {
  using trading::OrderType;
  const bool buy = o.side == trading::Side::Buy;
  const OrderLineColor side_color = buy ? OrderLineColor::Bull : OrderLineColor::Bear;
  switch (o.order_type) {
    case OrderType::Market:
      return {"MKT", OrderLineColor::Text2};
    case OrderType::Limit:
      if (buy) return {"BUY LMT", OrderLineColor::Bull};
      // The buy test comes first, so a buy limit with a parent still reads BUY LMT; a stop tests
      // the parent first and reads SL on either side.
      if (o.parent_id) return {"TP", OrderLineColor::Bull};
      return {"SELL LMT", OrderLineColor::Bear};
    case OrderType::Stop:
      if (o.parent_id) return {"SL", OrderLineColor::Bear};
      return {buy ? "BUY STP" : "SELL STP", side_color};
    case OrderType::StopLimit:
      return {buy ? "BUY STP-L" : "SELL STP-L", side_color};
    case OrderType::TakeProfit:
      return {"TP", OrderLineColor::Bull};
    case OrderType::TakeProfitLimit:
      return {"TP-L", OrderLineColor::Bull};
    case OrderType::TrailingStop:
      return {buy ? "TRL BUY" : "TRL", side_color};
  }
  return {"MKT", OrderLineColor::Text2};
}

double order_line_y_to_price(const ChartViewport& v, float top, float y) {
  const float h = price_height(v);
  if (h == 0.0f) return v.price_min;
  // With height 200, top 50 and y 100, t is 0.75, so a range of 100 to 140 gives 130. t is not
  // clamped: a y outside the pane extrapolates.
  const float t = 1.0f - (y - top) / h;
  return static_cast<double>(v.price_min + (v.price_max - v.price_min) * t);
}

std::optional<trading::Uuid> hit_test_order_line(float top, float bottom, const ChartViewport& v, float y,
                                                 std::string_view symbol, const trading::SimAccount& account) {
  if (y < top || y > bottom) return std::nullopt;
  std::optional<trading::Uuid> best;
  float best_distance = 0.0f;
  market::SameInstrument same(symbol);
  for (const trading::SimOrder& o : account.orders) {
    const std::optional<double> price = order_line_price(o, same);
    if (!price) continue;
    const float d = std::fabs(price_to_y(v, static_cast<float>(*price), top) - y);
    if (d > kOrderLineHitBand) continue;
    if (!best || d < best_distance) {
      best = o.id;
      best_distance = d;
    }
  }
  return best;
}

void order_line_drag_press(OrderLineDrag& d, const trading::Uuid& order, float y, float grab_offset) {
  d = OrderLineDrag{order, std::nullopt, y, grab_offset, false};
}

void order_line_drag_hold(OrderLineDrag& d, const ChartViewport& v, float top, float y) {
  if (!d.order) return;
  // moved stays set once the travel exceeds the limit, so bringing the pointer back to its start
  // still counts as a drag.
  if (std::fabs(y - d.press_y) > kOrderLineDragTravel) d.moved = true;
  if (!d.moved) return;
  const double price = order_line_y_to_price(v, top, y + d.grab_offset);
  // A y past the bottom of the range keeps the last positive preview.
  if (std::isfinite(price) && price > 0) d.preview_price = price;
}

std::optional<double> order_line_drag_release(OrderLineDrag& d) {
  // Read before the reset below clears it. It can be empty even after a real move, when no hold
  // produced a positive price.
  std::optional<double> out = d.order && d.moved ? d.preview_price : std::nullopt;
  d = OrderLineDrag{};
  return out;
}

}  // namespace korvane::chart
