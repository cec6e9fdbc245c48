/*
 * Turns measured header and cell widths into column widths for a given room. fit_columns tries the
 * gentlest measure first and stops at the first that fits: normal margins, tight margins, short
 * forms, then cutting. Any room left over is shared out among the text columns, while fixed
 * columns keep their width throughout. compact_figure produces short forms of numbers.
 */
#include "korvane-app/windows/trading/fitted_columns.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <fmt/format.h>

namespace korvane::windows {

namespace {

constexpr float kPad = 6.0f, kTightPad = 3.0f;
// A cut column keeps room for a few characters and the ellipsis.
constexpr float kCutFloor = 22.0f;

// The header uses the fit's margin even when the cells have their own. Header 30 and text 40 at
// margin 6 give max(42, 52) = 52.
float column_width(const ColumnNeed& n, float pad, bool compact) {
  if (n.fixed > 0) return n.fixed;
  const float text = compact && n.compact > 0 ? n.compact : n.full;
  const float text_pad = n.own_pad > 0 ? n.own_pad : pad;
  return std::ceil(std::max(n.header + 2 * pad, text + 2 * text_pad));
}

ColumnFit widths_at(std::span<const ColumnNeed> needs, float pad, const std::vector<bool>& compact) {
  ColumnFit f;
  f.pad = pad;
  f.compact = compact;
  for (std::size_t i = 0; i < needs.size(); ++i) f.widths.push_back(column_width(needs[i], pad, compact[i]));
  return f;
}

// The room left over goes to the text columns alike, so the table fills its area.
void spread(ColumnFit& f, std::span<const ColumnNeed> needs, float room) {
  const auto texts = std::count_if(needs.begin(), needs.end(), [](const ColumnNeed& n) { return n.fixed <= 0; });
  const float extra = room - f.total();
  if (texts == 0 || extra <= 0) return;
  // Rounding down keeps the total within the room: 10 spare over 3 columns adds 3 to each and
  // leaves 1 unused.
  const float each = std::floor(extra / static_cast<float>(texts));
  for (std::size_t i = 0; i < needs.size(); ++i)
    if (needs[i].fixed <= 0) f.widths[i] += each;
}

}  // namespace

float ColumnFit::total() const { return std::accumulate(widths.begin(), widths.end(), 0.0f); }

ColumnFit fit_columns(std::span<const ColumnNeed> needs, float room) {
  std::vector<bool> compact(needs.size(), false);
  for (float pad : {kPad, kTightPad}) {
    ColumnFit f = widths_at(needs, pad, compact);
    if (f.total() <= room) {
      spread(f, needs, room);
      return f;
    }
  }
  ColumnFit f = widths_at(needs, kTightPad, compact);
  while (f.total() > room) {
    std::size_t best = needs.size();
    float saving = 0;
    for (std::size_t i = 0; i < needs.size(); ++i) {
      if (compact[i] || needs[i].compact <= 0) continue;
      const float s = f.widths[i] - column_width(needs[i], kTightPad, true);
      if (s > saving) saving = s, best = i;
    }
    // No remaining short form saves any width, so only cutting is left. Otherwise each pass marks
    // at least one more column, which ends the loop.
    if (best == needs.size()) break;
    for (std::size_t i = 0; i < needs.size(); ++i)
      if (i == best || (needs[best].group > 0 && needs[i].group == needs[best].group && needs[i].compact > 0))
        compact[i] = true;
    f = widths_at(needs, kTightPad, compact);
  }
  if (f.total() <= room) {
    spread(f, needs, room);
    return f;
  }
  // Cut the widest text columns to one width (never below a few characters) until they fit.
  auto cut_total = [&](float level) {
    float sum = 0;
    for (std::size_t i = 0; i < needs.size(); ++i)
      sum += needs[i].fixed > 0 ? f.widths[i] : std::min(f.widths[i], std::max(level, kCutFloor));
    return sum;
  };
  // Bisects for the highest common cap that fits. Widths 100, 60 and 30 in a room of 150.5
  // approach a cap of 60.5, floored to 60. If even the floor is too wide, lo never moves and the
  // table overflows the room.
  float lo = kCutFloor, hi = *std::max_element(f.widths.begin(), f.widths.end());
  for (int i = 0; i < 30; ++i) {
    const float mid = (lo + hi) * 0.5f;
    (cut_total(mid) <= room ? lo : hi) = mid;
  }
  for (std::size_t i = 0; i < needs.size(); ++i)
    if (needs[i].fixed <= 0) f.widths[i] = std::min(f.widths[i], std::floor(std::max(lo, kCutFloor)));
  return f;
}

std::string compact_figure(double v) {
  if (!std::isfinite(v)) return fmt::format("{}", v);
  if (v == 0) return "0";
  constexpr const char* kSuffix[] = {"", "K", "M", "B", "T"};
  int k = 0;
  // The limit is 999.5 because 999.7 would round to a four-digit 1000; it becomes 0.9997 and
  // prints as 1.00K.
  while (v >= 999.5 && k < 4) {
    v /= 1000;
    ++k;
  }
  int decimals = v >= 99.95 ? 0 : v >= 9.995 ? 1 : 2;
  // Small values get more decimals to keep three digits: 0.0123 has a floored logarithm of -2, so
  // 4 decimals. The cap is 8.
  if (k == 0 && v < 0.995) decimals = std::min(8, 2 - static_cast<int>(std::floor(std::log10(v))));
  return fmt::format("{:.{}f}{}", v, decimals, kSuffix[k]);
}

}  // namespace korvane::windows
