#pragma once
// A state file the start did not read, and where it went.
#include <cstdint>
#include <filesystem>

namespace korvane::state {

enum class StateRefusal : std::uint8_t { Oversized, NotAFile };

struct RefusedStateFile {
  std::filesystem::path moved_to;
  StateRefusal why = StateRefusal::Oversized;
  bool operator==(const RefusedStateFile&) const = default;
};

}  // namespace korvane::state
