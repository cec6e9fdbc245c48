// A webhook channel made in the Notification Channels window routes the alerts the editor makes
// next, so their fires reach the webhook through the backend: the whole road in the running
// frame update, signed in to the backend double, with the pointer and the keyboard.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_fixture.h"
#include "korvane-app/alerts/alert_record.h"
#include "korvane-app/app/price_alerts.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/windows/alerts/alerts_panel.h"
#include "korvane-core/net/task_census.h"
#include "testing/fake_backend.h"
#include "testing/http_server.h"
#include "testing/scoped_env.h"
#include "testing/test_ca.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

using korvane::testing::FakeBackend;
using korvane::testing::RecordedRequest;
using korvane::testing::Reply;
using korvane::testing::TestCa;
using korvane::testing::TestHttpServer;

class AlertChannelDelivery : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    make_app();
    start_gui();
  }

  void sign_in() {
    if (!user_added_) fake_.add_user("a@b.test", "pw");
    user_added_ = true;
    auto client = *auth::AuthClient::make(fake_.base_url(), FakeBackend::kAnonKey);
    std::optional<auth::AuthSession> got;
    auto sink = [&](auth::AuthEvent e) {
      if (auto* ok = std::get_if<auth::auth_event::SignInSucceeded>(&e)) got = ok->session;
      return true;
    };
    (void)net::block_on(*app_->runtime, auth::sign_in_with_password(client, clock_, "a@b.test", "pw", sink));
    ASSERT_TRUE(got);
    app_->account.auth.client = client;
    app_->account.sign_in.state = auth::auth_state::SignedIn{std::move(*got)};
  }

  // The pointer goes down the column at `x` of the window until it is over the item `id`.
  std::optional<ImVec2> point_at(ImGuiWindow* win, float x, ImGuiID id) {
    for (float y = win->Pos.y; y < win->Pos.y + win->Size.y; y += 3.0f) {
      gui_->mouse_move(ImVec2(x, y));
      frame();
      if (GImGui->HoveredId == id) return ImVec2(x, y);
    }
    return std::nullopt;
  }
  template <class F>
  bool frames_until_done(F&& done) {
    return korvane::testing::wait_until([&] {
      frame();
      return done();
    });
  }

  TestCa ca_;
  korvane::testing::ScopedEnv trust_{"SSL_CERT_FILE", ca_.ca_file()};
  FakeBackend fake_{ca_};
  bool user_added_ = false;
};

