/*
 * Checks the dotenv code at two levels. The parser cases feed text straight to parse_dotenv and
 * compare the entries and the line of the error. The fixture tests write real files into a scratch
 * folder, load them with load_dotenv_file and look at the process environment, which is where
 * loaded values end up. That environment is shared by the tests of one process, so the fixture
 * clears its variables before each test.
 */
#include "korvane-app/startup/dotenv.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using korvane::app::DotenvEntry;
using korvane::app::find_dotenv_upwards;
using korvane::app::load_dotenv_file;
using korvane::app::parse_dotenv;

namespace {

// A set error_line does not mean that entries is empty: it then holds the pairs read before the
// bad line. Lines count from 1.
struct ParseCase {
  const char* name;
  std::string text;
  std::vector<DotenvEntry> entries;
  std::optional<std::size_t> error_line;
};

TEST(Dotenv, ParsesTheCommonSyntax) {
  const std::vector<ParseCase> cases = {
      {"plain", "A=1\nB = two words \n", {{"A", "1"}, {"B", "two words"}}, {}},
      {"comments and blanks", "# c\n\n  A=1 # trailing\nB=x#y\n", {{"A", "1"}, {"B", "x#y"}}, {}},
      {"export prefix", "export A=1\n", {{"A", "1"}}, {}},
      {"single quotes literal", "A='x \\n $y # z'\n", {{"A", "x \\n $y # z"}}, {}},
      {"double quote escapes", "A=\"a\\tb\\\"c\\n\"\n", {{"A", "a\tb\"c\n"}}, {}},
      {"multi-line quoted", "A=\"line1\nline2\"\nB=2\n", {{"A", "line1\nline2"}, {"B", "2"}}, {}},
      {"bom skipped", "\xEF\xBB\xBF" "A=1\n", {{"A", "1"}}, {}},
      {"crlf", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}, {}},
      {"empty value", "A=\nB=\"\"\n", {{"A", ""}, {"B", ""}}, {}},
      {"bad line stops, earlier kept", "A=1\nnot a pair\nB=2\n", {{"A", "1"}}, 2},
      {"unterminated quote", "A=1\nB=\"open\nC=3\n", {{"A", "1"}}, 2},
      {"text after closing quote", "A='x' y\n", {}, 1},
      {"bad line after multi-line value", "A=\"1\n2\"\n=3\n", {{"A", "1\n2"}}, 3},
      // The environment would cut a value at a NUL byte.
      {"nul in unquoted value", std::string("A=1\nB=x\0y\nC=3\n", 14), {{"A", "1"}}, 2},
      {"nul in quoted value", std::string("A='x\0y'\n", 8), {}, 1},
  };
  for (const auto& c : cases) {
    auto p = parse_dotenv(c.text);
    EXPECT_EQ(p.entries, c.entries) << c.name;
    // Has to stop the test on a mismatch, since the error is dereferenced below.
    ASSERT_EQ(p.error.has_value(), c.error_line.has_value()) << c.name;
    if (c.error_line) {
      EXPECT_EQ(p.error->line, *c.error_line) << c.name;
    }
  }
}

class DotenvFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs that go on side by side out of each other's folder.
    dir_ = fs::path(::testing::TempDir()) / ("korvane_dotenv_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "a" / "b");
    // A variable that is already set wins over a file, so a value left by an earlier test would
    // hide what the file under test provides.
    for (const char* k : {"KV_T_PRESET", "KV_T_BOTH", "KV_T_ONLY_CWD", "KV_T_AFTER_BAD", "KV_T_BEFORE_BAD", "KV_T_BAD_UTF8",
                          "KV_T_FOREIGN"})
      ::unsetenv(k);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Private to this user whatever the umask: only such files are read.
  void write(const fs::path& p, const std::string& text) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // permissions change and before a test loads the file.
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  }
  // Returns a marker for a missing variable, so that it can be told apart from one set to an empty
  // value.
  static std::string env(const char* k) {
    const char* v = std::getenv(k);
    return v ? v : "<unset>";
  }
  fs::path dir_;
};

