// The title rows of the market panels and the tickets: each kind lays the dock's controls, the symbol button
// and the settings gear out from the right edge in its own order, and a floating panel shows
// no pop-out button.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/linking/link_groups.h"
#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/panel_chrome.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/dom/dom_panel.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-app/windows/order_entry/order_entry_panel.h"
#include "korvane-app/windows/order_ticket/order_ticket_panel.h"
#include "korvane-app/windows/quick_trade/quick_trade_panel.h"
#include "korvane-app/windows/tape/tape_figures.h"
#include "korvane-app/windows/tape/tape_panel.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

using panels::HeaderControl;

// Draws one panel per case headless, with a chrome that records where the panel places each dock
// control, then scans the drawn glyphs of the title row for the items the panel draws itself. Both
// results go into one map from item to x, and the test checks that x falls along the case's list.
// The market returns null for every lookup, so the panels lay out their title rows with no data
// behind them.
class NoMarket final : public panels::MarketView {
 public:
  feed::SharedCandleSeries candles(std::string_view) const override { return nullptr; }
  feed::SharedQuote quote(std::string_view) const override { return nullptr; }
  feed::SharedOrderBook order_book(std::string_view) const override { return nullptr; }
  feed::SharedTradeTape tape(std::string_view) const override { return nullptr; }
  bool book_stale(std::string_view) const override { return false; }
};

// The dock's controls as squares that note where the panel put them.
class RecordingChrome final : public panels::PanelChrome {
 public:
  bool floating = false;
  // Left edges in screen coordinates. The frame body clears the map first, so it holds one frame's
  // controls, and a control the panel never placed has no entry.
  std::map<HeaderControl, float> left;
  std::string link_id;
  void header_row(std::string_view, std::size_t, const docking::PanelId&, std::string_view) override {}
  void control(HeaderControl which, const docking::PanelId& panel, std::string_view id_text) override {
    // Read before the Dummy, which moves the cursor past the control.
    left[which] = ImGui::GetCursorScreenPos().x;
    if (which == HeaderControl::LinkGroup) link_id = id_text;
    ImGui::Dummy(ImVec2(control_width(which, panel), control_height(which)));
  }
  float control_width(HeaderControl which, const docking::PanelId&) const override {
    // Zero width tells the panel that a floating window has no pop-out. The panel must then not
    // call control() for it at all, because control() records an entry whatever the width is.
    return which == HeaderControl::PopOut && floating ? 0.0f : control_height(which);
  }
  float control_height(HeaderControl which) const override { return which == HeaderControl::PopOut ? 18.0f : 16.0f; }
};

// One set of names for the controls the chrome records and the items found by their glyphs, so
// that both can be put in one order.
enum class Item { PopOut, Settings, Fullscreen, Link, Pin };

struct Case {
  const char* name;
  docking::PanelKind kind;
  void (*draw)(panels::PanelContext&);
  const char* link_id;
  bool floating;
  // Rightmost item first. The list must be complete, as its length is compared with the number of
  // items found.
  std::vector<Item> from_right;
};

TEST(MarketTitleBar, ControlsStandInEachKindsOrderFromTheRightEdge) {
  using enum Item;
  const Case cases[] = {
      {"order book",
       docking::PanelKind::OrderBook,
       draw_order_book_panel,
       "orderbook",
       false,
       {PopOut, Settings, Fullscreen, Link, Pin}},
      {"floating order book",
       docking::PanelKind::OrderBook,
       draw_order_book_panel,
       "orderbook",
       true,
       {Settings, Fullscreen, Link, Pin}},
      {"tape", docking::PanelKind::Tape, draw_tape_panel, "tape", false, {Fullscreen, PopOut, Link, Pin, Settings}},
      {"dom", docking::PanelKind::Dom, draw_dom_panel, "dom", false, {Fullscreen, PopOut, Link, Pin, Settings}},
      {"order entry", docking::PanelKind::OrderEntry, draw_order_entry_panel, "order_entry", false, {Fullscreen, Link}},
      {"quick trade",
       docking::PanelKind::QuickTrade,
       draw_quick_trade_panel,
       "quick_trade",
       false,
       {Fullscreen, PopOut, Link}},
      {"order ticket",
       docking::PanelKind::OrderTicket,
       draw_order_ticket_panel,
       "order_ticket",
       false,
       {Fullscreen, PopOut, Link}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The GUI, account, states and links are built anew for each case, so no layout or panel state
    // carries over from the one before.
    korvane::testing::HeadlessGui gui{ImVec2(700, 600)};
    const ui::ThemeColors theme = ui::default_theme();
    kit::ManualClock clock;
    PaperTrading paper;
    paper.account.clock = &clock;
    alerts::AlertStore alert_store;
    NoMarket market;
    panels::Services services;
    services.clock = &clock;
    services.trading = &paper;
    services.market = &market;
    services.alerts = &alert_store;
    panels::WindowStates states;
    panels::RequestSink sink;
    const docking::PanelId id{c.kind, 0};
    linking::LinkState links;
    // The pin gives the panel its symbol, whose leading 'B' is what the glyph scan below looks
    // for.
    links.panel_manual_symbols[id] = "BTCUSDT";
    services.links = &links;
    RecordingChrome chrome;
    chrome.floating = c.floating;
    float right_edge = 0;
    auto body = [&] {
      chrome.left.clear();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(700, 600));
      ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoTitleBar);
      // The content region is relative to the window, so the window position is added to compare
      // it with the screen positions of controls and glyphs.
      right_edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
      panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
      ctx.chrome = &chrome;
      c.draw(ctx);
      ImGui::End();
    };
    for (int i = 0; i < 2; ++i) gui.run_frame(body);

    std::map<Item, float> left;
    // Anything that is neither PopOut nor LinkGroup counts as Fullscreen, so a new HeaderControl
    // would land on that entry too.
    for (const auto& [control, x] : chrome.left)
      left[control == HeaderControl::PopOut ? PopOut : control == HeaderControl::LinkGroup ? Link : Fullscreen] = x;
    // Settings and Pin don't pass through the chrome and are found by what they paint. For Pin the
    // leftmost matching 'B' wins, with 1e9 standing in until one is found.
    for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs()) {
      if (g.pos.y > 30) continue;  // the title row only
      if (g.code == 0xE272) left[Settings] = g.pos.x;
      if (g.code == 'B' && std::abs(g.size - 9.5f) > 0.25f)
        left[Pin] = std::min(left.contains(Pin) ? left[Pin] : 1e9f, g.pos.x);
    }
    EXPECT_EQ(chrome.link_id, c.link_id);
    // Equal sizes catch an item that was drawn but not expected, such as a pop-out on the floating
    // order book. An expected item that is missing makes at() throw below.
    ASSERT_EQ(left.size(), c.from_right.size());
    // For the docked order book this asks for Pin < Link < Fullscreen < Settings < PopOut in x.
    for (std::size_t i = 1; i < c.from_right.size(); ++i)
      EXPECT_LT(left.at(c.from_right[i]), left.at(c.from_right[i - 1])) << "item " << i;
    // The first item stands at the right edge.
    EXPECT_GT(left.at(c.from_right.front()), right_edge - 30);
  }
}

}  // namespace
}  // namespace korvane::windows
