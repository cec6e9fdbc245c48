// Number texts of the chart panel: prices, trimmed axis labels, indicator values, volumes, the
// price-axis tick step and the bar countdown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::chart {

// Two decimals from 1000, four from 1, six below; "0.00" for 0 and NaN.
std::string format_price(float x);
// Decimals of the symbol's price step in force (feed::instrument_price_step): -1 while none is known.
int symbol_tick_decimals(std::string_view symbol);
// The symbol as the chart's symbol box shows it (BTC -> BTCUSDT, OKX-SWAP:ETH-USDT-SWAP -> ETH-USDT-SWAP).
std::string shown_symbol(std::string_view symbol);

// x with min(decimals, 10) decimals, trailing zeros and point removed; tiny values print 0.
std::string format_decimals_trimmed(float x, std::uint64_t decimals);
// Decimals by magnitude: none from 10000, 2 from 100, 3 from 1, 4 from 0.01, else 6.
std::string format_indicator_value(float x);
// Hover-table volumes: "—" for 0 and below, then M, k, two or three decimals.
std::string format_volume_short(float v);
// The legend's volume: M with two decimals, K with one, else two decimals.
std::string format_legend_volume(float v);

// The price axis: a 1, 2 or 5 times a power of ten step for about eight ticks.
double nice_price_step(double range);
// Decimals of a tick label: the larger of what the value and the step need, at most 10.
std::uint64_t axis_label_decimals(double value, double step);
// "m:ss" below an hour, else "h:mm:ss"; a bar past its end counts 0.
std::string bar_countdown_text(std::int64_t remaining_ms);

}  // namespace korvane::chart
