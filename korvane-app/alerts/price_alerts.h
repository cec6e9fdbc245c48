#pragma once
// The price-cross alerts that quick paths make in one step (chart lines and popups, the DOM
// ladder, the alerts window's quick row).
#include <string>
#include <string_view>

#include "korvane-app/alerts/alert_record.h"

namespace korvane::alerts {

// A new active price-cross alert with a fresh id, sound and in-app notice on, no channels.
AlertRecord price_alert_above(std::string_view symbol, double price, std::string name);
AlertRecord price_alert_below(std::string_view symbol, double price, std::string name);

// "BTCUSDT > 12.50" / "BTCUSDT < 12.50": the name quick alerts get.
std::string quick_alert_name(std::string_view symbol, double price, bool below);

}  // namespace korvane::alerts
