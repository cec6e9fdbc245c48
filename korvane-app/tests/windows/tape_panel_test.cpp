// The tape panel drawn headless over a scripted tape: two panels share the filter but scroll
// on their own, new trades flash, a missing tape asks for the symbol once, and the context
// menu opens the settings on the chosen tab.
#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <string>

#include "korvane-app/linking/link_groups.h"
#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/tape/tape_panel.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

class TapeMarket final : public panels::MarketView {
 public:
  std::map<std::string, feed::SharedTradeTape, std::less<>> tapes;
  feed::SharedCandleSeries candles(std::string_view) const override { return nullptr; }
  feed::SharedQuote quote(std::string_view) const override { return nullptr; }
  feed::SharedOrderBook order_book(std::string_view) const override { return nullptr; }
  feed::SharedTradeTape tape(std::string_view s) const override {
    auto it = tapes.find(s);
    return it == tapes.end() ? nullptr : it->second;
  }
};

const docking::PanelId kTapeLeft{docking::PanelKind::Tape, 0};
const docking::PanelId kTapeRight{docking::PanelKind::Tape, 1};

class TapePanel : public ::testing::Test {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(800, 600)};
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  PaperTrading paper;
  TapeMarket market;
  linking::LinkState links;  // the panels' pins
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  feed::SharedTradeTape tape = feed::make_locked<feed::TradeTape>(feed::trade_tape_new());

  void SetUp() override {
    services.clock = &clock;
    services.links = &links;
    services.trading = &paper;
    services.market = &market;
    services.chart_symbols = [] { return std::vector<std::string>{"ETHBTC"}; };
    market.tapes["BTCUSDT"] = tape;
    push(200);
    for (const auto& id : {kTapeLeft, kTapeRight}) links.panel_manual_symbols[id] = "BTCUSDT";
  }
  void push(int n) {
    tape->write([&](feed::TradeTape& t) {
      for (int i = 0; i < n; ++i) {
        const std::uint64_t id = next_id++;
        feed::trade_tape_push(t, {static_cast<std::int64_t>(id) * 100, id, 100.0f + static_cast<float>(i % 7),
                                  0.05f * static_cast<float>(id % 40), std::nullopt, id % 3 != 0});
      }
    });
  }
  std::uint64_t next_id = 1;
  void draw() {
    const std::pair<docking::PanelId, const char*> panels[] = {{kTapeLeft, "left"}, {kTapeRight, "right"}};
    for (int i = 0; i < 2; ++i) {
      ImGui::SetNextWindowPos(ImVec2(400.0f * i, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 600));
      ImGui::Begin(panels[i].second, nullptr, ImGuiWindowFlags_NoTitleBar);
      panels::PanelContext ctx{panels[i].first, theme, ui::Language::English, services, states, sink};
      draw_tape_panel(ctx);
      ImGui::End();
    }
  }
  TapePanelState& state(const docking::PanelId& id) { return states.get<TapePanelState>(id); }
};

TEST_F(TapePanel, TheFilterIsSharedByEveryTapePanel) {
  gui.run_frame([&] { draw(); });
  ASSERT_TRUE(state(kTapeLeft).filter);
  EXPECT_EQ(state(kTapeLeft).filter, state(kTapeRight).filter);
  // "Buys" at the left of the filter bar of the left panel.
  for (float y = 20; y < 80 && !state(kTapeLeft).filter->only_buys; y += 3) gui.click(ImVec2(14, y), [&] { draw(); });
  EXPECT_TRUE(state(kTapeRight).filter->only_buys);
}

// Scrolling one panel's list stops only that panel following the newest trade.
TEST_F(TapePanel, FollowingTheNewestRowIsPerPanel) {
  gui.run_frame([&] { draw(); });
  gui.run_frame([&] { draw(); });  // the lists know their height from the second frame
  gui.mouse_move(ImVec2(200, 450));
  gui.mouse_wheel(-3);
  gui.run_frame([&] { draw(); });
  gui.run_frame([&] { draw(); });
  EXPECT_FALSE(state(kTapeLeft).follow_newest);
  EXPECT_TRUE(state(kTapeRight).follow_newest);
  // Scrolled back to the top it follows again.
  gui.mouse_wheel(30);
  gui.run_frame([&] { draw(); });
  gui.run_frame([&] { draw(); });
  EXPECT_TRUE(state(kTapeLeft).follow_newest);
}

TEST_F(TapePanel, NewTradesFlashOnce) {
  gui.run_frame([&] { draw(); });
  EXPECT_EQ(state(kTapeLeft).flash.last_seen.at(market::kVenueNone), 200u);
  for (int i = 0; i < 30; ++i) gui.run_frame([&] { draw(); });  // half a second: the first flash is over
  EXPECT_TRUE(state(kTapeLeft).flash.until.empty());
  push(3);
  gui.run_frame([&] { draw(); });
  EXPECT_EQ(state(kTapeLeft).flash.until.size(), 3u);
}

