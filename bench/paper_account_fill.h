/*
 * Prices each symbol before ordering in it, places one plain buy and four limit buys per symbol,
 * then appends the closed trades straight to the list without any order behind them.
 */
#pragma once
// The busy paper account the trading benchmarks draw: 50 positions, 200 working orders and
// 100 closed trades.
#include <string>

#include "korvane-core/kit/clock.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::bench {

inline void fill_paper_account(trading::SimAccount& a, const kit::Clock* clock) {
  for (int s = 0; s < 50; ++s) {
    const std::string sym = "SYM" + std::to_string(s) + "USDT";
    trading::on_price_tick(a, sym, 100.0);
    (void)trading::submit_order(a, trading::new_order(sym, trading::Side::Buy, 1.0, clock));
    for (int k = 0; k < 4; ++k) {
      trading::SimOrder o = trading::new_order(sym, trading::Side::Buy, 1.0, clock);
      o.order_type = trading::OrderType::Limit;
      // Limits of 50 to 53 lie far under the price of 100, so these buys rest.
      o.price = 50.0 + k;
      (void)trading::submit_order(a, o);
    }
  }
  for (int t = 0; t < 100; ++t) {
    trading::ClosedTrade c;
    c.symbol = "SYM1USDT";
    c.quantity = 1;
    // Every third trade from 0 loses: 34 at -3 and 66 at 5, a net of 228.
    c.net_pnl = t % 3 ? 5.0 : -3.0;
    c.exit_time = clock->now_unix_ms();
    a.closed_trades.push_back(c);
  }
}

}  // namespace korvane::bench
