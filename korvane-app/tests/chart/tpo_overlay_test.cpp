// Market profile overlay: session starts by alignment and zone, letters, the cache fingerprint.
#include <gtest/gtest.h>

#include "korvane-app/chart/overlays/tpo_overlay.h"

namespace korvane::chart {
namespace {

using chart_types::TpoSettings;
using chart_types::TpoTimezone;

TEST(TpoOverlay, SessionStarts) {
  // 2024-01-10 (a Wednesday) 13:37 UTC; the Monday before is 2024-01-08.
  const std::int64_t wed = 1704893820000LL;
  const std::int64_t monday = 1704672000000LL;
  const std::int64_t day = 1704844800000LL;  // 2024-01-10 00:00 UTC
  struct Case {
    chart_types::TpoAlignment alignment;
    TpoTimezone zone;
    std::uint32_t custom;
    std::int64_t want;
  } cases[] = {
      {chart_types::TpoAlignment::Daily, TpoTimezone::utc(), 0, day},
      {chart_types::TpoAlignment::Daily, TpoTimezone::fixed(120), 0, day - 2 * 3600000},
      {chart_types::TpoAlignment::Weekly, TpoTimezone::utc(), 0, monday},
      {chart_types::TpoAlignment::Weekly, TpoTimezone::fixed(120), 0, monday - 2 * 3600000},  // Sunday 22:00 UTC
      {chart_types::TpoAlignment::CustomMinutes, TpoTimezone::fixed(120), 240, day + 12 * 3600000},
      {chart_types::TpoAlignment::CustomMinutes, TpoTimezone::utc(), 0, wed},  // 0 acts as 1 minute
  };
  for (const Case& c : cases) {
    TpoSettings s;
    s.alignment = c.alignment;
    s.timezone = c.zone;
    s.custom_session_minutes = c.custom;
    EXPECT_EQ(tpo_session_start(wed, s, 0), c.want) << static_cast<int>(c.alignment) << " " << c.zone.minutes;
  }
  TpoSettings local;
  EXPECT_EQ(tpo_session_start(wed, local, 3600000), day - 3600000);  // Local follows the given offset
  EXPECT_EQ(tpo_session_start(-1, TpoSettings{.timezone = TpoTimezone::utc()}, 0), -86400000);
}

TEST(TpoOverlay, LettersAndFingerprint) {
  EXPECT_EQ(tpo_letter(0), 'A');
  EXPECT_EQ(tpo_letter(25), 'Z');
  EXPECT_EQ(tpo_letter(40), 'o');
  EXPECT_EQ(tpo_letter(52), '0');
  EXPECT_EQ(tpo_letter(62), '#');
  TpoSettings a, b;
  b.poc_color.r ^= 1;
  b.show_letters = !b.show_letters;
  EXPECT_EQ(tpo_settings_fingerprint(a), tpo_settings_fingerprint(b));
  b.period_minutes = 15;
  EXPECT_NE(tpo_settings_fingerprint(a), tpo_settings_fingerprint(b));
  TpoSettings c = a, d = a;
  c.timezone = TpoTimezone::fixed(60);
  d.timezone = TpoTimezone::fixed(120);
  EXPECT_NE(tpo_settings_fingerprint(c), tpo_settings_fingerprint(d));
}

}  // namespace
}  // namespace korvane::chart
