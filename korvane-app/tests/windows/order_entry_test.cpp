// The order forms headless: typed entries become order requests or refusals; nothing reaches
// the account from a window.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/order_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/order_entry/order_entry_form.h"
#include "korvane-app/windows/order_entry/order_entry_panel.h"
#include "korvane-app/windows/order_ticket/order_ticket_panel.h"
#include "korvane-app/windows/order_ticket/order_ticket_state.h"
#include "korvane-app/windows/quick_trade/quick_trade_panel.h"
#include "korvane-app/windows/trading/symbol_picker_popup.h"
#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/market/suggested_symbols.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

using trading::OrderType;
using trading::Side;

// The form tests pass this id in, and the panel fixture also keys its window state and the broker
// double's reply with it, so a reply stored under it reaches the form that sent the order.
const docking::PanelId kEntry{docking::PanelKind::OrderEntry, 0};

TEST(OrderEntryForm, BadNumbersAreRefusedWithTheirMessage) {
  // Quantity first, then the limit price of a Limit order: each bad text refused, none sent.
  const char* bad[] = {"", "  ", "abc", "0", "-1", "1,5", "1e400", "1e20", "0.00000000001", "nan", "inf", "1.2.3"};
  // A text is tried twice on a fresh form, first as the quantity and then as the limit price, so
  // both fields are held to the same number rules.
  for (const char* text : bad) {
    OrderEntryForm f;
    f.quantity = text;
    auto r = entry_form_placement(f, kEntry, 1);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), "Enter a positive quantity.") << text;
    // A good quantity lets the check go on to the limit price; with the bad one left in, the
    // quantity message would come first and hide it.
    f.quantity = "0.5";
    f.form_order_type = FormOrderType::Limit;
    f.limit_price = text;
    r = entry_form_placement(f, kEntry, 1);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), "Enter a valid limit price.") << text;
  }
  // Blanks around the number, an exponent and a plus sign are accepted. The smallest good value
  // here is ten times the smallest one refused above, so the lower bound lies between the two.
  for (const char* good : {"1.5", " 2 ", "1e3", "+3", "0.0000000001"}) EXPECT_TRUE(read_positive(good)) << good;
}

// One field is mended at a time and the next message is read, which fixes the order of the checks:
// take-profit, stop-loss, then limit price.
TEST(OrderEntryForm, ChecksRunInOrderAndBuildTheOrder) {
  OrderEntryForm f;
  f.quantity = "2";
  f.bracket = true;
  f.form_order_type = FormOrderType::Limit;
  // The bad limit price is there from the start. The two bracket messages appear before it is
  // complained about, which shows that the bracket is checked first.
  f.limit_price = "x";
  EXPECT_EQ(entry_form_placement(f, kEntry, 1).error(), "Bracket: enter a take-profit price.");
  f.take_profit_price = "120";
  EXPECT_EQ(entry_form_placement(f, kEntry, 1).error(), "Bracket: enter a stop-loss price.");
  f.stop_loss_price = "90";
  EXPECT_EQ(entry_form_placement(f, kEntry, 1).error(), "Enter a valid limit price.");
  f.limit_price = "100";
  f.time_in_force = trading::TimeInForce::Ioc;
  f.note = "breakout retest";
  // The sequence number differs from the 1 used above, so the check below proves that it is
  // carried into the request.
  auto r = entry_form_placement(f, kEntry, 7);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->seq, 7u);
  EXPECT_EQ(r->entry.order_type, OrderType::Limit);
  EXPECT_EQ(r->entry.price, 100.0);
  EXPECT_EQ(r->entry.time_in_force, trading::TimeInForce::Ioc);
  ASSERT_EQ(r->children.size(), 2u);
  EXPECT_EQ(r->children[0].price, 120.0);      // take-profit first
  EXPECT_EQ(r->children[1].stop_price, 90.0);  // then stop-loss
  EXPECT_EQ(r->children[0].side, Side::Sell);
  for (const trading::SimOrder* o : {&r->entry, &r->children[0], &r->children[1]})
    EXPECT_EQ(o->note, "breakout retest");  // each order of the bracket carries the note

  OrderEntryForm s;
  s.quantity = "1";
  s.form_order_type = FormOrderType::StopLimit;
  EXPECT_EQ(entry_form_placement(s, kEntry, 1).error(), "Enter a valid stop price.");
  s.form_order_type = FormOrderType::Trailing;
  // A trailing order passes with no price typed: the form's own starting trail is enough and
  // becomes a fraction, 0.01 for one percent.
  auto t = entry_form_placement(s, kEntry, 1);
  ASSERT_TRUE(t);
  EXPECT_DOUBLE_EQ(*t->entry.trail_fraction, 0.01);
  // A price of zero gives a quantity of zero instead of a division by it.
  EXPECT_EQ(size_percent_quantity(50, 100000, 0), "0.000000");
  // 10 percent of 100000 is 10000, and 10000 / 50000 is 0.2, written with six decimals.
  EXPECT_EQ(size_percent_quantity(10, 100000, 50000), "0.200000");
}