TEST_F(TapePanel, AMissingTapeAsksForTheSymbolOnce) {
  links.panel_manual_symbols[kTapeLeft] = "ETHUSDT";
  gui.run_frame([&] { draw(); });
  gui.run_frame([&] { draw(); });
  auto subs = sink.take<panels::SubscribeSymbol>();
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0].symbol, "ETHUSDT");
}

TEST_F(TapePanel, ContextMenuOpensTheChosenTabAndEscapeCloses) {
  state(kTapeLeft).settings.settings_tab = 2;
  gui.run_frame([&] { draw(); });
  gui.click(
      ImVec2(200, 500), [&] { draw(); }, 1);
  gui.run_frame([&] { draw(); });
  // "Tiers…" is the second entry.
  for (float dy = 28; dy < 60 && !state(kTapeLeft).settings.settings_open; dy += 3)
    gui.click(ImVec2(220, 500 + dy), [&] { draw(); });
  ASSERT_TRUE(state(kTapeLeft).settings.settings_open);
  EXPECT_EQ(state(kTapeLeft).settings.settings_tab, 1);
  EXPECT_FALSE(state(kTapeRight).settings.settings_open);
  gui.key(ImGuiKey_Escape, true);
  gui.run_frame([&] { draw(); });
  gui.key(ImGuiKey_Escape, false);
  EXPECT_FALSE(state(kTapeLeft).settings.settings_open);
  EXPECT_EQ(state(kTapeLeft).settings.settings_tab, 1);
}

// Trades all filtered out still show the summary and the (empty) list; only a tape with no
// trade and no volume waits. The list is what keeps the flash, so it tells the two apart.
TEST_F(TapePanel, OnlyAnEmptyTapeWaitsForTrades) {
  market.tapes["ETHUSDT"] = feed::make_locked<feed::TradeTape>(feed::trade_tape_new());
  links.panel_manual_symbols[kTapeRight] = "ETHUSDT";
  gui.run_frame([&] { draw(); });
  state(kTapeLeft).filter->min_size = 100;
  state(kTapeLeft).flash = {};
  gui.run_frame([&] { draw(); });
  EXPECT_EQ(state(kTapeLeft).flash.symbol, "BTCUSDT");
  EXPECT_TRUE(state(kTapeLeft).flash.until.empty());
  EXPECT_TRUE(state(kTapeRight).flash.symbol.empty());
  EXPECT_EQ(sink.count<panels::SubscribeSymbol>(), 0u);
}

// The pin button opens the "Pin symbol" picker; a row pins the panel, "Auto" follows again.
// The pin is raised as a request and kept with the link groups, where the apply step puts it.
TEST_F(TapePanel, ThePinPickerPinsAndReturnsToAuto) {
  links.panel_manual_symbols.erase(kTapeLeft);
  auto frame = [&] {
    draw();
    for (panels::PinPanelSymbol& r : sink.take<panels::PinPanelSymbol>())
      linking::set_panel_pin(links, r.panel, std::move(r.symbol));
  };
  auto pin = [&](const docking::PanelId& id) -> std::optional<std::string> {
    auto it = links.panel_manual_symbols.find(id);
    return it == links.panel_manual_symbols.end() ? std::nullopt : std::optional(it->second);
  };
  gui.run_frame(frame);
  // The pin button stands left of the gear at the right end of the title row.
  for (float x = 370; x > 300 && !state(kTapeLeft).pickers[kTapeLeft].open; x -= 4) gui.click(ImVec2(x, 12), frame);
  ASSERT_TRUE(state(kTapeLeft).pickers[kTapeLeft].open);
  // The picker is 480 x 480 in the middle of the screen: focus its search field, type, pick.
  const ImVec2 corner(800 / 2 - 240, 600 / 2 - 240);
  gui.click(ImVec2(corner.x + 200, corner.y + 40), frame);
  gui.type_text("ethbtc");
  gui.run_frame(frame);
  // The list starts below the framed search row and the Auto row.
  for (float y = corner.y + 120; y < corner.y + 220 && !pin(kTapeLeft); y += 6)
    gui.click(ImVec2(corner.x + 200, y), frame);
  EXPECT_EQ(pin(kTapeLeft), "ETHBTC");
  EXPECT_FALSE(state(kTapeLeft).pickers[kTapeLeft].open);
  EXPECT_EQ(pin(kTapeRight), "BTCUSDT");
  // "Auto" under the search field returns it to its link group.
  linking::open_symbol_picker(state(kTapeLeft).pickers, kTapeLeft);
  gui.run_frame(frame);
  for (float y = corner.y + 60; y < corner.y + 110 && pin(kTapeLeft); y += 4)
    gui.click(ImVec2(corner.x + 200, y), frame);
  EXPECT_FALSE(pin(kTapeLeft));
  EXPECT_EQ(pin(kTapeRight), "BTCUSDT");
}

}  // namespace
}  // namespace korvane::windows
