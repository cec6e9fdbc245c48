/*
 * Tests how the settings snapshot is turned into text and back, and how that text is kept on disk.
 * The first group works on strings: the exact output, the two accepted forms, the error texts and
 * the version peek. The second group saves and loads real files in a temporary folder, including
 * failed saves, documents that cannot be used and a process killed in the middle of a save.
 * Running through it is one rule: a load that cannot use the file copies it aside under a name
 * with a kind and a number, and leaves the original in place.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <random>

#include "korvane-app/state/app_state_file.h"
#include "korvane-app/tests/state/sample_state.h"
#include "korvane-app/tests/state/state_test_dir.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"

namespace korvane::state {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// The text must be valid JSON, as the parse result is dereferenced unchecked.
kit::JsonValue state_tree(std::string_view text) { return std::move(*kit::parse_json(text)).to_tree(); }

TEST(SettingsSnapshotText, GoldenPrettyFormWithFixedTopOrderAndSortedSections) {
  // The sections are filled in another order than they are written, and the keys inside them are
  // not sorted, so the expected text shows both rules at work: a fixed order at the top, sorted
  // keys below it. Sections that are not set are left out, and letters beyond ASCII are written as
  // they are.
  SettingsSnapshot s;
  s.news = state_tree(R"({"symbol_filter":"BTC","follow_active_chart":true})");
  s.theme = state_tree(R"({"preset":"Dark","b":[],"a":{}})");
  s.default_qty = state_tree(R"({"orderbook":0.5,"dom":1})");
  s.workspaces = state_tree(R"([{"name":"Ümlaut \"q\"","dock":null}])");
  const std::string want =
      "{\n"
      "  \"schema_version\": 1,\n"
      "  \"theme\": {\n"
      "    \"a\": {},\n"
      "    \"b\": [],\n"
      "    \"preset\": \"Dark\"\n"
      "  },\n"
      "  \"workspaces\": [\n"
      "    {\n"
      "      \"dock\": null,\n"
      "      \"name\": \"Ümlaut \\\"q\\\"\"\n"
      "    }\n"
      "  ],\n"
      "  \"default_qty\": {\n"
      "    \"dom\": 1,\n"
      "    \"orderbook\": 0.5\n"
      "  },\n"
      "  \"news\": {\n"
      "    \"follow_active_chart\": true,\n"
      "    \"symbol_filter\": \"BTC\"\n"
      "  }\n"
      "}";
  EXPECT_EQ(write_settings_snapshot(s), want);
  auto back = read_settings_snapshot(want);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, s);
  // An empty snapshot still carries its version, and the text has no newline at its end.
  EXPECT_EQ(write_settings_snapshot(SettingsSnapshot{}), "{\n  \"schema_version\": 1\n}");
}

TEST(SettingsSnapshotText, ReadsBothFormsNullSectionsAndRepeatedInnerKeys) {
  // One document for several allowances: the unknown key "x" is ignored, a null section reads as
  // not set, a section may hold any kind of value, and white space may follow the end. Within a
  // section a repeated key keeps its last value, so "b" ends as 3.
  auto a = read_settings_snapshot(R"({"x": [1], "theme": null, "schema_version": -1,
      "watchlist": 5, "news": {"b": 1, "a": 2, "b": 3}}  )"
                                  "\n");
  ASSERT_TRUE(a) << a.error().to_string();
  EXPECT_EQ(a->schema_version, -1);
  EXPECT_FALSE(a->theme);
  EXPECT_EQ(*a->watchlist, kit::JsonValue(5));
  EXPECT_EQ(kit::to_json_text(*a->news), R"({"a":2,"b":3})");

  // The positional form: the version comes first, then one place for each of the eleven sections.
  auto b = read_settings_snapshot("[1,null,null,null,null,null,null,null,null,null,null,null]");
  ASSERT_TRUE(b) << b.error().to_string();
  EXPECT_EQ(*b, SettingsSnapshot{});
}

TEST(SettingsSnapshotText, RefusesBadDocumentsWithTheReaderTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  // At the top level a repeated field is refused, even when its first value was null. The columns
  // are part of the contract: 2147483648 is one above the largest i32 and is reported at column
  // 29, its last digit. An array that is one element too long is reported at column 59, where the
  // thirteenth element starts.
  const Case cases[] = {
      {"{}", "missing field `schema_version` at line 1 column 2"},
      {R"({"schema_version": 1.0})", "invalid type: floating point `1.0`, expected i32 at line 1 column 22"},
      {R"({"schema_version": "1"})", "invalid type: string \"1\", expected i32 at line 1 column 22"},
      {R"({"schema_version": 2147483648})", "invalid value: integer `2147483648`, expected i32 at line 1 column 29"},
      {R"({"schema_version": 1, "theme": null, "theme": {}})", "duplicate field `theme` at line 1 column 44"},
      {"[1,null,null,null,null,null,null,null,null,null,null]",
       "invalid length 11, expected struct SettingsSnapshot with 12 elements at line 1 column 53"},
      {"[1,null,null,null,null,null,null,null,null,null,null,null,null]", "trailing characters at line 1 column 59"},
      {R"({"schema_version": 1} x)", "trailing characters at line 1 column 23"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"7", "invalid type: integer `7`, expected struct SettingsSnapshot at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto r = read_settings_snapshot(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().to_string(), c.error) << c.text;
  }
}

// The peek is looser than the full reader, so that a document from a newer version can be
// recognised even if its shape is different. A missing version counts as 0, and a two-element
// array is enough, where the reader wants twelve. A repeated version or one that is no integer
// still fails.
TEST(SettingsSnapshotText, PeekSeesTheVersionOfBothForms) {
  EXPECT_EQ(*peek_schema_version(*kit::parse_json(R"({"a": 1})")), 0);
  EXPECT_EQ(*peek_schema_version(*kit::parse_json(R"({"schema_version": 2, "theme": 5})")), 2);
  EXPECT_EQ(*peek_schema_version(*kit::parse_json("[2, null]")), 2);
  EXPECT_FALSE(peek_schema_version(*kit::parse_json(R"({"schema_version": 1, "schema_version": 1})")));
  EXPECT_FALSE(peek_schema_version(*kit::parse_json(R"({"schema_version": "2"})")));
}

// A large snapshot lets its trees go on several threads: what was taken out of it before, and a
// copy of it, stay whole, though they were read into the same blocks.
TEST(SettingsSnapshotText, PartsTakenOutOfALargeSnapshotOutliveIt) {
  const std::string text = write_settings_snapshot(testing::full_snapshot(24, 2, 20, 4));
  auto read = read_settings_snapshot(text);
  // A second, separate read of the same text gives values to compare with after the first snapshot
  // is gone.
  auto expected = read_settings_snapshot(text);
  ASSERT_TRUE(read && expected);
  // Held in an optional so that it can be destroyed at a chosen point, before the checks.
  std::optional<SettingsSnapshot> snap = std::move(*read);
  // Copied before anything is moved out, so the copy must stay complete while the original is
  // taken apart.
  const SettingsSnapshot copy = *snap;
  kit::JsonValue workspaces = std::move(*snap->workspaces);
  kit::JsonValue& bundle = *snap->panel_settings;
  const auto keys = bundle.keys();
  // keys() and items() run in parallel, so the position of the key is also that of its value. The
  // check below guards against "charts" being absent.
  const auto at = static_cast<size_t>(std::find(keys.begin(), keys.end(), "charts") - keys.begin());
  ASSERT_LT(at, keys.size());
  kit::JsonValue charts = std::move(bundle.items()[at]);
  snap.reset();
  EXPECT_EQ(workspaces, *expected->workspaces);
  EXPECT_EQ(charts, *expected->panel_settings->find("charts"));
  EXPECT_EQ(copy, *expected);
  EXPECT_EQ(write_settings_snapshot(copy), text);
}

TEST(AppStateFile, SavesAtomicallyAndReadsBack) {
  TempDir dir;
  // Neither "deep" nor "korvane" exists yet: the save has to make the folders on the way.
  const auto path = dir.path() / "deep" / "korvane" / "app_state.json";
  SettingsSnapshot s;
  s.filters = state_tree(R"({"history":"All","positions":{"Custom":{"start_ms":-5,"end_ms":9}}})");
  ASSERT_TRUE(save_app_state(path, s));
  const std::string first = slurp(path);
  ASSERT_TRUE(save_app_state(path, s));
  EXPECT_EQ(slurp(path), first);
  EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
  EXPECT_EQ(load_app_state(path), s);
  // Deleting twice shows that a missing file is fine, and loading afterwards gives no snapshot
  // instead of an error.
  delete_app_state(path);
  EXPECT_FALSE(fs::exists(path));
  delete_app_state(path);
  EXPECT_EQ(load_app_state(path), std::nullopt);
}

TEST(AppStateFile, TwoInstancesNeverShareTheTemporaryFile) {
  TempDir dir;
  const auto path = dir.path() / "app_state.json";
  // Another instance's save in flight under the old fixed temporary name.
  fs::create_directories(path.string() + ".tmp");
  // A folder with something in it can be neither opened as a file nor replaced by a rename, so a
  // save that still used this name would fail.
  spit(path.string() + ".tmp/theirs", "x");
  SettingsSnapshot s;
  s.news = state_tree(R"({"symbol_filter":"ETH","follow_active_chart":false})");
  ASSERT_TRUE(save_app_state(path, s));
  ASSERT_TRUE(save_app_state(path, s));
  EXPECT_EQ(load_app_state(path), s);
  EXPECT_EQ(slurp(path.string() + ".tmp/theirs"), "x");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  // The two entries are the saved file and the other instance's folder.
  EXPECT_EQ(entries, 2u) << "no temporary file of ours is left behind";
}

// A number beyond the double range costs no section: it stays where it was, for the section's
// reader to set aside the entry that holds it, and the file is not copied aside for it.
TEST(AppStateFile, ANumberBeyondTheDoubleRangeStaysInItsSection) {
  TempDir dir;
  const auto path = dir.path() / "app_state.json";
  // A double ends near 1.8e308, so both 1e400 and -1e999 are beyond it, one as a whole section and
  // one deep inside a section.
  const std::string text =
      R"({"schema_version":1,"watchlist":1e400,"news":{"symbol_filter":"BTC","follow_active_chart":true},)"
      R"("filters":{"history":{"Custom":{"start_ms":-1e999,"end_ms":5}}}})";
  spit(path, text);
  auto loaded = load_app_state(path);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(loaded->watchlist && loaded->filters && loaded->news);
  EXPECT_TRUE(loaded->watchlist->out_of_range());
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with("app_state.json.unreadable-")) << e.path();
  // Nothing is written back as null, nor left out.
  ASSERT_TRUE(save_app_state(path, *loaded));
  const std::string saved = slurp(path);
  // Sections that are not set are left out of the text, so a null here could only be a number that
  // was lost.
  EXPECT_EQ(saved.find("null"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("watchlist": 1e400)"), std::string::npos) << saved;
  // The sign is kept but not the spelling: -1e999 comes back as -1e400, which is just as far out
  // of range.
  EXPECT_NE(saved.find(R"("start_ms": -1e400)"), std::string::npos) << saved;
}

TEST(AppStateFile, LoadLinesGoOutUnderTheirOwnLogger) {
  TempDir dir;
  const auto path = dir.path() / "app_state.json";
  spit(path, "{not json");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  auto log = kit::logger("korvane_app::app_state");
  // The sink is added to the logger that load_app_state itself writes to, so it has to be in place
  // before the load.
  log->sinks().push_back(sink);
  log->set_level(spdlog::level::warn);
  EXPECT_EQ(load_app_state(path), std::nullopt);
  auto& sinks = log->sinks();
  // Taken off again, as the logger outlives this test and would go on feeding the sink.
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
  const auto lines = sink->last_formatted();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find("settings load: parse failed at"), std::string::npos);
}

TEST(AppStateFile, SaveFailureIsReportedWithTheSystemText) {
  TempDir dir;
  const auto blocker = dir.path() / "file";
  spit(blocker, "x");
  // The parent of the target is a regular file, so no folder can be made there and the system's
  // own reason must reach the caller.
  auto r = save_app_state(blocker / "app_state.json", SettingsSnapshot{});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("Not a directory"), std::string::npos) << r.error();
}

// Matches by name alone, whatever the entry is, and returns the names in the order the folder
// gives them, which is not sorted.
std::vector<std::string> set_aside_copies(const fs::path& folder, std::string_view kind) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const auto name = e.path().filename().string();
    if (name.starts_with("app_state.json." + std::string(kind) + "-")) out.push_back(name);
  }
  return out;
}

TEST(AppStateFile, NewerOrUnreadableFilesAreKeptAsideNotLost) {
  TempDir dir;
  const auto path = dir.path() / "app_state.json";
  // The last document has no version. The peek takes that as 0, so it is not newer, but the full
  // reader requires the field, which makes it unreadable.
  const struct {
    std::string text;
    const char* kind;
  } cases[] = {
      {R"({"schema_version": 2, "theme": {"x": 1}})", "newer"},
      {R"([7, null, null])", "newer"},  // positional form: the gate must see it too
      {R"({"schema_version": 1, "theme": )", "unreadable"},
      {R"({"theme": {}})", "unreadable"},
  };
  for (const auto& c : cases) {
    spit(path, c.text);
    EXPECT_EQ(load_app_state(path), std::nullopt) << c.text;
    auto copies = set_aside_copies(dir.path(), c.kind);
    ASSERT_FALSE(copies.empty()) << c.text;
    // The numbers in the names are milliseconds of the clock and have the same count of digits
    // here, so the last name in sorted order is the newest copy.
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(slurp(dir.path() / copies.back()), c.text);
    EXPECT_EQ(slurp(path), c.text) << "the file stays until a save replaces it";
    // Two cases share each kind, so the copies are cleared before the next case looks for its own.
    for (auto& n : copies) fs::remove(dir.path() / n);
  }
  // Old versions read like the current one.
  spit(path, R"({"schema_version": 0})");
  EXPECT_TRUE(load_app_state(path));
}

TEST(AppStateFile, KeepsOnlyTheNewestSetAsideCopies) {
  TempDir dir;
  const auto path = dir.path() / "app_state.json";
  // Six old copies, numbered 100 to 105, and the one this load adds are more than may stay. Number
  // 100, written first and lowest in number, has to be among those removed.
  for (int i = 0; i < 6; ++i) spit(dir.path() / ("app_state.json.unreadable-" + std::to_string(100 + i)), "old");
  spit(path, "{");
  EXPECT_EQ(load_app_state(path), std::nullopt);
  auto copies = set_aside_copies(dir.path(), "unreadable");
  EXPECT_EQ(copies.size(), kit::kSetAsideCopies);
  EXPECT_EQ(std::count(copies.begin(), copies.end(), "app_state.json.unreadable-100"), 0);
}

// Copies kept while the clock was ahead carry later numbers than the new one, and things that are
// no copies may carry a copy's name: the new copy stays, the oldest files on disk go, and nothing
// but a regular file is removed (a link's end least of all).
TEST(AppStateFile, NewCopyStaysBesideLaterNamesAndOnlyFilesArePruned) {
  TempDir dir;
  const auto path = dir.path() / "app_state.json";
  // Milliseconds since the epoch, the same unit as the numbers in the copies' names.
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const auto named = [&](std::int64_t ms) { return dir.path() / ("app_state.json.unreadable-" + std::to_string(ms)); };
  const auto hours_ago = [](int h) { return fs::file_time_type::clock::now() - std::chrono::hours(h); };
  // From the future by their names, written 3, 2 and 1 hours ago; one from the past written now.
  const std::int64_t future = now + 1'000'000'000;
  for (int i = 0; i < 3; ++i) {
    spit(named(future + i), "future " + std::to_string(i));
    fs::last_write_time(named(future + i), hours_ago(3 - i));
  }
  // The lowest number but the latest write so far. Pruning by name would remove it first, pruning
  // by age on disk must keep it.
  spit(named(5), "past");

  // Later still than the future copies. Each entry from here on has a copy's name but is not a
  // regular file.
  const std::int64_t odd = now + 2'000'000'000;
  fs::path kept_by_link = dir.path() / "linked";
  spit(kept_by_link, "what the link names");
  // Opening a FIFO to read it blocks until a writer comes, so code that read every entry with a
  // matching name would hang here.
  ASSERT_EQ(::mkfifo(named(odd).c_str(), 0600), 0);
  // One link leads to a real file and the next to nothing. Following the first would make it pass
  // for a copy.
  fs::create_symlink(kept_by_link, named(odd + 1));
  fs::create_symlink(dir.path() / "nothing", named(odd + 2));
  fs::create_directory(named(odd + 3));
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = named(odd + 4).string();
  // The path must be shorter than the field, which leaves room for the ending NUL. The copy below
  // adds none, but the address was zeroed.
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  sock_path.copy(addr.sun_path, sock_path.size());
  // Binding creates the socket's entry in the folder, and closing the descriptor does not remove
  // it.
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ::close(sock);
  const bool root = ::geteuid() == 0;  // making a device node needs root
  if (root) ASSERT_EQ(::mknod(named(odd + 5).c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
  // The types are noted before the load, with symlink_status so that a link counts as a link.
  // Afterwards each entry must still be there with the same type.
  const std::vector<std::pair<fs::path, fs::file_type>> odd_ones = [&] {
    std::vector<std::pair<fs::path, fs::file_type>> out;
    for (int i = 0; i < (root ? 6 : 5); ++i)
      out.emplace_back(named(odd + i), fs::symlink_status(named(odd + i)).type());
    return out;
  }();

  spit(path, "{\"theme\": ");  // does not parse
  EXPECT_EQ(load_app_state(path), std::nullopt);

  std::map<std::string, std::string> files;
  for (const auto& name : set_aside_copies(dir.path(), "unreadable"))
    if (fs::is_regular_file(fs::symlink_status(dir.path() / name))) files[name] = slurp(dir.path() / name);
  ASSERT_EQ(files.size(), kit::kSetAsideCopies);
  EXPECT_EQ(files.count(named(5).filename().string()), 1u) << "the newest on disk stays";
  // Of the three copies with future names this one was written last, one hour ago, so it outlasts
  // the two older ones.
  EXPECT_EQ(files.count(named(future + 2).filename().string()), 1u);
  EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const auto& f) { return f.second == "{\"theme\": "; }), 1)
      << "the new copy is gone";
  for (const auto& [name, type] : odd_ones) EXPECT_EQ(fs::symlink_status(name).type(), type) << name;
  EXPECT_EQ(slurp(kept_by_link), "what the link names");
}

// A child saves in a loop and is killed at random instants; the file must always read.
TEST(AppStateFile, SurvivesKillsAtRandomInstantsDuringSaves) {
  TempDir dir;
  const auto path = dir.path() / "app_state.json";
  // A snapshot large enough that a write takes a while.
  SettingsSnapshot big;
  // 4000 strings of 40 characters, about 160 kB of text in each save.
  kit::JsonValue arr = kit::JsonValue::array();
  for (int i = 0; i < 4000; ++i) arr.push(kit::JsonValue(std::string(40, static_cast<char>('a' + i % 26))));
  big.workspaces = arr;
  // Gives the child a complete file to start from. A kill before its first save is done must then
  // leave this one readable.
  ASSERT_TRUE(save_app_state(path, big));
  // The fixed seed repeats the same delays in each run, though not the exact point in a save where
  // a kill lands.
  std::mt19937 rng(24);
  std::uniform_int_distribution<int> delay_us(0, 4000);
  constexpr int kKills = 300;
  for (int k = 0; k < kKills; ++k) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child stays in this loop until it is killed, so it cannot fall through into the checks
      // or the rest of the test program. The changing number makes each save differ from the one
      // before.
      SettingsSnapshot s = big;
      for (int i = 0;; ++i) {
        s.news = kit::JsonValue(i);
        (void)save_app_state(path, s);
      }
    }
    ::usleep(static_cast<useconds_t>(delay_us(rng)));
    ::kill(pid, SIGKILL);
    // The child is waited for before the file is read, so no save is still going on during the
    // check.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Read straight from the text and not through load_app_state, which would hide the reason for
    // a failure and set a copy aside.
    auto snapshot = read_settings_snapshot(slurp(path));
    ASSERT_TRUE(snapshot) << "after kill " << k << ": " << snapshot.error().to_string();
    // Only the section that stays the same is compared: the number in news depends on how many
    // saves the child finished.
    ASSERT_EQ(snapshot->workspaces, big.workspaces);
  }
}

}  // namespace
}  // namespace korvane::state

namespace korvane::state {
namespace {

TEST(SettingsSnapshotText, NestingLimitIs127Levels) {
  // The outer object is a level too: 126 arrays inside it make 127 and are read, while 127 arrays
  // make 128 and are refused.
  auto doc = [](int arrays) {
    return R"({"schema_version": 1, "theme": )" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  EXPECT_TRUE(read_settings_snapshot(doc(126)));
  auto deep = read_settings_snapshot(doc(127));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "recursion limit exceeded");
}

}  // namespace
}  // namespace korvane::state
