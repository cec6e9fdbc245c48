// Alert Health rows, the channel form's rules, and the toast and channel windows drawn headless.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <mutex>

#include "korvane-app/ui/arabic_shaping.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/alert_health/alert_health_window.h"
#include "korvane-app/windows/alert_toasts/alert_toasts.h"
#include "korvane-app/windows/notification_channels/notification_channels_window.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

// A fixed present time in milliseconds, so the ages of the fires below do not depend on the clock.
constexpr std::int64_t kEngineNow = 1'700'000'000'000;
constexpr std::int64_t kHour = 3'600'000;

// Only the last id byte is set. fires_of sets the same byte, so an alert and its fires belong
// together when both get the same n.
alerts::AlertRecord named(std::uint8_t n, std::string name) {
  alerts::AlertRecord a;
  a.id.bytes[15] = n;
  a.name = std::move(name);
  return a;
}

std::vector<alerts::FiredAlert> fires_of(std::uint8_t n, int count, std::int64_t at) {
  std::vector<alerts::FiredAlert> out(count);
  for (auto& f : out) {
    f.alert_id.bytes[15] = n;
    f.fired_at = at;
  }
  return out;
}

TEST(AlertHealthRows, ClassesRatesAndOrders) {
  const std::vector<alerts::AlertRecord> alerts = {named(1, "alpha"), named(2, "Beta"), named(3, "ten"),
                                                   named(4, "eleven"), named(5, "old")};
  std::vector<alerts::FiredAlert> fires;
  // Each entry is the alert's number, its count of fires and their time. "ten" and "eleven" fired
  // within the last day, "alpha" 45 times five days ago, "old" once 31 days ago, and "Beta" has no
  // entry at all.
  for (auto [n, count, at] :
       std::initializer_list<std::tuple<int, int, std::int64_t>>{{3, 10, kEngineNow - kHour},
                                                                 {4, 11, kEngineNow - kHour},
                                                                 {1, 45, kEngineNow - 5 * 24 * kHour},
                                                                 {5, 1, kEngineNow - 31 * 24 * kHour}}) {
    auto f = fires_of(static_cast<std::uint8_t>(n), count, at);
    fires.insert(fires.end(), f.begin(), f.end());
  }
  auto rows = alert_health_rows(alerts, fires, kEngineNow, AlertHealthSort::MostFires, false);
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.alert.name);
  // 24 h counts 11, 10, then the zeros by name (upper case first).
  EXPECT_EQ(names, (std::vector<std::string>{"eleven", "ten", "Beta", "alpha", "old"}));
  // Returns a copy of the row with that name. The name has to exist, as the result of the search
  // is dereferenced unchecked.
  auto row = [&](std::string_view name) {
    return *std::ranges::find(rows, name, [](const AlertHealthRow& r) { return r.alert.name; });
  };
  // Ten fires in 24 hours are still healthy and eleven are chatty, so the two alerts sit on either
  // side of the limit.
  EXPECT_EQ(row("ten").health, HealthClass::Healthy);
  EXPECT_EQ(row("eleven").health, HealthClass::Chatty);
  EXPECT_EQ(row("old").health, HealthClass::Dormant);
  // The only fire is 31 days old, outside the 30-day window, so the row reads as if the alert had
  // never fired.
  EXPECT_FALSE(row("old").last_fire);
  EXPECT_EQ(row("alpha").fires_30d, 45u);
  // The rate is the 30-day count divided by 30: 45 gives 1.5 and 3 gives 0.10. The small rates get
  // a second decimal, without which they would be hard to tell from zero.
  EXPECT_EQ(fire_rate_text(45, ui::Language::English), "1.5/day");
  EXPECT_EQ(fire_rate_text(30, ui::Language::English), "1.0/day");
  EXPECT_EQ(fire_rate_text(3, ui::Language::English), "0.10/day");
  EXPECT_EQ(fire_rate_text(0, ui::Language::English), "0.00/day");
  // The rate's unit is the catalogue's, in the window's language.
  EXPECT_EQ(fire_rate_text(45, ui::Language::French), "1.5/jour");
  EXPECT_EQ(fire_rate_text(3, ui::Language::German), "0.10/Tag");
  EXPECT_EQ(fire_rate_text(45, ui::Language::Arabic), ui::shape_arabic_uncached("1.5/\u064a\u0648\u0645"));

  // Ranked by 30 days, alpha's 45 fires beat eleven's 11, although alpha has none in the last 24
  // hours.
  rows = alert_health_rows(alerts, fires, kEngineNow, AlertHealthSort::MostFires, true);
  EXPECT_EQ(rows[0].alert.name, "alpha");  // 30-day counts
  rows = alert_health_rows(alerts, fires, kEngineNow, AlertHealthSort::OldestFirst, false);
  EXPECT_EQ(rows[0].alert.name, "Beta");  // never fired, by name
  // Its fire has left the window, so it stands among those without a last fire and follows Beta by
  // name.
  EXPECT_EQ(rows[1].alert.name, "old");
  rows = alert_health_rows(alerts, fires, kEngineNow, AlertHealthSort::NameAsc, false);
  EXPECT_EQ(rows[0].alert.name, "Beta");
  EXPECT_EQ(rows[1].alert.name, "alpha");
}

