// unity-build: off (file-local names shared with other sources of its target)
#include "korvane-core/kit/uuid.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <random>

#include "korvane-core/kit/siphash.h"

namespace korvane::kit {
namespace {

constexpr int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digit values by byte, -1 for a non-digit: ids are random hex, so a branch per character
// mispredicts about every other time.
constexpr std::array<int8_t, 256> kUuidHexDigit = [] {
  std::array<int8_t, 256> t{};
  // Indexed by unsigned byte. Where `char` is signed, values from 128 up turn negative in the cast
  // and still yield -1.
  for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(hexval(static_cast<char>(c)));
  return t;
}();
// Where the 32 digits of the hyphenated form stand.
constexpr std::array<uint8_t, 32> kUuidDigitAt = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                                                  19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};

// `index` must be inside `full`. The message counts from 1, so a bad first character is reported
// at 1.
std::string invalid_char(std::string_view full, size_t index) {
  // Report the character (whole UTF-8 sequence) and its byte index in the given text.
  size_t len = 1;
  // The length is taken from the lead byte alone, without checking the bytes that follow.
  const auto b = static_cast<unsigned char>(full[index]);
  if (b >= 0xF0)
    len = 4;
  else if (b >= 0xE0)
    len = 3;
  else if (b >= 0xC0)
    len = 2;
  // A sequence cut off by the end of the text is shown as far as it goes.
  len = std::min(len, full.size() - index);
  return fmt::format(
      "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `{}` at {}",
      full.substr(index, len), index + 1);
}

}  // namespace

Uuid Uuid::v4() {
  // One generator per thread, seeded on that thread's first call, so no lock is needed.
  thread_local std::mt19937_64 rng = [] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }();
  Uuid u;
  const uint64_t a = rng();
  const uint64_t b = rng();
  for (int i = 0; i < 8; ++i) {
    u.bytes[i] = static_cast<uint8_t>(a >> (8 * i));
    u.bytes[8 + i] = static_cast<uint8_t>(b >> (8 * i));
  }
  // The high half of byte 6 holds the version and the top two bits of byte 8 the variant: 0xAB
  // becomes 0x4B in byte 6, 0xFF becomes 0xBF in byte 8. The other 122 bits stay random.
  u.bytes[6] = static_cast<uint8_t>((u.bytes[6] & 0x0F) | 0x40);
  u.bytes[8] = static_cast<uint8_t>((u.bytes[8] & 0x3F) | 0x80);
  return u;
}

