#pragma once
// The text of a caught failure: what() of a std::exception, a thrown string as is, and
// "<non-string panic payload>" for anything else.
#include <exception>
#include <string>

namespace korvane::kit {

std::string panic_payload_text(std::exception_ptr payload);

}  // namespace korvane::kit
