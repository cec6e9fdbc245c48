// The six chart programs (grid, candle, heatmap, OHLC, line, volume), built once per GL
// context from the embedded GLSL 330 sources, with the scratch record lists of the fills.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "korvane-renderer/gl/gl_objects.h"
#include "korvane-renderer/passes/records.h"

namespace korvane::renderer {

struct ChartPipelines {
  gl::Program grid, candle, heatmap, ohlc, line, volume;
  gl::VertexArray vao;  // attribute layouts are set per draw
  // Scratch lists refilled by each bake; their capacity survives between bakes.
  std::vector<CandleVtx> candle_scratch;
  std::vector<VolumeVtx> volume_scratch;
  std::vector<OhlcVtx> ohlc_scratch;
  std::vector<LineVtx> line_scratch;
  std::vector<GridVtx> grid_scratch;
};

// Builds every program (the GL context must be current). The error names the failing shader.
std::expected<ChartPipelines, std::string> create_chart_pipelines();

// The text a pass is compiled from: version line, stage define, shared helpers, pass source.
std::string shader_stage_source(std::string_view pass_source, bool vertex);

// Draw calls into the bound framebuffer; each binds the pass's program and layout.
void draw_grid_pass(const ChartPipelines& p, const gl::Buffer& b, std::uint32_t count);
void draw_candle_pass(const ChartPipelines& p, const gl::Buffer& b, std::uint32_t count);
void draw_ohlc_pass(const ChartPipelines& p, const gl::Buffer& b, std::uint32_t count);
void draw_line_pass(const ChartPipelines& p, const gl::Buffer& b, std::uint32_t count);
void draw_volume_pass(const ChartPipelines& p, const gl::Buffer& b, std::uint32_t count);

// The blending of every chart pass: colour src*a + dst*(1-a), alpha src + dst*(1-a).
void set_chart_blend_state();

}  // namespace korvane::renderer
