#pragma once
// The alerts' road to the backend: the load after sign-in, one task per queued alert or mute
// operation, the mirror of local fires into alert_fires and the presence heartbeat. The GUI
// thread queues; these tasks send and report back over the event channel.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/auth/auth_client.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/net/task.h"

namespace korvane::app {

class EventSender;

// What every operation task gets: copies taken when the drain started it.
struct AlertSendContext {
  auth::AuthClient client;
  std::string access_token;
  kit::Uuid user_id;
};

// Operations of one alert run one after another in queue order (a create followed by a delete
// must not land reversed); different alerts run side by side. Shared with the workers.
class AlertOpSequencer {
 public:
  // True when no operation of that alert is queued or running: the caller starts a worker.
  bool enqueue(const kit::Uuid& alert_id, alerts::PendingAlertOp op, AlertSendContext ctx);
  // The operation at the front of the alert's line (the one to send next).
  std::optional<std::pair<alerts::PendingAlertOp, AlertSendContext>> front(const kit::Uuid& alert_id);
  // Drops the front once sent; true while more wait.
  bool pop(const kit::Uuid& alert_id);
  // Every operation queued or running, oldest first per alert.
  std::vector<alerts::PendingAlertOp> unsent();

 private:
  std::mutex mu_;
  std::map<kit::Uuid, std::deque<std::pair<alerts::PendingAlertOp, AlertSendContext>>> lines_;
};

// The alert id an operation is about.
kit::Uuid op_alert_id(const alerts::PendingAlertOp& op);

// Loads the user's alerts with their channel routing; sends exactly one AlertsLoaded (with an
// error and no list when the alerts could not be read).
net::Task<void> hydrate_alerts(auth::AuthClient client, std::string access_token, std::string user_id,
                               EventSender events);
// Sends one operation and reports: AlertOpDone always, AlertChannelsSyncDone for routing and
// for a failed create. Returns the failure text, none on success.
net::Task<std::optional<std::string>> send_alert_op(alerts::PendingAlertOp op, AlertSendContext ctx,
                                                    EventSender events);
// Sends every operation of one alert's line in order.
net::Task<void> run_alert_line(std::shared_ptr<AlertOpSequencer> seq, kit::Uuid alert_id, EventSender events);
net::Task<void> send_mute_op(alerts::PendingMuteOp op, AlertSendContext ctx);
net::Task<void> mirror_alert_fires(std::vector<kit::JsonValue> rows, auth::AuthClient client, std::string access_token);
net::Task<void> send_presence_heartbeat(std::string user_id, std::string client_version, auth::AuthClient client,
                                        std::string access_token, std::int64_t now_ms);

// The rows written by the tasks above.
kit::JsonValue mute_row(const alerts::PendingMuteOp& op, const kit::Uuid& user_id);
kit::JsonValue alert_fire_row(const kit::Uuid& alert_id, const kit::Uuid& user_id, std::int64_t fired_at_ms,
                              const std::string& symbol, double price, const std::string& message);

}  // namespace korvane::app
