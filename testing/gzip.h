#pragma once
// gzip compression of fixture text (dataset files served by the doubles).
#include <string>
#include <string_view>

namespace korvane::testing {

std::string gzip(std::string_view text);

}  // namespace korvane::testing
