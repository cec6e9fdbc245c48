// Painting every drawing kind headless into a draw list at two zoom levels (with the pinned
// vertex count of each kind and the picture it was reviewed from), the frame's handles and the
// paint cache.
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "korvane-app/chart/drawing_tools/paint_cache.h"
#include "korvane-app/chart/drawing_tools/paint_kinds.h"
#include "korvane-app/chart/drawing_tools/renderer.h"
#include "korvane-app/drawing/anchor_times.h"
#include "korvane-app/drawing/editing.h"
#include "korvane-app/drawing/placing.h"
#include "korvane-app/shell/shell.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/screenshot.h"
#include "testing/display.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart::drawing_tools {
namespace {

using namespace drawing;

constexpr PaneRect kPane{40, 30, 840, 630};

ChartViewport zoom(float spacing, float lo, float hi) {
  ChartViewport v;
  v.first_index = 0;
  v.visible_count = static_cast<std::uint64_t>(800 / spacing);
  v.bar_spacing = spacing;
  v.price_min = lo;
  v.price_max = hi;
  v.height = 600;
  v.volume_overlay = false;
  return v;
}

struct Series {
  std::vector<std::int64_t> time;
  std::vector<float> open, high, low, close;
  Series() {
    for (int i = 0; i < 200; ++i) {
      time.push_back(1'700'000'000'000 + i * 60000LL);
      const float c = 100 + 10 * std::sin(i * 0.1f);
      open.push_back(c - 0.5f);
      close.push_back(c);
      high.push_back(c + 1);
      low.push_back(c - 1.5f);
    }
  }
  SeriesColumns cols() const { return {time, open, high, low, close}; }
};

// One drawing of the tool's kind placed through its clicks inside the visible area.
Shape place(DrawingTool tool, const ChartViewport& v) {
  DrawingState st;
  set_active_drawing_tool(st, tool);
  const WorldPoint pts[] = {{10, 95}, {20, 105}, {30, 98}, {40, 108}, {50, 101}};
  auto screen = [&](const WorldPoint& p) { return world_to_screen(p, {kPane.min_x, kPane.min_y}, v); };
  if (is_freehand_tool(tool)) {
    begin_freehand_stroke(st, pts[0]);
    for (int i = 1; i < 5; ++i) append_freehand_point(st, screen(pts[i]), {kPane.min_x, kPane.min_y}, v);
    end_freehand_stroke(st);
  } else {
    const std::size_t n = std::min<std::size_t>(tool_point_count(tool), 5);
    for (std::size_t i = 0; i < n && st.shapes.empty(); ++i)
      drawing_click_place(st, screen(pts[i]), {kPane.min_x, kPane.min_y}, v);
    if (st.shapes.empty()) finish_open_placement(st);
  }
  EXPECT_EQ(st.shapes.size(), 1u) << int(tool);
  return st.shapes.empty() ? Shape{} : st.shapes[0];
}

TEST(DrawingRender, EveryKindPaintsInsideThePaneAtTwoZooms) {
  ::korvane::testing::HeadlessGui gui(ImVec2(900, 700));
  const Series series;
  for (const ChartViewport& v : {zoom(8, 80, 120), zoom(3, 60, 140)}) {
    const RenderInputs in{kPane, v, series.cols()};
    for (DrawingTool tool = 1; tool < kToolCount; ++tool) {
      SCOPED_TRACE(::testing::Message() << "tool " << int(tool) << " spacing " << v.bar_spacing);
      const Shape shape = place(tool, v);
      gui.frame([&](ImDrawList* dl) {
        const int c0 = dl->CmdBuffer.Size - 1;  // the window's own commands come before
        dl->PushClipRect(ImVec2(kPane.min_x, kPane.min_y), ImVec2(kPane.max_x, kPane.max_y), true);
        const int v0 = dl->VtxBuffer.Size;
        render_drawing(dl, shape, in, true, false, false);
        ASSERT_GT(dl->VtxBuffer.Size, v0) << "paints nothing";
        // Some of it is visible, and nothing escapes the pane's clip.
        bool visible = false;
        for (int i = v0; i < dl->VtxBuffer.Size; ++i) {
          const ImVec2 p = dl->VtxBuffer[i].pos;
          visible = visible || (p.x >= kPane.min_x && p.x <= kPane.max_x && p.y >= kPane.min_y && p.y <= kPane.max_y);
        }
        EXPECT_TRUE(visible);
        for (int k = std::max(c0 + 1, 0); k < dl->CmdBuffer.Size; ++k) {
          const ImDrawCmd& cmd = dl->CmdBuffer[k];
          if (cmd.ElemCount == 0) continue;
          EXPECT_GE(cmd.ClipRect.x, kPane.min_x);
          EXPECT_LE(cmd.ClipRect.z, kPane.max_x);
        }
        dl->PopClipRect();
      });
    }
  }
}

TEST(DrawingRender, HiddenPaintsNothingAndLockedShowsItsTag) {
  ::korvane::testing::HeadlessGui gui(ImVec2(900, 700));
  const Series series;
  const ChartViewport v = zoom(8, 80, 120);
  const RenderInputs in{kPane, v, series.cols()};
  const Shape r = place(33, v);
  const ShapeId id = shape_id(r);
  gui.frame([&](ImDrawList* dl) {
    const int v0 = dl->VtxBuffer.Size;
    render_drawings(dl, std::span(&r, 1), in, id, std::nullopt, {}, {id});
    EXPECT_EQ(dl->VtxBuffer.Size, v0);
    render_drawings(dl, std::span(&r, 1), in, std::nullopt, std::nullopt, {}, {});
    const int plain = dl->VtxBuffer.Size - v0;
    const int v1 = dl->VtxBuffer.Size;
    render_drawings(dl, std::span(&r, 1), in, id, std::nullopt, {id}, {});
    EXPECT_GT(dl->VtxBuffer.Size - v1, plain);  // handles and the lock tag
  });
  EXPECT_EQ(color_to_color32({0.7f, 1.2f, -0.1f, 1.0f}), IM_COL32(178, 255, 0, 255));
}

// A new sticker holds the pushpin emoji, which the toolkit's 16-bit characters cannot hold: it
// is painted with the icon font's push-pin, not the missing-glyph box.
TEST(DrawingRender, StickerPaintsThePushpinWithTheIconGlyph) {
  ::korvane::testing::HeadlessGui gui(ImVec2(900, 700));
  const Series series;
  const ChartViewport v = zoom(8, 80, 120);
  const RenderInputs in{kPane, v, series.cols()};
  const Shape sticker = place(52, v);
  ASSERT_EQ(std::get<Sticker>(sticker).emoji, "\xF0\x9F\x93\x8C");
  const ImFont* f = ui::find_font(ui::FontFamily::Proportional, 18.0f);
  ASSERT_NE(f, nullptr);
  const ImFontGlyph* pin = f->FindGlyphNoFallback(0xE3E2);
  ASSERT_NE(pin, nullptr);
  gui.frame([&](ImDrawList* dl) {
    const int v0 = dl->VtxBuffer.Size;
    render_drawing(dl, sticker, in, false, false, false);
    ASSERT_EQ(dl->VtxBuffer.Size - v0, 4);
    EXPECT_FLOAT_EQ(dl->VtxBuffer[v0].uv.x, pin->U0);
    EXPECT_FLOAT_EQ(dl->VtxBuffer[v0].uv.y, pin->V0);
  });
}

TEST(DrawingRender, PaintCacheReusesUntilSomethingChanges) {
  ::korvane::testing::HeadlessGui gui(ImVec2(900, 700));
  const Series series;
  const ChartViewport v = zoom(8, 80, 120);
  const RenderInputs in{kPane, v, series.cols()};
  DrawingState st;
  st.shapes = {place(1, v), place(14, v)};
  DrawingPaintCache cache;
  int first = 0, second = 0;
  gui.frame([&](ImDrawList* dl) {
    const int v0 = dl->VtxBuffer.Size;
    EXPECT_FALSE(render_drawings_cached(dl, cache, st, in, 1));
    first = dl->VtxBuffer.Size - v0;
  });
  gui.frame([&](ImDrawList* dl) {
    const int v0 = dl->VtxBuffer.Size;
    EXPECT_TRUE(render_drawings_cached(dl, cache, st, in, 2));  // series changes do not matter here
    second = dl->VtxBuffer.Size - v0;
  });
  EXPECT_EQ(first, second);
  st.selected = shape_id(st.shapes[0]);
  gui.frame([&](ImDrawList* dl) { EXPECT_FALSE(render_drawings_cached(dl, cache, st, in, 2)); });
  // A drawing painted from the series follows the forming bar.
  st.shapes.push_back(place(8, v));
  gui.frame([&](ImDrawList* dl) { EXPECT_FALSE(render_drawings_cached(dl, cache, st, in, 2)); });
  gui.frame([&](ImDrawList* dl) { EXPECT_TRUE(render_drawings_cached(dl, cache, st, in, 2)); });
  gui.frame([&](ImDrawList* dl) { EXPECT_FALSE(render_drawings_cached(dl, cache, st, in, 3)); });
}

// The key no longer reads the drawings: every edit must move it, and idle frames must not.
TEST(DrawingRender, PaintKeyFollowsEveryEditButNotIdleFrames) {
  const Series series;
  const ChartViewport v = zoom(8, 80, 120);
  const RenderInputs in{kPane, v, series.cols()};
  const ScreenPoint pane_min{kPane.min_x, kPane.min_y};
  DrawingState st;
  set_active_drawing_tool(st, 1);
  drawing_click_place(st, world_to_screen({10, 95}, pane_min, v), pane_min, v);
  drawing_click_place(st, world_to_screen({20, 105}, pane_min, v), pane_min, v);
  ASSERT_EQ(st.shapes.size(), 1u);
  record_drawing_timestamps(st, series.time);
  const ShapeId id = shape_id(st.shapes[0]);
  st.selected = id;

  using Edit = void (*)(DrawingState&, const ChartViewport&);
  const std::pair<const char*, Edit> edits[] = {
      {"restyle",
       [](DrawingState& s, const ChartViewport&) {
         s.default_line_style.width = 3;
         apply_style_to_selected(s);
       }},
      {"drag",
       [](DrawingState& s, const ChartViewport& vp) {
         const ScreenPoint m{kPane.min_x, kPane.min_y};
         ASSERT_TRUE(drawing_pointer_pressed(s, world_to_screen({15, 100}, m, vp), m, vp));
         ASSERT_TRUE(drag_drawing_update(s, world_to_screen({18, 101}, m, vp), m, vp));
       }},
      {"undo", [](DrawingState& s, const ChartViewport&) { drawing_undo(s); }},
      {"redo", [](DrawingState& s, const ChartViewport&) { drawing_redo(s); }},
      {"text", [](DrawingState& s, const ChartViewport&) { set_drawing_text(s, "x"); }},
      {"duplicate", [](DrawingState& s, const ChartViewport&) { (void)duplicate_drawing(s, *s.selected); }},
      {"bars prepended",
       [](DrawingState& s, const ChartViewport&) {
         std::vector<std::int64_t> times = Series().time;
         times.insert(times.begin(), times.front() - 60000);
         reanchor_drawings_from_timestamps(s, times);
       }},
  };
  std::uint64_t key = drawing_paint_key(st, in, 1);
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    edit(st, v);
    const std::uint64_t next = drawing_paint_key(st, in, 1);
    EXPECT_NE(next, key);
    key = next;
  }
  // Idle frames and a series update that moves no anchor keep the key.
  EXPECT_EQ(drawing_paint_key(st, in, 2), key);
  std::vector<std::int64_t> times = series.time;
  times.insert(times.begin(), times.front() - 60000);
  reanchor_drawings_from_timestamps(st, times);
  EXPECT_EQ(drawing_paint_key(st, in, 3), key);
}

