#pragma once
// The desktop's session bus, asked once at start whether it answers. A bus that accepts the
// connection and never answers would hold the video subsystem's start (its IME and screen
// saver look-ups register on the bus) and every desktop notice for ever: without an answer
// within the bound, the process starts without the bus.
#include <chrono>
#include <cstdint>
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

// Probes DBUS_SESSION_BUS_ADDRESS and, without an answer, starts the process without the bus:
// the variable is pointed at an address that fails at once (so neither the video subsystem
// nor a notice nor the keyring waits on it) and desktop notices are off. Run before any other
// thread reads the environment. Returns the probe's result.
BusProbeResult settle_session_bus();
// The same decision for a given result (what settle_session_bus applies).
void apply_session_bus_probe(const BusProbeResult& result);

// The decision on the log at error level, once the log is installed.
void log_session_bus(const BusProbeResult& result);

// True once the start found the bus silent: no desktop notices, no keyring.
bool session_bus_off();
// The address the variable is pointed at then.
inline constexpr std::string_view kNoSessionBusAddress = "disabled:";

}  // namespace korvane::platform
