#pragma once
// UTF-8 text helpers: Unicode white space, cutting by code point, ellipsizing, and full
// Unicode case mapping. Invalid sequences count as one code point per byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::kit {

bool is_valid_utf8(std::string_view s);
// Decodes the code point at s[i] and advances i; invalid bytes give U+FFFD and advance 1.
char32_t next_code_point(std::string_view s, size_t& i);
void append_utf8(std::string& out, char32_t cp);
// Unicode White_Space property (space, tabs, line breaks, NBSP, U+2000..U+200A, ...).
bool is_unicode_whitespace(char32_t cp);

std::string_view trim(std::string_view s);  // Unicode white space both ends
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

size_t char_count(std::string_view s);                             // code points
std::string_view take_chars(std::string_view s, size_t n);         // first n code points
std::string_view cut_bytes(std::string_view s, size_t max_bytes);  // at most max_bytes, never mid-character
// s when it has at most max_chars code points; else its first max_chars code points
// followed by the ellipsis.
std::string ellipsize(std::string_view s, size_t max_chars, std::string_view ellipsis = "\u2026");

// Full Unicode case mapping (ß -> SS, İ -> i̇), locale-independent.
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
// ASCII-only mapping (identifiers, hex, protocol words).
std::string ascii_lower(std::string_view s);
std::string ascii_upper(std::string_view s);
// Equal ignoring ASCII letter case, without building a copy.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace korvane::kit