TEST(ChannelForm, SaveNeedsTrimmedTextsAndTheChatIdOnlyForTelegram) {
  // A name of spaces alone counts as empty, so the form is incomplete despite its address.
  ChannelForm f{.name = "  ", .url = "https://x/y"};
  EXPECT_FALSE(channel_form_complete(f));
  f.name = " ops ";
  EXPECT_TRUE(channel_form_complete(f));
  f.kind = alerts::ChannelKind::Telegram;
  EXPECT_FALSE(channel_form_complete(f));
  f.telegram_chat_id = " -100 ";
  EXPECT_TRUE(channel_form_complete(f));
  f.kind = alerts::ChannelKind::Discord;  // the typed chat id stays and is sent
  kit::Uuid owner;
  owner.bytes[0] = 1;
  // A form without an id gets a new one at each call, so both channels are built from the same
  // unchanged form.
  const auto a = channel_from_form(f, owner), b = channel_from_form(f, owner);
  EXPECT_NE(a.id, b.id);  // two saves of a new channel: two ids
  EXPECT_EQ(a.name, "ops");
  EXPECT_EQ(a.telegram_chat_id, "-100");
  EXPECT_EQ(a.owner, owner);
  const ChannelForm edit = channel_form_from(a);
  // A form made from a stored channel keeps that channel's id, so saving it updates the channel
  // instead of adding another.
  EXPECT_EQ(channel_from_form(edit, owner).id, a.id);
}

class AlertWindowsGui : public ::testing::Test {
 protected:
  // Starts a new GUI at the given display size and draws the body twice. What the body captures is
  // therefore left from the second frame, and no window size or position carries over from an
  // earlier call. The GUI stays in gui_ for tests that go on to click in it.
  void frame(ImVec2 display, auto&& body) {
    gui_ = std::make_unique<korvane::testing::HeadlessGui>(display);
    gui_->run_frame(body);
    gui_->run_frame(body);  // auto-sized windows settle on the second frame
  }
  std::unique_ptr<korvane::testing::HeadlessGui> gui_;
  ui::ThemeColors theme_ = ui::default_theme();
};

TEST_F(AlertWindowsGui, ToastsSitTopRightOrCentredOnNarrowScreens) {
  std::deque<alerts::AlertToast> toasts(2);
  toasts[0].message = "older";
  toasts[1].message = "newer";
  for (auto& t : toasts) t.toast_id = kit::Uuid::v4();
  // 599 is the narrow side of the width limit. There the toasts are centred around 299.5; at 800
  // their right edge lies 16 short of the screen's, at 784.
  for (auto [w, centred] : {std::pair{800.0f, false}, {599.0f, true}}) {
    ImRect r;
    frame(ImVec2(w, 700), [&] {
      (void)draw_alert_toasts(toasts, theme_, ui::Language::English, kEngineNow);
      // Looked up inside the body, while the frame's own context is in use.
      if (ImGuiWindow* win = ImGui::FindWindowByName("##alert_toasts")) r = win->Rect();
    });
    if (centred)
      EXPECT_NEAR((r.Min.x + r.Max.x) / 2, w / 2, 2.0f);
    else
      EXPECT_NEAR(r.Max.x, w - 16, 2.0f);
    EXPECT_NEAR(r.Min.y, centred ? 56 : 64, 1.0f);
    EXPECT_GT(r.GetWidth(), kAlertToastWidth);
  }
}

// A notice of no alert (an export's outcome) shows its message without the fired caption and
// the snooze row, which would patch no alert; a fired alert keeps both.
TEST_F(AlertWindowsGui, NoticesShowTheirMessageWithoutTheAlertsActions) {
  alerts::AlertToast fired;
  fired.message = "BTCUSDT crossed above 42000";
  fired.alert_id = kit::Uuid::v4();
  fired.toast_id = kit::Uuid::v4();
  alerts::AlertNotices notices;
  alerts::push_notice_toast(notices, {}, "Your data was exported to /home/u/Downloads/x.json", {});
  ASSERT_EQ(notices.toasts.size(), 1u);
  const alerts::AlertToast notice = notices.toasts.front();
  EXPECT_TRUE(notice.alert_id.is_nil());
  EXPECT_FALSE(notice.toast_id.is_nil());
  // Measures what a toast shows by the height of the window that fits itself around it. It stays 0
  // if the window is not found.
  auto height = [&](const alerts::AlertToast& t) {
    float h = 0;
    frame(ImVec2(1280, 800), [&] {
      (void)draw_alert_toasts({t}, theme_, ui::Language::English, kEngineNow);
      if (ImGuiWindow* win = ImGui::FindWindowByName("##alert_toasts")) h = win->Size.y;
    });
    return h;
  };
  const float notice_h = height(notice);
  // Rules out a missing window, whose height of 0 would satisfy the next comparison.
  EXPECT_GT(notice_h, 20.0f);
  EXPECT_LT(notice_h + 30.0f, height(fired));
  // A script's notice carries its category where an alert's symbol stands: no mute button either.
  alerts::push_notice_toast(notices, "Backtest", notice.message, {});
  EXPECT_EQ(height(notices.toasts.back()), notice_h);
}

