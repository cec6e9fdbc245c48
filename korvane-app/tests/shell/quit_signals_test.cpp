// The desktop's quit signals: a start held before its first frame ends at once; a running
// event loop is asked to end, and an exit that is held past its bound is ended. In children:
// the signals end them.
#include "korvane-app/shell/quit.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "testing/wait.h"

namespace korvane::shell {
namespace {

// What a held start or exit does: nothing. The child waits for the signal to end it; only a
// signal that never comes lets it reach the hang bound and exit with `code`.
[[noreturn]] void held(int code) {
  korvane::testing::wait_until([] { return false; });
  std::_Exit(code);
}

TEST(QuitSignals, AStartHeldBeforeItsFirstFrameEndsAtOnce) {
  EXPECT_EXIT(
      {
        install_quit_signals();
        // The video subsystem's start: SDL's own handler would only queue a quit event.
        SDL_Init(SDL_INIT_EVENTS);
        std::raise(SIGTERM);
        held(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST(QuitSignals, TheLoopIsAskedToEndAndAnExitHeldPastItsBoundIsEnded) {
  EXPECT_EXIT(
      {
        install_quit_signals();
        SDL_Init(SDL_INIT_EVENTS);
        quit_signals_reach_the_loop();
        std::raise(SIGTERM);
        SDL_Event ev;
        const bool asked =
            korvane::testing::wait_until([&] { return SDL_WaitEventTimeout(&ev, 10) != 0 && ev.type == SDL_QUIT; });
        if (!asked) std::_Exit(1);
        held(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace korvane::shell
