/*
 * Runs a table of filter strings through parse_log_filter and checks the level that each gives for
 * one target.
 */
#include "korvane-app/startup/logging.h"

#include <gtest/gtest.h>

using korvane::app::LogLevel;
using korvane::app::parse_log_filter;

// Without a matching directive the level is error. The pair of cases with the same two directives
// in both orders shows that the longer target wins, not the later directive. In the last case
// "=info" and "a b=warn" are dropped and " info " is trimmed and used.
TEST(LogFilter, DirectivesAndTargets) {
  struct Case {
    const char* filter;
    const char* target;
    LogLevel expected;
  };
  const Case cases[] = {
      {"", "korvane_app", LogLevel::error},
      {"info", "korvane_app", LogLevel::info},
      {"WARN", "anything", LogLevel::warn},
      {"korvane_app=debug", "korvane_app", LogLevel::debug},
      {"korvane_app=debug", "korvane_app::app", LogLevel::debug},  // child target
      {"korvane_app=debug", "korvane_appx", LogLevel::error},      // not a child
      {"korvane_app=debug", "korvane::heatmap", LogLevel::error},
      {"korvane_app=debug,korvane_app::app=off", "korvane_app::app", LogLevel::off},  // most specific
      {"korvane_app::app=off,korvane_app=debug", "korvane_app::app", LogLevel::off},
      {"korvane::heatmap", "korvane::heatmap", LogLevel::trace},  // bare target: everything
      {"nonsense=loud,info", "korvane_app", LogLevel::info},      // bad directive skipped
      {"=info,a b=warn, info ", "x", LogLevel::info},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_log_filter(c.filter).level_for(c.target), c.expected) << c.filter << " / " << c.target;
}