// A closed path's fill covers each point inside it once and nothing outside, by the even-odd
// rule, for a concave path and one crossing itself (the zigzag of a harmonic pattern).
TEST(DrawingRender, ClosedPathFillCoversEachInsidePointOnce) {
  korvane::testing::HeadlessGui gui;
  const auto covered = [](const ImDrawList& dl, ImVec2 p) {
    int n = 0;
    for (int i = 0; i + 2 < dl.IdxBuffer.Size; i += 3) {
      const ImVec2 a = dl.VtxBuffer[dl.IdxBuffer[i]].pos, b = dl.VtxBuffer[dl.IdxBuffer[i + 1]].pos,
                   c = dl.VtxBuffer[dl.IdxBuffer[i + 2]].pos;
      const auto side = [&](ImVec2 u, ImVec2 v) { return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x); };
      const float d1 = side(a, b), d2 = side(b, c), d3 = side(c, a);
      if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) ++n;
    }
    return n;
  };
  struct Probe {
    ImVec2 at;
    int times;
  };
  struct Case {
    const char* name;
    std::vector<ImVec2> path;
    std::vector<Probe> probes;
  } cases[] = {
      // A dart: the notch between its two points is outside.
      {"concave", {{0, 0}, {100, 50}, {0, 100}, {40, 50}}, {{{60, 45}, 1}, {{20, 50}, 0}, {{20, 20}, 1}}},
      // X A B C D zigzag, crossing itself: the bow between the crossings is inside once.
      {"crossing",
       {{0, 100}, {50, 0}, {100, 100}, {150, 0}, {200, 100}},
       {{{50, 50}, 1}, {{150, 50}, 1}, {{100, 20}, 0}, {{100, 99}, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui.frame([&](ImDrawList* dl) {
      const int from = dl->IdxBuffer.Size;
      drawing_tools::fill_closed_path(dl, c.path, IM_COL32(255, 0, 0, 24));
      ImDrawList only(dl->_Data);
      for (int i = from; i < dl->IdxBuffer.Size; ++i) only.IdxBuffer.push_back(dl->IdxBuffer[i]);
      only.VtxBuffer = dl->VtxBuffer;
      for (const Probe& p : c.probes) EXPECT_EQ(covered(only, p.at), p.times) << p.at.x << "," << p.at.y;
    });
  }
}

TEST(DrawingRender, CyclicLinesPaintOnlyCyclesInThePane) {
  ::korvane::testing::HeadlessGui gui(ImVec2(900, 700));
  const Series series;
  const ChartViewport v = zoom(8, 80, 120);
  const RenderInputs in{kPane, v, series.cols()};
  const Shape few = CyclicLines{ShapeId::v4(), 10, 20, 3, {}};
  const Shape huge = CyclicLines{ShapeId::v4(), 10, 20, 4294967295u, {}};
  int a = 0, b = 0;
  gui.frame([&](ImDrawList* dl) {
    int v0 = dl->VtxBuffer.Size;
    render_drawing(dl, few, in, false, false, false);
    a = dl->VtxBuffer.Size - v0;
    v0 = dl->VtxBuffer.Size;
    render_drawing(dl, huge, in, false, false, false);
    b = dl->VtxBuffer.Size - v0;
  });
  EXPECT_GT(a, 0);
  EXPECT_LE(b, a * 3);  // about 100 visible bars / 20 per cycle: a handful of lines
}

// The two zooms every kind is painted at: wide bars over a narrow price range, and narrow bars
// over a wide one.
ChartViewport kind_zoom(int z) { return z == 0 ? zoom(8, 80, 120) : zoom(3, 60, 140); }

// Vertices each kind paints unselected, placed by `place`, at kind_zoom(0) and kind_zoom(1).
// Recorded from the reviewed picture of every kind (DrawingKindsPicture below writes it); when
// a row changes, look at the picture again before taking the new numbers.
constexpr int kPinnedVertices[85][2] = {
    {8, 8},        // tool 1
    {8, 8},        // tool 2
    {8, 8},        // tool 3
    {28, 28},      // tool 4
    {8, 8},        // tool 5
    {20, 20},      // tool 6
    {16, 16},      // tool 7
    {216, 216},    // tool 8
    {44, 44},      // tool 9
    {20, 20},      // tool 10
    {20, 20},      // tool 11
    {16, 16},      // tool 12
    {24, 24},      // tool 13
    {328, 328},    // tool 14
    {92, 112},     // tool 15
    {108, 128},    // tool 16
    {56, 56},      // tool 17
    {1536, 1536},  // tool 18
    {16, 16},      // tool 19
    {1792, 1792},  // tool 20
    {1024, 1024},  // tool 21
    {32, 32},      // tool 22
    {64, 64},      // tool 23
    {96, 116},     // tool 24
    {1536, 1536},  // tool 25
    {32, 32},      // tool 26
    {32, 32},      // tool 27
    {32, 32},      // tool 28
    {72, 72},      // tool 29
    {64, 64},      // tool 30
    {20, 20},      // tool 31
    {28, 28},      // tool 32
    {20, 20},      // tool 33
    {40, 40},      // tool 34
    {384, 384},    // tool 35
    {24, 24},      // tool 36
    {16, 16},      // tool 37
    {132, 132},    // tool 38
    {256, 256},    // tool 39
    {112, 112},    // tool 40
    {38, 38},      // tool 41
    {16, 16},      // tool 42
    {112, 112},    // tool 43
    {112, 112},    // tool 44
    {24, 24},      // tool 45
    {120, 120},    // tool 46
    {12, 12},      // tool 47
    {12, 12},      // tool 48
    {12, 12},      // tool 49
    {12, 12},      // tool 50
    {28, 28},      // tool 51
    {4, 4},        // tool 52
    {80, 80},      // tool 53
    {96, 96},      // tool 54
    {128, 128},    // tool 55
    {128, 128},    // tool 56
    {146, 98},     // tool 57
    {260, 260},    // tool 58
    {72, 56},      // tool 59
    {48, 48},      // tool 60
    {780, 780},    // tool 61
    {480, 480},    // tool 62
    {36, 36},      // tool 63
    {40, 40},      // tool 64
    {52, 52},      // tool 65
    {180, 180},    // tool 66
    {24, 24},      // tool 67
    {236, 236},    // tool 68
    {1206, 886},   // tool 69
    {1206, 886},   // tool 70
    {704, 384},    // tool 71
    {764, 444},    // tool 72
    {1214, 894},   // tool 73
    {1214, 894},   // tool 74
    {84, 84},      // tool 75
    {32, 32},      // tool 76
    {84, 84},      // tool 77
    {72, 72},      // tool 78
    {72, 72},      // tool 79
    {16, 16},      // tool 80
    {20, 20},      // tool 81
    {12, 12},      // tool 82
    {96, 96},      // tool 83
    {36, 36},      // tool 84
    {32, 32},      // tool 85
};

TEST(DrawingRender, EveryKindPaintsItsPinnedVertexCount) {
  ::korvane::testing::HeadlessGui gui(ImVec2(900, 700));
  const Series series;
  int got[85][2] = {};
  for (int z = 0; z < 2; ++z) {
    const ChartViewport v = kind_zoom(z);
    const RenderInputs in{kPane, v, series.cols()};
    for (DrawingTool tool = 1; tool < kToolCount; ++tool) {
      const Shape shape = place(tool, v);
      gui.frame([&](ImDrawList* dl) {
        const int v0 = dl->VtxBuffer.Size;
        render_drawing(dl, shape, in, false, false, false);
        got[tool - 1][z] = dl->VtxBuffer.Size - v0;
      });
    }
  }
  std::ostringstream table;
  bool same = true;
  for (int k = 0; k < 85; ++k) {
    table << "    {" << got[k][0] << ", " << got[k][1] << "},  // tool " << k + 1 << "\n";
    for (int z = 0; z < 2; ++z) {
      EXPECT_EQ(got[k][z], kPinnedVertices[k][z]) << "tool " << k + 1 << " at zoom " << z;
      same = same && got[k][z] == kPinnedVertices[k][z];
    }
  }
  if (!same) ADD_FAILURE() << "painted now:\n" << table.str();
}

// Every kind at both zooms on a real GL surface, each pane shrunk to half size into a cell of a
// page of twelve: the pictures the pinned counts were reviewed from (kept in the test's
// temporary folder, or in $KORVANE_DRAWINGS_PICTURE_DIR). Every cell must show something.
struct KindsPicture final : shell::Application {
  int zoom_index = 0, page = 0;
  shell::Image pixels;
  static constexpr float kScale = 0.5f, kCellW = 410, kCellH = 310;
  static constexpr int kColumns = 4, kPerPage = 12;
  static ImVec2 cell_origin(int slot) { return ImVec2(8 + (slot % kColumns) * kCellW, 8 + (slot / kColumns) * kCellH); }

  void setup_context(ImGuiContext* gui) override { ui::init_fonts(gui, korvane::testing::test_font_cache_dir()); }
  void update(shell::FrameContext& frame) override {
    const Series series;
    const ChartViewport v = kind_zoom(zoom_index);
    const RenderInputs in{kPane, v, series.cols()};
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("kinds", nullptr, ImGuiWindowFlags_NoDecoration);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int slot = 0; slot < kPerPage; ++slot) {
      const int tool = page * kPerPage + slot + 1;
      if (tool >= kToolCount) break;
      const ImVec2 o = cell_origin(slot);
      const ImVec4 cell(o.x, o.y, o.x + (kPane.max_x - kPane.min_x) * kScale,
                        o.y + (kPane.max_y - kPane.min_y) * kScale);
      const Shape shape = place(static_cast<DrawingTool>(tool), v);
      const int c0 = dl->CmdBuffer.Size - 1;
      const int first_cmd = dl->CmdBuffer[c0].ElemCount > 0 ? c0 + 1 : c0;
      const int v0 = dl->VtxBuffer.Size;
      dl->PushClipRect(ImVec2(kPane.min_x, kPane.min_y), ImVec2(kPane.max_x, kPane.max_y), true);
      render_drawing(dl, shape, in, false, false, false);
      dl->PopClipRect();
      for (int i = v0; i < dl->VtxBuffer.Size; ++i) {
        ImVec2& p = dl->VtxBuffer[i].pos;
        p = ImVec2(o.x + (p.x - kPane.min_x) * kScale, o.y + (p.y - kPane.min_y) * kScale);
      }
      for (int c = first_cmd; c < dl->CmdBuffer.Size - 1; ++c) dl->CmdBuffer[c].ClipRect = cell;
      dl->AddRect(ImVec2(cell.x - 1, cell.y - 1), ImVec2(cell.z + 1, cell.w + 1), IM_COL32(70, 70, 70, 255));
      const std::string label = std::to_string(tool) + " " + std::string(shape_kind_name(shape_kind(shape)));
      dl->AddText(ImVec2(cell.x + 4, cell.w - 18), IM_COL32(150, 150, 150, 255), label.c_str());
    }
    ImGui::End();
    frame.read_back("", [this](const shell::Image& i) { pixels = i; });
  }
  bool persist_gui_memory() const override { return false; }
};

TEST(DrawingKindsPicture, EveryKindShowsInItsCellAtBothZooms) {
  if (!::korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  shell::WindowOptions options;
  options.title = "Drawing kinds";
  options.inner_size = {1660, 950};
  auto opened = shell::Shell::open("korvane-drawing-kinds", options);
  ASSERT_TRUE(opened) << opened.error();
  auto owned = std::make_unique<KindsPicture>();
  KindsPicture& probe = *owned;
  (*opened)->adopt(std::move(owned));
  // The pictures are kept where KORVANE_DRAWINGS_PICTURE_DIR names; else in a folder of this
  // test's that goes when it ends.
  const char* dir = std::getenv("KORVANE_DRAWINGS_PICTURE_DIR");
  struct RemovedAtEnd {
    std::filesystem::path path;
    ~RemovedAtEnd() {
      if (!path.empty()) std::filesystem::remove_all(path);
    }
  } own;
  if (dir == nullptr)
    own.path = std::filesystem::path(::testing::TempDir()) / ("korvane_drawing_kinds_" + std::to_string(::getpid()));
  const std::filesystem::path folder(dir != nullptr ? std::filesystem::path(dir) : own.path);
  std::filesystem::create_directories(folder);
  for (int z = 0; z < 2; ++z) {
    for (int page = 0; page * KindsPicture::kPerPage + 1 < kToolCount; ++page) {
      probe.zoom_index = z;
      probe.page = page;
      for (int i = 0; i < 3; ++i) ASSERT_TRUE((*opened)->step());
      ASSERT_EQ(probe.pixels.width, 1660u);
      const auto bg = probe.pixels.pixel(1650, 940);
      for (int slot = 0; slot < KindsPicture::kPerPage; ++slot) {
        const int tool = page * KindsPicture::kPerPage + slot + 1;
        if (tool >= kToolCount) break;
        const ImVec2 o = KindsPicture::cell_origin(slot);
        int drawn = 0;
        // The cell above its caption.
        for (int y = static_cast<int>(o.y) + 1; y < static_cast<int>(o.y + 278); ++y)
          for (int x = static_cast<int>(o.x) + 1; x < static_cast<int>(o.x + 398); ++x) {
            const auto p = probe.pixels.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            drawn += std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 24;
          }
        EXPECT_GT(drawn, 0) << "tool " << tool << " at zoom " << z;
      }
      const auto file =
          folder / ("drawing-kinds-zoom" + std::to_string(z) + "-page" + std::to_string(page + 1) + ".png");
      EXPECT_TRUE(ui::write_png(file, probe.pixels)) << file;
    }
  }
}

// A tint takes the colour's red, green and blue premultiplied by its own alpha, as a fill does.
TEST(DrawingRender, TintsOfTranslucentColoursArePremultiplied) {
  const struct {
    std::uint32_t colour;
    int alpha;
    std::uint32_t tint;
  } cases[] = {
      {IM_COL32(200, 100, 50, 255), 18, IM_COL32(200, 100, 50, 18)},
      {IM_COL32(200, 100, 50, 128), 18, IM_COL32(100, 50, 25, 18)},
      {IM_COL32(255, 255, 255, 0), 64, IM_COL32(0, 0, 0, 64)},
      {IM_COL32(10, 20, 30, 255), 300, IM_COL32(10, 20, 30, 255)},
  };
  for (const auto& c : cases) EXPECT_EQ(with_alpha(c.colour, c.alpha), c.tint) << std::hex << c.colour;
}

}  // namespace
}  // namespace korvane::chart::drawing_tools
