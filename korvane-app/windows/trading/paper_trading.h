#pragma once
// The paper account as the trading windows see it, with what the order apply step reports
// back: the outcome of each panel's last order, keyed by panel. Owned by the App; windows get
// it read-only through their services and change the account only by raising order requests.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvane-app/docking/panel_id.h"
#include "korvane-core/trading/metrics.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

inline constexpr double kPaperStartingBalance = 100'000.0;

// What became of a panel's order request `seq` (numbers a panel gives its own requests).
struct OrderReply {
  std::uint64_t seq = 0;
  std::optional<trading::SimError> error;  // none: the entry was accepted
};

// A saved metrics snapshot as the metrics window shows it.
struct SavedMetrics {
  std::string id;  // 36-character UUID text
  std::string name;
  double initial_balance = 0;
  trading::TradeMetrics metrics;
};

struct PaperTrading {
  trading::SimAccount account = trading::new_paper_account(kPaperStartingBalance);
  std::unordered_map<docking::PanelId, OrderReply> replies;
  // Users whose profile role is admin see the position-mode switch and the account reset.
  bool is_admin = false;
  // A position mode switched in the Account panel, for the frame update to send on.
  std::optional<trading::PositionMode> pending_position_mode;
  // The symbol a panel follows while nothing is typed in it: its pin, a chart of its link
  // group, else the fallbacks. Empty function: "BTC".
  std::function<std::string(const docking::PanelId&)> followed_symbol;
  // Whether a panel belongs to a link group. Empty function: no panel does.
  std::function<bool(const docking::PanelId&)> has_link_group;
  // The user's saved metrics snapshots, newest first (loaded after sign-in).
  std::vector<SavedMetrics> metrics_snapshots;
  // The quantity quick orders start from (the order book's default). Empty function: 0.01.
  std::function<double()> default_qty;
  // Last price and 24-hour change of a symbol's ticker, when the feed has one.
  std::function<std::optional<std::pair<double, double>>(std::string_view)> ticker;
};

// The quote a panel derives for its symbol: the typed symbol (trimmed, upper case) or the one
// it follows; the account's last price, else the ticker's; a synthetic spread around it.
struct PanelQuote {
  std::string symbol;
  double last = 0, change = 0, bid = 0, ask = 0;
};
PanelQuote panel_quote(const PaperTrading& paper, const std::string& symbol_text, const docking::PanelId& panel);

// The reply to `seq` of panel `p`, when it has come.
inline const OrderReply* order_reply(const PaperTrading& t, const docking::PanelId& p, std::uint64_t seq) {
  auto it = t.replies.find(p);
  return it != t.replies.end() && it->second.seq == seq ? &it->second : nullptr;
}

}  // namespace korvane::windows
