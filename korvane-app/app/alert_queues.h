#pragma once
// The frame update's side of the alert road: the one-time routing of enabled channels to the
// existing alerts, the drains of the alert, mute and channel operation queues, the presence
// heartbeat, and the alert engine's cloud events.
#include <chrono>

#include "korvane-app/app/cloud_event.h"

namespace korvane::app {

struct App;

void retro_attach_alert_channels(App& app);
// Operations wait while nobody is signed in and leave at the same user's next sign-in (another
// user's sign-in or a sign-out forgets them, see forget_user_alerts); without a backend they
// are dropped, and a session whose user id is no UUID drops them with a warning.
void drain_pending_alert_ops(App& app);
void drain_pending_mute_ops(App& app);
// At a sign-in while nobody's state is held: what was queued is not the new user's.
void drop_queued_alert_ops(App& app);
// At sign-out and when another user signs in: the user's alerts, fires, mutes, toasts and
// channels, with what they queued.
void forget_user_alerts(App& app);
void presence_heartbeat(App& app, std::chrono::steady_clock::time_point now);
// After the channels window: every queued channel operation started, in order.
void drain_channel_ops(App& app);
// Once per sign-in: the alerts with their routing, and the channel list.
void start_alert_loads(App& app);

// The signed-in user's id, nil when nobody is signed in or it is not a UUID.
kit::Uuid signed_in_user_uuid(const App& app);

// Cloud event handlers.
void on_alerts_loaded(App& app, cloud_event::AlertsLoaded& e);
void on_alert_routing_result(App& app, cloud_event::AlertChannelsSyncDone& e);
void on_alert_fire_inserted(App& app, cloud_event::AlertFireInserted& e);
void on_alert_op_done(App& app, cloud_event::AlertOpDone& e);
void on_alert_changed(App& app, cloud_event::AlertChanged& e);
void on_alert_deleted(App& app, cloud_event::AlertDeleted& e);
void on_alert_fires_loaded(App& app, cloud_event::AlertFiresLoaded& e);

}  // namespace korvane::app
