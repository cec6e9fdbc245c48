// Runs the market double (exchange REST, relay REST and websocket on 127.0.0.1) until
// interrupted, after printing the environment that points the terminal at it. Started with a
// backend double's SUPABASE_URL, SUPABASE_ANON_KEY and SSL_CERT_FILE in the environment, its relay
// also takes the session tokens that backend issues. SIGUSR1 hangs the relay.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "testing/market_double.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_freeze = 0;
extern "C" void on_signal(int) { g_stop = 1; }
extern "C" void on_freeze(int) { g_freeze = 1; }
}  // namespace

int main() {
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::signal(SIGUSR1, on_freeze);
  korvane::testing::MarketDouble market;
  // With a backend double's environment loaded, signed-in terminals' sessions are taken too.
  const char* backend = std::getenv("SUPABASE_URL");
  const char* anon_key = std::getenv("SUPABASE_ANON_KEY");
  const char* ca_file = std::getenv("SSL_CERT_FILE");
  if (backend != nullptr && anon_key != nullptr)
    market.accept_sessions(korvane::testing::MarketDouble::backend_sessions(backend, anon_key, ca_file ? ca_file : ""));
  // For looking at a chart whose history fails to load.
  if (std::getenv("KORVANE_DOUBLE_REFUSE_HISTORY") != nullptr) market.refuse_history(true);
  for (const auto& [name, value] : market.environment()) std::printf("%s=%s\n", name.c_str(), value.c_str());
  std::fflush(stdout);
  while (g_stop == 0) {
    if (g_freeze != 0) {
      g_freeze = 0;
      market.freeze_relay();
      std::fprintf(stderr, "relay frozen\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}
