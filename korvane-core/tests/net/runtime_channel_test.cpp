#include "korvane-core/kit/shared_library.h"
#include "korvane-core/net/channel_async.h"
#include "korvane-core/net/runtime.h"
#include "korvane-core/net/task_census.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace korvane::net;
using namespace std::chrono_literals;

using korvane::testing::wait_until;

TEST(Runtime, TaskBoundaryTurnsThrowIntoError) {
  Runtime rt(2);
  auto ok = block_on(rt, []() -> Task<int> { co_return 7; }());
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);
  auto bad = block_on(rt, []() -> Task<int> {
    co_await sleep_for(1ms);
    throw std::runtime_error("boom");
  }());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "boom");
  // A detached task that throws is logged, and the runtime goes on.
  rt.spawn(
      []() -> Task<void> {
        throw std::runtime_error("detached boom");
        co_return;
      }(),
      "thrower");
  EXPECT_EQ(*block_on(rt, run_blocking(rt, [] { return 41 + 1; })), 42);
}

// Tests and the application wait on "that task has ended" through these counts.
TEST(Runtime, CountsNamedTasksUntilTheyEnd) {
  Runtime rt(2);
  // Each waiter ends when its channel's sender goes.
  auto waiter = [](Receiver<int> rx) -> Task<void> {
    auto op = async_receive(rx);
    co_await std::move(op);
  };
  auto [tx1, rx1] = make_bounded<int>(1);
  auto [tx2, rx2] = make_bounded<int>(1);
  auto [tx3, rx3] = make_bounded<int>(1);
  rt.spawn(waiter(std::move(rx1)), "waiter");
  rt.spawn(waiter(std::move(rx2)), "waiter");
  auto handle = rt.spawn_cancellable(waiter(std::move(rx3)), "cancellable");
  rt.spawn(
      []() -> Task<void> {
        throw std::runtime_error("boom");
        co_return;
      }(),
      "thrower");
  EXPECT_EQ(running_tasks(rt, "waiter"), 2u);
  EXPECT_EQ(running_tasks(rt, "cancellable"), 1u);
  EXPECT_EQ(running_tasks(rt, "nobody"), 0u);
  EXPECT_TRUE(wait_until([&] { return running_tasks(rt, "thrower") == 0; })) << "a task that throws has ended too";
  handle.cancel();
  EXPECT_TRUE(wait_until([&] { return running_tasks(rt, "cancellable") == 0; }));
  { auto gone = std::move(tx1); }
  EXPECT_TRUE(wait_until([&] { return running_tasks(rt, "waiter") == 1; }));
  { auto gone = std::move(tx2); }
  EXPECT_TRUE(wait_until([&] { return running_tasks(rt, "waiter") == 0; }));
}

TEST(Runtime, DroppedHandleCancelsItsTask) {
  Runtime rt(2);
  std::atomic<bool> reached_end{false};
  auto handle = rt.spawn_cancellable([](std::atomic<bool>& flag) -> Task<void> {
    co_await sleep_for(1h);
    flag = true;
  }(reached_end));
  EXPECT_FALSE(handle.finished());
  TaskHandle copy = std::move(handle);
  { TaskHandle dropped = std::move(copy); }
  // Nothing is left sleeping: a task still asleep would hold the shutdown past its bound.
  EXPECT_TRUE(rt.shutdown(korvane::testing::kHangBound));
  EXPECT_FALSE(reached_end);
}

