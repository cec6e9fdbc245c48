#include "korvane-app/app/app.h"
#include "korvane-app/app/chart_wiring.h"
#include "korvane-app/app/panel_bodies.h"
#include "korvane-app/app/sign_in.h"

#include <cstdlib>

#include <spdlog/logger.h>

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/task_messages.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/market/startup_market.h"
#include "korvane-app/market/subscription.h"
#include "korvane-app/platform/known_folders.h"
#include "korvane-app/shell/shell.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/onboarding.h"
#include "korvane-app/ui/saved_themes.h"
#include "korvane-app/ui/theme_record.h"
#include "korvane-app/workspaces/monitors.h"
#include "korvane-core/feed/aggregated_feed.h"
#include "korvane-core/feed/binance_feed.h"
#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/binance_stream.h"
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/feed/prefetch.h"
#include "korvane-core/feed/twelvedata/news.h"
#include "korvane-core/feed/twelvedata/vendor_catalogs.h"
#include "korvane-core/feed/twelvedata/vendor_feed.h"
#include "korvane-core/feed/twelvedata/vendor_runtime.h"
#include "korvane-core/feed/venue_feeds.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/free_memory.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

constexpr const char* kDefaultSignupUrl = "https://korvane.app/sign-up";

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !kit::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

// The six exchange feeds, and the vendor's when its runtime exists.
std::shared_ptr<feed::FeedRegistry> standard_feeds(net::Runtime& runtime) {
  auto log = kit::logger("korvane_app::app");
  auto reg = std::make_shared<feed::FeedRegistry>(feed::feed_registry_new("binance"));
  feed::feed_registry_register(*reg, std::make_shared<feed::BinanceFeed>());
  feed::register_venue_feeds(*reg);
  feed::feed_registry_register(*reg, std::make_shared<feed::AggFeed>());
  twelvedata::init_twelvedata_runtime(runtime);
  if (auto td = twelvedata::twelvedata_runtime_handle()) {
    feed::feed_registry_register(*reg, twelvedata::TwelvedataFeed::from_env(td->client));
    log->info("twelvedata feed registered");
  } else {
    log->info("twelvedata feed not configured (TWELVEDATA_API_KEY not set)");
  }
  return reg;
}

// A base without its trailing slashes, and the websocket form of it (http -> ws, https -> wss).
struct HostForms {
  std::string http, ws;
};
HostForms host_forms(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string ws = base;
  if (ws.starts_with("https://"))
    ws.replace(0, 5, "wss");
  else if (ws.starts_with("http://"))
    ws.replace(0, 4, "ws");
  return {std::move(base), std::move(ws)};
}

// Every exchange host at one base; the stream hosts take the websocket form of it.
void point_exchanges_at(std::string base) {
  const HostForms b = host_forms(std::move(base));
  feed::set_binance_hosts(feed::BinanceHosts{b.http, b.http});
  feed::set_binance_stream_hosts(feed::BinanceStreamHosts{b.ws, b.ws});
  feed::set_venue_rest_hosts(feed::VenueRestHosts{b.http, b.http, b.http, b.http});
}

// The vendor's REST and price-stream hosts at one base.
void point_vendor_at(std::string base) {
  HostForms b = host_forms(std::move(base));
  twelvedata::set_twelvedata_hosts({std::move(b.http), std::move(b.ws)});
}

// The relay client, its REST settings and the prefetch of popular symbols.
void start_relay(App& app, const std::string& session_token) {
  if (kit::trim(app.urls.broker_ws).empty()) return;
  std::string token = !session_token.empty() ? session_token : app.urls.broker_token;
  feed::set_broker_rest_config(feed::BrokerRestConfig::make(app.urls.broker_rest, token));
  feed::prefetch_popular_symbols(*app.runtime, app.urls.broker_rest, token);
  kit::logger("korvane::broker_client")->info("broker mode ON \u2014 ws={}", app.urls.broker_ws);
  relay::BrokerClientConfig config{app.urls.broker_ws, app.urls.broker_rest, token, relay::kBrokerClientLabel};
  // Every Connected event also asks the frame update to subscribe the routed symbols again.
  relay::BrokerEventSink sink = [route = relay::broker_event_sink(app.market->broker_router),
                                 resubscribe = app.market->relay_resubscribe_flag](relay::BrokerEvent ev) {
    if (std::holds_alternative<relay::broker_event::Connected>(ev)) resubscribe->store(true);
    route(std::move(ev));
  };
  auto client = relay::broker_client_new(*app.runtime, std::move(config), std::move(sink));
  relay::broker_router_attach(app.market->broker_router, client);
  app.market->broker_client = std::move(client);
}

}  // namespace

