#pragma once
// The local price-alert evaluation the price-tick pass feeds: one price of one symbol at a
// time. Until the alert engine lands it evaluates nothing.
#include <cstdint>
#include <string_view>

namespace korvane::app {

struct App;

void evaluate_price_alerts(App& app, std::string_view symbol, double price, std::int64_t now_ms);

}  // namespace korvane::app
