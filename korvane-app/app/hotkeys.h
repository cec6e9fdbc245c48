#pragma once
// Hotkey dispatch: a chord of the frame (matched by the key-bindings step) runs its action on
// the App: chart zoom and scroll, drawing tools and history, workspaces, fullscreen, closing a
// panel, quick market orders, cancelling every working order and opening panels. Results the
// user should see go to the status line.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "korvane-app/windows/key_bindings.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::app {

struct App;

// A quick market order on its way through the order step: its reply names it, and the status
// line reports it once the reply is there.
struct QuickOrder {
  std::uint64_t seq = 0;
  trading::Side side = trading::Side::Buy;
  double quantity = 0;
  std::string symbol;
};

struct HotkeyState {
  std::uint64_t next_seq = 1;
  // The latest quick order not yet reported (a newer one replaces it: one status line).
  std::optional<QuickOrder> quick_order;
};

// The chart hotkeys act on: the active chart when it still exists, else the lowest chart id.
std::optional<std::uint32_t> hotkey_target_chart(const App& app);
// A widget is editing text: no hotkey runs.
bool text_field_has_focus();

// Runs one action; `now` stamps the status line.
void run_hotkey_action(App& app, windows::KeyAction action, std::chrono::steady_clock::time_point now);

// After the order step: the status line of a quick order whose reply came.
void report_quick_order(App& app, std::chrono::steady_clock::time_point now);

// "BUY 0.5 BTCUSDT @ market — placed.", or "BTCUSDT market order rejected: NoMarketPrice".
std::string quick_order_status(const QuickOrder& order, std::optional<trading::SimError> error);

}  // namespace korvane::app
