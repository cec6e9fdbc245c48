#pragma once
// Arabic display copies: letters joined into their presentation forms and each line put
// into visual (left-to-right display) order.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::ui {

// For text that lives for the whole run (catalogue entries, literals). Cached by the
// text's address and length; the returned view stays valid until the process ends.
// Safe from any thread.
std::string_view shape_arabic(std::string_view static_text);

// For text built at run time; nothing is cached. Text without Arabic letters comes back
// unchanged.
std::string shape_arabic_uncached(std::string_view text);

// Display lines of `text` (logical order, unshaped) no wider than `width` by `measure`, the
// first line read first. Lines are broken between words in reading order and only then each
// is shaped and reordered, so a wrapped right-to-left paragraph keeps its lines in order. A
// word wider than `width` stands on a line of its own; line breaks in `text` are kept.
std::vector<std::string> shape_arabic_wrapped(std::string_view text, float width,
                                              const std::function<float(std::string_view)>& measure);

}  // namespace korvane::ui
