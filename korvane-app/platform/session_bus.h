#pragma once
// The desktop's session bus, asked once at start whether it answers. A bus that accepts the
// connection and never answers would hold the video subsystem's start (its IME and screen
// saver look-ups register on the bus) and every desktop notice for ever: without an answer
// within the bound, the process starts without the bus.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::platform {

// A bus on the same machine answers its authentication and Hello within milliseconds; this is
// the whole probe's bound, for a loaded machine many times over.
inline constexpr std::chrono::milliseconds kSessionBusProbeBound{1500};

enum class BusProbe : std::uint8_t {
  answered,   // the authentication and Hello were answered
  no_answer,  // a connection was made (or tried) and nothing came back within the bound
  no_bus,     // no address, or none of its forms is one that can be reached
  unknown,    // forms the probe cannot speak (left to the libraries)
};

struct BusProbeResult {
  BusProbe outcome = BusProbe::no_bus;
  std::string detail;  // why, for the log
};

// Connects to each form of the D-Bus `address` ("unix:path=...", "unix:abstract=...",
// "tcp:host=...,port=...", ';'-separated) in turn and runs the EXTERNAL authentication and the
// Hello call, never waiting past `bound` in all.
BusProbeResult probe_session_bus(std::string_view address, std::chrono::milliseconds bound = kSessionBusProbeBound);

// The address the bus libraries fall back to when DBUS_SESSION_BUS_ADDRESS is unset or empty:
// the user's bus at $XDG_RUNTIME_DIR/bus when that is a socket of this user's; none otherwise
// (the libraries would then launch a bus of their own through the X display).
std::optional<std::string> default_session_bus_address();

// Probes the address every bus library of the process would use (DBUS_SESSION_BUS_ADDRESS, or
// without it the default one) and leaves the variable naming the one they are to use: the
// probed address when it answered; without an answer, or without any bus, an address that
// fails at once, so that neither the video subsystem nor a notice nor the keyring waits on it
// nor launches a bus of its own. Without an answer desktop notices are off too. Run before any
// other thread reads the environment. Returns the probe's result.
BusProbeResult settle_session_bus();
// The same decision for a given result of probing `address` (what settle_session_bus
// applies); `address_was_set`: it came from the variable, which then stays when it answered.
void apply_session_bus_probe(const BusProbeResult& result, std::string_view address = {}, bool address_was_set = true);

// The decision on the log at error level, once the log is installed.
void log_session_bus(const BusProbeResult& result);

// True once the start found the bus silent, or a desktop service on it stopped answering in
// the run: no desktop notices, no keyring.
bool session_bus_off();
// A call to a service on the bus went unanswered within its bound: the bus counts as silent
// from now on (logged once, with why).
void mark_session_bus_silent(std::string_view why);
// A bus that a desktop service can be asked on: the variable names one and it did not fall
// silent.
bool session_bus_reachable();
// The address the variable is pointed at then.
inline constexpr std::string_view kNoSessionBusAddress = "disabled:";

}  // namespace korvane::platform
