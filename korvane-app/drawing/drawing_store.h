#pragma once
// The drawings of one chart symbol while it is off screen (DrawingSnapshot) and the
// per-symbol store a chart window keeps, with their JSON value form.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane-app/drawing/shape.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::drawing {

// Anchor times of one drawing in epoch milliseconds, one per x coordinate.
using ShapeTimestamps = std::pair<ShapeId, std::vector<double>>;
// The same drawings with the same times, bit for bit: a time not yet known is NaN, and such
// lists are still equal.
bool same_timestamps(const std::vector<ShapeTimestamps>& a, const std::vector<ShapeTimestamps>& b);

struct DrawingSnapshot {
  std::vector<Shape> shapes;
  std::vector<ShapeId> locked_ids;
  std::vector<ShapeId> hidden_ids;
  std::vector<ShapeTimestamps> shape_timestamps;

  bool empty() const { return shapes.empty() && locked_ids.empty() && hidden_ids.empty() && shape_timestamps.empty(); }
  // The times compare by same_timestamps.
  friend bool operator==(const DrawingSnapshot& a, const DrawingSnapshot& b) {
    return a.shapes == b.shapes && a.locked_ids == b.locked_ids && a.hidden_ids == b.hidden_ids &&
           same_timestamps(a.shape_timestamps, b.shape_timestamps);
  }
};

// Symbol text (byte-exact) -> snapshot. Remembers which symbols were used last so that
// trimming drops the one the user has not looked at for the longest time.
class DrawingsPerSymbol {
 public:
  static constexpr std::size_t kMaxSymbols = 20;

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const DrawingSnapshot* find(std::string_view symbol) const;
  // Inserts or replaces, and marks the symbol as the most recently used.
  void put(std::string_view symbol, DrawingSnapshot snapshot);
  bool erase(std::string_view symbol);
  // Marks the symbol as the most recently used (no-op when absent).
  void touch(std::string_view symbol);
  // Removes least recently used entries other than `keep_a` and `keep_b` until at most
  // `cap` remain (or only kept ones are left).
  void trim(std::size_t cap, std::string_view keep_a, std::string_view keep_b);
  // Stamped anew (unique in the process, as a drawing state's stamp) by every change to what is
  // stored; a copy keeps the stamp.
  std::uint64_t stamp() const { return stamp_; }

  // The same symbols with the same drawings (what is stored; the use order is not).
  friend bool operator==(const DrawingsPerSymbol& a, const DrawingsPerSymbol& b) {
    return std::equal(
        a.entries_.begin(), a.entries_.end(), b.entries_.begin(), b.entries_.end(),
        [](const auto& x, const auto& y) { return x.first == y.first && x.second.snapshot == y.second.snapshot; });
  }

  template <class F>
  void for_each(F&& f) const {
    for (const auto& [symbol, entry] : entries_) f(symbol, entry.snapshot);
  }

 private:
  struct Entry {
    DrawingSnapshot snapshot;
    std::uint64_t last_used = 0;
  };
  std::map<std::string, Entry, std::less<>> entries_;
  std::uint64_t clock_ = 0;
  std::uint64_t stamp_ = 0;
};

// The store's part of a symbol change: `current` is saved under `old_symbol` (or that
// entry removed when empty), the store trimmed to kMaxSymbols sparing both symbols, and
// a copy of `new_symbol`'s entry (or an empty snapshot) returned for loading.
DrawingSnapshot switch_symbol_drawings(DrawingsPerSymbol& store, std::string_view old_symbol, DrawingSnapshot current,
                                       std::string_view new_symbol);

// The store as saved: a copy whose entry for the symbol on screen is the current
// snapshot, or removed when that is empty.
DrawingsPerSymbol store_for_save(const DrawingsPerSymbol& store, std::string_view symbol,
                                 const DrawingSnapshot& current);

// Object form {"shapes", "locked_ids", "hidden_ids", "shape_timestamps"} or array form
// [shapes, locked_ids, hidden_ids, shape_timestamps]; absent fields are empty.
std::expected<DrawingSnapshot, kit::JsonError> read_drawing_snapshot(const kit::JsonValue& value);
std::expected<DrawingsPerSymbol, kit::JsonError> read_drawings_per_symbol(const kit::JsonValue& value);

// [[id text, [times...]], ...]; a null time (how a non-finite one is written) reads back.
std::expected<std::vector<ShapeTimestamps>, kit::JsonError> read_shape_timestamps(
    const kit::JsonValue& value, kit::JsonSource src = kit::JsonSource::Tree);
kit::JsonValue shape_timestamps_to_value(const std::vector<ShapeTimestamps>& pairs);

std::expected<kit::JsonValue, kit::JsonError> drawing_snapshot_to_value(const DrawingSnapshot& snapshot);
// Symbol -> snapshot, as the chart state stores it.
std::expected<kit::JsonValue, kit::JsonError> drawings_per_symbol_to_value(const DrawingsPerSymbol& store);
// Inserts "drawings_per_symbol" into the chart-state object being built.
std::expected<void, kit::JsonError> json_map_put_drawings_per_symbol(kit::JsonValue& obj,
                                                                     const DrawingsPerSymbol& store);
// The text write_json gives drawings_per_symbol_to_value(store) at nesting level `level`
// (pretty), written straight from the store (drawing_texts.h); its error where it fails.
std::expected<void, kit::JsonError> write_drawings_per_symbol_text(std::string& out, const DrawingsPerSymbol& store,
                                                                   int level);

}  // namespace korvane::drawing
