// The positions, working-order and history tables keep what they built from frame to frame: what
// they keep must follow every change of what they show.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "korvane-app/panels/order_requests.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/account/account_panel.h"
#include "korvane-app/windows/history/history_panel.h"
#include "korvane-app/windows/positions/positions_panel.h"
#include "korvane-app/windows/working_orders/working_orders_panel.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

// The tests draw a panel headless, change the paper account behind it, draw again and compare what
// the panel kept: cell texts, row edits or painted vertices. Account and window states live in the
// fixture, so a later draw meets whatever an earlier one stored, which is what makes stale rows
// show up. Changes are written straight into the account or go through the simulator's calls, and
// the panel has to notice them by itself. The account tiles test at the end does without the
// fixture and checks the boxes painted in its window.
struct TradingTables {
  testing::HeadlessGui gui{ImVec2(1280, 800)};
  kit::ManualClock clock;
  PaperTrading paper;
  const ui::ThemeColors theme = ui::default_theme();
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  ui::Language lang = ui::Language::English;
  // Read on each draw, so a test can narrow the window between two frames.
  float width = 900;
  // Grows over all draws and is not cleared, so a request raised twice shows as two entries.
  std::vector<panels::ModifyOrderQuantity> quantity_changes;

  TradingTables() {
    // The whole account is replaced here, so its clock has to be set afterwards or the assignment
    // would drop it.
    paper.account = trading::new_sim_account(1e9);
    paper.account.clock = &clock;
    services.clock = &clock;
    services.trading = &paper;
    for (const char* sym : {"AAAUSDT", "BBBUSDT", "CCCUSDT"}) {
      // With the price at 100, the first order of each symbol fills into a position of 2, while
      // the limit buy at 90 stays below the market and keeps working. The tests count on the
      // result: three positions and three working orders of 1.5.
      trading::on_price_tick(paper.account, sym, 100.0);
      EXPECT_TRUE(trading::submit_order(paper.account, trading::new_order(sym, trading::Side::Buy, 2.0, &clock)));
      trading::SimOrder o = trading::new_order(sym, trading::Side::Buy, 1.5, &clock);
      o.order_type = trading::OrderType::Limit;
      o.price = 90.0;
      EXPECT_TRUE(trading::submit_order(paper.account, o));
    }
  }
  // Runs exactly one frame with the panel at index 0 of its kind; tests look up its state under
  // that same id.
  void draw(docking::PanelKind kind, void (*body)(panels::PanelContext&)) {
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(width, 600));
      ImGui::Begin("tables");
      panels::PanelContext ctx{{kind, 0}, theme, lang, services, states, sink};
      body(ctx);
      ImGui::End();
    });
    // The requests are collected but not applied, so the order in the account keeps its old
    // quantity after an edit.
    for (const panels::ModifyOrderQuantity& m : sink.take<panels::ModifyOrderQuantity>()) quantity_changes.push_back(m);
    (void)sink.untaken();
  }
  // The top-left corner of a child window whose name holds `part`.
  static ImVec2 child_origin(const char* part) {
    // ImGui builds a child window's full name from its parent's name, its own and an id, hence the
    // search for a part. The first match wins, so `part` must be specific enough.
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string_view(w->Name).find(part) != std::string_view::npos) return w->Pos;
    ADD_FAILURE() << "no window " << part;
    return ImVec2(0, 0);
  }
  // What the child window whose name holds `part` painted this frame, byte for byte.
  static std::string painted(const char* part) {
    // The vertices hold position, texture coordinate and colour, so a moved, recoloured or changed
    // glyph alters the bytes. The result is a copy and stays valid when later frames refill the
    // draw list.
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string_view(w->Name).find(part) != std::string_view::npos)
        return std::string(reinterpret_cast<const char*>(w->DrawList->VtxBuffer.Data),
                           w->DrawList->VtxBuffer.Size * sizeof(ImDrawVert));
    ADD_FAILURE() << "no window " << part;
    return {};
  }
  // The reference points into the closed_trades vector: adding another trade may reallocate it and
  // leave the reference dangling.
  trading::ClosedTrade& add_trade(double quantity, double net_pnl) {
    trading::ClosedTrade trade;
    trade.id = trading::Uuid::v4();
    trade.symbol = "AAAUSDT";
    trade.quantity = quantity;
    trade.net_pnl = net_pnl;
    trade.exit_time = trading::now_unix_ms(&clock);
    paper.account.closed_trades.push_back(trade);
    return paper.account.closed_trades.back();
  }
  // Each call draws a frame first, so the table returned already reflects any change made before
  // the call.
  const PositionsTable& positions() {
    draw(docking::PanelKind::Positions, draw_positions_panel);
    return states.get<PositionsPanelState>({docking::PanelKind::Positions, 0}).table;
  }
};

