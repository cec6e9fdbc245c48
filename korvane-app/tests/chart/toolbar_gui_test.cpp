// The chart toolbar, its menus, the context menu and the symbol search driven headless.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <optional>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/toolbar/chart_header.h"
#include "korvane-app/chart/toolbar/chart_menu_requests.h"
#include "korvane-app/chart/toolbar/chart_toolbar.h"
#include "korvane-app/chart/toolbar/context_menu.h"
#include "korvane-app/chart/toolbar/context_menu_host.h"
#include "korvane-app/chart/toolbar/timeframe_controls.h"
#include "korvane-app/panels/order_requests.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/chart_types/footprint.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/trading/sim/account.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart::toolbar {
namespace {

using K = TimeframeKind;

// Drives the chart toolbar, its menus, the context menu and the symbol search with simulated
// pointer and key input, then checks what changed in the chart window's state or which requests
// reached the sink. The fixture owns one ImGui context, a theme and a chart state; a test draws a
// widget through a lambda, and each drawing works on that same state, so results build up over the
// frames of a test. Click points are computed from the layout's row heights and gaps, so a change
// to those sizes moves the targets. Input takes effect over frames: a widget is drawn once before
// it is pointed at, and focus is asked for before keys are sent. The context menu's tests either
// click its rows or hand a filled choice straight to the function that applies it.
class ToolbarGui : public ::testing::Test {
 protected:
  ToolbarGui() { w.view.viewport.width = 800; }

  // A frame with the cursor at (8, 8) of the test window and the toolbar's spacing.
  template <class F>
  void frame(F&& body) {
    // The body runs inside the test window. The origin is read afresh before the body draws, so
    // tests can place their clicks relative to it instead of relying on the window's padding.
    gui.frame([&](ImDrawList*) {
      origin = ImGui::GetCursorScreenPos();
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
      body();
      ImGui::PopStyleVar();
    });
  }
  template <class F>
  void click(ImVec2 at, F&& body) {
    gui.mouse_move(at);
    frame(body);  // hover first, as a pointer does
    // The callback has to open the window itself here. ImGui seeds widget ids with the window's
    // id, so the same name, position and spacing are needed for the press to land on the widget
    // that was hovered.
    gui.click(at, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("test");
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
      body();
      ImGui::PopStyleVar();
      ImGui::End();
    });
  }

  // Declared before the state below, so it is built first and destroyed last.
  korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
  ImVec2 origin{8, 8};  // where the test window's content starts
  ui::ThemeColors theme = ui::default_theme();
  ChartWindowState w = new_chart_window_state();
};

TEST_F(ToolbarGui, PillsSwitchTheTimeframe) {
  const ToolbarWidths wide = toolbar_widths(1000);
  float x_1h = 0;
  // Repeats the row's layout to find the 1h pill: each pill is as wide as its label's glyphs, with
  // a gap of 4 after it. x_1h ends up at the middle of that pill.
  auto draw = [&] {
    const float x0 = ImGui::GetCursorScreenPos().x;
    float x = x0;
    for (const Timeframe& tf : toolbar_timeframe_pills(w.view.timeframe, w.view.custom_timeframes)) {
      const float pw = glyph_advance_sum(market::timeframe_label(tf));
      if (tf == Timeframe(K::H1)) x_1h = x + pw * 0.5f;
      x += pw + 4.0f;
    }
    timeframe_controls(w, theme, wide, false);
  };
  frame(draw);
  // x_1h stays 0 when no 1h pill is in the row; stopping here avoids a click at a meaningless
  // place.
  ASSERT_GT(x_1h, 0.0f);
  click(ImVec2(x_1h, origin.y + 12), draw);
  EXPECT_TRUE(w.view.timeframe == Timeframe(K::H1));
  EXPECT_TRUE(w.view.auto_scroll);
}

