#pragma once
// Cached painting of a chart's committed drawings: the renderer's primitives are captured
// and re-emitted while nothing they depend on changed (drawings, selection, hover, lock and
// hide sets, view, pane, and the series for the kinds painted from it).

#include <cstdint>
#include <vector>

#include "korvane-app/chart/drawing_tools/renderer.h"
#include "korvane-app/drawing/drawing_state.h"

struct ImDrawList;

namespace korvane::chart::drawing_tools {

struct CachedVertex {
  float x, y, u, v;
  std::uint32_t col;
};

// A run of primitives that shared one vertex offset of the painter (16-bit indices).
struct CachedSegment {
  std::vector<CachedVertex> vertices;
  std::vector<std::uint32_t> indices;  // relative to the segment's first vertex
};

struct DrawingPaintCache {
  std::vector<CachedSegment> segments;
  std::uint64_t key = 0;  // 0: nothing cached
};

// The key of everything the painted result depends on; never 0. `series_change` is the
// series' change counter (only counted when a drawing paints from the series).
std::uint64_t drawing_paint_key(const drawing::DrawingState& st, const RenderInputs& in, std::uint64_t series_change);

// Paints the drawings, reusing last frame's primitives when the key is unchanged. Returns
// whether the cache was reused.
bool render_drawings_cached(ImDrawList* dl, DrawingPaintCache& cache, const drawing::DrawingState& st,
                            const RenderInputs& in, std::uint64_t series_change);

}  // namespace korvane::chart::drawing_tools
