// Alert data from the background: the loads and the realtime changes of alerts and fires.
#include <fmt/format.h>

#include "korvane-app/alerts/alert_row.h"
#include "korvane-app/app/alert_events.h"
#include "korvane-app/app/event_pump.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-core/kit/json_reader.h"

namespace korvane::app::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAlertA = "0f0e0d0c-0b0a-4908-8706-050403020100";
constexpr const char* kAlertB = "0f0e0d0c-0b0a-4908-8706-050403020101";

kit::JsonValue alert_row_json(const char* id, bool triggered) {
  return std::move(*kit::parse_json(fmt::format(R"({{"id":"{}","name":"n","symbol":"BTCUSDT","kind":"price_cross",)"
                                                R"("payload":{{"target":1,"direction":"above"}},"triggered":{}}})",
                                                id, triggered)))
      .to_tree();
}
kit::JsonValue fire_row_json(const char* fire_id, const char* alert_id) {
  return std::
      move(*kit::parse_json(fmt::format(
               R"({{"id":"{}","alert_id":"{}","symbol":"BTCUSDT","message":"crossed","fired_at":"2026-01-01T00:00:00Z"}})",
               fire_id, alert_id)))
          .to_tree();
}

TEST_F(AppFixture, RealtimeAlertChangesKeepTriggersAndRoutingAndFiresAreAnnouncedOnce) {
  App& app = make_app();
  auto a = alerts::decode_alert_row(alert_row_json(kAlertA, true));
  ASSERT_TRUE(a);
  const kit::Uuid channel = kit::Uuid::v4();
  apply_cloud_event(app, cloud_event::AlertsLoaded{{*a}, {{channel}}});
  ASSERT_EQ(app.alert_store.alerts.size(), 1u);
  EXPECT_EQ(app.alert_store.alerts[0].channel_ids, std::vector{channel});

  // A stale copy of the triggered alert: still triggered, routing kept. A new alert is appended.
  apply_cloud_event(app, cloud_event::AlertChanged{alert_row_json(kAlertA, false)});
  apply_cloud_event(app, cloud_event::AlertChanged{alert_row_json(kAlertB, false)});
  ASSERT_EQ(app.alert_store.alerts.size(), 2u);
  EXPECT_TRUE(app.alert_store.alerts[0].triggered);
  EXPECT_EQ(app.alert_store.alerts[0].channel_ids, std::vector{channel});
  apply_cloud_event(app, cloud_event::AlertChanged{kit::JsonValue("not a row")});
  EXPECT_EQ(app.alert_store.alerts.size(), 2u);

  // The same fire twice: recorded and announced once; the alert is marked triggered.
  const char* fire = "11111111-2222-4333-8444-555555555555";
  apply_cloud_event(app, cloud_event::AlertFireInserted{fire_row_json(fire, kAlertB)});
  apply_cloud_event(app, cloud_event::AlertFireInserted{fire_row_json(fire, kAlertB)});
  EXPECT_EQ(app.alert_store.recent_triggers.size(), 1u);
  ASSERT_EQ(app.alert_store.fire_notices.size(), 1u);
  EXPECT_EQ(app.alert_store.fire_notices[0].symbol, "BTCUSDT");
  EXPECT_TRUE(app.alert_store.alerts[1].triggered);

  // The echo of a fire the client announced itself 5 s ago is recorded but not announced.
  app.alert_store.local_fire_times[*kit::Uuid::parse(kAlertB)] = clock_->now_mono();
  clock_->advance(5s);
  apply_cloud_event(app,
                    cloud_event::AlertFireInserted{fire_row_json("11111111-2222-4333-8444-555555555556", kAlertB)});
  EXPECT_EQ(app.alert_store.recent_triggers.size(), 2u);
  EXPECT_EQ(app.alert_store.fire_notices.size(), 1u);
  clock_->advance(6s);
  apply_cloud_event(app,
                    cloud_event::AlertFireInserted{fire_row_json("11111111-2222-4333-8444-555555555557", kAlertB)});
  EXPECT_EQ(app.alert_store.fire_notices.size(), 2u);

  apply_cloud_event(app, cloud_event::AlertDeleted{*kit::Uuid::parse(kAlertA)});
  ASSERT_EQ(app.alert_store.alerts.size(), 1u);
  EXPECT_EQ(app.alert_store.alerts[0].id, *kit::Uuid::parse(kAlertB));

  // Loaded fires come newest first and are held oldest first.
  alerts::FiredAlert newer{"n", "2", {}, 2000}, older{"o", "1", {}, 1000};
  apply_cloud_event(app, cloud_event::AlertFiresLoaded{{newer, older}});
  ASSERT_EQ(app.alert_store.recent_triggers.size(), 2u);
  EXPECT_EQ(app.alert_store.recent_triggers[0].fired_at, 1000);
}

}  // namespace
}  // namespace korvane::app::testing
