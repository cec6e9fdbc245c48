/*
 * Converts drawing snapshots to and from JSON and keeps one snapshot per symbol. Reading checks
 * each level and passes the first error up, so a caller gets a complete result or none. The
 * per-symbol store numbers its entries with a growing clock, which trimming uses to drop the least
 * recently used. Each change to its contents takes a new stamp from the same counter as the live
 * drawing state. Switching symbols stores the old snapshot, trims, then returns a copy of the new
 * symbol's.
 */
#include "korvane-app/drawing/drawing_store.h"

#include "korvane-app/drawing/drawing_state.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "korvane-app/drawing/drawing_texts.h"
#include "korvane-app/drawing/shape_reader.h"
#include "korvane-app/drawing/shape_value.h"
#include "korvane-core/kit/row_io.h"
#include "korvane-core/kit/row_text.h"

namespace korvane::drawing {
namespace {

constexpr kit::JsonSource kTree = kit::JsonSource::Tree;

using Error = kit::JsonError;

std::expected<std::vector<ShapeId>, Error> read_id_list(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::decode<std::vector<ShapeId>>(v, src);
}

// One bad element fails the whole list, so times never shift against the anchors they belong to.
std::expected<std::vector<double>, Error> read_times(const kit::JsonValue& v) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, kTree, "a sequence"));
  std::vector<double> out;
  out.reserve(v.size());
  for (const kit::JsonValue& t : v.items()) {
    auto n = read_f64_value(t);  // null stands for a non-finite time
    if (!n) return std::unexpected(std::move(n.error()));
    out.push_back(*n);
  }
  return out;
}

}  // namespace

// Expects a list of pairs, each an id followed by its list of times. Pairs stay in input order,
// and a repeated id is kept as a separate pair. The unnamed source parameter is not used; errors
// are reported for kTree.
std::expected<std::vector<ShapeTimestamps>, Error> read_shape_timestamps(const kit::JsonValue& v, kit::JsonSource) {
  constexpr std::string_view kPair = "a tuple of size 2";
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, kTree, "a sequence"));
  std::vector<ShapeTimestamps> out;
  out.reserve(v.size());
  for (const kit::JsonValue& pair : v.items()) {
    if (!pair.is_array()) return std::unexpected(kit::invalid_type(pair, kTree, kPair));
    // Checks follow the order of the elements, so a pair with one bad id reports the id and not
    // the missing times. A surplus third element is reported only after the first two have been
    // read.
    if (pair.size() < 1) return std::unexpected(kit::invalid_length(pair.size(), kPair));
    auto id = kit::decode_uuid(pair.items()[0], kTree);
    if (!id) return std::unexpected(std::move(id.error()));
    if (pair.size() < 2) return std::unexpected(kit::invalid_length(pair.size(), kPair));
    auto times = read_times(pair.items()[1]);
    if (!times) return std::unexpected(std::move(times.error()));
    if (pair.size() > 2) return std::unexpected(kit::invalid_length(pair.size(), "fewer elements in array"));
    out.emplace_back(*id, std::move(*times));
  }
  return out;
}

namespace {

// Gives read_shape_list the two-parameter form that the other readers in the row below have.
std::expected<std::vector<Shape>, Error> read_shapes(const kit::JsonValue& v, kit::JsonSource) {
  return read_shape_list(v);
}

kit::JsonValue id_list_value(const std::vector<ShapeId>& ids) {
  kit::JsonValue arr = kit::JsonValue::array();
  for (const ShapeId& id : ids) arr.push(kit::JsonValue(id.to_string()));
  return arr;
}

}  // namespace
}  // namespace korvane::drawing

KORVANE_ROW_FIELDS(korvane::drawing::DrawingSnapshot, "DrawingSnapshot") {
  using namespace drawing;
  using Ids = FnCodec<read_id_list, id_list_value>;
  // These strings are the member names in saved JSON. Renaming one would stop existing saves from
  // matching it.
  v(defaulted("shapes"), row.shapes, FnCodec<read_shapes, drawings_to_value>{}),
      v(defaulted("locked_ids"), row.locked_ids, Ids{}), v(defaulted("hidden_ids"), row.hidden_ids, Ids{}),
      v(defaulted("shape_timestamps"), row.shape_timestamps,
        FnCodec<read_shape_timestamps, shape_timestamps_to_value>{});
}

