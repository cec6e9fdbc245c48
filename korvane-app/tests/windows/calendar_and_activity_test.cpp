// The economic calendar's filter (time window, importance, currencies with "Other", search)
// and time texts, and the Activity window's cells.
#include <gtest/gtest.h>

#include <limits>

#include "korvane-app/windows/activity/activity_panel.h"
#include "korvane-app/windows/economic_calendar/calendar_panel.h"

namespace korvane::windows {
namespace {

// Checks calendar_filtered against a fixed event list, and the calendar and Activity cell texts
// against exact strings or lengths. The current time is passed into the filter, so kNow makes each
// window edge repeatable. The filter test changes one CalendarPanelState step by step, so a
// setting from an earlier step stays in force until the test resets it.
constexpr std::int64_t kNow = 1'750'000'000'000;
constexpr std::int64_t kDay = 86'400'000;

CalendarEvent ev(std::string name, std::string country, std::uint8_t importance, std::int64_t at) {
  CalendarEvent e;
  e.name = std::move(name);
  e.country = std::move(country);
  e.importance = importance;
  e.scheduled_at = at;
  return e;
}

std::vector<std::string> names(const std::vector<CalendarEvent>& v) {
  std::vector<std::string> out;
  for (const CalendarEvent& e : v) out.push_back(e.name);
  return out;
}

TEST(EconomicCalendar, FilterWindowImportanceCurrencyAndSearch) {
  const std::vector<CalendarEvent> all = {
      ev("past", "USD", 3, kNow - 1),          ev("edge14", "EUR", 1, kNow + 14 * kDay),
      ev("later", "USD", 2, kNow + 20 * kDay), ev("Australian Retail Sales", "AUD", 0, kNow + 2 * kDay),
      ev("krona", "SEK", 3, kNow + 3 * kDay),  ev("lower", "usd", 7, kNow + 3 * kDay),
      ev("yuan", "CNY", 2, kNow + kDay),
  };
  CalendarPanelState st;
  // Only "past" lies before kNow, by 1 ms; "edge14" sits exactly on the 14-day limit, which still
  // counts. "krona" and "lower" share a time and keep their input order.
  st.range_days = 14;
  EXPECT_EQ(names(calendar_filtered(all, st, kNow)),
            (std::vector<std::string>{"yuan", "Australian Retail Sales", "krona", "lower", "edge14"}));
  // Zero days lifts the upper limit, so the event 20 days ahead appears, while past events stay
  // out.
  st.range_days = 0;
  st.min_importance = 2;
  EXPECT_EQ(names(calendar_filtered(all, st, kNow)), (std::vector<std::string>{"yuan", "krona", "lower", "later"}));
  st.min_importance = 0;
  // Currency codes match by exact case: "usd" is not USD and falls under Other with SEK, while CNY
  // does not.
  st.currencies = {"Other"};
  EXPECT_EQ(names(calendar_filtered(all, st, kNow)), (std::vector<std::string>{"krona", "lower"}));
  st.currencies = {"Other", "USD"};
  EXPECT_EQ(names(calendar_filtered(all, st, kNow)), (std::vector<std::string>{"krona", "lower", "later"}));
  st.currencies.clear();
  // The search ignores case and reads the currency too: "later" matches only through USD.
  st.search = "us";
  EXPECT_EQ(names(calendar_filtered(all, st, kNow)),
            (std::vector<std::string>{"Australian Retail Sales", "lower", "later"}));
  EXPECT_EQ(calendar_time_text(std::numeric_limits<std::int64_t>::max(), false), "\xE2\x80\x94")
      << "a time the calendar cannot hold is not replaced by now";
  EXPECT_EQ(calendar_time_text(kNow, true).size(), 9u);  // "Sun 15:06"
}

TEST(ActivityCells, QuantityPriceAndTime) {
  trading::OrderEvent fill;
  fill.exec_type = trading::ExecType::Fill;
  fill.quantity = 2;
  EXPECT_EQ(activity_qty_text(fill), "2.0000") << "a fill without fill_qty shows the order quantity";
  fill.fill_qty = 0.5;
  fill.fill_price = 101.25;
  EXPECT_EQ(activity_qty_text(fill), "0.5000");
  EXPECT_EQ(activity_price_text(fill), "101.25");
  trading::OrderEvent stop;
  stop.stop_price = 99;
  // The literal is split because a hex escape takes every hex digit after it and would swallow the
  // 99.
  EXPECT_EQ(activity_price_text(stop),
            "\xE2\x8A\x93"
            "99.00");
  trading::OrderEvent market;
  EXPECT_EQ(activity_price_text(market), "\xE2\x80\x94");
  EXPECT_EQ(activity_time_text(0), "\xE2\x80\x94");
  EXPECT_EQ(activity_time_text(kNow).size(), 8u);
}

}  // namespace
}  // namespace korvane::windows
