// Every exchange client against hostile answers: a gzip bomb and an endless body end at the
// HTTP client's decoded-size cap, a trickle at its low-speed window; none of them can fill the
// memory or hold a chart's load for ever.
#include "korvane-core/feed/aggregated_feed.h"
#include "korvane-core/feed/binance_history.h"
#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/prefetch.h"
#include "korvane-core/feed/venue_feeds.h"
#include "korvane-core/feed/venue_request.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/runtime.h"
#include "korvane-core/net/task_census.h"
#include "testing/hostile_http.h"
#include "testing/wait.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <functional>

namespace korvane::feed {
namespace {

using testing::Reply;

// The client's error text, or none when the answer was taken.
using Fetch = std::function<std::optional<std::string>(net::Runtime&, const std::string& base)>;

template <class T>
std::optional<std::string> error_of(const std::expected<T, std::string>& r) {
  return r ? std::nullopt : std::optional<std::string>(r.error());
}

// The warm-up keeps its failures to its debug log.
std::optional<std::string> prefetch(net::Runtime& rt, const std::string& base) {
  // This client returns no result to inspect, so its outcome is read back from the log through a
  // temporary sink.
  auto log = kit::logger("korvane::prefetch");
  // Keeps the last 16 messages, enough for the 8 skips expected below.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  const auto level = log->level();
  // The logger's sink list has no lock of its own, so it is changed before the warm-up starts
  // logging.
  log->sinks().push_back(sink);
  log->set_level(spdlog::level::debug);
  prefetch_popular_symbols(rt, base, "tok");
  // The call above only starts the work; it is over when no task of that name is left running.
  const bool ended = testing::wait_until([&] { return net::running_tasks(rt, "prefetch warmup") == 0; });
  log->set_level(level);
  log->sinks().pop_back();
  if (!ended) return "the warm-up did not end";
  const auto lines = sink->last_formatted();
  const auto skipped = std::count_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.find("skipped") != std::string::npos; });
  // Fewer than 8 skips means some load was not given up, so no error is returned and the caller's
  // assertion fails.
  if (skipped != 8) return std::nullopt;
  return lines.back();
}

// Runs each client against each hostile answer. A client passes when it returns an error
// containing the text listed for that answer; an empty optional means it accepted the data.
TEST(HostileAnswers, EveryExchangeClientGivesUp) {
  const struct {
    const char* name;
    Fetch fetch;
  } clients[] = {
      {"binance klines",
       [](net::Runtime& rt, const std::string&) {
         // The base argument is not needed, as the Binance hosts are pointed at the test server
         // before the loop.
         return error_of(*net::block_on(rt, binance_klines_page("BTCUSDT", "1m", 10, std::nullopt, false)));
       }},
      {"binance 24h ticker",
       [](net::Runtime& rt, const std::string&) {
         return error_of(*net::block_on(rt, binance_ticker_24h("BTCUSDT")));
       }},
      {"venue request",
       [](net::Runtime& rt, const std::string& base) {
         return error_of(*net::block_on(rt, fetch_venue_answer(VenueTarget{base + "/v5/market/kline", std::nullopt},
                                                               venue_http_client(market::Venue::Bybit))));
       }},
      {"prefetch", prefetch},
      {"aggregated feed",
       [](net::Runtime& rt, const std::string& base) {
         // The feed is given no address, so the relay config goes into the shared slot for this
         // one fetch and is cleared before returning, leaving nothing for the next client.
         set_broker_rest_config(BrokerRestConfig::make(base, "tok"));
         AggFeed feed;
         auto r =
             net::block_on(rt, feed.fetch_candles("AGG-PERP:BTCUSDT", market::TimeframeKind::H1, 10, std::nullopt));
         clear_broker_rest_config();
         return error_of(*r);
       }},
  };
  net::Runtime rt{2};
  testing::TestHttpServer server;
  set_binance_hosts({server.base_url(), server.base_url()});
  for (const auto& answer : testing::kHostileAnswers) {
    // Lives for one answer's round, so it covers every client in the inner loop and ends before
    // the next answer sets up its own.
    testing::ShortLowSpeedWindow window(answer.flood);
    // Replaces the previous round's handler, so all clients in this round meet the same flood
    // whatever path they request.
    server.fallback([&](const testing::RecordedRequest&) { return Reply::flooding(answer.flood); });
    for (const auto& client : clients) {
      SCOPED_TRACE(std::string(client.name) + ", " + std::string(answer.name));
      const auto error = client.fetch(rt, server.base_url());
      ASSERT_TRUE(error) << "the answer was taken";
      EXPECT_NE(error->find(answer.error), std::string::npos) << *error;
    }
  }
  // The hosts are shared state and the server ends with this test, so its address must not stay
  // behind.
  set_binance_hosts({});
}

}  // namespace
}  // namespace korvane::feed
