#pragma once
// What the application object is built from. Everything that reaches the network, the clock
// or the disk comes in here, so a test builds an App offline with a manual clock and a
// private data folder.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "korvane-app/auth/auth_state.h"

namespace korvane::kit {
class Clock;
}
namespace korvane::net {
class Runtime;
}
namespace korvane::feed {
struct FeedRegistry;
}
namespace korvane::shell {
struct CreationContext;
}

namespace korvane::app {

class StateReadAhead;

// Addresses of the services the constructor configures. Empty relay websocket URL (blank
// after trimming) switches the relay off.
struct BaseUrls {
  std::string signup;
  std::string broker_ws;
  std::string broker_rest;   // trailing slashes already removed
  std::string broker_token;  // used only when no stored session carries a token
  // One base for every exchange's REST and stream hosts (KORVANE_EXCHANGE_BASE): a
  // deployment's own gateway, or a local double in tests. Empty: the exchanges themselves.
  std::string exchange_base;
  // The historical order-book dataset service (KORVANE_DATASET_BASE). Empty: the service's
  // own address. The CA file is for tests' TLS doubles only.
  std::string dataset_base;
  std::string dataset_ca_file;
  // The stock-data vendor's REST base (KORVANE_VENDOR_BASE); its price stream takes the
  // websocket form of it. Empty: the vendor itself.
  std::string vendor_base;
  // The news search host (KORVANE_NEWS_BASE). Empty: the public news service.
  std::string news_base;
};

// The deployment's endpoints overridden by the environment (KORVANE_SIGNUP_URL,
// KORVANE_BROKER_URL, KORVANE_BROKER_REST, KORVANE_BROKER_TOKEN, KORVANE_EXCHANGE_BASE).
BaseUrls base_urls_from_env();

struct AppDeps {
  AppDeps();
  ~AppDeps();
  AppDeps(AppDeps&&) noexcept;
  AppDeps& operator=(AppDeps&&) noexcept;

  // Owned by the App from here on; null builds the standard runtime (one worker per core).
  std::unique_ptr<net::Runtime> runtime;
  // Null builds the standard registry (the six exchange feeds, plus the vendor feed when its
  // runtime exists).
  std::shared_ptr<feed::FeedRegistry> feeds;
  std::shared_ptr<const kit::Clock> clock;  // null: the system clock
  BaseUrls urls;
  // The user's folder ("<roaming app data>/korvane"): app_state.json lives here. Empty: not
  // known, nothing is read or written.
  std::filesystem::path data_folder;
  // Folder of the heatmap logs. None: the standard one when network tasks start, else
  // persistence off.
  std::optional<std::filesystem::path> heatmap_folder;
  // Start the first symbol's network tasks, the relay client and the catalog fetches.
  // Tests switch this off to build an App without any connection.
  bool start_network_tasks = true;
  // The stored session at start-up; null loads it from the credential store or session file.
  std::function<std::optional<auth::AuthSession>()> load_session;
  // The backend client; null builds it from SUPABASE_URL and SUPABASE_ANON_KEY.
  std::function<std::optional<auth::AuthClient>()> backend_client;
  // Where sessions are kept; none: the system credential store and the standard session file.
  std::optional<auth::SessionStorage> session_storage;
  // The GUI shell's creation context (fonts, icons, GPU state); null when headless.
  shell::CreationContext* creation = nullptr;
  // The state file already being read on another thread; used when it is this data folder's
  // file, else the constructor reads the file itself.
  std::shared_ptr<StateReadAhead> state_read_ahead;
};

// The deps of the real program: system clock, standard runtime and feeds, URLs from the
// environment, the roaming data folder.
AppDeps standard_app_deps(shell::CreationContext* creation);
// Where the baked font atlas is kept for an App with this data folder (empty: nowhere).
std::string font_cache_dir(const std::filesystem::path& data_folder);

}  // namespace korvane::app