TEST(TradingTables, PositionsTableFollowsEveryShownChange) {
  TradingTables t;
  // Stops the test here if rows are missing, since the checks below index them directly.
  ASSERT_EQ(t.positions().rows.size(), 3u);
  ASSERT_EQ(t.positions().texts[1].full[4], ui::format_order_price(100.0));
  // The total at width 900, copied now because the table itself is refitted later.
  const float wide = t.positions().fit.total();
  struct Case {
    const char* what;
    std::function<void(TradingTables&)> change;
    std::function<void(const PositionsTable&)> check;
  };
  // The cases share one fixture and run in this order, so their changes add up. The quantity case
  // needs the third position and must come before the case that removes it.
  const Case cases[] = {
      {"price tick", [](TradingTables& x) { trading::on_price_tick(x.paper.account, "BBBUSDT", 123.25); },
       [](const PositionsTable& tb) { EXPECT_EQ(tb.texts[1].full[4], ui::format_order_price(123.25)); }},
      {"quantity", [](TradingTables& x) { x.paper.account.positions[2].quantity = 7.5; },
       [](const PositionsTable& tb) { EXPECT_EQ(tb.texts[2].full[2], ui::format_number_trimmed(7.5)); }},
      {"commission", [](TradingTables& x) { x.paper.account.positions[0].commission = 1.25; },
       [](const PositionsTable& tb) { EXPECT_EQ(tb.texts[0].full[8], "-$1.25"); }},
      {"side", [](TradingTables& x) { x.paper.account.positions[0].side = trading::Side::Sell; },
       [](const PositionsTable& tb) { EXPECT_EQ(tb.texts[0].full[1], "Short"); }},
      {"a position gone", [](TradingTables& x) { x.paper.account.positions.pop_back(); },
       [](const PositionsTable& tb) { EXPECT_EQ(tb.rows.size(), 2u); }},
      {"narrower window", [](TradingTables& x) { x.width = 300; },
       [wide](const PositionsTable& tb) { EXPECT_LT(tb.fit.total(), wide); }},
  };
  // A single draw follows each change: the table has to pick it up in that very frame.
  for (const Case& c : cases) {
    c.change(t);
    c.check(t.positions());
  }
}

TEST(TradingTables, WorkingOrderRowsStartFromTheOrderAndGoWithIt) {
  TradingTables t;
  const docking::PanelId id{docking::PanelKind::WorkingOrders, 0};
  t.draw(id.kind, draw_working_orders_panel);
  ASSERT_EQ(t.states.get<WorkingOrdersState>(id).rows.size(), 3u);
  const trading::SimOrder& first = *std::find_if(t.paper.account.orders.begin(), t.paper.account.orders.end(),
                                                 [](const trading::SimOrder& o) { return o.working(); });
  // A copy, because the row is expected to leave the map once its order is cancelled.
  const WorkingOrderRowEdits row = t.states.get<WorkingOrdersState>(id).rows.at(first.id);
  EXPECT_EQ(row.quantity_text, "1.5");
  EXPECT_EQ(row.price_text, working_order_price_text(90.0));
  EXPECT_FALSE(row.bracket.open);
  // The id is copied before the cancel, as `first` refers into the account's own order list.
  const trading::Uuid gone = first.id;
  ASSERT_TRUE(trading::cancel_order(t.paper.account, gone));
  t.draw(id.kind, draw_working_orders_panel);
  const WorkingOrdersState& after = t.states.get<WorkingOrdersState>(id);
  EXPECT_EQ(after.rows.size(), 2u);
  // Together with the count this shows that the cancelled order's row went and the other two
  // stayed.
  EXPECT_FALSE(after.rows.contains(gone));
}

