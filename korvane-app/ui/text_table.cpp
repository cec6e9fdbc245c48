#include "korvane-app/ui/text_table.h"

#include <charconv>

#include <fmt/core.h>

namespace korvane::ui {

namespace {

std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> parse_text_table(std::string_view file, std::size_t key_count) {
  std::vector<std::string> texts(key_count);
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
    texts[key] = unescape(line.substr(tab + 1));
  }
  return texts;
}

}  // namespace korvane::ui
