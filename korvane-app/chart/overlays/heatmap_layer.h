// The heatmap chart's image in the panel: rebuilt from the symbol's depth snapshots only when
// the buffer, the price range, the width, the window or the colours changed; uploaded by the
// GPU step after the frame and drawn over the price area; a status text in its place when no
// image can be made.
#pragma once

namespace korvane::chart {

struct PanelFrame;

void draw_heatmap_layer(PanelFrame& f);

}  // namespace korvane::chart
