/*
 * Checks time-zone offsets and local-to-UTC conversion, above all for dates after 2037. Expected
 * instants come from a small civil-date helper, so each case can be read as a calendar date. The
 * tests go from parsing a POSIX rule, through offsets on both sides of a change, to mapping
 * wall-clock times back to UTC. The last one points TZDIR at things that are not regular files and
 * expects the date library's own offset as the answer.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include <date/tz.h>
#include <gtest/gtest.h>

#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/kit/zone_time.h"
#include "testing/file_kind.h"
#include "testing/scoped_env.h"

namespace kit = korvane::kit;

namespace {

constexpr std::int64_t kHourMs = 3'600'000;

// Days since 1970 times 86,400,000 plus the hours. The tests also use it for wall-clock times,
// written as if they were UTC, so a result stands for a real instant only when the arguments are
// in UTC.
std::int64_t utc_ms(std::int64_t y, unsigned m, unsigned d, std::int64_t hour) {
  return kit::days_from_civil(y, m, d) * 86'400'000 + hour * kHourMs;
}

TEST(ZoneTime, PosixRulesParse) {
  auto ny = kit::parse_posix_tz("EST5EDT,M3.2.0,M11.1.0");
  ASSERT_TRUE(ny);
  // POSIX offsets count westward, so the 5 in EST5 becomes -18000 seconds and the -1 in CET-1
  // becomes +3600.
  EXPECT_EQ(ny->std_offset_s, -5 * 3600);
  // EDT names no offset of its own, so it takes the POSIX default of one hour ahead of standard
  // time.
  EXPECT_EQ(ny->dst_offset_s, -4 * 3600);
  EXPECT_EQ(ny->start.month, 3);
  EXPECT_EQ(ny->end.week, 1);
  auto berlin = kit::parse_posix_tz("CET-1CEST,M3.5.0,M10.5.0/3");
  ASSERT_TRUE(berlin);
  EXPECT_EQ(berlin->std_offset_s, 3600);
  EXPECT_EQ(berlin->end.time_s, 3 * 3600);
  auto quoted = kit::parse_posix_tz("<+0330>-3:30");
  ASSERT_TRUE(quoted);
  EXPECT_FALSE(quoted->has_dst);
  // The angle brackets let a zone name hold signs and digits; only the -3:30 after them sets the
  // offset, here 12600 seconds.
  EXPECT_EQ(quoted->std_offset_s, 3 * 3600 + 1800);
  // Southern hemisphere: daylight time spans the new year.
  auto sydney = kit::parse_posix_tz("AEST-10AEDT,M10.1.0,M4.1.0/3");
  ASSERT_TRUE(sydney);
  // The start month, 10, is later than the end month, 4, so January must count as daylight time
  // and July must not. offset_at takes seconds, hence the division.
  EXPECT_EQ(sydney->offset_at(utc_ms(2050, 1, 10, 0) / 1000), 11 * 3600);
  EXPECT_EQ(sydney->offset_at(utc_ms(2050, 7, 10, 0) / 1000), 10 * 3600);
  // Among the refused strings are a one-letter name, a name without an offset, month 13, a start
  // rule with no end rule, and a stray letter after the offset.
  for (const char* bad : {"", "E5", "EST", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.2.0", "EST5x"})
    EXPECT_FALSE(kit::parse_posix_tz(bad)) << bad;
}

TEST(ZoneTime, DaylightSavingContinuesAfterTheLastListedTransition) {
  const date::time_zone* ny = date::locate_zone("America/New_York");
  const date::time_zone* berlin = date::locate_zone("Europe/Berlin");
  struct Case {
    const date::time_zone* zone;
    std::int64_t utc;
    int offset_hours;
  } cases[] = {
      {ny, utc_ms(2037, 9, 15, 12), -4},
      {ny, utc_ms(2037, 12, 15, 12), -5},
      {ny, utc_ms(2038, 9, 15, 12), -4},
      {ny, utc_ms(2038, 1, 15, 12), -5},
      {ny, utc_ms(2107, 7, 4, 12), -4},
      {ny, utc_ms(2107, 12, 1, 12), -5},
      {berlin, utc_ms(2037, 7, 1, 12), 2},
      {berlin, utc_ms(2037, 12, 1, 12), 1},
      {berlin, utc_ms(2038, 9, 15, 12), 2},
      {berlin, utc_ms(2038, 11, 15, 12), 1},
      {berlin, utc_ms(2107, 6, 15, 12), 2},
      {berlin, utc_ms(2107, 1, 15, 12), 1},
      // The changes themselves, in 2040: 2nd Sunday of March 07:00Z, last Sunday of October 01:00Z.
      {ny, utc_ms(2040, 3, 11, 7) - 1, -5},
      {ny, utc_ms(2040, 3, 11, 7), -4},
      {berlin, utc_ms(2040, 10, 28, 1) - 1, 2},
      {berlin, utc_ms(2040, 10, 28, 1), 1},
  };
  // The 2040 cases sit 1 ms apart, so they pin the exact instant of the change: at 07:00Z New York
  // goes from -5 to -4 hours, and one millisecond earlier it must still be -5.
  for (const Case& c : cases)
    EXPECT_EQ(kit::zone_offset_ms(c.zone, c.utc), c.offset_hours * kHourMs)
        << c.zone->name() << " " << kit::format_rfc3339_ms(c.utc).value_or("");
  EXPECT_EQ(kit::zone_local_ms(ny, utc_ms(2038, 9, 15, 12)), utc_ms(2038, 9, 15, 8));
}

TEST(ZoneTime, LocalToUtcAcrossChangesBeyond2037) {
  const date::time_zone* ny = date::locate_zone("America/New_York");
  // Ordinary, repeated (earlier instant) and skipped (the moment the clocks jumped).
  EXPECT_EQ(kit::zone_local_to_utc_ms(ny, utc_ms(2050, 7, 1, 9)), utc_ms(2050, 7, 1, 13));
  // 01:30 occurs twice that night, at 05:30Z in daylight time and at 06:30Z in standard time; the
  // first is expected.
  EXPECT_EQ(kit::zone_local_to_utc_ms(ny, utc_ms(2040, 11, 4, 1) + 1800'000), utc_ms(2040, 11, 4, 5) + 1800'000);
  // 02:30 does not exist that day. The answer is 07:00Z, the instant of the jump, and not 07:30Z,
  // which a plain five-hour shift would give.
  EXPECT_EQ(kit::zone_local_to_utc_ms(ny, utc_ms(2040, 3, 11, 2) + 1800'000), utc_ms(2040, 3, 11, 7));
  EXPECT_EQ(kit::zone_local_to_utc_ms(ny, utc_ms(2020, 3, 8, 2) + 1800'000), utc_ms(2020, 3, 8, 7));
  // A null zone is accepted and has offset 0, the same as UTC.
  EXPECT_EQ(kit::zone_offset_ms(nullptr, 123), 0);
}

// The zone file read for the rule past the last listed change is one the user's TZDIR may name:
// a FIFO or an endless device there neither holds the lookup nor is read; the offset falls back
// to the last one the date library lists, and the FIFO is left as it was.
TEST(ZoneTime, ZoneFileThatIsNoFileFallsBackUnread) {
  namespace fs = std::filesystem;
  const date::time_zone* chatham = date::locate_zone("Pacific/Chatham");
  const date::time_zone* santiago = date::locate_zone("America/Santiago");
  const fs::path dir = fs::temp_directory_path() / ("korvane_tzdir_" + std::to_string(::getpid()));
  // Leftovers must go first, because mkfifo fails when the name already exists.
  fs::remove_all(dir);
  fs::create_directories(dir / "Pacific");
  fs::create_directories(dir / "America");
  // A plain blocking open of a FIFO for reading waits until some process opens it for writing, and
  // here none does.
  ASSERT_EQ(::mkfifo((dir / "Pacific" / "Chatham").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "America" / "Santiago");
  const korvane::testing::FileKind fifo = korvane::testing::file_kind(dir / "Pacific" / "Chatham");
  korvane::testing::ScopedEnv tzdir("TZDIR", dir.string());
  const std::int64_t at = utc_ms(2100, 1, 15, 12);
  for (const date::time_zone* zone : {chatham, santiago}) {
    SCOPED_TRACE(zone->name());
    // The lookup runs on its own thread so that wait_for can notice one that does not return.
    auto offset = std::async(std::launch::async, [&] { return kit::zone_offset_ms(zone, at); });
    if (offset.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      const int writer = ::open((dir / "Pacific" / "Chatham").c_str(), O_WRONLY | O_NONBLOCK);
      ADD_FAILURE() << "the lookup waited on the zone file";
      offset.wait();
      if (writer >= 0) ::close(writer);
      continue;
    }
    // The expected offset is taken from the date library's own table and not written out, so the
    // test holds whatever that table lists for 2100.
    const auto listed = zone->get_info(date::sys_seconds(std::chrono::seconds(at / 1000))).offset;
    EXPECT_EQ(offset.get(), std::chrono::duration_cast<std::chrono::milliseconds>(listed).count());
  }
  EXPECT_TRUE(korvane::testing::file_kind(dir / "Pacific" / "Chatham") == fifo);
  fs::remove_all(dir);
}

}  // namespace
