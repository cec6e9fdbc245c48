#pragma once
// The paper account's tables as the terminal mirrors them: working orders (an order that
// leaves the list is closed with its final status), positions (a closed position is deleted), closed trades (inserted
// once) and the account row's balance (patched once the row was read, one write at a time).
#include <chrono>
#include <vector>

#include "korvane-app/cloud_sync/table_mirror.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::cloud_sync {

// The account row's cash, as the balance mirror writes it.
struct AccountBalanceRow {
  kit::Uuid id;
  double balance = 0;
};

}  // namespace korvane::cloud_sync

KORVANE_ROW_FIELDS(korvane::cloud_sync::AccountBalanceRow, "account balance row") {
  v(column("id"), row.id), v(column("balance"), row.balance);
}

namespace korvane::cloud_sync {

inline constexpr MirrorTable kOrdersTable{.name = "orders", .vanished = WriteKind::Close};
// A position's row changes with its quantity: its price, fees and P&L follow the quantity, and
// the price alone is refreshed every 5 s.
inline constexpr MirrorTable kPositionsTable{
    .name = "positions",
    .vanished = WriteKind::Delete,
    .left_out = {"entry_price", "realized_pnl", "commission", "version", "opened_at"},
    .lazy = {"current_price"},
    .lazy_after = std::chrono::seconds(5)};
inline constexpr MirrorTable kClosedTradesTable{.name = "closed_trades", .writes = TableWrites::InsertOnce};
inline constexpr MirrorTable kAccountBalanceTable{.name = "accounts", .writes = TableWrites::PatchHeld};

extern template class TableMirror<trading::SimOrder>;
extern template class TableMirror<trading::SimPosition>;
extern template class TableMirror<trading::ClosedTrade>;
extern template class TableMirror<AccountBalanceRow>;

struct TradingMirrors {
  TableMirror<trading::SimOrder> orders{kOrdersTable};
  TableMirror<trading::SimPosition> positions{kPositionsTable};
  TableMirror<trading::ClosedTrade> closed_trades{kClosedTradesTable};
  TableMirror<AccountBalanceRow> balance{kAccountBalanceTable};

  bool idle() const { return orders.idle() && positions.idle() && closed_trades.idle() && balance.idle(); }
  std::vector<MirrorStatus> status() const {
    return {orders.status(), positions.status(), closed_trades.status(), balance.status()};
  }
};

}  // namespace korvane::cloud_sync
