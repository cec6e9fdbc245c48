// The Scripts window on a real GL surface under a display, wide and narrow: the editor with
// its findings, a backtest report and the profiler heatmap are read back and checked for the
// colours they are drawn in; the pictures are kept in the test's temporary folder.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "korvane-app/scripts/scripts_window.h"
#include "korvane-app/shell/quit.h"
#include "korvane-app/shell/shell.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/screenshot.h"
#include "testing/display.h"
#include "testing/gui/headless_gui.h"

namespace korvane::scripts {
namespace {

struct ScriptsProbe final : shell::Application {
  ScriptsPanelState state;
  shell::Image pixels;
  void setup_context(ImGuiContext* gui) override { ui::init_fonts(gui, korvane::testing::test_font_cache_dir()); }
  void update(shell::FrameContext& frame) override {
    scripts_window(state, {});
    frame.read_back("", [this](const shell::Image& i) { pixels = i; });
  }
  bool persist_gui_memory() const override { return false; }
};

// Pixels within `tolerance` of a colour in every channel; a tolerance of 0 counts pixels of the
// colour's hue at any brightness instead (thin text is blended into the background).
int pixels_near(const shell::Image& image, Rgb c, int tolerance) {
  int n = 0;
  if (tolerance < 0) {
    // Anything drawn: pixels unlike the top-left (background) one by a clear margin.
    const Rgb bg{image.rgba[0], image.rgba[1], image.rgba[2]};
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4)
      if (std::abs(image.rgba[i] - bg.r) + std::abs(image.rgba[i + 1] - bg.g) + std::abs(image.rgba[i + 2] - bg.b) > 90)
        ++n;
    return n;
  }
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const int r = image.rgba[i], g = image.rgba[i + 1], b = image.rgba[i + 2];
    if (tolerance == 0
            ? (r > 90 && r > 2 * g && r > 2 * b)
            : (std::abs(r - c.r) <= tolerance && std::abs(g - c.g) <= tolerance && std::abs(b - c.b) <= tolerance))
      ++n;
  }
  return n;
}

struct Shot {
  const char* name;
  std::function<void(ScriptsPanelState&)> set_up;
  Rgb colour;  // a colour only this view puts on the screen
  int tolerance;
};