TEST(OrderEntryForm, ReplyClearsOnlyAfterAcceptance) {
  OrderEntryForm f;
  f.quantity = "1";
  f.note = "n";
  f.limit_price = "5";
  f.size_percent = 25;
  // A refusal sets the message and leaves the typed texts, so the user can correct the order and
  // send it again.
  apply_entry_reply(f, trading::SimError::InsufficientFunds);
  EXPECT_EQ(f.status_message, "Rejected: insufficient funds.");
  EXPECT_EQ(f.quantity, "1");
  // An empty optional means the order was accepted. Quantity, note, size percentage and message
  // are cleared, while the limit price stays for the next order.
  apply_entry_reply(f, std::nullopt);
  EXPECT_FALSE(f.status_message);
  EXPECT_TRUE(f.quantity.empty());
  EXPECT_TRUE(f.note.empty());
  EXPECT_FALSE(f.size_percent);
  EXPECT_EQ(f.limit_price, "5");
}

TEST(QuickTrade, LimitTypoIsRefusedNotFilledAtTheQuote) {
  // The last two numbers are the bid, 99.9, and the ask, 100.1, as the Sell and Buy prices below
  // show.
  PanelQuote q{"BTC", 100.0, 0.0, 99.9, 100.1};
  QuickTradeState st;
  st.quantity_text = "1";
  st.limit_mode = true;
  // A text that is not a positive number must stop the order. Falling back to the quote would
  // trade at a price the user did not type, and "1,000" must not be read as 1.
  for (const char* typo : {"abc", "0", "-5", "1,000"}) {
    st.limit_price_text = typo;
    auto r = quick_trade_placement(st, q, Side::Buy, {docking::PanelKind::QuickTrade, 0}, 1);
    ASSERT_FALSE(r) << typo;
    EXPECT_EQ(r.error(), "Enter a valid limit price.");
  }
  st.limit_price_text = "";  // empty: the side's quote
  // With the field empty, a Buy takes the ask and a Sell takes the bid.
  auto buy = quick_trade_placement(st, q, Side::Buy, {docking::PanelKind::QuickTrade, 0}, 1);
  ASSERT_TRUE(buy);
  EXPECT_EQ(buy->entry.price, 100.1);
  auto sell = quick_trade_placement(st, q, Side::Sell, {docking::PanelKind::QuickTrade, 0}, 1);
  EXPECT_EQ(sell->entry.price, 99.9);
  // Only the symbol is given, so there is no price to fall back on. Limit mode then asks for a
  // price, while market mode below asks the user to wait for a quote.
  PanelQuote none{"BTC"};
  EXPECT_EQ(quick_trade_placement(st, none, Side::Buy, {}, 1).error(), "Enter a limit price.");
  st.limit_mode = false;
  EXPECT_EQ(quick_trade_placement(st, none, Side::Buy, {}, 1).error(),
            "No live price yet \xE2\x80\x94 wait for the first quote.");
  // The full quote is used again here, so the quantity is the only thing left to refuse.
  st.quantity_text = "-1";
  EXPECT_EQ(quick_trade_placement(st, q, Side::Buy, {}, 1).error(), "Enter a positive quantity.");
}

TEST(OrderTicket, DayStaysDayAndChildrenPointAtEachOther) {
  OrderTicketState st;
  TicketQuote q;
  q.symbol = "ETH";
  q.last = 2000;
  q.bid = 1999;
  q.ask = 2001;
  st.quantity_text = "1";
  st.side_choice = Side::Sell;
  st.tif_choice = TicketTimeInForce::Day;
  st.take_profit_on = true;
  // The entry is still a market order, so this message is about the take-profit child, which is a
  // limit order and has no price yet.
  EXPECT_EQ(ticket_placement(st, q, {}, 1).error(), "Enter a limit price.");
  // For a Sell near 2000 the profit side lies below, at 1900, and the loss side above, at 2100.
  // Both children therefore get prices on the opposite sides from those of a Buy.
  st.take_profit_text = "1900";
  st.stop_loss_on = true;
  st.stop_loss_text = "2100";
  auto r = ticket_placement(st, q, {}, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->entry.time_in_force, trading::TimeInForce::Day);
  ASSERT_EQ(r->children.size(), 2u);
  EXPECT_EQ(r->children[0].side, Side::Buy);
  EXPECT_EQ(r->children[0].order_type, OrderType::Limit);
  EXPECT_EQ(r->children[1].order_type, OrderType::Stop);
  // The children hang on the entry by its id, and the take-profit starts inactive. Each child
  // lists exactly one id, that of the other child.
  EXPECT_EQ(r->children[0].parent_id, r->entry.id);
  EXPECT_FALSE(r->children[0].active);
  EXPECT_EQ(r->children[0].oco_ids, std::vector{r->children[1].id});
  EXPECT_EQ(r->children[1].oco_ids, std::vector{r->children[0].id});
  st.type_choice = TicketOrderType::Limit;
  st.limit_price_text = "19o0";  // typo: refused, never the bid
  EXPECT_EQ(ticket_placement(st, q, {}, 1).error(), "Enter a valid limit price.");
  st.limit_price_text = "";
  // An empty limit price is not a typo: the Sell takes the bid, 1999.
  EXPECT_EQ(ticket_placement(st, q, {}, 1)->entry.price, 1999.0);
  st.type_choice = TicketOrderType::Stop;
  // A stop has no such fallback. An empty trigger is refused even though the quote is complete.
  EXPECT_EQ(ticket_placement(st, q, {}, 1).error(), "Enter a stop trigger price.");
  // The prices are passed as last, bid and ask. With no trigger typed, the reference for a Sell is
  // the bid, 1999.
  EXPECT_EQ(ticket_reference_price(st, 2000, 1999, 2001), 1999.0);
}

