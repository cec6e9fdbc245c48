/*
 * Fires the prefetch at a fake relay, then feeds small hand-written instrument lists to the venue
 * decoders. Prefetch requests run as background tasks, so those tests wait until no "prefetch
 * warmup" task is left before they read what the relay or the log recorded. The decoder tests need
 * no runtime: parsed JSON goes in and venue symbols come out, with unusable items dropped and an
 * unusable price step read as 0.
 */
#include "korvane-core/feed/prefetch.h"

#include "korvane-core/kit/http_status.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/task_census.h"
#include "testing/fake_relay.h"
#include "testing/wait.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace korvane::feed {
namespace {

using namespace std::chrono_literals;
using market::VenueSymbol;

// The text must be valid JSON, because the result is dereferenced directly.
kit::JsonValue parse(std::string_view text) { return *kit::parse_json(text); }

TEST(Prefetch, FiresEightRequestsWithTheTokenAndSkipsWithoutOne) {
  testing::FakeRelayRest relay("tok");
  // Every request is refused with 401, yet all eight are still expected: one failed answer does
  // not stop the others.
  relay.get("/v1/klines", testing::Reply::json("[]", 401));
  net::Runtime rt(2);
  // No token in this call and no base URL in the next, so neither sends anything. The third call
  // has both, and its trailing slashes are trimmed.
  prefetch_popular_symbols(rt, relay.base_url(), "");
  prefetch_popular_symbols(rt, "", "tok");
  prefetch_popular_symbols(rt, relay.base_url() + "//", "tok");
  // The answers land before the runtime goes: the shared client outlives it.
  ASSERT_TRUE(korvane::testing::wait_until([&] { return net::running_tasks(rt, "prefetch warmup") == 0; }));
  const auto reqs = relay.server().requests();
  // Exactly eight also proves that the first two calls added none.
  ASSERT_EQ(reqs.size(), 8u);
  for (const auto& r : reqs) EXPECT_EQ(r.header("Authorization"), "Bearer tok");
  EXPECT_EQ(prefetch_urls("http://h//")[1], "http://h/v1/klines?symbol=BTCUSDT&interval=5m&limit=500&market=spot");
  EXPECT_EQ(prefetch_urls("http://h").back(), "http://h/v1/klines?symbol=BNBUSDT&interval=5m&limit=500&market=spot");
}

// The warm-up line names the answer's status with its reason phrase, from the one status table.
TEST(Prefetch, WarmupLineGivesTheStatusWithItsReasonPhrase) {
  // Room for 64 lines, well above the eight requests, so the line looked for is not pushed out.
  // The filter below lets only the prefetch target through.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
  kit::install_log_sink(sink, [](std::string_view target) {
    return target == "korvane::prefetch" ? spdlog::level::debug : spdlog::level::off;
  });
  testing::FakeRelayRest relay("tok");
  relay.get("/v1/klines", testing::Reply::json("[]", 413));
  net::Runtime rt(2);
  prefetch_popular_symbols(rt, relay.base_url(), "tok");
  ASSERT_TRUE(korvane::testing::wait_until([&] { return net::running_tasks(rt, "prefetch warmup") == 0; }));
  const auto lines = sink->last_formatted();
  const std::string first = "warmup " + prefetch_urls(relay.base_url())[0] + " -> 413 Content Too Large";
  // Answers may arrive in any order and a formatted line carries a prefix, so the text is searched
  // for in all lines instead of compared with the first.
  EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& l) { return l.find(first) != std::string::npos; }));
  // The registry's phrases of today.
  EXPECT_EQ(kit::http_status_text(413), "413 Content Too Large");
  EXPECT_EQ(kit::http_status_text(422), "422 Unprocessable Content");
}

TEST(InstrumentDecoders, Bybit) {
  // A is dropped for its status, C for its quote, D for its empty base and 7 for not being an
  // object. B stays: a missing status does not count as closed.
  auto v = parse(R"([{"symbol":"BTCUSDT","baseCoin":"BTC","quoteCoin":"USDT","status":"Trading"},
    {"symbol":"A","baseCoin":"A","quoteCoin":"USDT","status":"Closed"},
    {"symbol":"B","baseCoin":"B","quoteCoin":"USDC"},
    {"symbol":"C","baseCoin":"C","quoteCoin":"EUR"},
    {"symbol":"D","baseCoin":"","quoteCoin":"USDT"}, 7])");
  EXPECT_EQ(decode_bybit_instruments(v.items(), true),
            (std::vector<VenueSymbol>{{"BTCUSDT", "BTC", "USDT", true}, {"B", "B", "USDC", true}}));
  EXPECT_TRUE(decode_bybit_instruments({}, false).empty());
}

