/*
 * Maps the x coordinates of drawings between candle indexes and epoch times, interpolating inside
 * the series and extending the edge spacing beyond it. Recording, re-anchoring and snapshot
 * building all visit a shape through walk_anchors, so the k-th stored time belongs to the k-th
 * anchor visited, and a changed visiting order would misread lists already stored. Times have to
 * be recorded against the series the indexes refer to, before re-anchoring runs with another one.
 */
#include "korvane-app/drawing/anchor_times.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "korvane-app/drawing/shape_text.h"
#include "korvane-core/kit/number_text.h"

namespace korvane::drawing {
namespace {

// Spacing assumed when the series has a single candle and so shows no interval of its own.
constexpr double kOneMinuteMs = 60000.0;

// Writes a derived extent back; true when that changed it (NaN stays NaN unchanged).
template <class T>
bool write_derived(T& field, T value) {
  // NaN never equals itself, so without the second test a NaN extent would count as changed on
  // every walk.
  if (field == value || (std::isnan(field) && std::isnan(value))) return false;
  field = value;
  return true;
}

// Walks a drawing's anchors: f(double& x) per anchor, derived anchors included, then writes the
// derived extents back from the anchors as they are afterwards. True when an extent changed.
template <class F>
bool walk_anchors(Shape& shape, F&& f) {
  if (auto* g = std::get_if<GannFan>(&shape)) {
    // The second anchor lies 8 candles right of the origin and 8 * scale above it. The height is
    // kept while the run may change: with scale 2 the height is 16, and a run that becomes 16
    // candles gives scale 1. The run is at least 1, which avoids a division by zero.
    double dx = g->origin.candle_idx + 8.0;
    const float derived_price = g->origin.price + 8.0f * g->scale;
    f(g->origin.candle_idx);
    f(dx);
    const float run = static_cast<float>(std::max(std::fabs(dx - g->origin.candle_idx), 1.0));
    return write_derived(g->scale, std::max(std::fabs(derived_price - g->origin.price) / run, 0.0001f));
  }
  if (auto* g = std::get_if<GannSquare>(&shape)) {
    double dx = g->origin.candle_idx + g->size;
    const float derived_price = g->origin.price - g->size;
    f(g->origin.candle_idx);
    f(dx);
    const float a = std::fabs(derived_price - g->origin.price);
    const float b = static_cast<float>(std::fabs(dx - g->origin.candle_idx));
    // One size serves both axes, so the larger side wins: size 10 whose anchors end up 20 candles
    // apart becomes 20, but 5 apart stays 10, because the price side did not move. A NaN side
    // gives way to the other, and if both are NaN the comparison below fails and the minimum is
    // taken.
    float size = std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
    return write_derived(g->size, size >= 0.0001f ? size : 0.0001f);
  }
  if (auto* e = std::get_if<Ellipse>(&shape)) {
    double dx = e->center.candle_idx + e->rx;
    const float derived_price = e->center.price + e->ry;
    f(e->center.candle_idx);
    f(dx);
    // Both radii are written before they are combined; a direct || of the two calls would skip ry
    // whenever rx changed.
    const bool rx = write_derived(e->rx, std::fabs(dx - e->center.candle_idx));
    const bool ry = write_derived(e->ry, std::fabs(derived_price - e->center.price));
    return rx || ry;
  }
  if (auto* c = std::get_if<CyclicLines>(&shape)) {
    double dx = c->start + c->period;
    f(c->start);
    f(dx);
    // The minimum applies even when f moves nothing: a period of 0.4 comes back as 1 and counts as
    // changed.
    return write_derived(c->period, std::max(std::fabs(dx - c->start), 1.0));
  }
  // Four visits per position: t1, t2, then t1 twice more through copies whose results are dropped.
  // The stored list therefore has four entries, and the copies keep that length without moving the
  // shape.
  auto position = [&](auto& p) {
    double a = p.t1, b = p.t1;
    f(p.t1);
    f(p.t2);
    f(a);
    f(b);
    return false;
  };
  if (auto* p = std::get_if<LongPosition>(&shape)) return position(*p);
  if (auto* p = std::get_if<ShortPosition>(&shape)) return position(*p);
  for_each_shape_x(shape, f);
  return false;
}

std::vector<double> anchor_times_of(Shape& shape, std::span<const std::int64_t> times, bool& changed) {
  std::vector<double> out;
  // The walk stands left of || so that it always runs; the other way round, the lists of all
  // shapes after the first changed one would stay empty.
  changed = walk_anchors(shape, [&](double& x) { out.push_back(candle_index_to_time(x, times)); }) || changed;
  return out;
}

// An id's bytes as two big-endian words: their order is the byte order, which is the order of
// the lower-case hex text, so ids sort without building their texts.
std::pair<std::uint64_t, std::uint64_t> id_order_key(const ShapeId& id) {
  std::uint64_t hi = 0, lo = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    hi = hi << 8 | id.bytes[i];
    lo = lo << 8 | id.bytes[8 + i];
  }
  return {hi, lo};
}

std::vector<ShapeId> sorted_ids(const std::unordered_set<ShapeId>& ids) {
  std::vector<ShapeId> out(ids.begin(), ids.end());
  std::sort(out.begin(), out.end(),
            [](const ShapeId& a, const ShapeId& b) { return id_order_key(a) < id_order_key(b); });
  return out;
}

void sort_pairs(std::vector<ShapeTimestamps>& pairs) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return id_order_key(a.first) < id_order_key(b.first); });
}

