/*
 * Checks how the credit limiter hands out per-minute credits and how the retry helper spaces its
 * attempts. Time comes from a manual clock shared by the limiter, the time source and the test, so
 * waits of minutes take no real time and results can be compared exactly. A request goes through
 * acquire_credits, which sleeps on the time source until the limiter's window has room; the retry
 * tests drive retry_with_backoff with the same kind of time source. The cancellation test swaps in
 * a real sleep to catch a waiter halfway.
 */
#include "korvane-core/feed/twelvedata/credit_limiter.h"
#include "korvane-core/net/runtime.h"
#include "korvane-core/net/task_census.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <atomic>

namespace korvane::twelvedata {
namespace {

using namespace std::chrono_literals;

// Ties a limiter and its time source to one manual clock. A wait inside acquire moves that clock,
// so elapsed() gives exactly the time the limiter made the caller wait plus what the test advanced
// by hand.
struct LimiterRig {
  explicit LimiterRig(TwelvedataPlan plan)
      : clock(std::make_shared<kit::ManualClock>()),
        limiter(std::make_shared<CreditLimiter>(plan_credits_per_minute(plan), clock)),
        start(clock->now_mono()) {}
  void acquire(net::Runtime& rt, std::uint32_t cost) {
    ASSERT_TRUE(net::block_on(rt, acquire_credits(limiter, cost, manual_time_source(clock))));
  }
  std::chrono::nanoseconds elapsed() const { return clock->now_mono() - start; }
  // Members are initialised in this order, whatever the constructor's list says. The clock has to
  // come first because both the limiter and start are built from it.
  std::shared_ptr<kit::ManualClock> clock;
  std::shared_ptr<CreditLimiter> limiter;
  kit::Clock::Mono start;
};

TEST(CreditLimiter, PlanCapacities) {
  EXPECT_EQ(plan_credits_per_minute(TwelvedataPlan::Basic), 8u);
  EXPECT_EQ(plan_credits_per_minute(TwelvedataPlan::Grow), 144u);
  EXPECT_EQ(plan_credits_per_minute(TwelvedataPlan::Pro), 1597u);
  EXPECT_EQ(plan_credits_per_minute(TwelvedataPlan::Ultra), 10946u);
  EXPECT_EQ(parse_plan("PRO"), TwelvedataPlan::Pro);
  // Letter case is ignored but blanks are not trimmed: the leading space makes the name unknown,
  // and an unknown name falls back to Grow.
  EXPECT_EQ(parse_plan(" pro"), TwelvedataPlan::Grow);
  EXPECT_EQ(parse_plan("ultra"), TwelvedataPlan::Ultra);
  EXPECT_EQ(parse_plan(""), TwelvedataPlan::Grow);
}

TEST(CreditLimiter, CostIsClampedToOneAndCapacity) {
  net::Runtime rt(1);
  LimiterRig rig(TwelvedataPlan::Basic);
  // A cost of 0 is raised to 1, which leaves 8 - 1 = 7.
  rig.acquire(rt, 0);
  EXPECT_EQ(rig.limiter->credits_left(), 7u);
  // 50 credits on an 8-credit plan take the whole window, so they wait for a fresh one.
  rig.acquire(rt, 50);
  EXPECT_EQ(rig.elapsed(), 60s);
  EXPECT_EQ(rig.limiter->credits_left(), 0u);
}

TEST(CreditLimiter, NinthRequestOnBasicWaitsForTheWindowBoundary) {
  net::Runtime rt(1);
  LimiterRig rig(TwelvedataPlan::Basic);
  for (int i = 0; i < 8; ++i) rig.acquire(rt, 1);
  EXPECT_EQ(rig.elapsed(), 0s);
  rig.clock->advance(59900ms);
  rig.acquire(rt, 1);
  // Served by the refill at exactly 60 s: the waiter slept the last 100 ms, not 250.
  EXPECT_EQ(rig.elapsed(), 60s);
  EXPECT_EQ(rig.limiter->credits_left(), 7u);
}

TEST(CreditLimiter, IdleSpellKeepsTheWindowPhase) {
  net::Runtime rt(1);
  LimiterRig rig(TwelvedataPlan::Basic);
  for (int i = 0; i < 8; ++i) rig.acquire(rt, 1);
  rig.clock->advance(10min + 30s);
  rig.acquire(rt, 3);
  // Ten whole windows fit in 10 min 30 s, so the current one began at 10 min and not at the moment
  // of the request. The 3 credits come out of a fresh 8, and no wait is added.
  EXPECT_EQ(rig.limiter->window_start() - rig.start, 10min);
  EXPECT_EQ(rig.limiter->credits_left(), 5u);
  EXPECT_EQ(rig.elapsed(), 10min + 30s);
}

TEST(CreditLimiter, CancelledWaiterTakesNothing) {
  net::Runtime rt(1);
  auto clock = std::make_shared<kit::ManualClock>();
  auto limiter = std::make_shared<CreditLimiter>(8, clock);
  // try_take answers nullopt when the credits were granted, so this empties the window and the
  // next request has to wait.
  ASSERT_EQ(limiter->try_take(8), std::nullopt);
  // A waiter cancelled in its nap leaves the (manual) window untouched.
  auto napping = std::make_shared<std::atomic<bool>>(false);
  // The limiter still reads the manual clock, but the sleep is a real one of an hour on the
  // runtime. The waiter therefore stays in its nap until it is cancelled, and the flag tells the
  // test that it got there.
  TimeSource naps{clock, [napping](std::chrono::nanoseconds) {
                    napping->store(true);
                    return net::sleep_for(1h);
                  }};
  auto handle = rt.spawn_cancellable(acquire_credits(limiter, 1, naps), "waiter");
  ASSERT_TRUE(korvane::testing::wait_until([&] { return napping->load(); }));
  handle.cancel();
  // The task must be gone before the clock moves; a waiter still running could otherwise take a
  // credit from the new window.
  ASSERT_TRUE(korvane::testing::wait_until([&] { return net::running_tasks(rt, "waiter") == 0; }));
  clock->advance(60s);
  EXPECT_EQ(limiter->try_take(8), std::nullopt) << "a full refill was left for the next request";
}

TEST(RetryPolicy, ClassifierTable) {
  struct Case {
    TwelvedataError e;
    bool final;
  } cases[] = {
      {TwelvedataError::missing_api_key(), true},
      {TwelvedataError::http("timeout"), false},
      {TwelvedataError::api(429, "x"), false},
      {TwelvedataError::api(500, "x"), false},
      {TwelvedataError::api(599, "x"), false},
      {TwelvedataError::api(404, "x"), true},
      {TwelvedataError::api(600, "x"), true},
      {TwelvedataError::decode("x"), true},
      {{TwelvedataErrorKind::RateLimitExhausted, {}, 0, {}}, false},
      {TwelvedataError::plan_excludes(TwelvedataPlan::Grow), true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_final_vendor_error(c.e), c.final) << c.e.to_string();
  EXPECT_EQ(TwelvedataError::plan_excludes(TwelvedataPlan::Grow).to_string(),
            "plan Grow does not include this endpoint");
  EXPECT_EQ(TwelvedataError::api(429, "slow down").to_string(), "twelvedata api error 429: slow down");
}

TEST(RetryPolicy, PausesDoubleAndTheLastErrorIsReturned) {
  net::Runtime rt(1);
  auto clock = std::make_shared<kit::ManualClock>();
  const auto start = clock->now_mono();
  int calls = 0;
  std::vector<std::chrono::nanoseconds> at;
  // The lambda captures locals by reference, which holds because block_on returns before they go
  // out of scope. The call number goes into the message, so the returned error shows which attempt
  // it came from.
  AttemptFn attempt = [&]() -> net::Task<AttemptResult> {
    at.push_back(clock->now_mono() - start);
    ++calls;
    co_return std::unexpected(TwelvedataError::api(429, std::to_string(calls)));
  };
  auto r = net::block_on(rt, retry_with_backoff(attempt, is_final_vendor_error, manual_time_source(clock)));
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error(), TwelvedataError::api(429, "5"));
  // Start times add up the pauses of 500, 1000, 2000 and 4000 ms: 500, 1500, 3500, 7500. The fifth
  // attempt is the last.
  EXPECT_EQ(at, (std::vector<std::chrono::nanoseconds>{0s, 500ms, 1500ms, 3500ms, 7500ms}));
}

}  // namespace
}  // namespace korvane::twelvedata
