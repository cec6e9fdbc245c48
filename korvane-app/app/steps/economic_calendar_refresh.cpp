// Economic-calendar refresh: a load of the next 30 days' events when a window asked for one;
// without a session or a backend the calendar counts as loaded with nothing to list.
#include "korvane-app/app/app.h"
#include "korvane-app/app/market_overview.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

void step_economic_calendar_refresh(App& app, FrameContext&) {
  windows::EconomicCalendarData& c = app.overview.calendar;
  if (!std::exchange(c.refresh_requested, false)) return;
  const auth::AuthSession* session = auth::current_session(app.account.sign_in.state);
  const auto& client = app.account.auth.client;
  if (!session || session->access_token.empty() || !client || !app.runtime) {
    c.loaded = true;
    c.loading = false;
    return;
  }
  c.loading = true;
  const std::int64_t from = app.clock->now_unix_ms();
  const std::int64_t to = app.clock->now_unix_ms() + 2'592'000'000LL;
  app.runtime->spawn(
      hydrate_economic_calendar(*client, session->access_token, economic_calendar_query(from, to), event_sender(app)),
      "hydrate_economic_calendar");
}

}  // namespace korvane::app
