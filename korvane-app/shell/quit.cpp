#include "korvane-app/shell/quit.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace korvane::shell {
namespace {

std::atomic<bool> g_loop_takes_quits{false};
int g_signal_pipe[2] = {-1, -1};

// Async-signal-safe: the signal's number goes down a pipe to the thread that acts on it.
void on_quit_signal(int sig) {
  const int saved = errno;
  const char c = static_cast<char>(sig);
  (void)!::write(g_signal_pipe[1], &c, 1);
  errno = saved;
}

[[noreturn]] void end_as_signalled(int sig) {
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  std::_Exit(128 + sig);
}

// The next signal's number, or 0 when `timeout_ms` passed first (-1: no limit).
int next_signal(int timeout_ms) {
  for (;;) {
    pollfd p{g_signal_pipe[0], POLLIN, 0};
    const int n = ::poll(&p, 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    char c = 0;
    if (::read(g_signal_pipe[0], &c, 1) == 1) return static_cast<unsigned char>(c);
  }
}

}  // namespace

void request_quit() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

void install_quit_signals() {
  if (g_signal_pipe[0] >= 0 || ::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // The reading end waits in poll; only the writing end must never block a handler.
  ::fcntl(g_signal_pipe[0], F_SETFL, 0);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction sa {};
  sa.sa_handler = on_quit_signal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT}) ::sigaction(sig, &sa, nullptr);
  std::thread([] {
    const int sig = next_signal(-1);
    if (!g_loop_takes_quits) end_as_signalled(sig);
    request_quit();
    const int again = next_signal(static_cast<int>(std::chrono::milliseconds(kQuitSignalExitBound).count()));
    end_as_signalled(again != 0 ? again : sig);
  }).detach();
}

void quit_signals_reach_the_loop() { g_loop_takes_quits = true; }

}  // namespace korvane::shell
