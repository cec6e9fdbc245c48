/*
 * Checks the icon table, the loading of replacement pictures from a folder, and the geometry and
 * colours that the painting functions produce. Painting runs in headless frames, and the tests
 * read the result from the window's draw list: they note the vertex count, paint, then inspect
 * what was added after it. The folder tests write PNG files to a temporary directory, load them
 * through a fake uploader and store the registry with the GUI context, where paint_icon finds it.
 * They also capture the icon logger's output, so that a bad file is seen to be reported and a good
 * one to stay silent.
 */
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <set>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "korvane-app/ui/icons.h"
#include "korvane-core/kit/base64url.h"
#include "korvane-core/kit/log.h"
#include "testing/gui/headless_gui.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessGui;

// A 1 x 1 PNG.
std::vector<std::uint8_t> tiny_png() {
  // The text uses the unpadded base64url form. The result is dereferenced without a check, so the
  // string must stay decodable.
  return *kit::base64url_decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg");
}

// Hands out fake texture ids (the GUI never reaches a GPU here).
struct FakeUploader {
  std::vector<std::string> names;
  TextureHandle operator()(const shell::IconData& image, std::string_view name) {
    names.emplace_back(name);
    auto t = std::make_shared<IconTexture>();
    // The name is added first, so ids run from 1001 upward. They differ from each other and from
    // the font atlas's id of 1, which lets a test recognise an icon's draw command.
    t->id = reinterpret_cast<ImTextureID>(std::uintptr_t{1000} + names.size());
    t->width = image.width;
    t->height = image.height;
    return t;
  }
};

// Gives each test its own icon folder, GUI context and log capture. The context is a member, so it
// exists before SetUp and outlives TearDown.
class IconFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders; removing the folder first clears what an aborted run left behind.
    dir_ = fs::temp_directory_path() / ("korvane-icons-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    // The logger is looked up by name and outlives the test, so TearDown must take this sink out
    // again or later tests would go on writing into it.
    auto log = kit::logger("korvane::icons");
    log->sinks().push_back(sink_);
    log->set_level(spdlog::level::info);
  }
  void TearDown() override {
    auto& sinks = kit::logger("korvane::icons")->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    fs::remove_all(dir_);
  }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before any load reads it.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  IconRegistry load(FakeUploader& up) {
    // The lambda passes calls on to the caller's uploader by reference, so the recorded names can
    // be read after the load.
    return load_custom_icons(gui_.ctx(), dir_, [&](const shell::IconData& i, std::string_view n) { return up(i, n); });
  }

  HeadlessGui gui_;
  fs::path dir_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST(Icons, TableHasEveryIconOnce) {
  std::set<std::string_view> files;
  int drawn = 0;
  for (std::size_t i = 0; i < kIconCount; ++i) {
    const IconInfo& info = icon_info(static_cast<Icon>(i));
    if (!info.file.empty()) {
      EXPECT_EQ(info.file, std::string(info.stem) + ".png");
      // The set folds duplicates, so the count of 99 below also proves that no two icons share a
      // file name.
      files.insert(info.file);
    }
    // A glyph of 0 marks an icon without a font character, which has to be drawn from shapes.
    if (info.glyph == 0) ++drawn;
  }
  EXPECT_EQ(files.size(), 99u);
  EXPECT_EQ(drawn, 44);
  EXPECT_TRUE(icon_info(Icon::Copy).file.empty());
  EXPECT_TRUE(icon_info(Icon::ExitFullscreen).file.empty());
  EXPECT_EQ(icon_info(Icon::Plus).stem, "plus");
  EXPECT_EQ(icon_info(Icon::Close).glyph_scale, 0.75f);
  EXPECT_EQ(icon_info(Icon::Shapes).glyph_scale, 0.78f);
}