void append_id_array(std::string& out, const std::vector<ShapeId>& ids) {
  out += '[';
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += '"';
    out += ids[i].to_string();
    out += '"';
  }
  out += ']';
}

}  // namespace

// With times 1000, 2000, 4000: x = 1.5 gives 3000, x = -0.5 gives 500 by the first interval, and x
// = 3 gives 6000 by the last one. An empty series gives 0.
double candle_index_to_time(double x, std::span<const std::int64_t> times) {
  const std::size_t n = times.size();
  if (n == 0) return 0.0;
  // NaN would fail both range tests below and reach the conversion to an unsigned index, which is
  // undefined for it.
  if (std::isnan(x)) return x;
  auto t = [&](std::size_t i) { return static_cast<double>(times[i]); };
  if (x < 0.0) return t(0) + x * (n == 1 ? kOneMinuteMs : t(1) - t(0));
  if (x >= static_cast<double>(n - 1))
    return t(n - 1) + (x - static_cast<double>(n - 1)) * (n == 1 ? kOneMinuteMs : t(n - 1) - t(n - 2));
  // Here x is below n - 1, so i + 1 is still a valid candle.
  const std::size_t i = static_cast<std::size_t>(std::floor(x));
  const double f = x - static_cast<double>(i);
  return t(i + 1) * f + (1.0 - f) * t(i);
}

// The inverse of candle_index_to_time, for times in ascending order. With times 1000, 2000, 4000,
// a time of 3000 gives 1.5. Where the edge interval is zero, the edge candle's index is returned
// instead of dividing by it.
double time_to_candle_index(double tm, std::span<const std::int64_t> times) {
  const std::size_t n = times.size();
  if (n == 0) return 0.0;
  auto t = [&](std::size_t i) { return static_cast<double>(times[i]); };
  if (tm < t(0)) {
    const double s = n == 1 ? kOneMinuteMs : t(1) - t(0);
    return s == 0.0 ? 0.0 : (tm - t(0)) / s;
  }
  if (tm > t(n - 1)) {
    const double s = n == 1 ? kOneMinuteMs : t(n - 1) - t(n - 2);
    return s == 0.0 ? static_cast<double>(n - 1) : static_cast<double>(n - 1) + (tm - t(n - 1)) / s;
  }
  // Finds the last candle whose time is not after tm; among equal times that is the last of them.
  // For 3000 in 1000, 2000, 4000 the base moves to 1 and stays there, as 4000 is later.
  std::size_t base = 0, size = n;
  while (size > 1) {
    const std::size_t half = size / 2;
    if (!(t(base + half) > tm)) base += half;
    size -= half;
  }
  if (t(base) == tm) return static_cast<double>(base);
  const std::size_t i = base + 1;
  // With ascending times only a NaN tm gets to i == n: no comparison with it holds, so the search
  // runs to the last candle and that index is returned.
  if (i >= n || t(i) == t(i - 1)) return static_cast<double>(i - 1);
  return static_cast<double>(i - 1) + (tm - t(i - 1)) / (t(i) - t(i - 1));
}