TEST(InstrumentDecoders, Okx) {
  // Empty base and quote fields are filled from the contract fields. The linear swap has value
  // currency BTC and settlement USDT, giving BTC/USDT. The inverse one has USD and BTC, so the two
  // are swapped to give BTC/USD.
  auto swap = parse(R"([{"instId":"BTC-USDT-SWAP","ctValCcy":"BTC","settleCcy":"USDT","baseCcy":"","quoteCcy":""},
    {"instId":"ETH-USD-SWAP","baseCcy":"ETH","quoteCcy":"USD"},
    {"instId":"BTC-USD-SWAP","ctType":"inverse","ctValCcy":"USD","settleCcy":"BTC","baseCcy":"","quoteCcy":""}])");
  EXPECT_EQ(decode_okx_instruments(swap.items(), true),
            (std::vector<VenueSymbol>{{"BTC-USDT-SWAP", "BTC", "USDT", true},
                                      {"ETH-USD-SWAP", "ETH", "USD", true},
                                      {"BTC-USD-SWAP", "BTC", "USD", true}}));
  auto spot =
      parse(R"([{"instId":"BTC-EUR","baseCcy":"BTC","quoteCcy":"EUR"},{"instId":"X","baseCcy":"X","quoteCcy":"BTC"}])");
  // EUR is not an accepted spot quote here, while BTC is.
  EXPECT_EQ(decode_okx_instruments(spot.items(), false), (std::vector<VenueSymbol>{{"X", "X", "BTC", false}}));
}

TEST(InstrumentDecoders, PriceSteps) {
  // "0.0100" reads as 0.01. A filter that is a string instead of an object, or is absent, gives
  // step 0 but keeps the instrument, so 0 means unknown.
  auto bybit = parse(R"([{"symbol":"A","baseCoin":"A","quoteCoin":"USDT","priceFilter":{"tickSize":"0.0100"}},
    {"symbol":"B","baseCoin":"B","quoteCoin":"USDT","priceFilter":"0.1"},
    {"symbol":"C","baseCoin":"C","quoteCoin":"USDT"}])");
  auto b = decode_bybit_instruments(bybit.items(), false);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].tick_size, 0.01);
  EXPECT_EQ(b[1].tick_size, 0);
  EXPECT_EQ(b[2].tick_size, 0);
  auto okx = parse(R"([{"instId":"X-USDT","baseCcy":"X","quoteCcy":"USDT","tickSz":"0.5"},
    {"instId":"Y-USDT","baseCcy":"Y","quoteCcy":"USDT","tickSz":"1e999"}])");
  auto o = decode_okx_instruments(okx.items(), false);
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].tick_size, 0.5);
  EXPECT_EQ(o[1].tick_size, 0);  // out of range: unknown, not infinite
  // Only text that is a finite number from its first character on counts; a leading space or a
  // boolean also yields 0.
  auto nan_text = parse(R"(["nan", "inf", "", " 1", true])");
  for (const auto& v : nan_text.items()) EXPECT_EQ(decode_tick_size(&v), 0) << v.is_string();
  // A null pointer stands for an absent field and gives the same 0.
  EXPECT_EQ(decode_tick_size(nullptr), 0);
}

TEST(InstrumentDecoders, Bitfinex) {
  auto v =
      parse(R"([{"symbol":"tBTCUST","base":"BTC","quote":"UST"},{"symbol":"tBTCGBP","base":"BTC","quote":"GBP"}])");
  // The UST pair is kept with the venue's own spelling, and the GBP pair is dropped for its quote.
  EXPECT_EQ(decode_bitfinex_instruments(v.items(), false),
            (std::vector<VenueSymbol>{{"tBTCUST", "BTC", "UST", false}}));
}

}  // namespace
}  // namespace korvane::feed