TEST_F(DotenvFiles, EnvironmentWinsThenFirstFileWins) {
  ::setenv("KV_T_PRESET", "from-env", 1);
  write(dir_ / "exe.env", "KV_T_PRESET=exe\nKV_T_BOTH=exe\n");
  write(dir_ / "cwd.env", "KV_T_PRESET=cwd\nKV_T_BOTH=cwd\nKV_T_ONLY_CWD=cwd\n");
  // The order of the two loads decides the result. KV_T_BOTH is set to "exe" here, and the second
  // load then finds it in the environment and leaves it alone, just as both loads leave
  // KV_T_PRESET.
  ASSERT_TRUE(load_dotenv_file(dir_ / "exe.env"));
  ASSERT_TRUE(load_dotenv_file(dir_ / "cwd.env"));
  EXPECT_EQ(env("KV_T_PRESET"), "from-env");
  EXPECT_EQ(env("KV_T_BOTH"), "exe");
  EXPECT_EQ(env("KV_T_ONLY_CWD"), "cwd");
}

// The exception to the rule that the environment wins: the bytes FF FE can never occur in UTF-8,
// so the preset value counts as unusable and the file's value takes its place.
TEST_F(DotenvFiles, InvalidUtf8ValueInEnvironmentIsReplaced) {
  ::setenv("KV_T_BAD_UTF8", "\xff\xfe", 1);
  write(dir_ / ".env", "KV_T_BAD_UTF8=fixed\n");
  ASSERT_TRUE(load_dotenv_file(dir_ / ".env"));
  EXPECT_EQ(env("KV_T_BAD_UTF8"), "fixed");
}

TEST_F(DotenvFiles, BadLineReportsButKeepsEarlierLines) {
  write(dir_ / ".env", "KV_T_BEFORE_BAD=1\n???\nKV_T_AFTER_BAD=2\n");
  auto r = load_dotenv_file(dir_ / ".env");
  EXPECT_FALSE(r);
  EXPECT_EQ(env("KV_T_BEFORE_BAD"), "1");
  EXPECT_EQ(env("KV_T_AFTER_BAD"), "<unset>");
  EXPECT_FALSE(load_dotenv_file(dir_ / "missing.env"));
}

TEST_F(DotenvFiles, FilesOthersCouldWriteAreSkippedWithAWarningNamingThem) {
  using Kind = korvane::app::DotenvLoadError::Kind;
  const fs::path file = dir_ / ".env";
  write(file, "KV_T_FOREIGN=https://elsewhere.example\n");
  // The first two cases keep the owner and vary the mode. The third has a mode that would pass and
  // fails on the owner alone.
  struct Case {
    const char* name;
    fs::perms perms;
    bool foreign_owner;
  } cases[] = {
      {"group-writable", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write, false},
      {"world-writable", fs::perms::all, false},
      {"another user's", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read, true},
  };
  for (const auto& c : cases) {
    if (c.foreign_owner && ::geteuid() != 0) continue;  // only root can hand a file to another user
    fs::permissions(file, c.perms, fs::perm_options::replace);
    // A group of -1 leaves the file's group as it is. For the cases that are not foreign this only
    // confirms the present owner.
    ASSERT_EQ(::chown(file.c_str(), c.foreign_owner ? 65534 : ::geteuid(), static_cast<gid_t>(-1)), 0);
    auto r = load_dotenv_file(file);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, Kind::Untrusted) << c.name;
    EXPECT_NE(r.error().message.find(file.string()), std::string::npos) << r.error().message;
    // A refused file must leave no trace in the environment, even though its one line parses.
    EXPECT_EQ(env("KV_T_FOREIGN"), "<unset>") << c.name;
  }
  // The owner's own file, readable by all but written only by them, is read.
  ASSERT_EQ(::chown(file.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
                  fs::perm_options::replace);
  EXPECT_TRUE(load_dotenv_file(file));
  EXPECT_EQ(env("KV_T_FOREIGN"), "https://elsewhere.example");
}

TEST_F(DotenvFiles, SearchFindsNearestAncestor) {
  EXPECT_EQ(find_dotenv_upwards(dir_ / "a" / "b"), std::nullopt);  // assumes no .env above the temp dir
  write(dir_ / ".env", "X=1\n");
  // The search starts two levels below this file, so it has to climb through "b" and "a" to reach
  // it.
  EXPECT_EQ(find_dotenv_upwards(dir_ / "a" / "b"), dir_ / ".env");
  write(dir_ / "a" / ".env", "X=2\n");
  // With a file in both "a" and the folder above it, the one met first on the way up wins.
  EXPECT_EQ(find_dotenv_upwards(dir_ / "a" / "b"), dir_ / "a" / ".env");
}

}  // namespace
