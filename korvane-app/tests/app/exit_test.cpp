// The exit: local files first, and the release of the App ends within its bound while a
// background task hangs.
#include <chrono>
#include <future>
#include <thread>

#include "app_fixture.h"

namespace korvane::app {
namespace {

using testing::AppFixture;
using namespace std::chrono_literals;

TEST_F(AppFixture, ReleaseEndsWhileATaskHangs) {
  App& app = make_app();
  auto hang = std::make_shared<std::promise<void>>();
  std::shared_future<void> never = hang->get_future().share();
  std::promise<void> started;
  auto started_f = started.get_future();
  // Holds a worker thread until the test ends: the runtime can only abandon it.
  app.runtime->post([never, &started] {
    started.set_value();
    never.wait_for(30s);
  });
  ASSERT_EQ(started_f.wait_for(5s), std::future_status::ready);

  exit_handler(app);
  EXPECT_TRUE(std::filesystem::exists(config_dir() / "korvane" / "theme.json"));

  auto released = std::async(std::launch::async, [this] { app_.reset(); });
  EXPECT_EQ(released.wait_for(3s), std::future_status::ready);
  hang->set_value();
  released.wait();
}

}  // namespace
}  // namespace korvane::app
