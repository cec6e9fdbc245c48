/*
 * Edits the alert list and fires price-cross alerts when an instrument's price moves through their
 * level. Each tick is reduced to an instrument key, swapped with that key's last price in the
 * store, and the pair is tested against the matching alerts, found by a full scan or through a
 * prebuilt index. Both routes end in evaluate_one, which updates the record and appends to
 * recent_triggers. An index holds list positions, so it must be rebuilt after records are added or
 * removed.
 */
#include "korvane-app/alerts/alert_engine.h"

#include <fmt/format.h>

#include <algorithm>

#include "korvane-core/market/symbols.h"

namespace korvane::alerts {

void alerts_push(AlertStore& store, AlertRecord record) { store.alerts.push_back(std::move(record)); }

std::size_t alerts_remove(AlertStore& store, const Uuid& id) {
  return std::erase_if(store.alerts, [&](const AlertRecord& a) { return a.id == id; });
}

namespace {

AlertRecord new_price_alert(std::string_view symbol, double price, std::string_view name, CrossDirection dir,
                            std::string_view verb) {
  AlertRecord r;
  r.id = Uuid::v4();
  r.name = std::string(name);
  r.condition = PriceCross{.symbol = std::string(symbol), .price = price, .direction = dir};
  // The verb carries its own spaces: "BTCUSDT", " crossed above " and 12.5 give "BTCUSDT crossed
  // above 12.50". Rounding affects the text alone; the condition keeps the full price.
  r.message = fmt::format("{}{}{:.2f}", symbol, verb, price);
  r.active = true;
  r.triggered = false;
  r.auto_reset = false;
  r.notify_in_app = true;
  r.notify_sound = true;
  r.notify_email = false;
  r.notify_popup_os = false;
  return r;
}

bool price_crosses(CrossDirection dir, double prev, double level, double price) {
  // The start must be strictly off the level and the end may rest on it. With level 100, a move
  // from 99 to 100 fires, and the following move from 100 to 101 does not, so one crossing counts
  // once.
  const bool up = prev < level && price >= level;
  const bool down = prev > level && price <= level;
  switch (dir) {
    case CrossDirection::Above:
      return up;
    case CrossDirection::Below:
      return down;
    default:
      return up || down;
  }
}

// One record of the moving instrument against its move; true when it fired (its fire is
// appended to `out`).
bool evaluate_one(AlertRecord& a, double prev, double price, std::int64_t now_ms, std::vector<FiredAlert>& out) {
  // A triggered alert stays silent until its flag is cleared, which keeps a price swinging around
  // the level from firing it repeatedly.
  if (!a.active || a.triggered) return false;
  const PriceCross* pc = a.condition.get_if<PriceCross>();
  if (!pc) return false;
  if (a.expires_at && *a.expires_at <= now_ms) return false;
  if (!price_crosses(pc->direction, prev, pc->price, price)) return false;
  a.triggered = true;
  a.trigger_time = now_ms;
  out.push_back({.title = a.name, .message = a.message, .alert_id = a.id, .fired_at = now_ms});
  // Re-arming follows the append, so the fire survives in the output while the record looks
  // untriggered again.
  if (a.auto_reset) {
    a.triggered = false;
    a.trigger_time.reset();
  }
  return true;
}

// The stored price of the instrument, replaced by `price`; none on its first evaluation.
std::optional<double> swap_last_price(AlertStore& store, const std::string& key, double price) {
  // An absent key means there is no earlier price to cross from, so callers stop on nullopt; a
  // stored 0 would look like a real price.
  auto it = store.last_prices.find(key);
  if (it == store.last_prices.end()) {
    store.last_prices.emplace(key, price);
    return std::nullopt;
  }
  return std::exchange(it->second, price);
}

}  // namespace

AlertRecord price_alert_above(std::string_view symbol, double price, std::string_view name) {
  return new_price_alert(symbol, price, name, CrossDirection::Above, " crossed above ");
}

AlertRecord price_alert_below(std::string_view symbol, double price, std::string_view name) {
  return new_price_alert(symbol, price, name, CrossDirection::Below, " crossed below ");
}

std::string quick_alert_name(std::string_view symbol, double price, bool below) {
  return fmt::format("{} {} {:.2f}", symbol, below ? '<' : '>', price);
}

PriceAlertIndex::PriceAlertIndex(const std::vector<AlertRecord>& alerts) {
  // Positions are added in list order, so indexed evaluation appends fires in the same order as
  // the full scan.
  for (std::uint32_t i = 0; i < alerts.size(); ++i)
    if (const PriceCross* pc = alerts[i].condition.get_if<PriceCross>())
      by_instrument_[market::instrument_key(pc->symbol)].push_back(i);
}

const std::vector<std::uint32_t>* PriceAlertIndex::find_key(const std::string& key) const {
  auto it = by_instrument_.find(key);
  return it == by_instrument_.end() ? nullptr : &it->second;
}

void evaluate_price_alerts(AlertStore& store, std::string_view symbol, double price, std::int64_t now_ms) {
  const std::string key = market::instrument_key(symbol);
  // Stored before any alert is looked up, so the last price stays current even for instruments
  // without alerts.
  const std::optional<double> prev = swap_last_price(store, key, price);
  if (!prev) return;
  for (AlertRecord& a : store.alerts)
    if (const PriceCross* pc = a.condition.get_if<PriceCross>(); pc && market::instrument_key(pc->symbol) == key)
      evaluate_one(a, *prev, price, now_ms, store.recent_triggers);
}

void evaluate_price_alerts(AlertStore& store, const PriceAlertIndex& index, std::string_view symbol, double price,
                           std::int64_t now_ms) {
  const std::string key = market::instrument_key(symbol);
  const std::optional<double> prev = swap_last_price(store, key, price);
  if (!prev) return;
  const std::vector<std::uint32_t>* rows = index.find_key(key);
  if (!rows) return;
  // The bound check covers a list that has shrunk. evaluate_one does not compare symbols, so after
  // a reorder an alert could be tested against another instrument's prices.
  for (std::uint32_t i : *rows)
    if (i < store.alerts.size()) evaluate_one(store.alerts[i], *prev, price, now_ms, store.recent_triggers);
}

}  // namespace korvane::alerts
