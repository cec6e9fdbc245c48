#pragma once
// Named loggers of the feed code (one per log target), created on first use.
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace korvane::feed {

std::shared_ptr<spdlog::logger> feed_logger(const std::string& target);

}  // namespace korvane::feed
