#pragma once
// 128-bit identifiers: random version 4 generation, the four accepted text forms on
// reading, the 36-character lower-case hyphenated form on writing.

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace korvane::kit {

struct Uuid {
  std::array<uint8_t, 16> bytes{};

  // Random (version 4, variant 1).
  static Uuid v4();
  // Accepts "67e55044-10b1-426f-9247-bb680e5fe0c8", the 32 hex digits without hyphens,
  // the braced form "{...}" and "urn:uuid:...", hex digits in either case. The error
  // is the reason, e.g. "invalid length: expected length 32 for simple format, found 0".
  static std::expected<Uuid, std::string> parse(std::string_view text);

  bool is_nil() const;
  static constexpr size_t kTextSize = 36;
  std::string to_string() const;   // 36-character lower-case hyphenated
  void to_chars(char* out) const;  // the same 36 characters, at out

  friend auto operator<=>(const Uuid&, const Uuid&) = default;
  friend bool operator==(const Uuid&, const Uuid&) = default;
};

}  // namespace korvane::kit

template <>
struct std::hash<korvane::kit::Uuid> {
  size_t operator()(const korvane::kit::Uuid& u) const noexcept;
};
