// Bar times as the chart shows them: the display time zone of the GUI thread, the crosshair
// badge label in five languages, and the time-axis labels and steps.
#pragma once

#include <cstdint>
#include <string>

#include "korvane-app/ui/language.h"
#include "korvane-core/market/timeframe.h"

namespace korvane::chart {

struct DisplayTimeZone {
  enum class Kind : std::uint8_t { System = 0, Utc = 1, Iana = 2 };
  Kind kind = Kind::System;
  std::string name;  // Iana only
  friend bool operator==(const DisplayTimeZone&, const DisplayTimeZone&) = default;
};

// The zone chart times are formatted in on this thread; replaced only when it differs.
void publish_display_time_zone(const DisplayTimeZone& zone);
const DisplayTimeZone& display_time_zone();

struct LocalDateTimeParts {
  std::int32_t year = 1970;
  std::uint32_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::uint32_t weekday = 3;  // Monday 0
  friend bool operator==(const LocalDateTimeParts&, const LocalDateTimeParts&) = default;
};

// The instant in the display time zone (milliseconds floored; an unknown zone counts as UTC).
LocalDateTimeParts chart_local_time_parts(std::int64_t ms);
// The instant in UTC.
LocalDateTimeParts utc_time_parts(std::int64_t ms);

// "Tue 5 Mar '24 09:07": weekday, day, month, 'yy, then the time the timeframe needs.
std::string format_bar_time_label(std::int64_t ms, market::Timeframe tf, ui::Language lang);

// One time-axis label of a bar chart.
std::string time_axis_label(std::int64_t ms, float bar_spacing, market::Timeframe tf);
// The label of the first bar of a new day on an intraday axis, whatever the timeframe:
// "08/12 04:00".
std::string time_axis_day_label(std::int64_t ms);
// Bars between time-axis labels for the bar spacing; series_len bounds the longest step.
std::uint64_t time_axis_step(market::Timeframe tf, float bar_spacing, std::uint64_t series_len);
// Whether the timeframe is below a day (the axis marks day changes).
bool is_intraday(market::Timeframe tf);
// Heatmap axis: the wall-clock step for a window shown over `width` points, and a label.
std::int64_t heatmap_axis_step(std::int64_t span_ms, float width);
std::string heatmap_axis_label(std::int64_t ms, std::int64_t span_ms);

}  // namespace korvane::chart
