/*
 * Runs the scheduler against a fake vendor server on a manual clock, so minutes of polling pass
 * without real waiting. The client's sleep hook advances that clock, logs the pause and sends the
 * stop command at a chosen pause; the tests then compare request counts, published events and
 * elapsed time. The remaining tests cover the conversion of a quote to a tick and the start-up of
 * the shared runtime from environment variables.
 */
#include "korvane-core/feed/twelvedata/scheduler.h"
#include "korvane-core/feed/twelvedata/vendor_runtime.h"
#include "korvane-core/tests/twelvedata/vendor_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvane::twelvedata::test {
namespace {

using namespace std::chrono_literals;
using korvane::testing::FakeVendorRest;

class SchedulerTest : public VendorTest {
 protected:
  // Sleeps advance the manual clock and are recorded; the n-th one also asks for a stop.
  TwelvedataClient scheduled_client(int stop_after) {
    auto c = make_client();
    // The hook leaves this function inside the client, so it holds its own copy of the clock
    // pointer. It reaches pauses and commands_tx through the fixture, which has to outlive the
    // run.
    auto manual = clock;
    c.time.sleep = [this, manual, stop_after](std::chrono::nanoseconds d) -> net::Task<void> {
      pauses.push_back(d);
      manual->advance(d);
      // Equality sends one stop per run. pauses has to be empty at the start, or the count is
      // reached early or not at all.
      if (static_cast<int>(pauses.size()) == stop_after) {
        SchedulerCommand stop{SchedulerCommand::Kind::Stop, {}};
        commands_tx.try_send(stop);
      }
      co_return;
    };
    return c;
  }
  void run_scheduler(TwelvedataClient c) {
    auto [tx, rx] = net::make_bounded<SchedulerCommand>(64);
    // The sleep hook sends through commands_tx, so the sender has to be in place before the
    // scheduler first sleeps.
    commands_tx = std::move(tx);
    ASSERT_TRUE(net::block_on(rt, scheduler_tick(std::move(c), events, std::move(rx), watched)));
  }

  std::vector<std::chrono::nanoseconds> pauses;
  net::Sender<SchedulerCommand> commands_tx;
  TwelvedataEvents events = twelvedata_events_new();
  WatchedSymbols watched = feed::make_locked<std::unordered_set<std::string>, std::shared_mutex>();
};

TEST_F(SchedulerTest, OpenMarketPollsEveryTenSecondsAndMarketStateEveryThirty) {
  fake.set_body("/market_state", R"([{"name":"NASDAQ","code":"XNGS","country":"US","is_market_open":true,
      "time_after_open":"01:00:00","time_to_open":"00:00:00","time_to_close":"05:30:00"},
      {"name":"LSE","code":"XLON","is_market_open":false}])");
  auto states = events.market_states->subscribe();
  run_scheduler(scheduled_client(200));  // 200 steps of 250 ms: five 10 s pauses
  // One 10 s pause is 40 steps, and the stop arrives with step 200, before a sixth cycle could
  // start at 50 s.
  EXPECT_EQ(elapsed(), 50s);
  // Cycles start at 0, 10, 20, 30 and 40 s: market state at 0 and 30 only.
  EXPECT_EQ(fake.server().count("/market_state"), 2u);
  EXPECT_EQ(fake.server().count("/quote"), 0u) << "nothing watched, nothing quoted";
  auto first = states.try_receive();
  ASSERT_TRUE(first && *first);
  // 05:30:00 until the close is 5 * 3600 + 30 * 60 = 19800 seconds. The LSE entry has no time
  // fields, yet the answer is still read.
  EXPECT_EQ(**first, (MarketStateEvent{"NASDAQ", "XNGS", 0, 19800, true}));
}

TEST_F(SchedulerTest, ClosedMarketsAndQuoteRunsOfFifty) {
  fake.set_body("/market_state", "[]");
  {
    for (int i = 0; i < 120; ++i) {
      const std::string s = "S" + std::to_string(i);
      watched->write([&](auto& w) { w.insert(s); });
      fake.set_quote(s, FakeVendorRest::quote_json(s, 10 + i, 10, false));
    }
  }
  auto ticks = events.quotes->subscribe();
  // The stop comes at the first pause, so the runs below belong to a single cycle. Quotes are
  // requested although the market list is empty.
  run_scheduler(scheduled_client(1));
  std::vector<std::size_t> runs;
  for (const auto& r : fake.server().requests())
    if (r.path == "/quote") {
      // Symbols travel comma-separated in one parameter, so 49 commas mean a run of 50.
      const std::string list = r.param("symbol").value_or("");
      runs.push_back(static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1);
    }
  EXPECT_EQ(runs, (std::vector<std::size_t>{50, 50, 20}));
  std::size_t received = 0;
  while (auto t = ticks.try_receive()) {
    if (!*t) break;
    ++received;
    EXPECT_EQ((*t)->ts_ms, 1700000000000);
    EXPECT_EQ((*t)->exchange, "NASDAQ");
    EXPECT_TRUE((*t)->fifty_two_week_high);
  }
  EXPECT_EQ(received, 120u);
}

