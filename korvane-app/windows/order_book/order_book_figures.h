#pragma once
// The order book window's figures, free of drawing: the panel's live settings, price group
// suggestions and labels, the compact size text, the depth scale, the depth chart's axis and
// hover read-out, the order strip's reference prices and the settings card's geometry.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/windows/order_book/order_book_record.h"
#include "korvane-core/feed/feed_records.h"
#include "korvane-core/market/order_book.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

enum class OrderBookSettingsTab : std::uint8_t { Display = 0, Colors = 1, Heatmap = 2, Trading = 3 };

// The live settings of one order book panel: the stored fields plus the settings window's
// working state (never stored).
struct OrderBookPanelSettings {
  PersistedOrderBookSettings stored = orderbook_panel_defaults();
  double new_group_size = 1.0;
  bool settings_open = false;
  std::uint8_t settings_tab = 0;

  static PersistedOrderBookSettings orderbook_panel_defaults();
};

// "1.23M", "4.56K", "12.345", "0.50000" (below 1, negatives included).
std::string format_compact_size(double x);

// Up to five group sizes from the spread (or 0.01 % of the mid), four significant digits each;
// none below the instrument's price step where one is known.
std::vector<double> suggested_group_sizes(const market::BookView& view, std::optional<double> price_step);
// Decimals of the ladder's prices: the panel's setting, raised to what the grouping step needs,
// or ungrouped to what the instrument's price step and each listed price need, so no two rows
// read the same price. At most 10.
int book_price_decimals(const market::BookView& view, double group_size, std::optional<double> price_step, int setting);
// Pill and list text of a group size: decimals by magnitude, "0" for 0.
std::string group_size_label(double v);
// Whether a pill of value v is the selected group size g.
bool group_size_selected(double g, double v);
// Adds v rounded to six significant digits unless an equal size is listed; the list stays
// ascending. False when nothing was added (v <= 0 or a repeat).
bool add_custom_group_size(std::vector<double>& sizes, double v);
// Removes every size within one millionth of v.
void remove_custom_group_size(std::vector<double>& sizes, double v);

// The smoothed largest level size of one panel: jumps up at once, and otherwise falls toward
// `largest` by a factor of 0.88 per sixtieth of a second of `elapsed` seconds, so the picture
// does not depend on the frame rate.
double next_depth_scale(double scale, double largest, double elapsed);
// Cell intensity of a level: max((q / scale)^0.7 x alpha, 0.06), q / scale clamped to 0..1.
float level_intensity(double size, double scale, float alpha);

// "Retrying in 3m" minutes (rounded up, at least 1) while now < retry; none otherwise.
std::optional<std::int64_t> retry_minutes(std::int64_t retry_ms, std::int64_t now_ms);

// The depth chart's axis: centred on the mid, half-width to the farthest listed level plus 3 %,
// and the larger of the two listed cumulative totals.
struct DepthAxis {
  double mid = 0, half = 0, top = 0;
  bool drawable() const { return half > 0 && top > 0; }
};
DepthAxis depth_axis(const market::BookView& view);
// The cumulative size under price p of the chart (bids left of the mid, asks right of it) and
// whether it is the bid side.
struct DepthReading {
  double size = 0;
  bool bid = true;
};
DepthReading depth_reading(const market::BookView& view, double mid, double p);
// The depth chart's price texts: the mid with three decimals, the lowest listed bid, the highest
// listed ask and the price under the pointer with two, each with more where the instrument's step
// needs them.
struct DepthChartPrices {
  std::string mid, low_bid, high_ask;
};
DepthChartPrices depth_chart_prices(const market::BookView& view, const DepthAxis& axis,
                                    std::optional<double> price_step);
std::string depth_hover_text(double price, double size, std::optional<double> price_step);
// The statistics row's prices (Last, High, Low): two decimals, more where the step needs them.
struct TickerPriceTexts {
  std::string last, high, low;
};
TickerPriceTexts ticker_price_texts(const feed::Ticker24h& t, std::optional<double> price_step);
// Index of the largest level of a side (the later one on ties); none for an empty side.
std::optional<std::size_t> depth_wall_index(std::span<const market::BookLevel> levels);

// The order strip's form (one per panel, never stored).
trading::OrderFormFields order_strip_defaults();
// Inputs the strip shows for an order type: price, trigger, trail.
int strip_input_count(trading::OrderType t);
// Space kept under the ladder for the strip.
float strip_reserve(trading::OrderType t, float available_width);
// Reference price of the strip's Buy (best ask, else best bid) and Sell (best bid, else ask).
std::optional<double> strip_reference_price(trading::Side side, std::optional<double> best_bid,
                                            std::optional<double> best_ask);
// The order a strip button places, or none when the form is incomplete.
std::optional<trading::SimOrder> strip_order(const trading::OrderFormFields& form, trading::Side side,
                                             const std::string& symbol, std::optional<double> best_bid,
                                             std::optional<double> best_ask);
// A preset's text: no decimals for whole numbers, else its shortest decimal form.
std::string preset_label(double v);

// The settings card: narrow under 600 points of width (margin 8, no upper bound), else margin
// 64 and at most 680 x 520; at least 320 x 240; centred, rounded to whole points.
struct SettingsCard {
  bool narrow = false;
  float x = 0, y = 0, w = 0, h = 0;
};
SettingsCard settings_card(float screen_w, float screen_h);

}  // namespace korvane::windows
