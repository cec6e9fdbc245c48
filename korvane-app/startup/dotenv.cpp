#include "korvane-app/startup/dotenv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "korvane-app/platform/known_folders.h"
#include "korvane-app/startup/env_text.h"
#include "korvane-core/kit/atomic_file.h"

namespace korvane::app {
namespace fs = std::filesystem;

namespace {

bool is_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {
    if (s_.starts_with("\xEF\xBB\xBF")) s_.remove_prefix(3);
  }

  DotenvParse run() {
    DotenvParse out;
    while (pos_ < s_.size()) {
      skip_blanks();
      if (at_end_of_line()) {
        next_line();
        continue;
      }
      if (s_[pos_] == '#') {
        skip_to_line_end();
        next_line();
        continue;
      }
      std::size_t start_line = line_;
      auto entry = parse_entry();
      if (!entry) {
        out.error = DotenvError{start_line, entry.error()};
        return out;
      }
      out.entries.push_back(std::move(*entry));
    }
    return out;
  }

 private:
  bool at_end_of_line() const { return pos_ >= s_.size() || s_[pos_] == '\n'; }
  void skip_blanks() {
    while (pos_ < s_.size() && is_blank(s_[pos_])) ++pos_;
  }
  void skip_to_line_end() {
    while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
  }
  void next_line() {
    if (pos_ < s_.size() && s_[pos_] == '\n') {
      ++pos_;
      ++line_;
    }
  }

  std::expected<DotenvEntry, std::string> parse_entry() {
    if (s_.substr(pos_).starts_with("export ") || s_.substr(pos_).starts_with("export\t")) {
      pos_ += 7;
      skip_blanks();
    }
    std::size_t k0 = pos_;
    while (pos_ < s_.size() && is_key_char(s_[pos_])) ++pos_;
    if (pos_ == k0) return std::unexpected("invalid key");
    DotenvEntry e;
    e.key = std::string(s_.substr(k0, pos_ - k0));
    skip_blanks();
    if (pos_ >= s_.size() || s_[pos_] != '=') return std::unexpected("expected '=' after key");
    ++pos_;
    skip_blanks();
    if (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '"')) {
      auto v = parse_quoted(s_[pos_]);
      if (!v) return std::unexpected(v.error());
      e.value = std::move(*v);
      // Only white space or a comment may follow the closing quote.
      skip_blanks();
      if (!at_end_of_line() && s_[pos_] != '#') return std::unexpected("unexpected text after quoted value");
      skip_to_line_end();
    } else {
      e.value = parse_unquoted();
    }
    // The environment stores C strings: a NUL would silently cut the value short.
    if (e.value.find('\0') != std::string::npos) return std::unexpected("value contains a NUL byte");
    next_line();
    return e;
  }

  std::string parse_unquoted() {
    std::string v;
    while (!at_end_of_line()) {
      char c = s_[pos_];
      if (c == '#' && (v.empty() || is_blank(v.back()))) {
        skip_to_line_end();
        break;
      }
      v.push_back(c);
      ++pos_;
    }
    while (!v.empty() && is_blank(v.back())) v.pop_back();
    return v;
  }

  std::expected<std::string, std::string> parse_quoted(char quote) {
    ++pos_;
    std::string v;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '\n') ++line_;
      if (c == quote) return v;
      if (quote == '"' && c == '\\' && pos_ < s_.size()) {
        char n = s_[pos_++];
        switch (n) {
          case 'n':
            v.push_back('\n');
            break;
          case 't':
            v.push_back('\t');
            break;
          case 'r':
            v.push_back('\r');
            break;
          case '\\':
          case '"':
          case '\'':
          case '$':
            v.push_back(n);
            break;
          case '\n':
            ++line_;
            break;  // line continuation
          default:
            v.push_back('\\');
            v.push_back(n);
            break;
        }
        continue;
      }
      v.push_back(c);
    }
    return std::unexpected("unterminated quoted value");
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
};

}  // namespace

DotenvParse parse_dotenv(std::string_view text) { return Parser(text).run(); }

std::expected<void, DotenvLoadError> load_dotenv_file(const fs::path& file) {
  using Kind = DotenvLoadError::Kind;
  // One descriptor for the check and the read: the file cannot be swapped in between.
  auto in = kit::ReadableFile::open(file);
  if (!in) {
    const bool opened = in.error().kind == kit::ReadFileError::Kind::not_a_file;
    return std::unexpected(
        DotenvLoadError{Kind::Unreadable, (opened ? "cannot read " : "cannot open ") + file.string()});
  }
  if (in->owner() != ::geteuid() && in->owner() != 0)
    return std::unexpected(DotenvLoadError{
        Kind::Untrusted,
        ".env file " + file.string() + " skipped: owned by another user (uid " + std::to_string(in->owner()) + ")"});
  if ((in->permissions() & (S_IWGRP | S_IWOTH)) != 0)
    return std::unexpected(
        DotenvLoadError{Kind::Untrusted, ".env file " + file.string() + " skipped: writable by other users"});
  // A few settings; a file of megabytes is no such file.
  constexpr std::uintmax_t kMaxBytes = 1 << 20;
  auto text = in->read_rest(kMaxBytes);
  if (!text) return std::unexpected(DotenvLoadError{Kind::Unreadable, "cannot read " + file.string()});
  DotenvParse parsed = parse_dotenv(*text);
  for (const auto& e : parsed.entries) {
    if (env_text(e.key)) continue;
    ::setenv(e.key.c_str(), e.value.c_str(), 1);
  }
  if (parsed.error)
    return std::unexpected(DotenvLoadError{
        Kind::BadLine, file.string() + ":" + std::to_string(parsed.error->line) + ": " + parsed.error->message});
  return {};
}

std::optional<fs::path> find_dotenv_upwards(const fs::path& start) {
  std::error_code ec;
  for (fs::path dir = start; !dir.empty();) {
    fs::path candidate = dir / ".env";
    if (fs::is_regular_file(candidate, ec)) return candidate;
    fs::path parent = dir.parent_path();
    if (parent == dir) break;
    dir = parent;
  }
  return std::nullopt;
}

std::vector<std::string> load_startup_env_files() {
  std::vector<std::string> warnings;
  auto load = [&](const fs::path& file) {
    auto r = load_dotenv_file(file);
    if (!r && r.error().kind == DotenvLoadError::Kind::Untrusted) warnings.push_back(std::move(r.error().message));
  };
  if (auto exe = platform::current_executable_path(); exe && exe->has_parent_path()) load(exe->parent_path() / ".env");
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return warnings;
  if (auto found = find_dotenv_upwards(cwd)) load(*found);
  return warnings;
}

}  // namespace korvane::app
