#pragma once
// Reading of the compiled-in text files: one line per key, "key<TAB>text", "\n" in a text
// stands for a line break, lines starting with '#' are comments.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::ui {

// Texts indexed by key; keys absent from the file are empty. Errors name the line.
std::expected<std::vector<std::string>, std::string> parse_text_table(std::string_view file, std::size_t key_count);

}  // namespace korvane::ui
