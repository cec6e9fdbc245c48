/*
 * Builds the vendor client from the environment, starts its scheduler and publishes both through
 * one process-wide cell. The start-up call fills the cell once and then raises an atomic flag;
 * readers check that flag before they touch the cell. A start that yields nothing also counts as
 * filled, so later calls do not try again.
 */
#include "korvane-core/feed/twelvedata/vendor_runtime.h"

#include "korvane-core/net/runtime.h"

#include <spdlog/spdlog.h>
#include "korvane-core/feed/relay/broker_client.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace korvane::twelvedata {

namespace {

std::string runtime_env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return {};
  std::string s(v);
  // Unset, empty and invalid UTF-8 all come back as an empty string, so callers need a single
  // check.
  return kit::is_valid_utf8(s) ? s : std::string{};
}

std::once_flag g_once;
std::atomic<bool> g_filled{false};
std::optional<TwelvedataRuntime> g_runtime;

}  // namespace

TwelvedataEvents vendor_update_channels() { return twelvedata_events_new(); }

VendorSchedulerHandle start_vendor_scheduler(TwelvedataClient client, net::Runtime& handle) {
  TwelvedataEvents events = vendor_update_channels();
  auto [tx, rx] = net::make_bounded<SchedulerCommand>(kSchedulerCommandCapacity);
  auto watched = feed::make_locked<std::unordered_set<std::string>, std::shared_mutex>();
  // The events and the watched set are not moved here because the returned handle needs them too;
  // the set is the one the scheduler works with.
  handle.spawn(scheduler_tick(std::move(client), events, std::move(rx), watched), "td scheduler");
  return {std::move(tx), events.quotes, events.market_states, std::move(watched)};
}

std::optional<TwelvedataRuntime> start_twelvedata_runtime(net::Runtime& handle) {
  std::string key = runtime_env_text("TWELVEDATA_API_KEY");
  // Must be taken before key is moved into the config, as the log line below still needs it.
  const bool local_key = !key.empty();
  // A URL made only of blanks counts as unset and leads to the built-in default.
  bool eligible = !kit::trim(runtime_env_text(relay::kBrokerUrlEnv)).empty();
  if (!eligible) eligible = !kit::trim(relay::kDefaultBrokerWsUrl).empty();
  if (!local_key && !eligible) {
    kit::logger("korvane::twelvedata")
        ->info("TD runtime: no local TWELVEDATA_API_KEY and no KORVANE_BROKER_URL \u2014 TD panels stay empty");
    return std::nullopt;
  }
  TwelvedataConfig cfg = twelvedata_config_from_env();
  cfg.api_key = std::move(key);
  cfg.broker_eligible = eligible;
  cfg.plan = parse_plan(runtime_env_text("TWELVEDATA_PLAN"));
  auto client = build_twelvedata_client(std::move(cfg));
  if (!client) {
    kit::logger("korvane_app::twelvedata_runtime")
        ->warn("twelvedata client init failed: {}", client.error().to_string());
    return std::nullopt;
  }
  kit::logger("korvane::twelvedata")
      ->info("TD runtime ready (broker_eligible={}, local_key={})", client->broker_eligible, local_key);
  TwelvedataRuntime rt;
  rt.handle = &handle;
  // The scheduler gets its own copy of the client, so this has to come before the move into rt.
  rt.scheduler = start_vendor_scheduler(*client, handle);
  rt.catalog_cache = std::make_shared<CatalogCache>();
  rt.client = std::move(*client);
  return rt;
}

void init_twelvedata_runtime(net::Runtime& handle) {
  std::call_once(g_once, [&] {
    g_runtime = start_twelvedata_runtime(handle);
    // The release store pairs with the reader's acquire load: whoever sees true also sees the
    // finished g_runtime, which is not written again and can be copied without a lock.
    g_filled.store(true, std::memory_order_release);
  });
}

std::optional<TwelvedataRuntime> twelvedata_runtime_handle() {
  if (!g_filled.load(std::memory_order_acquire)) return std::nullopt;
  return g_runtime;
}

}  // namespace korvane::twelvedata
