// Window requests: what the windows raised while they were drawn, carried out once every
// window has been drawn. One row per request type; a type no row takes is logged once and
// dropped, so a window whose apply row is missing shows in the log instead of piling up.
#include <spdlog/logger.h>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/app/dialogs.h"
#include "korvane-app/app/market_overview.h"
#include "korvane-app/app/metrics_snapshots_flow.h"
#include "korvane-app/app/panel_settings.h"
#include "korvane-app/app/price_alerts.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/app/window_requests.h"
#include "korvane-app/chart/linked_sync.h"
#include "korvane-app/export/export_files.h"
#include "korvane-app/export/trading_report.h"
#include "korvane-app/linking/link_groups.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/platform/browser.h"
#include "korvane-app/windows/alerts/alerts_panel.h"
#include "korvane-app/windows/economic_calendar/calendar_panel.h"
#include "korvane-app/windows/metrics/metrics_panel.h"
#include "korvane-app/windows/news/news_panel.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-app/windows/screener/screener_panel.h"
#include "korvane-app/windows/sector_heatmap/sector_heatmap_panel.h"
#include "korvane-app/workspaces/workspace_model.h"
#include "korvane-core/feed/twelvedata/vendor_runtime.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/symbols.h"

namespace korvane::app {

namespace {

struct ApplyRow {
  std::string_view name;
  void (*apply)(App& app);
};

void apply_linked_chart_updates(App& app) {
  for (const chart::LinkedChartUpdate& u : app.requests.sink.take<chart::LinkedChartUpdate>())
    if (auto it = app.charts.windows.find(u.to); it != app.charts.windows.end())
      chart::apply_linked_chart_update(it->second.view, u);
}

std::optional<market::Timeframe> timeframe_of_label(std::string_view label) {
  for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(market::TimeframeKind::CustomSeconds); ++k) {
    const market::Timeframe tf{static_cast<market::TimeframeKind>(k), 1};
    if (market::timeframe_label(tf) == label) return tf;
  }
  return std::nullopt;
}

// A new chart goes through the click-to-chart routing; otherwise the active chart takes the
// symbol (and the timeframe, when one is named).
void apply_open_chart(App& app) {
  for (panels::OpenChart& r : app.requests.sink.take<panels::OpenChart>()) {
    if (r.symbol.empty()) continue;
    const auto active =
        app.charts.active_chart ? app.charts.windows.find(*app.charts.active_chart) : app.charts.windows.end();
    if (r.new_chart || active == app.charts.windows.end()) {
      app.workspaces.click_to_chart_requests.push_back({std::move(r.symbol), std::nullopt});
      continue;
    }
    active->second.pending_symbol = std::move(r.symbol);
    if (r.timeframe)
      if (auto tf = timeframe_of_label(*r.timeframe)) chart::set_chart_timeframe(active->second.view, *tf);
  }
}

void apply_order_book_quantity(App& app) {
  for (const windows::OrderBookQuantityEdited& r : app.requests.sink.take<windows::OrderBookQuantityEdited>())
    take_orderbook_panel_qty(app, r.quantity);
}

void apply_open_panel(App& app) {
  for (const panels::OpenPanel& r : app.requests.sink.take<panels::OpenPanel>())
    if (r.kind != docking::PanelKind::None && r.kind != docking::PanelKind::Chart)
      add_panel_to_active_dock(app, r.kind);
}

void apply_pushed_symbols(App& app) {
  for (const panels::PushLinkedSymbol& r : app.requests.sink.take<panels::PushLinkedSymbol>())
    push_panel_symbol(app, r.from, r.symbol);
}

// The pins live with the link groups, so they are saved and synced with them.
void apply_panel_pins(App& app) {
  for (panels::PinPanelSymbol& r : app.requests.sink.take<panels::PinPanelSymbol>())
    linking::set_panel_pin(app.workspaces.links, r.panel, std::move(r.symbol));
}

// Only web addresses reach the system's opener.
void apply_open_url(App& app) {
  for (const panels::OpenUrl& r : app.requests.sink.take<panels::OpenUrl>()) {
    if (!is_web_url(r.url)) {
      kit::logger("korvane_app::app")->warn("refused to open a non-web address");
      continue;
    }
    if (auto ok = platform::open_url_in_browser(r.url); !ok)
      kit::logger("korvane_app::app")->warn("could not open the address: {}", ok.error());
  }
}

void apply_alert_changes(App& app) {
  auto& sink = app.requests.sink;
  alerts::AlertStore& store = app.alert_store;
  for (alerts::CreateAlert& r : sink.take<alerts::CreateAlert>()) alerts::create_alert(store, std::move(r.record));
  for (alerts::UpdateAlert& r : sink.take<alerts::UpdateAlert>()) alerts::update_alert(store, std::move(r.record));
  for (alerts::PatchAlert& r : sink.take<alerts::PatchAlert>())
    alerts::patch_alert(store, std::move(r.record), std::move(r.patch_json));
  for (alerts::SetAlertChannels& r : sink.take<alerts::SetAlertChannels>())
    alerts::set_alert_channels(store, r.id, std::move(r.channel_ids));
  for (const alerts::DeleteAlert& r : sink.take<alerts::DeleteAlert>()) alerts::delete_alert(store, r.id);
  for (alerts::MuteSymbol& r : sink.take<alerts::MuteSymbol>())
    alerts::mute_symbol(store, std::move(r.symbol), r.until_ms);
  for (const alerts::UnmuteSymbol& r : sink.take<alerts::UnmuteSymbol>()) alerts::unmute_symbol(store, r.symbol);
  if (!sink.take<alerts::ClearRecentTriggers>().empty()) store.recent_triggers.clear();
  for (const alerts::ReplayFireMoment& r : sink.take<alerts::ReplayFireMoment>()) {
    app.alert_engine.notices.replay_request = r.alert_id;
    app.alert_engine.notices.replay_frames_waited = 0;
    app.alert_engine.notices.fire_moments[r.alert_id] = r.fired_at_ms;
  }
  for (alerts::TestAlertSound& r : sink.take<alerts::TestAlertSound>()) store.sound_tests.push_back(std::move(r));
  play_alert_sound_tests(app);
  if (!sink.take<alerts::RefreshCalendar>().empty()) app.overview.calendar.refresh_requested = true;
}

// A scan runs on the vendor runtime's task runtime; without one the panel's status says so.
void apply_screener_requests(App& app) {
  for (windows::StartScreenerScan& r : app.requests.sink.take<windows::StartScreenerScan>()) {
    const std::shared_ptr<const twelvedata::TwelvedataRuntime> vendor = app.ui.vendor_runtime;
    if (!vendor || !vendor->handle) {
      r.job.fail(windows::kScreenerNotConfigured);
      continue;
    }
    std::shared_ptr<relay::BrokerClientState> relay_client;
    if (app.market->broker_client) relay_client = *app.market->broker_client;
    windows::ScreenerSources sources = windows::vendor_screener_sources(vendor->client, std::move(relay_client));
    vendor->handle->spawn(windows::screener_runner(std::move(r.input), std::move(sources), std::move(r.job)),
                          "screener scan");
  }
  for (windows::LoadSectorQuotes& r : app.requests.sink.take<windows::LoadSectorQuotes>()) {
    const std::shared_ptr<const twelvedata::TwelvedataRuntime> vendor = app.ui.vendor_runtime;
    if (!vendor || !vendor->handle) {
      r.job.fail(windows::kSectorHeatmapNotConfigured);
      continue;
    }
    std::shared_ptr<relay::BrokerClientState> relay_client;
    if (app.market->broker_client) relay_client = *app.market->broker_client;
    auto quote_batch = windows::vendor_screener_sources(vendor->client, std::move(relay_client)).quote_batch;
    vendor->handle->spawn(windows::load_sector_quotes(std::move(r.tickers), std::move(r.job), std::move(quote_batch)),
                          "sector heatmap quotes");
  }
  for (const windows::PickScreenerSymbol& r : app.requests.sink.take<windows::PickScreenerSymbol>()) {
    std::vector<linking::ChartLink> charts;
    for (const auto& [id, w] : app.charts.windows)
      charts.push_back({id, w.view.symbol, w.view.link_group, w.view.sync_options.symbol});
    linking::ScreenerPick pick =
        linking::screener_symbol_pick(app.workspaces.links, r.symbol, charts, app.charts.active_chart);
    for (const linking::PendingSymbol& p : pick.routed)
      if (auto it = app.charts.windows.find(p.chart_id); it != app.charts.windows.end())
        it->second.pending_symbol = p.symbol;
    if (pick.click_to_chart) {
      std::optional<std::uint8_t> group;
      if (pick.click_to_chart->second) group = static_cast<std::uint8_t>(*pick.click_to_chart->second);
      app.workspaces.click_to_chart_requests.push_back({std::move(pick.click_to_chart->first), group});
    }
  }
}

// A headline's Jump: the charts news_focus picks take its symbol when it differs, and bring
// its time into view once they have their bars. A ticker no feed charts (an index such as
// "^GSPC") leaves the charts on their symbol: switching would leave them without bars.
void apply_news_jumps(App& app) {
  for (const windows::NewsJump& r : app.requests.sink.take<windows::NewsJump>()) {
    std::vector<linking::ChartLink> charts;
    for (const auto& [id, w] : app.charts.windows)
      charts.push_back({id, w.view.symbol, w.view.link_group, w.view.sync_options.symbol});
    std::optional<std::string> symbol = r.symbol;
    if (symbol && !market::default_feed_id_for_symbol(kit::to_upper(*symbol))) symbol.reset();
    for (const linking::NewsFocus& f :
         linking::news_focus(app.workspaces.links, charts, app.charts.active_chart, r.time_ms, symbol))
      if (auto it = app.charts.windows.find(f.chart_id); it != app.charts.windows.end()) {
        if (f.pending_symbol) it->second.pending_symbol = *f.pending_symbol;
        it->second.view.pending_focus_time = f.focus_time_ms;
      }
  }
}

// The Alerts panel comes up (once) with its editor on the chosen calendar event.
void apply_alert_editor_on_event(App& app) {
  const docking::PanelId alerts_panel{docking::PanelKind::Alerts, 0};
  for (const windows::OpenAlertEditorOnEvent& r : app.requests.sink.take<windows::OpenAlertEditorOnEvent>()) {
    if (!workspaces::panel_in_use(app.workspaces.model, alerts_panel))
      add_panel_to_active_dock(app, docking::PanelKind::Alerts);
    windows::open_editor_on_calendar_event(app.ui.window_states.get<windows::AlertsPanelState>(alerts_panel),
                                           r.event_id);
  }
}

// The calendar's load is started by the frame update's refresh step; "Create alert" leaves
// the event for the alert editor.
void apply_calendar_requests(App& app) {
  if (!app.requests.sink.take<windows::RefreshEconomicCalendar>().empty())
    app.overview.calendar.refresh_requested = true;
  for (const windows::CreateCalendarAlert& r : app.requests.sink.take<windows::CreateCalendarAlert>())
    app.requests.sink.push(windows::OpenAlertEditorOnEvent{r.event_id});
  // The alert editor's calendar form reads the same load.
  const windows::EconomicCalendarData& c = app.overview.calendar;
  alerts::CalendarEvents& mirror = app.alert_store.calendar;
  mirror.loaded = c.loaded;
  mirror.loading = c.loading;
  mirror.refresh_requested = c.refresh_requested;
}

void apply_saved_sections(App& app) {
  for (windows::StoreSavedSection& r : app.requests.sink.take<windows::StoreSavedSection>())
    store_saved_section(app, r.section, r.instance, std::move(r.value));
}

void apply_alert_engine_requests(App& app) {
  auto& sink = app.requests.sink;
  if (!sink.take<alerts::OpenAlertHealth>().empty()) open_dialog(app, Dialog::AlertHealth);
  // The alerts window's speaker switch shows the store's flag; the notices play by theirs.
  for (const alerts::SetAlertSounds& r : sink.take<alerts::SetAlertSounds>())
    app.alert_store.sounds_enabled = app.alert_engine.notices.sounds_enabled = r.enabled;
}

// The metrics window's export bar writes into the working folder under time-stamped names; the
// outcome goes to the log only.
void apply_metrics_exports(App& app) {
  auto& sink = app.requests.sink;
  const auto log = kit::logger("korvane_app::windows::metrics_window");
  for (std::size_t n = sink.take<windows::ExportTradesCsvNow>().size(); n > 0; --n) {
    const std::string name = exports::export_file_name("korvane-trades", "csv");
    if (auto ok = exports::export_trades_csv(app.paper.account.closed_trades, name); ok)
      log->info("Trades CSV written: {}", name);
    else
      log->error("Trades CSV export failed: {}", ok.error().text());
  }
  for (std::size_t n = sink.take<windows::ExportReportPdfNow>().size(); n > 0; --n) {
    const std::string name = exports::export_file_name("korvane-report", "pdf");
    if (auto ok = exports::export_trading_report_pdf(app.paper.account, name); ok)
      log->info("PDF report written: {}", name);
    else
      log->error("PDF report export failed: {}", ok.error().text());
  }
  // Local only: trades already stored in the backend stay there.
  if (!sink.take<windows::ClearClosedTrades>().empty()) app.paper.account.closed_trades.clear();
}

constexpr std::array kApplyRows = std::to_array<ApplyRow>({
    {"subscribe_symbol", subscribe_queued_symbols},
    {"linked_chart_update", apply_linked_chart_updates},
    {"open_chart", apply_open_chart},
    {"open_panel", apply_open_panel},
    {"order_book_quantity", apply_order_book_quantity},
    {"push_linked_symbol", apply_pushed_symbols},
    {"pin_panel_symbol", apply_panel_pins},
    {"open_url", apply_open_url},
    {"alert_changes", apply_alert_changes},
    {"screener", apply_screener_requests},
    {"news_jump", apply_news_jumps},
    {"economic_calendar", apply_calendar_requests},
    {"alert_editor_on_event", apply_alert_editor_on_event},
    {"saved_sections", apply_saved_sections},
    {"alert_engine", apply_alert_engine_requests},
    {"metrics_exports", apply_metrics_exports},
    {"metrics_snapshots", apply_metrics_snapshot_requests},
});

}  // namespace

void step_window_requests(App& app, FrameContext&) {
  for (const ApplyRow& row : kApplyRows) row.apply(app);
  // A closed panel's window state goes with it; opening the panel again starts afresh.
  std::vector<docking::PanelId> closed;
  app.ui.window_states.for_each_id([&](const docking::PanelId& p) {
    if (!workspaces::panel_in_use(app.workspaces.model, p)) closed.push_back(p);
  });
  for (const docking::PanelId& p : closed) app.ui.window_states.erase(p);
  static std::set<std::string, std::less<>> logged;
  for (std::string_view type : app.requests.sink.untaken())
    if (logged.emplace(type).second)
      kit::logger("korvane_app::app")->error("window request without an apply row: {}", type);
}

}  // namespace korvane::app