TEST_F(IconFolder, EveryIconPaintsItsBuiltInPicture) {
  FakeUploader up;
  store_icon_registry(load(up), gui_.ctx());  // empty folder
  EXPECT_TRUE(find_icon_registry(gui_.ctx())->empty());
  gui_.frame([&](ImDrawList* dl) {
    for (std::size_t i = 0; i < kIconCount; ++i) {
      const int before = dl->VtxBuffer.Size;
      paint_icon(dl, ImVec2(100, 100), ImVec2(124, 124), static_cast<Icon>(i), Color{200, 40, 40, 255});
      // A growing vertex buffer shows that something was painted, whichever way the icon is made.
      EXPECT_GT(dl->VtxBuffer.Size, before) << icon_info(static_cast<Icon>(i)).stem;
    }
  });
  EXPECT_TRUE(sink_->last_formatted().empty());
}

TEST_F(IconFolder, FilesReplaceBuiltInPictures) {
  for (std::size_t i = 0; i < kIconCount; ++i)
    if (!icon_info(static_cast<Icon>(i)).file.empty())
      write(std::string(icon_info(static_cast<Icon>(i)).file), tiny_png());
  write("copy.png", tiny_png());
  write("exit-fullscreen.png", tiny_png());
  // Replaces the valid trash.png written by the loop, so this icon has a file that cannot be
  // decoded.
  write("trash.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});

  FakeUploader up;
  IconRegistry reg = load(up);
  // Of the 99 file names in the table, the broken trash.png drops out, which leaves 98. The
  // copy.png and exit-fullscreen.png files add nothing because their icons have no file name.
  EXPECT_EQ(reg.size(), 98u);
  EXPECT_FALSE(reg.contains(Icon::Copy));
  EXPECT_FALSE(reg.contains(Icon::ExitFullscreen));
  EXPECT_FALSE(reg.contains(Icon::Trash));
  EXPECT_TRUE(reg.contains(Icon::Delete));
  EXPECT_EQ(up.names.front(), "close.png");
  const auto lines = sink_->last_formatted();
  // A single line also shows that the two files no icon asks for are passed over without a
  // message.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("failed to decode trash.png"), std::string::npos);

  // Read before the registry is moved into the context, after which reg can no longer be relied
  // on.
  const ImTextureID lock_tex = reg.at(Icon::Lock)->id;
  store_icon_registry(std::move(reg), gui_.ctx());
  gui_.frame([&](ImDrawList* dl) {
    // A loaded icon shows its own colours whatever the tint.
    const int quad = dl->VtxBuffer.Size;
    paint_icon(dl, ImVec2(100, 100), ImVec2(120, 120), Icon::Lock, Color{255, 0, 0, 255});
    bool textured = false;
    // Six indices are two triangles, so the command with this texture holds one quad and nothing
    // else.
    for (const ImDrawCmd& cmd : dl->CmdBuffer) textured |= cmd.TextureId == lock_tex && cmd.ElemCount == 6;
    EXPECT_TRUE(textured);
    ASSERT_EQ(dl->VtxBuffer.Size, quad + 4);
    // Vertex colour multiplies the texture, so white leaves the picture's own colours as they are.
    for (int i = quad; i < quad + 4; ++i) EXPECT_EQ(dl->VtxBuffer[i].col, IM_COL32_WHITE);
    auto xy = [](ImVec2 v) { return std::pair{v.x, v.y}; };
    EXPECT_EQ(xy(dl->VtxBuffer[quad].uv), std::pair(0.0f, 0.0f));
    // The quad's corners run clockwise from the top left, which makes index 2 the bottom right.
    EXPECT_EQ(xy(dl->VtxBuffer[quad + 2].uv), std::pair(1.0f, 1.0f));
    EXPECT_EQ(xy(dl->VtxBuffer[quad + 2].pos), std::pair(120.0f, 120.0f));
    // Without a file the built-in picture takes the tint.
    const int before = dl->VtxBuffer.Size;
    paint_icon(dl, ImVec2(100, 100), ImVec2(120, 120), Icon::Trash, Color{255, 0, 0, 255});
    ASSERT_GT(dl->VtxBuffer.Size, before);
    EXPECT_EQ(dl->VtxBuffer[before].col, IM_COL32(255, 0, 0, 255));
  });
}

// Whether any vertex painted after `from` carries colour c.
bool painted_in(const ImDrawList* dl, int from, Color c) {
  // Compares the packed colour exactly, alpha included, so the faded outer vertices of an
  // anti-aliased edge do not count as a match.
  const ImU32 want = kit::to_imu32(c);
  for (int i = from; i < dl->VtxBuffer.Size; ++i)
    if (dl->VtxBuffer[i].col == want) return true;
  return false;
}

TEST_F(IconFolder, IconButtonColours) {
  ThemeColors theme = default_theme();
  theme_colors_for_preset(theme, 0);
  gui_.frame([&](ImDrawList* dl) {
    // The start index is taken anew before each button, otherwise the vertices of the one before
    // could satisfy the check.
    int at = dl->VtxBuffer.Size;
    small_icon_button(theme, Icon::Delete, 22, 22, "Delete");
    EXPECT_TRUE(painted_in(dl, at, theme.bear));
    at = dl->VtxBuffer.Size;
    small_icon_button(theme, Icon::Trash, 22, 22, "Delete");
    EXPECT_TRUE(painted_in(dl, at, theme.bear));
    at = dl->VtxBuffer.Size;
    small_icon_button(theme, Icon::Close, 22, 22, "Close");
    EXPECT_TRUE(painted_in(dl, at, theme.text1));
    EXPECT_FALSE(painted_in(dl, at, theme.bear));
  });

  // Active wins over hovered.
  ImGui::GetIO().MousePos = ImVec2(-100, -100);
  // The first frame runs with the mouse outside the window and serves to find where the button
  // lies.
  ImVec2 where;
  gui_.frame([&](ImDrawList*) {
    icon_toggle_button(Icon::Magnet, true, theme, 28, "Magnet");
    where = ImGui::GetItemRectMin();
  });
  // Half of the button's 28 pixels, so the mouse lands at its centre.
  ImGui::GetIO().MousePos = ImVec2(where.x + 14, where.y + 14);
  for (int i = 0; i < 2; ++i) {
    gui_.frame([&](ImDrawList* dl) {
      const int at = dl->VtxBuffer.Size;
      const IconResponse r = icon_toggle_button(Icon::Magnet, true, theme, 28, "Magnet");
      // Checked in the second frame, once the new mouse position has gone through a whole frame.
      if (i == 1) {
        EXPECT_TRUE(r.hovered);
        EXPECT_TRUE(painted_in(dl, at, kit::at_alpha(theme.accent, 40)));
        EXPECT_TRUE(painted_in(dl, at, theme.accent_h));
        EXPECT_FALSE(painted_in(dl, at, theme.bg3));
      }
    });
  }
}

TEST(Icons, Geometry) {
  // 10 x 0.72 is 7.2 and yet gives 8, while 20 x 0.75 comes out as exactly 15.
  EXPECT_EQ(icon_glyph_size(10.0f, 0.72f), 8.0f);
  EXPECT_FLOAT_EQ(icon_glyph_size(20.0f, 0.75f), 15.0f);

  const auto star = star_points(ImVec2(50, 50), 10, 4);
  // The first point is straight above the centre, at 50 - 10 = 40, as y grows downward. Even
  // points lie on the outer radius of 10 and odd ones on the inner radius of 4.
  EXPECT_FLOAT_EQ(star[0].x, 50.0f);
  EXPECT_FLOAT_EQ(star[0].y, 40.0f);
  EXPECT_GT(star[1].x, 50.0f);  // clockwise on screen
  for (int i = 0; i < 10; ++i) {
    const float r = std::hypot(star[i].x - 50.0f, star[i].y - 50.0f);
    EXPECT_NEAR(r, i % 2 == 0 ? 10.0f : 4.0f, 1e-4f) << i;
  }

  const Color c{200, 100, 50, 200};
  // An opacity above 1 counts as 1; at 0.5 the alpha of 200 becomes 100.
  EXPECT_EQ(wordmark_color(c, 1.5f), wordmark_color(c, 1.0f));
  EXPECT_EQ(wordmark_color(c, 1.0f), kit::premultiply(Color{200, 100, 50, 200}));
  EXPECT_EQ(wordmark_color(c, 0.5f).a, 100);
  // With a null draw list the call just measures. The width is 4.375 times the size, so 64 gives
  // 280, and 32 gives 140 in the painting test below.
  EXPECT_EQ(paint_wordmark(nullptr, 0, 100, 64, c, 1.0f), 280.0f);
  EXPECT_EQ(paint_wordmark(nullptr, 0, 100, 64, c, -1.0f), 0.0f);
  EXPECT_EQ(paint_wordmark(nullptr, 0, 100, 0, c, 1.0f), 0.0f);

  // 40 % of the way from border1 toward the fill, taken as a straight colour.
  EXPECT_EQ(tinted_frame_stroke({100, 0, 200, 255}, {200, 50, 0, 255}), (Color{140, 20, 120, 255}));
}

// The imbalance icon's arrow ends 1 px below the band's upper edge, inside the band.
TEST(Icons, TheImbalanceArrowEndsInsideTheBand) {
  HeadlessGui gui;
  // Starts at a value no vertex of the stroke can leave behind, so the last check fails if no
  // stroke is found.
  float lowest = -1;
  gui.frame([&](ImDrawList* dl) {
    dl->Flags = ImDrawListFlags_None;  // plain quads: a stroke's ends are its vertices
    const int first = dl->VtxBuffer.Size;
    paint_icon(dl, ImVec2(0, 0), ImVec2(40, 40), Icon::Imbalance, Color{255, 255, 255, 255});
    // The vertical 1 px stroke at mid-width (lines are drawn through pixel centres, half a
    // point in): its two quad sides at 20.5 +/- 0.5.
    for (int i = first; i < dl->VtxBuffer.Size; ++i) {
      const ImDrawVert& v = dl->VtxBuffer[i];
      // Accepts x = 20 and x = 21, the two sides of the stroke. Taking off the half pixel turns a
      // vertex at 15.5 into an end at 15, and the largest y is the lowest point on screen.
      if (std::abs(std::abs(v.pos.x - 20.5f) - 0.5f) < 1e-3f) lowest = std::max(lowest, v.pos.y - 0.5f);
    }
  });
  // The band's upper edge is mid-height less 15 % of the height: 20 - 6.
  EXPECT_FLOAT_EQ(lowest, 14.0f + 1.0f);
}

TEST(Icons, LogoWordmarkAndFramePaint) {
  HeadlessGui gui;
  ThemeColors theme = default_theme();
  gui.frame([&](ImDrawList* dl) {
    int at = dl->VtxBuffer.Size;
    paint_logo_mark(0.0f, theme.bg1, theme.border1, theme.bull, theme.accent);
    // A size of zero must add no vertices at all.
    EXPECT_EQ(dl->VtxBuffer.Size, at);
    paint_logo_mark(64.0f, theme.bg1, theme.border1, theme.bull, theme.accent);
    EXPECT_EQ(ImGui::GetItemRectSize().x, 64.0f);
    EXPECT_TRUE(painted_in(dl, at, theme.accent));
    EXPECT_TRUE(painted_in(dl, at, theme.bull));

    at = dl->VtxBuffer.Size;
    EXPECT_EQ(paint_wordmark(dl, 10, 200, 32, theme.watermark, 1.0f), 140.0f);
    EXPECT_GT(dl->VtxBuffer.Size, at);

    // The frame hands back whatever its body returns, so a caller can pass a result out of the
    // lambda.
    const int answer = tinted_frame(theme, theme.bg1, [] {
      ImGui::TextUnformatted("inside");
      return 42;
    });
    EXPECT_EQ(answer, 42);
    // The frame is the last item here, and it is 14 pixels wider in total than the text it
    // encloses.
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, ImGui::CalcTextSize("inside").x + 14.0f);
  });
}

}  // namespace
}  // namespace korvane::ui
