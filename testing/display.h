#pragma once
// GUI tests without a display: a plain test run skips them, but scripts/test always gives the
// run a display and sets KORVANE_REQUIRE_DISPLAY=1, so there a missing display is a failure
// instead of a silent skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace korvane::testing {

inline bool display_required() {
  const char* v = std::getenv("KORVANE_REQUIRE_DISPLAY");
  return v != nullptr && std::string_view(v) == "1";
}

inline bool have_x_display() {
  const char* d = std::getenv("DISPLAY");
  return d != nullptr && *d != '\0';
}

}  // namespace korvane::testing

// Skips the running test for `reason`, or fails it where a display is required. Returns from
// the enclosing void function either way.
#define KORVANE_SKIP_WITHOUT_DISPLAY(reason)                                                  \
  do {                                                                                        \
    if (::korvane::testing::display_required()) {                                             \
      GTEST_FAIL() << "a display is required here (KORVANE_REQUIRE_DISPLAY=1): " << (reason); \
    } else {                                                                                  \
      GTEST_SKIP() << (reason);                                                               \
    }                                                                                         \
  } while (false)
