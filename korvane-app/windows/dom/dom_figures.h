#pragma once
// The DOM ladder's figures, free of drawing: row keys, tick suggestions and the custom tick
// list, the ladder's size and columns, scrolling, the own orders and alerts per row, the
// level alerts a row offers, the panel's live state and its stored form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane-app/alerts/alert_record.h"
#include "korvane-app/linking/panel_symbol_picker.h"
#include "korvane-app/windows/dom/dom_record.h"
#include "korvane-app/windows/order_book/book_staleness.h"
#include "korvane-core/kit/color.h"
#include "korvane-core/market/order_book.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

inline constexpr float kDomRowHeight = 18.0f;
inline constexpr float kDomHeaderStripHeight = 20.0f;
inline constexpr float kDomLadderBaseWidth = 334.0f;

// The integer nearest to price / tick (halves away from zero), saturated; NaN gives 0. Every
// comparison of prices at a ladder row goes through this key, never through the prices.
std::int64_t dom_row_key(double price, double tick);

// How a ladder row stands to the touch, by row keys: inside the spread (strictly), or the
// best bid's or best ask's row.
struct DomRowMarks {
  bool spread = false;
  bool best_bid = false;
  bool best_ask = false;
};
DomRowMarks dom_row_marks(double price, double best_bid, double best_ask, double tick);

// Up to five tick sizes from the spread (or 0.01 % of the mid, else 0.01), four significant
// digits each, only positive ones.
std::vector<double> dom_tick_candidates(double best_bid, double best_ask);
// Pill and list text of a tick size: decimals by magnitude, "0" for exactly 0.
std::string dom_tick_pill_text(double v);
// Whether the pill of value v marks tick size t.
bool dom_tick_selected(double t, double v);
// Adds v rounded to six significant digits unless an equal size is listed; the list stays
// ascending. False when nothing was added.
bool dom_add_custom_tick(std::vector<double>& ticks, double v);
// Removes every size within one millionth of v, keeping the order of the rest.
void dom_remove_custom_tick(std::vector<double>& ticks, double v);

// Rows per side for an available height: h = max(4, (n - 1) / 2), n = rows that fit.
std::size_t dom_half_rows(float available_height);

// The five columns (own buy, bid, price, ask, own sell), scaled to the width, never narrower
// than 334 points in all.
struct LadderColumns {
  float w[5] = {46, 78, 86, 78, 46};
  float total() const { return w[0] + w[1] + w[2] + w[3] + w[4]; }
};
LadderColumns dom_ladder_columns(float available_width);

// Wheel movement in points into whole rows (18 points each), then the offset kept within
// four ladder heights.
void dom_scroll(std::int64_t& offset, float& accumulator, float delta, std::size_t half_rows);

enum class QuickAction : std::uint8_t { MarketBuy = 0, MarketSell = 1, CancelAllAndFlatten = 2, None = 3 };
enum class LadderRowAction : std::uint8_t { BuyLimit = 0, SellLimit = 1, CancelAtPrice = 2, None = 3 };

// Press-and-hold on the price cells: phase 0 pressing, 1 fired, 2 idle.
struct PriceHoldState {
  double price = 0;
  double press_time = 0;
  std::uint8_t phase = 2;
};
// One row's part of the hold for a frame: true when the hold fires on this row now.
bool dom_hold_step(PriceHoldState& hold, double price, bool held_here, double now);

// The open level-alert popup.
struct AlertMenuTarget {
  double price = 0;
  float x = 0, y = 0;
  double level_size = 0;
  double largest = 0;
  std::uint8_t side = 0;  // 0 bid, 1 ask
};
// One alert asked for in the popup or the price cell's menu: kind 0 price touch, 1 depth
// drop, 2 wall; side 0 bid, 1 ask.
struct LadderAlertRequest {
  std::uint8_t kind = 0;
  std::uint8_t side = 0;
  double price = 0;
  double quantity = 0;
};

// What a row offers for its level's alerts.
struct LevelAlertData {
  std::uint8_t side = 0;
  double level_size = 0;
  double half_level = 0;
  double wall_threshold = 0;
};
// The thresholds of a level of `size` on `side`: half the size (at least 0) and the wall, the
// larger of twice the largest level and size + 1.
LevelAlertData dom_level_thresholds(std::uint8_t side, double size, double largest);
LevelAlertData dom_level_alert_data(const market::LadderRow& row, double best_bid, double best_ask, double largest,
                                    double tick);

