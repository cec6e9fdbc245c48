// Shared set-up for the paper-account tests: an account on a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "korvane-core/kit/clock.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::trading::testing {

// Gives each test a hedged account with a balance of 100000 that runs on a manual clock, plus
// helpers to build, submit and look up orders. A call to market sets the symbol's last price,
// builds the order and submits it, and ord then turns the returned id into the stored order.
// Cancellations are found in the account's own event list.
class SimTest : public ::testing::Test {
 protected:
  // Declared before acct, which stores its address, so the clock is built first and destroyed
  // last.
  kit::ManualClock clock;
  SimAccount acct = make_account(100000.0, PositionMode::Hedged);

  SimAccount make_account(double balance, PositionMode mode) {
    SimAccount a = new_sim_account(balance);
    a.clock = &clock;
    a.position_mode = mode;
    return a;
  }

  SimOrder order(std::string_view symbol, Side side, double qty, OrderType type = OrderType::Market,
                 std::optional<double> price = std::nullopt, std::optional<double> stop = std::nullopt) {
    SimOrder o = new_order(symbol, side, qty, &clock);
    o.order_type = type;
    o.price = price;
    o.stop_price = stop;
    return o;
  }

  Uuid submit_ok(SimOrder o) {
    auto r = submit_order(acct, std::move(o));
    EXPECT_TRUE(r.has_value()) << (r ? "" : sim_error_text(r.error()));
    // After a refusal the test is marked failed but runs on with a default id.
    return r.value_or(Uuid{});
  }

  // Market order at the given last price.
  Uuid market(std::string_view symbol, Side side, double qty, double last) {
    acct.last_prices[std::string(symbol)] = last;
    return submit_ok(order(symbol, side, qty));
  }

  const SimOrder& ord(const Uuid& id) {
    const SimOrder* o = acct.find_order(id);
    EXPECT_NE(o, nullptr);
    // Static because the function returns a reference, which must outlive the call.
    static SimOrder none;
    return o ? *o : none;
  }

  std::size_t count_events(AccountEventKind kind) const {
    return static_cast<std::size_t>(std::count_if(acct.account_events.begin(), acct.account_events.end(),
                                                  [&](const AccountEvent& e) { return e.kind == kind; }));
  }

  // Walks backwards, so the cancel nearest the end of the list wins; null means there was none.
  const AccountEvent* last_cancel() const {
    for (auto it = acct.account_events.rbegin(); it != acct.account_events.rend(); ++it)
      if (it->kind == AccountEventKind::OrderCancelled) return &*it;
    return nullptr;
  }
};

}  // namespace korvane::trading::testing
