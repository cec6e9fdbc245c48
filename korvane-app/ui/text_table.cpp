#include "korvane-app/ui/text_table.h"

#include <charconv>

#include <fmt/core.h>

namespace korvane::ui {

namespace {

// Unescapes text[0, size) where it lies and ends it with a NUL; the length it now has. The
// character after the text (its line end, or the NUL after the file) takes the NUL when
// nothing was unescaped.
std::size_t unescape_in_place(char* text, std::size_t size) {
  std::size_t w = 0;
  for (std::size_t r = 0; r < size; ++r) {
    if (text[r] == '\\' && r + 1 < size && text[r + 1] == 'n') {
      text[w++] = '\n';
      ++r;
    } else {
      text[w++] = text[r];
    }
  }
  text[w] = '\0';
  return w;
}

}  // namespace

std::expected<TextTable, std::string> parse_text_table(std::string_view file, std::size_t key_count) {
  TextTable table;
  table.texts.assign(key_count, std::string_view(""));
  table.storage.reserve(file.size() + 1);
  table.storage.assign(file.begin(), file.end());
  table.storage.push_back('\0');
  char* const base = table.storage.data();
  const char* const origin = file.data();
  std::vector<bool> seen(key_count, false);
  std::size_t line_no = 0;
  while (!file.empty()) {
    ++line_no;
    const auto eol = file.find('\n');
    std::string_view line = file.substr(0, eol);
    file = eol == std::string_view::npos ? std::string_view{} : file.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) return std::unexpected(fmt::format("line {}: no tab after the key", line_no));
    std::size_t key = 0;
    const auto key_text = line.substr(0, tab);
    const auto [end, ec] = std::from_chars(key_text.data(), key_text.data() + key_text.size(), key);
    if (ec != std::errc{} || end != key_text.data() + key_text.size())
      return std::unexpected(fmt::format("line {}: bad key \"{}\"", line_no, key_text));
    if (key >= key_count) return std::unexpected(fmt::format("line {}: key {} out of range", line_no, key));
    if (seen[key]) return std::unexpected(fmt::format("line {}: key {} given twice", line_no, key));
    seen[key] = true;
    // The text as it lies in the table's copy of the file.
    char* text = base + (line.data() + tab + 1 - origin);
    table.texts[key] = std::string_view(text, unescape_in_place(text, line.size() - tab - 1));
  }
  return table;
}

}  // namespace korvane::ui
