// Runs the market double (exchange REST, relay REST and websocket on 127.0.0.1) until
// interrupted, after printing the environment that points the terminal at it. Started with a
// backend double's SUPABASE_URL, SUPABASE_ANON_KEY and SSL_CERT_FILE in the environment, its relay
// also takes the session tokens that backend issues. SIGUSR1 hangs the relay.
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "testing/market_double.h"

int main() {
  // Blocked before the double starts its threads, so they inherit the mask and only the wait
  // below takes the signals.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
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
  for (int got = 0; sigwait(&signals, &got) == 0 && got == SIGUSR1;) {
    market.freeze_relay();
    std::fprintf(stderr, "relay frozen\n");
  }
  return 0;
}
