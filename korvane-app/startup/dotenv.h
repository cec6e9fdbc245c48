#pragma once
// ".env" files: KEY=VALUE lines applied to the process environment without overriding
// values already there.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::app {

struct DotenvEntry {
  std::string key;
  std::string value;
  bool operator==(const DotenvEntry&) const = default;
};

struct DotenvError {
  std::size_t line = 0;  // 1-based line where the bad entry starts
  std::string message;
};

// Entries up to the first line that does not parse; `error` names that line.
struct DotenvParse {
  std::vector<DotenvEntry> entries;
  std::optional<DotenvError> error;
};

// Syntax: one KEY=VALUE per line, optional "export " prefix, '#' comments (whole line or
// after white space in an unquoted value), single-quoted values taken literally, double-quoted
// values with backslash escapes; both quoted forms may span lines. A leading UTF-8 BOM is skipped.
DotenvParse parse_dotenv(std::string_view text);

struct DotenvLoadError {
  // Untrusted: owned by another user (not root) or writable by group or others, so anyone
  // could point sign-in at a server of their choosing; such a file is not read at all.
  enum class Kind { Unreadable, Untrusted, BadLine } kind = Kind::Unreadable;
  std::string message;  // names the file
};

// Reads `file` and sets each parsed key that the environment lacks (or holds as invalid
// UTF-8). Entries before a bad line stay applied; the bad line is reported as the error.
std::expected<void, DotenvLoadError> load_dotenv_file(const std::filesystem::path& file);

// The nearest ".env" in `start` or one of its ancestors.
std::optional<std::filesystem::path> find_dotenv_upwards(const std::filesystem::path& start);

// Start-up: ".env" next to the executable, then the nearest one from the working folder up.
// Gives a warning for each untrusted file skipped (logged once logging runs); every other
// failure is ignored.
std::vector<std::string> load_startup_env_files();

}  // namespace korvane::app
