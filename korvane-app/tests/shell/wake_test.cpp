// Waking the event loop from background threads: a burst of wakes queues one event, and
// after the loop took it the next wake queues another.
#include "korvane-app/shell/wake.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace korvane::shell {
namespace {

int queued_wakes() {
  SDL_Event events[16];
  return SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_USEREVENT, SDL_USEREVENT);
}

TEST(EventLoopWake, ABurstFromManyThreadsQueuesOneWake) {
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
  wake_taken();
  (void)queued_wakes();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) wake_event_loop();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(queued_wakes(), 1);
  // Not taken yet: further wakes fold into the pending one.
  wake_event_loop();
  EXPECT_EQ(queued_wakes(), 0);
  wake_taken();
  wake_event_loop();
  EXPECT_EQ(queued_wakes(), 1);
  wake_taken();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  // Without an event loop a wake does nothing.
  wake_event_loop();
  wake_taken();
}

}  // namespace
}  // namespace korvane::shell
