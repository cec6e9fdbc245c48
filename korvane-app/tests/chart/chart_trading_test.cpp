// The trading layer of the price pane: order, position and alert lines with their labels and
// buttons, trade markers, and the presses, drags and popups that turn into account and alert
// requests.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/trading/alert_lines.h"
#include "korvane-app/chart/trading/trade_markers.h"
#include "korvane-app/panels/order_requests.h"
#include "korvane-app/panels/request_sink.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart {
namespace {

using trading::OrderStatus;
using trading::OrderType;
using trading::Side;

// Pane 10..138 for prices 128..256: y = 266 - price.
constexpr Rect kTradingPlot{10, 10, 410, 138};

ChartViewport trading_view() {
  ChartViewport v;
  v.height = 128.0f;
  v.price_min = 128.0f;
  v.price_max = 256.0f;
  v.volume_overlay = false;
  return v;
}

trading::SimOrder working(OrderType type, Side side, std::optional<double> price, double qty = 1.0) {
  trading::SimOrder o = trading::new_order("BTCUSDT", side, qty);
  o.order_type = type;
  o.status = OrderStatus::Open;
  o.price = price;
  if (type == OrderType::Stop) std::swap(o.price, o.stop_price);
  return o;
}

trading::SimPosition position(Side side, double qty, double entry, double current) {
  trading::SimPosition p;
  p.id = trading::Uuid::v4();
  p.symbol = "BTCUSDT";
  p.side = side;
  p.quantity = qty;
  p.entry_price = entry;
  p.current_price = current;
  return p;
}

alerts::AlertRecord cross(double level, alerts::CrossDirection d, std::string symbol = "BTCUSDT") {
  alerts::AlertRecord a;
  a.id = alerts::Uuid::v4();
  a.condition = alerts::PriceCross{std::move(symbol), level, d};
  return a;
}

TEST(ChartTradingLines, LabelsAndProjectedProfit) {
  trading::SimAccount a = trading::new_sim_account(1000);
  const trading::SimPosition long2 = position(Side::Buy, 2, 100, 104.5);
  a.positions = {long2, position(Side::Sell, 0.5, 200, 210)};
  EXPECT_EQ(position_line_label(a.positions[0]), "LONG 2.0000 @ 100.00  +9.00");
  EXPECT_EQ(position_line_label(a.positions[1]), "SHORT 0.5000 @ 200.00  -5.00");

  // A take-profit linked to the long position of 2 at 100, 3 remaining, at 110: +20.00.
  trading::SimOrder tp = working(OrderType::Limit, Side::Sell, 110, 3);
  tp.position_id = long2.id;
  EXPECT_EQ(order_line_label(tp, 110, a), "SELL LMT  3.0000 @ 110.00  +20.00");
  // A stop child of a filled sell parent measures from the parent's fill, negated.
  trading::SimOrder parent = working(OrderType::Limit, Side::Sell, 150, 1);
  parent.status = OrderStatus::Filled;
  parent.avg_fill_price = 149;
  trading::SimOrder sl = working(OrderType::Stop, Side::Buy, 160, 1);
  sl.parent_id = parent.id;
  a.orders = {parent, sl};
  EXPECT_EQ(order_line_label(sl, 160, a), "SL  1.0000 @ 160.00  -11.00");
  // No link: no P&L; a break-even P&L reads +0.00.
  EXPECT_EQ(order_line_label(working(OrderType::Limit, Side::Buy, 99.5, 0.25), 99.5, a), "BUY LMT  0.2500 @ 99.50");
  EXPECT_EQ(pnl_text(0), "+0.00");
  EXPECT_EQ(pnl_text(-0.004), "-0.00");
}

TEST(ChartTradingLines, OffScreenLinesClampInsideThePane) {
  const ChartViewport v = trading_view();
  struct Case {
    double price;
    float y;
    int offscreen;
    std::string_view prefix;
  };
  for (const Case& c : {Case{200, 66, 0, ""}, Case{300, 22, -1, "\u25B2 "}, Case{100, 126, 1, "\u25BC "}}) {
    const LinePlace p = line_place(kTradingPlot, v, c.price);
    EXPECT_FLOAT_EQ(p.y, c.y);
    EXPECT_EQ(p.offscreen, c.offscreen);
    EXPECT_EQ(offscreen_prefix(p), c.prefix);
  }
}

TEST(ChartTradingLines, ButtonsOfOrdersPositionsAndAlerts) {
  testing::HeadlessGui gui;
  const ui::ThemeColors theme = ui::default_theme();
  trading::SimAccount a = trading::new_sim_account(1000);
  a.positions = {position(Side::Buy, 1, 300, 301)};  // above the pane: label only
  a.positions[0].symbol = "BINANCE:BTCUSDT";         // as the symbol picker writes it
  trading::SimOrder fresh = working(OrderType::Limit, Side::Buy, 200);
  trading::SimOrder partly = working(OrderType::Limit, Side::Buy, 180);
  partly.status = OrderStatus::PartiallyFilled;
  partly.filled_qty = 0.5;
  trading::SimOrder other = working(OrderType::Limit, Side::Buy, 190);
  other.symbol = "BINANCE-FUTURES:BTCUSDT";  // the perpetual is another instrument: no line
  a.orders = {fresh, partly, other};
  LinesPainted orders, alert_lines;
  const std::vector<alerts::AlertRecord> list = {cross(150, alerts::CrossDirection::Above, "btcUSDT")};
  gui.frame([&](ImDrawList* dl) {
    orders = draw_line_labels(dl, kTradingPlot,
                              order_line_labels(kTradingPlot, trading_view(), "BTCUSDT", a, theme, {}), theme);
    alert_lines = draw_line_labels(dl, kTradingPlot,
                                   alert_line_labels(kTradingPlot, trading_view(), "BTCUSDT", list, 0, theme), theme);
  });
  std::vector<LineButtonKind> kinds;
  for (const ChartLineButton& b : orders.buttons) kinds.push_back(b.kind);
  EXPECT_EQ(kinds, (std::vector{LineButtonKind::ClosePosition, LineButtonKind::EditOrderQuantity,
                                LineButtonKind::CancelOrder, LineButtonKind::CancelOrder}));
  EXPECT_EQ(orders.labels.size(), 3u);
  // The position's label sits 12 points below the top edge; buttons are 16-point squares that
  // end 4 points inside the pane's right edge.
  EXPECT_FLOAT_EQ((orders.buttons[0].rect.top + orders.buttons[0].rect.bottom) / 2, kTradingPlot.top + 12);
  for (const ChartLineButton& b : orders.buttons) {
    EXPECT_FLOAT_EQ(b.rect.width(), 16.0f);
    EXPECT_FLOAT_EQ(b.rect.right, kTradingPlot.right - (b.kind == LineButtonKind::EditOrderQuantity ? 22.0f : 4.0f));
  }
  EXPECT_EQ(orders.buttons[2].id, fresh.id);
  EXPECT_EQ(orders.buttons[3].id, partly.id);
  ASSERT_EQ(alert_lines.buttons.size(), 2u);
  EXPECT_EQ(alert_lines.buttons[0].kind, LineButtonKind::ToggleAlertSound);
  EXPECT_EQ(alert_lines.buttons[1].kind, LineButtonKind::DeleteAlert);
}

bool intersect(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// Lines near one price: every label is drawn clear of the others, inside the pane, its buttons
// beside its own box, and its line stays at its price.
TEST(ChartTradingLines, LabelsNearOnePriceStackApartAndKeepTheirButtons) {
  testing::HeadlessGui gui;
  const ui::ThemeColors theme = ui::default_theme();
  const ChartViewport v = trading_view();
  struct Case {
    std::string_view name;
    std::vector<trading::SimPosition> positions;
    std::vector<trading::SimOrder> orders;
    std::vector<alerts::AlertRecord> alerts;
  };
  const trading::SimPosition held = position(Side::Buy, 1, 200, 203);
  trading::SimOrder tp = working(OrderType::Limit, Side::Sell, 200.4);
  tp.position_id = held.id;
  trading::SimOrder sl = working(OrderType::Stop, Side::Sell, 199.7);
  sl.position_id = held.id;
  trading::SimOrder partly = working(OrderType::Limit, Side::Buy, 200.2);
  partly.status = OrderStatus::PartiallyFilled;
  partly.filled_qty = 0.5;  // no edit button: a narrower label
  const std::vector<Case> cases = {
      {"two positions one tick apart",
       {position(Side::Buy, 1, 200, 201), position(Side::Sell, 2, 200.01, 199)},
       {},
       {}},
      {"a position with its take-profit and stop", {held}, {tp, sl, partly}, {}},
      {"a position and an alert at its price", {held}, {}, {cross(200, alerts::CrossDirection::Above)}},
      {"at the top edge",
       {position(Side::Buy, 1, 256, 250), position(Side::Buy, 1, 255.5, 250)},
       {working(OrderType::Limit, Side::Sell, 255.9)},
       {}},
      {"at the bottom edge",
       {position(Side::Sell, 1, 128.1, 130)},
       {working(OrderType::Limit, Side::Buy, 128.4), working(OrderType::Limit, Side::Buy, 128)},
       {cross(128.2, alerts::CrossDirection::Below)}},
      {"off screen above", {position(Side::Buy, 1, 300, 301), position(Side::Sell, 1, 400, 301)}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trading::SimAccount a = trading::new_sim_account(1000);
    a.positions = c.positions;
    a.orders = c.orders;
    std::vector<LineLabel> lines = order_line_labels(kTradingPlot, v, "BTCUSDT", a, theme, {});
    std::ranges::move(alert_line_labels(kTradingPlot, v, "BTCUSDT", c.alerts, 0, theme), std::back_inserter(lines));
    LinesPainted painted;
    gui.frame([&](ImDrawList* dl) { painted = draw_line_labels(dl, kTradingPlot, lines, theme); });
    ASSERT_EQ(painted.labels.size(), lines.size());
    ASSERT_EQ(painted.boxes.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Rect& label = painted.labels[i];
      EXPECT_GE(label.top, kTradingPlot.top) << i;
      EXPECT_LE(label.bottom, kTradingPlot.bottom) << i;
      for (std::size_t j = i + 1; j < lines.size(); ++j) EXPECT_FALSE(intersect(label, painted.labels[j])) << i << j;
      const LineLabelBox& box = painted.boxes[i];
      EXPECT_EQ(box.id, lines[i].id);
      EXPECT_FLOAT_EQ(box.line_y, lines[i].at.y);  // the line itself does not move
      EXPECT_TRUE(inside(box.box, label)) << i;
      EXPECT_FLOAT_EQ(label.left, box.box.left);
      // The label's buttons sit in its rectangle, centred on its box, and nowhere else.
      std::size_t own = 0;
      for (const ChartLineButton& b : painted.buttons) {
        const bool in_label = intersect(b.rect, label);
        EXPECT_EQ(in_label, b.id == lines[i].id) << i;
        if (b.id != lines[i].id) continue;
        ++own;
        EXPECT_TRUE(inside(b.rect, label)) << i;
        EXPECT_FLOAT_EQ(b.rect.top + b.rect.bottom, box.box.top + box.box.bottom);
      }
      EXPECT_EQ(own, lines[i].second ? 2u : 1u) << i;
    }
  }
}

TEST(ChartTradingLines, StackingMovesOnlyLabelsThatTouch) {
  // Far apart: each stays on its line.
  EXPECT_EQ(stack_labels(std::vector<float>{50, 20, 90}, std::vector<float>{16, 16, 16}, 2, 0, 100),
            (std::vector<float>{50, 20, 90}));
  // Two at one price part evenly around it, in their list order.
  EXPECT_EQ(stack_labels(std::vector<float>{50, 50}, std::vector<float>{16, 16}, 2, 0, 100),
            (std::vector<float>{41, 59}));
  // Pressed against an edge they stay inside; more than fit run from the top.
  EXPECT_EQ(stack_labels(std::vector<float>{99, 98}, std::vector<float>{16, 16}, 2, 0, 100),
            (std::vector<float>{92, 74}));
  EXPECT_EQ(stack_labels(std::vector<float>{1, 1, 1}, std::vector<float>{16, 16, 16}, 2, 0, 40),
            (std::vector<float>{8, 26, 44}));
}

// A chart draws the price alerts of its instrument: the editor's "BTCUSDT" on a chart of "BTC".
TEST(ChartTradingLines, AlertLinesFollowTheChartsInstrument) {
  const alerts::AlertRecord a = cross(150, alerts::CrossDirection::Above, "BTCUSDT");
  for (const char* chart : {"BTC", "btcusdt", "BINANCE:BTCUSDT"})
    EXPECT_NE(chart_price_cross(a, chart), nullptr) << chart;
  for (const char* chart : {"ETH", "BINANCE-FUTURES:BTCUSDT", "OKX:BTC-USDT"})
    EXPECT_EQ(chart_price_cross(a, chart), nullptr) << chart;
}

TEST(ChartTradingLines, AlertLookAndDrag) {
  const ui::ThemeColors theme = ui::default_theme();
  alerts::AlertRecord a = cross(150, alerts::CrossDirection::Above);
  const auto& c = *a.condition.get_if<alerts::PriceCross>();
  EXPECT_EQ(alert_line_look(a, c, 0, theme).color, theme.bull);
  a.expires_at = 10;
  EXPECT_EQ(alert_line_look(a, c, 11, theme).suffix, " (EXPIRED)");
  EXPECT_EQ(alert_line_look(a, c, 11, theme).color, kit::at_alpha(theme.bear, 140));
  a.active = false;
  EXPECT_EQ(alert_line_look(a, c, 11, theme).suffix, " (OFF)");
  a.active = true;
  a.expires_at.reset();
  a.triggered = true;
  EXPECT_EQ(alert_line_look(a, c, 11, theme).color, theme.text3);
  EXPECT_EQ(alert_line_look(a, c, 11, theme).suffix, "");
  EXPECT_EQ(alert_line_label(c, " (OFF)"), "ALERT \u25B2  150.00 (OFF)");

  // Dragged below the last price an Above alert turns Below, is renamed and re-armed.
  a.trigger_time = 5;
  ASSERT_TRUE(drag_alert_line(a, kTradingPlot, trading_view(), 266 - 140, 145.0));
  EXPECT_DOUBLE_EQ(c.price, 140.0);
  EXPECT_EQ(c.direction, alerts::CrossDirection::Below);
  EXPECT_EQ(a.name, "BTCUSDT < 140.00");
  EXPECT_FALSE(a.triggered);
  EXPECT_FALSE(a.trigger_time);
  EXPECT_EQ(alert_line_patch_json(a),
            R"({"name":"BTCUSDT < 140.00","payload":{"direction":"below","target":140.0},"trigger_time":null,)"
            R"("triggered":false})");
  // Either stays Either; a y that maps to 0 or below changes nothing.
  alerts::AlertRecord e = cross(150, alerts::CrossDirection::Either);
  ASSERT_TRUE(drag_alert_line(e, kTradingPlot, trading_view(), 266 - 200, 145.0));
  EXPECT_EQ(e.condition.get_if<alerts::PriceCross>()->direction, alerts::CrossDirection::Either);
  EXPECT_EQ(e.name, "BTCUSDT \u2195 200.00");
  ChartViewport low = trading_view();
  low.price_min = -128;
  EXPECT_FALSE(drag_alert_line(e, kTradingPlot, low, 137, 145.0));
  EXPECT_DOUBLE_EQ(e.condition.get_if<alerts::PriceCross>()->price, 200.0);
}

TEST(ChartTradingLines, TradeMarkersFindTheirBars) {
  const std::vector<std::int64_t> bars = {1000, 2000, 3000, 4000, 5000};
  EXPECT_FALSE(trade_marker_bar(bars, 999));
  EXPECT_EQ(trade_marker_bar(bars, 1000), 0u);
  EXPECT_EQ(trade_marker_bar(bars, 2999), 1u);
  EXPECT_EQ(trade_marker_bar(bars, 99999), 4u);
  ChartViewport v = trading_view();
  v.first_index = 2;
  v.visible_count = 1;
  v.bar_spacing = 10;
  auto trade = [](std::int64_t in, std::int64_t out) {
    trading::ClosedTrade t;
    t.symbol = "BTCUSDT";
    t.entry_time = in;
    t.exit_time = out;
    t.entry_price = t.exit_price = 200;
    return t;
  };
  EXPECT_FALSE(trade_marker_place(kTradingPlot, v, bars, trade(500, 3500)));   // opened before the first bar
  EXPECT_FALSE(trade_marker_place(kTradingPlot, v, bars, trade(1000, 2500)));  // left of the view
  EXPECT_FALSE(trade_marker_place(kTradingPlot, v, bars, trade(4000, 9000)));  // right of the view
  const auto straddling = trade_marker_place(kTradingPlot, v, bars, trade(1000, 3500));
  ASSERT_TRUE(straddling);
  EXPECT_FLOAT_EQ(straddling->entry.x, kTradingPlot.left - 15.0f);
  EXPECT_FLOAT_EQ(straddling->exit.x, kTradingPlot.left + 5.0f);
  EXPECT_FLOAT_EQ(straddling->exit.y, 66.0f);
}

// The layer over a window state, driven through frames with the pointer.
class ChartTradingLayer : public ::testing::Test {
 protected:
  ChartTradingLayer() {
    w.view.symbol = "BTCUSDT";
    w.view.viewport = trading_view();
    account.orders = {working(OrderType::Limit, Side::Buy, 200)};  // y 66
    alert_list = {cross(150, alerts::CrossDirection::Above)};      // y 116
  }

  void frame() {
    gui.frame([&](ImDrawList*) {
      ChartPanelContext ctx;
      ctx.theme = &theme;
      ctx.plot_rect = kTradingPlot;
      const ChartTradingInputs in{&account, alert_list, nullptr, &sink};
      chart_trading_input(w, ctx, in);
      status = chart_trading_frame(w, ctx, 1, in);
    });
  }
  // One frame with `k` held down after its press, then let go.
  void key_frame(ImGuiKey k) {
    gui.key(k, true);
    frame();
    gui.key(k, false);
    frame();
  }
  void press_drag_release(ImVec2 from, ImVec2 to) {
    gui.mouse_move(from);
    frame();
    gui.mouse_button(0, true);
    frame();
    gui.mouse_move(to);
    frame();
    gui.mouse_button(0, false);
    frame();
  }

  testing::HeadlessGui gui;
  ui::ThemeColors theme = ui::default_theme();
  ChartWindowState w = new_chart_window_state();
  trading::SimAccount account = trading::new_sim_account(1000);
  std::vector<alerts::AlertRecord> alert_list;
  panels::RequestSink sink;
  std::optional<std::string> status;
};

TEST_F(ChartTradingLayer, OnlyADragMovesAnOrderOrAnAlert) {
  press_drag_release({200, 66}, {201, 67});    // a click on the order line
  press_drag_release({200, 116}, {200, 117});  // a click on the alert line
  EXPECT_EQ(sink.count<panels::ModifyOrderPrice>(), 0u);
  EXPECT_EQ(sink.count<alerts::PatchAlert>(), 0u);

  press_drag_release({200, 66}, {200, 56});
  const auto moved = sink.take<panels::ModifyOrderPrice>();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].id, account.orders[0].id);
  EXPECT_NEAR(moved[0].price, 210.0, 1e-3);

  press_drag_release({200, 116}, {200, 96});
  const auto patched = sink.take<alerts::PatchAlert>();
  ASSERT_EQ(patched.size(), 1u);
  EXPECT_NEAR(patched[0].record.condition.get_if<alerts::PriceCross>()->price, 170.0, 1e-3);
  EXPECT_EQ(patched[0].record.name, "BTCUSDT > 170.00");
  frame();
  EXPECT_FALSE(w.trading.owns_pointer);
}

TEST_F(ChartTradingLayer, LineButtonsCancelEditDeleteAndSwitchSound) {
  frame();  // paints the lines and records their buttons
  gui.mouse_move({200, 100});
  frame();
  const std::vector<ChartLineButton> buttons = w.trading.line_buttons;
  ASSERT_EQ(buttons.size(), 4u);
  auto click = [&](const ChartLineButton& b) {
    const ImVec2 at((b.rect.left + b.rect.right) / 2, (b.rect.top + b.rect.bottom) / 2);
    gui.mouse_move(at);
    gui.mouse_button(0, true);
    frame();
    gui.mouse_button(0, false);
    frame();
  };
  click(buttons[1]);  // cancel
  ASSERT_EQ(sink.take<panels::CancelOrder>().size(), 1u);
  click(buttons[2]);  // sound: on -> off
  click(buttons[2]);  // the list is unchanged here, so it switches off again
  const auto switched = sink.take<alerts::PatchAlert>();
  ASSERT_EQ(switched.size(), 2u);
  EXPECT_EQ(switched[0].patch_json, R"({"notify_sound":false})");
  click(buttons[3]);
  ASSERT_EQ(sink.take<alerts::DeleteAlert>().size(), 1u);
  click(buttons[0]);  // edit: the quantity editor opens with the order's quantity
  EXPECT_EQ(w.menus.modify_qty_order_id, account.orders[0].id);
  EXPECT_EQ(w.menus.modify_qty_text, "1");
  EXPECT_EQ(sink.count<panels::ModifyOrderPrice>(), 0u);
}

// Two positions one tick apart and an order a tick below them: each drawn button acts on its own
// line, and a press on a label moved off its line drags that label's order by the pointer's travel.
TEST_F(ChartTradingLayer, StackedLabelsTakeTheirOwnPresses) {
  const trading::SimPosition first = position(Side::Buy, 1, 200, 201), second = position(Side::Sell, 1, 200.01, 199);
  account.positions = {first, second};
  account.orders = {working(OrderType::Limit, Side::Buy, 199.99)};  // stacked lowest
  alert_list.clear();
  gui.mouse_move({100, 100});
  frame();
  const std::vector<ChartLineButton> buttons = w.trading.line_buttons;
  const std::vector<LineLabelBox> boxes = w.trading.line_label_boxes;
  ASSERT_EQ(buttons.size(), 4u);  // close, close, edit, cancel
  ASSERT_EQ(boxes.size(), 3u);
  auto centre = [](const Rect& r) { return ImVec2((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
  auto click = [&](ImVec2 at) {
    gui.mouse_move(at);
    gui.mouse_button(0, true);
    frame();
    gui.mouse_button(0, false);
    frame();
  };
  click(centre(buttons[1].rect));
  click(centre(buttons[0].rect));
  const auto closed = sink.take<panels::ClosePosition>();
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[0].id, second.id);
  EXPECT_EQ(closed[1].id, first.id);
  click(centre(buttons[3].rect));
  const auto cancelled = sink.take<panels::CancelOrder>();
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0].id, account.orders[0].id);

  // The order's label is stacked off its line: dragging it 10 points up re-prices by 10.
  const LineLabelBox& order_box = boxes[2];
  ASSERT_GT(std::fabs((order_box.box.top + order_box.box.bottom) / 2 - order_box.line_y), 4.0f);
  const ImVec2 grab(order_box.box.left + 4, (order_box.box.top + order_box.box.bottom) / 2);
  press_drag_release(grab, {grab.x, grab.y - 10});
  const auto moved = sink.take<panels::ModifyOrderPrice>();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].id, account.orders[0].id);
  EXPECT_NEAR(moved[0].price, 209.99, 1e-3);
  // A press on a position's label starts no drag of the order whose line runs under it.
  press_drag_release(centre(boxes[0].box), {centre(boxes[0].box).x, centre(boxes[0].box).y + 20});
  EXPECT_EQ(sink.count<panels::ModifyOrderPrice>(), 0u);
}