// Only a plain Enter in the count field commits, and the field never sees it: on a bad count it
// keeps its focus; Shift+Enter commits nothing.
TEST_F(ToolbarGui, TheTimeframeEditorCommitsOnAPlainEnterOnly) {
  struct Case {
    const char* what;
    std::string count;
    bool shift;
    bool commits;
  };
  const Case cases[] = {
      {"Enter on 45", "45", false, true},
      {"Shift+Enter on 45", "45", true, false},
      {"Enter on a bad count", "abc", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TimeframeEditorValues v;
    v.count_text = c.count;
    v.unit = 1;
    // The editor gives its count field the focus on request; without it the Enter key would have
    // no field to act on.
    v.focus_request = true;
    TimeframeEditorResults out;
    ImGuiID field = 0;
    bool closed = false;
    auto draw = [&] {
      // The id depends on the window and id stack, so it is taken at the point where the editor is
      // drawn and can be compared with the active item.
      field = ImGui::GetID("##tf_count");
      // The editor call stands left of the ||, so it is drawn in every frame. The other way round,
      // short-circuiting would skip it once closed is true.
      closed = custom_timeframe_editor(v, Timeframe(K::H1), {}, 0, theme, out) || closed;
    };
    // Two frames, because a focus request made while drawing one frame is settled by the next.
    frame(draw);
    frame(draw);
    ASSERT_EQ(ImGui::GetActiveID(), field) << "the field has focus";
    gui.modifiers({.shift = c.shift});
    // Enter is held down for one frame and released before the next, with the modifier set for the
    // press alone, so a commit comes from a single key press.
    gui.key(ImGuiKey_Enter, true);
    frame(draw);
    gui.key(ImGuiKey_Enter, false);
    gui.modifiers({});
    frame(draw);
    EXPECT_EQ(closed, c.commits);
    EXPECT_EQ(out.application.has_value(), c.commits);
    // Unit 1 is minutes, so a count of 45 gives a custom timeframe of 45 minutes.
    if (c.commits) EXPECT_EQ(*out.application, Timeframe::custom_minutes(45));
    if (!c.shift && !c.commits) EXPECT_EQ(ImGui::GetActiveID(), field) << "the field keeps its focus";
  }
}

TEST_F(ToolbarGui, ChartTypeMenuPicksFootprintAndClosesInTheSameFrame) {
  auto draw = [&] {
    toolbar_menu_button("chart_type", IconTextJob{U'\uE150', "Candles", 10.5f, theme.text1, true}, theme, std::nullopt,
                        [&] { chart_type_menu(w, theme, ui::Language::English); });
  };
  frame(draw);
  click(ImVec2(origin.x + 12, origin.y + 12), draw);  // opens the menu below the button
  frame(draw);
  // Entries: 22 points high, 4 apart, after the menu's 8-point margin and its width strut.
  const float first_top = origin.y + 24 + 8 + 4;
  // Entries repeat every 26 points (22 high plus a gap of 4), so 8 * 26 + 11 is the middle of the
  // ninth entry, whose type is 8. With the origin at y = 8, first_top is 44 and the click lands at
  // y = 263.
  click(ImVec2(origin.x + 52, first_top + 8 * 26 + 11), draw);
  EXPECT_EQ(w.view.chart_type, 8) << "Footprint";
  frame(draw);
  // AnyPopupId makes ImGui ignore the empty name, so a popup left open under whatever id would
  // fail this.
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
}

// A footprint kept while candles show would miss the trades of the time away: leaving the type
// lets the next footprint download afresh.
TEST_F(ToolbarGui, LeavingFootprintReleasesItsTrades) {
  // Every part of the footprint state is filled first, so that each check after the click shows
  // something being released and not a default value.
  w.view.chart_type = 8;
  w.data.footprint = feed::make_locked<chart_types::LiveFootprint>(chart_types::LiveFootprint{});
  w.data.footprint_cursor = 1'700'000'000'000;
  w.data.footprint_exhausted = true;
  // Indexing the map inserts an empty entry, which is enough to make the cache non-empty.
  w.view.studies.footprint_cache[1'700'000'000'000];
  auto draw = [&] {
    toolbar_menu_button("chart_type", IconTextJob{U'\uE150', "Footprint", 10.5f, theme.text1, true}, theme,
                        std::nullopt, [&] { chart_type_menu(w, theme, ui::Language::English); });
  };
  frame(draw);
  click(ImVec2(origin.x + 12, origin.y + 12), draw);
  frame(draw);
  const float first_top = origin.y + 24 + 8 + 4;
  // The middle of the first entry, which is type 0.
  click(ImVec2(origin.x + 52, first_top + 11), draw);
  EXPECT_EQ(w.view.chart_type, 0);
  EXPECT_FALSE(w.data.footprint);
  EXPECT_FALSE(w.data.footprint_cursor);
  EXPECT_FALSE(w.data.footprint_exhausted);
  EXPECT_TRUE(w.view.studies.footprint_cache.empty());
}

TEST_F(ToolbarGui, HeaderRowFitsEveryWidthAndTheSymbolBoxOpensTheSearch) {
  for (float width : {1000.0f, 700.0f, 450.0f, 300.0f, 180.0f, 100.0f}) {
    // Fresh inputs for each width: an anchor reported by a wider row would otherwise satisfy the
    // check for a narrower one.
    ToolbarInputs in{&theme, 7, {}, false, std::nullopt};
    frame([&] { chart_toolbar_row(w, in, width); });
    // From 132 points up the row must report where the date range popup hangs; below that, a
    // missing anchor is accepted.
    EXPECT_TRUE(in.date_range_anchor.has_value() || width < 132.0f) << width;
  }
  ToolbarInputs in{&theme, 7, {}, false, std::nullopt};
  auto draw = [&] { chart_toolbar_row(w, in, 1000); };
  // A leftover query shows that opening the search clears it.
  w.menus.symbol_search.query = "old";
  // Past the tools toggle (24 wide) and a gap of 8, then 12 into the symbol box.
  click(ImVec2(origin.x + 24 + 8 + 12, origin.y + 12), draw);
  EXPECT_TRUE(w.menus.symbol_search.open);
  EXPECT_TRUE(w.menus.symbol_search.focus_request);
  EXPECT_TRUE(w.menus.symbol_search.query.empty());
  // The tools toggle at the far left.
  const bool tools = w.view.show_drawing_sidebar;
  click(ImVec2(origin.x + 12, origin.y + 12), draw);
  EXPECT_NE(w.view.show_drawing_sidebar, tools);
}

// Wherever the wide row would squeeze the symbol box below the symbol, the row takes its compact
// form and the symbol shows whole (a chart beside the trading ladder at 1280 points).
TEST_F(ToolbarGui, TheSymbolBoxKeepsRoomForTheSymbol) {
  w.view.symbol = "BTCUSDT";
  frame([&] {
    // The text is measured inside a frame, with the font the toolbar draws with; 12 is the room
    // the box needs around it.
    const float needed = ui::measure_text("BTCUSDT", 13.5f).x + 12.0f;
    // Starts at 860, where the wide layout begins, since that is where the symbol box is tightest.
    // Steps of 10 are exact in a float, so the loop covers 55 widths including 1400.
    for (float width = 860; width <= 1400; width += 10) {
      const float box = chart_symbol_box_width(w, width);
      EXPECT_GE(box, needed) << width;
      EXPECT_LE(box, 132.0f) << width;
    }
  });
}

// Draws the context menu opened at (100, 100) on BTCUSDT for chart number 3. The menu makes its
// own window, so these tests use run_frame and not the test window of frame(). Its first row
// starts at y = 104, and rows are 22 high.
class ContextMenuGui : public ToolbarGui {
 protected:
  void SetUp() override {
    w.view.symbol = "BTCUSDT";
    w.view.context_menu = ContextMenuRequest{Point{100, 100}, 0, 0};
  }
  void draw() { chart_context_menu_actions(w, {&theme, 3, &account, {}, &sink}); }
  void click_at(ImVec2 at) {
    gui.mouse_move(at);
    gui.run_frame([&] { draw(); });
    gui.click(at, [&] { draw(); });
  }
  trading::SimAccount account;
  panels::RequestSink sink;
};

TEST_F(ContextMenuGui, TradingEntriesBelowTheLastPriceRaiseABuyLimit) {
  account.last_prices["BTCUSDT"] = 100.0;
  w.view.context_price = 95.5;
  // The menu is laid out once before the pointer goes to a row.
  gui.run_frame([&] { draw(); });
  click_at(ImVec2(150, 104 + 11));  // first row: "Buy Limit @ 95.5000"
  // Taking removes the orders from the sink, so a later count or take sees new requests alone.
  const auto orders = sink.take<panels::PlaceOrder>();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].from, docking::panel(docking::PanelKind::Chart, 3));
  EXPECT_EQ(orders[0].entry.side, trading::Side::Buy);
  EXPECT_EQ(orders[0].entry.order_type, trading::OrderType::Limit);
  EXPECT_EQ(orders[0].entry.price, 95.5);
  EXPECT_EQ(orders[0].entry.symbol, "BTCUSDT");
  EXPECT_EQ(orders[0].entry.quantity, 0.01) << "without a default quantity";
  EXPECT_TRUE(orders[0].children.empty());
  EXPECT_FALSE(w.view.context_menu) << "a choice closes the menu";
}

