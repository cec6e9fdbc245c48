#pragma once
// The Order Book panel: a two-sided ladder of the live book of one symbol with price grouping,
// statistics, an imbalance bar, a cumulative depth chart, an order strip for paper orders and
// its own settings window.
#include <cstdint>
#include <optional>
#include <string>

#include "korvane-app/linking/panel_symbol_picker.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/order_book/book_staleness.h"
#include "korvane-app/windows/order_book/order_book_figures.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

// What one order book panel keeps between frames.
struct OrderBookPanelState {
  OrderBookPanelSettings settings;
  trading::OrderFormFields strip = order_strip_defaults();
  double depth_scale = 0;         // smoothed largest level size of this panel
  double scale_time = -1;         // GUI time of the last scale step
  linking::PickerStates pickers;  // its "Pin symbol" picker
  std::string subscribed;         // the symbol a depth subscription was last asked for
  std::uint64_t next_seq = 1;
  market::BookView view;  // this frame's levels, kept so deep views keep their lists
  BookPulse pulse;        // when the book last changed
};

// The panel's order quantity changed this frame (its strip or its settings' "Default qty"): the
// application's order-book quantity, which the chart menu, Quick Trade and the hotkeys order.
struct OrderBookQuantityEdited {
  double quantity = 0.0;
};

// The side colours of one frame: the overrides when set, else the theme's.
struct OrderBookColors {
  ui::Color bid, ask, large;
};
OrderBookColors order_book_colors(const PersistedOrderBookSettings& s, const ui::ThemeColors& theme);

void draw_order_book_panel(panels::PanelContext& ctx);

// The depth chart under the ladder (110 points high, full width); its prices follow the step.
void order_book_depth_chart(const market::BookView& view, std::optional<double> price_step,
                            const OrderBookColors& colors, const ui::ThemeColors& theme, ui::Language lang);

// The order strip; a built order or a cancel-all becomes a request of `ctx`.
void order_book_order_strip(panels::PanelContext& ctx, OrderBookPanelState& st, const std::string& symbol,
                            std::optional<double> best_bid, std::optional<double> best_ask);

// The modal settings card over the whole window while `settings.settings_open` is set.
void orderbook_settings_window(ui::Language lang, OrderBookPanelSettings& settings, const ui::ThemeColors& theme);

}  // namespace korvane::windows