namespace korvane::drawing {

// The pointer leads into the map and is good until the entry is erased. Looking up does not count
// as use; touch does that.
const DrawingSnapshot* DrawingsPerSymbol::find(std::string_view symbol) const {
  auto it = entries_.find(symbol);
  return it == entries_.end() ? nullptr : &it->second.snapshot;
}

void DrawingsPerSymbol::put(std::string_view symbol, DrawingSnapshot snapshot) {
  auto it = entries_.find(symbol);
  // The string key is built only for a new symbol. An existing entry is overwritten in place.
  if (it == entries_.end()) it = entries_.emplace(std::string(symbol), Entry{}).first;
  it->second.snapshot = std::move(snapshot);
  // The clock is raised first, so the entry just written has the highest number and is the last
  // choice for trimming.
  it->second.last_used = ++clock_;
  stamp_ = next_drawing_stamp();
}

bool DrawingsPerSymbol::erase(std::string_view symbol) {
  auto it = entries_.find(symbol);
  // Nothing removed means no new stamp, so the store still counts as unchanged.
  if (it == entries_.end()) return false;
  entries_.erase(it);
  stamp_ = next_drawing_stamp();
  return true;
}

// Takes no new stamp, because only the order of use changes and not the drawings.
void DrawingsPerSymbol::touch(std::string_view symbol) {
  auto it = entries_.find(symbol);
  if (it != entries_.end()) it->second.last_used = ++clock_;
}

// Drops entries until at most `cap` remain, passing over the two kept symbols. With cap 2, entries
// A, B and C used at 1, 2 and 3, and A kept, B is the one removed.
void DrawingsPerSymbol::trim(std::size_t cap, std::string_view keep_a, std::string_view keep_b) {
  while (entries_.size() > cap) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == keep_a || it->first == keep_b) continue;
      if (oldest == entries_.end() || it->second.last_used < oldest->second.last_used) oldest = it;
    }
    // Only kept symbols are left, so the loop must end here even if the store is still above the
    // cap.
    if (oldest == entries_.end()) return;
    entries_.erase(oldest);
    stamp_ = next_drawing_stamp();
  }
}

DrawingSnapshot switch_symbol_drawings(DrawingsPerSymbol& store, std::string_view old_symbol, DrawingSnapshot current,
                                       std::string_view new_symbol) {
  // An empty set removes the entry instead of storing a blank one, so blank sets take no room
  // under the cap.
  if (current.empty()) {
    store.erase(old_symbol);
  } else {
    store.put(old_symbol, std::move(current));
  }
  // Trimming comes after the put, so the entry just added is counted. Both symbols are protected,
  // which keeps the new one available for the lookup that follows.
  store.trim(DrawingsPerSymbol::kMaxSymbols, old_symbol, new_symbol);
  if (const DrawingSnapshot* next = store.find(new_symbol)) {
    store.touch(new_symbol);
    // Returns a copy; the entry stays in the store. If both symbols are the same, this is the
    // snapshot just put.
    return *next;
  }
  return {};
}

DrawingsPerSymbol store_for_save(const DrawingsPerSymbol& store, std::string_view symbol,
                                 const DrawingSnapshot& current) {
  // Works on a copy, so saving leaves the live store's entries, clock and stamp as they were.
  DrawingsPerSymbol out = store;
  if (current.empty()) {
    out.erase(symbol);
  } else {
    out.put(symbol, current);
  }
  return out;
}

std::expected<DrawingSnapshot, Error> read_drawing_snapshot(const kit::JsonValue& value) {
  return kit::read_row<DrawingSnapshot>(value, kTree);
}

