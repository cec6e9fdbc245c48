// Finds sweeps: quick runs of same-side trades through several price levels, graded by
// notional, with a bounded history newest first.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <unordered_set>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::chart_types {

struct SweepDetectorConfig {
  std::int64_t max_aggregate_window_ms = 100;
  std::uint32_t min_levels = 3;
  std::uint32_t min_prints = 3;
  double small_notional = 25000.0;
  double medium_notional = 100000.0;
  double large_notional = 500000.0;
  std::uint64_t history_cap = 256;

  friend bool operator==(const SweepDetectorConfig&, const SweepDetectorConfig&) = default;
};

struct SweepEvent {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  double volume = 0.0;
  double notional = 0.0;
  std::uint32_t levels = 0;
  std::uint32_t prints = 0;
  std::uint8_t grade = 0;  // 0 small, 1 medium, 2 large
  std::uint8_t side = 0;   // as in market::Trade

  friend bool operator==(const SweepEvent&, const SweepEvent&) = default;
};

struct SweepRun {
  // Distinct prices by exact comparison: the first few in place, so a run of a few prices (most
  // runs) allocates nothing; past them a set keeps each trade's check constant-time.
  std::array<double, 8> first_prices{};
  std::uint32_t first_count = 0;
  std::unordered_set<double> prices;  // every distinct price, once first_prices is full
  std::uint32_t distinct = 0;
  std::int64_t start_ms = 0;
  std::int64_t last_ms = 0;
  double volume = 0.0;
  double notional = 0.0;
  std::uint32_t prints = 0;
  std::uint8_t side = 0;
};

struct SweepDetector {
  std::deque<SweepEvent> events;  // newest at the front
  std::optional<SweepRun> run;
  SweepDetectorConfig config;
};

SweepDetector sweep_detector_new(const SweepDetectorConfig& config);

// Returns the sweep this trade closed, if the closed run qualified.
std::optional<SweepEvent> sweep_detector_on_trade(SweepDetector& d, std::int64_t time, double price, double size,
                                                  std::uint8_t side);

// Newest first.
inline const std::deque<SweepEvent>& sweep_detector_events(const SweepDetector& d) { return d.events; }

// The chart's "sweep_settings" object (all seven keys) and its reader (every key required).
kit::JsonValue sweep_detector_config_to_value(const SweepDetectorConfig& c);
std::expected<SweepDetectorConfig, kit::JsonError> read_sweep_detector_config(
    const kit::JsonValue& v, kit::JsonSource src = kit::JsonSource::Tree);

inline std::expected<SweepDetectorConfig, kit::JsonError> json_decode(std::type_identity<SweepDetectorConfig>,
                                                                      const kit::JsonValue& v, kit::JsonSource src) {
  return read_sweep_detector_config(v, src);
}

}  // namespace korvane::chart_types
