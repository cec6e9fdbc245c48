/*
 * Computes what the chart toolbar shows from its arguments and constant tables, without drawing
 * anything. One group of functions picks the timeframes that get a pill and keeps the pinned list
 * sorted; another converts between a typed count with a unit and a Timeframe. An edit goes through
 * editor_unit_and_count and count_text into the text field, and back through parse_timeframe_count
 * and normalize_custom_timeframe. The rest covers width classes, chart type labels and the study
 * count.
 */
#include "korvane-app/chart/toolbar/toolbar_rules.h"

#include <algorithm>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart::toolbar {

namespace {

constexpr std::array<Timeframe, 15> kStandard{
    TimeframeKind::S1,  TimeframeKind::M1, TimeframeKind::M3, TimeframeKind::M5, TimeframeKind::M15,
    TimeframeKind::M30, TimeframeKind::H1, TimeframeKind::H2, TimeframeKind::H4, TimeframeKind::H6,
    TimeframeKind::H12, TimeframeKind::D1, TimeframeKind::W1, TimeframeKind::W3, TimeframeKind::MN1};

constexpr std::array<Timeframe, 6> kFixed{TimeframeKind::M1, TimeframeKind::M5, TimeframeKind::M15,
                                          TimeframeKind::H1, TimeframeKind::H4, TimeframeKind::D1};

// The row index is the chart type number that toolbar_label_text looks up, so rows cannot be
// reordered on their own.
constexpr std::array<ChartTypeRow, 10> kTypes{{
    {U'\uE150', 858, "Candles"},
    {U'\uE434', 859, "OHLC Bars"},
    {U'\uE468', 860, "Heikin-Ashi"},
    {U'\uE154', 861, "Line"},
    {U'\uE7AE', 862, "Area"},
    {U'\uE802', 863, "Baseline"},
    {U'\uE152', 864, "Histogram"},
    {U'\uE466', 865, "Renko"},
    {U'\uEC8C', 866, "Footprint"},
    {U'\uE464', 867, "Heatmap"},
}};

// For two timeframes of equal length neither comes first, and the stable sorts keep the order they
// had.
bool by_duration(const Timeframe& a, const Timeframe& b) {
  return market::timeframe_duration_ms(a) < market::timeframe_duration_ms(b);
}

}  // namespace

// The comparisons are strict, so a width of exactly 860 still counts as wide. A row of 600 gives
// class 1, right 116 and left 484; 400 gives class 2, 86 and 314; 300 gives class 3 with nothing
// reserved on the right.
ToolbarWidths toolbar_widths(float w) {
  ToolbarWidths out;
  out.row = w;
  out.lt132 = w < 132.0f;
  out.lt220 = w < 220.0f;
  out.lt340 = w < 340.0f;
  out.lt560 = w < 560.0f;
  out.lt860 = w < 860.0f;
  out.width_class = !out.lt860 ? 0 : !out.lt560 ? 1 : !out.lt340 ? 2 : 3;
  out.right = !out.lt560 ? 116.0f : !out.lt340 ? 86.0f : 0.0f;
  out.left = std::max(w - out.right, 0.0f);
  return out;
}

std::span<const Timeframe> standard_timeframes() { return kStandard; }

bool is_fixed_toolbar_timeframe(Timeframe tf) { return std::find(kFixed.begin(), kFixed.end(), tf) != kFixed.end(); }

bool pinned_contains(std::span<const Timeframe> pinned, Timeframe tf) {
  return std::find(pinned.begin(), pinned.end(), tf) != pinned.end();
}

bool timeframe_on_toolbar(Timeframe tf, std::span<const Timeframe> pinned) {
  return is_fixed_toolbar_timeframe(tf) || pinned_contains(pinned, tf);
}

void pin_toolbar_timeframe(std::vector<Timeframe>& pinned, Timeframe tf) {
  if (is_fixed_toolbar_timeframe(tf) || pinned_contains(pinned, tf)) return;
  pinned.push_back(tf);
  std::stable_sort(pinned.begin(), pinned.end(), by_duration);
}

std::vector<Timeframe> toolbar_timeframe_pills(Timeframe current, std::span<const Timeframe> pinned) {
  std::vector<Timeframe> out(kFixed.begin(), kFixed.end());
  // Sorts a copy, so the result does not depend on the caller's list being in order. Equal
  // neighbours are then merged, so that a repeat does not use up one of the three places.
  std::vector<Timeframe> sorted(pinned.begin(), pinned.end());
  std::stable_sort(sorted.begin(), sorted.end(), by_duration);
  std::vector<Timeframe> kept;
  for (const Timeframe& tf : sorted)
    if (kept.empty() || !(kept.back() == tf)) kept.push_back(tf);
  if (kept.size() > 3) kept.resize(3);
  // Keeps the chart's own pinned timeframe visible. With M3, M30, H2 and H6 pinned and H6 current,
  // the first three are M3, M30 and H2; H2 gives way and the result is M3, M30, H6.
  if (pinned_contains(pinned, current) && !pinned_contains(kept, current)) {
    if (kept.size() == 3) kept.pop_back();
    kept.push_back(current);
    std::stable_sort(kept.begin(), kept.end(), by_duration);
  }
  // A fixed timeframe found in the pinned list must not produce a second pill.
  for (const Timeframe& tf : kept)
    if (!pinned_contains(out, tf)) out.push_back(tf);
  // Covers a chart on a timeframe that is neither fixed nor pinned, so the current one is in the
  // result in all cases.
  if (!pinned_contains(out, current)) out.push_back(current);
  return out;
}