TEST(TradingTables, WorkingOrderFieldsFollowTheOrderAndEditInPlace) {
  TradingTables t;
  const docking::PanelId id{docking::PanelKind::WorkingOrders, 0};
  t.draw(id.kind, draw_working_orders_panel);
  trading::SimOrder& first = *std::find_if(t.paper.account.orders.begin(), t.paper.account.orders.end(),
                                           [](const trading::SimOrder& o) { return o.working(); });
  // The order changes after its row's texts were made.
  first.quantity = 4;
  // Written straight into the order, with no call that could tell the panel, so it must compare
  // the figures itself.
  first.price = 95.5;
  t.draw(id.kind, draw_working_orders_panel);
  t.draw(id.kind, draw_working_orders_panel);
  const WorkingOrderRowEdits& row = t.states.get<WorkingOrdersState>(id).rows.at(first.id);
  EXPECT_EQ(row.quantity_text, ui::format_number_trimmed(4));
  EXPECT_EQ(row.price_text, working_order_price_text(95.5));

  // The mouse was nowhere near: a click on the first row's quantity field still edits it in place.
  const ImVec2 rows = TradingTables::child_origin("wo_rows");
  // The terms add up to 252 pixels right of the rows' corner and 11 down, a point inside the first
  // row's quantity field. A change to the row layout has to be carried over here.
  const ImVec2 quantity_field(rows.x + 78 + 50 + 56 + 8 + 60, rows.y + 11);
  auto frame = [&] { t.draw(id.kind, draw_working_orders_panel); };
  t.gui.mouse_move(quantity_field);
  // Press and release fall in separate frames so that ImGui sees a full click, and the text is
  // typed only after that.
  t.gui.mouse_button(0, true);
  frame();
  t.gui.mouse_button(0, false);
  frame();
  t.gui.type_text("2");
  frame();
  t.gui.key(ImGuiKey_Enter, true);
  frame();
  t.gui.key(ImGuiKey_Enter, false);
  frame();
  // One more quiet frame, so that an edit sent again after Enter would show up in the count below.
  frame();
  ASSERT_EQ(t.quantity_changes.size(), 1u);
  EXPECT_EQ(t.quantity_changes[0].id, first.id);
  EXPECT_EQ(t.quantity_changes[0].quantity, std::stod(ui::format_number_trimmed(4) + "2"));  // typed at the end
}

TEST(TradingTables, HistoryRowTextsFollowTheTrade) {
  TradingTables t;
  trading::ClosedTrade& trade = t.add_trade(2, 20);
  trade.entry_price = 100;
  trade.exit_price = 110;
  const docking::PanelId id{docking::PanelKind::History, 0};
  // Every call draws a frame before reading, so each expectation checks freshly drawn texts.
  auto cells = [&] {
    t.draw(id.kind, draw_history_panel);
    return t.states.get<HistoryPanelState>(id).row_texts.at(0).cells;
  };
  EXPECT_EQ(cells()[6], "+$20.00");
  // add_trade sets no sl_price, so the cell holds a placeholder; it must give way to the formatted
  // price once 95 is set below.
  EXPECT_EQ(cells()[3], "\xE2\x80\x94");
  t.paper.account.closed_trades[0].net_pnl = -5;
  t.paper.account.closed_trades[0].sl_price = 95.0;
  EXPECT_EQ(cells()[6], "-$5.00");
  EXPECT_EQ(cells()[3], ui::format_order_price(95.0));
}

