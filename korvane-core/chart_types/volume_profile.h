// Volume distributed over price levels, with point of control and a 70 % value area.
#pragma once

#include <cstdint>
#include <map>

#include "korvane-core/chart_types/price_key.h"
#include "korvane-core/chart_types/study_settings.h"
#include "korvane-core/market/candle_series.h"

namespace korvane::chart_types {

struct VolumeProfileLevel {
  float buy = 0.0f;
  float sell = 0.0f;
};

struct VolumeProfile {
  std::map<float, VolumeProfileLevel, PriceKeyLess> levels;  // whole multiples of row_height, ascending
  float poc = 0.0f;
  float val = 0.0f;
  float vah = 0.0f;
  float total = 0.0f;
  float row_height = 1.1920929e-7f;
};

// An empty profile with the given row height (raised to at least 2^-23).
VolumeProfile volume_profile_new(float row_height);

// Bars [from, min(to, size)), each spread over eight slices of its range, finished.
VolumeProfile volume_profile_for_range(const market::CandleSeries& series, std::uint64_t from, std::uint64_t to,
                                       const VpvrSettings& settings);

// Adds size to the buy or sell side of price's level; returns that side's new total there.
float volume_profile_add(VolumeProfile& profile, float price, float size, bool is_buy);

// Sets poc, val and vah from the levels; no-op without levels.
void volume_profile_finish(VolumeProfile& profile);

}  // namespace korvane::chart_types