TEST_F(SchedulerTest, FailedMarketStateKeepsTheLongPauseAndStopEndsAtOnce) {
  fake.set_body("/market_state", R"([{"name":"X","code":"Y","is_market_open":null}])");
  // The failed answer is not retried until 1200 steps have passed; step 1201 then carries the
  // stop, which gives 300 s + 250 ms.
  run_scheduler(scheduled_client(1201));  // 300 s = 1200 steps
  EXPECT_EQ(fake.server().count("/market_state"), 2u);
  EXPECT_EQ(elapsed(), std::chrono::milliseconds(300250));

  // A stop found while draining ends the task before any request.
  fake.server().clear_log();
  pauses.clear();
  auto [tx, rx] = net::make_bounded<SchedulerCommand>(64);
  SchedulerCommand wake{SchedulerCommand::Kind::Watch, "AAPL"};
  SchedulerCommand stop{SchedulerCommand::Kind::Stop, {}};
  // Both commands are queued before the scheduler starts, the watch first, so a wake-up alone must
  // not start a cycle while a stop waits behind it.
  tx.try_send(wake);
  tx.try_send(stop);
  ASSERT_TRUE(net::block_on(rt, scheduler_tick(make_client(), events, std::move(rx), watched)));
  EXPECT_TRUE(fake.server().requests().empty());
}

TEST(SchedulerEvents, QuoteTickFields) {
  Quote q;
  q.symbol = "X";
  // The tick takes its symbol from the argument, not from the quote, and a quote without price or
  // exchange gives 0.0 and an empty text.
  auto t = quote_tick_from("$X", q, 42);
  EXPECT_EQ(t.symbol, "$X");
  EXPECT_EQ(t.price, 0.0);
  EXPECT_EQ(t.ts_ms, 42);
  EXPECT_EQ(t.exchange, "");
  EXPECT_FALSE(t.fifty_two_week_low);
}

TEST(VendorRuntime, StartsWithTheDefaultRelayAndHandsOutSharedCopies) {
  // Holds only while no earlier test in the same process has initialised the runtime, because the
  // handle is process-wide.
  EXPECT_FALSE(twelvedata_runtime_handle()) << "nothing before start-up";
  ::unsetenv("TWELVEDATA_API_KEY");
  ::unsetenv("KORVANE_BROKER_URL");
  ::setenv("TWELVEDATA_PLAN", "PRO", 1);
  net::Runtime rt(1);
  init_twelvedata_runtime(rt);
  auto a = twelvedata_runtime_handle();
  auto b = twelvedata_runtime_handle();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->client.broker_eligible);
  EXPECT_EQ(a->client.plan, TwelvedataPlan::Pro);
  EXPECT_EQ(a->client.limiter, b->client.limiter);
  EXPECT_EQ(a->catalog_cache, b->catalog_cache);
  ::unsetenv("TWELVEDATA_PLAN");
  SchedulerCommand stop{SchedulerCommand::Kind::Stop, {}};
  a->scheduler.commands.try_send(stop);
}

TEST(VendorRuntime, KeyWithALineFeedBuildsNoRuntime) {
  ::setenv("TWELVEDATA_API_KEY", "abc\n", 1);
  net::Runtime rt(1);
  // A line feed in the key prevents start-up, while a key of two spaces is accepted and kept
  // unchanged.
  EXPECT_FALSE(start_twelvedata_runtime(rt));
  ::setenv("TWELVEDATA_API_KEY", "  ", 1);
  auto blanks = start_twelvedata_runtime(rt);
  ASSERT_TRUE(blanks);
  EXPECT_EQ(*blanks->client.api_key, "  ") << "never trimmed";
  SchedulerCommand stop{SchedulerCommand::Kind::Stop, {}};
  blanks->scheduler.commands.try_send(stop);
  ::unsetenv("TWELVEDATA_API_KEY");
}

}  // namespace
}  // namespace korvane::twelvedata::test
