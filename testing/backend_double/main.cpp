// Runs the hosted backend's double (HTTPS on 127.0.0.1, its own CA) until interrupted, after
// printing the environment that points the terminal at it. One user can sign in:
// "demo@korvane.test" with the password "demo-password"; any other password is refused.
// "--admin" makes that user an administrator; "--accounts N" adds N other users, each with a
// paper account, for the administration console.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "testing/fake_backend.h"
#include "testing/test_ca.h"

namespace {
volatile std::sig_atomic_t g_backend_stop = 0;
extern "C" void on_backend_signal(int) { g_backend_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, on_backend_signal);
  std::signal(SIGTERM, on_backend_signal);
  korvane::testing::TestCa ca;
  korvane::testing::FakeBackend backend(ca);
  const std::string demo = backend.add_user("demo@korvane.test", "demo-password");
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--admin") backend.make_admin(demo);
    if (arg == "--accounts" && i + 1 < argc) {
      const long n = std::strtol(argv[++i], nullptr, 10);
      for (long k = 1; k <= n; ++k) {
        const std::string user = backend.add_user("trader" + std::to_string(k) + "@korvane.test", "pw");
        char id[40];
        std::snprintf(id, sizeof id, "acc00000-0000-4000-8000-%012ld", k);
        backend.put_row("accounts", std::string(R"({"id":")") + id + R"(","user_id":")" + user +
                                        R"(","name":"Main","balance":)" + std::to_string(100000 + k * 37) +
                                        R"(,"position_mode":")" + (k % 3 == 0 ? "Hedged" : "Netted") +
                                        R"(","commission_taker_bps":5,"commission_maker_bps":2,"leverage":)" +
                                        std::to_string(1 + k % 20) + R"(,"is_default":true})");
      }
    }
  }
  std::printf("SUPABASE_URL=%s\nSUPABASE_ANON_KEY=%s\nSSL_CERT_FILE=%s\n", backend.base_url().c_str(),
              korvane::testing::FakeBackend::kAnonKey, ca.ca_file().c_str());
  std::fflush(stdout);
  while (g_backend_stop == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