std::expected<DrawingsPerSymbol, Error> read_drawings_per_symbol(const kit::JsonValue& value) {
  if (!value.is_object()) return std::unexpected(kit::invalid_type(value, kTree, "a map"));
  // Members in key byte order; a repeated key keeps its last value.
  const auto keys = value.keys();
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts positions, not members. Stability keeps equal keys in document order: for B, A, B the
  // positions become 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  DrawingsPerSymbol out;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Skips a key that appears again next, which leaves the last of each run. Skipped values are
    // not decoded, so an error inside one does not fail the load.
    if (i + 1 < order.size() && keys[order[i + 1]] == keys[order[i]]) continue;
    auto snapshot = read_drawing_snapshot(value.items()[order[i]]);
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    // put numbers the entries as they arrive, so after loading the order of use is simply key
    // order.
    out.put(keys[order[i]], std::move(*snapshot));
  }
  return out;
}

std::expected<kit::JsonValue, Error> drawing_snapshot_to_value(const DrawingSnapshot& snapshot) {
  return kit::write_row_checked(snapshot);
}

kit::JsonValue shape_timestamps_to_value(const std::vector<ShapeTimestamps>& pairs) {
  kit::JsonValue out = kit::JsonValue::array();
  out.reserve(pairs.size());
  for (const auto& [id, times] : pairs) {
    kit::JsonValue pair = kit::JsonValue::array();
    pair.reserve(2);
    pair.push(kit::JsonValue(id.to_string()));
    kit::JsonValue list = kit::JsonValue::array();
    list.reserve(times.size());
    for (double t : times) list.push(kit::JsonValue(t));  // non-finite -> null
    pair.push(std::move(list));
    out.push(std::move(pair));
  }
  return out;
}

std::expected<kit::JsonValue, Error> drawings_per_symbol_to_value(const DrawingsPerSymbol& store) {
  kit::JsonValue map = kit::JsonValue::object();
  std::optional<Error> error;
  store.for_each([&](const std::string& symbol, const DrawingSnapshot& snapshot) {
    // The callback cannot stop the walk, so after the first failure the remaining symbols are
    // passed over and that error is kept.
    if (error) return;
    auto v = drawing_snapshot_to_value(snapshot);
    if (!v) {
      error = std::move(v.error());
      return;
    }
    map.set(symbol, std::move(*v));
  });
  if (error) return std::unexpected(std::move(*error));
  return map;
}

std::expected<void, Error> json_map_put_drawings_per_symbol(kit::JsonValue& obj, const DrawingsPerSymbol& store) {
  // The map is built in full before `obj` is touched, so a failure leaves `obj` unchanged.
  auto map = drawings_per_symbol_to_value(store);
  if (!map) return std::unexpected(std::move(map.error()));
  obj.set("drawings_per_symbol", std::move(*map));
  return {};
}

std::expected<void, kit::JsonError> write_drawings_per_symbol_text(std::string& out, const DrawingsPerSymbol& store,
                                                                   int level) {
  // The store's map is in key byte order already.
  std::optional<Error> error;
  kit::JsonTextContainer map(out, level, '{');
  store.for_each([&](const std::string& symbol, const DrawingSnapshot& snapshot) {
    if (error) return;
    if (auto ok = kit::write_row_text(map.key(symbol), snapshot, level + 1); !ok) error = std::move(ok.error());
  });
  // On failure `out` may already hold part of the map without its closing brace, so the caller
  // must not use the text.
  if (error) return std::unexpected(std::move(*error));
  map.close('}');
  return {};
}

// Compares in order and by bytes, so a NaN equals the same NaN, while 0.0 and -0.0 differ. Sizes
// are compared first, which keeps memcmp within both lists.
bool same_timestamps(const std::vector<ShapeTimestamps>& a, const std::vector<ShapeTimestamps>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ShapeTimestamps& x, const ShapeTimestamps& y) {
    return x.first == y.first && x.second.size() == y.second.size() &&
           std::memcmp(x.second.data(), y.second.data(), x.second.size() * sizeof(double)) == 0;
  });
}

}  // namespace korvane::drawing
