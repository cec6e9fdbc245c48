#include "korvane-app/chart/drawing_tools/linked_drawings.h"

#include <functional>

#include "korvane-app/chart/drawing_tools/drawing_layer.h"
#include "korvane-app/drawing/anchor_times.h"

namespace korvane::chart::drawing_tools {

using namespace drawing;

namespace {

// Order-free: the sets have no order of their own.
std::uint64_t linked_id_set_digest(const std::unordered_set<ShapeId>& ids) {
  std::uint64_t sum = ids.size();
  for (const ShapeId& id : ids) sum += (std::hash<ShapeId>{}(id) | 1u) * 0x9E3779B97F4A7C15ull;
  return sum;
}

const std::vector<std::uint32_t>* linked_group_list(const LinkedDrawingsContext& ctx, std::uint8_t group) {
  if (ctx.groups == nullptr || group < 1 || group > ctx.groups->size()) return nullptr;
  return &(*ctx.groups)[group - 1];
}

// A series with a hole cannot carry moments (see series_has_hole): the drawings then keep their
// times and are re-anchored when the chart's real series arrives.
std::span<const std::int64_t> linked_series_times(const market::CandleSeries* s) {
  if (s == nullptr || series_has_hole(s->time)) return {};
  return s->time;
}

// The drawings with their moments: taken afresh from the series, or the recorded ones while the
// series cannot carry them.
DrawingSnapshot linked_snapshot(const DrawingState& st, const market::CandleSeries* s) {
  const std::span<const std::int64_t> times = linked_series_times(s);
  return times.empty() ? drawing_snapshot_from_state(st) : build_drawing_snapshot(st, times).first;
}

}  // namespace

std::uint64_t drawings_sync_digest(const DrawingState& st) {
  std::uint64_t h = st.revision * 0xD6E8FEB86659FD93ull;
  h ^= linked_id_set_digest(st.locked_ids);
  h = (h << 7 | h >> 57) ^ linked_id_set_digest(st.hidden_ids);
  return h;
}

LinkedDrawingsStart linked_drawings_frame_start(const ChartWindowState& w, std::uint32_t chart_id,
                                                const LinkedDrawingsContext& ctx) {
  LinkedDrawingsStart out;
  out.digest = drawings_sync_digest(w.drawings);
  if (!w.view.pending_link_group || !*w.view.pending_link_group) return out;
  out.joining = **w.view.pending_link_group;
  // The same chart the panel takes the view from: the first other member, read before joining.
  const std::vector<std::uint32_t>* list = linked_group_list(ctx, *out.joining);
  if (list == nullptr) return out;
  for (std::uint32_t id : *list) {
    if (id == chart_id) continue;
    const ChartWindowState* other = ctx.find ? ctx.find(id) : nullptr;
    if (other == nullptr) break;
    const std::shared_ptr<const market::CandleSeries> series = ctx.series ? ctx.series(id) : nullptr;
    out.adopt = linked_snapshot(other->drawings, series.get());
    out.adopt_symbol = other->view.symbol;
    break;
  }
  return out;
}

std::size_t linked_drawings_frame_end(ChartWindowState& w, std::uint32_t chart_id, const LinkedDrawingsStart& start,
                                      const market::CandleSeries* own_series, const LinkedDrawingsContext& ctx) {
  const bool dirty = w.data.drawings_dirty;
  w.data.drawings_dirty = false;
  const bool joined = start.joining && w.view.link_group == start.joining && !w.view.pending_link_group;
  if (joined) {
    // Joining adopts the group's drawings whatever the options say, when the symbols match
    // (the panel has just taken the group's symbol). Nothing is sent back this frame.
    if (start.adopt && w.view.symbol == start.adopt_symbol) {
      load_drawing_snapshot_reanchored(w.drawings, *start.adopt, linked_series_times(own_series));
      w.drawing_ui.paint_cache = {};
      w.drawings_changed = true;
    }
    return 0;
  }
  if (!w.view.link_group || !w.view.sync_options.drawings) return 0;
  if (!dirty && drawings_sync_digest(w.drawings) == start.digest) return 0;
  const std::vector<std::uint32_t>* list = linked_group_list(ctx, *w.view.link_group);
  if (list == nullptr) return 0;
  std::optional<DrawingSnapshot> snapshot;
  std::size_t sent = 0;
  const std::vector<std::uint32_t> members = *list;  // a copy: a member may be closed meanwhile
  for (std::uint32_t id : members) {
    if (id == chart_id) continue;
    ChartWindowState* m = ctx.find ? ctx.find(id) : nullptr;
    // Bar indices mean nothing on another symbol's bars: drawings stay with their symbol.
    if (m == nullptr || m->view.symbol != w.view.symbol) continue;
    // A member whose symbol just changed still holds its previous symbol's drawings until it is
    // drawn and stores them away: loading into it now would file ours under that symbol.
    if (!m->drawing_ui.last_symbol.empty() && m->drawing_ui.last_symbol != m->view.symbol) continue;
    if (!snapshot) snapshot = linked_snapshot(w.drawings, own_series);
    const std::shared_ptr<const market::CandleSeries> series = ctx.series ? ctx.series(id) : nullptr;
    load_drawing_snapshot_reanchored(m->drawings, *snapshot, linked_series_times(series.get()));
    m->drawing_ui.paint_cache = {};
    m->drawings_changed = true;
    ++sent;
  }
  return sent;
}

}  // namespace korvane::chart::drawing_tools
