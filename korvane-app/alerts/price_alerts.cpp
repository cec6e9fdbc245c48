/*
 * Builds complete price-cross alert records from a symbol, a price and a name. The two public
 * makers differ only in the direction they hand to one shared helper, and quick_alert_name makes a
 * matching name separately.
 */
#include "korvane-app/alerts/price_alerts.h"

#include <fmt/format.h>

namespace korvane::alerts {

namespace {
AlertRecord price_cross_alert(std::string_view symbol, double price, std::string name, CrossDirection direction) {
  AlertRecord r;
  r.id = Uuid::v4();
  r.name = std::move(name);
  // The text is fixed at creation and rounds to two decimals, while the condition keeps the full
  // price: 12.3456 reads "12.35" here.
  r.message =
      fmt::format("{} crossed {} {:.2f}", symbol, direction == CrossDirection::Below ? "below" : "above", price);
  r.condition = PriceCross{std::string(symbol), price, direction};
  r.active = true;
  r.triggered = false;
  r.auto_reset = false;
  r.notify_in_app = true;
  r.notify_email = false;
  r.notify_sound = true;
  r.notify_popup_os = false;
  return r;
}
}  // namespace

AlertRecord price_alert_above(std::string_view symbol, double price, std::string name) {
  return price_cross_alert(symbol, price, std::move(name), CrossDirection::Above);
}

AlertRecord price_alert_below(std::string_view symbol, double price, std::string name) {
  return price_cross_alert(symbol, price, std::move(name), CrossDirection::Below);
}

std::string quick_alert_name(std::string_view symbol, double price, bool below) {
  return fmt::format("{} {} {:.2f}", symbol, below ? '<' : '>', price);
}

}  // namespace korvane::alerts