// The menu's orders trade the application's default quantity; one that is not above 0 gives 0.01.
TEST_F(ContextMenuGui, OrdersTradeTheDefaultQuantity) {
  // The first number is the setting and the second the quantity traded. NaN belongs with the
  // refused values, since it compares as not above 0.
  const std::pair<double, double> cases[] = {
      {0.25, 0.25}, {3.0, 3.0}, {0.0, 0.01}, {-1.0, 0.01}, {std::numeric_limits<double>::quiet_NaN(), 0.01}};
  for (const auto& [setting, traded] : cases) {
    ContextMenuHostInputs in{&theme, 3, &account, {}, &sink};
    in.order_quantity = setting;
    // A limit and a stop row are both tried through pointers to the choice's members, so the
    // quantity rule is held for both order types. Nothing has to be drawn: the choice is applied
    // directly.
    for (auto row : {&ContextMenuChoice::buy_limit_at, &ContextMenuChoice::sell_stop_at}) {
      ContextMenuChoice choice;
      choice.*row = 95.5;
      apply_context_menu_choice(w, TargetChart{}, choice, in);
      const auto placed = sink.take<panels::PlaceOrder>();
      ASSERT_EQ(placed.size(), 1u) << setting;
      EXPECT_EQ(placed[0].entry.quantity, traded) << setting;
    }
  }
}

