#include "korvane-app/chart/drawing_tools/paint_cache.h"

#include <imgui.h>

#include "korvane-app/drawing/shape_text.h"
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
  kit::SipHasher13 text_hash;
  SipHashSink sink(text_hash);
  (void)sink.write("[");
  bool from_series = false;
  for (std::size_t i = 0; i < st.shapes.size(); ++i) {
    if (i) (void)sink.write(",");
    (void)serialize_shape(st.shapes[i], sink);
    from_series = from_series || paints_from_series(st.shapes[i]);
  }
  (void)sink.write("]");
  kit::SipHasher13 h;
  h.write_u64(text_hash.finish());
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
  if (key == cache.key && !cache.indices.empty()) {
    dl->PrimReserve(static_cast<int>(cache.indices.size()), static_cast<int>(cache.vertices.size()));
    const unsigned base = dl->_VtxCurrentIdx;
    for (const CachedVertex& c : cache.vertices) dl->PrimWriteVtx(ImVec2(c.x, c.y), ImVec2(c.u, c.v), c.col);
    for (std::uint32_t i : cache.indices) dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    return true;
  }
  const int vtx0 = dl->VtxBuffer.Size, idx0 = dl->IdxBuffer.Size, cmd0 = dl->CmdBuffer.Size;
  const unsigned base0 = dl->_VtxCurrentIdx;
  const unsigned offset0 = dl->_CmdHeader.VtxOffset;
  render_drawings(dl, st.shapes, in, st.selected, st.hovered, st.locked_ids, st.hidden_ids);
  cache.vertices.clear();
  cache.indices.clear();
  cache.key = key;
  // A new draw command (a vertex offset change) mid-way would break the relative indices.
  if (dl->CmdBuffer.Size != cmd0 || dl->_CmdHeader.VtxOffset != offset0) return false;
  cache.vertices.reserve(static_cast<std::size_t>(dl->VtxBuffer.Size - vtx0));
  for (int i = vtx0; i < dl->VtxBuffer.Size; ++i) {
    const ImDrawVert& v = dl->VtxBuffer[i];
    cache.vertices.push_back({v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.col});
  }
  cache.indices.reserve(static_cast<std::size_t>(dl->IdxBuffer.Size - idx0));
  for (int i = idx0; i < dl->IdxBuffer.Size; ++i) cache.indices.push_back(dl->IdxBuffer[i] - base0);
  return false;
}

}  // namespace korvane::chart::drawing_tools