TEST(TradingFormat, WorkingOrderLinesAndMoney) {
  trading::SimAccount a = trading::new_sim_account(1000);
  trading::SimOrder o = trading::new_order("BTCUSDT", Side::Buy, 0.5);
  o.order_type = OrderType::Limit;
  o.price = 650;
  o.status = trading::OrderStatus::Open;
  a.orders.push_back(o);
  // This order keeps the type and status that new_order gives it, which is where "MKT", "market"
  // and "[Pending]" in the second line come from.
  trading::SimOrder m = trading::new_order("ETH", Side::Sell, 1);
  a.orders.push_back(m);
  // The lines are copied out, because the object that made them is gone at the end of this
  // statement.
  const auto lines = KeptWorkingOrderLines{}.update(a);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "B   LMT BTCUSDT  0.5000  @ 650.00            [Open]");
  EXPECT_EQ(lines[1].text, "S   MKT ETH   1.0000  market              [Pending]");
  // An amount that rounds to zero cents is shown without a sign; the two below carry theirs in
  // front of the currency mark.
  EXPECT_EQ(signed_money(0.004), "$0.00");
  EXPECT_EQ(signed_money(-2.5), "-$2.50");
  EXPECT_EQ(signed_money(2.5), "+$2.50");
}

// The kept lines equal fresh ones after each kind of change to the orders.
TEST(TradingFormat, KeptWorkingOrderLinesFollowEveryChange) {
  // The three orders differ in symbol, quantity and price, so a line kept for the wrong order
  // would not match the fresh one.
  trading::SimAccount a = trading::new_sim_account(1000);
  for (int i = 0; i < 3; ++i) {
    trading::SimOrder o = trading::new_order("SYM" + std::to_string(i), Side::Buy, 1.0 + i);
    o.order_type = OrderType::Limit;
    o.price = 100.0 + i;
    a.orders.push_back(o);
  }
  // One object lives through the whole test and sees each change in turn, while the lines it is
  // compared with come from a new object that has nothing kept.
  KeptWorkingOrderLines kept;
  const auto same_as_fresh = [&](const char* step) {
    SCOPED_TRACE(step);
    const auto& lines = kept.update(a);
    const auto fresh = KeptWorkingOrderLines{}.update(a);
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
    // lambda, so the later steps still run.
    ASSERT_EQ(lines.size(), fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      EXPECT_EQ(lines[i].id, fresh[i].id);
      EXPECT_EQ(lines[i].text, fresh[i].text);
    }
  };
  same_as_fresh("first");
  // Nothing has changed since the last call, so this covers the case where the kept lines can be
  // reused as they are.
  same_as_fresh("unchanged");
  a.orders[1].price = 250.5;
  same_as_fresh("price edited");
  // Two different orders change before a single update, so following just the first difference
  // would not be enough.
  a.orders[0].stop_price = 90;
  a.orders[2].quantity = 7;
  same_as_fresh("stop and quantity");
  a.orders[2].symbol = "OTHER";
  same_as_fresh("symbol");
  // A filled order is no longer a working one, so the list goes from three lines to two.
  a.orders[1].status = trading::OrderStatus::Filled;
  same_as_fresh("one filled leaves the list");
  // Removing the first order shifts the others down by one. The filled order is now at index 0 and
  // "OTHER" at index 1, so one line is left and positions no longer match the earlier ones.
  a.orders.erase(a.orders.begin());
  same_as_fresh("one removed");
  a.orders.push_back(trading::new_order("NEW", Side::Sell, 2));
  same_as_fresh("one added");
}

// ---- the order ticket's bodies drawn headless ----

