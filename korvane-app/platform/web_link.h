#pragma once
// Opening a web link in the desktop's default browser.
#include <expected>
#include <string>
#include <string_view>

namespace korvane::platform {

// Only http and https addresses without blanks or control characters are opened.
bool is_openable_web_link(std::string_view url);
// Hands the address, as one argument and never through a shell, to the desktop's opener;
// does not wait for the browser.
std::expected<void, std::string> open_web_link(std::string_view url);

}  // namespace korvane::platform
