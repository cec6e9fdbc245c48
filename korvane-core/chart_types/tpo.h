// Market profile (time-price opportunity) of each session: letters per price row, point of
// control, value area, initial balance, single prints, tails and the day type.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/chart_types/study_settings.h"
#include "korvane-core/market/candle_series.h"

namespace date {
class time_zone;
}

namespace korvane::chart_types {

struct TpoRow {
  std::vector<std::uint16_t> letters;  // letter indices 0..61, each once, in order of first print
  float volume = 0.0f;
};

struct TpoTail {
  bool present = false;
  float high = 0.0f;
  float low = 0.0f;
  std::uint32_t rows = 0;
};

enum class TpoDayType : std::uint8_t {
  Unknown = 0,
  Normal = 1,
  NormalVariation = 2,
  Trend = 3,
  DoubleDistribution = 4,
  Neutral = 5,
};

std::string_view tpo_day_type_label(TpoDayType t);

struct TpoSession {
  std::vector<float> single_prints;  // rows with one letter, ascending
  TpoTail top_tail;
  TpoTail bottom_tail;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;  // exclusive
  std::uint64_t first_index = 0;
  std::uint64_t end_index = 0;
  std::map<std::int64_t, TpoRow> rows;  // row k stands for the price k * row_height
  float row_height = 0.0f;
  std::uint32_t period_count = 0;
  float poc = 0.0f;
  float vah = 0.0f;
  float val = 0.0f;
  float ib_high = 0.0f;
  float ib_low = 0.0f;
  float high = 0.0f;
  float low = 0.0f;
  float volume = 0.0f;
  TpoDayType day_type = TpoDayType::Unknown;
};

// Sessions of the bars [from, min(to, size)), in time order. The first session starts at bar
// `from` even when that bar lies inside a session.
std::vector<TpoSession> build_tpo_profile(const market::CandleSeries& series, std::uint64_t from, std::uint64_t to,
                                          const TpoSettings& settings);

// Same, with the zone that "Local" sessions follow (the system zone above). Day and week
// boundaries use the zone's offset at each session's own date, so sessions stay on local
// midnight across daylight-saving changes.
std::vector<TpoSession> build_tpo_profile(const market::CandleSeries& series, std::uint64_t from, std::uint64_t to,
                                          const TpoSettings& settings, const date::time_zone* local_zone);

// "UTC", "Local (system)", "UTC+05:30".
std::string tpo_timezone_label(TpoTimezone tz);

// Presets 0 "Classical (30 m)", 1 "Day Trading (15 m)", 2 "Scalping (5 m)", 3 "Volume emphasis";
// other values check preset 0.
bool tpo_settings_match_preset(std::uint8_t preset, const TpoSettings& settings);

}  // namespace korvane::chart_types
