#pragma once
// The paper account's working orders as horizontal lines on the price pane: which orders have a
// line and at what price, the hit test of a press, and the drag that re-prices an order.
#include <optional>
#include <string_view>

#include "korvane-app/chart/viewport.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::market {
class SameInstrument;
}

namespace korvane::chart {

enum class OrderLineColor : std::uint8_t { Bull, Bear, Text2 };
struct OrderLineTag {
  std::string_view text;
  OrderLineColor color = OrderLineColor::Text2;
};

// The price a working order of `symbol`'s instrument ("BTCUSDT" on a "BINANCE:BTCUSDT" chart) is drawn at: its limit
// price, else its stop price; none for other symbols, finished orders and orders without either price.
std::optional<double> order_line_price(const trading::SimOrder& o, std::string_view symbol);
// The same, for loops over an account's orders against one chart's instrument.
std::optional<double> order_line_price(const trading::SimOrder& o, market::SameInstrument& same);
OrderLineTag order_line_tag(const trading::SimOrder& o);

// Price under a pane y (inverse of price_to_y; the minimum for a zero-height pane).
double order_line_y_to_price(const ChartViewport& v, float top, float y);

// The order whose line lies within 6 points of y (the nearer wins, ties keep the earlier one);
// none when y is outside [top, bottom].
std::optional<trading::Uuid> hit_test_order_line(float top, float bottom, const ChartViewport& v, float y,
                                                 std::string_view symbol, const trading::SimAccount& account);

// A press on an order line starts a drag; the line follows the pointer while the button is
// held; the release re-prices the order only when the pointer travelled past a few points, so a
// plain click never moves the order.
struct OrderLineDrag {
  std::optional<trading::Uuid> order;
  std::optional<double> preview_price;
  float press_y = 0.0f;
  // The line's y less the press's: a press on a label stacked off its line moves the line by the
  // pointer's travel, without a jump to the pointer.
  float grab_offset = 0.0f;
  bool moved = false;
};
inline constexpr float kOrderLineDragTravel = 4.0f;

void order_line_drag_press(OrderLineDrag& d, const trading::Uuid& order, float y, float grab_offset = 0.0f);
void order_line_drag_hold(OrderLineDrag& d, const ChartViewport& v, float top, float y);
// The new price when the release completes a real drag; the drag ends either way.
std::optional<double> order_line_drag_release(OrderLineDrag& d);

}  // namespace korvane::chart