// Reverses normalize_custom_timeframe: W3 gives unit 4 and count 3, which normalizes to W3 again.
// A new kind needs its own case, or it falls through to the one-minute answer at the end.
std::pair<std::uint8_t, std::uint32_t> editor_unit_and_count(Timeframe tf) {
  using K = TimeframeKind;
  switch (tf.kind) {
    case K::S1:
      return {0, 1};
    case K::M1:
      return {1, 1};
    case K::M3:
      return {1, 3};
    case K::M5:
      return {1, 5};
    case K::M15:
      return {1, 15};
    case K::M30:
      return {1, 30};
    case K::H1:
      return {2, 1};
    case K::H2:
      return {2, 2};
    case K::H4:
      return {2, 4};
    case K::H6:
      return {2, 6};
    case K::H12:
      return {2, 12};
    case K::D1:
      return {3, 1};
    case K::W1:
      return {4, 1};
    case K::W3:
      return {4, 3};
    case K::MN1:
      return {5, 1};
    case K::CustomSeconds:
      return {0, tf.count};
    case K::CustomMinutes:
      return {1, tf.count};
    case K::CustomHours:
      return {2, tf.count};
    case K::CustomDays:
      return {3, tf.count};
    case K::CustomWeeks:
      return {4, tf.count};
    case K::CustomMonths:
      return {5, tf.count};
  }
  return {1, 1};
}

// Prefers the named kinds over custom ones: 5 in unit 1 gives M5 itself, the value kFixed holds,
// so the fixed-timeframe test can recognise it.
std::optional<Timeframe> normalize_custom_timeframe(std::uint32_t n, std::uint8_t unit) {
  using K = TimeframeKind;
  if (n == 0) return std::nullopt;
  switch (unit) {
    case 0:
      if (n == 1) return Timeframe(K::S1);
      if (n < 60) return Timeframe::custom_seconds(n);
      // Seconds from 60 up must be whole minutes and are handed on as such: 300 becomes 5 minutes
      // and so M5, while 90 has no timeframe. The recursion is one level deep, since unit 1 does
      // not recurse.
      if (n % 60 != 0) return std::nullopt;
      return normalize_custom_timeframe(n / 60, 1);
    case 1:
      switch (n) {
        case 1:
          return Timeframe(K::M1);
        case 3:
          return Timeframe(K::M3);
        case 5:
          return Timeframe(K::M5);
        case 15:
          return Timeframe(K::M15);
        case 30:
          return Timeframe(K::M30);
        default:
          return Timeframe::custom_minutes(n);
      }
    case 2:
      switch (n) {
        case 1:
          return Timeframe(K::H1);
        case 2:
          return Timeframe(K::H2);
        case 4:
          return Timeframe(K::H4);
        case 6:
          return Timeframe(K::H6);
        case 12:
          return Timeframe(K::H12);
        default:
          return Timeframe::custom_hours(n);
      }
    case 3:
      return n == 1 ? Timeframe(K::D1) : Timeframe::custom_days(n);
    case 4:
      return n == 1 ? Timeframe(K::W1) : n == 3 ? Timeframe(K::W3) : Timeframe::custom_weeks(n);
    case 5:
      return n == 1 ? Timeframe(K::MN1) : Timeframe::custom_months(n);
    default:
      return std::nullopt;
  }
}

std::optional<std::uint32_t> parse_timeframe_count(std::string_view text) {
  std::string_view t = kit::trim(text);
  // Strips a single sign, so "+5" reads as 5 while "+" and "++5" fail.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so v is at most 4294967295 before the next multiplication and
    // cannot overflow 64 bits, however long the text is.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  if (v == 0) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::span<const ChartTypeRow> chart_type_rows() { return kTypes; }

std::string toolbar_label_text(std::uint8_t chart_type, ui::Language lang) {
  // An unknown type number falls back to the first row, which also keeps the index inside the
  // table.
  if (chart_type >= kTypes.size()) chart_type = 0;
  return std::string(ui::tr(ui::TextKey{kTypes[chart_type].label_key}, lang));
}

std::string toolbar_short_label(std::uint8_t chart_type, ui::Language lang) {
  if (is_chart_type(chart_type, chart_types::ChartType::OhlcBars)) return "OHLC";
  return toolbar_label_text(chart_type, lang);
}

// Footprint and Heatmap share one increment, so the result ranges from 0 to 3.
std::size_t active_chart_study_count(const ChartViewState& st) {
  std::size_t n = 0;
  if (is_chart_type(st.chart_type, chart_types::ChartType::Footprint) ||
      is_chart_type(st.chart_type, chart_types::ChartType::Heatmap))
    ++n;
  if (st.studies.vpvr_enabled) ++n;
  if (st.studies.tpo_enabled) ++n;
  return n;
}

std::string count_text(std::uint32_t n) { return std::to_string(n); }

}  // namespace korvane::chart::toolbar
