// Runs the hosted backend's double (HTTPS on 127.0.0.1, its own CA) until interrupted, after
// printing the environment that points the terminal at it. One user can sign in:
// "demo@korvane.test" with the password "demo-password"; any other password is refused.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "testing/fake_backend.h"
#include "testing/test_ca.h"

namespace {
volatile std::sig_atomic_t g_backend_stop = 0;
extern "C" void on_backend_signal(int) { g_backend_stop = 1; }
}  // namespace

int main() {
  std::signal(SIGINT, on_backend_signal);
  std::signal(SIGTERM, on_backend_signal);
  korvane::testing::TestCa ca;
  korvane::testing::FakeBackend backend(ca);
  backend.add_user("demo@korvane.test", "demo-password");
  std::printf("SUPABASE_URL=%s\nSUPABASE_ANON_KEY=%s\nSSL_CERT_FILE=%s\n", backend.base_url().c_str(),
              korvane::testing::FakeBackend::kAnonKey, ca.ca_file().c_str());
  std::fflush(stdout);
  while (g_backend_stop == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
