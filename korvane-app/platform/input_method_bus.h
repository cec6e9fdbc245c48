#pragma once
// The input method's own bus (the one its daemon runs for text input), which the video
// subsystem connects to at its start for every window's text entry. A daemon that accepts the
// connection and never answers would hold that start for ever: it is asked first, within the
// session bus's bound, and without an answer the process starts without the input method.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/platform/session_bus.h"

namespace korvane::platform {

// The file the input method's daemon writes its address in for this display, as the video
// subsystem finds it: <config>/ibus/bus/<machine id>-<host>-<display>, where <config> is
// $XDG_CONFIG_HOME or ~/.config and the display is $DISPLAY (":0.0" without one). None when
// the machine id or the display cannot be read.
std::optional<std::filesystem::path> input_method_address_file();

// The address named by the "IBUS_ADDRESS=" line of that file's text.
std::optional<std::string> input_method_address_in(std::string_view text);

// Reads the address (IBUS_ADDRESS when set, else the file) and probes it. Without an answer
// IBUS_ADDRESS is pointed at an address that fails at once, so the video subsystem's input
// method start gives up at once. Run before the video subsystem starts and before any other
// thread reads the environment. None when no input method names a bus.
std::optional<BusProbeResult> settle_input_method_bus();

// Without an answer, the decision on the log at error level, once the log is installed.
void log_input_method_bus(const std::optional<BusProbeResult>& result);

}  // namespace korvane::platform