// Each order row places its own order at the menu's price; a price that is not a finite one
// above 0 places nothing; a cancel names the order.
TEST_F(ContextMenuGui, OrderChoicesRaiseOrderRequests) {
  using trading::OrderType;
  using trading::Side;
  struct Case {
    std::optional<double> ContextMenuChoice::*row;
    Side side;
    OrderType type;
  };
  const Case rows[] = {{&ContextMenuChoice::buy_limit_at, Side::Buy, OrderType::Limit},
                       {&ContextMenuChoice::sell_limit_at, Side::Sell, OrderType::Limit},
                       {&ContextMenuChoice::buy_stop_at, Side::Buy, OrderType::Stop},
                       {&ContextMenuChoice::sell_stop_at, Side::Sell, OrderType::Stop}};
  const ContextMenuHostInputs in{&theme, 3, &account, {}, &sink};
  for (const Case& c : rows) {
    ContextMenuChoice choice;
    choice.*c.row = 95.5;
    apply_context_menu_choice(w, TargetChart{}, choice, in);
    const auto placed = sink.take<panels::PlaceOrder>();
    ASSERT_EQ(placed.size(), 1u);
    const trading::SimOrder& o = placed[0].entry;
    EXPECT_EQ(o.side, c.side);
    EXPECT_EQ(o.order_type, c.type);
    // A limit order carries the menu's price in price, a stop order in stop_price; the other field
    // must stay empty, or the order would have two prices.
    EXPECT_EQ(c.type == OrderType::Limit ? o.price : o.stop_price, 95.5);
    EXPECT_FALSE(c.type == OrderType::Limit ? o.stop_price : o.price);
    // Reuses the choice with its one row overwritten. The sink was emptied by the take above, so a
    // count of 0 means that the refused price raised no order.
    for (double refused : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
      choice.*c.row = refused;
      apply_context_menu_choice(w, TargetChart{}, choice, in);
      EXPECT_EQ(sink.count<panels::PlaceOrder>(), 0u) << refused;
    }
  }
  ContextMenuChoice cancel;
  cancel.cancel_order_id = kit::Uuid::v4();
  apply_context_menu_choice(w, TargetOrder{*cancel.cancel_order_id}, cancel, in);
  const auto cancels = sink.take<panels::CancelOrder>();
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0].id, *cancel.cancel_order_id);
  // Nothing is left over: the cancel raised one request and the refused prices raised none of
  // another kind.
  EXPECT_TRUE(sink.untaken().empty());
}

