// The tables of window kinds and dialogs: every kind's stored name reads back, the View menu
// lists each kind meant for it once, and every kind and every dialog opens the way the user
// opens it and draws in the running frame update at 1280x800 and 1920x1080. The dialogs' texts
// go through the layout probe, in English, Arabic and German.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "korvane-app/app/dialogs.h"
#include "korvane-app/app/window_requests.h"
#include "korvane-app/chart/toolbar/chart_header.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/menus/menu_bar.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/registry/panel_registry.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-app/tests/layout/layout_probe.h"
#include "korvane-app/tests/menus/menu_driver.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/notification_channels/notification_channels_window.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "testing/gui/headless_gui.h"

namespace korvane::app {
namespace {

TEST(WindowKinds, EveryStoredNameReadsBackToItsKind) {
  std::set<std::string_view> names;
  for (const panels::PanelRow& row : panels::panel_rows()) {
    EXPECT_TRUE(names.insert(row.key).second) << "stored name used twice: " << row.key;
    const docking::PanelId id = docking::panel(row.kind, 7);
    const std::string text = kit::to_json_text(docking::panel_kind_to_value(id));
    auto back = docking::read_panel_kind_value(kit::parse_json(text).value(), kit::JsonSource::Text);
    ASSERT_TRUE(back) << row.key << ": " << back.error().to_string();
    EXPECT_EQ(back->kind, row.kind) << text;
    EXPECT_EQ(back->instance, row.multiple ? 7u : 0u) << text;
  }
  EXPECT_EQ(names.size(), docking::kPanelKindCount);
  // A bare "Chart" names no chart; an unknown name is refused.
  EXPECT_FALSE(docking::read_panel_kind_value(kit::JsonValue("Chart"), kit::JsonSource::Tree));
  EXPECT_FALSE(docking::read_panel_kind_value(kit::JsonValue("Ladder"), kit::JsonSource::Tree));
}

TEST(WindowKinds, TheViewMenuListsEachOfItsKindsOnce) {
  ui::ThemeColors theme = ui::default_theme();
  menus::SavedThemesState saved;
  menus::MenuBarContext ctx;
  ctx.theme = &theme;
  ctx.saved_themes = &saved;
  menus::test::MenuDriver driver;
  auto body = [&] { menus::draw_menu_bar(ctx); };
  driver.frame(body);
  driver.click("menu_view", body);
  std::map<std::string, int> drawn;
  menus::set_item_observer([&](std::string_view label, float, float, float, float) { ++drawn[std::string(label)]; });
  driver.gui.run_frame(body);
  menus::set_item_observer({});
  for (const panels::PanelRow& row : panels::panel_rows()) {
    const int expected = row.view_menu != 0 ? 1 : 0;
    EXPECT_EQ(drawn[std::string(row.display_name)], expected) << row.key;
  }
  // The floating workspace's View menu lists kinds of the main one only.
  for (const panels::PanelRow& row : panels::panel_rows())
    if (row.floating_menu) EXPECT_NE(row.view_menu, 0) << row.key;
}

// The names of the top-level windows drawn in the last frame.
std::set<std::string> drawn_windows(ImGuiContext* ctx) {
  std::set<std::string> out;
  for (ImGuiWindow* w : ctx->Windows)
    if (w->Active && !(w->Flags & ImGuiWindowFlags_ChildWindow)) out.insert(w->Name);
  return out;
}

bool inside(const std::string& window, const std::set<std::string>& roots) {
  for (const std::string& r : roots)
    if (window == r || window.rfind(r + "/", 0) == 0) return true;
  return false;
}

// Dialog texts whose faults are known and not yet fixed, by the window's key; remove a row once
// its window is fixed.
struct KnownDialogFault {
  std::string_view key;
  std::string_view reason;
};
// None at present; a row names the window's key and why.
constexpr std::array<KnownDialogFault, 0> kKnownDialogFaults{};

bool known_dialog_fault(const std::string& window) {
  for (const KnownDialogFault& k : kKnownDialogFaults)
    if (!k.key.empty() && window.find(k.key) != std::string::npos) return true;
  return false;
}

class WindowKindsOnScreen : public testing::AppFixture, public ::testing::WithParamInterface<ImVec2> {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // No tour: it would cover the windows.
    std::ofstream(config_dir() / "korvane" / "onboarding.json") << R"({"seen": true, "current": "Done"})";
  }
  void start() {
    make_app();
    gui_ = std::make_unique<korvane::testing::HeadlessGui>(GetParam());
    for (int i = 0; i < 3; ++i) run_frame();
  }
  // The vertices of a host window of a dock leaf's size and its child windows, with the kind's
  // body drawn in it (none: empty).
  int host_vertices(const panels::PanelRow* row) {
    App& app = *app_;
    const ImVec2 screen = GetParam();
    ImGuiWindow* host = nullptr;
    gui_->run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(screen.x * 0.35f, screen.y * 0.6f));
      ImGui::Begin("kind_host", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
      if (row != nullptr) {
        panels::PanelContext ctx{docking::panel(row->kind, 1), app.ui.theme,         app.ui.language,
                                 app.ui.panel_services,        app.ui.window_states, app.requests.sink};
        row->body(ctx);
      }
      host = ImGui::GetCurrentWindow();
      ImGui::End();
    });
    int n = 0;
    for (ImGuiWindow* w : gui_->ctx()->Windows)
      if (w->Active && w->RootWindow == host) n += w->DrawList->VtxBuffer.Size;
    return n;
  }
  std::string size_text() const {
    return std::to_string(static_cast<int>(GetParam().x)) + "x" + std::to_string(static_cast<int>(GetParam().y));
  }
  // Frames until the windows opened since `before` have sized themselves; the text faults in them.
  std::vector<std::string> new_window_faults(const std::set<std::string>& before, std::set<std::string>& opened) {
    for (int i = 0; i < 3; ++i) run_frame();
    opened.clear();
    for (const std::string& w : drawn_windows(gui_->ctx()))
      if (!before.contains(w)) opened.insert(w);
    std::vector<std::string> faults;
    for (const korvane::testing::LayoutFault& f : korvane::testing::find_layout_faults(gui_->ctx()))
      if (inside(f.window, opened) && !known_dialog_fault(f.window)) faults.push_back(korvane::testing::describe(f));
    return faults;
  }
};

