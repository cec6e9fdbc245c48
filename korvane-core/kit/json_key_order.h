#pragma once
// Byte order and equality of object keys. Keys are short: a byte loop beats a library call
// per comparison in the searches of building and reading records.

#include <cstddef>
#include <string_view>

namespace korvane::kit {

inline bool json_key_less(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

inline bool json_key_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace korvane::kit