// A position's exit rows carry the price and the position: the menu is as wide as its longest
// row, and the price has no float noise.
TEST_F(ContextMenuGui, PositionExitRowsFitTheMenu) {
  trading::SimPosition pos;
  pos.id = kit::Uuid::v4();
  pos.symbol = "BTCUSDT";
  pos.quantity = 0.1;
  // With a position on the chart's symbol the menu gains the exit rows, whose text is the longest.
  account.positions.push_back(pos);
  account.last_prices["BTCUSDT"] = 42000.0;
  // The pointer's price is a float widened to double, here 41889.671875; the row has to show
  // 41889.67.
  w.view.context_price = static_cast<double>(41889.6719f);
  // An auto-sized ImGui window takes its size from the content of an earlier frame, so a few
  // frames let the width settle.
  for (int i = 0; i < 3; ++i) gui.run_frame([&] { draw(); });
  const ImGuiWindow* menu = ImGui::FindWindowByName("##chart_context_menu3");
  ASSERT_NE(menu, nullptr);
  // Rebuilds the row's text from the same translation keys and text helpers, so the expected width
  // follows the wording and the font.
  const std::string row = std::string(ui::tr(ui::TextKey{774}, ui::Language::English)) + " " +
                          price_text("BTCUSDT", *w.view.context_price) + "  \u2014 " +
                          std::string(ui::tr(ui::TextKey{170}, ui::Language::English)) + " " + qty_text(0.1);
  // The space after 41889.67 matters: without it, a price with further decimals would match too.
  EXPECT_NE(row.find("41889.67 "), std::string::npos) << row;
  gui.run_frame([&] {
    // Checked before draw(), so Size is the width settled by the earlier frames.
    EXPECT_GE(menu->Size.x, 28.0f + ui::measure_text(row, 10.5f).x) << row;
    draw();
  });
}

TEST_F(ContextMenuGui, SyncRowAsksForTheGroupAndLinkedViewsFollow) {
  gui.run_frame([&] { draw(); });
  // Rows without a price: Add Indicator, Add Overlay Pair, Drawings, View, separator, Chart
  // Settings, Templates, separator, Sync.
  const float sync_centre = 104 + 4 * 22 + 5 + 2 * 22 + 5 + 11;
  // The group cells start at x = 100 + 184 - 116 = 168 and are 18 wide. Half a cell plus three
  // more gives x = 231, the middle of the fourth cell, which asks for group 3.
  click_at(ImVec2(100 + 184 - 116 + 9 + 3 * 18, sync_centre));
  // There are two levels of optional: the outer one says that a change was asked for, the inner
  // one holds the group.
  ASSERT_TRUE(w.view.pending_link_group.has_value());
  EXPECT_EQ(*w.view.pending_link_group, std::optional<std::uint8_t>(3));
  EXPECT_FALSE(w.view.context_menu);
}

