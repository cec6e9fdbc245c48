/*
 * Looks up or clones a named logger under one lock, because spdlog throws when a name is
 * registered twice.
 */
#include "korvane-core/feed/feed_log.h"

#include <mutex>

namespace korvane::feed {

std::shared_ptr<spdlog::logger> feed_logger(const std::string& target) {
  static std::mutex mu;
  std::lock_guard lk(mu);
  if (auto existing = spdlog::get(target)) return existing;
  auto l = spdlog::default_logger()->clone(target);
  spdlog::register_logger(l);
  return l;
}

}  // namespace korvane::feed