// Without candles the times kept earlier stay as they are, ready for a later re-anchoring.
void record_drawing_timestamps(DrawingState& state, std::span<const std::int64_t> times) {
  if (times.empty() || state.shapes.empty()) return;
  // Recording writes derived extents back (a fan's scale, a square's size, radii, a period):
  // a drawing so changed must be painted and sent again.
  bool changed = false, retimed = false;
  for (Shape& shape : state.shapes) {
    std::vector<double> list = anchor_times_of(shape, times, changed);
    if (list.empty()) continue;
    std::vector<double>& kept = state.shape_timestamps[shape_id(shape)];
    // Bit for bit: a time not known (NaN) that stays unknown is no change.
    if (kept.size() != list.size() || std::memcmp(kept.data(), list.data(), list.size() * sizeof(double)) != 0) {
      kept = std::move(list);
      retimed = true;
    }
  }
  if (changed)
    mark_drawings_changed(state);
  else if (retimed)
    mark_anchor_times_changed(state);
}

void reanchor_drawings_from_timestamps(DrawingState& state, std::span<const std::int64_t> times) {
  if (times.empty()) return;
  bool moved = false;
  for (Shape& shape : state.shapes) {
    // A lookup that inserts nothing: a shape without recorded times keeps its position and gains
    // no empty entry.
    auto it = state.shape_timestamps.find(shape_id(shape));
    if (it == state.shape_timestamps.end()) continue;
    const std::vector<double>& entry = it->second;
    std::size_t k = 0;
    const bool extent = walk_anchors(shape, [&](double& x) {
      // Skips zero, negative and NaN times as well as anchors beyond the end of the list; those
      // keep their x. Zero is what build_drawing_snapshot stores when it has no candles.
      if (k < entry.size() && entry[k] > 0.0) {
        const double next = time_to_candle_index(entry[k], times);
        moved = moved || next != x;
        x = next;
      }
      // Counts skipped anchors too, otherwise the following ones would take their neighbour's
      // time.
      ++k;
    });
    moved = moved || extent;
  }
  // A forming bar moves no anchor: the painted drawings stay valid.
  if (moved) mark_drawings_changed(state);
}

std::vector<ShapeTimestamps> shape_timestamps_sorted(const DrawingState& state) {
  // Keys are unique, so the entries are ordered once and each list copied once into its place.
  using Item = decltype(state.shape_timestamps)::value_type;
  using Entry = std::pair<std::pair<std::uint64_t, std::uint64_t>, const Item*>;
  std::vector<Entry> order;
  order.reserve(state.shape_timestamps.size());
  // Points into the map, which is not modified before the lists are copied out below.
  for (const Item& item : state.shape_timestamps) order.emplace_back(id_order_key(item.first), &item);
  std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
  std::vector<ShapeTimestamps> out;
  out.reserve(order.size());
  for (const Entry& e : order) out.emplace_back(e.second->first, e.second->second);
  return out;
}

// Takes the anchor times as last recorded; it does not compute them from the current positions.
DrawingSnapshot drawing_snapshot_from_state(const DrawingState& state) {
  DrawingSnapshot out;
  out.shapes = state.shapes;
  out.locked_ids = sorted_ids(state.locked_ids);
  out.hidden_ids = sorted_ids(state.hidden_ids);
  out.shape_timestamps = shape_timestamps_sorted(state);
  return out;
}

