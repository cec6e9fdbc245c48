// The desktop's quit signals: a start held before its first frame ends at once; a running
// event loop is asked to end, and an exit that is held past its bound is ended. In children:
// the signals end them.
#include "korvane-app/shell/quit.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "korvane-app/shell/shell.h"
#include "testing/display.h"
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

// A signal that comes while the first frame is drawn, before it is swapped: the application
// already holds what the exit saves, so the loop ends through the save and the exit.
struct SignalledInItsFirstFrame final : Application {
  bool& saved;
  bool& exited;
  int frames = 0;
  SignalledInItsFirstFrame(bool& s, bool& e) : saved(s), exited(e) {}
  void update(FrameContext& frame) override {
    if (++frames == 1) std::raise(SIGTERM);
    frame.request_repaint();
  }
  void save() override { saved = true; }
  void on_exit() override { exited = true; }
  bool persist_gui_memory() const override { return false; }
};

// Runs a shell whose first frame is signalled; exits 0 when the loop saved and ran the exit.
[[noreturn]] void run_signalled_first_frame() {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  install_quit_signals();
  WindowOptions options;
  options.title = "Quit in the first frame";
  options.inner_size = {320, 240};
  auto opened = Shell::open("korvane-quit-first-frame", options);
  if (!opened) std::_Exit(2);
  bool saved = false, exited = false;
  (*opened)->adopt(std::make_unique<SignalledInItsFirstFrame>(saved, exited));
  (*opened)->run();
  std::_Exit(saved && exited ? 0 : 3);
}

TEST(QuitSignals, ASignalDuringTheFirstFrameRunsTheExit) {
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  EXPECT_EXIT(run_signalled_first_frame(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvane::shell
