#pragma once
// HTTP status codes in the text form failure messages give them: "429 Too Many Requests".
#include <string>
#include <string_view>

namespace korvane::kit {

// The standard reason phrase of a registered status code; empty for any other number.
std::string_view http_reason_phrase(int status);
// The code and its reason phrase ("404 Not Found"); the number alone when it has none.
std::string http_status_text(int status);

}  // namespace korvane::kit
