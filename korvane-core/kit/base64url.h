#pragma once
// base64url (URL- and file-name-safe alphabet) without padding.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::kit {

std::string base64url_encode(std::span<const uint8_t> bytes);
std::string base64url_encode(std::string_view bytes);
// Refuses characters outside the alphabet, padding, and a length of 4n+1.
std::expected<std::vector<uint8_t>, std::string> base64url_decode(std::string_view text);
std::expected<std::string, std::string> base64url_decode_text(std::string_view text);

}  // namespace korvane::kit
