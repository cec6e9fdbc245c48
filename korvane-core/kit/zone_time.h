#pragma once
// UTC <-> zone local time that stays right past the zone file's last explicit transition.
// The OS zone files list transitions only up to 2037 and describe the rest with a POSIX TZ
// rule in their footer ("EST5EDT,M3.2.0,M11.1.0"); the date library ignores that footer, so
// these wrappers apply it after the last transition.

#include <cstdint>
#include <optional>
#include <string_view>

namespace date {
class time_zone;
}

namespace korvane::kit {

// A parsed POSIX TZ rule. Offsets are seconds EAST of UTC (the opposite sign of the text).
struct PosixTzRule {
  struct When {
    enum class Kind { Julian1, Julian0, MonthWeekDay } kind = Kind::MonthWeekDay;
    int day = 0;                 // Jn: 1..365; n: 0..365; M: weekday 0..6 (Sunday 0)
    int month = 0;               // M only, 1..12
    int week = 0;                // M only, 1..5 (5 = last)
    std::int64_t time_s = 7200;  // local time of day of the change, may be negative or past 24 h
  };
  std::int64_t std_offset_s = 0;
  std::int64_t dst_offset_s = 0;
  bool has_dst = false;
  When start;  // into daylight time, in standard local time
  When end;    // back to standard time, in daylight local time

  // Offset east of UTC at a UTC instant (seconds since 1970).
  std::int64_t offset_at(std::int64_t utc_s) const;
};

std::optional<PosixTzRule> parse_posix_tz(std::string_view text);

// The footer of a TZif (version 2+) file's bytes, empty when there is none.
std::string_view tzif_footer(std::string_view file_bytes);

// Offset east of UTC in milliseconds of `zone` at a UTC instant.
std::int64_t zone_offset_ms(const date::time_zone* zone, std::int64_t utc_ms);
// Local wall-clock milliseconds (since the local 1970 epoch) of a UTC instant.
inline std::int64_t zone_local_ms(const date::time_zone* zone, std::int64_t utc_ms) {
  return utc_ms + zone_offset_ms(zone, utc_ms);
}
// UTC instant of a local wall-clock time: the earlier one in a repeated hour, the end of the
// gap when the time is skipped.
std::int64_t zone_local_to_utc_ms(const date::time_zone* zone, std::int64_t local_ms);

}  // namespace korvane::kit
