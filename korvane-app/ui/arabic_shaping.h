#pragma once
// Arabic display copies: letters joined into their presentation forms and each line put
// into visual (left-to-right display) order.

#include <string>
#include <string_view>

namespace korvane::ui {

// For text that lives for the whole run (catalogue entries, literals). Cached by the
// text's address and length; the returned view stays valid until the process ends.
// Safe from any thread.
std::string_view shape_arabic(std::string_view static_text);

// For text built at run time; nothing is cached. Text without Arabic letters comes back
// unchanged.
std::string shape_arabic_uncached(std::string_view text);

}  // namespace korvane::ui
