// The sector heatmap: the colour scale and tile text sizes, the hover text, the quote load over
// scripted batches (a failed batch, all failed), and the panel's automatic load.
#include <gtest/gtest.h>
#include <imgui.h>

#include <fmt/format.h>

#include <set>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/screener/screener_runner.h"
#include "korvane-app/windows/sector_heatmap/sector_heatmap_panel.h"
#include "korvane-core/feed/relay/broker_client.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/net/http_client.h"
#include "korvane-core/net/runtime.h"
#include "testing/gui/headless_gui.h"
#include "testing/market_double.h"

namespace korvane::windows {
namespace {

// The colour runs linearly from bg3 at 0 to bull at +5 or bear at -5 and stays at the end colour
// beyond that. At 2.5 each channel is halfway between: (40+0)/2 = 20, (40+200)/2 = 120, (40+100)/2
// = 70. The second line is 0.78 of the ticker size but never under 8, so 16 gives 12.48, while 9
// would give 7.02 and is raised to 8.
TEST(SectorHeatmap, ColourScaleAndTileSizes) {
  ui::ThemeColors t = ui::default_theme();
  t.bull = kit::rgba(0, 200, 100);
  t.bear = kit::rgba(220, 0, 40);
  t.bg3 = kit::rgba(40, 40, 40);
  EXPECT_EQ(heatmap_color(7, t), t.bull);
  EXPECT_EQ(heatmap_color(5, t), t.bull);
  EXPECT_EQ(heatmap_color(-5, t), t.bear);
  EXPECT_EQ(heatmap_color(-12, t), t.bear);
  EXPECT_EQ(heatmap_color(0, t), t.bg3);
  EXPECT_EQ(heatmap_color(2.5, t), kit::rgba(20, 120, 70));
  EXPECT_EQ(heatmap_percent_text(0), "+0.00%");
  EXPECT_EQ(heatmap_percent_text(-0.454), "-0.45%");
  EXPECT_FLOAT_EQ(heatmap_ticker_size(100), 16);
  EXPECT_FLOAT_EQ(heatmap_second_line_size(16), 12.48f);
  EXPECT_FLOAT_EQ(heatmap_ticker_size(40), 9);
  EXPECT_FLOAT_EQ(heatmap_second_line_size(9), 8);
  // The hover checks rely on the order of the sample universe: index 1 has to be MSFT.
  const UniverseEntry msft = universe_entries(ScreenerUniverse::SP500Sample)[1];
  EXPECT_EQ(heatmap_tile_hover(msft, TileQuote{1.5, 410.25}),
            "MSFT \xE2\x80\x94 Microsoft\nSector: Technology\nMarket cap: $3200B\n+1.50% \xC2\xB7 $410.25\n\n"
            "Double-click to send to linked charts.");
  // A tile without a quote still has hover text, with a pending note in place of the move and
  // price.
  EXPECT_NE(heatmap_tile_hover(msft, std::nullopt).find("(quote pending\xE2\x80\xA6)"), std::string::npos);
}

// The loader is never handed the window state, only the reporter from st.load.start(), so quotes
// and failures reach st when poll_sector_quotes runs. That is why each load is followed by a poll
// before anything is checked.
TEST(SectorHeatmap, LoadKeepsGoodBatchesAndPreviousQuotesWhenAllFail) {
  net::Runtime rt{1, 1};
  SectorHeatmapState st;
  std::vector<std::string> tickers;
  for (const UniverseEntry& e : universe_entries(ScreenerUniverse::SP500Sample)) tickers.emplace_back(e.ticker);
  int calls = 0;
  // Zero-based numbers of the batch calls that fail; 1 means the second batch.
  std::set<int> failing{1};
  // This lambda is a coroutine that reaches calls and failing through its closure, so batch has to
  // outlive the load; block_on returns only once the load has finished. The tickers are taken by
  // value and live in the coroutine's own frame.
  auto batch = [&](std::vector<std::string> b) -> net::Task<std::expected<ScreenerQuotes, std::string>> {
    const int n = calls++;
    if (failing.contains(n))
      co_return std::unexpected(
          fmt::format("broker REST http://127.0.0.1:9/v1/quote_batch?symbols={}%2C{} -> 404", b.front(), n));
    ScreenerQuotes out;
    // Every ticker asked for gets an entry, so the size of st.quotes later counts the tickers of
    // the batches that succeeded.
    for (const std::string& t : b) out[t] = ScreenerQuote{std::nullopt, 10.0, std::nullopt, std::nullopt, 1.0};
    co_return out;
  };
  // The load returns true although one batch fails; the failure is reported through st.load
  // instead.
  ASSERT_TRUE(net::block_on(rt, load_sector_quotes(tickers, st.load.start(), batch)));
  poll_sector_quotes(st);
  EXPECT_EQ(calls, 3);
  // The 249 tickers go out as batches of 120, 120 and 9. Losing the middle one leaves 129 quotes,
  // so a failed batch does not stop the ones after it.
  EXPECT_EQ(st.quotes.size(), 129u);  // 120 + 9
  // One short line without the request's address (that goes to the log), as market movers say it.
  const std::string said =
      "Quote fetch failed: Could not reach the stock-data service; check the connection and Refresh.";
  EXPECT_EQ(st.load.failure(), said);
  EXPECT_FALSE(st.load.running());
  // Numbering restarts so that the second load's calls are 0, 1 and 2 again. Without this they
  // would be 3, 4 and 5, and none would match the failing set.
  calls = 0;
  failing = {0, 1, 2};
  ASSERT_TRUE(net::block_on(rt, load_sector_quotes(tickers, st.load.start(), batch)));
  poll_sector_quotes(st);
  EXPECT_EQ(st.quotes.size(), 129u) << "the previous quotes stay";
  EXPECT_EQ(st.load.failure(), said);
}

// The terminal against the market double: the relay answers the heatmap's batches (it had no
// such route, so the window said it could not reach the service), quoted names get their
// move and the names the double does not know stay pending.
TEST(SectorHeatmap, QuotesComeThroughTheMarketDoublesRelay) {
  korvane::testing::MarketDouble market;
  auto relay_client = std::make_shared<relay::BrokerClientState>();
  // The double hands out its address and token as name and value pairs. They are copied straight
  // into the client, so the process environment is not touched.
  for (const auto& [name, value] : market.environment()) {
    if (name == "KORVANE_BROKER_REST") relay_client->rest_url = value;
    if (name == "KORVANE_BROKER_TOKEN") relay_client->token = value;
  }
  relay_client->rest_client = std::make_unique<net::HttpClient>(net::HttpClientOptions{});
  // The batch function is moved out of a temporary set of sources into its own variable, so it
  // stays usable for the whole load.
  auto batch = vendor_screener_sources(twelvedata::TwelvedataClient{}, relay_client).quote_batch;
  std::vector<std::string> tickers;
  for (const UniverseEntry& e : universe_entries(ScreenerUniverse::SP500Sample)) tickers.emplace_back(e.ticker);
  net::Runtime rt{1, 1};
  SectorHeatmapState st;
  ASSERT_TRUE(net::block_on(rt, load_sector_quotes(tickers, st.load.start(), batch)));
  poll_sector_quotes(st);
  // Tickers that come back without a quote do not count as a failure; they are simply absent from
  // st.quotes.
  EXPECT_EQ(st.load.failure(), std::nullopt);
  for (const char* ticker : {"AAPL", "MSFT", "NVDA", "BRK.B"}) {
    auto q = st.quotes.find(ticker);
    ASSERT_NE(q, st.quotes.end()) << ticker;
    EXPECT_GT(q->second.price, 0.0) << ticker;
  }
  // A set drops equal moves, so its size is the number of distinct percentages rather than of
  // quoted names.
  std::set<double> moves;
  for (const auto& [ticker, q] : st.quotes) moves.insert(q.percent_change);
  EXPECT_GT(moves.size(), 10u) << "names move apart, so the tiles take several colours";
  EXPECT_LT(st.quotes.size(), tickers.size()) << "names the double does not quote stay pending";
  EXPECT_EQ(market.relay_rest_refusals(), 0u);
}

TEST(SectorHeatmap, PanelLoadsOnItsFirstFrameAndEveryMinute) {
  korvane::testing::HeadlessGui gui{ImVec2(1920, 1080)};
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  panels::Services services;
  services.clock = &clock;
  panels::WindowStates states;
  panels::RequestSink sink;
  const docking::PanelId id{docking::PanelKind::SectorHeatmap, 0};
  // The panel context is rebuilt for each frame, while services, states and sink live outside it.
  // The state that remembers a running load and its start therefore survives between frames.
  auto draw = [&](float width) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 700));
    ImGui::Begin("hm", nullptr, ImGuiWindowFlags_NoTitleBar);
    panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
    draw_sector_heatmap_panel(ctx);
    ImGui::End();
  };
  gui.run_frame([&] { draw(79); });  // too narrow for tiles, but the load still starts
  // The taken request is held in loads on purpose: it carries the load's reporter, and the load
  // counts as running for as long as that exists.
  auto loads = sink.take<LoadSectorQuotes>();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].tickers.size(), 249u);
  gui.run_frame([&] { draw(1200); });
  EXPECT_TRUE(sink.take<LoadSectorQuotes>().empty()) << "one load at a time";
  loads.clear();  // the load ends with its reporter
  // The manual clock moves only when advanced. At 59 seconds the finished load is not yet
  // repeated, and one second more reaches the full minute, which pins the limit from both sides.
  clock.advance(std::chrono::seconds(59));
  gui.run_frame([&] { draw(1200); });
  EXPECT_TRUE(sink.take<LoadSectorQuotes>().empty());
  clock.advance(std::chrono::seconds(1));
  gui.run_frame([&] { draw(1200); });
  EXPECT_EQ(sink.take<LoadSectorQuotes>().size(), 1u);
}

}  // namespace
}  // namespace korvane::windows

