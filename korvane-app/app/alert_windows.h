#pragma once
// The alert engine's part of the windows-and-dialogs step: the fired-alert toasts, Alert Health
// and Notification Channels, each followed by what the user did in it.
namespace korvane::app {

struct App;
class FrameContext;

void draw_alert_windows(App& app, FrameContext& frame);
// The toasts alone: expiry, drawing and their actions.
void draw_alert_toasts(App& app, FrameContext& frame);

}  // namespace korvane::app
