// Every library's quoted includes of the repository's own folders stay within what its CMake
// dependencies reach. Each library has the repository root on its include path, so the compiler
// alone lets any file include any other; this test holds the includes to the library graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "korvane-app/tests/layering/source_root.h"

namespace korvane::layering {
namespace {

namespace fs = std::filesystem;

// The CMake files whose libraries are held, from the repository root.
constexpr const char* kCmakeFiles[] = {"korvane-core/CMakeLists.txt", "korvane-app/CMakeLists.txt",
                                       "korvane-renderer/CMakeLists.txt", "korvane-script/CMakeLists.txt"};

// Includes that break the graph and would take a larger change to mend: "including file ->
// included file". Each names why it stays for now.
const std::set<std::string> kKnownExceptions = {};

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Library {
  std::string dir;  // from the repository root, no trailing '/'
  bool recurse = false;
  std::optional<std::regex> exclude;
  std::vector<std::string> deps;
};

struct Graph {
  std::map<std::string, Library> libraries;
  // Targets that only forward to others (interface libraries and aliases).
  std::map<std::string, std::vector<std::string>> forwards;
};

// The words of each call to `command` in a CMake text, comments dropped.
std::vector<std::vector<std::string>> calls_of(const std::string& text, const std::string& command) {
  std::string plain;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) plain += line.substr(0, line.find('#')) + "\n";
  std::vector<std::vector<std::string>> out;
  const std::regex call("(^|[^A-Za-z0-9_])" + command + R"(\s*\(([^()]*)\))");
  for (auto it = std::sregex_iterator(plain.begin(), plain.end(), call); it != std::sregex_iterator(); ++it) {
    std::istringstream words((*it)[2].str());
    std::vector<std::string> w;
    for (std::string s; words >> s;) {
      if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
      w.push_back(s);
    }
    if (!w.empty()) out.push_back(std::move(w));
  }
  return out;
}

Graph read_graph(const fs::path& root) {
  Graph g;
  for (const char* cmake : kCmakeFiles) {
    const std::string folder = fs::path(cmake).parent_path().generic_string();
    const std::string text = read_text(root / cmake);
    EXPECT_FALSE(text.empty()) << cmake << " could not be read";
    std::map<std::string, std::vector<std::string>> vars;
    auto expand = [&](const std::string& word) {
      std::vector<std::string> out;
      static const std::regex var(R"(^\$\{([A-Za-z0-9_]+)\}$)");
      std::smatch m;
      if (std::regex_match(word, m, var) && vars.contains(m[1])) return vars.at(m[1]);
      std::string w = word;
      for (const char* dir_var : {"${D}", "${CMAKE_CURRENT_SOURCE_DIR}"})
        if (w.starts_with(dir_var)) w = folder + w.substr(std::string(dir_var).size());
      out.push_back(w);
      return out;
    };
    for (const auto& w : calls_of(text, "set"))
      if (w.size() >= 2) vars[w[0]] = std::vector<std::string>(w.begin() + 1, w.end());
    for (const auto& w : calls_of(text, "korvane_library")) {
      Library lib;
      std::string mode;
      for (std::size_t i = 1; i < w.size(); ++i) {
        if (w[i] == "RECURSE") {
          lib.recurse = true;
          mode.clear();
        } else if (w[i] == "DIR" || w[i] == "MATCH" || w[i] == "EXCLUDE" || w[i] == "DEPS" || w[i] == "PCH") {
          mode = w[i];
        } else if (mode == "DIR") {
          lib.dir = expand(w[i]).front();
          while (lib.dir.ends_with('/')) lib.dir.pop_back();
        } else if (mode == "EXCLUDE") {
          lib.exclude = std::regex(w[i]);
        } else if (mode == "DEPS") {
          for (const std::string& d : expand(w[i])) lib.deps.push_back(d);
        }
      }
      g.libraries[w[0]] = std::move(lib);
    }
    for (const auto& w : calls_of(text, "add_library"))
      if (w.size() == 3 && w[1] == "ALIAS") g.forwards[w[0]].push_back(w[2]);
    for (const auto& w : calls_of(text, "target_link_libraries")) {
      if (w.size() < 3 || w[1] != "INTERFACE") continue;
      for (std::size_t i = 2; i < w.size(); ++i)
        for (const std::string& d : expand(w[i])) g.forwards[w[0]].push_back(d);
    }
  }
  return g;
}

// Every library a library reaches through its dependencies, itself included.
std::set<std::string> reach(const Graph& g, const std::string& name) {
  std::set<std::string> seen;
  std::vector<std::string> todo{name};
  while (!todo.empty()) {
    const std::string n = todo.back();
    todo.pop_back();
    if (!seen.insert(n).second) continue;
    if (auto it = g.libraries.find(n); it != g.libraries.end())
      for (const std::string& d : it->second.deps) todo.push_back(d);
    if (auto it = g.forwards.find(n); it != g.forwards.end())
      for (const std::string& d : it->second) todo.push_back(d);
  }
  return seen;
}

// The library whose folder holds the file: the deepest folder that takes it in.
std::optional<std::string> owner(const Graph& g, const std::string& file) {
  std::optional<std::string> best;
  std::size_t best_len = 0;
  for (const auto& [name, lib] : g.libraries) {
    if (!file.starts_with(lib.dir + "/")) continue;
    const std::string rest = file.substr(lib.dir.size() + 1);
    if (!lib.recurse && rest.find('/') != std::string::npos) continue;
    if (rest.starts_with("tests/") || rest.find("/tests/") != std::string::npos) continue;
    if (lib.exclude && std::regex_search("/" + file, *lib.exclude)) continue;
    if (lib.dir.size() >= best_len) {
      best = name;
      best_len = lib.dir.size();
    }
  }
  return best;
}

// The repository files a file includes by a quoted path from the root.
std::vector<std::string> quoted_includes(const fs::path& root, const std::string& file) {
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> out;
  std::ifstream in(root / file);
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, m, include_line) && fs::exists(root / m[1].str())) out.push_back(m[1]);
  return out;
}