void take_shots(int w, int h) {
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  const Shot shots[] = {
      {"editor",
       [](ScriptsPanelState& s) {
         s.section = ScriptsSection::Editor;
         s.editor_source = "let fast = sma(close, 5)\nplot(fast -";
         s.editor_parse_error = ParseErrorInfo{"unexpected token Eof", 2, 12, 1};
         s.eval_output = test_run_script(s.editor_source);
       },
       {220, 80, 80},
       0},
      {"lint",
       [](ScriptsPanelState& s) {
         s.section = ScriptsSection::Lint;
         s.diagnostics = {{"unknown identifier 'x'", "E_UNKNOWN_IDENT", Severity::Error}};
       },
       {220, 80, 80},
       0},
      {"backtest",
       [](ScriptsPanelState& s) {
         s.kind = ScriptKind::Strategy;
         s.section = ScriptsSection::Backtest;
         s.editor_source = "output close - sma(close, 10)";
         s.backtest.result = *run_backtest(s.editor_source, 10000, 500);
       },
       {80, 200, 120},
       6},
      {"profiler",
       [](ScriptsPanelState& s) {
         s.section = ScriptsSection::Profiler;
         s.profiler.lines = {"let fast = sma(close, 5)", "output fast - close"};
         s.profiler.line_time_us = {500, 1000};
       },
       {130, 60, 70},
       6},
  };
  const std::vector<StoredScript> rows = {
      {"0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f60", "RSI cross", "plot(rsi(close, 14))", "vps", {}, {}, 1700000000000},
      {"0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f61", "EMA ribbon", "plot(ema(close, 9))", {}, {}, {}, 1690000000000},
      {"0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f62", "Volume spikes", "plot(volume)", "both", {}, {}, 0}};
  const Shot data_shots[] = {
      {"library",
       [&](ScriptsPanelState& s) {
         s.section = ScriptsSection::Library;
         s.my_scripts[0] = rows;
         s.library_selected_id = rows[0].id;
       },
       {},
       -1},
      {"community",
       [&](ScriptsPanelState& s) {
         s.section = ScriptsSection::Community;
         s.public_scripts[0] = rows;
         s.community_sort = 1;
       },
       {},
       -1},
      // Script servers online (their green is this view's alone) and one webhook secret.
      {"auto-orders",
       [&](ScriptsPanelState& s) {
         s.section = ScriptsSection::AutoOrders;
         s.auto_orders_loaded = true;
         s.vps_health = {{"a", 1700000000000}};
         s.vps_online = true;
         s.vps_heartbeat_age_secs = 12;
         s.webhook_secret_entries = {{rows[0].id, "\xE2\x80\xA6TAIL42", "TradingView", true, true}};
       },
       {34, 197, 94},
       70},
  };
  // One window for every view: each shot starts the window's state afresh.
  shell::WindowOptions options;
  options.title = "Scripts screens";
  options.inner_size = {static_cast<float>(w), static_cast<float>(h)};
  auto opened = shell::Shell::open("korvane-scripts-screens", options);
  ASSERT_TRUE(opened) << opened.error();
  auto probe_owned = std::make_unique<ScriptsProbe>();
  ScriptsProbe& probe = *probe_owned;
  (*opened)->adopt(std::move(probe_owned));
  std::vector<const Shot*> all;
  for (const Shot& shot : shots) all.push_back(&shot);
  for (const Shot& shot : data_shots) all.push_back(&shot);
  for (const Shot* shot_ptr : all) {
    const Shot& shot = *shot_ptr;
    probe.state = ScriptsPanelState{};
    probe.state.open = true;
    shot.set_up(probe.state);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE((*opened)->step());
    ASSERT_EQ(probe.pixels.width, static_cast<std::uint32_t>(w));
    EXPECT_GT(pixels_near(probe.pixels, shot.colour, shot.tolerance), shot.tolerance < 0 ? 2000 : 20)
        << shot.name << " at " << w << "x" << h;
    const auto file = std::filesystem::path(::testing::TempDir()) /
                      ("scripts-" + std::string(shot.name) + "-" + std::to_string(w) + ".png");
    EXPECT_TRUE(ui::write_png(file, probe.pixels)) << file;
  }
}

// "Decline & quit" ends the program through the shell's loop, which saves and runs the exit.
struct QuitProbe final : shell::Application {
  bool* saved;
  bool* exited;
  int frames = 0;
  QuitProbe(bool* s, bool* e) : saved(s), exited(e) {}
  void update(shell::FrameContext& frame) override {
    if (++frames == 2) shell::request_quit();
    frame.request_repaint();
  }
  void save() override { *saved = true; }
  void on_exit() override { *exited = true; }
  bool persist_gui_memory() const override { return false; }
};

TEST(ScriptsScreens, RequestedQuitSavesAndRunsTheExit) {
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  shell::WindowOptions options;
  options.title = "Scripts quit";
  options.inner_size = {320, 240};
  auto opened = shell::Shell::open("korvane-scripts-quit", options);
  ASSERT_TRUE(opened) << opened.error();
  bool saved = false, exited = false;
  (*opened)->adopt(std::make_unique<QuitProbe>(&saved, &exited));
  (*opened)->run();
  EXPECT_TRUE(saved);
  EXPECT_TRUE(exited);
}

TEST(ScriptsScreens, Wide) { take_shots(1280, 800); }
TEST(ScriptsScreens, Narrow) { take_shots(700, 720); }

}  // namespace
}  // namespace korvane::scripts
