// Floating panels in real native windows under an X display: pop out, move, dock back; the
// stored live workspace and window geometry follow each step.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <cstdlib>

#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/tests/workspaces/fake_charts.h"
#include "korvane-app/workspaces/floating_windows.h"
#include "korvane-core/kit/json_writer.h"
#include "testing/display.h"

namespace korvane::workspaces {
namespace {

const PanelId kNativePositions = docking::panel(PanelKind::Positions);

// Keeps the workspace state inside the application that the shell steps, so the test can queue
// requests and read `saved` between steps.
struct NativeTerminal final : shell::Application {
  testing::FakeCharts charts;
  WorkspaceState ws = startup_workspace_state();
  FullscreenState fullscreen;
  ui::ThemeColors theme{};
  std::string saved;

  void update(shell::FrameContext& frame) override {
    // Built anew in each update, so nothing kept in the context carries over to the next frame.
    DockContext ctx{ws, fullscreen, ui::Language::English, &theme, PanelId::none(), std::nullopt};
    apply_pop_out_requests(ws);
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration);
    draw_workspace_dock(ctx, ws.tabs[0].dock, false, ws.tabs[0].id, "dock", false);
    ImGui::End();
    show_floating_windows(ctx, charts, frame, {});
    saved = kit::to_json_text(state::live_workspace_to_value(live_workspace_record(ws)));
  }
  bool persist_gui_memory() const override { return false; }
};

// SDL2 has no lookup by title, so ids 1 to 63 are tried and unused ones, which give null, are
// passed over. Returns the first match, or null if no window has the title.
SDL_Window* window_titled(std::string_view title) {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id); w != nullptr && title == SDL_GetWindowTitle(w)) return w;
  return nullptr;
}

TEST(NativeFloatingWindows, PopOutMoveAndDockBack) {
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  shell::WindowOptions options;
  options.title = "Dock test";
  options.inner_size = {1024, 700};
  // The environment variables have to be set by now, as SDL chooses its video driver when video
  // starts.
  auto opened = shell::Shell::open("korvane-dock-test", options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<shell::Shell> sh = std::move(*opened);
  auto owned = std::make_unique<NativeTerminal>();
  // The shell takes ownership below; this pointer stays usable only while the shell keeps the
  // application.
  NativeTerminal* t = owned.get();
  sh->adopt(std::move(owned));
  ASSERT_TRUE(sh->step());
  ASSERT_NE(t->saved.find("Positions"), std::string::npos);

  t->ws.pop_out_requests.push_back(kNativePositions);
  ASSERT_TRUE(sh->step());
  ASSERT_TRUE(sh->step());
  EXPECT_EQ(sh->window_count(), 2u);
  EXPECT_NE(t->saved.find("\"floating_panels\":[{\"from_floating_workspace\":false,\"panel\":\"Positions\""),
            std::string::npos);
  SDL_Window* w = window_titled("Positions");
  ASSERT_NE(w, nullptr);

  // An X window manager may answer late or put the window elsewhere, so a few steps run and the
  // position is then read back from SDL instead of expecting 150, 120.
  SDL_SetWindowPosition(w, 150, 120);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sh->step());
  int x = 0, y = 0;
  SDL_GetWindowPosition(w, &x, &y);
  const SavedWindowGeometry g = t->ws.window_geometries.at(kNativePositions);
  EXPECT_EQ(g.pos_x, static_cast<float>(x));
  EXPECT_EQ(g.pos_y, static_cast<float>(y));
  EXPECT_EQ(g.width, 960.0f);

  // A hand-made close event, addressed by window id. SDL_PushEvent copies it, and `w` is not used
  // after the step that handles it.
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(w);
  SDL_PushEvent(&close);
  ASSERT_TRUE(sh->step());
  // As in the headless test, docking back comes first: the window count is checked only after a
  // further step.
  EXPECT_TRUE(t->ws.floating_panels.empty());
  EXPECT_NE(t->saved.find("Positions"), std::string::npos);
  ASSERT_TRUE(sh->step());
  EXPECT_EQ(sh->window_count(), 1u);
}

}  // namespace
}  // namespace korvane::workspaces
