#pragma once
// Price-cross alerts of the chart symbol as dashed level lines with a sound and a delete button,
// and the drag that moves an alert's level.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "korvane-app/alerts/alert_record.h"
#include "korvane-app/chart/trading/chart_lines.h"

namespace korvane::chart {

// The alerts a chart of `symbol` draws: price crosses on the chart's instrument (a "BTCUSDT"
// alert on a "BTC" chart, `market::same_instrument`).
const alerts::PriceCross* chart_price_cross(const alerts::AlertRecord& a, std::string_view symbol);

// Colour and suffix of an alert line: off, expired, triggered or by direction.
struct AlertLineLook {
  kit::Color color;
  std::string_view suffix;
};
AlertLineLook alert_line_look(const alerts::AlertRecord& a, const alerts::PriceCross& c, std::int64_t now_ms,
                              const ui::ThemeColors& theme);
std::string alert_line_label(const alerts::PriceCross& c, std::string_view suffix);

std::vector<LineLabel> alert_line_labels(const Rect& plot, const ChartViewport& v, std::string_view symbol,
                                         std::span<const alerts::AlertRecord> alerts, std::int64_t now_ms,
                                         const ui::ThemeColors& theme);

std::optional<kit::Uuid> hit_test_alert_line(const Rect& plot, const ChartViewport& v, float y, std::string_view symbol,
                                             std::span<const alerts::AlertRecord> alerts);

// Moves a price-cross alert's level to the price under y: the direction follows the last price
// (Either stays Either), the name is rewritten and a triggered alert is re-armed. False (and
// nothing changed) for a price that is not finite and above 0 or an alert of another kind.
bool drag_alert_line(alerts::AlertRecord& a, const Rect& plot, const ChartViewport& v, float y,
                     std::optional<double> last_price);

// The columns a moved alert line changes, as the backend's patch object.
std::string alert_line_patch_json(const alerts::AlertRecord& a);

}  // namespace korvane::chart
