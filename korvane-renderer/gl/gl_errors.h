// GL errors are reported, never fatal: each kind is logged once per place.
#pragma once

#include <string_view>

namespace korvane::renderer::gl {

// Drains glGetError; true when there was an error. The first occurrence of each (place, code)
// is logged at error level under korvane::renderer.
bool drain_errors(std::string_view where);

// Logs `message` once per (where, message) pair.
void report_once(std::string_view where, std::string_view message);

}  // namespace korvane::renderer::gl
