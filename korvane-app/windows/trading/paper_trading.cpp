/*
 * Derives a panel's quote from its typed or followed symbol, with bid and ask set around the last
 * price.
 */
#include "korvane-app/windows/trading/paper_trading.h"

#include <algorithm>

#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

PanelQuote panel_quote(const PaperTrading& paper, const std::string& symbol_text, const docking::PanelId& panel) {
  PanelQuote q;
  const std::string typed = kit::to_upper(kit::trim(symbol_text));
  if (!typed.empty())
    q.symbol = typed;
  else
    q.symbol = paper.followed_symbol ? paper.followed_symbol(panel) : std::string("BTC");
  // Looked up even when the account has a price, since the change comes only from the ticker.
  const auto ticker = paper.ticker ? paper.ticker(q.symbol) : std::nullopt;
  if (auto it = paper.account.last_prices.find(q.symbol); it != paper.account.last_prices.end())
    q.last = it->second;
  else if (ticker)
    q.last = ticker->first;
  if (ticker) q.change = ticker->second;
  const double half = trading::quote_half_spread(q.symbol, q.last);
  // A half spread of 0.02 on a price of 0.01 gives a bid of 0, not -0.01.
  q.bid = std::max(q.last - half, 0.0);
  q.ask = q.last + half;
  return q;
}

}  // namespace korvane::windows