// While start-up holds background work back, one worker runs every task; the others start
// once it is allowed, and the blocking threads with the first blocking job.
TEST(Runtime, OneWorkerRunsUntilBackgroundWorkIsAllowed) {
  using korvane::testing::process_thread_count;
  const std::size_t before = process_thread_count();
  korvane::kit::defer_library_opens();
  Runtime rt(3, 2);
  std::atomic<bool> held_ran{false};
  rt.post_once_started([&] { held_ran = true; });
  EXPECT_EQ(*block_on(rt, []() -> Task<int> { co_return 7; }()), 7);
  EXPECT_EQ(process_thread_count(), before + 1);
  EXPECT_FALSE(held_ran.load());
  korvane::kit::allow_library_opens();
  EXPECT_TRUE(wait_until([&] { return process_thread_count() == before + 3; }));
  EXPECT_TRUE(wait_until([&] { return held_ran.load(); }));
  EXPECT_EQ(*block_on(rt, run_blocking(rt, [] { return 41 + 1; })), 42);
  EXPECT_EQ(process_thread_count(), before + 5);
  EXPECT_TRUE(rt.shutdown(korvane::testing::kHangBound));
}

// A runtime stopped before start-up allowed its other workers never starts them.
TEST(Runtime, StoppedBeforeItsOtherWorkersStartNoneStart) {
  using korvane::testing::process_thread_count;
  const std::size_t before = process_thread_count();
  korvane::kit::defer_library_opens();
  {
    Runtime rt(3, 2);
    EXPECT_TRUE(rt.shutdown(korvane::testing::kHangBound));
    rt.post_blocking([] { ADD_FAILURE() << "a stopped runtime ran a blocking job"; });
  }
  korvane::kit::allow_library_opens();
  // The joined worker may linger a moment in the thread list.
  EXPECT_TRUE(wait_until([&] { return process_thread_count() == before; }));
}

TEST(Runtime, ShutdownIsBoundedWhileAWorkerIsStuck) {
  Runtime rt(1);
  std::atomic<bool> started{false}, release{false}, left{false};
  // The worker lets go only after shutdown returns (or after a limit that catches a shutdown
  // waiting for it, which then reports success).
  rt.post([&] {
    started = true;
    wait_until([&] { return release.load(); }, 60s);
    left = true;
  });
  ASSERT_TRUE(wait_until([&] { return started.load(); }));
  EXPECT_FALSE(rt.shutdown(100ms));
  release = true;
  ASSERT_TRUE(wait_until([&] { return left.load(); }));
}

// A waker on another thread outliving the runtime: its late wake is dropped, and the task it
// would resume went with the runtime.
TEST(Runtime, WakeAfterTheRuntimeIsGoneIsDropped) {
  std::mutex mu;
  std::function<void()> wake;
  std::atomic<bool> resumed{false};
  auto marker = std::make_shared<int>(0);
  {
    Runtime rt(1);
    rt.spawn([](std::atomic<bool>& flag, std::shared_ptr<int> held, std::mutex& m,
                std::function<void()>& out) -> Task<void> {
      auto op = wait_for_wake([&](std::function<void()> w) {
        std::lock_guard lk(m);
        out = std::move(w);
        return true;
      });
      co_await std::move(op);
      flag = true;
    }(resumed, marker, mu, wake));
    ASSERT_TRUE(wait_until([&] {
      std::lock_guard lk(mu);
      return static_cast<bool>(wake);
    }));
  }
  EXPECT_EQ(marker.use_count(), 1);
  std::thread([&] { wake(); }).join();
  EXPECT_FALSE(resumed);
}

TEST(Channel, UnboundedManyProducersThenClosed) {
  auto [tx, rx] = make_unbounded<int>();
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p)
    producers.emplace_back([tx = tx, p]() mutable {
      for (int i = 0; i < 1000; ++i) tx.send(p * 1000 + i);
    });
  for (auto& t : producers) t.join();
  { auto gone = std::move(tx); }
  long sum = 0, n = 0;
  while (auto v = rx.try_receive()) {
    sum += *v;
    ++n;
  }
  EXPECT_EQ(n, 4000);
  EXPECT_EQ(sum, 3999L * 4000 / 2);
  EXPECT_TRUE(rx.is_closed());
  EXPECT_FALSE(rx.try_receive());
}