DrawingsPerSymbol store_on_load(DrawingsPerSymbol saved, std::string_view symbol, const DrawingState& current) {
  // A saved store wins: the snapshot, a copy of every drawing, is only taken when it is used.
  if (!saved.empty()) return saved;
  DrawingsPerSymbol out;
  if (DrawingSnapshot snapshot = drawing_snapshot_from_state(current); !snapshot.empty())
    out.put(symbol, std::move(snapshot));
  return out;
}

std::pair<DrawingSnapshot, std::string> build_drawing_snapshot(const DrawingState& state,
                                                               std::span<const std::int64_t> times) {
  DrawingSnapshot snap;
  snap.shapes = state.shapes;
  snap.locked_ids = sorted_ids(state.locked_ids);
  snap.hidden_ids = sorted_ids(state.hidden_ids);
  for (const Shape& s : state.shapes) {
    // walk_anchors writes extents back, so it works on a copy: the state stays untouched and the
    // snapshot's shapes keep the extents they had.
    Shape copy = s;
    std::vector<double> list;
    walk_anchors(copy, [&](double& x) { list.push_back(times.empty() ? 0.0 : candle_index_to_time(x, times)); });
    snap.shape_timestamps.emplace_back(shape_id(s), std::move(list));
  }
  sort_pairs(snap.shape_timestamps);

  // The text is one array of four: shapes, locked ids, hidden ids, and pairs of id and time list.
  // A state without drawings or ids gives [[],[],[],[]]. Sorted ids make the text independent of
  // the hash sets' iteration order.
  std::string text = "[[";
  for (std::size_t i = 0; i < snap.shapes.size(); ++i) {
    if (i) text += ',';
    serialize_shape_to_vec(snap.shapes[i], text);
  }
  text += "],";
  append_id_array(text, snap.locked_ids);
  text += ',';
  append_id_array(text, snap.hidden_ids);
  text += ",[";
  for (std::size_t i = 0; i < snap.shape_timestamps.size(); ++i) {
    if (i) text += ',';
    text += "[\"" + snap.shape_timestamps[i].first.to_string() + "\",[";
    const auto& list = snap.shape_timestamps[i].second;
    for (std::size_t j = 0; j < list.size(); ++j) {
      if (j) text += ',';
      // JSON has no NaN or infinity, so such times are written as null and still hold their place
      // in the list.
      if (std::isfinite(list[j]))
        kit::append_f64_shortest(text, list[j]);
      else
        text += "null";
    }
    text += "]]";
  }
  text += "]]";
  return {std::move(snap), std::move(text)};
}

// Replaces the drawings whole and moves the contents out of its own snapshot argument.
void load_drawing_snapshot(DrawingState& state, DrawingSnapshot snapshot) {
  state.shapes = std::move(snapshot.shapes);
  mark_drawings_changed(state);
  state.locked_ids = {snapshot.locked_ids.begin(), snapshot.locked_ids.end()};
  state.hidden_ids = {snapshot.hidden_ids.begin(), snapshot.hidden_ids.end()};
  state.shape_timestamps.clear();
  // Should an id occur twice, the later list wins.
  for (auto& [id, list] : snapshot.shape_timestamps) state.shape_timestamps[id] = std::move(list);
  // Selection, hover, drag, half-placed points and the undo history belong to the replaced
  // drawings, so none of it may outlive them.
  state.selected.reset();
  state.hovered.reset();
  state.hovered_handle.reset();
  state.placed_points.clear();
  state.stroke_breaks.clear();
  state.drag.reset();
  state.undo_stack.clear();
  state.redo_stack.clear();
  state.snap_point.reset();
  state.snap_active = false;
  state.tool = kSelectTool;
}

void load_drawing_snapshot_reanchored(DrawingState& state, const DrawingSnapshot& snapshot,
                                      std::span<const std::int64_t> times) {
  // Loading comes first because re-anchoring reads the shapes and times from the state. With no
  // candles the shapes stay at the snapshot's indexes, and the loaded times remain for a later
  // call.
  load_drawing_snapshot(state, snapshot);
  if (!times.empty()) reanchor_drawings_from_timestamps(state, times);
}

}  // namespace korvane::drawing