AppDeps::AppDeps() = default;
AppDeps::~AppDeps() = default;
AppDeps::AppDeps(AppDeps&&) noexcept = default;
AppDeps& AppDeps::operator=(AppDeps&&) noexcept = default;

BaseUrls base_urls_from_env() {
  BaseUrls u;
  auto signup = env_value("KORVANE_SIGNUP_URL");
  u.signup = signup && !kit::trim(*signup).empty() ? std::string(kit::trim(*signup)) : std::string(kDefaultSignupUrl);
  if (auto relay = relay::broker_client_config_from_env("")) {
    u.broker_ws = relay->ws_url;
    u.broker_rest = relay->rest_url;
    u.broker_token = relay->token;
  }
  if (auto base = env_value("KORVANE_EXCHANGE_BASE"); base && !kit::trim(*base).empty()) u.exchange_base = *base;
  if (auto base = env_value("KORVANE_DATASET_BASE"); base && !kit::trim(*base).empty()) u.dataset_base = *base;
  if (auto base = env_value("KORVANE_VENDOR_BASE"); base && !kit::trim(*base).empty()) u.vendor_base = *base;
  if (auto base = env_value("KORVANE_NEWS_BASE"); base && !kit::trim(*base).empty()) u.news_base = *base;
  return u;
}

AppDeps standard_app_deps(shell::CreationContext* creation) {
  AppDeps d;
  d.clock = kit::system_clock();
  d.urls = base_urls_from_env();
  if (auto roaming = platform::roaming_app_data_dir()) d.data_folder = *roaming / "korvane";
  d.creation = creation;
  return d;
}

std::string font_cache_dir(const std::filesystem::path& data_folder) {
  return data_folder.empty() ? std::string() : (data_folder / "cache").string();
}

