/*
 * Remembers reported problems in one process-wide, mutex-guarded set that is never emptied, so a
 * repeat stays silent even from another chart or thread; drain_errors formats each GL code and
 * passes it through report_once to that set.
 */
#include "korvane-renderer/gl/gl_errors.h"

#include <epoxy/gl.h>
#include <fmt/format.h>
#include <spdlog/logger.h>

#include <mutex>
#include <set>
#include <string>

#include "korvane-core/kit/log.h"

namespace korvane::renderer::gl {

namespace {

bool first_time(std::string key) {
  static std::mutex mu;
  static std::set<std::string> seen;
  std::lock_guard lock(mu);
  return seen.insert(std::move(key)).second;
}

}  // namespace

void report_once(std::string_view where, std::string_view message) {
  // The separator keeps ("ab", "c") and ("a", "bc") from sharing one key.
  std::string key = std::string(where) + '\x1f' + std::string(message);
  if (first_time(std::move(key))) kit::logger("korvane::renderer")->error("{}: {}", where, message);
}

bool drain_errors(std::string_view where) {
  bool any = false;
  // A lost context keeps returning errors; a bounded loop never spins.
  for (int i = 0; i < 16; ++i) {
    GLenum e = glGetError();
    if (e == GL_NO_ERROR) break;
    any = true;
    report_once(where, fmt::format("GL error 0x{:04x}", static_cast<unsigned>(e)));
  }
  return any;
}

}  // namespace korvane::renderer::gl
