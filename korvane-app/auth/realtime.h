#pragma once
// The backend's realtime channel, wire side: the socket URL, the two frames the program sends
// (channel join, heartbeat) and the dispatcher that turns one received frame into at most one
// row-change event of the signed-in user. Pure functions; the connection is realtime_task.h.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::auth {

// The nine tables the channel joins, in join order.
inline constexpr std::array<std::string_view, 9> kRealtimeTables = {"orders",      "positions",     "closed_trades",
                                                                    "accounts",    "order_events",  "alerts",
                                                                    "alert_fires", "user_settings", "chart_templates"};

namespace realtime_event {
struct OrderUpsert {
  kit::JsonValue record;
};
struct OrderDelete {
  kit::Uuid id;
};
struct PositionUpsert {
  kit::JsonValue record;
};
struct PositionDelete {
  kit::Uuid id;
};
struct ClosedTradeInsert {
  kit::JsonValue record;
};
struct AccountUpdate {
  kit::JsonValue record;
};
struct OrderEventInsert {
  kit::JsonValue record;
};
struct AlertUpsert {
  kit::JsonValue record;
};
struct AlertDelete {
  kit::Uuid id;
};
struct AlertFireInsert {
  kit::JsonValue record;
};
struct UserSettingsChange {
  kit::JsonValue record;
};
struct ChartTemplateUpsert {
  kit::JsonValue record;
};
struct ChartTemplateDelete {
  kit::Uuid id;
};
struct Subscribed {};
// An established connection ended; `reason` is empty when the task was stopped.
struct Disconnected {
  std::string reason;
};
}  // namespace realtime_event

using RealtimeEvent =
    std::variant<realtime_event::OrderUpsert, realtime_event::OrderDelete, realtime_event::PositionUpsert,
                 realtime_event::PositionDelete, realtime_event::ClosedTradeInsert, realtime_event::AccountUpdate,
                 realtime_event::OrderEventInsert, realtime_event::AlertUpsert, realtime_event::AlertDelete,
                 realtime_event::AlertFireInsert, realtime_event::UserSettingsChange,
                 realtime_event::ChartTemplateUpsert, realtime_event::ChartTemplateDelete, realtime_event::Subscribed,
                 realtime_event::Disconnected>;

// Shared and thread-safe: called from the connection task's thread.
using RealtimeEventFn = std::shared_ptr<const std::function<void(RealtimeEvent)>>;

// "wss://{host}/realtime/v1/websocket?apikey={key}&vsn=1.0.0" from the backend base URL ("ws://" for an
// http base).
std::string realtime_ws_url(std::string_view base_url, std::string_view anon_key);

std::string build_phx_join(std::string_view table, std::string_view user_id, std::string_view access_token,
                           std::uint32_t ref);
std::string build_heartbeat(std::uint32_t n);

// One received text frame: emits zero or one event, synchronously. Never fails.
void dispatch_realtime_frame(std::string_view text, std::string_view user_id, const RealtimeEventFn& emit);

// A server reply to one of our frames ("phx_reply"): its ref, its status and, for an error,
// the reason the server gave. None for every other frame.
struct PhxReply {
  std::string ref;
  std::string topic;
  std::string status;
  std::string reason;
};
std::optional<PhxReply> read_phx_reply(std::string_view text);

}  // namespace korvane::auth
