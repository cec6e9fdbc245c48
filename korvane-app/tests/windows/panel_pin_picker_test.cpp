// The DOM and tape pin picker against the stock-data vendor double: a query that no built-in
// symbol matches is searched at the vendor after the pause, and its hit can be pinned.
#include "korvane-app/windows/panel_pin_picker.h"

#include "korvane-app/linking/panel_symbol_picker.h"
#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/tests/windows/stocks_test_fixture.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/market/symbols.h"

namespace korvane::windows {
namespace {

using namespace std::chrono_literals;

class PanelPinPicker : public stocks_test::StocksVendorTest {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(1000, 800)};
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  linking::PickerStates pickers;
  linking::LinkState links;

  // One frame of the picker, then the apply step's part: the raised pin goes into the links.
  bool draw(const docking::PanelId& id) {
    services.links = &links;
    panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
    const bool raised = panel_pin_picker(ctx, pickers, "BTCUSDT");
    for (panels::PinPanelSymbol& r : sink.take<panels::PinPanelSymbol>())
      linking::set_panel_pin(links, r.panel, std::move(r.symbol));
    return raised;
  }
  std::optional<std::string> pin(const docking::PanelId& id) const {
    auto it = links.panel_manual_symbols.find(id);
    return it == links.panel_manual_symbols.end() ? std::nullopt : std::optional(it->second);
  }
  // Clicks down the picker's middle from `from` until the picker closes.
  void click_down(const docking::PanelId& id, float from, float to) {
    for (float y = from; y < to && pickers.at(id).open; y += 4) {
      gui.mouse_move(ImVec2(500, y));
      gui.mouse_button(0, true);
      gui.run_frame([&] { draw(id); });
      gui.mouse_button(0, false);
      gui.run_frame([&] { draw(id); });
    }
  }
};

TEST_F(PanelPinPicker, AVendorHitOutsideTheBuiltInListCanBePinned) {
  fake.set_body("/symbol_search", R"({"data":[{"symbol":"ZVXQ","instrument_type":"Common Stock","currency":"USD"},)"
                                  R"({"symbol":"ZVX","instrument_type":"Digital Currency","currency":"USD"}]})");
  services.clock = &clock;
  services.vendor = &vendor;
  for (docking::PanelKind kind : {docking::PanelKind::Dom, docking::PanelKind::Tape}) {
    SCOPED_TRACE(std::string(docking::panel_stored_name(kind)));
    const docking::PanelId id{kind, 0};
    linking::open_symbol_picker(pickers, id);
    for (int i = 0; i < 2; ++i) gui.run_frame([&] { draw(id); });  // the field takes the keyboard
    gui.type_text("zvx");
    gui.run_frame([&] { draw(id); });
    clock.advance(400ms);
    gui.run_frame([&] { draw(id); });
    auto& search = *pickers.at(id).search;
    ASSERT_EQ(pickers.at(id).last_searched, "zvx") << "query: " << pickers.at(id).query;
    ASSERT_TRUE(eventually([&] {
      std::lock_guard lock(search.mutex);
      return !search.in_flight.load() && !search.results.empty();
    }));
    {
      std::lock_guard lock(search.mutex);
      EXPECT_EQ(search.results, std::vector<std::string>{"ZVXQ"}) << "crypto hits are left out";
    }
    // The one matching row, below the framed search row and the Auto row, pins the hit.
    const ImVec2 c(500, 400);
    bool pinned = false;
    for (float y = c.y - 240 + 128; y < c.y && !pinned && pickers.at(id).open; y += 4) {
      gui.mouse_move(ImVec2(c.x, y));
      gui.mouse_button(0, true);
      gui.run_frame([&] { pinned = draw(id) || pinned; });
      gui.mouse_button(0, false);
      gui.run_frame([&] { pinned = draw(id) || pinned; });
    }
    EXPECT_TRUE(pinned);
    EXPECT_EQ(pin(id), "ZVXQ");
    EXPECT_EQ(fake.server().count("/symbol_search"), kind == docking::PanelKind::Dom ? 1u : 2u);
  }
}

// A pin that came with the settings (another machine's, through the cloud) is the panel's pin
// here too: the picker marks it and "Auto" takes it away again, for each panel kind with a pin.
TEST_F(PanelPinPicker, AutoRemovesAPinThatCameWithTheSettings) {
  for (docking::PanelKind kind : {docking::PanelKind::OrderBook, docking::PanelKind::Dom, docking::PanelKind::Tape}) {
    SCOPED_TRACE(std::string(docking::panel_stored_name(kind)));
    const docking::PanelId id{kind, 2};
    const docking::PanelId other{kind, 3};
    links.panel_manual_symbols = {{id, "ETHUSDT"}, {other, "SOLUSDT"}};
    linking::open_symbol_picker(pickers, id);
    gui.run_frame([&] { draw(id); });
    // The Auto row sits under the framed search row, at the top of the 480-point picker.
    click_down(id, 400 - 240 + 40, 400 - 240 + 110);
    EXPECT_FALSE(pickers.at(id).open);
    EXPECT_EQ(pin(id), std::nullopt);
    EXPECT_EQ(pin(other), "SOLUSDT");
  }
}

class LiveSymbols final : public panels::MarketView {
 public:
  feed::SharedCandleSeries candles(std::string_view) const override { return nullptr; }
  feed::SharedQuote quote(std::string_view) const override { return nullptr; }
  feed::SharedOrderBook order_book(std::string_view) const override { return nullptr; }
  feed::SharedTradeTape tape(std::string_view) const override { return nullptr; }
  std::vector<std::string> live_symbols() const override { return {"ETH"}; }
};

TEST(PanelPinPickerSources, OwnLiveAndChartSymbolsThenTheExchangeListsInVenueOrderAndTheAggregates) {
  const auto fill = [](feed::CatalogVenue v, std::vector<std::string> symbols) {
    const auto store = feed::venue_catalog_store(v);
    std::lock_guard lock(store->mutex);
    store->entries.clear();
    for (std::string& s : symbols) store->entries.push_back({.symbol = std::move(s)});
  };
  fill(feed::CatalogVenue::Okx, {"OKX:SOL-USDT"});
  fill(feed::CatalogVenue::Binance, {"ETHUSDT", "SOLUSDT"});
  LiveSymbols market;
  panels::Services services;
  services.market = &market;
  services.chart_symbols = [] { return std::vector<std::string>{"XRPUSDT"}; };
  panels::WindowStates states;
  panels::RequestSink sink;
  const docking::PanelId dom{docking::PanelKind::Dom, 0};
  const ui::ThemeColors theme = ui::default_theme();
  const panels::PanelContext ctx{dom, theme, ui::Language::English, services, states, sink};

  const linking::PickerSources sources = pin_picker_sources(ctx, "BTC", std::string("PINNED"));
  EXPECT_EQ(sources.live_and_chart_symbols, (std::vector<std::string>{"BTC", "PINNED", "ETH", "XRPUSDT"}));
  EXPECT_EQ(sources.catalogs, (std::vector<std::string>{"ETHUSDT", "SOLUSDT", "OKX:SOL-USDT"}));
  const std::vector<market::VenueSymbol> agg = market::agg_instrument_catalog();
  ASSERT_EQ(sources.aggregated.size(), agg.size());
  EXPECT_EQ(sources.aggregated.front(), std::pair(agg.front().pair, agg.front().is_perp));
  EXPECT_EQ(sources.aggregated.back(), std::pair(agg.back().pair, agg.back().is_perp));
  fill(feed::CatalogVenue::Okx, {});
  fill(feed::CatalogVenue::Binance, {});
}

}  // namespace
}  // namespace korvane::windows