TEST(LibraryLayering, EveryIncludeStaysWithinTheLibrarysDependencies) {
  const fs::path root = source_root();
  ASSERT_FALSE(root.empty()) << "set KORVANE_SOURCE_DIR to the source tree";
  const Graph g = read_graph(root);
  // The reading found the graph at all (a wrong root or a changed CMake form would find nothing).
  ASSERT_TRUE(g.libraries.contains("korvane_app_market"));
  ASSERT_TRUE(g.libraries.contains("korvane_core_kit"));
  ASSERT_TRUE(reach(g, "korvane_app_market").contains("korvane_core_feed"));
  ASSERT_FALSE(reach(g, "korvane_app_market").contains("korvane_app_app"));
  ASSERT_EQ(owner(g, "korvane-app/windows/chart/chart_services.h"), "korvane_app_chart_window");
  ASSERT_EQ(owner(g, "korvane-app/windows/trading/paper_trading.h"), "korvane_app_windows");

  std::size_t checked = 0;
  std::set<std::string> exceptions_met;
  for (const auto& [name, lib] : g.libraries) {
    const std::set<std::string> allowed = reach(g, name);
    if (!fs::is_directory(root / lib.dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / lib.dir)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      if (owner(g, file) != name) continue;
      ++checked;
      for (const std::string& target : quoted_includes(root, file)) {
        const std::optional<std::string> by = owner(g, target);
        const std::string edge = file + " -> " + target;
        if (kKnownExceptions.contains(edge)) {
          exceptions_met.insert(edge);
          continue;
        }
        if (!by) {
          ADD_FAILURE() << edge << ": the included file is in no library";
          continue;
        }
        EXPECT_TRUE(allowed.contains(*by)) << edge << ": " << name << " does not depend on " << *by;
      }
    }
  }
  EXPECT_GT(checked, 500u);
  // An exception that no longer occurs is dropped from the list.
  for (const std::string& e : kKnownExceptions) EXPECT_TRUE(exceptions_met.contains(e)) << e << " no longer occurs";
}

}  // namespace
}  // namespace korvane::layering
