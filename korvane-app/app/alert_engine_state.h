#pragma once
// The App's alert engine beyond the alert list: fire notices (toasts, snoozes, tones), the
// operations on their way to the backend, the Alert Health and Notification Channels windows.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "korvane-app/alerts/alert_engine.h"
#include "korvane-app/alerts/alert_notify.h"
#include "korvane-app/alerts/notification_channel.h"
#include "korvane-app/windows/alert_health/alert_health_window.h"
#include "korvane-app/windows/notification_channels/notification_channels_window.h"

namespace korvane::app {

class AlertOpSequencer;

// Where tones and desktop notifications go; the defaults play on a worker thread each, started
// by the first one and ended when the App goes (a job that outlasts a short wait is left to
// the process's end). Tests put recorders here.
struct AlertOutput {
  std::function<void(const alerts::AlertTone&)> play_tone;
  std::function<void(std::string title, std::string body)> show_desktop;
};
// What the workers run: a tone stops when its token asks.
struct AlertPlayers {
  std::function<void(const alerts::AlertTone&, std::stop_token)> play_tone;
  std::function<void(const std::string& title, const std::string& body)> show_desktop;
};
AlertOutput worker_alert_output(AlertPlayers players);
AlertOutput default_alert_output();

struct AlertEngineState {
  alerts::AlertNotices notices;
  AlertOutput output = default_alert_output();
  // Operations of one alert leave in order; shared with the tasks that send them.
  std::shared_ptr<AlertOpSequencer> sequencer;
  bool channels_retro_attached = false;
  std::set<kit::Uuid> seen_fire_ids;  // backend fires already announced
  std::optional<std::chrono::steady_clock::time_point> last_presence_heartbeat;
  // Set while the price pass of a frame runs: where this frame's fires start.
  std::size_t fires_before_pass = 0;
  std::optional<alerts::PriceAlertIndex> price_index;
  windows::AlertHealthState health;
  windows::NotificationChannelsPanel channels_panel;
  std::vector<alerts::ChannelOp> channel_ops;
};

}  // namespace korvane::app