class TicketBodies : public ::testing::Test {
 protected:
  // Declared first, so the ImGui context exists before SetUp styles it and outlives the members
  // below.
  korvane::testing::HeadlessGui gui{ImVec2(520, 600)};
  ui::ThemeColors theme = ui::default_theme();
  // Kept between the draws of a test: a choice set here shows in the next draw.
  OrderTicketState st;
  TicketQuote q{.symbol = "BTCUSDT", .last = 100, .bid = 99.5, .ask = 100.5, .tick_size = 0.5};

  // The terminal's own style: its item spacing is not the gaps the bodies keep.
  void SetUp() override { ui::apply_theme_style(theme, gui.ctx()); }

  // Draws `body` in a window `width` wide at the origin; the cursor's y after it.
  float draw(float width, const std::function<void()>& body) {
    float end = 0;
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(width, 600));
      ImGui::Begin("ticket", nullptr, ImGuiWindowFlags_NoTitleBar);
      body();
      // Read before End, while the ticket is still the current window; afterwards the cursor would
      // belong to another one.
      end = ImGui::GetCursorPosY();
      ImGui::End();
    });
    return end;
  }
  // Reads the boxes from the window's draw list, which holds the latest frame. Call it after draw,
  // and keep a copy of the result if another draw follows.
  static std::vector<ImRect> fills(ui::Color fill) {
    std::vector<ImRect> out;
    for (const ImVec4& b : korvane::testing::filled_boxes(*ImGui::FindWindowByName("ticket")->DrawList, ui::im(fill)))
      out.emplace_back(b);
    return out;
  }
  // The quantity presets and quick-fill buttons: the 44 x 20 bg3 boxes.
  std::vector<ImRect> small_buttons() const {
    std::vector<ImRect> out;
    // Type buttons and check boxes share this colour, so size tells the small buttons apart, with
    // 1.5 points of leeway.
    for (const ImRect& r : fills(theme.bg3))
      if (std::abs(r.GetWidth() - 44) <= 1.5f && std::abs(r.GetHeight() - 20) <= 1.5f) out.push_back(r);
    return out;
  }
};

TEST_F(TicketBodies, PresetsWrapInANarrowTicketAndThePriceFieldStandsEightBelowThem) {
  draw(170, [&] { ticket_order_body(theme, st, q, ui::Language::English, 100); });
  const auto narrow = small_buttons();
  // The right end of the content area while the window is 170 wide. The last check of this test
  // uses it again, after the window has gone back to that width.
  const float edge = ImGui::FindWindowByName("ticket")->WorkRect.Max.x;
  // A market order has no price field, so the four presets are the only small buttons here.
  ASSERT_EQ(narrow.size(), 4u);
  for (const ImRect& r : fills(theme.bg3)) EXPECT_LE(r.Max.x, edge) << "a type button runs past the window's edge";
  for (const ImRect& r : narrow) EXPECT_LE(r.Max.x, edge) << "a preset runs past the window's edge";
  // Three buttons take 3 x 44 = 132 points plus gaps. Four would need 176 before any gap, more
  // than the 170 of the whole window.
  EXPECT_EQ(narrow[0].Min.y, narrow[2].Min.y) << "three fit on the first line";
  EXPECT_GT(narrow[3].Min.y, narrow[2].Max.y) << "the fourth starts the next line";

  // In a wide ticket the three type buttons share one line, and the presets too.
  draw(520, [&] { ticket_order_body(theme, st, q, ui::Language::English, 100); });
  const auto types = fills(theme.bg3);  // Limit and Stop; Market is the chosen one
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(types[0].Min.y, types[1].Min.y) << "Stop wrapped under Limit";
  EXPECT_EQ(small_buttons().at(0).Min.y, small_buttons().at(3).Min.y);

  // The limit field's label starts 8 points under the presets.
  const float presets_bottom = small_buttons().at(0).Max.y + 0.5f;
  std::string price = "100";
  // Draws the price field alone to learn its height. The cursor starts at 0, so the returned y is
  // that height, including the quick-fill row and the spacing after it.
  const float field = draw(520, [&] {
    ImGui::SetCursorPosY(0);
    ui::labelled_text_input(theme, "Limit price", price, q.last, q.bid, q.ask, ui::Language::English);
  });
  st.type_choice = TicketOrderType::Limit;
  st.limit_price_text = "100";
  const float end = draw(520, [&] { ticket_order_body(theme, st, q, ui::Language::English, 100); });
  // The full body's end less the field's height is the y where the field begins, and taking off
  // the presets' bottom leaves the gap. Cursor and box positions can be mixed because the window
  // stands at the origin.
  EXPECT_NEAR(end - field - presets_bottom, 8.0f, 0.01f);

  // The quick-fill buttons under the price field wrap too.
  draw(170, [&] { ticket_order_body(theme, st, q, ui::Language::English, 100); });
  const auto limit = small_buttons();
  // The four presets and the four quick-fill buttons have the same size and colour, so both rows
  // are counted together.
  ASSERT_EQ(limit.size(), 8u);
  for (const ImRect& r : limit) EXPECT_LE(r.Max.x, edge) << "a button runs past the window's edge";
}

