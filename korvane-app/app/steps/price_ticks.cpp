// Price ticks: the newest price of every live symbol goes to the paper account (marks,
// trailing stops, matching) and to the local price alerts, once per symbol per frame.
#include <chrono>
#include <cmath>
#include <set>

#include "korvane-app/app/price_alerts.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/market/market_state.h"
#include "korvane-core/market/symbols.h"

namespace korvane::app {

namespace {

bool paper_account_is_live(const trading::SimAccount& a) {
  if (!a.positions.empty()) return true;
  for (const trading::SimOrder& o : a.orders)
    if (o.working()) return true;
  return false;
}

}  // namespace

void feed_price_ticks(App& app, std::int64_t now_ms) {
  trading::SimAccount& account = app.paper.account;
  std::set<std::string, std::less<>> evaluated;
  // Charts of "BTC" and "BTCUSDT" show one instrument: its alerts see one price a frame.
  std::set<std::string> alert_instruments;
  auto alerts_tick = [&](const std::string& symbol, double price) {
    if (alert_instruments.insert(market::instrument_key(symbol)).second)
      evaluate_price_alerts(app, symbol, price, now_ms);
  };
  begin_price_alert_pass(app);
  for (const auto& [symbol, entry] : app.market->symbols) {
    if (!entry.trade_tape) continue;
    const double price = entry.trade_tape->read(
        [](const feed::TradeTape& t) { return t.trades.empty() ? 0.0 : static_cast<double>(t.trades.front().price); });
    if (!(price > 0)) continue;
    trading::on_price_tick(account, symbol, price);
    alerts_tick(symbol, price);
    evaluated.insert(symbol);
  }
  // A symbol without trades yet still moves with its ticker.
  for (const auto& [symbol, entry] : app.market->symbols) {
    if (!entry.ticker || evaluated.contains(symbol)) continue;
    const double price =
        entry.ticker->read([](const std::optional<feed::Ticker24h>& t) { return t ? t->last_price : 0.0; });
    if (!(price > 0)) continue;
    trading::on_price_tick(account, symbol, price);
    alerts_tick(symbol, price);
  }
  finish_price_alert_pass(app, now_ms);
}

void step_price_ticks(App& app, FrameContext& frame) {
  feed_price_ticks(app, trading::now_unix_ms(app.clock.get()));
  // The day's opening equity (and the end of Day orders) rolls even while no price moves.
  trading::roll_opening_equity(app.paper.account);
  // Keep matching and position values live while trading.
  if (paper_account_is_live(app.paper.account)) frame.request_repaint_after(std::chrono::milliseconds(8));
}

}  // namespace korvane::app
