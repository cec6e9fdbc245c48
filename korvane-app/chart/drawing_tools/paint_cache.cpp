#include "korvane-app/chart/drawing_tools/paint_cache.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "korvane-core/kit/siphash.h"

namespace korvane::chart::drawing_tools {

using namespace drawing;

namespace {

void hash_id(kit::SipHasher13& h, const std::optional<ShapeId>& id) {
  if (!id) {
    h.write_u64(0);
    return;
  }
  h.write_u64(1);
  h.write_len(16);
  h.write(id->bytes.data(), 16);
}

void hash_ids(kit::SipHasher13& h, const IdSet& ids) {
  h.write_len(ids.size());
  for (const ShapeId& id : ids) {
    h.write_len(16);
    h.write(id.bytes.data(), 16);
  }
}

bool paints_from_series(const Shape& s) {
  return std::holds_alternative<RegressionChannel>(s) || std::holds_alternative<BarsPattern>(s);
}

}  // namespace

std::uint64_t drawing_paint_key(const DrawingState& st, const RenderInputs& in, std::uint64_t series_change) {
  // The revision stands for the drawings' content; the list's address and length also catch
  // a wholesale replacement of the list.
  bool from_series = false;
  for (const Shape& s : st.shapes) from_series = from_series || paints_from_series(s);
  kit::SipHasher13 h;
  h.write_u64(st.revision);
  h.write_u64(st.shapes.size());
  h.write_u64(reinterpret_cast<std::uintptr_t>(st.shapes.data()));
  hash_id(h, st.selected);
  hash_id(h, st.hovered);
  hash_ids(h, st.locked_ids);
  hash_ids(h, st.hidden_ids);
  const ChartViewport& v = in.viewport;
  h.write_u64(v.first_index);
  h.write_u64(v.visible_count);
  h.write_u64(v.total);
  for (float f : {v.bar_spacing, v.price_min, v.price_max, v.width, v.height, v.volume_fraction}) h.write_f32(f);
  h.write_bool(v.volume_overlay);
  h.write_f64(static_cast<double>(v.first_index) + v.frac_offset);
  const PaneRect& r = in.pane;
  for (float f : {r.min_x, r.min_y, r.max_x - r.min_x, r.max_y - r.min_y}) h.write_f32(f);
  h.write_f64(in.price_step.value_or(0.0));  // price labels follow the instrument's step
  // Regression channels and bar patterns follow the forming bar.
  if (from_series) {
    h.write_u64(series_change);
    h.write_u64(in.series.rows());
  }
  const std::uint64_t key = h.finish();
  return key == 0 ? 1 : key;
}

bool render_drawings_cached(ImDrawList* dl, DrawingPaintCache& cache, const DrawingState& st, const RenderInputs& in,
                            std::uint64_t series_change) {
  const std::uint64_t key = drawing_paint_key(st, in, series_change);
  // An empty paint is cached too: a chart without drawings reuses it.
  if (key == cache.key) {
    for (const CachedSegment& seg : cache.segments) {
      dl->PrimReserve(static_cast<int>(seg.indices.size()), static_cast<int>(seg.vertices.size()));
      const unsigned base = dl->_VtxCurrentIdx;  // read after the reserve: it may start a new offset
      for (const CachedVertex& c : seg.vertices) dl->PrimWriteVtx(ImVec2(c.x, c.y), ImVec2(c.u, c.v), c.col);
      for (std::uint32_t i : seg.indices) dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    }
    return true;
  }
  const int idx0 = dl->IdxBuffer.Size;
  render_drawings(dl, st.shapes, in, st.selected, st.hovered, st.locked_ids, st.hidden_ids);
  cache.segments.clear();
  cache.key = key;
  // Walk the new indices command by command; a change of vertex offset starts a new segment.
  int cmd = 0;
  std::optional<unsigned> offset;
  std::vector<unsigned> absolute;
  auto flush = [&] {
    if (absolute.empty()) return;
    const auto [lo, hi] = std::minmax_element(absolute.begin(), absolute.end());
    CachedSegment seg;
    for (unsigned v = *lo; v <= *hi; ++v) {
      const ImDrawVert& d = dl->VtxBuffer[static_cast<int>(v)];
      seg.vertices.push_back({d.pos.x, d.pos.y, d.uv.x, d.uv.y, d.col});
    }
    for (unsigned a : absolute) seg.indices.push_back(a - *lo);
    cache.segments.push_back(std::move(seg));
    absolute.clear();
  };
  for (int k = idx0; k < dl->IdxBuffer.Size; ++k) {
    while (cmd < dl->CmdBuffer.Size &&
           static_cast<int>(dl->CmdBuffer[cmd].IdxOffset + dl->CmdBuffer[cmd].ElemCount) <= k)
      ++cmd;
    if (cmd >= dl->CmdBuffer.Size) break;
    const unsigned vo = dl->CmdBuffer[cmd].VtxOffset;
    if (offset && *offset != vo) flush();
    offset = vo;
    absolute.push_back(vo + dl->IdxBuffer[k]);
  }
  flush();
  return false;
}

}  // namespace korvane::chart::drawing_tools