TEST_F(TicketBodies, TheStopLossRowStandsFourBelowTheTakeProfitRow) {
  std::string text;
  bool on = false;
  // The height of one row drawn alone from y 0. ImGui moves the cursor on by the item spacing
  // after the row, and that part is taken off again.
  const float row = draw(520,
                         [&] {
                           ImGui::SetCursorPosY(0);
                           ui::toggle_with_input_row(theme, "Take profit", on, text, "0.00", q.last, q.tick_size,
                                                     ui::Language::English);
                         }) -
                    ImGui::GetStyle().ItemSpacing.y;
  draw(520, [&] { ticket_risk_body(theme, st, q, ui::Language::English); });
  // The two check boxes, unticked: 16 x 16 in bg3.
  std::vector<ImRect> boxes;
  for (const ImRect& r : fills(theme.bg3))
    if (std::abs(r.GetWidth() - 16) <= 1.5f && std::abs(r.GetHeight() - 16) <= 1.5f) boxes.push_back(r);
  ASSERT_EQ(boxes.size(), 2u);
  // From the top of one box to the top of the next is one row's height plus the gap, so what
  // remains beyond the row is the 4 points.
  EXPECT_EQ(boxes[1].Min.y - boxes[0].Min.y, row + 4.0f);
}

// The ticket lays its sections out with an item spacing of 8; the quick-fill row still stands
// 4 points under the price field, in English and in Arabic (whose spacing is larger).
TEST_F(TicketBodies, TheQuickFillRowStandsFourBelowThePriceField) {
  for (const ui::Language lang : {ui::Language::English, ui::Language::Arabic}) {
    // Styles the context anew for the language, so the second pass does not run with the English
    // spacing.
    ui::apply_theme_style(theme, lang, gui.ctx());
    std::string price = "100";
    ImU32 field_fill = 0;
    draw(520, [&] {
      // The field's colour is read inside the frame from the style in force, and serves to find
      // its box once the frame is done.
      field_fill = ImGui::GetColorU32(ImGuiCol_FrameBg);
      // Stands in for the spacing the ticket sets around its sections. If the field took its inner
      // gap from the style, the quick-fill row would stand 8 points down instead of 4.
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
      ui::labelled_text_input(theme, "Limit price", price, q.last, q.bid, q.ask, lang);
      ImGui::PopStyleVar();
    });
    const auto field = korvane::testing::filled_boxes(*ImGui::FindWindowByName("ticket")->DrawList, field_fill);
    const auto quick = small_buttons();
    ASSERT_EQ(field.size(), 1u) << static_cast<int>(lang);
    ASSERT_EQ(quick.size(), 4u) << static_cast<int>(lang);
    // The w of a box is its bottom edge, so this is the distance from the field's bottom to the
    // top of the first button.
    EXPECT_NEAR(quick[0].Min.y - field[0].w, 4.0f, 0.01f) << static_cast<int>(lang);
  }
}

// ---- the Order Entry panel drawn headless ----

class OrderEntryPanel : public ::testing::Test {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(520, 900)};
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  PaperTrading paper;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;

  // The services hold pointers to the fixture's members, which live as long as the test. Only the
  // clock and the trading double are set.
  void SetUp() override {
    services.clock = &clock;
    services.trading = &paper;
  }
  // Draws the Order Entry panel by default. Another panel can be passed with its own id, and a
  // separate set of window states makes it start as if newly opened.
  void draw(void (*body)(panels::PanelContext&) = draw_order_entry_panel, docking::PanelId id = kEntry,
            panels::WindowStates* in = nullptr) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("test");
    // The context is built anew for each frame; what must last between frames is in the window
    // states and the request sink.
    panels::PanelContext ctx{id, theme, ui::Language::English, services, in ? *in : states, sink};
    body(ctx);
    ImGui::End();
  }
  // Where the place button is: scanned top to bottom at the window's middle.
  std::optional<ImVec2> place_button() {
    const ImGuiID window = ImHashStr("test");
    // Builds the button's id as ImGui does, each name hashed with its parent's id as the seed:
    // window, "order_entry", the label, then "##hit". A change to this nesting in the panel must
    // be repeated here, or the scan finds nothing.
    const ImGuiID id = ImHashStr("##hit", 0, ImHashStr(place_label().c_str(), 0, ImHashStr("order_entry", 0, window)));
    for (float y = 2; y < 900; y += 6) {
      gui.mouse_move(ImVec2(260, y));
      // ImGui works out what is hovered while drawing, so the mouse position counts only after a
      // frame has run.
      gui.run_frame([&] { draw(); });
      if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(260, y);
    }
    return std::nullopt;
  }
  // Must match the panel's own label to the letter, the double spaces included, because the label
  // is part of the id. It depends on side, order type and symbol, so it is built again for each
  // search.
  std::string place_label() {
    const OrderEntryForm& f = states.get<OrderEntryForm>(kEntry);
    return std::string(f.side == Side::Buy ? "BUY" : "SELL") + "  " +
           std::string(form_order_type_label(f.form_order_type)) + "  " + f.symbol + "##place";
  }
};