TEST_P(WindowKindsOnScreen, EveryKindOpensFromTheViewMenuRouteAndDraws) {
  start();
  App& app = *app_;
  for (const panels::PanelRow& row : panels::panel_rows()) {
    if (row.kind == docking::PanelKind::Chart) {
      ASSERT_FALSE(app.charts.windows.empty());  // the default layout's chart
      continue;
    }
    ASSERT_TRUE(add_panel_to_active_dock(app, row.kind)) << row.key;
    run_frame();
    const auto tabs = docking::all_tabs(app.workspaces.model.active_tab()->dock);
    EXPECT_NE(std::find_if(tabs.begin(), tabs.end(), [&](const docking::PanelId& p) { return p.kind == row.kind; }),
              tabs.end())
        << row.key;
    // Its body with the terminal's own services, in a window of a dock leaf's size, draws more
    // than the empty window does.
    ASSERT_NE(row.body, nullptr) << row.key;
    EXPECT_GT(host_vertices(&row), host_vertices(nullptr)) << row.key << " drew nothing at " << size_text();
  }
}

TEST_P(WindowKindsOnScreen, EveryKindsBodyTakesTheFillOfEveryPresetTheme) {
  start();
  App& app = *app_;
  for (std::uint8_t preset = 0; preset < ui::kBuiltInPresetCount; ++preset) {
    ui::theme_colors_for_preset(app.ui.theme, preset);
    const std::string name(ui::preset_display_name(static_cast<ui::ThemePreset>(preset)));
    // The fill the style derives from the theme for window bodies.
    const ImU32 fill = kit::to_imu32(app.ui.theme.bg2);
    for (const panels::PanelRow& row : panels::panel_rows()) {
      if (row.kind != docking::PanelKind::Chart) ASSERT_TRUE(add_panel_to_active_dock(app, row.kind)) << row.key;
      for (int i = 0; i < 2; ++i) run_frame();
      ImGuiWindow* central = ImGui::FindWindowByName("##central_area");
      ASSERT_NE(central, nullptr);
      int bodies = 0;
      for (ImGuiWindow* w : gui_->ctx()->Windows) {
        if (!w->Active || w->ParentWindow != central || (w->Flags & ImGuiWindowFlags_ChildWindow) == 0) continue;
        ++bodies;
        // Under each body, a rectangle of the fill from its top-left corner (which the child
        // window rounds to whole pixels).
        bool filled = false;
        const ImVector<ImDrawVert>& v = central->DrawList->VtxBuffer;
        for (int i = 0; i < v.Size && !filled; ++i)
          filled = v[i].col == fill && std::abs(v[i].pos.x - w->Pos.x) < 1 && std::abs(v[i].pos.y - w->Pos.y) < 1;
        EXPECT_TRUE(filled) << name << ", " << row.key << ": no fill under " << w->Name;
      }
      EXPECT_GE(bodies, 2) << name << ", " << row.key;
    }
  }
}

