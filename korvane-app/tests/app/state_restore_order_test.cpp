// The state file's restore when the start shows the sign-in screen: that screen's theme and
// language come from the file before the rest of it is read, and the rest applies before the
// terminal shows or anything is saved, leaving the App as a direct read does.
#include <fstream>
#include <sstream>

#include "app_fixture.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/app/state_read_ahead.h"
#include "korvane-app/state/app_state_file.h"
#include "korvane-app/tests/state/sample_state.h"
#include "korvane-app/ui/theme_record.h"

namespace korvane::app {
namespace {

using testing::AppFixture;

TEST(FirstFrameSections, AreFoundInTheFilesText) {
  state::SettingsSnapshot written = state::testing::full_snapshot(3, 2, 4, 1);
  written.theme->set("preset", "Paper");
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> preset;
    std::optional<state::Language> lang;
  };
  const Case cases[] = {
      {"as written", state::write_settings_snapshot(written), "Paper", state::Language::German},
      {"brackets and escaped quotes in strings before the language",
       R"({"theme": {"preset": "Paper"}, "panel_settings": {"a": "}\"{[", "b": [{"c": "]\\"}, 1.5e3, null], )"
       R"("lang": "French"}})",
       "Paper", state::Language::French},
      {"a later schema", R"({"schema_version": 2, "theme": {"preset": "Paper"}, "panel_settings": {"lang": "German"}})",
       std::nullopt, std::nullopt},
      {"a language this build does not know", R"({"theme": {"preset": "Paper"}, "panel_settings": {"lang": "Latin"}})",
       "Paper", std::nullopt},
      {"cut short before the language", R"({"theme": {"preset": "Paper"}, "panel_settings": {"charts": {"1": {"x": ")",
       "Paper", std::nullopt},
      {"no JSON", "{not json", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FirstFrameSections found = find_first_frame_sections(c.text);
    ASSERT_EQ(found.theme.has_value(), c.preset.has_value());
    if (c.preset) EXPECT_EQ(found.theme->find("preset")->as_string(), *c.preset);
    EXPECT_EQ(found.lang, c.lang);
  }
}

class SignInStart : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    theme_ = ui::default_theme();
    theme_.preset = ui::ThemePreset::Custom;
    theme_.bg1 = theme_.custom_colors.bg1 = kit::rgba(10, 20, 30);
    stored_ = state::testing::full_snapshot(4, 1, 3, 2);  // German
    stored_.theme = ui::persisted_theme_to_value(ui::persisted_theme_from_theme(theme_));
    ASSERT_TRUE(state::save_app_state(file(), stored_));
  }
  std::filesystem::path file() const { return data_folder() / "app_state.json"; }

  // No stored session: the start shows the sign-in screen. The rest of the file is read only
  // when released, which no one does here: the App takes it when it needs it.
  App& start_signed_out(StateReadAhead::Rest rest = StateReadAhead::Rest::WhenReleased) {
    ahead_ = StateReadAhead::start(file(), rest);
    AppDeps deps = offline_deps();
    deps.load_session = [] { return std::optional<auth::AuthSession>(); };
    deps.state_read_ahead = ahead_;
    app_ = std::make_unique<App>(std::move(deps));
    return *app_;
  }

  // What a save writes, the stamp aside.
  static std::string saved_text(state::SettingsSnapshot s) {
    if (s.panel_settings) s.panel_settings->set("saved_at_ms", kit::JsonValue::from_i64(0));
    return state::write_settings_snapshot(s);
  }
  std::string direct_read_saved_text() {
    std::string text = saved_text(build_settings_snapshot(make_app()));
    app_.reset();
    return text;
  }

  ui::ThemeColors theme_;
  state::SettingsSnapshot stored_;
  std::shared_ptr<StateReadAhead> ahead_;
};

TEST_F(SignInStart, TheSignInScreenShowsTheFilesThemeAndLanguageAndTheTerminalTheWholeFile) {
  std::string direct_after_frame;
  {
    App& direct = make_app();
    start_gui();
    run_frame();
    direct_after_frame = saved_text(build_settings_snapshot(direct));
    stop_gui();
    app_.reset();
  }

  App& app = start_signed_out();
  EXPECT_EQ(app.ui.language, ui::Language::German);
  EXPECT_EQ(app.ui.theme.bg1, kit::rgba(10, 20, 30));
  EXPECT_TRUE(local_state_pending(app));
  EXPECT_FALSE(ahead_->ready()) << "the App was made without the rest of the file";
  EXPECT_TRUE(app.workspaces.model.saved_layouts.empty());

  start_gui();
  run_frame();
  run_frame();
  EXPECT_TRUE(local_state_pending(app)) << "the sign-in screen does not wait for the file";

  apply_auth_action(app, auth::auth_action::ContinueOffline{});
  run_frame();
  EXPECT_FALSE(local_state_pending(app));
  EXPECT_EQ(app.workspaces.model.saved_layouts.size(), 2u);
  EXPECT_EQ(app.ui.language, ui::Language::German);
  EXPECT_EQ(app.ui.theme.bg1, kit::rgba(10, 20, 30));
  const std::string deferred = saved_text(build_settings_snapshot(app));
  EXPECT_TRUE(deferred == direct_after_frame) << "the terminal's first frame is drawn over the whole file";
}

// Read while the sign-in screen shows, the file applies there, and the screen stays.
TEST_F(SignInStart, AReadDoneBehindTheSignInScreenAppliesThere) {
  App& app = start_signed_out(StateReadAhead::Rest::AtOnce);
  start_gui();
  ASSERT_TRUE(frames_until([&] { return !local_state_pending(app); }));
  EXPECT_FALSE(auth::is_signed_in(app.account.sign_in.state));
  EXPECT_EQ(app.workspaces.model.saved_layouts.size(), 2u);
  EXPECT_EQ(app.ui.language, ui::Language::German);
}

// Nothing is saved from part of the file: an exit, or a save, from the sign-in screen writes the
// whole state, as the same exit after a direct read does.
TEST_F(SignInStart, SavesFromTheSignInScreenWriteTheWholeFile) {
  const std::string direct = direct_read_saved_text();
  for (const bool at_exit : {true, false}) {
    SCOPED_TRACE(at_exit ? "exit" : "save");
    ASSERT_TRUE(state::save_app_state(file(), stored_));
    App& app = start_signed_out();
    ASSERT_TRUE(local_state_pending(app));
    if (at_exit)
      exit_handler(app);
    else
      ASSERT_TRUE(save_local_state(app));
    auto written = state::load_app_state(file());
    ASSERT_TRUE(written);
    EXPECT_TRUE(saved_text(*written) == direct) << "the whole state is written";
    app_.reset();
  }
}

// The screen's theme and language are a hint from the text: a file the whole read refuses
// leaves the terminal with the defaults, as a direct read of it does.
TEST_F(SignInStart, AFileTheWholeReadRefusesEndsWithTheDefaults) {
  std::string text;
  {
    std::ifstream in(file());
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  std::ofstream(file(), std::ios::trunc) << text << "}";
  App& app = start_signed_out();
  EXPECT_EQ(app.ui.language, ui::Language::German);
  apply_auth_action(app, auth::auth_action::ContinueOffline{});
  start_gui();
  run_frame();
  EXPECT_EQ(app.ui.language, ui::Language::English);
  EXPECT_EQ(app.ui.theme.bg1, ui::load_theme().value_or(ui::default_theme()).bg1);
  EXPECT_TRUE(app.workspaces.model.saved_layouts.empty());
}

}  // namespace
}  // namespace korvane::app