TEST(TradingTables, KeptRowsPaintAsBuiltAndRepaintWhenAShownFigureChanges) {
  struct Case {
    docking::PanelKind kind;
    void (*body)(panels::PanelContext&);
    const char* rows;
    // The lambdas spell out their reference return type. Without it they would return a copy, and
    // the reference handed out here would point to a destroyed temporary.
    std::function<const KeptRowsPaint&(TradingTables&)> kept;
    std::function<void(TradingTables&)> change;
  };
  const Case cases[] = {
      {docking::PanelKind::Positions, draw_positions_panel, "positions_rows",
       [](TradingTables& t) -> const KeptRowsPaint& {
         return t.states.get<PositionsPanelState>({docking::PanelKind::Positions, 0}).rows_paint;
       },
       [](TradingTables& t) { trading::on_price_tick(t.paper.account, "BBBUSDT", 101.25); }},
      {docking::PanelKind::WorkingOrders, draw_working_orders_panel, "wo_rows",
       [](TradingTables& t) -> const KeptRowsPaint& {
         return t.states.get<WorkingOrdersState>({docking::PanelKind::WorkingOrders, 0}).rows_paint;
       },
       [](TradingTables& t) {
         // Moves every working order from 90 to 91.5, so each row has a price to repaint.
         for (trading::SimOrder& o : t.paper.account.orders)
           if (o.working()) o.price = 91.5;
       }},
      {docking::PanelKind::History, draw_history_panel, "history_rows",
       [](TradingTables& t) -> const KeptRowsPaint& {
         return t.states.get<HistoryPanelState>({docking::PanelKind::History, 0}).rows_paint;
       },
       [](TradingTables& t) { t.paper.account.closed_trades[0].net_pnl = -7.5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    TradingTables t;
    // Gives the history table its only row, which its change step then edits by index 0. The other
    // two tables don't depend on it.
    t.add_trade(1, 12);
    // Rows built and kept, then a frame where nothing changed copies them.
    for (int i = 0; i < 3; ++i) t.draw(c.kind, c.body);
    const std::string built = TradingTables::painted(c.rows);
    // Proves that the rows really are kept. Without it the comparison below could pass merely
    // because two builds came out alike.
    ASSERT_TRUE(c.kept(t).kept);
    t.draw(c.kind, c.body);
    EXPECT_EQ(TradingTables::painted(c.rows), built);
    // A changed figure paints anew, and that paint is what the next quiet frame shows (an idle
    // order field takes the order's figure at the end of the frame that saw it change).
    c.change(t);
    t.draw(c.kind, c.body);
    t.draw(c.kind, c.body);
    const std::string changed = TradingTables::painted(c.rows);
    // Guards the comparison after it: if the change painted nothing new, a stale copy would pass
    // as well.
    EXPECT_NE(changed, built);
    t.draw(c.kind, c.body);
    EXPECT_EQ(TradingTables::painted(c.rows), changed);
    // Under the mouse the rows are built every frame (hover and clicks), and kept again after.
    const ImVec2 rows = TradingTables::child_origin(c.rows);
    // A point inside the first row, so the hover reaches the rows and not just the window.
    t.gui.mouse_move(ImVec2(rows.x + 40, rows.y + 10));
    t.draw(c.kind, c.body);
    EXPECT_FALSE(c.kept(t).kept);
    t.gui.mouse_move(ImVec2(-100, -100));
    // The first frame without the hover builds the rows again and the second can copy them; the
    // paint must match the one from before the mouse came.
    t.draw(c.kind, c.body);
    t.draw(c.kind, c.body);
    EXPECT_EQ(TradingTables::painted(c.rows), changed);
  }
}

// The summary tiles wrap in reading order: left to right, each line from its left edge, and in
// Arabic right to left, each line from its right edge.
TEST(AccountTiles, FlowInTheLanguagesReadingDirection) {
  const ui::ThemeColors theme = ui::default_theme();
  trading::SimAccount account;
  const AccountFigures figures;
  for (ui::Language lang : {ui::Language::English, ui::Language::Arabic})
    for (float width : {1280.0f, 420.0f}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(lang) << " at " << width);
      korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
      ImGuiWindow* window = nullptr;
      gui.run_frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 800));
        ImGui::Begin("tiles", nullptr, ImGuiWindowFlags_NoTitleBar);
        account_summary_tiles(theme, lang, account, figures);
        // The current window can only be asked for between Begin and End, so the pointer is taken
        // here and used after the frame.
        window = ImGui::GetCurrentWindow();
        ImGui::End();
      });
      // The work rectangle excludes the window padding, so its sides are where the first tile of a
      // line should touch.
      const float left = window->WorkRect.Min.x, right = window->WorkRect.Max.x;
      std::map<float, std::vector<ImVec4>> lines;  // by top
      // Boxes are min x, min y, max x, max y. Those taller than 40 in the tile colour count as
      // tiles and are grouped by exact top, keeping paint order within a line, so front() is the
      // tile painted first.
      for (const ImVec4& b : korvane::testing::filled_boxes(*window->DrawList, ui::im(theme.bg2)))
        if (b.w - b.y > 40) lines[b.y].push_back(b);
      std::size_t tiles = 0;
      for (const auto& [top, line] : lines) {
        tiles += line.size();
        const bool arabic = lang == ui::Language::Arabic;
        if (arabic)
          EXPECT_NEAR(line.front().z, right, 1.0f) << "the line's first tile is not at its right edge";
        else
          EXPECT_NEAR(line.front().x, left, 1.0f);
        // Each tile must start right of the one before it in English, and must not in Arabic.
        for (std::size_t k = 1; k < line.size(); ++k)
          EXPECT_EQ(line[k].x > line[k - 1].x, !arabic) << "tile " << k << " of the line at " << top;
      }
      EXPECT_EQ(tiles, 6u);
      // At 1280 all six tiles must share one line, and at 420 they must take at least two.
      EXPECT_EQ(lines.size() > 1, width < 1000) << "a narrow panel wraps the tiles";
    }
}

}  // namespace
}  // namespace korvane::windows
