// The window-requests step: what windows raised while drawn is carried out after drawing, by
// one apply row per request type, and the cloud events' handler table.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "korvane-app/app/event_pump.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/app/window_requests.h"
#include "korvane-app/chart/linked_sync.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/windows/alerts/alerts_panel.h"
#include "korvane-app/windows/economic_calendar/calendar_panel.h"

namespace korvane::app {
namespace {

using testing::AppFixture;

// Runs the window-requests step by hand with no drawing around it. Requests pushed into the sink
// stay there until apply is called, so a test can check the state on both sides of that call.
class WindowRequests : public AppFixture {
 protected:
  void apply(App& app) {
    FrameContext frame(nullptr, clock_->now_mono());
    step_window_requests(app, frame);
  }
};

TEST_F(WindowRequests, ChartsChangeEachOtherOnlyAfterDrawing) {
  App& app = make_app();
  app.charts.windows[7] = chart::new_chart_window_state();
  chart::LinkedChartUpdate u;
  u.to = 7;
  u.crosshair = std::pair{3.0, 4.0f};
  u.timeframe = market::Timeframe(market::TimeframeKind::H4);
  app.requests.sink.push(u);
  chart::LinkedChartUpdate gone;
  gone.to = 99;  // a chart closed meanwhile
  app.requests.sink.push(gone);
  // Pushing only queues the update. The view must still be untouched here, otherwise a chart could
  // change another one in the middle of a frame.
  EXPECT_FALSE(app.charts.windows[7].view.linked_crosshair);
  apply(app);
  EXPECT_EQ(app.charts.windows[7].view.linked_crosshair, (std::pair{3.0, 4.0f}));
  EXPECT_EQ(app.charts.windows[7].view.timeframe, market::Timeframe(market::TimeframeKind::H4));
  // Both updates have left the queue, the one for chart 99 included: a request whose target is
  // gone is used up, not kept for a later frame.
  EXPECT_EQ(app.requests.sink.count<chart::LinkedChartUpdate>(), 0u);
}

TEST_F(WindowRequests, OpenPanelTakesANewInstanceOnlyForRepeatableKinds) {
  App& app = make_app();
  // The counter is read before the step because the Dom panel takes the value it has now and moves
  // it on by one. If it is 5, the panel becomes Dom 5 and the counter 6; News has no instance of
  // its own and leaves the counter alone.
  const std::uint32_t next = app.workspaces.model.next_panel_instance;
  app.requests.sink.push(panels::OpenPanel{docking::PanelKind::Dom});
  app.requests.sink.push(panels::OpenPanel{docking::PanelKind::News});
  apply(app);
  const docking::DockState& dock = app.workspaces.model.active_tab()->dock;
  EXPECT_TRUE(docking::find_tab(dock, docking::panel(docking::PanelKind::Dom, next)));
  EXPECT_TRUE(docking::find_tab(dock, docking::panel(docking::PanelKind::News)));
  EXPECT_EQ(app.workspaces.model.next_panel_instance, next + 1);
}

TEST_F(WindowRequests, OpenChartAndLinkedSymbolsReachTheCharts) {
  App& app = make_app();
  // With true as the last field the request ends up in the click-to-chart list. The next one, with
  // false, goes straight to the active chart, which is why active_chart is set before it.
  app.requests.sink.push(panels::OpenChart{"SOLUSDT", std::nullopt, true});
  apply(app);
  ASSERT_EQ(app.workspaces.click_to_chart_requests.size(), 1u);
  EXPECT_EQ(app.workspaces.click_to_chart_requests[0].symbol, "SOLUSDT");

  ASSERT_FALSE(app.charts.windows.empty());
  const std::uint32_t first = app.charts.windows.begin()->first;
  app.charts.active_chart = first;
  app.requests.sink.push(panels::OpenChart{"ETHUSDT", "1h", false});
  apply(app);
  // The symbol waits in pending_symbol, while the text "1h" has already become the H1 timeframe in
  // the view.
  EXPECT_EQ(app.charts.windows[first].pending_symbol, "ETHUSDT");
  EXPECT_EQ(app.charts.windows[first].view.timeframe, market::Timeframe(market::TimeframeKind::H1));

  // The symbol is trimmed and put in upper case on its way to the chart, so " adausdt " arrives as
  // "ADAUSDT".
  app.requests.sink.push(panels::PushLinkedSymbol{docking::panel(docking::PanelKind::Watchlist, 1), " adausdt "});
  apply(app);
  EXPECT_EQ(app.charts.windows[first].pending_symbol, "ADAUSDT");
}

TEST_F(WindowRequests, AlertChangesAndTheCalendarsCreateAlertReachTheAlertsWindow) {
  App& app = make_app();
  alerts::AlertRecord a;
  a.id = alerts::Uuid::v4();
  a.name = "before";
  app.alert_store.alerts = {a};
  app.alert_store.recent_triggers.push_back({"BTCUSDT", "fired", a.id, 1});
  // This copy is made before the channel is set. A patch that stored the whole record after the
  // channel change would lose the channel, so the checks on name and channel_ids together pin down
  // how the two requests combine.
  alerts::AlertRecord renamed = a;
  renamed.name = "after";
  const alerts::Uuid channel = alerts::Uuid::v4(), event = alerts::Uuid::v4();
  app.requests.sink.push(alerts::PatchAlert{renamed, R"({"name":"after"})"});
  app.requests.sink.push(alerts::SetAlertChannels{a.id, {channel}});
  app.requests.sink.push(alerts::ClearRecentTriggers{});
  // From the alerts window's calendar form and from the calendar window's "Create alert".
  app.requests.sink.push(windows::OpenAlertEditorOnEvent{event});
  app.requests.sink.push(windows::CreateCalendarAlert{event});
  apply(app);
  EXPECT_EQ(app.alert_store.alerts[0].name, "after");
  EXPECT_EQ(app.alert_store.alerts[0].channel_ids, std::vector<alerts::Uuid>{channel});
  // The patch and the channel change each queue one operation, with the patch first. Clearing the
  // triggers and opening the editor queue none.
  ASSERT_EQ(app.alert_store.pending_alert_ops.size(), 2u);
  EXPECT_EQ(app.alert_store.pending_alert_ops[0].patch_json, R"({"name":"after"})");
  EXPECT_TRUE(app.alert_store.recent_triggers.empty());
  const docking::PanelId alerts_panel{docking::PanelKind::Alerts, 0};
  EXPECT_TRUE(docking::find_tab(app.workspaces.model.active_tab()->dock, alerts_panel));
  const auto* st = app.ui.window_states.find<windows::AlertsPanelState>(alerts_panel);
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->new_alert_open);
  EXPECT_EQ(st->form.alert_category, 9);
  EXPECT_EQ(st->form.time_kind, 1);
  EXPECT_EQ(st->form.selected_event_id, event);
}

TEST(WebUrl, OnlyWebAddressesReachTheOpener) {
  // The scheme may be in either case but must be http or https, something must follow the "//",
  // and a space or line break anywhere refuses the address.
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/a?b=c", true},
      {"HTTP://example.org", true},
      {"https://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://a b", false},
      {"https://a\nb", false},
      {"", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(is_web_url(url), ok) << url;
}

TEST_F(WindowRequests, UntakenRequestsAreDroppedAndClosedPanelsLoseTheirState) {
  // A type local to this test cannot have an apply row, so it shows what the step does with a
  // request that nothing takes.
  struct NobodyTakesThis {};
  struct Counter {
    int n = 0;
  };
  App& app = make_app();
  app.requests.sink.push(NobodyTakesThis{});
  const docking::PanelId gone = docking::panel(docking::PanelKind::Screener);
  // The panel must be in no workspace, or the step would have no reason to drop its state.
  ASSERT_FALSE(workspaces::panel_in_use(app.workspaces.model, gone));
  // get creates the state when there is none, while find returns nullptr. The last check uses find
  // so that it does not bring the state back itself.
  app.ui.window_states.get<Counter>(gone).n = 3;
  apply(app);
  EXPECT_EQ(app.requests.sink.count<NobodyTakesThis>(), 0u);
  EXPECT_EQ(app.ui.window_states.find<Counter>(gone), nullptr);
}

TEST(CloudEventTable, OneNamedRowPerKindWithTheSignInHandled) {
  const auto rows = cloud_event_rows();
  ASSERT_EQ(rows.size(), std::variant_size_v<CloudEventVariant>);
  std::size_t handled = 0;
  // Row i must describe kind i, because the table is indexed directly with the variant's index, as
  // the last check does.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].kind, i);
    EXPECT_FALSE(rows[i].name.empty());
    // A row with a null apply has only a name. The comparison adds 1 for each row that has a
    // handler, and the total is exact, so adding or removing a handler means changing the number
    // below.
    handled += rows[i].apply != nullptr;
  }
  EXPECT_EQ(handled, 61u);  // every kind some part of the terminal acts on
  EXPECT_STREQ(cloud_event_name(cloud_event::ScriptsExportDone{}), "ScriptsExportDone");
  EXPECT_NE(rows[CloudEventPayload(cloud_event::SessionExpired{}).index()].apply, nullptr);
}

}  // namespace
}  // namespace korvane::app