// Alerts of the symbol per row key: active, untriggered price, horizontal-line, iceberg and
// depth alerts on the symbol's instrument (a BTC alert counts on a BTCUSDT ladder,
// `market::same_instrument`).
std::unordered_map<std::int64_t, std::uint32_t> dom_alert_counts(const std::vector<alerts::AlertRecord>& list,
                                                                 std::string_view symbol, double tick);
// The alert a request makes; `last` is the symbol's last price (none or 0: unknown).
alerts::AlertRecord dom_ladder_alert(const LadderAlertRequest& r, std::string_view symbol, std::optional<double> last);

// Own working orders per row key.
struct RowOwnOrders {
  double buy = 0;
  double sell = 0;
};
// The price an order rests at: its limit, else its trigger; none for neither.
std::optional<double> dom_order_price(const trading::SimOrder& o);
bool dom_order_working(const trading::SimOrder& o);
std::unordered_map<std::int64_t, RowOwnOrders> dom_own_orders(const trading::SimAccount& a, std::string_view symbol,
                                                              double tick);
// Ids of this symbol's working orders at the row key of `price`, either side, in list order.
std::vector<trading::Uuid> dom_orders_at_price(const trading::SimAccount& a, std::string_view symbol, double price,
                                               double tick);
// Signed sum of the symbol's position quantities (short negative).
double dom_net_position(const trading::SimAccount& a, std::string_view symbol);

// Row sizes: "12.35K" from 1000 up, two decimals from 10, else four.
std::string dom_size_text(double q);
// Prices: two decimals from 1000 up, four from 1, else (NaN too) six.
std::string dom_price_text(double x);
// The position statistic: "+1.50K", "-0.2500", "0".
std::string dom_position_text(double p);

// The ladder's colours: each override when set, else its default, and the bar alpha.
struct DomColors {
  kit::Color bid_bar, ask_bar, buy_cell, sell_cell, last_trade, best_bid_text, best_ask_text, spread_band;
  std::uint8_t bar_alpha = 110;
};
DomColors dom_colors(const PersistedDomState& s);
// Defaults of the eight colours in DomColors order (straight, opaque).
const std::array<kit::Color, 8>& dom_default_colors();

// The ladder's rows as last drawn: their centre and where they were on screen. While the
// pointer is over them the ladder keeps that centre, so the row a click lands on is the row the
// user saw under the pointer, whatever trade came in meanwhile.
struct LadderPin {
  std::optional<double> centre;
  std::string symbol;
  double tick = 0;
  float left = 0, top = 0, right = 0, bottom = 0;
  bool covers(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
};
// The centre to lay the ladder out around: the pinned one while the pointer is over the ladder of
// the same symbol and tick, else the live one (which is then pinned).
double dom_ladder_centre(LadderPin& pin, double live_centre, const std::string& symbol, double tick,
                         bool pointer_over_ladder);

// The live state of one DOM panel.
struct DomPanelState {
  PersistedDomState stored = dom_defaults();
  // The record as it was stored, before the floors: written back while `stored` holds what the
  // floors made of it (a panel that is not open never changes it).
  std::optional<PersistedDomState> as_stored;
  // Set once a tick size is the user's (picked, typed or restored); until then the ladder takes
  // its instrument's listed price step.
  bool tick_chosen = false;
  LadderPin pin;
  std::int64_t scroll_offset = 0;
  float scroll_accumulator = 0;
  bool settings_open = false;
  std::uint8_t settings_tab = 0;
  PriceHoldState hold;
  std::optional<AlertMenuTarget> alert_menu;
  double new_tick_value = 0.1;
  linking::PickerStates pickers;  // its "Pin symbol" picker
  std::string subscribed;         // the symbol depth was last asked for
  std::uint64_t next_seq = 1;
  BookPulse pulse;

  static PersistedDomState dom_defaults();
};
PersistedDomState dom_state_to_persisted(const DomPanelState& s);
// Stored values into the state: tick at least 1e-9 (NaN too), rows per side at least 4.
void apply_persisted_dom_state(DomPanelState& s, PersistedDomState p);

}  // namespace korvane::windows
