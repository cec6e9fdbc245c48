// Notification channels: where the backend forwards fired alerts (Discord webhooks, Telegram
// bots, the user's own webhooks). The record and its row forms, the operations the window
// queues, and the state those operations report into, shared with their tasks.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::alerts {

enum class ChannelKind : std::uint8_t { Discord = 0, Telegram = 1, Webhook = 2 };

std::string_view channel_kind_text(ChannelKind kind);  // "discord", "telegram", "webhook"
std::optional<ChannelKind> read_channel_kind(std::string_view text);
std::string_view channel_kind_name(ChannelKind kind);  // "Discord", "Telegram", "Webhook"

struct NotificationChannel {
  kit::Uuid id{};
  kit::Uuid owner{};
  ChannelKind kind = ChannelKind::Discord;
  std::string name;
  std::string url;
  std::optional<std::string> headers_encrypted;  // carried, never sent
  std::string telegram_chat_id;
  bool enabled = true;
  std::int64_t fail_streak = 0;
  std::optional<std::string> last_delivery_at;
  std::optional<std::string> last_delivery_status;

  bool operator==(const NotificationChannel&) const = default;
};

// A JSON array of channel rows; any bad row fails the whole list. The error describes it.
std::expected<std::vector<NotificationChannel>, std::string> parse_channel_rows(std::string_view body);

// The insert row: enabled, id, kind, name, owner, telegram_chat_id, url.
kit::JsonValue channel_insert_row(const NotificationChannel& c);
// The patch of an edit: enabled, kind, name, telegram_chat_id, url.
kit::JsonValue channel_update_body(const NotificationChannel& c);

// A channel address as it may be shown or logged: every secret part hidden (path segments
// after the host, query values, user information). The host stays readable.
std::string mask_channel_url(std::string_view url);

// The same for every address inside a free text (an HTTP layer's error description), and
// for every occurrence of `own_url` (the channel's address), whatever characters it holds.
std::string mask_urls_in_text(std::string_view text, std::string_view own_url = {});

// A test message may go only to https, or http to a loopback address.
bool channel_url_allowed(std::string_view url);

inline constexpr std::string_view kChannelTestMessage = "Korvane Terminal \u2014 test message";
// The test message's body for the channel's kind.
kit::JsonValue channel_test_body(const NotificationChannel& c);

namespace channel_op {
struct Load {};
struct Create {
  NotificationChannel channel;
};
struct Update {
  NotificationChannel channel;
};
struct Delete {
  kit::Uuid id{};
};
struct SetEnabled {
  kit::Uuid id{};
  bool enabled = true;
};
struct Test {
  kit::Uuid id{};
};
struct ClearStatus {};
}  // namespace channel_op
using ChannelOp = std::variant<channel_op::Load, channel_op::Create, channel_op::Update, channel_op::Delete,
                               channel_op::SetEnabled, channel_op::Test, channel_op::ClearStatus>;

// The channel list and the operations' outcomes; one per application, shared with every
// channel task. Take the lock for one copy or one update, never across a request.
struct ChannelsState {
  std::mutex mu;
  std::vector<NotificationChannel> channels;
  std::optional<std::string> status;
  std::map<kit::Uuid, std::optional<std::string>> test_results;  // none: delivered
  bool loaded = false;
  bool busy = false;
};

struct ChannelsSnapshot {
  std::vector<NotificationChannel> channels;
  std::optional<std::string> status;
  std::map<kit::Uuid, std::optional<std::string>> test_results;
  bool loaded = false;
  bool busy = false;
};

std::shared_ptr<ChannelsState> new_notification_channel_store();
ChannelsSnapshot snapshot(ChannelsState& state);
// Ids of the enabled channels in list order, and whether the list has been loaded.
std::pair<std::vector<kit::Uuid>, bool> enabled_channel_ids(ChannelsState& state);

}  // namespace korvane::alerts