TEST_F(OrderEntryPanel, PlaceShowsRefusalsAndRaisesOneRequest) {
  gui.run_frame([&] { draw(); });
  // This is the object the panel itself draws from, so assigning to it stands for typing into the
  // form.
  OrderEntryForm& form = states.get<OrderEntryForm>(kEntry);
  form.quantity = "abc";
  auto at = place_button();
  ASSERT_TRUE(at);
  gui.click(*at, [&] { draw(); });
  EXPECT_EQ(form.status_message, "Enter a positive quantity.");
  EXPECT_EQ(sink.count<panels::PlaceOrder>(), 0u);

  form.quantity = "0.25";
  at = place_button();  // the status box above it moved it down
  ASSERT_TRUE(at);
  gui.click(*at, [&] { draw(); });
  ASSERT_EQ(sink.count<panels::PlaceOrder>(), 1u);
  // The number the form waits for after sending. The reply below carries the same one, which ties
  // the outcome to this order.
  const std::uint64_t seq = form.pending_seq;
  EXPECT_NE(seq, 0u);
  // The apply step's outcome comes back next frame: a refusal stays, the form keeps its texts.
  paper.replies[kEntry] = OrderReply{seq, trading::SimError::NoMarketPrice};
  gui.run_frame([&] { draw(); });
  EXPECT_EQ(form.status_message, "Rejected: no market price yet \xE2\x80\x94 waiting for feed.");
  // The refused order's text is still there, ready for another try.
  EXPECT_EQ(form.quantity, "0.25");
}

// Quick Trade starts at the terminal's default quantity (as the order book's strip does), 0.01
// without one; what the user clears or types afterwards stays.
TEST_F(OrderEntryPanel, QuickTradeStartsAtTheDefaultQuantity) {
  const docking::PanelId quick{docking::PanelKind::QuickTrade, 0};
  gui.run_frame([&] { draw(draw_quick_trade_panel, quick); });
  QuickTradeState& st = states.get<QuickTradeState>(quick);
  EXPECT_EQ(st.quantity_text, "0.01");
  // An empty field after the first frame is the user's doing. The next frame must leave it empty,
  // so the default is given once and not whenever the field is blank.
  st.quantity_text.clear();
  gui.run_frame([&] { draw(draw_quick_trade_panel, quick); });
  EXPECT_EQ(st.quantity_text, "");

  // New window states make a panel that has not been drawn yet. The first one has its starting
  // quantity already and would not show the new default.
  panels::WindowStates fresh;
  paper.default_qty = [] { return 0.05; };
  gui.run_frame([&] { draw(draw_quick_trade_panel, quick, &fresh); });
  EXPECT_EQ(fresh.get<QuickTradeState>(quick).quantity_text, "0.05");
}

