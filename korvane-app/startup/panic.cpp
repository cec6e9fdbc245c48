#include "korvane-app/startup/panic.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <sstream>

#include <pthread.h>
#include <unistd.h>

#define BOOST_STACKTRACE_USE_BACKTRACE
#include <boost/stacktrace.hpp>

#include "korvane-app/platform/thread_name.h"

namespace korvane::app {
namespace {

std::shared_ptr<const PanicHook> make_default() { return std::make_shared<const PanicHook>(default_panic_hook); }

std::atomic<std::shared_ptr<const PanicHook>>& hook_slot() {
  static std::atomic<std::shared_ptr<const PanicHook>> slot{make_default()};
  return slot;
}

// Guards against a failure inside a hook re-entering the chain on the same thread.
thread_local bool tls_in_panic = false;

[[noreturn]] void exit_now() {
  std::fflush(nullptr);
  ::_exit(kPanicExitStatus);
}

const char* signal_text(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "fatal signal SIGSEGV (invalid memory reference)";
    case SIGBUS:
      return "fatal signal SIGBUS (bus error)";
    case SIGFPE:
      return "fatal signal SIGFPE (arithmetic exception)";
    case SIGILL:
      return "fatal signal SIGILL (illegal instruction)";
    case SIGABRT:
      return "fatal signal SIGABRT (abort)";
    default:
      return "fatal signal";
  }
}

PanicLocation unknown_location() { return PanicLocation{"<unknown>", 0, 0}; }

// Signals whose default action ends the process and that nothing here handles otherwise
// (SIGTERM and SIGINT are the quit signals, SIGPIPE is ignored).
struct EndingSignal {
  int number;
  const char* text;
};
constexpr EndingSignal kEndingSignals[] = {
    {SIGHUP, "fatal signal SIGHUP (hangup)"},
    {SIGQUIT, "fatal signal SIGQUIT (quit)"},
    {SIGTRAP, "fatal signal SIGTRAP (trace trap)"},
    {SIGSYS, "fatal signal SIGSYS (bad system call)"},
    {SIGXCPU, "fatal signal SIGXCPU (CPU time limit exceeded)"},
    {SIGXFSZ, "fatal signal SIGXFSZ (file size limit exceeded)"},
    {SIGUSR1, "fatal signal SIGUSR1 (user signal 1)"},
    {SIGUSR2, "fatal signal SIGUSR2 (user signal 2)"},
    {SIGALRM, "fatal signal SIGALRM (alarm clock)"},
    {SIGVTALRM, "fatal signal SIGVTALRM (virtual timer expired)"},
    {SIGPROF, "fatal signal SIGPROF (profiling timer expired)"},
    {SIGIO, "fatal signal SIGIO (I/O possible)"},
    {SIGPWR, "fatal signal SIGPWR (power failure)"},
#ifdef SIGSTKFLT
    {SIGSTKFLT, "fatal signal SIGSTKFLT (stack fault)"},
#endif
};

void run_hooks(const PanicInfo& info) {
  if (auto hook = hook_slot().load(); hook && *hook) {
    try {
      (*hook)(info);
    } catch (...) {
    }
  }
}

void on_fatal_signal(int sig, siginfo_t*, void*) {
  PanicInfo info{unknown_location(), std::string(signal_text(sig))};
  raise_panic(info);
}

// The record goes to the panic log; the process then ends as the signal ends it, so whoever
// waits for it still sees the signal.
void on_ending_signal(int sig, siginfo_t*, void*) {
  if (!tls_in_panic) {
    tls_in_panic = true;
    const char* text = "fatal signal";
    for (const auto& s : kEndingSignals)
      if (s.number == sig) text = s.text;
    run_hooks(PanicInfo{unknown_location(), std::string(text)});
  }
  std::fflush(nullptr);
  std::signal(sig, SIG_DFL);
  // Inside its handler the signal is blocked: let it through so that it ends the process now.
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
  std::raise(sig);
  ::_exit(128 + sig);
}

void on_terminate() {
  PanicInfo info{unknown_location(), std::nullopt};
  if (std::exception_ptr ep = std::current_exception()) {
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      info.message = e.what();
    } catch (const std::string& s) {
      info.message = s;
    } catch (const char* s) {
      info.message = std::string(s ? s : "");
    } catch (...) {
    }
  } else {
    info.message = "std::terminate called without an active exception";
  }
  raise_panic(info);
}

}  // namespace

std::string panic_message_text(const PanicInfo& info) {
  return info.message ? *info.message : std::string("<non-string panic payload>");
}

std::string panic_location_text(const PanicLocation& loc) {
  return loc.file + ":" + std::to_string(loc.line) + ":" + std::to_string(loc.column);
}

PanicHook take_panic_hook() {
  auto previous = hook_slot().exchange(make_default());
  return *previous;
}

void set_panic_hook(PanicHook hook) { hook_slot().store(std::make_shared<const PanicHook>(std::move(hook))); }

std::string capture_backtrace() {
  std::ostringstream out;
  // Skip this function's own frame.
  out << boost::stacktrace::stacktrace(1, static_cast<std::size_t>(-1));
  std::string text = out.str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::vector<BacktraceFrame> capture_backtrace_frames() {
  std::vector<BacktraceFrame> frames;
  for (const auto& f : boost::stacktrace::stacktrace(1, static_cast<std::size_t>(-1))) {
    frames.push_back(
        BacktraceFrame{f.name(), f.source_file(), f.source_line(), reinterpret_cast<std::uintptr_t>(f.address())});
  }
  return frames;
}

void default_panic_hook(const PanicInfo& info) {
  std::string report = "\nthread '" + platform::current_thread_name() + "' panicked at " +
                       panic_location_text(info.location) + ":\n" + panic_message_text(info) + "\n";
  const char* bt = std::getenv("KORVANE_BACKTRACE");
  if (bt != nullptr && *bt != '\0' && std::string_view(bt) != "0") {
    report += "stack backtrace:\n" + capture_backtrace();
  } else {
    report += "note: run with `KORVANE_BACKTRACE=1` environment variable to display a backtrace\n";
  }
  (void)!::write(STDERR_FILENO, report.data(), report.size());
}

void install_fatal_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::set_terminate(on_terminate);
    // An alternate stack so that a stack overflow on the main thread still reaches the hook.
    static std::unique_ptr<char[]> alt(new char[1 << 16]);
    stack_t ss{};
    ss.ss_sp = alt.get();
    ss.ss_size = 1 << 16;
    ::sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = on_fatal_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
    // A peer that closes a socket while the network code writes to it must give that write an
    // error, not end the process without a trace.
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction ending {};
    ending.sa_sigaction = on_ending_signal;
    ending.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&ending.sa_mask);
    for (const auto& s : kEndingSignals) {
      // One ignored by whoever started us (nohup) stays ignored.
      struct sigaction current {};
      if (::sigaction(s.number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
          (current.sa_flags & SA_SIGINFO) == 0)
        ::sigaction(s.number, &ending, nullptr);
    }
  });
}

void raise_panic(const PanicInfo& info) {
  if (tls_in_panic) exit_now();
  tls_in_panic = true;
  run_hooks(info);
  exit_now();
}

void panic(std::string_view message, std::source_location where) {
  raise_panic(PanicInfo{PanicLocation{where.file_name(), where.line(), where.column()}, std::string(message)});
}

}  // namespace korvane::app
