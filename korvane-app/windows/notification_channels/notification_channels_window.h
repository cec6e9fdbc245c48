#pragma once
// The Notification Channels window: the user's Discord, Telegram and webhook channels with an
// add / edit form, enable toggles, tests and deletion. It only queues channel operations; the
// dispatch writes their outcome into the shared state this window copies every frame.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/alerts/notification_channel.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::windows {

struct ChannelForm {
  std::string name;
  std::string url;
  std::string telegram_chat_id;
  std::optional<kit::Uuid> editing_id;
  bool enabled = true;
  alerts::ChannelKind kind = alerts::ChannelKind::Discord;
};

ChannelForm channel_form_from(const alerts::NotificationChannel& c);
// Save is possible: name and URL (and, for Telegram, the chat id) non-empty after trimming.
bool channel_form_complete(const ChannelForm& f);
// The record Save sends: the editing id or a fresh one, trimmed texts.
alerts::NotificationChannel channel_from_form(const ChannelForm& f, const kit::Uuid& owner);

struct NotificationChannelsPanel {
  std::optional<ChannelForm> form;
  std::shared_ptr<alerts::ChannelsState> state = alerts::new_notification_channel_store();
  bool open = false;
  bool confirm_delete = false;
  kit::Uuid confirm_delete_id{};
  float body_height = 0;  // the window's content as last drawn, title bar and margins included
};

// Window (600 points wide and up) or bottom sheet; clears `open` when closed.
void notification_channels_panel(NotificationChannelsPanel& panel, const ui::ThemeColors& colors, ui::Language lang,
                                 const kit::Uuid& owner, std::vector<alerts::ChannelOp>& ops);
// The body alone, into the current window.
void notification_channels_body(NotificationChannelsPanel& panel, const ui::ThemeColors& colors, ui::Language lang,
                                const kit::Uuid& owner, std::vector<alerts::ChannelOp>& ops);

}  // namespace korvane::windows
