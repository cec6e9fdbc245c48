#pragma once
// The application object: one plain aggregate of the sub-records the frame update works on.
// Only the GUI thread touches it; tasks get copies of the shared handles and senders they
// need, never the App.
#include <filesystem>
#include <memory>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/app/account_state.h"
#include "korvane-app/app/alert_engine_state.h"
#include "korvane-app/app/app_deps.h"
#include "korvane-app/app/channels.h"
#include "korvane-app/app/charts.h"
#include "korvane-app/app/chrome.h"
#include "korvane-app/app/frame_requests.h"
#include "korvane-app/app/settings_state.h"
#include "korvane-app/app/ui_state.h"
#include "korvane-app/app/workspaces.h"
#include "korvane-app/windows/market_overview_data.h"
#include "korvane-app/windows/trading/paper_trading.h"

namespace korvane::live_market {
struct MarketState;
}

namespace korvane::app {

struct App {
  // Builds everything from `deps`; performs no network I/O itself (network work starts as
  // tasks on the runtime). Never fails, except that a runtime that cannot be built panics.
  explicit App(AppDeps deps);
  // The release: shuts the runtime down within 250 ms (tasks still running are abandoned),
  // then the rest; heatmap writers finish what they received.
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  std::shared_ptr<const kit::Clock> clock;
  // Shut down first by the release, destroyed last: the records below hold handles whose
  // release may wake tasks.
  std::unique_ptr<net::Runtime> runtime;
  BaseUrls urls;
  std::filesystem::path data_folder;

  Channels channels;
  std::unique_ptr<live_market::MarketState> market;  // behind a pointer: its headers are heavy
  Requests requests;
  ChartsState charts;
  WorkspacesState workspaces;
  AccountState account;
  UiState ui;
  ChromeState chrome;
  SettingsState settings;
  // The paper-trading account and what the order apply step reports to the trading windows.
  windows::PaperTrading paper;
  // The user's alerts and the changes queued for the backend.
  alerts::AlertStore alert_store;
  // The economic calendar's events and load flags, and the Activity window's order events.
  windows::MarketOverviewData overview;
  // Fire notices, the backend road of alert changes and the alert engine's two windows.
  AlertEngineState alert_engine;
};

// The sending end of the background-event channel, tagged with the current session: what a
// task started now gets.
class EventSender {
 public:
  EventSender(net::Sender<CloudEvent> tx, SessionTag session) : tx_(std::move(tx)), session_(session) {}
  // Never blocks; a closed channel drops the event and gives false.
  bool send(CloudEventPayload payload);
  SessionTag session() const { return session_; }

 private:
  net::Sender<CloudEvent> tx_;
  SessionTag session_;
};

EventSender event_sender(const App& app);

// Once, when the main window closes, before the App is released: the theme file and
// app_state.json are written before anything that can wait.
void exit_handler(App& app);

}  // namespace korvane::app