TEST_F(AlertChannelDelivery, AFireOfAnAlertMadeAfterTheChannelReachesTheWebhook) {
  // The server is declared last so that it stops before what its handler writes to goes.
  std::mutex mu;
  std::vector<nlohmann::json> delivered;
  TestHttpServer hook;
  hook.route("POST", "/hook", [&](const RecordedRequest& req) {
    std::lock_guard lk(mu);
    delivered.push_back(nlohmann::json::parse(req.body));
    return Reply::json("{}");
  });
  fake_.deliver_fires();
  sign_in();
  // Past the start-up checklist: the menus are drawn.
  ASSERT_TRUE(frames_until_done([&] { return seen_.contains("menu_file"); }));

  // File > Notification Channels…: the window loads the (empty) list.
  choose("menu_file", "Notification Channels\xE2\x80\xA6");
  auto& panel = app_->alert_engine.channels_panel;
  ASSERT_TRUE(frames_until_done([&] { return alerts::snapshot(*panel.state).loaded; }));
  ImGuiWindow* win = ImGui::FindWindowByName("Notification Channels###notification_channels_window");
  ASSERT_NE(win, nullptr);
  click_at(ImVec2(win->DC.CursorStartPos.x + 10, win->DC.CursorStartPos.y + 10));  // "Add Channel"
  ASSERT_TRUE(panel.form);

  // The form: kind Webhook, a name and the webhook double's address, then Save.
  const ImGuiID form = ImHashStr("form", 0, win->ID);
  const float left = win->DC.CursorStartPos.x + 6;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float webhook_x =
      left + ImGui::CalcTextSize("Discord").x + 16 + spacing + ImGui::CalcTextSize("Telegram").x + 16 + spacing + 10;
  auto kind = point_at(win, webhook_x, ImHashStr("Webhook##kind", 0, form));
  ASSERT_TRUE(kind);
  click_at(*kind);
  ASSERT_EQ(panel.form->kind, alerts::ChannelKind::Webhook);
  for (const auto& [field, text] :
       {std::pair{"##channel_name", std::string("desk hook")}, std::pair{"##channel_url", hook.base_url() + "/hook"}}) {
    auto at = point_at(win, left + 40, ImHashStr(field, 0, form));
    ASSERT_TRUE(at) << field;
    click_at(*at);
    gui_->type_text(text);
    frame();
  }
  auto save = point_at(win, left + 88 + spacing + 44, ImHashStr("Save##form_save", 0, form));
  ASSERT_TRUE(save);
  click_at(*save);
  ASSERT_TRUE(frames_until_done([&] { return alerts::snapshot(*panel.state).channels.size() == 1; }));
  const alerts::NotificationChannel channel = alerts::snapshot(*panel.state).channels.front();
  EXPECT_EQ(channel.name, "desk hook");
  EXPECT_EQ(channel.url, hook.base_url() + "/hook");

  // View > Alerts; the editor makes a price alert above 100.
  choose("menu_view", "Alerts");
  auto& alerts_panel = app_->ui.window_states.get<windows::AlertsPanelState>({docking::PanelKind::Alerts, 0});
  alerts_panel.form.symbol_text = "BTCUSDT";
  alerts_panel.form.price_text = "100";
  alerts_panel.new_alert_open = true;
  frame();
  frame();
  ASSERT_EQ(app_->alert_store.delivery.channels.size(), 1u);
  const auto above = alerts_panel.create_buttons[0];
  click_at(ImVec2((above[0] + above[2]) * 0.5f, (above[1] + above[3]) * 0.5f));
  ASSERT_EQ(app_->alert_store.alerts.size(), 1u);
  const alerts::AlertRecord alert = app_->alert_store.alerts.front();
  EXPECT_EQ(alert.channel_ids, std::vector{channel.id});
  ASSERT_TRUE(frames_until_done([&] { return fake_.rows("alert_channels").size() == 1; }));

  // A crossing of 100 fires it; the backend forwards the fire to the webhook.
  begin_price_alert_pass(*app_);
  evaluate_price_alerts(*app_, "BTCUSDT", 99, clock_->now_unix_ms());
  evaluate_price_alerts(*app_, "BTCUSDT", 101, clock_->now_unix_ms());
  finish_price_alert_pass(*app_, clock_->now_unix_ms());
  ASSERT_TRUE(korvane::testing::wait_until([&] {
    std::lock_guard lk(mu);
    return !delivered.empty();
  }));
  {
    std::lock_guard lk(mu);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].value("alert_id", ""), alert.id.to_string());
    EXPECT_EQ(delivered[0].value("message", ""), "BTCUSDT crossed above 100.00");
    EXPECT_EQ(delivered[0].value("symbol", ""), "BTCUSDT");
  }

  // The once-only alert is spent on the backend too: after a restart and a new sign-in the
  // same crossing fires nothing and reaches no channel.
  ASSERT_TRUE(frames_until_done([&] {
    const auto rows = fake_.rows("alerts");
    return rows.size() == 1 && nlohmann::json::parse(rows[0]).value("triggered", false);
  }));
  stop_gui();
  make_app();
  start_gui();
  sign_in();
  ASSERT_TRUE(frames_until_done([&] { return app_->alert_store.loaded && app_->alert_store.alerts.size() == 1; }));
  EXPECT_TRUE(app_->alert_store.alerts.front().triggered);
  const std::size_t fires = app_->alert_store.recent_triggers.size();
  begin_price_alert_pass(*app_);
  evaluate_price_alerts(*app_, "BTCUSDT", 99, clock_->now_unix_ms());
  evaluate_price_alerts(*app_, "BTCUSDT", 101, clock_->now_unix_ms());
  finish_price_alert_pass(*app_, clock_->now_unix_ms());
  EXPECT_EQ(app_->alert_store.recent_triggers.size(), fires);
  EXPECT_EQ(net::running_tasks(*app_->runtime, "alert_fires mirror"), 0u);
  EXPECT_EQ(fake_.rows("alert_fires").size(), 1u);
  std::lock_guard lk(mu);
  EXPECT_EQ(delivered.size(), 1u);
}

}  // namespace
}  // namespace korvane::app::testing
