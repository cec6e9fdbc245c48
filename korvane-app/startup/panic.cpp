#include "korvane-app/startup/panic.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <sstream>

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

void on_fatal_signal(int sig, siginfo_t*, void*) {
  PanicInfo info{unknown_location(), std::string(signal_text(sig))};
  raise_panic(info);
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
  });
}

void raise_panic(const PanicInfo& info) {
  if (tls_in_panic) exit_now();
  tls_in_panic = true;
  if (auto hook = hook_slot().load(); hook && *hook) {
    try {
      (*hook)(info);
    } catch (...) {
    }
  }
  exit_now();
}

void panic(std::string_view message, std::source_location where) {
  raise_panic(PanicInfo{PanicLocation{where.file_name(), where.line(), where.column()}, std::string(message)});
}

}  // namespace korvane::app
