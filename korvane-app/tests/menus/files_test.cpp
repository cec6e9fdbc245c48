/*
 * Checks how saved themes and the progress of the onboarding tour are written, read back and, when
 * a file can't be read, replaced by defaults. Theme records are first tested as plain text, then
 * through the real paths inside a ConfigDir. The file tests share one rule: a refused file is
 * renamed with its bytes intact, the load gives the empty or default state, and a later save must
 * leave that copy alone. The last test drives the tour's overlay with the mouse.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-app/tests/menus/menu_driver.h"
#include "korvane-app/ui/onboarding.h"
#include "korvane-app/ui/saved_themes.h"
#include "korvane-core/kit/atomic_file.h"

namespace korvane::ui {
namespace {

using menus::test::ConfigDir;

// Creates the folder first, since a new ConfigDir may not have it yet, and replaces what the file
// held. The stream is a temporary, so it is flushed and closed before the next statement reads the
// file.
void write(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(SavedThemes, NewRecordTrimsAndHasAVersion4Id) {
  const auto s = new_saved_theme("  Night  ", default_theme());
  EXPECT_EQ(s.name, "Night");
  const std::string id = s.id.to_string();
  ASSERT_EQ(id.size(), 36u);
  // In a UUID's 36 characters, index 14 is the version digit and index 19 the variant, which is 8,
  // 9, a or b.
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
}

TEST(SavedThemes, FileRoundTripsAndEmptyListIsBrackets) {
  EXPECT_EQ(saved_themes_text({}), "[]");
  auto a = new_saved_theme("A", default_theme());
  auto b = new_saved_theme("B", default_theme());
  const std::string text = saved_themes_text({a, b});
  auto back = read_saved_themes(text);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, (std::vector<SavedTheme>{a, b}));
  // Pins the two-space indent and id as the first key: bracket, newline, two spaces, brace,
  // newline, four spaces and the quoted id make 14 characters.
  EXPECT_EQ(text.substr(0, 14), "[\n  {\n    \"id\"");
}

TEST(SavedThemes, UnreadableFileIsKeptAsideNotErased) {
  ConfigDir dir;
  const auto path = *saved_themes_path();
  auto good = new_saved_theme("Keep me", default_theme());
  // A valid record with one stray word after it: the whole file is refused, not read up to the
  // fault.
  const std::string broken = saved_themes_text({good}) + " trailing";
  write(path, broken);
  EXPECT_TRUE(load_saved_themes_cache().empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  std::vector<std::filesystem::path> aside;
  for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
    if (e.path().filename().string().starts_with("saved_themes.json.unreadable-")) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  std::ifstream in(aside[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), broken);
  // The next save writes a fresh file; the old themes stay in the kept copy.
  write_saved_themes_cache({});
  EXPECT_TRUE(std::filesystem::exists(aside[0]));
}

TEST(SavedThemes, RecordErrorsRejectTheFileAndExtraKeysAreDropped) {
  const std::string theme = saved_themes_text({new_saved_theme("x", default_theme())});
  // Cuts the theme's object out of a one-record list. The quoted key, colon and space are 9
  // characters, and the last closing brace belongs to the record, so the cut ends just before it.
  // This holds only while theme is the record's last key.
  const std::string theme_obj =
      theme.substr(theme.find("\"theme\": ") + 9, theme.rfind('}') - theme.find("\"theme\": ") - 9);
  // One fault each, beside a valid theme: no name, id given twice, id that is not a UUID.
  const std::vector<std::string> bad = {
      R"([{"id": "67e55044-10b1-426f-9247-bb680e5fe0c8", "theme": )" + theme_obj + "}]",
      R"([{"id": "67e55044-10b1-426f-9247-bb680e5fe0c8", "id": "67e55044-10b1-426f-9247-bb680e5fe0c8", "name": "n", "theme": )" +
          theme_obj + "}]",
      R"([{"id": "nope", "name": "n", "theme": )" + theme_obj + "}]",
  };
  for (const auto& t : bad) EXPECT_FALSE(read_saved_themes(t)) << t.substr(0, 80);
  auto extra = read_saved_themes(R"([{"id": "67e55044-10b1-426f-9247-bb680e5fe0c8", "name": "n", "x": 1, "theme": )" +
                                 theme_obj + "}]");
  ASSERT_TRUE(extra) << extra.error().to_string();
  EXPECT_EQ(saved_themes_text(*extra).find("\"x\""), std::string::npos);
}

TEST(SavedThemes, ApplyOfAStoredOnyxGivesOnyxAsCustom) {
  ThemeColors t = default_theme();
  theme_colors_for_preset(t, 1);
  auto s = new_saved_theme("o", t);
  ThemeColors live = default_theme();
  // Starts from another preset, so the colours checked below can only have come from the saved
  // record.
  theme_colors_for_preset(live, 9);
  apply_saved_theme(live, s);
  EXPECT_EQ(live.preset, ThemePreset::Custom);
  EXPECT_EQ(live.live(), *preset_colors(1));
  EXPECT_EQ(live.custom_colors, *preset_colors(1));
}

TEST(Onboarding, StatesThroughTheFile) {
  ConfigDir dir;
  const auto path = *onboarding_path();
  OnboardingState s = load_onboarding_state();
  EXPECT_EQ(s, OnboardingState{});
  advance_onboarding(s);  // creates the folder
  EXPECT_EQ(load_onboarding_state(), (OnboardingState{false, OnboardingStep::Scripts}));
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "{\n  \"seen\": false,\n  \"current\": \"Scripts\"\n}");
  // Account is the last step: advancing from it sets seen and moves to Done.
  s = {false, OnboardingStep::Account};
  advance_onboarding(s);
  EXPECT_EQ(load_onboarding_state(), (OnboardingState{true, OnboardingStep::Done}));

  struct Case {
    std::string text;
    OnboardingState expected;
  };
  // An expected {} is the default state. A bad file is dropped as a whole: with seen missing, its
  // valid Alerts step is not kept either. Step names are case-sensitive, and seen does not alter
  // the step that was stored.
  const std::vector<Case> cases = {
      {R"({"seen": false, "current": "Alerts"})", {false, OnboardingStep::Alerts}},
      {R"({"seen": true, "current": "Chart"})", {true, OnboardingStep::Chart}},
      // The step may also be stored as a one-key object whose value is null.
      {R"({"seen": false, "current": {"Scripts": null}})", {false, OnboardingStep::Scripts}},
      {R"({"seen": false, "current": {"Scripts": 1}})", {}},
      {R"({"seen": false, "current": "scripts"})", {}},
      {R"({"seen": false, "current": "Intro"})", {}},
      {R"({"current": "Alerts"})", {}},
      {R"({"seen": "no", "current": "Alerts"})", {}},
      {R"({"seen": false, "current": "Alerts"} x)", {}},
  };
  for (const auto& c : cases) {
    write(path, c.text);
    EXPECT_EQ(load_onboarding_state(), c.expected) << c.text;
  }
  s = {};
  skip_onboarding(s);
  // Read back from disk, so skip_onboarding must have saved the state itself.
  EXPECT_TRUE(load_onboarding_state().finished());
}

// What the start refuses to read (past the read's bound, or not reading) is kept aside unread,
// and the next save of the tour or of the themes writes beside it instead of over it.
TEST(UserFiles, FilesTheStartRefusesAreSetAsideNotReplaced) {
  ConfigDir dir;
  // Finds copies by prefix, as the name goes on after the dash. The prefix holds the file's own
  // name and the kind, so the two files and the two rounds below are counted apart.
  const auto copies_of = [](const std::filesystem::path& path, std::string_view kind) {
    std::vector<std::filesystem::path> found;
    const std::string prefix = path.filename().string() + "." + std::string(kind) + "-";
    for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
      if (e.path().filename().string().starts_with(prefix)) found.push_back(e.path());
    return found;
  };
  // One byte over the bound, the smallest size that must be refused.
  const std::uintmax_t past = kit::kMaxReadFileBytes + 1;
  struct Case {
    const char* what;
    std::filesystem::path path;
    std::function<bool()> load_is_empty;
    std::function<void()> save;
  };
  const Case cases[] = {
      {"onboarding", *onboarding_path(), [] { return load_onboarding_state() == OnboardingState{}; },
       [] {
         OnboardingState s;
         skip_onboarding(s);
       }},
      {"saved themes", *saved_themes_path(), [] { return load_saved_themes_cache().empty(); },
       [] { write_saved_themes_cache({new_saved_theme("New", default_theme())}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.path, "[");
    std::filesystem::resize_file(c.path, past);  // sparse: nothing of it is written
    EXPECT_TRUE(c.load_is_empty());
    // Saves before looking for the copy, to show that the save leaves it in place.
    c.save();
    const auto big = copies_of(c.path, "oversized");
    ASSERT_EQ(big.size(), 1u);
    // The full size shows that the copy was not cut at the read's bound.
    EXPECT_EQ(std::filesystem::file_size(big[0]), past);

    // Second round: small enough to read, but the JSON breaks off.
    write(c.path, "{\"seen\": 1");
    EXPECT_TRUE(c.load_is_empty());
    c.save();
    const auto unread = copies_of(c.path, "unreadable");
    ASSERT_EQ(unread.size(), 1u);
    std::ifstream in(unread[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"seen\": 1");
  }
}

TEST(Onboarding, OverlayStepsThroughTheTour) {
  ConfigDir dir;
  menus::test::MenuDriver d(ImVec2(500, 400));
  EXPECT_EQ(onboarding_card_width(500), 420.0f);
  EXPECT_EQ(onboarding_card_width(1280), 460.0f);
  OnboardingState s;
  const ThemeColors colors = default_theme();
  bool changed = false;
  auto body = [&] { changed |= onboarding_tour_overlay(s, Language::English, colors); };
  d.frame(body);
  d.frame(body);
  // "Skip tour" sits at the card's top right.
  const float left = std::round(250 - 210), top = std::round(200 - 110);
  d.gui.mouse_move(ImVec2(left + 420 - 30, top + 28));
  // Press and release get a frame each, because an ImGui button by default reports its click on
  // release, after a frame that saw the press.
  d.gui.mouse_button(0, true);
  d.frame(body);
  d.gui.mouse_button(0, false);
  d.frame(body);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(s.finished());
  // Cleared because body only ORs into it; a finished tour must report no further change.
  changed = false;
  d.frame(body);
  EXPECT_FALSE(changed);
}

}  // namespace
}  // namespace korvane::ui
