// Runs the market double (exchange REST, relay REST and websocket on 127.0.0.1) until
// interrupted, after printing the environment that points the terminal at it.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "testing/market_double.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
extern "C" void on_signal(int) { g_stop = 1; }
}  // namespace

int main() {
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  korvane::testing::MarketDouble market;
  for (const auto& [name, value] : market.environment()) std::printf("%s=%s\n", name.c_str(), value.c_str());
  std::fflush(stdout);
  while (g_stop == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