TEST_P(WindowKindsOnScreen, EveryDialogOpensAndItsTextsFitInEveryLayoutLanguage) {
  start();
  App& app = *app_;
  // The About window with its logo, as where a GPU is there.
  app.chrome.about_logo_loader = [] { return std::optional<ImTextureID>(ImGui::GetIO().Fonts->TexID); };
  // Manage Workspaces lists the saved ones and shows only while there are some.
  app.workspaces.model.saved_layouts.push_back({.name = "Scalping BTC and ETH perpetuals, evening session"});
  // Notification Channels shows its sentence for a loaded list with no channel.
  {
    alerts::ChannelsState& channels = *app.alert_engine.channels_panel.state;
    std::lock_guard lock(channels.mu);
    channels.loaded = true;
  }
  for (ui::Language lang : {ui::Language::English, ui::Language::Arabic, ui::Language::German}) {
    app.ui.language = lang;
    const std::string lang_text = " (" + std::string(ui::language_english_name(lang)) + ")";
    for (const DialogRow& row : dialog_rows()) {
      for (int i = 0; i < 2; ++i) run_frame();
      const std::set<std::string> before = drawn_windows(gui_->ctx());
      row.open(app);
      std::set<std::string> opened;
      const std::vector<std::string> faults = new_window_faults(before, opened);
      EXPECT_TRUE(row.flag(app)) << row.key;
      bool found = false;
      for (const std::string& w : opened) found = found || w.find("###" + std::string(row.key)) != std::string::npos;
      EXPECT_TRUE(found) << row.key << " was not drawn at " << size_text() << lang_text;
      for (const std::string& f : faults) ADD_FAILURE() << row.key << " at " << size_text() << lang_text << ": " << f;
      row.flag(app) = false;
    }
    // The chart's dialogs, over the default layout's first chart.
    for (const chart::toolbar::ChartDialogRow& row : chart::toolbar::chart_dialog_rows()) {
      for (int i = 0; i < 2; ++i) run_frame();
      chart::ChartWindowState& w = app.charts.windows.begin()->second;
      const std::set<std::string> before = drawn_windows(gui_->ctx());
      row.open(w) = true;
      std::set<std::string> opened;
      const std::vector<std::string> faults = new_window_faults(before, opened);
      EXPECT_FALSE(opened.empty()) << row.key << " was not drawn at " << size_text() << lang_text;
      for (const std::string& f : faults) ADD_FAILURE() << row.key << " at " << size_text() << lang_text << ": " << f;
      row.open(app.charts.windows.begin()->second) = false;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, WindowKindsOnScreen, ::testing::Values(ImVec2(1280, 800), ImVec2(1920, 1080)),
                         [](const ::testing::TestParamInfo<ImVec2>& p) {
                           return std::to_string(static_cast<int>(p.param.x)) + "x" +
                                  std::to_string(static_cast<int>(p.param.y));
                         });

// The channel list's buttons have a least size; a longer caption widens its button rather than
// being cut at its edge.
TEST(WindowKinds, NotificationChannelButtonsShowTheirWholeCaptions) {
  const ui::ThemeColors theme = ui::default_theme();
  for (ui::Language lang : {ui::Language::English, ui::Language::Arabic, ui::Language::German}) {
    korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
    ui::apply_theme_style(theme, lang, gui.ctx());
    windows::NotificationChannelsPanel panel;
    std::vector<alerts::ChannelOp> ops;
    for (int frame = 0; frame < 2; ++frame)
      gui.run_frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("channels_host");
        windows::notification_channels_body(panel, theme, lang, kit::Uuid{}, ops);
        ImGui::End();
      });
    std::vector<std::string> texts;
    for (const auto& t : korvane::testing::drawn_texts(gui.ctx(), "channels_host")) texts.push_back(t.text);
    for (std::string_view caption : {"Add Channel", "Refresh"}) {
      const std::string whole = ui::tr_string(caption, lang);
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                              [&](const std::string& t) { return t.find(whole) != std::string::npos; }))
          << whole << " in " << ::testing::PrintToString(texts);
    }
  }
}

}  // namespace
}  // namespace korvane::app
