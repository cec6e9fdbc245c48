/*
 * Applies changes to the in-memory alert list and symbol mutes, and queues a matching operation
 * for the backend. The list changes at once, so readers of the store see the new state before
 * anything is sent. Operations are appended in call order, so a create stands ahead of a later
 * patch of the same alert.
 */
#include "korvane-app/alerts/alert_store.h"

#include <algorithm>
#include <utility>

#include "korvane-app/alerts/alert_engine.h"

namespace korvane::alerts {

// Linear search by id; null when there is none. The pointer goes stale once the vector grows or
// loses an element.
const AlertRecord* AlertStore::find(const Uuid& id) const {
  auto it = std::ranges::find(alerts, id, &AlertRecord::id);
  return it == alerts.end() ? nullptr : &*it;
}

AlertRecord* AlertStore::find(const Uuid& id) {
  auto it = std::ranges::find(alerts, id, &AlertRecord::id);
  return it == alerts.end() ? nullptr : &*it;
}

void create_alert(AlertStore& store, AlertRecord record) {
  // The queue takes a copy first because the next line moves the record into the list.
  store.pending_alert_ops.push_back({.kind = PendingAlertOp::Kind::Create, .record = record});
  alerts_push(store, std::move(record));
}

void patch_alert(AlertStore& store, AlertRecord record, std::string patch_json) {
  AlertRecord* existing = store.find(record.id);
  if (!existing) return;
  *existing = record;
  // Copied before the move, since the initializers run in order and .record empties the record
  // before .alert_id is set.
  const Uuid id = record.id;
  store.pending_alert_ops.push_back({.kind = PendingAlertOp::Kind::Patch,
                                     .record = std::move(record),
                                     .alert_id = id,
                                     .patch_json = std::move(patch_json)});
}

void set_alert_channels(AlertStore& store, const Uuid& id, std::vector<Uuid> channel_ids) {
  if (AlertRecord* existing = store.find(id)) existing->channel_ids = channel_ids;
  store.pending_alert_ops.push_back(
      {.kind = PendingAlertOp::Kind::SetChannels, .alert_id = id, .channel_ids = std::move(channel_ids)});
}

void default_alert_channels(const std::vector<DeliveryChannel>& channels, AlertRecord& alert) {
  // An alert that already names a channel is left as it is, even if that channel is disabled.
  if (!alert.channel_ids.empty()) return;
  for (const DeliveryChannel& c : channels)
    if (c.enabled) alert.channel_ids.push_back(c.id);
}

void update_alert(AlertStore& store, AlertRecord record) {
  AlertRecord* existing = store.find(record.id);
  if (!existing) return;
  *existing = record;
  const Uuid id = record.id;
  // patch_json stays empty, which marks the operation as carrying the whole row.
  store.pending_alert_ops.push_back({.kind = PendingAlertOp::Kind::Patch, .record = std::move(record), .alert_id = id});
}

void delete_alert(AlertStore& store, const Uuid& id) {
  // An unknown id queues nothing.
  if (alerts_remove(store, id) == 0) return;
  store.pending_alert_ops.push_back({.kind = PendingAlertOp::Kind::Delete, .alert_id = id});
}

void mute_symbol(AlertStore& store, std::string symbol, std::int64_t until_ms) {
  // Muting a muted symbol replaces its end time and queues another operation.
  store.muted_symbols[symbol] = until_ms;
  store.pending_mute_ops.push_back(
      {.kind = PendingMuteOp::Kind::Mute, .symbol = std::move(symbol), .mute_until_ms = until_ms});
}

void unmute_symbol(AlertStore& store, const std::string& symbol) {
  if (store.muted_symbols.erase(symbol) == 0) return;
  store.pending_mute_ops.push_back({.kind = PendingMuteOp::Kind::Unmute, .symbol = symbol});
}

}  // namespace korvane::alerts
