// The App's side of the market overview windows: the calendar's refresh step without a
// backend, the pump keeping the events when a load fails, the calendar query's window, the
// order-event queue's bound, and the screener's Run without a vendor runtime.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "korvane-app/app/market_overview.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-app/windows/economic_calendar/calendar_panel.h"
#include "korvane-app/windows/screener/screener_panel.h"

namespace korvane::app {
namespace {

using testing::AppFixture;

class MarketOverview : public AppFixture {
 protected:
  // Runs one frame's worth of the two steps under test. Requests go first, so that whatever a test
  // pushed into the sink has been handled by the time the calendar step looks for a pending
  // refresh; both steps share one frame and so one clock reading.
  void apply_and_refresh(App& app) {
    FrameContext frame(nullptr, clock_->now_mono());
    step_window_requests(app, frame);
    step_economic_calendar_refresh(app, frame);
  }
};

TEST_F(MarketOverview, CalendarWithoutBackendIsLoadedEmptyAndStartsNothing) {
  App& app = make_app();
  // Two refreshes are queued before a single pass, so the flags checked below also show that a
  // duplicate leaves nothing pending for the next frame.
  app.requests.sink.push(windows::RefreshEconomicCalendar{});
  app.requests.sink.push(windows::RefreshEconomicCalendar{});
  apply_and_refresh(app);
  // Loaded here means the attempt is over, not that events arrived: with no backend the calendar
  // ends up loaded, idle and empty.
  EXPECT_TRUE(app.overview.calendar.loaded);
  EXPECT_FALSE(app.overview.calendar.loading);
  EXPECT_FALSE(app.overview.calendar.refresh_requested);
}

TEST_F(MarketOverview, PumpReplacesEventsButAFailedLoadKeepsThemAndSaysWhy) {
  App& app = make_app();
  alerts::economic_calendar::CalendarEvent e;
  e.name = "CPI";
  e.country = "USD";
  cloud_event::EconomicCalendarLoaded ok{{e}, std::nullopt};
  // Set by hand because no load was started here; otherwise the check that the handler clears it
  // would pass trivially.
  app.overview.calendar.loading = true;
  on_economic_calendar_loaded(app, ok);
  EXPECT_TRUE(app.overview.calendar.loaded);
  EXPECT_FALSE(app.overview.calendar.loading);
  ASSERT_EQ(app.overview.calendar.events.size(), 1u);
  // The failed result carries an empty list, so a size still at 1 afterwards shows the handler did
  // not copy that list over the old events.
  cloud_event::EconomicCalendarLoaded failed{{}, "network error: connection refused"};
  on_economic_calendar_loaded(app, failed);
  EXPECT_EQ(app.overview.calendar.events.size(), 1u);
  EXPECT_EQ(app.overview.calendar.error, "network error: connection refused");
  // A later good load must also drop the error text, or the old failure would stay beside fresh
  // events.
  on_economic_calendar_loaded(app, ok);
  EXPECT_FALSE(app.overview.calendar.error);
}

TEST_F(MarketOverview, CalendarQueryAndOrderEventBound) {
  // The window is given in Unix milliseconds and written as UTC with the milliseconds kept.
  // 2'592'000'000 ms is 30 days, so 10 January 08:00:00.123 becomes 9 February at the same time;
  // both ends are inclusive.
  EXPECT_EQ(economic_calendar_query(1736496000123, 1736496000123 + 2'592'000'000LL),
            "select=id,event_name,country,importance,scheduled_at&scheduled_at=gte.2025-01-10T08:00:00.123Z"
            "&scheduled_at=lte.2025-02-09T08:00:00.123Z&order=scheduled_at.asc&limit=500");
  App& app = make_app();
  std::vector<trading::OrderEvent> events(1200);
  // Each created_at equals its index, so the values checked later tell which rows were kept.
  for (std::size_t i = 0; i < events.size(); ++i) events[i].created_at = static_cast<std::int64_t>(i);
  cloud_event::OrderEventsLoaded loaded{events, std::nullopt};
  {
    // The capture must exist before the handler runs. The logged count is the 1200 rows received,
    // not the 1000 kept.
    auth::test::LogCapture log("korvane_app::app");
    on_order_events_loaded(app, loaded);
    EXPECT_TRUE(log.any_contains("Hydrated 1200 recent order_events from cloud."));
  }
  // The bound keeps the head of the list, rows 0 to 999. This is an ASSERT because front() and
  // back() need a non-empty queue.
  ASSERT_EQ(app.overview.activity.events.size(), 1000u);
  EXPECT_EQ(app.overview.activity.events.front().created_at, 0);
  // The queue is full, so one push at the front drops row 999 from the back and leaves 998 last.
  windows::activity_push_front(app.overview.activity, trading::OrderEvent{});
  EXPECT_EQ(app.overview.activity.events.size(), 1000u);
  EXPECT_EQ(app.overview.activity.events.back().created_at, 998) << "the oldest fell off";
}

TEST_F(MarketOverview, ScreenerRunWithoutVendorSaysSo) {
  App& app = make_app();
  kit::JobSlot<windows::ScreenerScanEnd> scan;
  // The slot stays with the test and the request carries what start() returned, which is how the
  // step reports the outcome back.
  app.requests.sink.push(windows::StartScreenerScan{windows::ScreenerScanInput{}, scan.start()});
  apply_and_refresh(app);
  // No result is delivered; the refusal arrives as the slot's failure text, and the slot stops
  // running so that it does not wait forever.
  EXPECT_TRUE(scan.poll().empty());
  EXPECT_EQ(scan.failure(), windows::kScreenerNotConfigured);
  EXPECT_FALSE(scan.running());
}

}  // namespace
}  // namespace korvane::app

namespace korvane::app {
namespace {

TEST_F(MarketOverview, SavedSectionsReachTheSnapshotAndSurviveARestart) {
  App& app = make_app();
  kit::JsonValue screener = kit::JsonValue::object();
  screener.set("universe", "CryptoTop50");
  screener.set("conditions", kit::JsonValue::array());
  // The null is deliberate: the snapshot is compared with the whole object below, so a key holding
  // null has to be kept rather than dropped.
  screener.set("sort_metric", nullptr);
  screener.set("sort_desc", true);
  store_saved_section(app, windows::SavedSection::Screener, 0, screener);
  kit::JsonValue wl = kit::JsonValue::object();
  wl.set("row_height", 40);
  store_saved_section(app, windows::SavedSection::WatchlistById, 2, wl);
  wl.set("row_height", 44);
  // Same section and id as the previous store, so 44 replaces 40 in place; id 5 then adds a second
  // entry, giving a list of two.
  store_saved_section(app, windows::SavedSection::WatchlistById, 2, wl);
  store_saved_section(app, windows::SavedSection::WatchlistById, 5, wl);
  const state::SettingsSnapshot snap = build_settings_snapshot(app);
  EXPECT_EQ(snap.screener, screener);
  ASSERT_TRUE(snap.panel_settings);
  const kit::JsonValue* list = snap.panel_settings->find("watchlist_by_id");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u) << "one entry per panel, replaced in place";
  // Read by its record, the height is written as the record writes it (a float).
  EXPECT_EQ(list->items()[0].find("settings")->find("row_height")->as_f64(), 44.0);
}

}  // namespace
}  // namespace korvane::app

