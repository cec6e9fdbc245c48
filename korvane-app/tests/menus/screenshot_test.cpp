/*
 * Checks the chart screenshot path: the shortcut test on key events, the file name built from
 * symbol and time, the refusals that must leave no file behind, and a full trip from GPU texture
 * to PNG. In the last one a known pattern is uploaded, read back, saved through a callback that
 * picks the path, decoded again and compared byte by byte. That test needs an X display and is
 * skipped without one, while the others run on plain data.
 */
#include <cstdlib>

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "korvane-app/tests/menus/menu_driver.h"
#include "korvane-app/ui/screenshot.h"
#include "korvane-core/kit/leak_check.h"
#include "testing/display.h"

namespace korvane::ui {
namespace {

TEST(Screenshot, ShortcutNeedsCtrlAndShift) {
  using shell::Key;
  EXPECT_FALSE(screenshot_requested(std::vector<shell::KeyEvent>{{Key::S, true, false, {.ctrl = true}}}));
  EXPECT_FALSE(screenshot_requested(std::vector<shell::KeyEvent>{{Key::S, true, false, {.shift = true}}}));
  EXPECT_TRUE(screenshot_requested(std::vector<shell::KeyEvent>{{Key::S, true, false, {.ctrl = true, .shift = true}}}));
  // Neither an extra Alt nor a repeat event stops the shortcut; the release event below does.
  EXPECT_TRUE(screenshot_requested(
      std::vector<shell::KeyEvent>{{Key::S, true, true, {.ctrl = true, .shift = true, .alt = true}}}));
  EXPECT_FALSE(
      screenshot_requested(std::vector<shell::KeyEvent>{{Key::S, false, false, {.ctrl = true, .shift = true}}}));
}

TEST(Screenshot, FileNameFromTheSymbol) {
  const auto t = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{13} +
                 std::chrono::minutes{4} + std::chrono::seconds{5};
  EXPECT_EQ(screenshot_file_name("BTC/USDT", t), "korvane-chart-BTC_USDT-20240501-130405.png");
  // Dots are replaced just like slashes, equals signs and colons, so the symbol ".." ends up as
  // two underscores. An empty symbol also loses its dash.
  EXPECT_EQ(screenshot_file_name("..", t), "korvane-chart-__-20240501-130405.png");
  EXPECT_EQ(screenshot_file_name("", t), "korvane-chart-20240501-130405.png");
  EXPECT_EQ(screenshot_file_name("ES=F:CME", t), "korvane-chart-ES_F_CME-20240501-130405.png");
}

TEST(Screenshot, BadSizesAndCancelWriteNothing) {
  menus::test::ConfigDir dir;
  // A 3 by 2 RGBA image needs 3 * 2 * 4 = 24 bytes and gets 23, which has to be refused before a
  // file is created.
  shell::Image bad{3, 2, std::vector<std::uint8_t>(3 * 2 * 4 - 1)};
  EXPECT_EQ(write_png(dir.path() / "a.png", bad).error(), "dimensions don't match pixel count");
  shell::Image ok{1, 1, {1, 2, 3, 4}};
  // This image has the four bytes its size calls for, so the refusal comes from the file name's
  // ending.
  EXPECT_FALSE(write_png(dir.path() / "a.bmpx", ok));
  // A callback that returns no path stands for a cancelled save dialog.
  EXPECT_FALSE(save_chart_screenshot(ok, "X", [](std::string_view) { return std::nullopt; }));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Under Xvfb: a chart-sized texture read back from the GPU is written as a PNG whose size and
// pixels equal the texture's, top row first.
TEST(Screenshot, PngEqualsTheChartTexture) {
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // SDL reads these attributes when the window and context are created, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("shot", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  ASSERT_NE(gl, nullptr) << SDL_GetError();

  // Width and height differ so that swapping them would show up in the comparison.
  const std::uint32_t w = 7, h = 5;
  std::vector<std::uint8_t> gl_rows(w * h * 4);  // GL order: bottom row first
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &gl_rows[(y * w + x) * 4];
      // Red encodes the column and green the row, so a flipped or shifted image cannot match. The
      // largest values, 6 * 30 = 180 and 4 * 50 = 200, still fit in a byte.
      p[0] = static_cast<std::uint8_t>(x * 30);
      p[1] = static_cast<std::uint8_t>(y * 50);
      p[2] = 200;
      p[3] = 255;
    }
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, gl_rows.data());

  auto image = read_texture_rgba(tex, w, h);
  ASSERT_TRUE(image) << image.error();
  menus::test::ConfigDir dir;
  auto path = save_chart_screenshot(
      *image, "BTC/USDT", [&](std::string_view name) { return std::optional(dir.path() / std::string(name)); });
  ASSERT_TRUE(path);
  int pw = 0, ph = 0, n = 0;
  // The final 4 asks for four channels whatever the file holds, so the indexing below is valid; n
  // receives the file's own count.
  stbi_uc* png = stbi_load(path->c_str(), &pw, &ph, &n, 4);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(pw, static_cast<int>(w));
  EXPECT_EQ(ph, static_cast<int>(h));
  // PNG rows run top down and GL rows bottom up, so row y is compared with row h - 1 - y: PNG row
  // 0 with GL row 4.
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(png[(y * w + x) * 4 + c], gl_rows[((h - 1 - y) * w + x) * 4 + c]) << x << "," << y;
  stbi_image_free(png);
  // The texture is deleted while its context still exists, and the context goes before its window.
  glDeleteTextures(1, &tex);
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  // Has to run before SDL_Quit, while the libraries SDL loaded are still in place.
  kit::keep_loaded_libraries_for_leak_check();
  SDL_Quit();
}

}  // namespace
}  // namespace korvane::ui
