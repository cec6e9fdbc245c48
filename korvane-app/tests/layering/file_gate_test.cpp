// Every file the program opens goes through the kit's file functions, which refuse a FIFO or a
// device before any open that could block or write into it. This test holds the sources to that:
// a source outside the kit's file module that opens a file by itself, or lets a library do it
// (the GUI toolkit's layout file, an image writer given a name), fails it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/tests/layering/source_root.h"

namespace korvane::file_gate {
namespace {

namespace fs = std::filesystem;

// The program's sources, from the repository root; tests, benchmarks and test doubles are not
// the program.
constexpr const char* kSourceFolders[] = {"korvane-core", "korvane-app", "korvane-renderer", "korvane-script"};
constexpr const char* kNotTheProgram[] = {"tests", "bench", "testing"};

// The kit's file module: the one place that opens files.
const std::set<std::string> kFileModule = {"korvane-core/kit/atomic_file.h", "korvane-core/kit/atomic_file.cpp"};

// Sources that still open a file by themselves, each saying why it must. Empty today.
const std::map<std::string, std::string> kExceptions = {};

// Ways a source opens a file by itself.
const std::vector<std::pair<std::regex, std::string>>& raw_opens() {
  static const std::vector<std::pair<std::regex, std::string>> opens = [] {
    std::vector<std::pair<std::regex, std::string>> v;
    auto add = [&](const char* pattern, const char* what) { v.emplace_back(std::regex(pattern), what); };
    add(R"(\b(f|fre|_wf)open(64)?\s*\()", "the C library's fopen");
    add(R"(\bstd\s*::\s*(basic_)?(i|o)?fstream\b|\bstd\s*::\s*(basic_)?filebuf\b)", "a file stream");
    // POSIX open as a call (global, or after an operator or a keyword), not a member named open.
    add(R"((^|[=(,!&|?;{}]|\breturn)\s*(::\s*)?(open|openat|creat)(64)?\s*\()", "POSIX open");
    add(R"(\bstbi_(write_(png|bmp|tga|jpg|hdr)|load|loadf|load_16|info)\s*\()", "the image library's own file access");
    add(R"(\bIniFilename\s*=(?!=)(?!\s*(nullptr|NULL|0)\s*;))", "the GUI toolkit's own layout file");
    add(R"(\bLogFilename\s*=(?!=)(?!\s*(nullptr|NULL|0)\s*;))", "the GUI toolkit's own log file");
    add(R"(\b(SaveIniSettingsToDisk|LoadIniSettingsFromDisk|LogToFile)\s*\()", "the GUI toolkit's own file access");
    add(R"(\b(copy_file|SDL_RWFromFile)\s*\()", "a library's own file copy or open");
    return v;
  }();
  return opens;
}

// The text with comments and the insides of string and character literals blanked (line breaks
// kept), so a pattern in a comment or a message is no open.
std::string code_only(std::string_view text) {
  std::string out(text);
  enum class In { code, line_comment, block_comment, string, character, raw } in = In::code;
  std::string raw_end;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    const char next = i + 1 < out.size() ? out[i + 1] : '\0';
    switch (in) {
      case In::code:
        if (c == '/' && next == '/') {
          in = In::line_comment;
          out[i] = ' ';
        } else if (c == '/' && next == '*') {
          in = In::block_comment;
          out[i] = out[i + 1] = ' ';
          ++i;
        } else if (c == 'R' && next == '"' && (i == 0 || !std::isalnum(static_cast<unsigned char>(out[i - 1])))) {
          const std::size_t open = out.find('(', i + 2);
          if (open == std::string::npos) break;
          raw_end = ")" + out.substr(i + 2, open - i - 2) + "\"";
          in = In::raw;
          i = open;
        } else if (c == '"') {
          in = In::string;
        } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(out[i - 1])))) {
          in = In::character;  // not a digit separator
        }
        break;
      case In::line_comment:
        if (c == '\n')
          in = In::code;
        else
          out[i] = ' ';
        break;
      case In::block_comment:
        if (c == '*' && next == '/') {
          out[i] = out[i + 1] = ' ';
          ++i;
          in = In::code;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
      case In::string:
      case In::character:
        if (c == '\\') {
          out[i] = ' ';
          if (next != '\n' && next != '\0') out[++i] = ' ';
        } else if ((in == In::string && c == '"') || (in == In::character && c == '\'')) {
          in = In::code;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
      case In::raw:
        if (out.compare(i, raw_end.size(), raw_end) == 0) {
          i += raw_end.size() - 1;
          in = In::code;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
    }
  }
  return out;
}

// "<line>: <what>" for each raw open in a source's text.
std::vector<std::string> raw_opens_in(std::string_view text) {
  std::vector<std::string> found;
  std::istringstream lines(code_only(text));
  int number = 0;
  // Words every pattern holds: a line with none of them is passed over without a regex.
  constexpr std::string_view kWords[] = {"open",     "creat",       "fstream",   "filebuf",   "stbi_",
                                         "Filename", "IniSettings", "LogToFile", "copy_file", "SDL_RW"};
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (std::none_of(std::begin(kWords), std::end(kWords),
                     [&](std::string_view w) { return line.find(w) != std::string::npos; }))
      continue;
    for (const auto& [pattern, what] : raw_opens())
      if (std::regex_search(line, pattern)) found.push_back(std::to_string(number) + ": " + what);
  }
  return found;
}

