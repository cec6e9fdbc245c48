#include "korvane-app/shell/wake.h"

#include <SDL.h>

#include <atomic>

namespace korvane::shell {

namespace {
std::atomic<bool> g_wake_pending{false};
}  // namespace

void wake_event_loop() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  // A burst of realtime rows would otherwise fill the event queue with wakes.
  if (g_wake_pending.exchange(true)) return;
  SDL_Event wake{};
  wake.type = SDL_USEREVENT;
  if (SDL_PushEvent(&wake) != 1) g_wake_pending.store(false);
}

void wake_taken() { g_wake_pending.store(false); }

}  // namespace korvane::shell