namespace korvane::windows {
namespace {

TEST(SectorHeatmap, DoubleClickOnATileSendsItsTicker) {
  korvane::testing::HeadlessGui gui{ImVec2(1920, 1080)};
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  panels::Services services;
  services.clock = &clock;
  panels::WindowStates states;
  panels::RequestSink sink;
  const docking::PanelId id{docking::PanelKind::SectorHeatmap, 0};
  // The state is created and set to the flat map before the first draw. The panel finds the same
  // object under the same id, so the first frame already uses that layout.
  states.get<SectorHeatmapState>(id).by_sector = false;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 800));
    ImGui::Begin("hm_click", nullptr, ImGuiWindowFlags_NoTitleBar);
    panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
    draw_sector_heatmap_panel(ctx);
    ImGui::End();
  };
  // The window has to be laid out once before a click can land on one of its tiles.
  gui.run_frame(draw);
  // The flat map places the largest capitalisation (AAPL) first, in the top-left corner.
  gui.click(ImVec2(60, 120), draw);
  EXPECT_TRUE(sink.take<panels::PushLinkedSymbol>().empty()) << "one click routes nothing";
  // A second click on the same point, soon after the first, is what ImGui reports as a double
  // click.
  gui.click(ImVec2(60, 120), draw);
  auto routed = sink.take<panels::PushLinkedSymbol>();
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].symbol, "AAPL");
  // The request names the panel it came from as well as the symbol.
  EXPECT_EQ(routed[0].from, id);
}

}  // namespace
}  // namespace korvane::windows
