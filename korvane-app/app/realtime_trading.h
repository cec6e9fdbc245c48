#pragma once
// Row changes of the paper account that arrive over the realtime channel (this client's own
// writes coming back, another client of the same user, the server's order worker), and the
// account loads that install balance, terms and today's opening equity. Every applier tells
// echoes and stale versions from real changes, keeps what only this client knows, and never
// writes back. GUI thread only.
#include "korvane-app/app/cloud_event.h"

namespace korvane::app {

struct App;

void apply_remote_order(App& app, kit::JsonValue row);
void apply_remote_order_delete(App& app, const kit::Uuid& id);
void apply_remote_position(App& app, kit::JsonValue row);
void apply_remote_position_delete(App& app, const kit::Uuid& id);
void apply_remote_closed_trade(App& app, kit::JsonValue row);
// Balance, position mode, commission rates and leverage of the active account's row.
void apply_remote_account(App& app, const kit::JsonValue& row);

void on_order_changed(App& app, cloud_event::OrderChanged& e);
void on_order_deleted(App& app, cloud_event::OrderDeleted& e);
void on_position_changed(App& app, cloud_event::PositionChanged& e);
void on_position_deleted(App& app, cloud_event::PositionDeleted& e);
void on_closed_trade_inserted(App& app, cloud_event::ClosedTradeInserted& e);
void on_account_changed(App& app, cloud_event::AccountChanged& e);

void on_account_balance_loaded(App& app, cloud_event::AccountBalanceLoaded& e);
void on_flat_commissions_loaded(App& app, cloud_event::FlatCommissionsLoaded& e);
void on_opening_equity_loaded(App& app, cloud_event::OpeningEquityLoaded& e);

}  // namespace korvane::app
