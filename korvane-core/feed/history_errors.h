#pragma once
// The one-line text a chart shows when its candle history cannot be loaded.
#include <string>
#include <string_view>

namespace korvane::feed {

// Picks a short, actionable line from telltale words of any feed's raw error text.
std::string history_error_text(std::string_view symbol, std::string_view error);

}  // namespace korvane::feed
