// Cron schedules of time alerts and the economic-calendar rows calendar alerts refer to.
#include <gtest/gtest.h>

#include "alert_fixtures.h"
#include "korvane-app/alerts/cron_schedule.h"
#include "korvane-app/alerts/economic_calendar.h"
#include "korvane-app/alerts/time_alert_conditions.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/rfc3339.h"

namespace korvane::alerts {
namespace {

// UTC time in milliseconds since the Unix epoch, the unit of the schedule's times. For example
// at(1970, 1, 2, 0, 1) is (86400 + 60) * 1000 = 86460000.
std::int64_t at(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
  return (kit::days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s) * 1000LL;
}

TEST(CronSchedule, Validation) {
  // Blanks and tabs both separate fields and may surround them. A number may carry a plus sign,
  // lists can mix single values with stepped ranges, and the weekday runs from 0 to 7.
  const char* valid[] = {"0 * * * *", "30 13 * * 1-5", " 0\t9 * * 1-5 ", "+5 * * * *", "1,2,5-10/2 */6 1-31 1-12 0-7",
                         "* * * * 7"};
  for (const char* e : valid) EXPECT_TRUE(cron_expression_valid(e)) << e;
  // Refused are a field count other than five, a reversed range, a step of zero, an empty list
  // item and an unfinished range or step. Day and month start at 1, unlike minute and hour, so 0
  // is refused there.
  const char* invalid[] = {"",           "60 * * * *",   "* * * *",    "* * * * * *", "5-3 * * * *", "*/0 * * * *",
                           "-5 * * * *", "1,,2 * * * *", "* 24 * * *", "* * 0 * *",   "* * * 13 *",  "* * * * 8",
                           "a * * * *",  "1- * * * *",   "*/ * * * *"};
  for (const char* e : invalid) EXPECT_FALSE(cron_expression_valid(e)) << e;
}

TEST(CronSchedule, FieldSteps) {
  // Tries each minute from 0 to 59 and returns those the field accepts, so a case sees wrongly
  // matched minutes as well as missed ones.
  auto matching = [](std::string_view field) {
    std::vector<unsigned> out;
    for (unsigned m = 0; m < 60; ++m) {
      if (cron_field_matches(field, m, 0, 59)) out.push_back(m);
    }
    return out;
  };
  EXPECT_EQ(matching("*/15"), (std::vector<unsigned>{0, 15, 30, 45}));
  // The step counts from the start of its range, not from zero: 5, 7, 9 rather than 6, 8, 10.
  EXPECT_EQ(matching("5-10/2"), (std::vector<unsigned>{5, 7, 9}));
  EXPECT_EQ(matching("1,58-59"), (std::vector<unsigned>{1, 58, 59}));
}

// The next fire is strictly after now: at exactly 11:00 an hourly schedule gives 12:00. The search
// reaches about a day ahead; a fire 23.5 hours away is found, one 47 hours away is not.
TEST(CronSchedule, NextFire) {
  struct Case {
    const char* cron;
    std::int64_t now;
    // Empty both when no fire is near enough and when the expression is invalid, so the result
    // alone does not tell the two apart.
    std::optional<std::int64_t> next;
  };
  const Case cases[] = {
      {"0 * * * *", at(2024, 5, 1, 10, 15, 30), at(2024, 5, 1, 11, 0)},
      {"0 * * * *", at(2024, 5, 1, 11, 0, 0), at(2024, 5, 1, 12, 0)},
      // Saturday morning: Monday 09:00 is more than a day away.
      {"0 9 * * 1-5", at(2024, 5, 4, 10, 0), std::nullopt},
      {"0 9 * * 1-5", at(2024, 5, 3, 8, 59, 59), at(2024, 5, 3, 9, 0)},
      // 7 is Sunday, like 0.
      {"0 12 * * 7", at(2024, 5, 4, 13, 0), at(2024, 5, 5, 12, 0)},
      {"0 12 * * 0", at(2024, 5, 4, 13, 0), at(2024, 5, 5, 12, 0)},
      // Day of month and day of week both set: either one fires.
      {"0 0 1 * 1", at(2024, 5, 31, 23, 30), at(2024, 6, 1, 0, 0)},
      {"0 0 1 * 1", at(2024, 5, 5, 0, 30), at(2024, 5, 6, 0, 0)},
      // A star day of month leaves only the weekday.
      {"0 0 * * 1", at(2024, 5, 31, 23, 30), std::nullopt},
      {"0 0 * * 1", at(2024, 6, 2, 0, 30), at(2024, 6, 3, 0, 0)},
      // Across month and year ends, leap day included.
      {"30 0 1 * *", at(2024, 2, 29, 23, 59, 59), at(2024, 3, 1, 0, 30)},
      {"0 0 29 2 *", at(2024, 2, 28, 0, 0, 1), at(2024, 2, 29, 0, 0)},
      {"0 0 1 1 *", at(2023, 12, 31, 23, 0), at(2024, 1, 1, 0, 0)},
      {"*/20 * 1 3 *", at(2023, 2, 28, 23, 50), at(2023, 3, 1, 0, 0)},
      {"not cron", at(2024, 1, 1, 0, 0), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cron_next_fire(c.cron, c.now), c.next) << c.cron;
}

TEST(CronSchedule, PresetsAreValid) {
  // Has to pass before the preset at index 1 is read.
  ASSERT_EQ(cron_presets().size(), 4u);
  EXPECT_EQ(alert_text(cron_presets()[1].label), "Daily at 13:30 UTC (US open)");
  for (const auto& p : cron_presets()) EXPECT_TRUE(cron_expression_valid(p.cron)) << p.cron;
}

TEST(EconomicCalendar, Rows) {
  // Nine rows, of which five survive. Dropped are the importance 258, the time without a clock
  // part, the id one digit short and the entry that is not an object.
  auto rows = kit::parse_json(R"([
    {"id":"fedcba98-7654-4321-8fed-cba987654321","event_name":"CPI","country":"US",
     "importance":3,"scheduled_at":"2024-05-01T12:30:00.5+02:00"},
    {"id":"FEDCBA98765443218FEDCBA987654321","scheduled_at":"2024-05-01T12:30:00Z"},
    {"id":"{FEDCBA98-7654-4321-8FED-CBA987654321}","importance":"high",
     "scheduled_at":"2024-05-01T12:30:00Z"},
    {"id":"urn:uuid:fedcba98-7654-4321-8fed-cba987654321","importance":-2,
     "scheduled_at":"2024-05-01T12:30:00Z"},
    {"id":"fedcba98765443218fedcba987654321","importance":258,"scheduled_at":"2024-05-01T12:30:00Z"},
    {"id":"fedcba98765443218fedcba987654321","importance":1,"scheduled_at":"2024-05-01"},
    {"id":"fedcba98-7654-4321-8fed-cba98765432","scheduled_at":"2024-05-01T12:30:00Z"},
    "row",
    {"id":"fedcba98765443218fedcba987654321","importance":2.0,"scheduled_at":"2024-05-01T12:30:00Z"}
  ])");
  ASSERT_TRUE(rows.has_value());
  auto events = economic_calendar::parse_calendar_event_rows(rows->items());
  ASSERT_EQ(events.size(), 5u);
  // 12:30:00.5 at offset +02:00 is 10:30:00.5 UTC, hence the 500 milliseconds on top.
  EXPECT_EQ(events[0],
            (economic_calendar::CalendarEvent{testing::kEvent, "CPI", "US", 3, at(2024, 5, 1, 10, 30, 0) + 500}));
  // The other four rows spell the same id without hyphens, in braces and as a urn:uuid, in either
  // letter case, and must all read as one value. An importance that cannot be used falls back to 1
  // instead of costing the row.
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i].id, testing::kEvent) << i;
    EXPECT_EQ(events[i].name, "") << i;
    EXPECT_EQ(events[i].country, "") << i;
    EXPECT_EQ(events[i].importance, 1) << i;  // missing, text, negative, fractional
    EXPECT_EQ(events[i].scheduled_at, at(2024, 5, 1, 12, 30)) << i;
  }

  // An importance the record cannot hold is refused, not wrapped.
  auto big = kit::parse_json(
      R"({"id":"fedcba98-7654-4321-8fed-cba987654321","importance":258,"scheduled_at":"2024-05-01T12:30:00Z"})");
  // The list reader returns the surviving rows alone, so the reason for a refusal is checked
  // through the single-row reader.
  auto refused = economic_calendar::parse_calendar_event_row(*big);
  ASSERT_FALSE(refused.has_value());
  // Cut down to one byte, 258 would become 2 and pass for a real importance.
  EXPECT_EQ(refused.error(), "`importance`: 258 is out of range 0..255");
}

}  // namespace
}  // namespace korvane::alerts

