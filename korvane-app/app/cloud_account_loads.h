#pragma once
// Loads of the signed-in user's records that end in one cloud event each: the paper account's
// balance and terms with the flat fee per asset class, its recent order events and today's
// opening equity, and the user's recent alert fires. Tasks on the runtime; they own copies of
// what they are given and touch no application state.
#include <cstdint>
#include <memory>
#include <string>

#include "korvane-app/auth/auth_client.h"
#include "korvane-core/kit/uuid.h"
#include "korvane-core/net/task.h"

namespace korvane::kit {
class Clock;
}

namespace korvane::app {

class EventSender;

// AccountBalanceLoaded when the row reads, then FlatCommissionsLoaded when a class has a fee.
net::Task<void> hydrate_account_balance(auth::AuthClient client, std::string access_token, kit::Uuid account_id,
                                        EventSender tx);
// OrderEventsLoaded, always (empty with the error text when the read failed).
net::Task<void> hydrate_recent_order_events(auth::AuthClient client, std::string access_token, kit::Uuid account_id,
                                            EventSender tx);
// OpeningEquityLoaded, always: the newest snapshot's equity when it is of today (UTC).
net::Task<void> hydrate_today_opening_equity(auth::AuthClient client, std::string access_token, kit::Uuid account_id,
                                             std::shared_ptr<const kit::Clock> clock, EventSender tx);
// AlertFiresLoaded, always: the newest 1000 fires of the user, newest first.
net::Task<void> hydrate_recent_alert_fires(auth::AuthClient client, std::string access_token, std::string user_id,
                                           std::shared_ptr<const kit::Clock> clock, EventSender tx);

}  // namespace korvane::app
