#pragma once
// Environment variables as text: a variable counts as set only when it exists and holds
// valid UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace korvane::app {

std::optional<std::string> env_text(const std::string& name);

}  // namespace korvane::app
