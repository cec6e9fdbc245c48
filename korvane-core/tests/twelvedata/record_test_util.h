#pragma once
// Small helpers for the vendor record tests: read a text, give back the record or the
// error's full text.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "korvane-core/kit/json_reader.h"

namespace korvane::twelvedata::test {

// The error text of reading `text` with `read`, or "ok".
template <class F>
std::string error_of(F&& read, std::string_view text) {
  auto r = read(text);
  if (r) return "ok";
  return r.error().to_string();
}

inline kit::JsonValue parse(std::string_view text) {
  auto v = kit::parse_json(text);
  EXPECT_TRUE(v) << text;
  return v ? std::move(*v) : kit::JsonValue{};
}

}  // namespace korvane::twelvedata::test