App::App(AppDeps deps)
    : clock(deps.clock ? deps.clock : kit::system_clock()),
      runtime(std::move(deps.runtime)),
      urls(std::move(deps.urls)),
      data_folder(std::move(deps.data_folder)),
      market(std::make_unique<live_market::MarketState>()) {
  ImGuiContext* gui = deps.creation != nullptr ? deps.creation->gui : nullptr;
  if (gui != nullptr) {
    // The baked atlas is kept beside the data: rasterising every face at every size is most of
    // the start-up time.
    ui::init_fonts(gui, font_cache_dir(data_folder));
    kit::log_startup_phase("fonts built");
  }
  ui.has_gpu_render_state = deps.creation != nullptr && deps.creation->gpu.gl_context != nullptr;
  // The shell made its GL context current before building the App.
  if (ui.has_gpu_render_state) {
    install_chart_gpu(charts, clock);
    kit::log_startup_phase("chart GPU passes ready");
  }
  paper.account.clock = clock.get();
  wire_chart_window(*this);
  install_registry_panel_bodies(*this);

  if (!urls.exchange_base.empty()) point_exchanges_at(urls.exchange_base);
  if (!urls.vendor_base.empty()) point_vendor_at(urls.vendor_base);
  if (!urls.news_base.empty()) twelvedata::set_news_search_base(urls.news_base);

  // The first symbol's state: chart 1 shows it loading until its history arrives.
  const live_market::FirstSymbolState first = live_market::first_symbol_state(live_market::kFirstSymbol);
  live_market::insert_symbol_state(*market, live_market::kFirstSymbol, first);
  if (deps.heatmap_folder)
    market->heatmap_folder = *deps.heatmap_folder;
  else if (deps.start_network_tasks)
    market->heatmap_folder = market::heatmap_dir();
  // Its heatmap log too: a chart that shows it later finds the symbol set up and opens none.
  live_market::SymbolEntry& first_entry = market->symbols.at(live_market::kFirstSymbol);
  live_market::attach_heatmap_persistence(
      market->heatmap_folder, first_entry, live_market::kFirstSymbol,
      first.heatmap->read([](const market::HeatmapBuffer& b) { return b.row_height; }), clock->now_unix_ms());

  if (!runtime) runtime = std::make_unique<net::Runtime>();

  std::optional<ui::ThemeFileRefusal> theme_refused;
  ui.theme = ui::load_theme(&theme_refused).value_or(ui::default_theme());
  if (theme_refused)
    settings.refused_theme = state::RefusedStateFile{
        std::move(theme_refused->moved_to),
        theme_refused->oversized ? state::StateRefusal::Oversized : state::StateRefusal::NotAFile};
  // Known before the stored state is applied: a floating window comes back only onto a monitor.
  if (gui != nullptr) workspaces.model.monitors = korvane::workspaces::list_monitors();
  chrome.saved_themes.list = ui::load_saved_themes_cache();
  chrome.onboarding = ui::load_onboarding_state();
  account.signup_url = urls.signup;
  init_sign_in(*this, deps);

  market->feed_registry = deps.feeds ? std::move(deps.feeds) : standard_feeds(*runtime);
  // The vendor runtime exists from here on (when configured); the panels reach it as a service.
  // The process-wide one when it runs on this App's runtime; else one of this App's own, so no
  // window ever reaches a runtime that another App owned.
  std::optional<twelvedata::TwelvedataRuntime> td = twelvedata::twelvedata_runtime_handle();
  if (td && td->handle != runtime.get()) td.reset();
  if (!td && deps.start_network_tasks) td = twelvedata::start_twelvedata_runtime(*runtime);
  if (td) {
    ui.vendor_runtime = std::make_shared<const twelvedata::TwelvedataRuntime>(std::move(*td));
    ui.panel_services.vendor = ui.vendor_runtime.get();
    ui.vendor_catalogs = std::make_shared<twelvedata::VendorCatalogHandles>();
    ui.vendor_catalogs->clock = clock;
    ui.panel_services.vendor_catalogs = ui.vendor_catalogs.get();
  }
  if (gui != nullptr) kit::log_startup_phase("settings and feeds ready");
  restore_local_state(*this, deps.state_read_ahead);
  if (gui != nullptr) kit::log_startup_phase("state file applied");
  // The read-ahead's short-lived allocations, made by threads that have ended since, stay with
  // the allocator once freed: resident to the end and released page by page at exit. Given
  // back once the first frame is shown, as trimming takes the allocator's locks in turn (a read
  // left for after the sign-in screen's first frame gives them back once applied).
  if (deps.state_read_ahead && !local_state_pending(*this)) runtime->post_once_started(kit::return_free_memory);

  // The relay authenticates with the stored session's token when there is one.
  const auth::AuthSession* stored = auth::current_session(account.sign_in.state);
  if (deps.start_network_tasks) {
    start_relay(*this, stored && !auth::is_offline(*stored) ? stored->access_token : std::string());
    // After the relay's REST settings: with the relay as the way to the market, the first
    // symbol's history is asked of it, not of the exchange.
    live_market::spawn_startup_tasks(*runtime, live_market::kFirstSymbol, first,
                                     market->symbols.at(live_market::kFirstSymbol).tasks.sampler_sink,
                                     kit::trim(urls.broker_ws).empty());
    // Its price steps are in force from the first frames on, not from the first symbol search
    // (the charts and books would change their decimals mid-session). Asked where the relay says.
    feed::spawn_instruments_fetch(*runtime, feed::CatalogVenue::Binance, nullptr, clock);
  }
}

App::~App() {
  // Tasks still running after the limit are abandoned; nothing below waits on the network.
  // The stopped runtime itself goes last (it is declared before the other records): releasing
  // a channel or the relay client can still wake a task, and the wake must find its executor.
  if (runtime && !runtime->shutdown(std::chrono::milliseconds(250)))
    kit::logger("korvane_app::app")->warn("task runtime: workers still busy after 250 ms, abandoned");
}

bool EventSender::send(CloudEventPayload payload) {
  CloudEvent ev{session_, std::move(payload)};
  return tx_.try_send(ev) != net::SendResult::closed;
}

EventSender event_sender(const App& app) { return EventSender(app.channels.event_tx, app.account.session); }

}  // namespace korvane::app
