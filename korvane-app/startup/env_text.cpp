#include "korvane-app/startup/env_text.h"

#include <cstdlib>

#include "korvane-core/kit/utf8.h"

namespace korvane::app {

std::optional<std::string> env_text(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  std::string s(v);
  if (!kit::is_valid_utf8(s)) return std::nullopt;
  return s;
}

}  // namespace korvane::app
