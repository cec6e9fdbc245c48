#pragma once
// The application's side of the realtime channel: the running task's stop handle and token
// cell, the joined flag the cloud status shows, and the steps that start, feed and stop it.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/auth/realtime_task.h"

namespace korvane::app {

struct App;
class EventSender;

struct RealtimeLink {
  std::optional<auth::RealtimeStop> stop;  // none: no task runs
  std::shared_ptr<auth::RealtimeToken> token;
  std::string user_id;  // whose rows the running task joined
  bool started = false;
  bool subscribed = false;
  // Why the channel is not joined (refused join, lost connection); empty while joined.
  std::string last_error;
  // Test builds point the channel at a double; empty: the backend's own base URL.
  std::string base_override;
  auth::RealtimeTiming timing = auth::RealtimeTiming::standard();
  // Wakes the idle frame loop after each event; tests count the calls. Empty: the shell's.
  std::function<void()> repaint;
};

// The one RealtimeEvent -> CloudEvent mapping, sent through the session-tagged sender.
CloudEventPayload realtime_to_cloud_event(auth::RealtimeEvent ev);
// After each send it asks for a repaint, so an idle window applies the row at once.
auth::RealtimeEventFn forward_realtime_event(EventSender sender, std::function<void()> repaint);

// Each frame: starts the task once per sign-in (a usable, non-offline session and a
// configured backend).
void spawn_realtime_if_needed(App& app);
// A refreshed token reaches the running task's next join.
void realtime_token_refreshed(App& app, const std::string& access_token);
// Sign-out (or a different user signing in): stops the task and clears the flags.
void stop_realtime(App& app);

void on_realtime_subscribed(App& app, cloud_event::RealtimeSubscribed& e);
void on_realtime_disconnected(App& app, cloud_event::RealtimeDisconnected& e);

}  // namespace korvane::app
