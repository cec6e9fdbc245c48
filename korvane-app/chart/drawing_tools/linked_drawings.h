#pragma once
// Drawings travel between the charts of a link group. A chart that joins a group adopts the
// drawings of the group's first other chart; a chart whose drawings changed in its frame sends
// them to the other members showing the same symbol, where they are re-anchored onto the
// member's own bars. Other symbols never receive drawings. The view, indicators and timeframe
// travel through linked_sync; the drawings are handled here because the panel does not see them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/linked_sync.h"

namespace korvane::chart::drawing_tools {

struct LinkedDrawingsContext {
  const LinkGroupMembers* groups = nullptr;
  std::function<ChartWindowState*(std::uint32_t chart_id)> find;
  // A chart's display series of this frame (null counts as empty).
  std::function<std::shared_ptr<const market::CandleSeries>(std::uint32_t chart_id)> series;
};

// Taken before the chart is drawn.
struct LinkedDrawingsStart {
  std::uint64_t digest = 0;
  std::optional<std::uint8_t> joining;  // a join waiting for this frame
  // The drawings the joining chart adopts (none when the group has no other chart).
  std::optional<drawing::DrawingSnapshot> adopt;
  std::string adopt_symbol;
};

// Changes with every edit of the drawings and of the lock and hide sets.
std::uint64_t drawings_sync_digest(const drawing::DrawingState& st);

LinkedDrawingsStart linked_drawings_frame_start(const ChartWindowState& w, std::uint32_t chart_id,
                                                const LinkedDrawingsContext& ctx);

// After the chart was drawn (its drawing layer included): a taken join loads the adopted
// drawings; otherwise, with the chart's drawings option on, drawings changed in this frame (or
// replaced as a whole: `drawings_dirty`, cleared here every frame) go to the members of the
// same symbol at once. Returns how many charts received them.
std::size_t linked_drawings_frame_end(ChartWindowState& w, std::uint32_t chart_id, const LinkedDrawingsStart& start,
                                      const market::CandleSeries* own_series, const LinkedDrawingsContext& ctx);

}  // namespace korvane::chart::drawing_tools