TEST_F(AlertWindowsGui, ChannelsWindowOrSheetByScreenWidth) {
  NotificationChannelsPanel panel;
  panel.open = true;
  std::vector<alerts::ChannelOp> ops;
  // 600 is the first width that gets the ordinary window. The sheet is 880 high on a screen of
  // 1000, but on one of 300 it keeps a minimum of 360, taller than the screen itself.
  for (auto [size, sheet, h] : {std::tuple{ImVec2(600, 800), false, 0.0f},
                                {ImVec2(599, 1000), true, 880.0f},
                                {ImVec2(500, 300), true, 360.0f}}) {
    bool sheet_seen = false;
    ImVec2 sheet_size;
    frame(size, [&] {
      notification_channels_panel(panel, theme_, ui::Language::English, kit::Uuid{}, ops);
      // Only the sheet goes by this bare name. The ordinary window's name has a ### part, which
      // gives it another ImGui id, so it is not found here.
      if (ImGuiWindow* w = ImGui::FindWindowByName("notification_channels_window")) {
        sheet_seen = true;
        sheet_size = w->Size;
      }
    });
    EXPECT_EQ(sheet_seen, sheet);
    if (sheet) {
      EXPECT_EQ(sheet_size.x, std::min(720.0f, size.x));
      EXPECT_EQ(sheet_size.y, h);
    }
  }
  EXPECT_TRUE(ops.empty());
}

// Opened on an empty list, the window still shows the whole add form once it is opened (and a
// longer list after), and the user can drag it larger.
TEST_F(AlertWindowsGui, ChannelsWindowShowsTheWholeBodyAndResizesWhenDragged) {
  NotificationChannelsPanel panel;
  panel.open = true;
  {
    // The panel's state is guarded by this mutex, and the block releases it before anything is
    // drawn. Marking it loaded makes the empty list a finished result.
    std::lock_guard lk(panel.state->mu);
    panel.state->loaded = true;
  }
  std::vector<alerts::ChannelOp> ops;
  ImGuiWindow* win = nullptr;
  auto draw = [&] {
    notification_channels_panel(panel, theme_, ui::Language::English, kit::Uuid{}, ops);
    win = ImGui::FindWindowByName("Notification Channels###notification_channels_window");
  };
  frame(ImVec2(1280, 800), draw);
  ASSERT_NE(win, nullptr);
  // "Add Channel" is the body's first button.
  gui_->click(ImVec2(win->DC.CursorStartPos.x + 10, win->DC.CursorStartPos.y + 10), draw);
  ASSERT_TRUE(panel.form) << "the add form opened";
  // Uses the running GUI rather than frame(), which would start a new one and lose the window's
  // size. The extra frames give the window time to grow around the opened form.
  for (int i = 0; i < 3; ++i) gui_->run_frame(draw);
  EXPECT_EQ(win->ScrollMax.y, 0.0f) << "nothing of the body is cut off";
  // A window that fits a nearly empty body has nothing to scroll either, so the height is checked
  // too.
  EXPECT_GT(win->Size.y, 200.0f);

  // A copy, because the window's own size changes during the drag.
  const ImVec2 before = win->Size;
  const ImVec2 grip(win->Pos.x + win->Size.x - 3, win->Pos.y + win->Size.y - 3);
  gui_->mouse_move(grip);
  // One frame with the mouse resting on the corner, so ImGui knows what is under it before the
  // button goes down.
  gui_->run_frame(draw);
  gui_->mouse_button(0, true);
  gui_->run_frame(draw);
  // Four steps of 15 by 30 add up to the 60 by 120 expected below. The size has to follow the
  // mouse fully, so fitting to the content must not pull the window back.
  for (int step = 1; step <= 4; ++step) {
    gui_->mouse_move(ImVec2(grip.x + 15.0f * step, grip.y + 30.0f * step));
    gui_->run_frame(draw);
  }
  gui_->mouse_button(0, false);
  gui_->run_frame(draw);
  EXPECT_NEAR(win->Size.x, before.x + 60, 1.0f);
  EXPECT_NEAR(win->Size.y, before.y + 120, 1.0f);
  // Opening the form and resizing the window queue no channel operation.
  EXPECT_TRUE(ops.empty());
}

}  // namespace
}  // namespace korvane::windows
