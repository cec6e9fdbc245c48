// The GL driver's warm-up thread: started only where the window will be made through X11, and
// ending on its own whatever the display says.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "korvane-app/shell/gl_warm_up.h"
#include "testing/display.h"
#include "testing/scoped_env.h"

namespace korvane::shell {
namespace {

using korvane::testing::ScopedEnv;

TEST(GlDriverWarmUp, StartsOnlyWhereTheWindowIsMadeThroughX11) {
  struct Case {
    const char* what;
    std::optional<std::string> display;
    std::optional<std::string> video_driver;
    std::optional<std::string> force_egl;
    bool starts;
  };
  const Case cases[] = {
      {"no display named", std::nullopt, std::nullopt, std::nullopt, false},
      {"an empty display name", "", std::nullopt, std::nullopt, false},
      {"another video driver asked for", ":4242", "wayland", std::nullopt, false},
      {"EGL forced on X11", ":4242", "x11", "1", false},
      {"X11 asked for by name", ":4242", "x11", std::nullopt, true},
      {"the default driver", ":4242", std::nullopt, "0", true},
  };
  for (const Case& c : cases) {
    ScopedEnv display("DISPLAY", c.display), driver("SDL_VIDEODRIVER", c.video_driver),
        egl("SDL_VIDEO_X11_FORCE_EGL", c.force_egl);
    auto warm_up = GlDriverWarmUp::start();
    EXPECT_EQ(warm_up != nullptr, c.starts) << c.what;
    // Nobody serves display 4242: the thread gives up, and says so.
    if (warm_up) {
      EXPECT_FALSE(warm_up->wait_loaded()) << c.what;
    }
  }
}

// Pinned to one core the thread would only take the GUI thread's turns: there is none.
TEST(GlDriverWarmUp, NoneOnASingleCore) {
  ScopedEnv display("DISPLAY", ":4242"), driver("SDL_VIDEODRIVER", std::nullopt),
      egl("SDL_VIDEO_X11_FORCE_EGL", std::nullopt);
  cpu_set_t all, one;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const bool started = GlDriverWarmUp::start() != nullptr;
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_FALSE(started);
  if (CPU_COUNT(&all) > 1) {
    auto warm_up = GlDriverWarmUp::start();
    ASSERT_NE(warm_up, nullptr) << "on more cores it starts";
    EXPECT_FALSE(warm_up->wait_loaded());
  }
}

// The program starts the warm-up before its shell exists; the first shell takes that one, and
// no shell after it gets another (the driver stays loaded). In a child process of its own: the
// other tests of this program may have started shells already.
TEST(GlDriverWarmUp, TheFirstShellTakesTheEarlyStartAndLaterOnesNone) {
  ScopedEnv display("DISPLAY", ":4242"), driver("SDL_VIDEODRIVER", std::nullopt),
      egl("SDL_VIDEO_X11_FORCE_EGL", std::nullopt);
  EXPECT_EXIT(
      {
        GlDriverWarmUp::start_early();
        GlDriverWarmUp::start_early();  // once a process
        auto first = GlDriverWarmUp::take_for_shell();
        // Nobody serves display 4242: the thread gives up, and says so.
        const bool took = first != nullptr && !first->wait_loaded();
        first.reset();
        const bool none_after = GlDriverWarmUp::take_for_shell() == nullptr;
        GlDriverWarmUp::start_early();
        const bool none_later = GlDriverWarmUp::take_for_shell() == nullptr;
        std::fprintf(stderr, "took %d, none after %d, none later %d\n", took, none_after, none_later);
        std::_Exit(took && none_after && none_later ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "took 1, none after 1, none later 1");
}

TEST(GlDriverWarmUp, LoadsTheDriverOfARealDisplayAndEndsWhenFinished) {
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
  auto warm_up = GlDriverWarmUp::start();
  ASSERT_NE(warm_up, nullptr);
  EXPECT_TRUE(warm_up->wait_loaded());
  warm_up->finish();
  warm_up->finish();  // twice, as a failed start and the teardown may both say it
  warm_up.reset();    // joins the thread, which has closed its connection
}

TEST(GlDriverWarmUp, EndsWhenFinishedBeforeItsContextIsMade) {
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
  // A start that fails at once finishes the thread while it still loads the driver or compiles:
  // it must finish its work, release its context and end, not wait for a second finish.
  for (int round = 0; round < 3; ++round) {
    auto warm_up = GlDriverWarmUp::start();
    ASSERT_NE(warm_up, nullptr);
    warm_up->finish();
    warm_up.reset();
  }
  auto warm_up = GlDriverWarmUp::start();
  ASSERT_NE(warm_up, nullptr);
  EXPECT_TRUE(warm_up->wait_loaded());  // a later start in the same process still loads
}

// Where the display cannot make the 3.3 core context the warm-up asks for, the refusal comes as
// an X error on the warm-up's own connection. It must end the warm-up only: Xlib's default
// handler would end the whole process before the window could report its own error.
TEST(GlDriverWarmUp, OutlivesADisplayThatRefusesItsContext) {
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1"), version("MESA_GL_VERSION_OVERRIDE", "2.1");
  auto warm_up = GlDriverWarmUp::start();
  ASSERT_NE(warm_up, nullptr);
  EXPECT_TRUE(warm_up->wait_loaded());
  warm_up.reset();  // joins the thread after its refused context: the process is still here
}

}  // namespace
}  // namespace korvane::shell