TEST(Channel, BoundedSenderWaitsWhileFull) {
  Runtime rt(2);
  auto [tx, rx] = make_bounded<int>(32);
  std::atomic<int> sent{0};
  rt.spawn([](Sender<int> tx, std::atomic<int>& sent) -> Task<void> {
    for (int i = 0; i < 40; ++i) {
      if (!co_await async_send(tx, i)) co_return;
      ++sent;
    }
  }(std::move(tx), sent));
  ASSERT_TRUE(wait_until([&] { return sent.load() == 32; }));
  // Each value taken lets exactly one more in.
  std::vector<int> got;
  ASSERT_TRUE(wait_until([&] {
    if (auto v = rx.try_receive()) got.push_back(*v);
    return got.size() == 1;
  }));
  ASSERT_TRUE(wait_until([&] { return sent.load() == 33; }));
  ASSERT_TRUE(wait_until([&] {
    while (auto v = rx.try_receive()) got.push_back(*v);
    return got.size() == 40;
  }));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(got[i], i);
}

TEST(Channel, AsyncReceiveEndsWhenSendersAreGone) {
  Runtime rt(2);
  auto [tx, rx] = make_unbounded<std::string>();
  std::atomic<int> taken{0};
  // The second value and the close come while the receiver waits.
  std::thread producer([tx = std::move(tx), &taken]() mutable {
    tx.send("a");
    wait_until([&] { return taken.load() == 1; });
    tx.send("b");
  });
  auto all = block_on(rt, [](Receiver<std::string>& rx, std::atomic<int>& taken) -> Task<std::string> {
    std::string s;
    while (auto v = co_await async_receive(rx)) {
      s += *v;
      ++taken;
    }
    co_return s;
  }(rx, taken));
  producer.join();
  EXPECT_EQ(*all, "ab");
}

TEST(Channel, EndsAttachedToNoChannelActClosed) {
  Receiver<int> rx;
  EXPECT_EQ(rx.try_receive(), std::nullopt);
  EXPECT_EQ(rx.receive(), std::nullopt);
  EXPECT_TRUE(rx.is_closed());
  EXPECT_EQ(rx.size(), 0u);
  EXPECT_FALSE(rx.arm_ready([] {}));
  Runtime rt(1);
  EXPECT_EQ(block_on(rt, async_receive(rx)).value(), std::nullopt);

  Sender<int> tx;
  int v = 1;
  EXPECT_EQ(tx.try_send(v), SendResult::closed);
  EXPECT_FALSE(tx.send(2));
  EXPECT_TRUE(tx.is_closed());
  EXPECT_FALSE(tx.arm_space([] {}));
  EXPECT_FALSE(block_on(rt, async_send(tx, 3)).value());

  // A moved-from receiver is the same empty end.
  auto [tx2, rx2] = make_unbounded<int>();
  Receiver<int> taken = std::move(rx2);
  EXPECT_EQ(rx2.try_receive(), std::nullopt);
  EXPECT_TRUE(rx2.is_closed());
  int w = 4;
  EXPECT_EQ(tx2.try_send(w), SendResult::sent);
  EXPECT_EQ(taken.try_receive(), 4);
}

TEST(Channel, BroadcastLaggingReceiverLosesOldest) {
  BroadcastSender<int> tx(256);
  auto fast = tx.subscribe();
  auto slow = tx.subscribe();
  for (int i = 0; i < 300; ++i) {
    tx.send(i);
    auto v = fast.try_receive();
    ASSERT_TRUE(v && *v && **v == i);
  }
  auto lag = slow.try_receive();
  ASSERT_FALSE(lag);
  EXPECT_EQ(lag.error().skipped, 44u);
  auto next = slow.try_receive();
  ASSERT_TRUE(next && *next);
  EXPECT_EQ(**next, 44);
  auto late = tx.subscribe();
  EXPECT_TRUE(late.try_receive().value() == std::nullopt);
}

TEST(Channel, LatestCellKeepsOnlyTheNewest) {
  LatestCell<std::string> cell;
  EXPECT_FALSE(cell.get());
  auto reader = cell;
  cell.set("a");
  cell.set("b");
  EXPECT_EQ(reader.get(), "b");
  EXPECT_EQ(reader.version(), 2u);
}
