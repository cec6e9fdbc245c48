#pragma once
// The alert engine's windows: the fired-alert toasts, Alert Health and Notification Channels,
// each followed by what the user did in it, and the jump to a fire moment.
namespace korvane::windows {
struct AlertHealthActions;
}

namespace korvane::app {

struct App;
class FrameContext;

// Alert Health and Notification Channels while open (rows of the dialog table).
void draw_alert_health_window(App& app);
// What the user did in Alert Health: the selection enabled, disabled or deleted, and "↗"'s
// symbol sent to the charts as the Alerts panel sends one (its link group's, else the active).
void apply_alert_health_actions(App& app, const windows::AlertHealthActions& act);
void draw_notification_channels_window(App& app);
// The saved channels as every alert path routes new alerts: copied from the channel list
// once a frame, before anything is drawn.
void share_channels_with_alerts(App& app);
// The recent triggers' jump: every chart of the alert's symbol gets the fire moment (and stops
// following the newest bar); while no chart shows the symbol, the request waits a few frames
// for the routed one, then ends.
void take_alert_replay(App& app);
// The Alerts panels' notices, drawn whether or not a panel is on screen.
void draw_alerts_notices(App& app, FrameContext& frame);
// The toasts alone: expiry, drawing and their actions.
void draw_alert_toasts(App& app, FrameContext& frame);

}  // namespace korvane::app
