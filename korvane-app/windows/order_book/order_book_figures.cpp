/*
 * Turns order book snapshots and panel settings into the numbers and texts that the panel, its
 * depth chart and its order strip show. The functions keep no state of their own: smoothing takes
 * the previous scale as an argument, and the custom group list is edited in place for its owner.
 * The chart takes its axis from depth_axis first, then passes that axis or its mid to the
 * functions for price texts and the hover reading. Missing prices travel as empty optionals or get
 * an explicit fallback.
 */
#include "korvane-app/windows/order_book/order_book_figures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korvane-core/market/symbols.h"

namespace korvane::windows {

PersistedOrderBookSettings OrderBookPanelSettings::orderbook_panel_defaults() {
  PersistedOrderBookSettings s;
  s.levels = 16;
  s.highlight_large_size = 50.0;
  s.default_qty = 0.01;
  s.qty_presets = {0.01, 0.05, 0.1, 0.5};
  // Zero stands for no chosen group and is what the panel's Auto pill writes back.
  s.group_size = 0.0;
  s.heatmap_normal_alpha = 0.14f;
  s.heatmap_large_alpha = 0.30f;
  s.imbalance_bar_alpha = 0.70f;
  s.show_depth_chart = s.show_cumulative_col = s.show_imbalance_bar = s.show_spread_row = true;
  s.show_per_level_imbalance = true;
  s.click_to_trade = true;
  s.footer_market_order = true;
  s.decimals = 2;
  s.footer_tif_idx = 0;
  return s;
}

std::string format_compact_size(double x) {
  if (x >= 1'000'000) return fmt::format("{:.2f}M", x / 1'000'000);
  if (x >= 1'000) return fmt::format("{:.2f}K", x / 1'000);
  if (x >= 1) return fmt::format("{:.3f}", x);
  return fmt::format("{:.5f}", x);
}

namespace {

double four_significant_digits(double x) {
  if (x == 0 || !std::isfinite(x)) return x;
  const double p = std::pow(10.0, 3 - std::floor(std::log10(std::abs(x))));
  return std::round(x * p) / p;
}

// The tolerance is relative to b, so the argument order matters; b is expected to be positive.
bool group_sizes_equal(double a, double b) { return std::abs(a - b) <= b * 1e-6; }

}  // namespace

std::vector<double> suggested_group_sizes(const market::BookView& view, std::optional<double> price_step) {
  const double mid = view.mid.value_or(0.0);
  double w = 0.01;
  // The spread is the base only while it is below a tenth of the mid. Without a mid this test
  // fails and the base stays 0.01.
  if (view.spread && *view.spread > 0 && *view.spread < 0.1 * mid)
    w = *view.spread;
  else if (mid > 0)
    w = mid * 0.0001;
  std::vector<double> out;
  for (double k : {0.1, 0.5, 1.0, 5.0, 10.0}) {
    // With a spread of 0.5 and a step of 0.1, the first candidate is 0.05 and is dropped, while
    // 0.25, 0.5, 2.5 and 5 stay. The small tolerance keeps a candidate that equals the step apart
    // from rounding error.
    const double x = four_significant_digits(k * w);
    // A group finer than the instrument's step merges nothing.
    if (x > 0 && !(price_step && x < *price_step * (1 - 1e-6))) out.push_back(x);
  }
  return out;
}

int book_price_decimals(const market::BookView& view, double group_size, std::optional<double> price_step,
                        int setting) {
  constexpr int kMost = 10;
  int d = std::clamp(setting, 0, kMost);
  // With grouping on, the group size alone can raise the setting; neither the instrument's step
  // nor the listed prices are consulted.
  if (group_size > 0) return std::max(d, market::step_decimals(group_size));
  if (price_step) d = std::max(d, market::step_decimals(*price_step));
  for (const market::BookViewLevels* side : {&view.bids, &view.asks})
    for (const market::BookLevel& l : *side) {
      // Once the cap is reached no further price can change the result, so the scan ends early.
      if (d >= kMost) return kMost;
      d = std::max(d, market::step_decimals(std::fabs(l.price)));
    }
  return std::min(d, kMost);
}

std::string group_size_label(double v) {
  if (v == 0) return "0";
  // Six decimals serve sizes below 0.001. Above that, 0.05 prints as "0.050" and 2.5 as "2.5".
  int decimals = 6;
  if (v >= 10)
    decimals = 0;
  else if (v >= 1)
    decimals = 1;
  else if (v >= 0.1)
    decimals = 2;
  else if (v >= 0.01)
    decimals = 3;
  else if (v >= 0.001)
    decimals = 4;
  return fmt::format("{:.{}f}", v, decimals);
}

// The test on g keeps the ungrouped setting, 0, from matching a pill.
bool group_size_selected(double g, double v) { return g > 0 && std::abs(g - v) < v * 1e-6; }

bool add_custom_group_size(std::vector<double>& sizes, double v) {
  // The negated comparison also rejects NaN.
  if (!(v > 0) || !std::isfinite(v)) return false;
  const double d = std::clamp(std::floor(std::log10(v)), static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                              static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  // Six significant digits: 1.2345678 has d = 0 and a scale of 100000, giving 123457 and then
  // 1.23457.
  const double scale = std::pow(10.0, 5 - d);
  const double size = std::round(v * scale) / scale;
  // For a tiny v such as 1e-305 the scale overflows to infinity and size becomes NaN, which this
  // negated test refuses.
  if (!(size > 0)) return false;
  for (double s : sizes)
    if (std::abs(s - size) < size * 0.000001) return false;
  sizes.push_back(size);
  std::sort(sizes.begin(), sizes.end());
  return true;
}

void remove_custom_group_size(std::vector<double>& sizes, double v) {
  std::erase_if(sizes, [v](double s) { return group_sizes_equal(s, v); });
}

double next_depth_scale(double scale, double largest, double elapsed) {
  // Written as a negation so that a NaN scale is also replaced by the current largest size.
  if (!(largest < scale)) return largest;
  // Negative elapsed time counts as none and long gaps as ten seconds. After a sixtieth of a
  // second, a scale of 100 above a largest size of 50 falls to 94.
  const double keep = std::pow(0.88, std::clamp(elapsed, 0.0, 10.0) * 60.0);
  return largest + (scale - largest) * keep;
}

float level_intensity(double size, double scale, float alpha) {
  // The lower bound on scale prevents division by zero. Size 25 on a scale of 100 with alpha 0.3
  // gives about 0.114.
  const double f = std::clamp(size / std::max(scale, 1e-9), 0.0, 1.0);
  return std::max(static_cast<float>(std::pow(f, 0.7)) * alpha, 0.06f);
}

std::optional<std::int64_t> retry_minutes(std::int64_t retry_ms, std::int64_t now_ms) {
  if (retry_ms <= 0 || now_ms >= retry_ms) return std::nullopt;
  // Adding 59999 before the integer division rounds up: 60001 ms left gives 2 minutes, 60000 gives
  // 1.
  return std::max<std::int64_t>((retry_ms - now_ms + 59999) / 60000, 1);
}

DepthAxis depth_axis(const market::BookView& view) {
  DepthAxis a;
  // A one-sided book returns the zeroed axis, which drawable() reports as not drawable.
  if (view.bids.empty() || view.asks.empty()) return a;
  a.mid = view.mid.value_or((view.bids.front().price + view.asks.front().price) / 2);
  double low_bid = view.bids.front().price, high_ask = view.asks.front().price;
  for (const auto& l : view.bids) low_bid = std::min(low_bid, l.price);
  for (const auto& l : view.asks) high_ask = std::max(high_ask, l.price);
  // A mid of 100 with listed prices from 95 to 108 gives 8 x 1.03 = 8.24, so the farthest level
  // stays inside the plot edge.
  a.half = std::max(std::abs(a.mid - low_bid), std::abs(high_ask - a.mid)) * 1.03;
  a.top = std::max(view.bid_cumulative.empty() ? 0.0 : view.bid_cumulative.back(),
                   view.ask_cumulative.empty() ? 0.0 : view.ask_cumulative.back());
  return a;
}

DepthReading depth_reading(const market::BookView& view, double mid, double p) {
  DepthReading r;
  if (p < mid) {
    r.bid = true;
    // Between the mid and the best bid the size stays 0. Further out, each matching level
    // overwrites the previous one: bids 99, 98, 97 with totals 1, 3, 6 read 3 at 97.5.
    if (!view.bids.empty() && p <= view.bids.front().price)
      for (std::size_t i = 0; i < view.bids.size() && i < view.bid_cumulative.size(); ++i)
        if (view.bids[i].price >= p) r.size = view.bid_cumulative[i];
    return r;
  }
  r.bid = false;
  // Mirror of the bid case; beyond the farthest ask the last total keeps being reported.
  if (!view.asks.empty() && p >= view.asks.front().price)
    for (std::size_t i = 0; i < view.asks.size() && i < view.ask_cumulative.size(); ++i)
      if (view.asks[i].price <= p) r.size = view.ask_cumulative[i];
  return r;
}

DepthChartPrices depth_chart_prices(const market::BookView& view, const DepthAxis& axis,
                                    std::optional<double> price_step) {
  DepthChartPrices out;
  out.mid = market::format_price_for_step(axis.mid, 3, price_step);
  if (!view.bids.empty()) {
    double low_bid = view.bids.front().price;
    for (const auto& l : view.bids) low_bid = std::min(low_bid, l.price);
    out.low_bid = market::format_price_for_step(low_bid, 2, price_step);
  }
  if (!view.asks.empty()) {
    double high_ask = view.asks.front().price;
    for (const auto& l : view.asks) high_ask = std::max(high_ask, l.price);
    out.high_ask = market::format_price_for_step(high_ask, 2, price_step);
  }
  return out;
}

std::string depth_hover_text(double price, double size, std::optional<double> price_step) {
  return fmt::format("{}  \xC2\xB7  {}", market::format_price_for_step(price, 2, price_step),
                     format_compact_size(size));
}

TickerPriceTexts ticker_price_texts(const feed::Ticker24h& t, std::optional<double> price_step) {
  return {market::format_price_for_step(t.last_price, 2, price_step),
          market::format_price_for_step(t.high_price, 2, price_step),
          market::format_price_for_step(t.low_price, 2, price_step)};
}

std::optional<std::size_t> depth_wall_index(std::span<const market::BookLevel> levels) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < levels.size(); ++i)
    if (!best || levels[i].size >= levels[*best].size) best = i;
  return best;
}

