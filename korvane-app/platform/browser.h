#pragma once
// Opens a URL in the user's default web browser.
#include <expected>
#include <string>

namespace korvane::platform {

// Starts the desktop's URL opener with the URL as one argument (no shell); the error text
// when it cannot be started or reports failure.
std::expected<void, std::string> open_url_in_browser(const std::string& url);

}  // namespace korvane::platform