std::expected<Uuid, std::string> Uuid::parse(std::string_view full) {
  // The hyphenated form every record stores; anything else (or a bad digit) takes the
  // general path below, which names the fault.
  if (full.size() == 36 && full[8] == '-' && full[13] == '-' && full[18] == '-' && full[23] == '-') {
    Uuid u;
    // Gathers the sign of every digit value: a single -1 makes `bad` negative for good, so one
    // test after the loop replaces 32 inside it.
    int bad = 0;
    for (size_t k = 0; k < 16; ++k) {
      const int hi = kUuidHexDigit[static_cast<uint8_t>(full[kUuidDigitAt[2 * k]])];
      const int lo = kUuidHexDigit[static_cast<uint8_t>(full[kUuidDigitAt[2 * k + 1]])];
      bad |= hi | lo;
      u.bytes[k] = static_cast<uint8_t>((hi << 4) | (lo & 15));
    }
    if (bad >= 0) return u;
  }
  // `s` loses its prefix or braces while `full` stays whole; `offset` maps an index in `s` back to
  // `full` for the error messages.
  std::string_view s = full;
  size_t offset = 0;
  if (s.size() >= 9 && s.substr(0, 9) == "urn:uuid:") {
    s.remove_prefix(9);
    offset = 9;
  } else if (!s.empty() && s.front() == '{') {
    if (s.back() != '}') {
      return std::unexpected(
          fmt::format("invalid group length in group 4: expected 12, found {}", s.size() > 25 ? s.size() - 25 : 0));
    }
    // A lone "{" failed the test for the closing brace, so at least two characters are present and
    // the subtraction cannot wrap.
    s = s.substr(1, s.size() - 2);
    offset = 1;
  }
  Uuid u;
  if (s.find('-') == std::string_view::npos) {
    if (s.size() != 32) {
      // A bad character takes precedence over a wrong length: "xyz" reports `x` at 1. Empty text
      // skips the loop and reports length 0.
      for (size_t i = 0; i < s.size(); ++i)
        if (hexval(s[i]) < 0) return std::unexpected(invalid_char(full, offset + i));
      return std::unexpected(fmt::format("invalid length: expected length 32 for simple format, found {}", s.size()));
    }
    for (size_t i = 0; i < 16; ++i) {
      const int h = hexval(s[2 * i]);
      const int l = hexval(s[2 * i + 1]);
      if (h < 0) return std::unexpected(invalid_char(full, offset + 2 * i));
      if (l < 0) return std::unexpected(invalid_char(full, offset + 2 * i + 1));
      u.bytes[i] = static_cast<uint8_t>(h * 16 + l);
    }
    return u;
  }
  // The lengths add up to 32 digits, the 16 bytes of the result.
  static constexpr size_t kGroupLen[5] = {8, 4, 4, 4, 12};
  size_t group = 0;
  size_t glen = 0;
  size_t nibble = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '-') {
      // A fifth hyphen would begin a sixth group: `group` is 4 here, so the message says 6.
      if (group >= 4) return std::unexpected(fmt::format("invalid group count: expected 5, found {}", group + 2));
      // Checked as each group closes, so a short group is refused before later digits could shift
      // into its place.
      if (glen != kGroupLen[group])
        return std::unexpected(
            fmt::format("invalid group length in group {}: expected {}, found {}", group, kGroupLen[group], glen));
      ++group;
      glen = 0;
      continue;
    }
    const int h = hexval(c);
    if (h < 0) return std::unexpected(invalid_char(full, offset + i));
    // Surplus digits are counted but not stored. Nine digits in the first group end as "group 0:
    // expected 8, found 9" at the next hyphen; in the last group the check after the loop reports
    // them.
    if (glen >= kGroupLen[group]) {
      ++glen;
      continue;  // reported as a group length below
    }
    if (nibble < 32) {
      // The first digit of a pair assigns the high half, clearing the low one, which the second
      // digit then fills.
      if (nibble % 2 == 0)
        u.bytes[nibble / 2] = static_cast<uint8_t>(h << 4);
      else
        u.bytes[nibble / 2] |= static_cast<uint8_t>(h);
    }
    ++nibble;
    ++glen;
  }
  // The last group has no closing hyphen, so its number and length are checked here. A text with
  // one hyphen between full groups reports 2 groups.
  if (group != 4) return std::unexpected(fmt::format("invalid group count: expected 5, found {}", group + 1));
  if (glen != kGroupLen[4])
    return std::unexpected(fmt::format("invalid group length in group 4: expected 12, found {}", glen));
  return u;
}

bool Uuid::is_nil() const {
  for (uint8_t b : bytes)
    if (b) return false;
  return true;
}

// `out` must have room for `kTextSize` characters; no terminating zero is written.
void Uuid::to_chars(char* out) const {
  static constexpr char hex[] = "0123456789abcdef";
  size_t k = 0;
  for (size_t i = 0; i < 16; ++i) {
    // Bytes 4, 6, 8 and 10 begin the second to fifth groups: 32 digits and 4 hyphens make 36.
    if (i == 4 || i == 6 || i == 8 || i == 10) out[k++] = '-';
    out[k++] = hex[bytes[i] >> 4];
    out[k++] = hex[bytes[i] & 15];
  }
}

std::string Uuid::to_string() const {
  char s[kTextSize];
  to_chars(s);
  return std::string(s, sizeof s);
}

}  // namespace korvane::kit

// Covers all 16 bytes, the same ones equality compares, so equal ids hash alike.
size_t std::hash<korvane::kit::Uuid>::operator()(const korvane::kit::Uuid& u) const noexcept {
  return static_cast<size_t>(korvane::kit::siphash13(u.bytes.data(), u.bytes.size()));
}
