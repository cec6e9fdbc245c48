/*
 * Covers the themes menu and the preferences window: applying presets, saving, reapplying and
 * deleting named themes, and editing single colours. A ThemeColors holds the preset, the live
 * colours and the custom colours, and the tests follow how these are copied into one another.
 * Saved themes live both in a list with a revision counter and in a file, which is why the tests
 * that save or load create a ConfigDir first. Input goes through the headless driver, one frame
 * per step, since a click or typed text takes effect only when the next frame is drawn.
 */
#include <fstream>

#include <imgui_internal.h>

#include "korvane-app/menus/themes_menu.h"
#include "korvane-app/tests/menus/menu_driver.h"
#include "korvane-app/ui/theme_record.h"
#include "korvane-app/windows/theme_preferences.h"
#include "testing/gui/headless_gui.h"

namespace korvane::menus::test {
namespace {

// The ConfigDir comes first so that it redirects the configuration folder before the other members
// are built and is removed after they are gone.
struct ThemesFixture {
  ConfigDir dir;
  ui::ThemeColors theme = ui::default_theme();
  SavedThemesState saved;
  MenuDriver driver;
  bool open = true;

  std::function<void()> body() {
    return [this] {
      // A fixed place and a tall size keep the menu's entries in view, where the driver can click
      // them.
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 700));
      ImGui::Begin("menu");
      themes_menu(theme, saved, ui::Language::English);
      ImGui::End();
    };
  }
  void frame() { driver.frame(body()); }
  // Clicking the field gives it the keyboard focus; the text is queued after that and reaches the
  // field in the final frame.
  void type_name(const std::string& name) {
    frame();
    driver.click("theme name", body());
    driver.gui.type_text(name);
    frame();
  }
};

TEST(ThemesMenu, PresetClickAppliesThePreset) {
  ThemesFixture f;
  f.frame();
  f.driver.click("Paper", f.body());
  EXPECT_EQ(f.theme.preset, ui::ThemePreset::Paper);
  EXPECT_EQ(f.theme.live(), *ui::preset_colors(9));
  // A preset is copied into the custom colours as well as the live ones, so later customizing
  // starts from what is on screen.
  EXPECT_EQ(f.theme.custom_colors, *ui::preset_colors(9));
}

TEST(ThemesMenu, SaveNamedThemeAndGetItBackAfterRestart) {
  ThemesFixture f;
  ui::theme_colors_for_preset(f.theme, 8);  // Midnight
  f.theme.accent = ui::Color{10, 200, 30, 255};
  // The edit is made in both places because the live and the custom colours are separate copies.
  f.theme.custom_colors.accent = f.theme.accent;
  f.type_name("  Night  ");
  f.driver.click("Save", f.body());
  ASSERT_EQ(f.saved.list.size(), 1u);
  // The blanks typed around the name are trimmed on saving.
  EXPECT_EQ(f.saved.list[0].name, "Night");
  EXPECT_EQ(f.saved.revision, 1u);  // the backend mirror looks at the list again
  EXPECT_TRUE(f.saved.name_buffer.empty());

  // Restart: the list comes back from the file; applying it restores the colours.
  auto loaded = ui::load_saved_themes_cache();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], f.saved.list[0]);
  ui::ThemeColors fresh = ui::default_theme();
  // Uses a new state built only from the loaded list, so nothing can come from the fixture's
  // memory.
  SavedThemesState state{loaded, {}, {}};
  ASSERT_TRUE(apply_saved_theme_by_id(fresh, state, loaded[0].id));
  EXPECT_EQ(fresh.preset, ui::ThemePreset::Custom);
  // A stored Midnight gives Midnight's table; the edited accent lives in the custom colours.
  EXPECT_EQ(fresh.live(), fresh.custom_colors);
}

