// Order lines on the price pane: which orders get a line and which tag, the press hit test,
// and the drag that re-prices an order only after the pointer really moved.
#include <gtest/gtest.h>

#include "korvane-app/chart/trading/order_lines.h"

namespace korvane::chart {
namespace {

using trading::OrderStatus;
using trading::OrderType;
using trading::Side;

// Pane 0..128 points for prices 128..256: y = 256 - price, exact in floats.
ChartViewport order_lines_view() {
  ChartViewport v;
  v.height = 128.0f;
  v.price_min = 128.0f;
  v.price_max = 256.0f;
  v.volume_overlay = false;
  return v;
}

trading::SimOrder line_order(OrderType type, Side side, std::optional<double> price, std::optional<double> stop = {},
                             std::string symbol = "BTCUSDT") {
  trading::SimOrder o = trading::new_order(symbol, side, 1.0);
  o.order_type = type;
  o.status = OrderStatus::Open;
  o.price = price;
  o.stop_price = stop;
  return o;
}

TEST(OrderLines, TagsAndWhichOrdersHaveALine) {
  trading::SimOrder child_tp = line_order(OrderType::Limit, Side::Sell, 150);
  child_tp.parent_id = trading::Uuid::v4();
  trading::SimOrder child_sl = line_order(OrderType::Stop, Side::Buy, {}, 120);
  child_sl.parent_id = trading::Uuid::v4();
  trading::SimOrder child_buy = line_order(OrderType::Limit, Side::Buy, 110);
  child_buy.parent_id = trading::Uuid::v4();
  struct Case {
    trading::SimOrder o;
    std::string_view tag;
    OrderLineColor color;
  };
  const Case cases[] = {
      {line_order(OrderType::Limit, Side::Buy, 110), "BUY LMT", OrderLineColor::Bull},
      {line_order(OrderType::Limit, Side::Sell, 150), "SELL LMT", OrderLineColor::Bear},
      {child_tp, "TP", OrderLineColor::Bull},
      {child_buy, "BUY LMT", OrderLineColor::Bull},
      {child_sl, "SL", OrderLineColor::Bear},
      {line_order(OrderType::Stop, Side::Buy, {}, 120), "BUY STP", OrderLineColor::Bull},
      {line_order(OrderType::Stop, Side::Sell, {}, 120), "SELL STP", OrderLineColor::Bear},
      {line_order(OrderType::StopLimit, Side::Sell, 119, 120), "SELL STP-L", OrderLineColor::Bear},
      {line_order(OrderType::TrailingStop, Side::Buy, {}, 120), "TRL BUY", OrderLineColor::Bull},
      {line_order(OrderType::TrailingStop, Side::Sell, {}, 120), "TRL", OrderLineColor::Bear},
      {line_order(OrderType::Market, Side::Sell, {}), "MKT", OrderLineColor::Text2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const OrderLineTag t = order_line_tag(c.o);
    EXPECT_EQ(t.text, c.tag);
    EXPECT_EQ(t.color, c.color);
  }
  // The limit price wins over the stop; no price, another symbol or a finished order: no line.
  EXPECT_EQ(order_line_price(cases[7].o, "BTCUSDT"), 119.0);
  EXPECT_FALSE(order_line_price(cases[10].o, "BTCUSDT"));
  // The chart's instrument in any of its spellings; the perpetual is another instrument.
  EXPECT_TRUE(order_line_price(cases[0].o, "BINANCE:BTCUSDT"));
  EXPECT_TRUE(order_line_price(cases[0].o, "btcusdt"));
  EXPECT_FALSE(order_line_price(cases[0].o, "BINANCE-FUTURES:BTCUSDT"));
  EXPECT_FALSE(order_line_price(cases[0].o, "ETHUSDT"));
  for (OrderStatus s : {OrderStatus::Filled, OrderStatus::Cancelled, OrderStatus::Rejected, OrderStatus::Expired}) {
    trading::SimOrder o = cases[0].o;
    o.status = s;
    EXPECT_FALSE(order_line_price(o, "BTCUSDT"));
  }
  trading::SimOrder partly = cases[0].o;
  partly.status = OrderStatus::PartiallyFilled;
  EXPECT_EQ(order_line_price(partly, "BTCUSDT"), 110.0);
}

TEST(OrderLines, HitTestTakesTheNearerLineAndKeepsTheEarlierOnATie) {
  trading::SimAccount a = trading::new_sim_account(1000);
  a.orders = {line_order(OrderType::Limit, Side::Buy, 150),  // y 106
              line_order(OrderType::Limit, Side::Buy, 146),  // y 110
              line_order(OrderType::Limit, Side::Buy, 154, {}, "ETHUSDT"),
              line_order(OrderType::Stop, Side::Sell, {}, 176)};  // y 80
  const ChartViewport v = order_lines_view();
  struct Case {
    float y;
    std::optional<std::size_t> hit;
  };
  const Case cases[] = {{106, 0},
                        {108, 0},
                        {109, 1},
                        {113, 1},
                        {116.5f, std::nullopt},
                        {102, 0},
                        {100, 0},
                        {99.5f, std::nullopt},
                        {81, 3},
                        {-1, std::nullopt},
                        {129, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    const auto got = hit_test_order_line(0, 128, v, c.y, "BTCUSDT", a);
    ASSERT_EQ(got.has_value(), c.hit.has_value());
    if (c.hit) EXPECT_EQ(*got, a.orders[*c.hit].id);
  }
  // A flat range puts every line mid-pane: the first working order of the symbol.
  ChartViewport flat = v;
  flat.price_max = flat.price_min;
  EXPECT_EQ(hit_test_order_line(0, 128, flat, 69, "BTCUSDT", a), a.orders[0].id);
  EXPECT_FALSE(hit_test_order_line(0, 128, flat, 71, "BTCUSDT", a));
}

TEST(OrderLines, OnlyARealDragRepricesTheOrder) {
  const ChartViewport v = order_lines_view();
  const trading::Uuid id = trading::Uuid::v4();
  OrderLineDrag d;
  // A press and release on the line without moving: a click, nothing to re-price.
  order_line_drag_press(d, id, 50);
  order_line_drag_hold(d, v, 0, 50);
  order_line_drag_hold(d, v, 0, 52);
  EXPECT_FALSE(d.preview_price);
  EXPECT_FALSE(order_line_drag_release(d));
  EXPECT_FALSE(d.order);

  // A drag follows the pointer; past the bottom of the range the last positive price stays.
  order_line_drag_press(d, id, 50);
  order_line_drag_hold(d, v, 0, 30);
  EXPECT_NEAR(*d.preview_price, 226.0, 1e-3);
  order_line_drag_hold(d, v, 0, 260);  // price -4
  EXPECT_NEAR(*d.preview_price, 226.0, 1e-3);
  order_line_drag_hold(d, v, 0, -20);  // above the pane: the price keeps following
  EXPECT_NEAR(*d.preview_price, 276.0, 1e-3);
  const std::optional<double> released = order_line_drag_release(d);
  ASSERT_TRUE(released);
  EXPECT_NEAR(*released, 276.0, 1e-3);
  EXPECT_FALSE(order_line_drag_release(d));  // once only
}

}  // namespace
}  // namespace korvane::chart