TEST_F(ChartTradingLayer, PopupsRefuseBadNumbersAndQueueWhatIsValid) {
  gui.mouse_move({5, 5});
  w.menus.modify_qty_order_id = account.orders[0].id;
  w.menus.modify_qty_text = "0";
  frame();
  key_frame(ImGuiKey_Enter);
  EXPECT_TRUE(w.menus.modify_qty_order_id);  // 0 is refused, the editor stays
  key_frame(ImGuiKey_Escape);
  EXPECT_FALSE(w.menus.modify_qty_order_id);
  w.menus.modify_qty_order_id = account.orders[0].id;
  w.menus.modify_qty_text = " 2.5 ";
  frame();
  key_frame(ImGuiKey_Enter);
  EXPECT_FALSE(w.menus.modify_qty_order_id);
  const auto qty = sink.take<panels::ModifyOrderQuantity>();
  ASSERT_EQ(qty.size(), 1u);
  EXPECT_DOUBLE_EQ(qty[0].quantity, 2.5);

  open_quick_alert(w.trading, true, "abc", std::nullopt);
  frame();
  key_frame(ImGuiKey_Enter);
  EXPECT_TRUE(w.trading.alert_popup_open);
  key_frame(ImGuiKey_Escape);
  EXPECT_FALSE(w.trading.alert_popup_open);
  EXPECT_EQ(sink.count<alerts::CreateAlert>(), 0u);
  open_quick_alert(w.trading, true, "95.5", std::nullopt);
  frame();
  key_frame(ImGuiKey_Enter);
  EXPECT_FALSE(w.trading.alert_popup_open);
  const auto created = sink.take<alerts::CreateAlert>();
  ASSERT_EQ(created.size(), 1u);
  const alerts::AlertRecord& r = created[0].record;
  EXPECT_EQ(r.name, "BTCUSDT < 95.50");
  EXPECT_EQ(r.message, "BTCUSDT crossed below 95.50");
  EXPECT_TRUE(r.active);
  EXPECT_EQ(*r.condition.get_if<alerts::PriceCross>(),
            (alerts::PriceCross{"BTCUSDT", 95.5, alerts::CrossDirection::Below}));
}