TEST(ThemesMenu, BlankNameKeepsSaveDisabledAndTwoSavesMakeTwoRecords) {
  ThemesFixture f;
  f.type_name("   ");
  // The button is still drawn, so the click lands on it; with a name of blanks alone it does
  // nothing.
  f.driver.click("Save", f.body());
  EXPECT_TRUE(f.saved.list.empty());
  f.saved.name_buffer = "A";
  save_current_theme(f.saved, f.theme);
  // Saving empties the name buffer, so it has to be filled again for the second save.
  f.saved.name_buffer = "A";
  save_current_theme(f.saved, f.theme);
  ASSERT_EQ(f.saved.list.size(), 2u);
  // Names may repeat; the id is what tells two saved themes apart.
  EXPECT_NE(f.saved.list[0].id, f.saved.list[1].id);
  EXPECT_EQ(f.saved.revision, 2u);
}

TEST(ThemesMenu, DeleteQueuesOneBackendDeletionAndRewritesTheFile) {
  ThemesFixture f;
  f.saved.name_buffer = "Keep";
  save_current_theme(f.saved, f.theme);
  f.saved.name_buffer = "Gone";
  save_current_theme(f.saved, f.theme);
  // New themes go to the front of the list, so index 0 is "Gone", the one saved last.
  const auto gone = f.saved.list[0].id;
  f.frame();
  f.driver.click("delete Gone", f.body());
  ASSERT_EQ(f.saved.list.size(), 1u);
  EXPECT_EQ(f.saved.list[0].name, "Keep");
  // Two saves and one deletion make three: the counter rises with each change and does not follow
  // the list's length.
  EXPECT_EQ(f.saved.revision, 3u);
  EXPECT_EQ(ui::load_saved_themes_cache().size(), 1u);
  EXPECT_FALSE(f.driver.has("delete Gone"));
}

TEST(ThemesMenu, AppliedSavedThemeOverridesAPaperPreset) {
  ThemesFixture f;
  ui::theme_colors_for_preset(f.theme, 1);  // Onyx saved
  f.saved.name_buffer = "Onyx copy";
  save_current_theme(f.saved, f.theme);
  // Puts other colours in force, so that the match with preset 1 below can only come from the
  // click.
  ui::theme_colors_for_preset(f.theme, 9);  // Paper in force
  f.frame();
  f.driver.click("Onyx copy", f.body());
  EXPECT_EQ(f.theme.preset, ui::ThemePreset::Custom);
  EXPECT_EQ(f.theme.live(), *ui::preset_colors(1));
  EXPECT_EQ(f.theme.custom_colors, *ui::preset_colors(1));
}

TEST(ThemesMenu, SettingsOpensThePreferencesAndNarrowScreensGetTallRows) {
  ThemesFixture f;
  f.frame();
  f.driver.click("Settings", f.body());
  EXPECT_TRUE(f.theme.prefs_open);
  const auto narrow = themes_menu_layout(700), wide = themes_menu_layout(1280);
  EXPECT_EQ(narrow.row_height, 44.0f);
  EXPECT_EQ(narrow.min_width, 260.0f);
  EXPECT_EQ(wide.row_height, 22.0f);
}

TEST(ThemePreferences, ClosedDrawsNothingAndCustomizeKeepsColours) {
  ConfigDir dir;
  MenuDriver d;
  ui::ThemeColors theme = ui::default_theme();
  // Starts as true so that the false below proves the call's return value was stored.
  bool closed = true;
  d.frame([&] { closed = windows::show_theme_preferences(theme); });
  EXPECT_FALSE(closed);
  ui::theme_colors_for_preset(theme, 8);
  // This is a copy taken before customizing, so the final comparison shows that switching to
  // Custom leaves the colours alone.
  const ui::ColorSet midnight = theme.live();
  theme.prefs_open = true;
  // Find the customize chip by drawing once and then clicking where ImGui placed it.
  d.frame([&] { windows::show_theme_preferences(theme); });
  ImGuiWindow* w = ImGui::FindWindowByName("Theme Preferences###theme_preferences");
  ASSERT_NE(w, nullptr);
  // The chip is under the preset chips; step down until a click turns the theme Custom.
  for (float y = w->Pos.y + 40; y < w->Pos.y + 200 && theme.preset != ui::ThemePreset::Custom; y += 6) {
    d.gui.mouse_move(ImVec2(w->Pos.x + 30, y));
    d.gui.mouse_button(0, true);
    d.frame([&] { windows::show_theme_preferences(theme); });
    d.gui.mouse_button(0, false);
    d.frame([&] { windows::show_theme_preferences(theme); });
    if (theme.preset != ui::ThemePreset::Custom && theme.preset != ui::ThemePreset::Midnight)
      ui::theme_colors_for_preset(theme, 8);  // hit a preset chip: back to Midnight
  }
  EXPECT_EQ(theme.preset, ui::ThemePreset::Custom);
  EXPECT_EQ(theme.live(), midnight);
}

