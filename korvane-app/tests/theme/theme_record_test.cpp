/*
 * Checks how a theme turns into its stored record and back, as pretty JSON text, as a JsonValue
 * tree and as theme.json on disk. The plain tests convert in memory: ThemeColors to
 * PersistedTheme, then out to JSON and back, comparing for equality or for an error text. The
 * ThemeFile tests call save_theme and load_theme, which find their folder through XDG_CONFIG_HOME,
 * so the fixture points that variable at a temporary folder and restores it afterwards. They judge
 * the result by the file's bytes, its inode, the copies set aside next to it, and the log lines
 * caught in a ring buffer sink.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "korvane-app/ui/theme_record.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

std::string pretty(const PersistedTheme& r) {
  std::string out;
  write_persisted_theme_pretty(out, r);
  return out;
}

// Starts from default_theme(), so the indicator palette and crosshair style stay the default ones
// whichever preset is picked.
ThemeColors with_preset(std::uint8_t index) {
  ThemeColors t = default_theme();
  theme_colors_for_preset(t, index);
  return t;
}

// A Custom theme holding every translucent colour the presets use.
ThemeColors translucent_custom() {
  // Selecting a built-in preset overwrites custom_colors, so the preset comes first and the custom
  // colours are filled in after it.
  ThemeColors t = with_preset(10);
  const ColorSet cobalt = *preset_colors(0);
  t.custom_colors = cobalt;
  t.custom_colors.bg0 = cobalt.bull_bg;
  t.custom_colors.bg1 = cobalt.watermark;
  t.custom_colors.candle_bull_body = cobalt.volume_bear;
  t.indicator_palette = {cobalt.grid, cobalt.overlay_bg};
  t.drawing_color = cobalt.current_price_line;
  t.crosshair_style = CrosshairStyle::DotCross;
  // Index 11 selects Custom, which copies custom_colors into the live colours. It has to come
  // after the edits above, or the live colours would still be those of preset 10. The drawing
  // colour set above survives this call.
  theme_colors_for_preset(t, 11);
  return t;
}

// The record holds plain colours while the theme holds premultiplied ones, so a round trip has to
// undo and redo the premultiplication and land on the same bytes. Opaque colours pass through that
// unchanged; the translucent Custom themes are the hard case.
TEST(ThemeRecord, EveryPresetRoundTripsThroughBothRenderings) {
  std::vector<ThemeColors> themes;
  for (std::uint8_t i = 0; i < kBuiltInPresetCount; ++i) themes.push_back(with_preset(i));
  themes.push_back(translucent_custom());
  // Two Custom themes go in, one with an empty palette and one with two entries, so both shapes of
  // the list are read back.
  themes.back().indicator_palette.clear();
  themes.push_back(translucent_custom());

  for (const ThemeColors& t : themes) {
    SCOPED_TRACE(preset_stored_name(t.preset));
    const PersistedTheme record = persisted_theme_from_theme(t);
    EXPECT_EQ(theme_from_persisted(record), t);

    auto from_text = read_persisted_theme(pretty(record));
    ASSERT_TRUE(from_text) << from_text.error().to_string();
    EXPECT_EQ(*from_text, record);

    auto from_value = persisted_theme_from_value(persisted_theme_to_value(record));
    ASSERT_TRUE(from_value) << from_value.error().to_string();
    EXPECT_EQ(*from_value, record);
  }
}

TEST(ThemeRecord, TextFormLayout) {
  ThemeColors t = default_theme();
  t.indicator_palette.clear();
  const std::string text = pretty(persisted_theme_from_theme(t));
  // rfind with position 0 can match only at the start of the text, which makes this a prefix
  // check.
  EXPECT_EQ(text.rfind("{\n  \"preset\": \"Onyx\",\n  \"custom_colors\": {\n    \"bg0\": [\n      10,\n      16,\n", 0),
            0u);
  // An empty list stays on one line while a colour takes one line per number. 76 is the red byte
  // 0x4C of the default drawing colour 0x4C8EF0FF.
  EXPECT_NE(text.find("\n  \"indicator_palette\": [],\n  \"drawing_color\": [\n    76,\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("  \"crosshair_style\": \"Cross\"\n}"));
  // Field order, not key byte order.
  EXPECT_LT(text.find("\"bg0\""), text.find("\"accent\""));

  t.indicator_palette = {Color{1, 2, 3, 255}};
  std::string nested;
  // The last argument is the nesting depth. At depth 1 the fields are indented by four spaces
  // instead of two and the closing brace by two, so the record can sit inside a larger document.
  write_persisted_theme_pretty(nested, persisted_theme_from_theme(t), 1);
  EXPECT_NE(nested.find("\n    \"indicator_palette\": [\n      [\n        1,\n"), std::string::npos);
  EXPECT_TRUE(nested.ends_with("\n  }"));
}

TEST(ThemeRecord, ApplyingRecords) {
  // A built-in preset ignores the record's custom colours.
  PersistedTheme paper = persisted_theme_from_theme(translucent_custom());
  // The record still carries the translucent custom colours; changing the name alone has to be
  // enough to switch both the live and the custom colours to Paper's.
  paper.preset = "Paper";
  const ThemeColors applied = theme_from_persisted(paper);
  EXPECT_EQ(applied.live(), *preset_colors(9));
  EXPECT_EQ(applied.custom_colors, *preset_colors(9));

  // Custom without candle parts (absent or null) draws them in candle_bull / candle_bear.
  PersistedTheme custom = persisted_theme_from_theme(with_preset(0));
  custom.preset = "Custom";
  // The values are optionals indexed by colour key. color_key_index gives an empty result for a
  // key it doesn't know, so the names here must be real keys.
  custom.custom_colors.values[*color_key_index("candle_bull")] = Color{10, 200, 10, 255};
  custom.custom_colors.values[*color_key_index("candle_bear")] = Color{200, 10, 10, 128};
  for (auto key : {"candle_bull_body", "candle_bull_border", "candle_bull_wick", "candle_bear_body",
                   "candle_bear_border", "candle_bear_wick"})
    custom.custom_colors.values[*color_key_index(key)].reset();
  // Goes through the tree form as well, so that colours without a value are shown to survive
  // encoding and decoding before the fallback is applied.
  kit::JsonValue v = persisted_theme_to_value(custom);
  auto round = persisted_theme_from_value(v);
  ASSERT_TRUE(round) << round.error().to_string();
  const ThemeColors c = theme_from_persisted(*round);
  EXPECT_EQ(c.preset, ThemePreset::Custom);
  EXPECT_EQ(c.candle_bull_body, (Color{10, 200, 10, 255}));
  EXPECT_EQ(c.candle_bull_wick, (Color{10, 200, 10, 255}));
  // The fallback colour is premultiplied like any other: alpha 128 changes the bear colour, while
  // the opaque bull colour above comes out as it was written.
  EXPECT_EQ(c.candle_bear_border, premultiply({200, 10, 10, 128}));
  EXPECT_EQ(c.custom_colors, c.live());

  // Unknown preset names load as Cobalt.
  custom.preset = "Solarized";
  EXPECT_EQ(theme_from_persisted(custom).preset, ThemePreset::Cobalt);
}

// The object cases start from one good text and make a single edit, so the reported error can come
// from that edit alone.
TEST(ThemeRecord, ReadErrors) {
  const std::string good = pretty(persisted_theme_from_theme(default_theme()));
  // The colours object by itself, to be placed in the array form of a theme further down.
  const std::string colors =
      kit::to_json_text(*persisted_theme_to_value(persisted_theme_from_theme(default_theme())).find("custom_colors"));
  struct Case {
    std::string text;
    std::string error;  // a part of the error text
  };
  std::string no_crosshair = good;
  // Erasing from the comma to the end also takes the closing brace, which is put back on the next
  // line.
  no_crosshair.erase(no_crosshair.find(",\n  \"crosshair_style\""), std::string::npos);
  no_crosshair += "\n}";
  std::string no_accent = good;
  {
    // The closing quote in the search text keeps it from matching "accent_h". The erase runs up to
    // the "accent_h" key, so it relies on that field being written directly after "accent".
    const auto at = no_accent.find("    \"accent\"");
    no_accent.erase(at, no_accent.find("    \"accent_h\"") - at);
  }
  std::string extra_key = good;
  extra_key.insert(extra_key.find("    \"bg0\""), "    \"sparkle\": [1, 2, 3, 4],\n");
  std::string big_component = good;
  // The first match is the red component of bg0. 256 is one more than a u8 can hold.
  big_component.replace(big_component.find("      10,"), 9, "      256,");
  std::string bad_style = good;
  bad_style.replace(bad_style.find("\"Cross\""), 7, "\"Dots\"");

  // A theme may also be written as an array of its five fields in order, so four elements fail by
  // count. In the duplicate case the final brace is cut off so that the second "preset" lands in
  // the same object.
  const Case cases[] = {
      {no_crosshair, "missing field `crosshair_style`"},
      {no_accent, "missing field `accent`"},
      {good + " x", "trailing characters"},
      {big_component, "u8"},
      {bad_style, "unknown variant `Dots`, expected one of `Cross`, `DotCross`, `DotOnly`, `None`"},
      {"[\"Onyx\", " + colors + ", [], [1,2,3,4]]", "struct PersistedTheme with 5 elements"},
      {good.substr(0, good.size() - 1) + ", \"preset\": \"Paper\"}", "duplicate field `preset`"},
  };
  for (const Case& c : cases) {
    auto r = read_persisted_theme(c.text);
    ASSERT_FALSE(r) << c.error;
    EXPECT_NE(r.error().to_string().find(c.error), std::string::npos) << r.error().to_string();
  }
  // A colour key the record doesn't know is no error, unlike a missing one.
  auto extra = read_persisted_theme(extra_key);
  EXPECT_TRUE(extra) << extra.error().to_string();
  // White space around the document is accepted, whereas the " x" case above is refused as
  // trailing characters.
  EXPECT_TRUE(read_persisted_theme("  \n" + good + " \t\r\n"));
  auto array_form = read_persisted_theme("[\"Onyx\", " + colors + ", [], [1,2,3,4], \"None\"]");
  ASSERT_TRUE(array_form) << array_form.error().to_string();
  EXPECT_EQ(array_form->crosshair_style, CrosshairStyle::None);

  // The argument is JSON text, so the name needs its own quotes; a bare number or an empty text is
  // refused, as the next test shows.
  EXPECT_EQ(read_crosshair_style("\"DotOnly\""), CrosshairStyle::DotOnly);
}

// The length in the error is the index of the first required colour that is missing. With 20
// elements that is 20. With 29 or 31 the array ends among the six optional candle parts at 29 to
// 34, which may be absent, so the first missing required one is at 35.
TEST(ThemeRecord, ColourArraysEndingAmongTheOptionalColoursFailAtPosition35) {
  // Builds an array of n colours. The default null_at of 999 lies beyond the sizes used here, so
  // no element is null unless a test asks for it.
  auto colours = [](std::size_t n, std::size_t null_at = 999) {
    std::string t = "[";
    for (std::size_t i = 0; i < n; ++i) t += std::string(i ? "," : "") + (i == null_at ? "null" : "[1,2,3,4]");
    return t + "]";
  };
  auto read = [](const std::string& text) {
    auto v = kit::parse_json(text);
    // The texts built here are well-formed JSON, so the parse result is used unchecked and a
    // failure can only come from decoding.
    return kit::decode<PersistedColors>(*v, kit::JsonSource::Tree);
  };
  EXPECT_TRUE(read(colours(59)));
  // Index 30 is one of the optional colours, so null is accepted there.
  EXPECT_TRUE(read(colours(59, 30)));
  struct Case {
    std::size_t n;
    const char* error;
  } cases[] = {
      {58, "invalid length 58, expected struct PersistedColors with 59 elements"},
      {31, "invalid length 35, expected struct PersistedColors with 59 elements"},
      {29, "invalid length 35, expected struct PersistedColors with 59 elements"},
      {20, "invalid length 20, expected struct PersistedColors with 59 elements"},
      {60, "invalid length 60, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    auto r = read(colours(c.n));
    ASSERT_FALSE(r) << c.n;
    EXPECT_EQ(r.error().to_string(), c.error);
  }
  auto not_string = read_crosshair_style("3");
  ASSERT_FALSE(not_string);
  EXPECT_NE(not_string.error().message.find("invalid type"), std::string::npos);
  EXPECT_FALSE(read_crosshair_style(""));
}

// Gives each test its own config folder and a view of what the theme logger wrote. The logger and
// the environment belong to the whole process, so what SetUp changes in them affects later tests
// until TearDown undoes it.
class ThemeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes running side by side out of each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("korvane-theme-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended before TearDown may have left a folder of the same name, and its files
    // would change what load_theme finds.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because setenv may invalidate the pointer getenv returned.
    if (old) saved_ = old;
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    // Holds the last 16 lines; older ones drop out, so a test that counts lines has to log fewer
    // than that.
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    auto log = kit::logger("korvane_app::theme");
    log->sinks().push_back(sink_);
    // The saved, loaded and unchanged messages have to pass the logger's level to reach the sink.
    log->set_level(spdlog::level::info);
  }
  void TearDown() override {
    auto& sinks = kit::logger("korvane_app::theme")->sinks();
    // Compares pointers, so just this fixture's sink is taken off and other sinks stay.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    // An empty optional means the variable was not set before, which is not the same as set to an
    // empty string.
    if (saved_)
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }
  std::vector<std::string> logged() { return sink_->last_formatted(); }
  fs::path file() const { return dir_ / "korvane" / "theme.json"; }
  // "<name>.<kind>-<ms>" beside `name`.
  static std::vector<fs::path> copies_of(const fs::path& name, std::string_view kind) {
    std::vector<fs::path> found;
    // The prefix stops at the dash before the time, for example "theme.json.unreadable-", so
    // copies made at different moments all match.
    const std::string prefix = name.filename().string() + "." + std::string(kind) + "-";
    for (const auto& e : fs::directory_iterator(name.parent_path()))
      if (e.path().filename().string().starts_with(prefix)) found.push_back(e.path());
    return found;
  }
  ino_t read_inode() const {
    struct stat st {};
    // 0 stands for "no file". stat follows links, so for a link this is the inode of the file it
    // names.
    return ::stat(file().c_str(), &st) == 0 ? st.st_ino : 0;
  }

  fs::path dir_;
  std::optional<std::string> saved_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST_F(ThemeFile, SaveThenLoadKeepsEveryColour) {
  EXPECT_FALSE(load_theme().has_value());  // no file: silent
  EXPECT_TRUE(logged().empty());

  const ThemeColors t = translucent_custom();
  save_theme(t);
  ASSERT_TRUE(fs::exists(file()));
  std::ifstream in(file(), std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, pretty(persisted_theme_from_theme(t)));

  auto loaded = load_theme();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, t);
  const auto lines = logged();
  // One line for the save and one for the load; the load that found no file added none.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("theme saved to " + file().string()), std::string::npos);
  EXPECT_NE(lines[1].find("theme loaded from " + file().string()), std::string::npos);
}

// A save of the colours the file already holds leaves the file itself in place (no new file
// renamed over it); a change, or a file that differs in any byte, is written.
TEST_F(ThemeFile, SaveOfTheStoredColoursLeavesTheFile) {
  // Gives 0 unless a regular file is there, so the assertion on the first inode also proves that
  // the save made one.
  auto inode = [&] { return fs::status(file()).type() == fs::file_type::regular ? read_inode() : 0; };
  const ThemeColors t = translucent_custom();
  save_theme(t);
  const auto first = inode();
  ASSERT_NE(first, 0u);
  save_theme(t);
  EXPECT_EQ(inode(), first);
  EXPECT_NE(logged().back().find("theme unchanged in " + file().string()), std::string::npos) << logged().back();

  const std::string stored = pretty(persisted_theme_from_theme(t));
  // The first variant is one byte longer. The second has the same length and differs only in its
  // last byte, a space in place of the brace, so comparing sizes would not be enough to notice it.
  for (const std::string& other : {stored + "\n", stored.substr(0, stored.size() - 1) + " "}) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // save_theme looks at it.
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << other;
    save_theme(t);
    std::ifstream in(file(), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), stored);
    EXPECT_NE(logged().back().find("theme saved to"), std::string::npos) << logged().back();
  }
  const auto rewritten = inode();
  save_theme(default_theme());
  EXPECT_NE(inode(), rewritten);
  auto loaded = load_theme();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, default_theme());
}

// Left in place, and a copy kept where the next save cannot replace it.
TEST_F(ThemeFile, UnparsableFileIsReportedLeftAloneAndCopied) {
  // No save has run yet, so the folder has to be made by hand.
  fs::create_directories(file().parent_path());
  // Valid JSON that lacks the other required fields, so the failure comes from decoding the
  // record.
  const std::string broken = "{\"preset\": \"Onyx\"}";
  std::ofstream(file(), std::ios::binary) << broken;
  EXPECT_FALSE(load_theme().has_value());
  const auto lines = logged();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("theme load: parse " + file().string() + " failed: missing field"), std::string::npos);
  EXPECT_NE(lines[1].find("theme load: kept the file this build cannot read as " + file().string() + ".unreadable-"),
            std::string::npos)
      << lines[1];
  const auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(slurp(file()), broken);
  // The save replaces theme.json, and the broken text must still be found in the copy afterwards.
  save_theme(default_theme());
  const auto aside = copies_of(file(), "unreadable");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(slurp(aside[0]), broken);
}

// The state file may carry a theme whose kept colour holds 250,000 numbers (a megabyte there, near
// three in the theme file's pretty form): the exit's save writes it, and the next start reads it
// back rather than setting it aside and writing it again.
TEST_F(ThemeFile, ALargeThemeTheStateFileCarriesIsReadBack) {
  kit::JsonValue value = persisted_theme_to_value(persisted_theme_from_theme(translucent_custom()));
  kit::JsonValue numbers = kit::JsonValue::array();
  for (int i = 0; i < 250'000; ++i) numbers.push(kit::JsonValue(i % 256));
  // A colour has four numbers, so this array can't be read as one. stored_theme_from_value accepts
  // the record all the same and marks it through `kept`.
  value.set("drawing_color", std::move(numbers));
  auto record = stored_theme_from_value(value);
  ASSERT_TRUE(record) << record.error().to_string();
  ASSERT_TRUE(record->kept);
  const ThemeColors theme = theme_from_persisted(std::move(*record));
  save_theme(theme);
  const std::string written = pretty(persisted_theme_from_theme(theme));
  // Ordinary colours come nowhere near this size, so passing it shows that the kept numbers went
  // through ThemeColors and into the text.
  ASSERT_GT(written.size(), 2'000'000u);
  // The second pass loads what the first one saved, so a loss in either step would show up as a
  // different text.
  for (int start = 0; start < 2; ++start) {
    std::optional<ThemeFileRefusal> refused;
    auto loaded = load_theme(&refused);
    EXPECT_FALSE(refused);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(pretty(persisted_theme_from_theme(*loaded)), written);
    save_theme(*loaded);
  }
  EXPECT_TRUE(copies_of(file(), "oversized").empty());
}

TEST_F(ThemeFile, FolderThatCannotBeMade) {
  // A plain file under the folder's name makes the mkdir fail for root too, where permission bits
  // would not.
  std::ofstream(dir_ / "korvane") << "a file where the folder should be";
  save_theme(default_theme());
  const auto lines = logged();
  // A single line: after the failed mkdir, no write failure is logged on top of it.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("theme save: mkdir " + (dir_ / "korvane").string() + " failed: "), std::string::npos);
  EXPECT_NE(lines[0].find("[warning]"), std::string::npos) << lines[0];
}

TEST_F(ThemeFile, FileThatCannotBeWrittenIsAWarning) {
  fs::create_directories(file().parent_path());
  fs::create_symlink(dir_ / "no such folder" / "theme.json", file());  // a link into nothing
  save_theme(default_theme());
  const auto lines = logged();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("theme save: write " + file().string() + " failed: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("[warning]"), std::string::npos) << lines[0];
}

// theme.json as a link to a FIFO, a device or a folder: the read never opens it and the save
// never writes through it. The link goes aside by name, what it names stays as it was, the
// start is told where the link went, and the save writes a theme file in its place. The device
// is one the test makes with /dev/zero's numbers (root only).
TEST_F(ThemeFile, LinkToWhatIsNoFileIsSetAsideNeverWrittenThrough) {
  fs::create_directories(file().parent_path());
  const fs::path ends = dir_ / "ends";
  fs::create_directories(ends / "folder");
  ASSERT_EQ(::mkfifo((ends / "fifo").c_str(), 0600), 0);
  const bool root = ::geteuid() == 0;
  if (root) ASSERT_EQ(::mknod((ends / "device").c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
  const auto set_aside = [&] {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(file().parent_path()))
      if (e.path().filename().string().starts_with("theme.json.not-a-file-")) found.push_back(e.path());
    return found;
  };
  for (const char* end : {"fifo", "device", "folder"}) {
    // The link may be met first by the load or, when nothing was read at start, by the save; both
    // have to move it aside.
    for (const bool load_first : {true, false}) {
      SCOPED_TRACE(std::string(end) + (load_first ? ", read at start" : ", saved unread"));
      if (std::string_view(end) == "device" && !root) continue;  // making a device node needs root
      fs::create_symlink(ends / end, file());
      struct stat before {};
      ASSERT_EQ(::lstat((ends / end).c_str(), &before), 0);
      if (load_first) {
        std::optional<ThemeFileRefusal> refused;
        // Opening a FIFO blocks until its other end is opened, so the load runs on its own thread
        // and has 20 seconds to come back.
        auto loaded = std::async(std::launch::async, [&] { return load_theme(&refused); });
        ASSERT_EQ(loaded.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the read blocked";
        EXPECT_FALSE(loaded.get().has_value());
        const auto aside = set_aside();
        ASSERT_EQ(aside.size(), 1u);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->moved_to, aside[0]);
        EXPECT_FALSE(refused->oversized);
        // symlink_status looks at the link itself, so this shows that the name is free and not
        // merely that its target is missing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file())));
      }
      auto saved = std::async(std::launch::async, [&] { save_theme(default_theme()); });
      ASSERT_EQ(saved.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the save blocked";
      const auto aside = set_aside();
      // Still one after a load: the load had already moved the link, so the save had nothing to
      // set aside. Without a load, the save made this one.
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(fs::read_symlink(aside[0]), ends / end);
      struct stat after {};
      ASSERT_EQ(::lstat((ends / end).c_str(), &after), 0);
      // File type, inode and device number together show that the end was neither replaced nor
      // recreated.
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_rdev, before.st_rdev);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
      EXPECT_EQ(load_theme(), default_theme());
      // The next round creates the link under the same name and expects exactly one set aside, so
      // both have to go.
      fs::remove(aside[0]);
      fs::remove(file());
    }
  }
}

// Past its bound a theme file is moved aside unread, through a link the file itself; starts that
// meet one each time keep no more than a few.
TEST_F(ThemeFile, OversizedFileIsSetAsideUnread) {
  fs::create_directories(file().parent_path());
  std::ofstream(dir_ / "big.json") << "{}";
  // Growing the file to one byte past the bound fills it with zeros; its size alone decides, so
  // the content doesn't matter.
  fs::resize_file(dir_ / "big.json", kMaxThemeFileBytes + 1);
  fs::create_symlink(dir_ / "big.json", file());
  std::optional<ThemeFileRefusal> refused;
  EXPECT_FALSE(load_theme(&refused).has_value());
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->oversized);
  // The copy is named after the link's target, big.json, and lies beside it, because the target is
  // what was moved.
  EXPECT_TRUE(refused->moved_to.filename().string().starts_with("big.json.oversized-"));
  EXPECT_EQ(fs::file_size(refused->moved_to), kMaxThemeFileBytes + 1);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file())));
  for (int start = 0; start < 5; ++start) {
    // The link was left pointing at nothing, so writing through it creates big.json anew for the
    // next start to refuse.
    std::ofstream(file()) << "{}";
    fs::resize_file(file(), kMaxThemeFileBytes + 1);
    EXPECT_FALSE(load_theme().has_value());
  }
  // The first load and the five in the loop refuse six files in total, and older copies are
  // dropped down to the limit.
  EXPECT_EQ(copies_of(dir_ / "big.json", "oversized").size(), kit::kSetAsideCopies);
}

}  // namespace
}  // namespace korvane::ui
