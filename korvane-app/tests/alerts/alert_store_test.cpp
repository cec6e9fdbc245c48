/*
 * Exercises the alert list and the symbol mutes, each of which pairs local state with a queue of
 * operations for the backend. Free functions change the state in the store and append to
 * pending_alert_ops or pending_mute_ops in call order. A change that finds no target leaves both
 * the state and the queue as they were.
 */
#include "korvane-app/alerts/alert_store.h"

#include <gtest/gtest.h>

namespace korvane::alerts {
namespace {

// The same n gives the same id each time, so a test can rebuild an id instead of keeping the
// record.
AlertRecord alert_with_id(std::uint8_t n) {
  AlertRecord a;
  a.id.bytes[15] = n;
  a.name = "alert " + std::to_string(n);
  return a;
}

TEST(AlertStore, ChangesQueueOneBackendOperationEachAndUnknownIdsQueueNothing) {
  AlertStore store;
  create_alert(store, alert_with_id(1));
  create_alert(store, alert_with_id(2));
  AlertRecord renamed = alert_with_id(1);
  renamed.name = "renamed";
  update_alert(store, renamed);
  update_alert(store, alert_with_id(9));  // not in the list
  delete_alert(store, alert_with_id(2).id);
  delete_alert(store, alert_with_id(2).id);  // already gone

  ASSERT_EQ(store.alerts.size(), 1u);
  EXPECT_EQ(store.alerts[0].name, "renamed");
  using K = PendingAlertOp::Kind;
  // Six calls leave four entries: two creates, one patch and the first delete.
  ASSERT_EQ(store.pending_alert_ops.size(), 4u);
  EXPECT_EQ(store.pending_alert_ops[0].kind, K::Create);
  EXPECT_EQ(store.pending_alert_ops[2].kind, K::Patch);
  EXPECT_EQ(store.pending_alert_ops[2].record.name, "renamed");
  EXPECT_EQ(store.pending_alert_ops[3].kind, K::Delete);
  EXPECT_EQ(store.pending_alert_ops[3].alert_id, alert_with_id(2).id);
}

TEST(AlertStore, MutesAreKeptPerSymbolAndUnmutingAnUnmutedSymbolQueuesNothing) {
  AlertStore store;
  mute_symbol(store, "BTCUSDT", 1000);
  mute_symbol(store, "BTCUSDT", 2000);
  unmute_symbol(store, "ETHUSDT");
  EXPECT_EQ(store.muted_symbols.at("BTCUSDT"), 2000);
  unmute_symbol(store, "BTCUSDT");
  EXPECT_TRUE(store.muted_symbols.empty());
  // Both mutes queue, although the second merely replaces 1000 with 2000; with the one effective
  // unmute that makes three.
  ASSERT_EQ(store.pending_mute_ops.size(), 3u);
  EXPECT_EQ(store.pending_mute_ops[2].kind, PendingMuteOp::Kind::Unmute);
}

}  // namespace
}  // namespace korvane::alerts
