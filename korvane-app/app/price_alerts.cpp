#include "korvane-app/app/price_alerts.h"

namespace korvane::app {

void evaluate_price_alerts(App&, std::string_view, double, std::int64_t) {}

}  // namespace korvane::app
