// The alert list's operations and the local evaluation of price-cross alerts: every other
// kind is evaluated by the backend, whose fires arrive over the realtime channel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane-app/alerts/alert_store.h"

namespace korvane::alerts {

void alerts_push(AlertStore& store, AlertRecord record);
// Removes every record with that id and says how many went; the others keep their order.
std::size_t alerts_remove(AlertStore& store, const Uuid& id);

// A new armed price alert with a fresh id; returned, not added.
AlertRecord price_alert_above(std::string_view symbol, double price, std::string_view name);
AlertRecord price_alert_below(std::string_view symbol, double price, std::string_view name);
// "BTCUSDT > 12.50" / "BTCUSDT < 12.50": the name quick alerts get.
std::string quick_alert_name(std::string_view symbol, double price, bool below);

// Where the price alerts of each instrument sit in the alert list, so a tick looks only at its
// own instrument's alerts ("BTC" and "BTCUSDT" are one instrument, as the charts map them).
// Valid while the list is not reordered, grown or shrunk.
class PriceAlertIndex {
 public:
  explicit PriceAlertIndex(const std::vector<AlertRecord>& alerts);
  // By `market::instrument_key`.
  const std::vector<std::uint32_t>* find_key(const std::string& key) const;

 private:
  std::unordered_map<std::string, std::vector<std::uint32_t>> by_instrument_;
};

// Tests the price alerts of the symbol's instrument (the alert's symbol and the tick's map to one
// instrument, `market::same_instrument`) against the new price and stores it as the
// instrument's last price. A crossing marks the alert triggered (or leaves it armed when it re-arms itself) and
// appends a FiredAlert to recent_triggers. The first price of an instrument never fires; an alert
// whose expires_at is at or before `now_ms` does not fire.
void evaluate_price_alerts(AlertStore& store, std::string_view symbol, double price, std::int64_t now_ms);
// The same through an index built over the current list (the hot path).
void evaluate_price_alerts(AlertStore& store, const PriceAlertIndex& index, std::string_view symbol, double price,
                           std::int64_t now_ms);

}  // namespace korvane::alerts
