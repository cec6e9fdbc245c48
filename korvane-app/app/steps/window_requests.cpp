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
#include "korvane-app/app/market_data/symbol_upkeep.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/app/window_requests.h"
#include "korvane-app/chart/linked_sync.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/platform/browser.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {

// Requests left in the shared sink are drained by running the rows of a table from top to bottom,
// each row taking its own request types and changing the App. step_window_requests then drops the
// state of panels no longer in use and finally logs what is still in the sink. The rows must come
// first: a panel opened by a row already counts as in use when states are dropped, and a type
// counts as untaken only after every row had its turn.
struct ApplyRow {
  std::string_view name;
  void (*apply)(App& app);
};

// A target chart that is gone by now is skipped.
void apply_linked_chart_updates(App& app) {
  for (const chart::LinkedChartUpdate& u : app.requests.sink.take<chart::LinkedChartUpdate>())
    if (auto it = app.charts.windows.find(u.to); it != app.charts.windows.end())
      chart::apply_linked_chart_update(it->second.view, u);
}

// Reverse lookup by trial: each kind below CustomSeconds is built with the value 1 and its label
// compared. A label that matches none gives nullopt, and apply_open_chart then leaves the chart's
// timeframe as it is.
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
    // No active chart and an active id without a window both end up as end(), so one test below
    // covers the two cases.
    const auto active =
        app.charts.active_chart ? app.charts.windows.find(*app.charts.active_chart) : app.charts.windows.end();
    if (r.new_chart || active == app.charts.windows.end()) {
      app.workspaces.click_to_chart_requests.push_back({std::move(r.symbol), std::nullopt});
      continue;
    }
    // Only a note for a later step, the view's symbol is not changed here; with several requests
    // in one frame the last symbol wins.
    active->second.pending_symbol = std::move(r.symbol);
    if (r.timeframe)
      if (auto tf = timeframe_of_label(*r.timeframe)) chart::set_chart_timeframe(active->second.view, *tf);
  }
}

// Charts are left out here because they are opened through OpenChart, which needs a symbol.
void apply_open_panel(App& app) {
  for (const panels::OpenPanel& r : app.requests.sink.take<panels::OpenPanel>())
    if (r.kind != docking::PanelKind::None && r.kind != docking::PanelKind::Chart)
      add_panel_to_active_dock(app, r.kind);
}

void apply_pushed_symbols(App& app) {
  for (const panels::PushLinkedSymbol& r : app.requests.sink.take<panels::PushLinkedSymbol>())
    push_panel_symbol(app, r.from, r.symbol);
}

// Only web addresses reach the system's opener.
void apply_open_url(App& app) {
  for (const panels::OpenUrl& r : app.requests.sink.take<panels::OpenUrl>()) {
    // The check stands before the opener, and a refused address is kept out of the log message.
    // The loop goes on with the next request.
    if (!is_web_url(r.url)) {
      kit::logger("korvane_app::app")->warn("refused to open a non-web address");
      continue;
    }
    if (auto ok = platform::open_url_in_browser(r.url); !ok)
      kit::logger("korvane_app::app")->warn("could not open the address: {}", ok.error());
  }
}

// Types are applied in this fixed order, not in the order raised across types. An alert created
// and deleted in one frame therefore ends up deleted, and a symbol both muted and unmuted ends up
// unmuted, whichever came first.
void apply_alert_changes(App& app) {
  auto& sink = app.requests.sink;
  alerts::AlertStore& store = app.alert_store;
  for (alerts::CreateAlert& r : sink.take<alerts::CreateAlert>()) alerts::create_alert(store, std::move(r.record));
  for (alerts::UpdateAlert& r : sink.take<alerts::UpdateAlert>()) alerts::update_alert(store, std::move(r.record));
  for (const alerts::DeleteAlert& r : sink.take<alerts::DeleteAlert>()) alerts::delete_alert(store, r.id);
  for (alerts::MuteSymbol& r : sink.take<alerts::MuteSymbol>())
    alerts::mute_symbol(store, std::move(r.symbol), r.until_ms);
  for (const alerts::UnmuteSymbol& r : sink.take<alerts::UnmuteSymbol>()) alerts::unmute_symbol(store, r.symbol);
}

void apply_alert_engine_requests(App& app) {
  auto& sink = app.requests.sink;
  // However many requests came in, the window opens once, with no selection and no half-given
  // delete confirmation left from its last use.
  if (!sink.take<alerts::OpenAlertHealth>().empty()) {
    app.alert_engine.health.open = true;
    app.alert_engine.health.selected.clear();
    app.alert_engine.health.confirm_delete = false;
  }
  for (const alerts::SetAlertSounds& r : sink.take<alerts::SetAlertSounds>())
    app.alert_engine.notices.sounds_enabled = r.enabled;
}

constexpr std::array kApplyRows = std::to_array<ApplyRow>({
    {"subscribe_symbol", subscribe_queued_symbols},
    {"linked_chart_update", apply_linked_chart_updates},
    {"open_chart", apply_open_chart},
    {"open_panel", apply_open_panel},
    {"push_linked_symbol", apply_pushed_symbols},
    {"open_url", apply_open_url},
    {"alert_changes", apply_alert_changes},
    {"alert_engine", apply_alert_engine_requests},
});

}  // namespace

void step_window_requests(App& app, FrameContext&) {
  for (const ApplyRow& row : kApplyRows) row.apply(app);
  // A closed panel's window state goes with it; opening the panel again starts afresh.
  std::vector<docking::PanelId> closed;
  // Ids are collected first and erased in a second loop, so the container does not change while it
  // is being walked.
  app.ui.window_states.for_each_id([&](const docking::PanelId& p) {
    if (!workspaces::panel_in_use(app.workspaces.model, p)) closed.push_back(p);
  });
  for (const docking::PanelId& p : closed) app.ui.window_states.erase(p);
  // Static, so it outlasts the frame: a type raised sixty times a second gives one log line per
  // run of the program. The set owns its strings and does not depend on the views the sink
  // returns.
  static std::set<std::string, std::less<>> logged;
  for (std::string_view type : app.requests.sink.untaken())
    if (logged.emplace(type).second)
      kit::logger("korvane_app::app")->error("window request without an apply row: {}", type);
}

}  // namespace korvane::app
