#pragma once
// Percent-encoding of URL parts.

#include <expected>
#include <string>
#include <string_view>

namespace korvane::kit {

// A-Z, a-z, 0-9 and - . _ ~ stay; every other byte becomes % and two upper-case hex digits.
std::string percent_encode(std::string_view s);
// Form encoding of query values: A-Z a-z 0-9 * - . _ stay, blank becomes +, the rest %XX.
std::string form_urlencode(std::string_view s);
// %XX sequences back to bytes ('+' kept as is). Refuses a malformed escape.
std::expected<std::string, std::string> percent_decode(std::string_view s);

}  // namespace korvane::kit
