/*
 * Encodes and decodes byte by byte, so a multi-byte UTF-8 character becomes one escape per byte.
 * The two encoders differ in the bytes they keep and in how they write a blank; the decoder stops
 * at the first malformed escape and reports its byte offset.
 */
#include "korvane-core/kit/percent.h"

#include <fmt/format.h>

namespace korvane::kit {
namespace {
constexpr char kUpperHex[] = "0123456789ABCDEF";
bool alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
void escape(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kUpperHex[c >> 4]);
  out.push_back(kUpperHex[c & 15]);
}
int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percent_encode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    // Where char is signed, bytes from 0x80 up are negative; unconverted, their shifted value
    // would index outside the hex table.
    const auto c = static_cast<unsigned char>(ch);
    if (alnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
      out.push_back(ch);
    else
      escape(out, c);
  }
  return out;
}

std::string form_urlencode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (alnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
      out.push_back(ch);
    else if (c == ' ')
      out.push_back('+');
    else
      escape(out, c);
  }
  return out;
}

std::expected<std::string, std::string> percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // Both hex digits must lie inside the input: "a%4" has size 3 and i = 1, so 1 + 2 >= 3 refuses
    // it.
    if (i + 2 >= s.size()) return std::unexpected(fmt::format("incomplete escape at {}", i));
    const int h = hexval(s[i + 1]);
    const int l = hexval(s[i + 2]);
    if (h < 0 || l < 0) return std::unexpected(fmt::format("invalid escape at {}", i));
    // "%2F" gives 2 * 16 + 15 = 47, the byte of a slash.
    out.push_back(static_cast<char>(h * 16 + l));
    i += 2;
  }
  return out;
}

}  // namespace korvane::kit