namespace korvane::app {
namespace {

TEST_F(MarketOverview, RealtimeOrderEventsGoToTheFrontWhenTheyRead) {
  App& app = make_app();
  // Builds a row that differs only in exec_type, so that field alone decides whether the row is
  // readable.
  auto row = [](std::string exec) {
    kit::JsonValue r = kit::JsonValue::object();
    r.set("order_id", "0b1f6c2e-8d3a-4f5b-9c7d-1e2f3a4b5c6d");
    r.set("exec_type", exec);
    r.set("side", "Sell");
    r.set("order_type", "StopLimit");
    r.set("symbol", "BTCUSDT");
    r.set("quantity", 0.5);
    r.set("stop_price", 64000.0);
    r.set("created_at", "2025-01-10T08:00:00.123Z");
    return r;
  };
  cloud_event::OrderEventInserted fill{row("Fill")}, bad{row("Exploded")};
  on_order_event_inserted(app, fill);
  on_order_event_inserted(app, bad);
  ASSERT_EQ(app.overview.activity.events.size(), 1u) << "an unreadable row changes nothing";
  const trading::OrderEvent& e = app.overview.activity.events.front();
  EXPECT_EQ(e.exec_type, trading::ExecType::Fill);
  EXPECT_EQ(e.side, trading::Side::Sell);
  EXPECT_EQ(e.order_type, trading::OrderType::StopLimit);
  EXPECT_EQ(e.stop_price, 64000.0);
  // The same instant as the row's ISO text, in Unix milliseconds with the .123 kept.
  EXPECT_EQ(e.created_at, 1736496000123);
  // An unreadable time is treated more gently than an unknown exec_type: the row still yields an
  // event, with created_at set to 0.
  kit::JsonValue no_time = row("New");
  no_time.set("created_at", "soon");
  EXPECT_EQ(order_event_from_value(no_time)->created_at, 0);
}

}  // namespace
}  // namespace korvane::app
