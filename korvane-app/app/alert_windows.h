#pragma once
// The alert engine's part of the windows-and-dialogs step: the fired-alert toasts, Alert Health,
// the jump to a fire moment and Notification Channels, each followed by what the user did in it.
namespace korvane::app {

struct App;
class FrameContext;

void draw_alert_windows(App& app, FrameContext& frame);
// The recent triggers' jump: every chart of the alert's symbol gets the fire moment (and stops
// following the newest bar); while no chart shows the symbol, the request waits for one.
void take_alert_replay(App& app);
// The toasts alone: expiry, drawing and their actions.
void draw_alert_toasts(App& app, FrameContext& frame);

}  // namespace korvane::app
