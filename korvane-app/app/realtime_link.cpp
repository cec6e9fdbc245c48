/*
 * Turns the events of the realtime task into the application's cloud events, and starts, feeds and
 * stops that task. spawn_realtime_if_needed gives the task a callback from forward_realtime_event;
 * each event then goes through realtime_to_cloud_event and the sender, followed by a repaint
 * request. Control runs the other way through app.account.realtime, which holds the stop handle
 * and shares the token cell with the task. The subscribed and disconnected handlers change the
 * joined flag and the error text but leave started alone, so a lost connection does not make the
 * next frame start a second task.
 */
#include "korvane-app/app/realtime_link.h"

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/shell/wake.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

CloudEventPayload realtime_to_cloud_event(auth::RealtimeEvent ev) {
  namespace re = auth::realtime_event;
  namespace ce = cloud_event;
  // The variant is moved into the visit, so a record can be moved on instead of copied. The last
  // branch has no type test: it takes whatever the tests above leave and reads v.reason, so a new
  // event type needs its own branch before it.
  return std::visit(
      [](auto&& v) -> CloudEventPayload {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, re::OrderUpsert>)
          return ce::OrderChanged{std::move(v.record)};
        else if constexpr (std::is_same_v<T, re::OrderDelete>)
          return ce::OrderDeleted{v.id};
        else if constexpr (std::is_same_v<T, re::PositionUpsert>)
          return ce::PositionChanged{std::move(v.record)};
        else if constexpr (std::is_same_v<T, re::PositionDelete>)
          return ce::PositionDeleted{v.id};
        else if constexpr (std::is_same_v<T, re::ClosedTradeInsert>)
          return ce::ClosedTradeInserted{std::move(v.record)};
        else if constexpr (std::is_same_v<T, re::AccountUpdate>)
          return ce::AccountChanged{std::move(v.record)};
        else if constexpr (std::is_same_v<T, re::OrderEventInsert>)
          return ce::OrderEventInserted{std::move(v.record)};
        else if constexpr (std::is_same_v<T, re::AlertUpsert>)
          return ce::AlertChanged{std::move(v.record)};
        else if constexpr (std::is_same_v<T, re::AlertDelete>)
          return ce::AlertDeleted{v.id};
        else if constexpr (std::is_same_v<T, re::AlertFireInsert>)
          return ce::AlertFireInserted{std::move(v.record)};
        else if constexpr (std::is_same_v<T, re::UserSettingsChange>)
          return ce::SettingsChanged{std::move(v.record)};
        else if constexpr (std::is_same_v<T, re::ChartTemplateUpsert>)
          return ce::ChartTemplateChanged{std::move(v.record)};
        else if constexpr (std::is_same_v<T, re::ChartTemplateDelete>)
          return ce::ChartTemplateDeleted{v.id};
        else if constexpr (std::is_same_v<T, re::Subscribed>)
          return ce::RealtimeSubscribed{};
        else
          return ce::RealtimeDisconnected{std::move(v.reason)};
      },
      std::move(ev));
}

auth::RealtimeEventFn forward_realtime_event(EventSender sender, std::function<void()> repaint) {
  // The sender is shared by the task's thread only; a closed channel drops the event.
  auto shared = std::make_shared<EventSender>(std::move(sender));
  // Copies of the callback share one sender, and the pointer lets a const lambda call send on it.
  return std::make_shared<const std::function<void(auth::RealtimeEvent)>>(
      [shared, repaint = std::move(repaint)](auth::RealtimeEvent ev) {
        (void)shared->send(realtime_to_cloud_event(std::move(ev)));
        if (repaint) repaint();
      });
}

void spawn_realtime_if_needed(App& app) {
  auto& link = app.account.realtime;
  if (link.started) return;
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  const auto& client = app.account.auth.client;
  // A return here leaves started false, so the next call tests the conditions again.
  if (!s || auth::is_offline(*s) || s->access_token.empty() || !client || !app.runtime) return;
  link.token = std::make_shared<auth::RealtimeToken>(s->access_token);
  link.user_id = s->user.id;
  link.stop.reset();  // an earlier task, if any, is told to stop
  link.stop.emplace();
  link.last_error.clear();
  auth::RealtimeInputs in;
  in.base_url = link.base_override.empty() ? client->base_url : link.base_override;
  in.anon_key = client->anon_key;
  in.user_id = s->user.id;
  // The task gets the cell itself, not a copy of the text, which is how realtime_token_refreshed
  // can reach it later.
  in.token = link.token;
  in.emit = forward_realtime_event(event_sender(app), link.repaint ? link.repaint : shell::wake_event_loop);
  in.stop = link.stop->state();
  in.timing = link.timing;
  auth::spawn_realtime_task(*app.runtime, std::move(in));
  link.started = true;
}

void realtime_token_refreshed(App& app, const std::string& access_token) {
  if (app.account.realtime.token) app.account.realtime.token->set(access_token);
}

void stop_realtime(App& app) {
  auto& link = app.account.realtime;
  link.stop.reset();  // the handle's release stops the task
  link.token.reset();
  link.user_id.clear();
  // Lets the next usable session start a task again; base_override, timing and repaint are kept
  // for it.
  link.started = false;
  link.subscribed = false;
  link.last_error.clear();
}

void on_realtime_subscribed(App& app, cloud_event::RealtimeSubscribed&) {
  app.account.realtime.subscribed = true;
  app.account.realtime.last_error.clear();
  kit::logger("korvane_app::app")->info("Realtime: subscribed");
}

void on_realtime_disconnected(App& app, cloud_event::RealtimeDisconnected& e) {
  app.account.realtime.subscribed = false;
  // An empty reason keeps the error text already held.
  if (!e.reason.empty()) app.account.realtime.last_error = std::move(e.reason);
}

}  // namespace korvane::app
