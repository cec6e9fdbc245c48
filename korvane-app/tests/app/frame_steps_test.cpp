// The step table runs the frame update in its fixed order, each step in the frame kinds it
// belongs to.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "korvane-app/app/frame_update.h"

namespace korvane::app {
namespace {

// The order is spelled out here a second time on purpose of comparison: moving, adding or renaming
// a step in the table fails until this list is changed with it.
TEST(FrameSteps, TableFollowsTheFrameOrder) {
  const std::vector<std::string_view> expected = {"frame_start",
                                                  "key_bindings",
                                                  "event_pump",
                                                  "alert_queues",
                                                  "economic_calendar_refresh",
                                                  "sign_in_gate",
                                                  "loading_gate",
                                                  "signed_in_upkeep",
                                                  "symbol_collection",
                                                  "screenshot",
                                                  "price_ticks",
                                                  "relay_resubscribe",
                                                  "history_intake",
                                                  "relay_subscribe_charts",
                                                  "link_groups",
                                                  "queued_subscriptions",
                                                  "chart_symbol_changes",
                                                  "history_scheduling",
                                                  "footprint_history",
                                                  "heatmap_backfill",
                                                  "trade_drain",
                                                  "menu_bar",
                                                  "windows_and_dialogs",
                                                  "frame_statistics",
                                                  "workspace_tabs",
                                                  "theme_preferences",
                                                  "panel_requests",
                                                  "click_to_chart",
                                                  "central_area",
                                                  "floating_windows",
                                                  "order_requests",
                                                  "window_requests",
                                                  "cloud_sync",
                                                  "request_repaint"};
  auto steps = frame_steps();
  // The loop below indexes the expected list with positions of the step table, so a differing
  // length has to end the test here. An added or removed step is therefore reported as a size
  // mismatch, while the loop reports swapped or renamed ones.
  ASSERT_EQ(steps.size(), expected.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // The message counts from one: a mismatch at index 6, where loading_gate is expected, is
    // printed as step 7.
    EXPECT_EQ(steps[i].name, expected[i]) << "step " << i + 1;
    // A table entry without a function would have nothing to call when its turn comes, so a
    // matching name alone is not enough.
    EXPECT_NE(steps[i].run, nullptr) << steps[i].name;
  }
}

TEST(FrameSteps, GatesNarrowTheFrameKinds) {
  // Up to the sign-in gate every frame; the loading gate also on loading frames; the rest
  // only on full frames.
  for (const FrameStep& s : frame_steps()) {
    // A step not named below is expected on full frames only. A new step that must also run on
    // loading or signed-out frames needs its name added to one of the two exceptions.
    std::uint8_t want = kFullFrame;
    if (s.name == "loading_gate") want = kLoadingFrame | kFullFrame;
    for (std::string_view every :
         {"frame_start", "key_bindings", "event_pump", "alert_queues", "economic_calendar_refresh", "sign_in_gate"})
      if (s.name == every) want = kEveryFrame;
    // The kinds are a bit mask compared as a whole, so a step fails both when it misses a frame
    // kind and when it has one too many. For loading_gate, kFullFrame alone would fail, and so
    // would kEveryFrame if it holds more than the two kinds.
    EXPECT_EQ(s.kinds, want) << s.name;
  }
}

}  // namespace
}  // namespace korvane::app