bool is_program_source(const fs::path& relative) {
  const std::string ext = relative.extension().string();
  if (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".cc") return false;
  for (const fs::path& part : relative)
    for (const char* skip : kNotTheProgram)
      if (part == skip) return false;
  return true;
}

// The scanner itself: what it must catch, and what it must let pass (members named open, the
// kit's calls, words in comments and strings).
TEST(FileGate, TellsARawOpenFromWhatIsNot) {
  struct Case {
    const char* text;
    bool caught;
  };
  const Case cases[] = {
      {"std::FILE* f = std::fopen(path.c_str(), \"ab\");", true},
      {"FILE* f = fopen(p, \"r\");", true},
      {"std::ifstream in(path);", true},
      {"std::ofstream out(path, std::ios::binary);", true},
      {"std::fstream io;", true},
      {"const int fd = ::open(path.c_str(), O_RDONLY);", true},
      {"int fd = open(path, O_RDONLY);", true},
      {"if (::openat(dir, name, O_RDONLY) < 0) return;", true},
      {"stbi_write_png(name, w, h, 4, pixels, stride);", true},
      {"io.IniFilename = main.ini_path.c_str();", true},
      {"ImGui::SaveIniSettingsToDisk(name);", true},
      {"fs::copy_file(path, copy, ec);", true},
      {"io.IniFilename = nullptr;", false},
      {"auto file = kit::ReadableFile::open(path);", false},
      {"bool open(const std::filesystem::path& path) {", false},
      {"if (row.open(w)) row.draw(args);", false},
      {"gate_->open(true);", false},
      {"auto lib = kit::SharedLibrary::open({name});", false},
      {"void* h = dlopen(name, RTLD_NOW);", false},
      {"stbi_write_png_to_func(append, &png, w, h, 4, data, stride);", false},
      {"// std::ifstream would block on a FIFO", false},
      {"/* fopen( */ int x = 0;", false},
      {"log->warn(\"fopen(\\\" failed\");", false},
      {"const char* s = R\"(std::ifstream in(p);)\";", false},
      {"int n = 1'000; std::ifstream in(p);", true},
  };
  for (const Case& c : cases) EXPECT_EQ(!raw_opens_in(c.text).empty(), c.caught) << c.text;
}

TEST(FileGate, NoSourceOutsideTheKitOpensAFileByItself) {
  const fs::path root = layering::source_root();
  ASSERT_FALSE(root.empty()) << "set KORVANE_SOURCE_DIR to the source tree";
  std::size_t checked = 0;
  std::set<std::string> exceptions_met;
  for (const char* folder : kSourceFolders) {
    ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const fs::path relative = fs::relative(entry.path(), root);
      if (!entry.is_regular_file() || !is_program_source(relative)) continue;
      const std::string file = relative.generic_string();
      ++checked;
      if (kFileModule.contains(file)) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      const std::vector<std::string> found = raw_opens_in(text.str());
      if (found.empty()) continue;
      if (kExceptions.contains(file)) {
        exceptions_met.insert(file);
        continue;
      }
      for (const std::string& f : found)
        ADD_FAILURE() << file << ":" << f << " opens a file outside the kit's read and write functions";
    }
  }
  EXPECT_GT(checked, 500u);
  // An exception that no longer occurs is dropped from the list.
  for (const auto& [file, why] : kExceptions)
    EXPECT_TRUE(exceptions_met.contains(file)) << file << " no longer opens a file";
}

}  // namespace
}  // namespace korvane::file_gate
