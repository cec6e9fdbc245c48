/*
 * Turns the embedded shader sources into linked programs and issues the draw calls of the grid,
 * candle, OHLC, line and volume passes. create_chart_pipelines joins each pass source with the
 * common one, compiles both stages and adds one vertex array. The draw functions go through
 * bind_layout, which redefines that shared array, so a draw does not depend on which pass ran
 * before. Framebuffer, viewport and blending are left to the caller.
 */
#include "korvane-renderer/passes/pipelines.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <initializer_list>
#include <string_view>

extern "C" {
#define KORVANE_SHADER(n)                          \
  extern const unsigned char korvane_shader_##n[]; \
  extern const unsigned long long korvane_shader_##n##_size;
KORVANE_SHADER(common)
KORVANE_SHADER(candle)
KORVANE_SHADER(volume)
KORVANE_SHADER(ohlc)
KORVANE_SHADER(line)
KORVANE_SHADER(grid)
KORVANE_SHADER(heatmap)
#undef KORVANE_SHADER
}

namespace korvane::renderer {

namespace {

std::string_view embedded(const unsigned char* bytes, unsigned long long size) {
  return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}
#define KORVANE_SOURCE(n) embedded(korvane_shader_##n, korvane_shader_##n##_size)

std::expected<gl::Program, std::string> build(std::string_view label, std::string_view source) {
  return gl::Program::build(label, shader_stage_source(source, true), shader_stage_source(source, false));
}

struct Attr {
  GLuint location;
  GLint components;
  std::size_t offset;
};

void bind_layout(const ChartPipelines& p, const gl::Program& prog, const gl::Buffer& b, GLsizei stride,
                 bool per_instance, std::initializer_list<Attr> attrs) {
  glUseProgram(prog.name());
  glBindVertexArray(p.vao.name());
  glBindBuffer(GL_ARRAY_BUFFER, b.name());
  // Locations 0 to 11 cover the widest layout, the candle's. Clearing them first stops a narrower
  // pass from keeping arrays that point into an earlier pass's buffer.
  for (GLuint i = 0; i < 12; ++i) glDisableVertexAttribArray(i);
  for (const Attr& a : attrs) {
    glEnableVertexAttribArray(a.location);
    glVertexAttribPointer(a.location, a.components, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(a.offset));
    // The divisor sticks to the vertex array, so it is written both ways: 1 moves on once per
    // record, 0 once per vertex.
    glVertexAttribDivisor(a.location, per_instance ? 1 : 0);
  }
}

// Consecutive single floats from location 0.
std::initializer_list<Attr> floats9 = {{0, 1, 0},  {1, 1, 4},  {2, 1, 8},  {3, 1, 12}, {4, 1, 16},
                                       {5, 1, 20}, {6, 1, 24}, {7, 1, 28}, {8, 1, 32}};

}  // namespace

std::string shader_stage_source(std::string_view pass_source, bool vertex) {
  // GLSL allows only comments and white space before the version directive, so it opens the text
  // and pass sources must not carry their own.
  std::string s = "#version 330 core\n";
  // Vertex helpers come before the pass; the default fragment stage after it, so that a pass
  // can define OWN_FRAGMENT first.
  if (vertex) {
    s += "#define VERTEX 1\n";
    s += KORVANE_SOURCE(common);
    s += "\n";
    s += pass_source;
  } else {
    s += "#define FRAGMENT 1\n";
    s += pass_source;
    s += "\n";
    s += KORVANE_SOURCE(common);
  }
  return s;
}

std::expected<ChartPipelines, std::string> create_chart_pipelines() {
  ChartPipelines p;
  struct Step {
    gl::Program* out;
    std::string_view label;
    std::string_view source;
  };
  for (const Step& s :
       {Step{&p.grid, "grid_shader", KORVANE_SOURCE(grid)}, Step{&p.candle, "candle_shader", KORVANE_SOURCE(candle)},
        Step{&p.heatmap, "heatmap_shader", KORVANE_SOURCE(heatmap)}, Step{&p.ohlc, "ohlc_shader", KORVANE_SOURCE(ohlc)},
        Step{&p.line, "line_shader", KORVANE_SOURCE(line)}, Step{&p.volume, "volume_shader", KORVANE_SOURCE(volume)}}) {
    auto prog = build(s.label, s.source);
    // The first failure ends the build; p's destructor frees the programs finished so far.
    if (!prog) return std::unexpected(prog.error());
    *s.out = std::move(*prog);
  }
  p.vao = gl::VertexArray::create();
  return p;
}

void set_chart_blend_state() {
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Alpha has its own source factor so that an opaque target stays opaque: source alpha 0.5 over 1
  // gives 0.5 + 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Here count is the number of vertices, two to a line; in the instanced passes it is the number of
// records.
void draw_grid_pass(const ChartPipelines& p, const gl::Buffer& b, std::uint32_t count) {
  bind_layout(p, p.grid, b, sizeof(GridVtx), false, {{0, 2, 0}, {1, 4, 8}});
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(count));
}

void draw_candle_pass(const ChartPipelines& p, const gl::Buffer& b, std::uint32_t count) {
  // Nine floats fill bytes 0 to 35, then come the body, border and wick colours of 16 bytes each.
  // The offsets must follow the field order of CandleVtx.
  bind_layout(p, p.candle, b, sizeof(CandleVtx), true,
              {{0, 1, 0},
               {1, 1, 4},
               {2, 1, 8},
               {3, 1, 12},
               {4, 1, 16},
               {5, 1, 20},
               {6, 1, 24},
               {7, 1, 28},
               {8, 1, 32},
               {9, 4, 36},
               {10, 4, 52},
               {11, 4, 68}});
  // All 36 vertices of an instance read the same record, so the vertex shader has to tell them
  // apart by vertex number.
  glDrawArraysInstanced(GL_TRIANGLES, 0, 36, static_cast<GLsizei>(count));
}

void draw_ohlc_pass(const ChartPipelines& p, const gl::Buffer& b, std::uint32_t count) {
  bind_layout(p, p.ohlc, b, sizeof(OhlcVtx), true, floats9);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 18, static_cast<GLsizei>(count));
}

void draw_line_pass(const ChartPipelines& p, const gl::Buffer& b, std::uint32_t count) {
  bind_layout(p, p.line, b, sizeof(LineVtx), true,
              {{0, 1, 0}, {1, 1, 4}, {2, 1, 8}, {3, 1, 12}, {4, 1, 16}, {5, 1, 20}, {6, 1, 24}, {7, 1, 28}});
  glDrawArraysInstanced(GL_TRIANGLES, 0, 12, static_cast<GLsizei>(count));
}

void draw_volume_pass(const ChartPipelines& p, const gl::Buffer& b, std::uint32_t count) {
  // The fill writes 0 to the last three of these eight floats.
  bind_layout(p, p.volume, b, sizeof(VolumeVtx), true,
              {{0, 1, 0}, {1, 1, 4}, {2, 1, 8}, {3, 1, 12}, {4, 1, 16}, {5, 1, 20}, {6, 1, 24}, {7, 1, 28}});
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(count));
}

}  // namespace korvane::renderer
