// The fake session bus, runnable, for trying the terminal against a bus that does not answer:
//   korvane_session_bus_double <socket path> nothing|authentication|hello
// listens until interrupted; "hello" answers the authentication and the Hello and then nothing.
#include <csignal>
#include <cstdio>
#include <string_view>

#include "testing/fake_session_bus.h"

int main(int argc, char** argv) {
  using Answers = korvane::testing::FakeSessionBus::Answers;
  const std::string_view mode = argc > 2 ? argv[2] : "";
  const Answers answers = mode == "nothing"          ? Answers::nothing
                          : mode == "authentication" ? Answers::authentication
                          : mode == "hello"          ? Answers::hello
                                                     : static_cast<Answers>(-1);
  if (argc != 3 || static_cast<int>(answers) < 0) {
    std::fprintf(stderr, "usage: %s <socket path> nothing|authentication|hello\n", argv[0]);
    return 2;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  korvane::testing::FakeSessionBus bus(argv[1], answers);
  std::printf("DBUS_SESSION_BUS_ADDRESS=%s\n", bus.address().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  std::printf("calls after the Hello: %zu\n", bus.calls_after_hello());
  return 0;
}
