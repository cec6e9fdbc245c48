#include "korvane-app/platform/input_method_bus.h"

#include <spdlog/logger.h>

#include <cstdlib>

#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::platform {
namespace {

// Small files of one line or a few: anything larger is not what the daemon writes.
constexpr std::uint64_t kMaxSmallFileBytes = 64 * 1024;

std::optional<std::string> machine_id() {
  // The bus library's own order.
  for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
    auto bytes = kit::read_file_bytes(path, kMaxSmallFileBytes);
    if (!bytes) continue;
    std::string id(kit::trim(*bytes));
    if (!id.empty()) return id;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> input_method_address_file() {
  const char* display_env = std::getenv("DISPLAY");
  std::string display = display_env != nullptr && *display_env != '\0' ? display_env : ":0.0";
  // As the video subsystem splits it: the host before the last ':', the display number after
  // it, cut at the last '.'.
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::size_t dot = display.rfind('.');
  std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1);
  if (dot != std::string::npos) {
    if (dot > colon)
      number = display.substr(colon + 1, dot - colon - 1);
    else
      host = display.substr(0, dot);
  }
  if (host.empty()) host = "unix";
  const auto id = machine_id();
  if (!id) return std::nullopt;
  std::filesystem::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr)
    config = xdg;
  else if (const char* home = std::getenv("HOME"); home != nullptr)
    config = std::filesystem::path(home) / ".config";
  else
    return std::nullopt;
  return config / "ibus" / "bus" / (*id + "-" + host + "-" + number);
}

std::optional<std::string> input_method_address_in(std::string_view text) {
  constexpr std::string_view kKey = "IBUS_ADDRESS=";
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line.starts_with(kKey)) {
      std::string address(kit::trim(line.substr(kKey.size())));
      if (!address.empty()) return address;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<BusProbeResult> settle_input_method_bus() {
#ifdef _WIN32
  return std::nullopt;
#else
  std::optional<std::string> address;
  if (const char* set = std::getenv("IBUS_ADDRESS"); set != nullptr && *set != '\0') {
    address = set;
  } else if (const auto file = input_method_address_file()) {
    // Read through the kit: a FIFO or a device there must not hold the start either.
    if (auto bytes = kit::read_file_bytes(*file, kMaxSmallFileBytes)) address = input_method_address_in(*bytes);
  }
  if (!address) return std::nullopt;
  BusProbeResult result = probe_session_bus(*address);
  if (result.outcome == BusProbe::no_answer) {
    // An address that names no file and no bus: the video subsystem's look-up fails at once.
    ::setenv("IBUS_ADDRESS", std::string(kNoSessionBusAddress).c_str(), 1);
    result.detail += " at " + *address;
  }
  return result;
#endif
}

void log_input_method_bus(const std::optional<BusProbeResult>& result) {
  if (!result || result->outcome != BusProbe::no_answer) return;
  kit::logger("korvane_app::session_bus")
      ->error("input method bus: {} within {} ms; started without the input method", result->detail,
              kSessionBusProbeBound.count());
}

}  // namespace korvane::platform