trading::OrderFormFields order_strip_defaults() {
  trading::OrderFormFields f;
  f.quantity = 0.01;
  f.trail_percent = 1.0;
  return f;
}

int strip_input_count(trading::OrderType t) {
  using trading::OrderType;
  switch (t) {
    case OrderType::Market:
      return 0;
    case OrderType::StopLimit:
    case OrderType::TakeProfitLimit:
      return 2;
    default:
      return 1;
  }
}

float strip_reserve(trading::OrderType t, float available_width) {
  const int n = strip_input_count(t);
  // Wide strips reserve one fixed height whatever the input count, whereas narrow ones add 28
  // points per input, so a stop-limit order takes 146. A market order takes 90 at either width.
  if (available_width >= 360 && n > 0) return 118.0f;
  return 90.0f + 28.0f * static_cast<float>(n);
}

std::optional<double> strip_reference_price(trading::Side side, std::optional<double> best_bid,
                                            std::optional<double> best_ask) {
  if (side == trading::Side::Buy) return best_ask ? best_ask : best_bid;
  return best_bid ? best_bid : best_ask;
}

std::optional<trading::SimOrder> strip_order(const trading::OrderFormFields& form, trading::Side side,
                                             const std::string& symbol, std::optional<double> best_bid,
                                             std::optional<double> best_ask) {
  const std::optional<double> ref = strip_reference_price(side, best_bid, best_ask);
  // The flag distinguishes a missing reference price from the 0.0 passed in its place.
  return trading::build_order_from_form(form, side, symbol, ref.has_value(), ref.value_or(0.0));
}

std::string preset_label(double v) {
  if (std::abs(v - std::round(v)) < 0.000000001) return fmt::format("{:.0f}", std::round(v));
  return fmt::format("{}", v);
}

SettingsCard settings_card(float screen_w, float screen_h) {
  SettingsCard c;
  c.narrow = screen_w < 600;
  const float margin = c.narrow ? 8.0f : 64.0f;
  // The minimum size is applied before the wide card's maximum. A 1000 x 500 screen gives 936 x
  // 436, then 680 x 436, placed at 160, 32.
  c.w = std::max(screen_w - margin, 320.0f);
  c.h = std::max(screen_h - margin, 240.0f);
  if (!c.narrow) {
    c.w = std::min(c.w, 680.0f);
    c.h = std::min(c.h, 520.0f);
  }
  c.x = std::round(screen_w / 2 - c.w / 2);
  c.y = std::round(screen_h / 2 - c.h / 2);
  return c;
}

}  // namespace korvane::windows