// The menu closes in the frame of the choice: the quick alert keeps the place it was asked at.
TEST_F(ContextMenuGui, QuickAlertsFromTheMenuOpenAtTheClick) {
  for (const bool below : {false, true}) {
    // Set again in each round, because applying a choice clears the request and with it the place
    // of the click.
    w.view.context_menu = ContextMenuRequest{Point{320, 240}};
    ContextMenuChoice c;
    (below ? c.alert_below : c.alert_above) = 42000.0;
    apply_context_menu_choice(w, TargetChart{}, c, ContextMenuHostInputs{&theme, 3, nullptr, {}, &sink});
    EXPECT_TRUE(w.trading.alert_popup_open);
    EXPECT_EQ(w.trading.alert_popup_below, below);
    // The popup's anchor is the request's point, copied before the menu closes.
    EXPECT_EQ(w.trading.alert_popup_anchor, std::optional(Point{320, 240}));
  }
}

TEST_F(ContextMenuGui, ChoicesApplyToTheChart) {
  state::ChartIndicator a;
  a.id = 4;
  w.view.layout.indicators = {a};
  // The next id is well above the existing 4, so a copy that reused or merely incremented the old
  // id would be noticed.
  w.view.layout.next_indicator_id = 9;
  w.view.layout.active_template_name = "mine";
  ContextMenuChoice c;
  c.duplicate_indicator = 4;
  c.toggle_volume = true;
  c.fit_to_content = true;
  // The volume, pane height and scale start at values that the choice has to change.
  w.view.viewport.volume_overlay = false;
  w.view.vol_pane_h = 20;
  w.view.viewport.auto_scale = false;
  ContextMenuHostInputs in{&theme, 3, nullptr, {}, &sink};
  apply_context_menu_choice(w, TargetChart{}, c, in);
  ASSERT_EQ(w.view.layout.indicators.size(), 2u);
  // The copy takes the next id, 9, and the counter moves on to 10, so ids stay unique within the
  // layout.
  EXPECT_EQ(w.view.layout.indicators[1].id, 9u);
  EXPECT_EQ(w.view.layout.next_indicator_id, 10u);
  EXPECT_TRUE(w.view.viewport.volume_overlay);
  // Turning the volume on raises a pane squeezed to 20 to a height of 80.
  EXPECT_EQ(w.view.vol_pane_h, 80.0f);
  EXPECT_TRUE(w.view.viewport.auto_scale && w.view.auto_scroll);

  ContextMenuChoice r;
  r.remove_indicator = 4;
  r.indicator_settings = true;  // on the chart, not an indicator: no settings target
  // The settings are open on the indicator about to be removed; the target must be dropped with
  // it, or it would name an id that is gone.
  w.view.pane_ui.settings_indicator = 4;
  apply_context_menu_choice(w, TargetChart{}, r, in);
  // The copy with id 9 remains, since removal goes by id.
  ASSERT_EQ(w.view.layout.indicators.size(), 1u);
  EXPECT_FALSE(w.view.layout.active_template_name);
  EXPECT_FALSE(w.view.pane_ui.settings_indicator);
  EXPECT_FALSE(w.menus.indicator_picker_open);

  ContextMenuChoice t;
  t.tool_rectangle = true;
  t.save_template = true;
  // The manager is open beforehand to show that saving a template replaces it with the save popup.
  w.menus.template_manager_open = true;
  apply_context_menu_choice(w, TargetChart{}, t, in);
  EXPECT_EQ(w.drawings.tool, 33);  // the rectangle tool is armed on this chart
  EXPECT_TRUE(w.menus.template_save_open && !w.menus.template_manager_open);
}