// The quick alert toolbar shows on every chart type but the heatmap, and only with a last close.
TEST_F(ChartTradingLayer, QuickAlertToolbarSkipsHeatmapsAndEmptySeries) {
  auto bars = std::make_shared<market::CandleSeries>();
  market::candle_series_push(*bars, {1'700'000'000'000LL, 199, 201, 198, 200, 1});
  auto toolbar_shown = [&](std::uint8_t chart_type, std::shared_ptr<const market::CandleSeries> series) {
    w.view.chart_type = chart_type;
    gui.frame([&](ImDrawList*) {
      ChartPanelContext ctx;
      ctx.theme = &theme;
      ctx.plot_rect = Rect{10, 10, 610, 310};
      ctx.series = series;
      chart_trading_frame(w, ctx, 1, {&account, alert_list, nullptr, &sink});
    });
    return w.trading.quick_alert_toolbar_rect.has_value();
  };
  EXPECT_TRUE(toolbar_shown(0, bars));
  EXPECT_TRUE(toolbar_shown(8, bars));   // footprint
  EXPECT_FALSE(toolbar_shown(9, bars));  // heatmap
  EXPECT_FALSE(toolbar_shown(0, std::make_shared<market::CandleSeries>()));
}

// A line at the pane's top edge keeps its label clear of the quick alert toolbar in that corner.
TEST_F(ChartTradingLayer, LabelsAtTheTopKeepClearOfTheQuickAlertToolbar) {
  auto bars = std::make_shared<market::CandleSeries>();
  market::candle_series_push(*bars, {1'700'000'000'000LL, 199, 201, 198, 200, 1});
  account.positions = {position(Side::Buy, 1, 256, 250)};  // y 10: the top edge
  account.orders.clear();
  alert_list.clear();
  gui.mouse_move({100, 100});
  for (int i = 0; i < 2; ++i) {
    gui.frame([&](ImDrawList*) {
      ChartPanelContext ctx;
      ctx.theme = &theme;
      ctx.plot_rect = kTradingPlot;
      ctx.series = bars;
      chart_trading_frame(w, ctx, 1, {&account, alert_list, nullptr, &sink});
    });
  }
  ASSERT_TRUE(w.trading.quick_alert_toolbar_rect);
  ASSERT_EQ(w.trading.line_label_rects.size(), 1u);
  EXPECT_FALSE(intersect(w.trading.line_label_rects[0], *w.trading.quick_alert_toolbar_rect));
  EXPECT_FLOAT_EQ(w.trading.line_label_boxes[0].line_y, kTradingPlot.top);
}

