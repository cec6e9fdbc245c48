#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "korvane-app/state/app_state_file.h"
#include "korvane-app/state/app_state_writer.h"
#include "korvane-app/tests/state/state_test_dir.h"

namespace korvane::state {
namespace {

using testing::TempDir;

SettingsSnapshot stamped(int64_t n) {
  SettingsSnapshot s;
  s.news = kit::JsonValue::from_i64(n);
  return s;
}

int64_t stamp_on_disk(const std::filesystem::path& path) {
  auto s = load_app_state(path);
  return s && s->news ? s->news->as_i64() : -1;
}

TEST(AppStateWriter, OneWriteInFlightAndTheNewestWins) {
  TempDir dir;
  const auto path = dir.path() / "app_state.json";
  std::vector<std::function<void()>> posted;
  AppStateWriter w([&](std::function<void()> job) { posted.push_back(std::move(job)); });
  for (int64_t n = 1; n <= 3; ++n) w.save_later(path, stamped(n));
  ASSERT_EQ(posted.size(), 1u);  // one job drains every snapshot handed in meanwhile
  EXPECT_FALSE(std::filesystem::exists(path));
  posted[0]();
  EXPECT_EQ(stamp_on_disk(path), 3);

  // The exit save drops what still waits; the job posted for it then writes nothing.
  w.save_later(path, stamped(4));
  ASSERT_EQ(posted.size(), 2u);
  ASSERT_TRUE(w.save_now(path, stamped(5)));
  posted[1]();
  EXPECT_EQ(stamp_on_disk(path), 5);
  w.wait_idle();
}

TEST(AppStateWriter, BackgroundWritesEndWithTheLastSnapshot) {
  TempDir dir;
  const auto path = dir.path() / "app_state.json";
  std::vector<std::thread> threads;
  {
    AppStateWriter w([&](std::function<void()> job) { threads.emplace_back(std::move(job)); });
    for (int64_t n = 1; n <= 200; ++n) w.save_later(path, stamped(n));
    w.wait_idle();
    EXPECT_EQ(stamp_on_disk(path), 200);
    for (int64_t n = 201; n <= 260; ++n) w.save_later(path, stamped(n));
    ASSERT_TRUE(w.save_now(path, stamped(999)));
    w.wait_idle();
    EXPECT_EQ(stamp_on_disk(path), 999);  // never overtaken by an older background write
  }
  for (auto& t : threads) t.join();
}

TEST(AppStateWriter, ARemovedFileStaysGoneUntilTheNextSaveHandedIn) {
  TempDir dir;
  const auto path = dir.path() / "app_state.json";
  std::vector<std::function<void()>> posted;
  AppStateWriter w([&](std::function<void()> job) { posted.push_back(std::move(job)); });
  ASSERT_TRUE(w.save_now(path, stamped(1)));

  // A save still waiting is dropped with the file.
  w.save_later(path, stamped(2));
  w.remove_file(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  posted.at(0)();
  EXPECT_FALSE(std::filesystem::exists(path));

  // A save whose snapshot is being made while the file goes does not land after it.
  std::promise<void> removed;
  std::promise<void> making;
  w.save_later(path, [&] {
    making.set_value();
    removed.get_future().wait();
    return stamped(3);
  });
  std::thread running(posted.at(1));
  making.get_future().wait();
  w.remove_file(path);
  removed.set_value();
  running.join();
  EXPECT_FALSE(std::filesystem::exists(path));

  w.save_later(path, stamped(4));
  posted.at(2)();
  EXPECT_EQ(stamp_on_disk(path), 4);
}

}  // namespace
}  // namespace korvane::state