TEST(SymbolPicker, CandidatesAreTheCallersThenTheSuggestionsInTableOrder) {
  const auto symbols = [](const std::vector<SymbolCandidate>& rows) {
    std::vector<std::string> out;
    for (const SymbolCandidate& r : rows) out.push_back(r.symbol);
    return out;
  };
  // Empty query: the caller's rows, upper case and without repeats, then the table from its top.
  const std::vector<std::string> own{"aapl", "AAPL", "btcusdt"};
  // A query of blanks counts as empty. The three rows passed in become two, since "aapl" and
  // "AAPL" are one symbol, and 30 suggestions bring the total to 32.
  const std::vector<SymbolCandidate> all = symbol_picker_candidates("  ", own);
  ASSERT_EQ(all.size(), 32u);
  EXPECT_EQ(symbols(all)[0], "AAPL");
  EXPECT_TRUE(all[0].tracked);
  EXPECT_EQ(all[0].category, "TRACKED");
  EXPECT_EQ(symbols(all)[1], "BTCUSDT");
  EXPECT_EQ(all[2].symbol, market::suggested_symbols()[0].symbol);
  EXPECT_EQ(all[2].name, market::suggested_symbols()[0].name);
  // Thirty suggestions: the table's first 31 but AAPL, which is the caller's.
  const std::vector<std::string> names = symbols(all);
  EXPECT_EQ(std::count(names.begin(), names.end(), "AAPL"), 1);
  EXPECT_EQ(all.back().symbol, market::suggested_symbols()[30].symbol);

  // A name matches too; a caller's symbol hides its suggestion whether the query keeps it or not
  // ("bitcoin" still finds Bitcoin Cash).
  struct Case {
    const char* query;
    std::vector<std::string> own, want;
    bool first_tracked;
  };
  // In the second case the caller's ETH does not match "ethereum" itself but still hides the
  // suggestion, so no row is left. In the last case the caller's own row matches and comes back in
  // upper case, marked as tracked.
  for (const Case& c : {Case{"ethereum", {}, {"ETH"}, false}, Case{"ethereum", {"eth"}, {}, false},
                        Case{"BITCOIN", {}, {"BTC", "BCH"}, false}, Case{"BITCOIN", {"BTC"}, {"BCH"}, false},
                        Case{"btc", {"btc"}, {"BTC"}, true}}) {
    const std::vector<SymbolCandidate> rows = symbol_picker_candidates(c.query, c.own);
    EXPECT_EQ(symbols(rows), c.want) << c.query;
    // One case expects no rows at all, so there may be no first row to look at.
    if (!rows.empty()) {
      EXPECT_EQ(rows[0].tracked, c.first_tracked) << c.query;
    }
  }

  // With 32 or more of the caller's rows, one suggestion is still added.
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("S" + std::to_string(i));
  const std::vector<SymbolCandidate> capped = symbol_picker_candidates("", many);
  // The caller's 40 rows are kept whole, beyond the usual 32, and the one suggestion makes 41.
  ASSERT_EQ(capped.size(), 41u);
  EXPECT_FALSE(capped.back().tracked);
}

// The list's section headings: upper case at 9 points in text3, in the regular face.
TEST(SymbolPicker, SectionHeadingsAreRegularNineInUpperCase) {
  korvane::testing::HeadlessGui gui{ImVec2(600, 400)};
  // The query matches the caller's ETH and some suggestions, so both headings are drawn.
  const std::vector<SymbolCandidate> list = symbol_picker_candidates("e", std::vector<std::string>{"ETH"});
  std::optional<std::string> picked;
  gui.frame(
      [&](ImDrawList*) { symbol_picker_popup(ui::default_theme(), list, 0, ui::Language::English, picked, false); });
  // The glyphs are gathered by size without the blanks, so the two headings run together into one
  // string.
  EXPECT_EQ(korvane::testing::drawn_text_by_size()[9.0f], "YOURSYMBOLSSUGGESTIONS");
  const ImFont* regular = ui::find_font(ui::FontFamily::Proportional, 9.0f);
  for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
    if (std::abs(g.size - 9.0f) < 0.25f) {
      EXPECT_EQ(g.font, regular) << static_cast<char>(g.code);
    }
}

// The list's scroll area is as tall as its headers and rows (up to 220 points): a short list with
// both sections shows every row without a scroll bar; a long one stops at 220 and scrolls.
TEST(SymbolPicker, TheListAreaFitsItsRowsUpTo220) {
  korvane::testing::HeadlessGui gui{ImVec2(600, 800)};
  ui::apply_theme_style(ui::default_theme(), gui.ctx());
  struct Case {
    const char* query;
    std::vector<std::string> own;
    bool scrolls;
  };
  for (const Case& c :
       {Case{"doge", {"DOGEUSDT"}, false}, Case{"eth", {"ETHUSDT", "ETHBTC"}, false}, Case{"", {"AAPL"}, true}}) {
    const std::vector<SymbolCandidate> list = symbol_picker_candidates(c.query, c.own);
    std::optional<std::string> picked;
    ImGuiWindow* area = nullptr;
    // ImGui learns a window's content size from the frame before, so the list needs more than one
    // frame to settle at its height.
    for (int i = 0; i < 3; ++i)
      gui.frame([&](ImDrawList*) {
        symbol_picker_popup(ui::default_theme(), list, 0, ui::Language::English, picked, false);
        // The scroll area is a child window of the current one and is found by a part of its name,
        // as ImGui adds the parent's name and an id to it.
        for (ImGuiWindow* w : ImGui::GetCurrentWindow()->DC.ChildWindows)
          if (std::string_view(w->Name).find("picker_rows") != std::string_view::npos) area = w;
      });
    ASSERT_NE(area, nullptr) << c.query;
    if (c.scrolls) {
      EXPECT_EQ(area->Size.y, 220.0f) << c.query;
      EXPECT_GT(area->ScrollMax.y, 0.0f) << c.query;
    } else {
      EXPECT_EQ(area->ScrollMax.y, 0.0f) << c.query << ": " << list.size() << " rows need a scroll";
      EXPECT_EQ(area->Size.y, area->ContentSize.y) << c.query;
    }
  }
}

