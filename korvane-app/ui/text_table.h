#pragma once
// Reading of the compiled-in text files: one line per key, "key<TAB>text", "\n" in a text
// stands for a line break, lines starting with '#' are comments.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::ui {

// Texts indexed by key; keys absent from the file are empty. Each text views `storage`, the
// file's one copy with its texts unescaped in place, and ends in a NUL (the GUI's calls take
// texts as C strings).
struct TextTable {
  TextTable() = default;
  TextTable(TextTable&&) noexcept = default;
  TextTable& operator=(TextTable&&) noexcept = default;
  TextTable(const TextTable&) = delete;  // a copy's views would point into this one's storage
  TextTable& operator=(const TextTable&) = delete;

  std::vector<std::string_view> texts;
  std::vector<char> storage;
};

// Errors name the line.
std::expected<TextTable, std::string> parse_text_table(std::string_view file, std::size_t key_count);

}  // namespace korvane::ui