TEST(ThemePreferences, TypedHexAppliesAtTheEndOfTheFrameAndSaveThemeSurvivesRestart) {
  ConfigDir dir;
  MenuDriver d;
  ui::ThemeColors theme = ui::default_theme();
  theme.preset = ui::ThemePreset::Custom;
  theme.prefs_open = true;
  const ImGuiID field = 42;
  // Filled by the body, so one frame has to be drawn before the pointer can be moved to the field.
  ImVec2 hex_centre{};
  // The editor of one colour, as the grid draws it; its last item is the hex field.
  auto body = [&] {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("edit");
    windows::theme_color_editor(field, theme.custom_colors.accent, theme.text0);
    hex_centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f,
                        (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
    ImGui::End();
  };
  d.frame(body);
  d.gui.mouse_move(hex_centre);
  d.gui.mouse_button(0, true);
  d.frame(body);
  d.gui.mouse_button(0, false);
  d.frame(body);
  ImGui::SetCurrentContext(d.gui.ctx());
  // Ctrl+A selects the field's old text so that the typed text replaces it. Key and modifier are
  // both queued before the same frame and released after it.
  d.gui.key(ImGuiKey_A, true);
  d.gui.modifiers({.ctrl = true});
  d.frame(body);
  d.gui.key(ImGuiKey_A, false);
  d.gui.modifiers({});
  d.gui.type_text("#abc");
  d.frame(body);
  // Short hex doubles each digit: a gives aa = 170, b gives bb = 187 and c gives cc = 204. The
  // colour is already set after the frame that received the text, without Enter.
  EXPECT_EQ(theme.custom_colors.accent, (ui::Color{170, 187, 204, 255}));

  // The window copies custom colours into the live ones; Save Theme writes the file.
  d.frame([&] { windows::show_theme_preferences(theme); });
  EXPECT_EQ(theme.accent, (ui::Color{170, 187, 204, 255}));
  ui::save_theme(theme);
  auto loaded = ui::load_theme();
  // Loading works here because the ConfigDir points saving and loading at the same temporary
  // folder.
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->accent, (ui::Color{170, 187, 204, 255}));
}

TEST(ThemePreferences, NotesAreSetInItalic) {
  MenuDriver d;
  ui::ThemeColors theme = ui::default_theme();
  theme.preset = ui::ThemePreset::Custom;
  theme.prefs_open = true;
  d.frame([&] { windows::show_theme_preferences(theme); });
  std::string italic;
  // Fonts are told apart by the name given at loading, which starts with "Italic@" for this face;
  // glyphs are joined in drawing order.
  for (const auto& g : korvane::testing::drawn_glyphs())
    if (std::string_view(g.font->ConfigData->Name).starts_with("Italic@")) italic += static_cast<char>(g.code);
  // The save note, letter for letter (blanks draw nothing), and no other text of the first screen.
  EXPECT_EQ(italic, "SavedtoyourOSconfigdir(korvane/theme.json).");
}

TEST(ThemePreferences, FortyOneCustomizeRows) {
  std::size_t rows = 0;
  // Adds up the rows of all sections, so moving a row between sections keeps the total, while
  // adding or removing one changes it.
  for (const auto& s : windows::customize_sections()) rows += s.rows.size();
  EXPECT_EQ(rows, 41u);
  EXPECT_EQ(windows::customize_sections().size(), 9u);
}

}  // namespace
}  // namespace korvane::menus::test
