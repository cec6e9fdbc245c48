/*
 * Decodes, checks, cuts and case-maps UTF-8 text. The trimming, counting and cutting functions
 * step through `next_code_point`, so they agree on where a character ends and on how malformed
 * bytes count. Those that return a view point into the caller's text and copy nothing. Full case
 * mapping goes through ICU, while the ASCII variants work byte by byte.
 */
#include "korvane-core/kit/utf8.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

namespace korvane::kit {

// `i` must be below `s.size()`, as the first byte is read unchecked. Each call advances by at
// least one byte, which is what ends the loops built on it.
char32_t next_code_point(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // The bound is tested before the read, so a sequence cut off by the end of the text counts as
  // malformed.
  auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  auto cb = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, hence the lower bound 0xC2. Example:
  // C3 A9 gives (3 << 6) | 0x29 = U+00E9.
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
    const char32_t cp = (static_cast<char32_t>(b0 & 0x1F) << 6) | cb(1);
    i += 2;
    return cp;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    const char32_t cp = (static_cast<char32_t>(b0 & 0x0F) << 12) | (cb(1) << 6) | cb(2);
    // Rejects overlong forms (E0 80 80) and surrogates (ED A0 80 would be U+D800).
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
      i += 3;
      return cp;
    }
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    const char32_t cp = (static_cast<char32_t>(b0 & 0x07) << 18) | (cb(1) << 12) | (cb(2) << 6) | cb(3);
    // F4 90 80 80 would be 0x110000, past the last code point, and is rejected although its lead
    // byte is in range.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      i += 4;
      return cp;
    }
  }
  // One byte only, so that the bytes after a bad lead are looked at afresh: E2 82 41 gives U+FFFD,
  // U+FFFD, "A".
  ++i;
  return 0xFFFD;
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const size_t before = i;
    const char32_t cp = next_code_point(s, i);
    // A genuine U+FFFD in the text decodes to the same value as an error; its three bytes EF BF BD
    // tell them apart.
    if (cp == 0xFFFD && !(i - before == 3 && s.substr(before, 3) == "\xEF\xBF\xBD")) return false;
  }
  return true;
}

// `cp` is expected to be a valid code point; it is encoded by size alone. Example: U+20AC takes
// the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    // A malformed byte decodes to U+FFFD, which is not white space, so trimming stops there.
    if (!is_unicode_whitespace(next_code_point(s, j))) break;
    i = j;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    // Steps back over continuation bytes to a possible lead byte, at most four bytes from `end`.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    size_t j = start;
    const char32_t cp = next_code_point(s, j);
    // The decoded character must finish exactly at `end`. For "a" followed by a stray 0x80 the
    // step back reaches "a", which ends one byte short, so the stray byte stays.
    if (j != end || !is_unicode_whitespace(cp)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

size_t char_count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) next_code_point(s, i);
  return n;
}

std::string_view take_chars(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) next_code_point(s, i);
  return s.substr(0, i);
}

std::string_view cut_bytes(std::string_view s, size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    next_code_point(s, j);
    // "aé" is 3 bytes; with a limit of 2, "é" would end at 3, so "a" is returned.
    if (j > max_bytes) break;
    i = j;
  }
  return s.substr(0, i);
}

std::string ellipsize(std::string_view s, size_t max_chars, std::string_view ellipsis) {
  const std::string_view head = take_chars(s, max_chars);
  // Equal sizes mean nothing was cut, found without counting the rest of the text. The ellipsis
  // comes on top of the limit: "abcdef" cut to 3 gives "abc" plus the ellipsis.
  if (head.size() == s.size()) return std::string(s);
  std::string out(head);
  out += ellipsis;
  return out;
}

namespace {
std::string case_map(std::string_view s, bool upper) {
  UErrorCode status = U_ZERO_ERROR;
  std::string out;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(s.size()));
  const icu::StringPiece in(s.data(), static_cast<int32_t>(s.size()));
  if (upper)
    icu::CaseMap::utf8ToUpper("", 0, in, sink, nullptr, status);
  else
    icu::CaseMap::utf8ToLower("", 0, in, sink, nullptr, status);
  // On an ICU error the text comes back unmapped, discarding any partial output.
  if (U_FAILURE(status)) return std::string(s);
  return out;
}
}  // namespace

std::string to_lower(std::string_view s) { return case_map(s, false); }
std::string to_upper(std::string_view s) { return case_map(s, true); }

// Bytes of multi-byte characters lie outside A..Z, so they pass through unchanged.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
bool ascii_iequals(std::string_view a, std::string_view b) {
  // ASCII folding keeps the length, so texts of different size cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace korvane::kit