TEST_F(ContextMenuGui, MarketOrderBracketsCompareWithTheCurrentPrice) {
  trading::SimOrder o;
  o.id = kit::Uuid::v4();
  o.symbol = "BTCUSDT";
  o.side = trading::Side::Buy;
  // A market order has no price of its own, so the menu must compare with the last price, 100, to
  // tell a stop-loss from a take-profit.
  o.order_type = trading::OrderType::Market;
  o.quantity = 0.5;
  account.orders.push_back(o);
  account.last_prices["BTCUSDT"] = 100.0;
  ContextMenuChoice choice;
  ContextMenuEnv env;
  env.theme = &theme;
  // The target names the order by id, so the order has to be in the account before the menu is
  // drawn.
  env.target = TargetOrder{o.id};
  env.price = 90.0;  // below the market: a stop-loss for a buy, never a take-profit
  env.chart = &w;
  env.account = &account;
  env.choice = &choice;
  // Rows: header, separator, Modify Qty, then the bracket entry.
  const float bracket_centre = 100 + 4 + 18 + 5 + 22 + 11;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    chart_context_menu(env);
    ImGui::PopStyleVar();
    ImGui::End();
  };
  gui.run_frame(draw);
  // ImGui reads the window padding at Begin, before draw pushes 0, so the menu's content starts
  // below the style's normal padding and the click has to allow for it.
  const ImVec2 at(150, bracket_centre + ImGui::GetStyle().WindowPadding.y);
  gui.mouse_move(at);
  gui.run_frame(draw);
  gui.click(at, draw);
  EXPECT_FALSE(choice.order_take_profit);
  ASSERT_TRUE(choice.order_stop_loss);
  EXPECT_DOUBLE_EQ(choice.order_stop_loss->price, 90.0);
}

// The result rows' name column: a long venue symbol pushes the name right, never under it.
TEST_F(ToolbarGui, SymbolRowNameClearsALongSymbol) {
  gui.run_frame([&] {
    // Short symbols share a fixed column, 202 from the row's left edge, so the names line up.
    EXPECT_EQ(ui::symbol_row_name_x(10, "BTCUSDT"), 10 + 202.0f);
    // The symbol's text starts 110 into the row; a long one must leave at least 8 points before
    // the name.
    const float sym_right = 10 + 110 + ui::measure_text("ETH-USDT-SWAP", 13.0f).x;
    EXPECT_GE(ui::symbol_row_name_x(10, "ETH-USDT-SWAP"), sym_right + 8);
  });
}

TEST_F(ToolbarGui, SymbolSearchTakesListedSymbolsAndRefusesUnknownOnes) {
  // The search accepts what the venue's list holds, so filling it with two pairs makes nope123
  // unknown.
  feed::venue_catalog_store(feed::CatalogVenue::Binance)->entries = {
      feed::binance_catalog_entry({"BTCUSDT", "BTC", "USDT", false}),
      feed::binance_catalog_entry({"ETHUSDT", "ETH", "USDT", false})};
  w.menus.symbol_search.open = true;
  w.menus.symbol_search.focus_request = true;
  auto draw = [&] { symbol_search_popup(w, 1, theme, {}); };
  gui.run_frame(draw);
  gui.run_frame(draw);
  gui.type_text("nope123");
  gui.run_frame(draw);
  gui.key(ImGuiKey_Enter, true);
  gui.run_frame(draw);
  gui.key(ImGuiKey_Enter, false);
  gui.run_frame(draw);
  // A refused symbol leaves the popup open with a message naming the text typed, and no switch is
  // pending.
  EXPECT_TRUE(w.menus.symbol_search.open);
  EXPECT_FALSE(w.pending_symbol);
  ASSERT_TRUE(w.menus.symbol_search.message);
  EXPECT_NE(w.menus.symbol_search.message->find("nope123"), std::string::npos);

  // The query is written into the state in lower case; the listed symbol is still found. Focus is
  // asked for again so that Enter reaches the field.
  w.menus.symbol_search.query = "ethusdt";
  w.menus.symbol_search.focus_request = true;
  gui.run_frame(draw);
  gui.run_frame(draw);
  gui.key(ImGuiKey_Enter, true);
  gui.run_frame(draw);
  gui.key(ImGuiKey_Enter, false);
  gui.run_frame(draw);
  // The pending symbol carries its venue as a prefix and the listed spelling, not the typed one.
  EXPECT_EQ(w.pending_symbol, "BINANCE:ETHUSDT");
  EXPECT_FALSE(w.menus.symbol_search.open);
}

}  // namespace
}  // namespace korvane::chart::toolbar
