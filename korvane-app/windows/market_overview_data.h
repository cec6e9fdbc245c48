#pragma once
// What the economic calendar and the Activity windows show, held by the App and filled by the
// background-event pump: the calendar's events with their load flags, and the paper account's
// order events, newest first.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/alerts/economic_calendar.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

struct EconomicCalendarData {
  std::vector<alerts::economic_calendar::CalendarEvent> events;
  bool loaded = false;
  bool loading = false;
  bool refresh_requested = false;
  // Why the last load failed; cleared by the next load that succeeds.
  std::optional<std::string> error;
};

inline constexpr std::size_t kActivityCapacity = 1000;

struct ActivityData {
  std::deque<trading::OrderEvent> events;  // newest at the front, at most kActivityCapacity
  std::optional<std::string> error;
};

struct MarketOverviewData {
  EconomicCalendarData calendar;
  ActivityData activity;
};

// The load's result replaces the queue (delivered order, cut at the capacity).
void activity_replace(ActivityData& a, std::vector<trading::OrderEvent> events);
// A new event goes to the front; the oldest fall off past the capacity.
void activity_push_front(ActivityData& a, trading::OrderEvent event);

}  // namespace korvane::windows
