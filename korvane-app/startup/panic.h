#pragma once
// The process-wide fatal-error ("panic") path. A panic is a call to panic(), an uncaught
// exception / std::terminate, or a fatal signal. The installed hook chain runs on the failing
// thread and the process then exits with status 101.
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::app {

inline constexpr int kPanicExitStatus = 101;

struct PanicLocation {
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

struct PanicInfo {
  PanicLocation location;
  // Empty when the payload was not text (e.g. an exception object that is not std::exception).
  std::optional<std::string> message;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// The message, or "<non-string panic payload>".
std::string panic_message_text(const PanicInfo& info);
// "file:line:column".
std::string panic_location_text(const PanicLocation& loc);

// The hook chain: take_panic_hook returns the current hook and puts the default one back;
// set_panic_hook replaces it. Hooks that wrap another call it themselves.
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);

// The report on standard error; carries a backtrace when KORVANE_BACKTRACE is set and not "0".
void default_panic_hook(const PanicInfo& info);

// Backtrace of the calling thread, one frame per line, innermost first.
std::string capture_backtrace();

struct BacktraceFrame {
  std::string function;
  std::string file;
  std::size_t line = 0;
  std::uintptr_t address = 0;
};
// The same, as frames (innermost first).
std::vector<BacktraceFrame> capture_backtrace_frames();

// Catches uncaught exceptions (std::terminate) and fatal signals (SEGV, BUS, FPE, ILL, ABRT)
// and sends them through the hook chain. Ignores SIGPIPE. Every other signal that would end the
// process unhandled (SIGHUP, SIGQUIT, SIGUSR1, ...) also goes through the hook chain, and the
// process then ends by that signal. Idempotent.
void install_fatal_handlers();

// Runs the hook chain for `info` and exits with status 101.
[[noreturn]] void raise_panic(const PanicInfo& info);
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace korvane::app