namespace korvane::alerts {
namespace {

// A form result carries two answers: ready tells whether the input is complete enough to submit,
// and condition is present when it also makes a valid alert. Text is trimmed before it is read.
TEST(TimeAlertConditions, FromFormText) {
  auto cron = schedule_condition("  0 9 * * 1-5 ");
  EXPECT_TRUE(cron.ready);
  EXPECT_EQ(cron.condition, AlertCondition(CronAlert{"0 9 * * 1-5"}));
  EXPECT_FALSE(schedule_condition("   ").ready);
  EXPECT_FALSE(schedule_condition("61 * * * *").condition.has_value());

  const Uuid ev = testing::kEvent;
  EXPECT_FALSE(calendar_condition(std::nullopt, "0").ready);
  EXPECT_FALSE(calendar_condition(ev, "1.5").ready);
  // 1441 is a whole number, so the form is ready, but it lies past the limit of 1440 minutes (one
  // day) and gives no condition. By contrast 1.5 is not even ready.
  auto late = calendar_condition(ev, "1441");
  EXPECT_TRUE(late.ready);
  EXPECT_FALSE(late.condition.has_value());
  EXPECT_EQ(calendar_condition(ev, " -15 ").condition, AlertCondition(CalendarEvent{ev, -15}));
  EXPECT_EQ(calendar_condition(ev, "+1440").condition, AlertCondition(CalendarEvent{ev, 1440}));
}

}  // namespace
}  // namespace korvane::alerts
