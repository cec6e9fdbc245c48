#pragma once
// Drawings keep the epoch times of their x coordinates so they stay on their moments when the
// candle series is reloaded, extended or changed; snapshots carry them between charts.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane-app/drawing/drawing_state.h"
#include "korvane-app/drawing/drawing_store.h"

namespace korvane::drawing {

double candle_index_to_time(double x, std::span<const std::int64_t> times);
double time_to_candle_index(double t, std::span<const std::int64_t> times);

void record_drawing_timestamps(DrawingState& state, std::span<const std::int64_t> times);
void reanchor_drawings_from_timestamps(DrawingState& state, std::span<const std::int64_t> times);

DrawingSnapshot drawing_snapshot_from_state(const DrawingState& state);
// The store taken over from saved state: the saved one when it has entries, else one
// holding the window's current drawings (when there are any) under its symbol.
DrawingsPerSymbol store_on_load(DrawingsPerSymbol saved, std::string_view symbol, const DrawingState& current);
std::vector<ShapeTimestamps> shape_timestamps_sorted(const DrawingState& state);
// The snapshot with anchor times computed afresh, and its canonical compact JSON text.
std::pair<DrawingSnapshot, std::string> build_drawing_snapshot(const DrawingState& state,
                                                               std::span<const std::int64_t> times);
void load_drawing_snapshot(DrawingState& state, DrawingSnapshot snapshot);
void load_drawing_snapshot_reanchored(DrawingState& state, const DrawingSnapshot& snapshot,
                                      std::span<const std::int64_t> times);

}  // namespace korvane::drawing