// The arrows move the picker's highlight while its box has focus; keyboard navigation must not
// take them to the field below.
TEST(SymbolPicker, ArrowsMoveTheHighlightEnterPicksAndTheListClosesOnlyOnAClickOutsideOrEscape) {
  korvane::testing::HeadlessGui gui{ImVec2(600, 400)};
  // With keyboard navigation off, the arrows could not leave the box anyway and the test would
  // prove nothing.
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  const ui::ThemeColors theme = ui::default_theme();
  std::string symbol, quantity = "1";
  std::optional<std::string> picked;
  ImGuiID box = 0;
  bool focus = false;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("test");
    ImGui::PushID("picker");
    // Must be computed under the same pushed id as the picker's own box, or the focus checks below
    // would compare with another item.
    box = ImGui::GetID("##box");
    ImGui::PopID();
    // A request for focus is used up in one frame. SetKeyboardFocusHere acts on the next item, so
    // it has to stand directly before the picker.
    if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
    // Stored only when there is a pick, so a later frame without one does not wipe the result.
    if (auto p = symbol_picker(theme, "picker", symbol, "Symbol", 200, {}, ui::Language::English)) picked = p;
    ImGui::InputText("##qty", &quantity);
    ImGui::End();
  };
  gui.run_frame(draw);
  focus = true;
  // The first frame asks for the focus and the second gives it to the box.
  gui.run_frame(draw);
  gui.run_frame(draw);
  ASSERT_EQ(ImGui::GetActiveID(), box);
  const std::vector<SymbolCandidate> list = symbol_picker_candidates("", {});
  ASSERT_GE(list.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    gui.key(ImGuiKey_DownArrow, true);
    gui.run_frame(draw);
    // The key is let go and a frame drawn, so the next Down counts as a new press. The extra frame
    // after that gives a move by keyboard navigation time to show.
    gui.key(ImGuiKey_DownArrow, false);
    gui.run_frame(draw);
    gui.run_frame(draw);
    EXPECT_EQ(ImGui::GetActiveID(), box) << "Down " << i + 1 << " left the box";
  }
  gui.key(ImGuiKey_Enter, true);
  gui.run_frame(draw);
  gui.key(ImGuiKey_Enter, false);
  gui.run_frame(draw);
  ASSERT_TRUE(picked);
  // The highlight starts on the first row, so two steps down put it on index 2.
  EXPECT_EQ(*picked, list[2].symbol);
  EXPECT_EQ(quantity, "1");

  // The list opens with the box's focus and stays when focus leaves it alone; a click outside
  // both, or Escape, closes it; a click on a row picks it.
  const auto list_open = [] {
    const ImGuiWindow* w = ImGui::FindWindowByName("##symbol_picker_popuppicker");
    // ImGui keeps a window's object after it closes, so finding it is not enough; Active tells
    // whether it is still being drawn.
    return w != nullptr && w->Active;
  };
  const auto press = [&](ImGuiKey key) {
    gui.key(key, true);
    gui.run_frame(draw);
    gui.key(key, false);
    gui.run_frame(draw);
  };
  // Focus into the box: the list opens.
  const auto edit_box = [&] {
    focus = true;
    gui.run_frame(draw);
    gui.run_frame(draw);
    return list_open();
  };
  EXPECT_FALSE(list_open()) << "a pick closes the list";
  EXPECT_TRUE(edit_box());
  press(ImGuiKey_Tab);
  EXPECT_NE(ImGui::GetActiveID(), box);
  EXPECT_TRUE(list_open()) << "losing focus alone keeps the list";
  // Another frame, so that a list that closes one frame late is noticed too.
  gui.run_frame(draw);
  EXPECT_TRUE(list_open());
  gui.click(ImVec2(500, 380), draw);
  EXPECT_FALSE(list_open()) << "a click outside closes it";
  ASSERT_TRUE(edit_box());
  // Clears the pick made with Enter and the text it left in the box, so the checks below can pass
  // only through the click.
  picked.reset();
  symbol.clear();
  const ImGuiWindow* popup = ImGui::FindWindowByName("##symbol_picker_popuppicker");
  // A point 22 above the popup's lower edge, on one of the rows. The mouse rests there for a frame
  // before the click.
  const ImVec2 row(popup->Pos.x + 60, popup->Pos.y + popup->Size.y - 22);
  gui.mouse_move(row);
  gui.run_frame(draw);
  gui.click(row, draw);
  ASSERT_TRUE(picked) << "a click on a row picks it";
  EXPECT_EQ(symbol, *picked);
  gui.run_frame(draw);
  EXPECT_FALSE(list_open());
  ASSERT_TRUE(edit_box());
  press(ImGuiKey_Escape);
  EXPECT_FALSE(list_open()) << "Escape closes it";
}

}  // namespace
}  // namespace korvane::windows
