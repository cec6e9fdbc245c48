#pragma once
// The Order Flow Delta panel: buy minus sell volume of the panel's symbol's live tape in time
// buckets, raw, cumulative or as a share of the bucket's volume.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-core/feed/feed.h"

namespace korvane::windows {

enum class DeltaMode : std::uint8_t { Raw = 0, Cumulative = 1, Relative = 2 };

struct DeltaPanelState {
  DeltaMode mode = DeltaMode::Raw;
  std::uint32_t bucket_secs = 5;
  std::string subscribed;  // the symbol whose tape was last asked for
};

struct DeltaBucket {
  std::int64_t start_ms = 0;
  float buy = 0, sell = 0;
};

// Buckets of `bucket_ms` over the tape (newest first), at most `fit` and 300; when the tape
// spans more, the newest buckets are kept and older trades left out. Empty for no trade or a
// tape whose trades share one time.
std::vector<DeltaBucket> delta_buckets(const feed::TradeTape& tape, std::int64_t bucket_ms, std::uint64_t fit);
// The value per bucket for the mode, and the scale (largest magnitude, at least 2^-23).
std::vector<float> delta_values(std::span<const DeltaBucket> buckets, DeltaMode mode, float& scale);

void draw_delta_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