// A Shift+click on the price axis opens the quick alert beside the pointer.
TEST_F(ChartTradingLayer, APriceAxisShiftClickOpensTheQuickAlertAtThePointer) {
  w.view.alert_popup_open = true;
  w.view.alert_popup_below = true;
  w.view.alert_price_text = "150.00";
  w.view.alert_popup_anchor = Point{20, 20};  // near the plot's top left: room to the right and below
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(w.view.alert_popup_open);
  ASSERT_TRUE(w.trading.alert_popup_open);
  EXPECT_TRUE(w.trading.alert_popup_below);
  EXPECT_EQ(w.trading.alert_price_text, "150.00");
  const ImGuiWindow* popup = ImGui::FindWindowByName("##alert_quick_create_popup1");
  ASSERT_NE(popup, nullptr);
  EXPECT_FLOAT_EQ(popup->Pos.x, 28.0f);  // beside the pointer, kept on the (short) plot
  EXPECT_GE(popup->Pos.y, kTradingPlot.top);
}

// A quick alert or quantity popup opened from a right click near the chart's right or bottom
// edge stays on the chart instead of running over the panel beside it.
TEST_F(ChartTradingLayer, PopupsOpenedNearTheEdgeStayOnTheChart) {
  const Rect plot{10, 10, 610, 410};
  auto popup_rect = [&](const char* name) {
    for (int i = 0; i < 3; ++i)
      gui.frame([&](ImDrawList*) {
        ChartPanelContext ctx;
        ctx.theme = &theme;
        ctx.plot_rect = plot;
        chart_trading_frame(w, ctx, 1, {&account, alert_list, nullptr, &sink});
      });
    const ImGuiWindow* win = ImGui::FindWindowByName(name);
    return win ? Rect{win->Pos.x, win->Pos.y, win->Pos.x + win->Size.x, win->Pos.y + win->Size.y} : Rect{};
  };
  auto inside = [&](const Rect& r) {
    return r.width() > 0 && r.left >= plot.left && r.top >= plot.top && r.right <= plot.right &&
           r.bottom <= plot.bottom;
  };
  for (const Point at : {Point{600, 400}, Point{600, 20}, Point{20, 400}}) {
    w.view.context_menu = ContextMenuRequest{at};
    open_quick_alert(w.trading, false, "42143.66", std::nullopt);
    const Rect alert = popup_rect("##alert_quick_create_popup1");
    EXPECT_TRUE(inside(alert)) << at.x << "," << at.y << ": " << alert.left << " " << alert.top << " " << alert.right
                               << " " << alert.bottom;
    w.trading.alert_popup_open = false;
    w.menus.modify_qty_order_id = account.orders[0].id;
    const Rect qty = popup_rect("##qty_edit_popup1");
    EXPECT_TRUE(inside(qty)) << at.x << "," << at.y;
    w.menus.modify_qty_order_id.reset();
  }
  // Opened where it fits, it keeps its place beside the click.
  w.view.context_menu = ContextMenuRequest{Point{100, 100}};
  open_quick_alert(w.trading, false, "42143.66", std::nullopt);
  const Rect alert = popup_rect("##alert_quick_create_popup1");
  EXPECT_FLOAT_EQ(alert.left, 108.0f);
  EXPECT_FLOAT_EQ(alert.top, 108.0f);
}

TEST(ChartTradingQuickAlerts, RecordsCarryRearmAndTheEmailDefault) {
  const std::vector<PendingAlertCreate> creates = {
      {"BTCUSDT", 12.4567, 0, true}, {"ETHUSDT", 3, 1, false}, {"X", 1, 7, false}};
  alerts::AlertDeliveryDefaults delivery{
      true, {{alerts::Uuid::v4(), "desk", 2, true}, {alerts::Uuid::v4(), "off", 0, false}}};
  const auto records = quick_alert_records(creates, &delivery);
  ASSERT_EQ(records.size(), 2u);  // an unknown direction is dropped
  EXPECT_EQ(records[0].name, "BTCUSDT > 12.46");
  EXPECT_DOUBLE_EQ(records[0].condition.get_if<alerts::PriceCross>()->price, 12.4567);
  EXPECT_TRUE(records[0].auto_reset);
  EXPECT_TRUE(records[0].notify_email);
  EXPECT_EQ(records[0].channel_ids, std::vector{delivery.channels[0].id});  // enabled channels only
  EXPECT_EQ(records[1].name, "ETHUSDT < 3.00");
  EXPECT_NE(records[0].id, records[1].id);
}

}  // namespace
}  // namespace korvane::chart
