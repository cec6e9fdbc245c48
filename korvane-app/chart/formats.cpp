/*
 * Turns prices, volumes, axis values and times into the short texts of the chart, mostly by
 * choosing the number of decimals from the magnitude. The functions stand alone and keep no state,
 * except for a small per-thread cache of trimmed labels. For the price axis, nice_price_step
 * supplies a step that axis_label_decimals can take to settle the decimals.
 */
#include "korvane-app/chart/formats.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/market/symbols.h"

namespace korvane::chart {

std::string format_price(float x) {
  if (x == 0.0f || std::isnan(x)) return "0.00";
  float a = std::fabs(x);
  int decimals = a >= 1000.0f ? 2 : a >= 1.0f ? 4 : 6;
  return fmt::format("{:.{}f}", x, decimals);
}

int symbol_tick_decimals(std::string_view symbol) {
  const std::optional<double> tick = feed::instrument_price_step(symbol);
  return tick ? market::step_decimals(*tick) : -1;
}

std::string shown_symbol(std::string_view symbol) { return feed::venue_native_symbol(symbol); }

std::string format_decimals_trimmed(float x, std::uint64_t decimals) {
  int d = static_cast<int>(std::min<std::uint64_t>(decimals, 10));
  // Axes label the same few prices at the same decimals frame after frame: the last texts are
  // kept by the value's bits and the decimals.
  struct Kept {
    std::uint32_t bits = 0;
    int decimals = -1;
    std::string text;
  };
  // One slot per hash value: a colliding label simply replaces the old one. Empty slots hold
  // decimals -1, which no request can match since d is at least 0.
  thread_local std::array<Kept, 128> kept{};
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t mixed = (bits ^ (bits >> 13)) * 0x9E3779B1u + static_cast<std::uint32_t>(d);
  Kept& slot = kept[(mixed >> 7) % kept.size()];
  if (slot.decimals == d && slot.bits == bits) return slot.text;
  // Half a unit of the last decimal, 0.005 for d = 2. Without this, -0.004 would print as "-0".
  float tiny = std::max(static_cast<float>(std::pow(10.0, -d)), 1.1920929e-7f) / 2.0f;
  if (std::fabs(x) < tiny) x = 0.0f;
  std::string s = fmt::format("{:.{}f}", x, d);
  // Only texts with a decimal part are trimmed, otherwise "100" would shrink to "1".
  if (d > 0) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    while (!s.empty() && s.back() == '.') s.pop_back();
  }
  slot = {bits, d, s};
  return s;
}

std::string format_indicator_value(float x) {
  float a = std::fabs(x);
  int d = a >= 10000.0f ? 0 : a >= 100.0f ? 2 : a >= 1.0f ? 3 : a >= 0.01f ? 4 : 6;
  return fmt::format("{:.{}f}", x, d);
}

std::string format_volume_short(float v) {
  if (v <= 0.0f) return "\u2014";
  if (v >= 1'000'000.0f) return fmt::format("{:.2f}M", v / 1'000'000.0f);
  if (v >= 1000.0f) return fmt::format("{:.2f}k", v / 1000.0f);
  if (v >= 10.0f) return fmt::format("{:.2f}", v);
  return fmt::format("{:.3f}", v);
}

std::string format_legend_volume(float v) {
  if (v >= 1'000'000.0f) return fmt::format("{:.2f}M", v / 1'000'000.0f);
  if (v >= 1000.0f) return fmt::format("{:.1f}K", v / 1000.0f);
  return fmt::format("{:.2f}", v);
}

// Needs a range above 0 because of the logarithm. A range of 30 gives raw 3.75 and magnitude 1, so
// the step is 5; a range of 100 gives 12.5, so n is 1.25 and the step is 10.
double nice_price_step(double range) {
  double raw = range * 0.125;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double n = raw / magnitude;
  double nice = n < 1.5 ? 1.0 : n < 3.0 ? 2.0 : n < 7.0 ? 5.0 : 10.0;
  return nice * magnitude;
}

std::uint64_t axis_label_decimals(double value, double step) {
  std::uint64_t by_value;
  double a = std::fabs(value);
  if (value == 0.0 || !std::isfinite(value)) {
    by_value = 6;
  } else if (a >= 10000.0) {
    by_value = 0;
  } else if (a >= 100.0) {
    by_value = 2;
  } else if (a >= 1.0) {
    by_value = 4;
  } else {
    // Small values get more decimals: 0.002 gives ceil(2.7) + 4 = 7.
    by_value = static_cast<std::uint64_t>(std::clamp(std::ceil(-std::log10(a)) + 4.0, 6.0, 10.0));
  }
  std::uint64_t by_step = 0;
  if (step != 0.0 && std::isfinite(step)) {
    by_step = 10;
    // Finds the fewest decimals that write the step exactly, within a small tolerance for
    // rounding: 0.25 stops at k = 2. A step that never fits keeps 10.
    for (std::uint64_t k = 0; k <= 10; ++k) {
      double scaled = step * std::pow(10.0, static_cast<double>(k));
      if (std::fabs(scaled - std::round(scaled)) <= 0.0001) {
        by_step = k;
        break;
      }
    }
  }
  return std::min<std::uint64_t>(std::max(by_value, by_step), 10);
}

std::string bar_countdown_text(std::int64_t remaining_ms) {
  // Part seconds are dropped: 65,999 ms reads "1:05", and 3,725,000 ms reads "1:02:05".
  std::int64_t s = remaining_ms > 0 ? remaining_ms / 1000 : 0;
  if (remaining_ms < 3'600'000) return fmt::format("{}:{:02}", s / 60, s % 60);
  return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
}

}  // namespace korvane::chart
