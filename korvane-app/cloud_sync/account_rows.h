#pragma once
// The paper account's terms and day figures as the backend holds them: the "accounts" row's
// balance and trading terms, the flat fee per asset class, and the opening equity of the day
// from "account_snapshots". Pure readers; the loads that fetch them live with the app.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-core/trading/sim/account.h"

namespace korvane::cloud_sync {

// Fees without a stored rate are 10 basis points.
inline constexpr double kDefaultCommissionRate = 0.001;

struct AccountTerms {
  double balance = 0;
  double initial_balance = 0;
  double taker_rate = kDefaultCommissionRate;  // a fraction of the traded value
  double maker_rate = kDefaultCommissionRate;
  double leverage = 1.0;
  bool hedged = false;
};

// The balance load: the account's terms, one row.
std::string account_terms_query(std::string_view account_id);
// The first row of an "accounts" answer. None when the answer is not an array of objects,
// holds no row, or the first row lacks a numeric "balance" or "initial_balance".
std::optional<AccountTerms> account_terms_from_body(std::string_view body);

// Asked in this order, one call each.
inline constexpr std::array<std::string_view, 6> kFlatCommissionClasses = {"crypto", "stock",     "etf",
                                                                           "forex",  "commodity", "index"};

// The first row of a "resolve_flat_commission" answer, when its fee is above zero; later rows
// are not looked at. None for an unreadable or empty answer.
std::optional<trading::FlatFee> flat_commission_from_body(std::string_view body);

// The newest snapshot of the account: its day and equity.
std::string opening_equity_query(std::string_view account_id);
// The equity of the newest snapshot when its "snapshot_date" (exactly "%Y-%m-%d") is the UTC
// day of `now_unix_ms`; none otherwise, and for an unreadable answer.
std::optional<double> opening_equity_from_body(std::string_view body, std::int64_t now_unix_ms);

}  // namespace korvane::cloud_sync
