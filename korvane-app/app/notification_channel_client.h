#pragma once
// The channel client (list, create, update, delete on notification_channels), the task that
// runs one queued channel operation, and the direct test delivery to a channel's address.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/alerts/notification_channel.h"
#include "korvane-app/auth/auth_client.h"
#include "korvane-core/net/task.h"

namespace korvane::app {

struct ChannelOpContext {
  std::string access_token;
  kit::Uuid owner;
  auth::AuthClient client;
  std::shared_ptr<alerts::ChannelsState> state;
  // Tests shorten the 10-second limit of a test delivery.
  std::chrono::milliseconds test_timeout{10'000};
};

net::Task<auth::BackendResult<std::vector<alerts::NotificationChannel>>> list_channels(auth::AuthClient client,
                                                                                       std::string access_token,
                                                                                       kit::Uuid owner);
// Sets busy, clears the status, runs the operation and leaves its failure text as the status.
net::Task<void> run_channel_op(alerts::ChannelOp op, ChannelOpContext ctx);
// The test message straight to the channel's stored address; the outcome text (none when
// delivered). Writes test_results.
net::Task<std::optional<std::string>> test_channel(ChannelOpContext ctx, kit::Uuid id);

}  // namespace korvane::app
