// The market library on its own: no application object is built (the layering test holds its
// includes to its dependencies).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "korvane-app/market/market_state.h"
#include "korvane-app/market/subscription.h"
#include "korvane-app/market/symbol_upkeep.h"
#include "korvane-app/market/trade_drain.h"
#include "korvane-core/feed/binance_feed.h"
#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/binance_stream.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/net/runtime.h"
#include "testing/fake_binance.h"
#include "testing/relay_ws.h"

namespace korvane::app::testing {
namespace {

using namespace std::chrono_literals;

// A symbol opened by a chart, its history from the exchange double, its trades from the relay
// double, then dropped when no chart shows it: the market, the charts and three services only.
TEST(MarketLibrary, SubscribesDrainsAndCollectsWithoutTheApplication) {
  korvane::testing::FakeBinanceRest exchange;
  const std::int64_t now = 1'700'000'000'000 - 1'700'000'000'000 % 3'600'000 + 1'800'000;
  exchange.add_symbol("ETHUSDT", 2000);
  exchange.set_now(now);
  feed::set_binance_hosts({exchange.base_url(), exchange.base_url()});
  feed::set_binance_stream_hosts({"ws://127.0.0.1:1", "ws://127.0.0.1:1"});
  korvane::testing::FakeRelayWs relay{"tok"};
  // What the client asked of the relay, without its auth and pings.
  auto relay_requests = [&] {
    std::vector<std::string> sent = relay.received_all();
    std::erase(sent, std::string(R"({"op":"ping"})"));
    std::erase_if(sent, [](const std::string& s) { return s.find("\"auth\"") != std::string::npos; });
    return sent;
  };

  net::Runtime runtime(1, 1);
  auto clock = std::make_shared<kit::ManualClock>();
  live_market::MarketState m;
  EXPECT_EQ(live_market::last_live_data_ms(m), 0);
  m.feed_registry = std::make_shared<feed::FeedRegistry>(feed::feed_registry_new("binance"));
  feed::feed_registry_register(*m.feed_registry, std::make_shared<feed::BinanceFeed>());
  relay::BrokerClientConfig config{relay.url(), "http://127.0.0.1:1", "tok", std::string(relay::kBrokerClientLabel)};
  m.broker_client = relay::broker_client_new(runtime, config, relay::broker_event_sink(m.broker_router));
  int history_loads = 0;
  live_market::MarketServices services = live_market::market_services(&runtime, clock);
  services.load_history = [&, standard = services.load_history](live_market::HistoryLoad load) {
    ++history_loads;
    standard(std::move(load));
  };

  live_market::ChartWindows charts;
  charts[1] = chart::new_chart_window_state_for_symbol("BTCUSDT");
  charts[1].pending_symbol = " ETHUSDT ";
  linking::LinkState links;
  live_market::apply_pending_symbols(m, charts, links, services);
  EXPECT_EQ(charts[1].view.symbol, "ETHUSDT");
  ASSERT_TRUE(relay::broker_routed_contains(m.broker_router, "ETHUSDT"));
  live_market::subscribe_unrouted_charts(m, charts, services);  // routed: nothing more
  live_market::subscribe_symbols(m, services, {"ETHUSDT", "ETHUSDT", " "});
  EXPECT_EQ(history_loads, 1);
  EXPECT_FALSE(m.symbols.at("ETHUSDT").tasks.live);  // the relay streams it, not the exchange

  const auto series = m.symbols.at("ETHUSDT").series;
  ASSERT_TRUE(korvane::testing::wait_until([&] { return series->get().size() == 1000; }, 15s));
  const std::int64_t last = series->get().time.back();
  EXPECT_EQ(last, now - now % 60'000);
  ASSERT_TRUE(korvane::testing::wait_until([&] { return relay_requests().size() >= 2; }));

  relay.push(R"({"ev":"trade","sym":"ETHUSDT","p":2100,"v":0.5,"ts":)" + std::to_string(last + 90'000) +
             R"(,"is_buy":true})");
  std::size_t drained = 0;
  ASSERT_TRUE(
      korvane::testing::wait_until([&] { return (drained += live_market::drain_live_trades(m, charts, *clock)) > 0; }));
  EXPECT_EQ(drained, 1u);
  // The relay's trade and its drain both count as live data for the market's data age.
  EXPECT_GE(live_market::last_live_data_ms(m), clock->now_unix_ms());
  live_market::normalize_live_series(m, charts);
  const market::CandleSeries live = series->get();
  ASSERT_EQ(live.size(), 1001u);
  EXPECT_EQ(live.time.back(), last + 60'000);
  EXPECT_FLOAT_EQ(live.close.back(), 2100);
  EXPECT_FLOAT_EQ(live.volume.back(), 0.5f);

  charts[1].view.symbol = "BTCUSDT";
  EXPECT_EQ(live_market::collect_unused_symbols(m, charts, clock->now_mono(), true),
            std::vector<std::string>{"ETHUSDT"});
  EXPECT_FALSE(relay::broker_routed_contains(m.broker_router, "ETHUSDT"));
  ASSERT_TRUE(korvane::testing::wait_until([&] { return relay_requests().size() >= 4; }));
  EXPECT_EQ(relay_requests(), (std::vector<std::string>{R"({"op":"subscribe","ch":"trade","sym":"ETHUSDT"})",
                                                        R"({"op":"subscribe","ch":"depth","sym":"ETHUSDT"})",
                                                        R"({"op":"unsubscribe","ch":"trade","sym":"ETHUSDT"})",
                                                        R"({"op":"unsubscribe","ch":"depth","sym":"ETHUSDT"})"}));
}

}  // namespace
}  // namespace korvane::app::testing
