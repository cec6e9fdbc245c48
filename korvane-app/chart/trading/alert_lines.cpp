/*
 * Turns price alerts into labelled lines on a chart and handles hitting and dragging them.
 * chart_price_cross selects the alerts that belong to the chart's instrument, and both drawing and
 * hit testing go through it, so they agree on which lines exist. A drag rewrites the record in
 * memory with drag_alert_line, and alert_line_patch_json then encodes the changed parts as JSON.
 */
#include "korvane-app/chart/trading/alert_lines.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/alerts/alert_payload_writer.h"
#include "korvane-app/chart/trading/order_lines.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/market/symbols.h"

namespace korvane::chart {

namespace {

// Reach on either side of the line, in the units of price_to_y; a distance of exactly 6 still
// hits.
constexpr float kAlertLineHitBand = 6.0f;

std::string_view direction_glyph(alerts::CrossDirection d) {
  switch (d) {
    case alerts::CrossDirection::Above:
      return "\u25B2";
    case alerts::CrossDirection::Below:
      return "\u25BC";
    case alerts::CrossDirection::Either:
      break;
  }
  return "\u2195";
}

}  // namespace

// The result points into a.condition, so it must not outlive the record. Null means either another
// kind of condition or another instrument.
const alerts::PriceCross* chart_price_cross(const alerts::AlertRecord& a, std::string_view symbol) {
  const auto* c = a.condition.get_if<alerts::PriceCross>();
  return c && market::same_instrument(c->symbol, symbol) ? c : nullptr;
}

// The order of the tests sets the precedence: off, then expired, then triggered, then direction.
// An alert that is both off and expired reads " (OFF)". One whose expiry equals now_ms does not
// count as expired yet.
AlertLineLook alert_line_look(const alerts::AlertRecord& a, const alerts::PriceCross& c, std::int64_t now_ms,
                              const ui::ThemeColors& theme) {
  if (!a.active) return {theme.text3, " (OFF)"};
  if (a.expires_at && *a.expires_at < now_ms) return {kit::at_alpha(theme.bear, 140), " (EXPIRED)"};
  if (a.triggered) return {theme.text3, {}};
  switch (c.direction) {
    case alerts::CrossDirection::Above:
      return {theme.bull, {}};
    case alerts::CrossDirection::Below:
      return {theme.bear, {}};
    case alerts::CrossDirection::Either:
      break;
  }
  return {theme.warning, {}};
}

std::string alert_line_label(const alerts::PriceCross& c, std::string_view suffix) {
  return fmt::format("ALERT {}  {}{}", direction_glyph(c.direction),
                     feed::format_instrument_price(c.symbol, c.price, 2), suffix);
}

std::vector<LineLabel> alert_line_labels(const Rect& plot, const ChartViewport& v, std::string_view symbol,
                                         std::span<const alerts::AlertRecord> alerts, std::int64_t now_ms,
                                         const ui::ThemeColors& theme) {
  std::vector<LineLabel> out;
  for (const alerts::AlertRecord& a : alerts) {
    const alerts::PriceCross* c = chart_price_cross(a, symbol);
    if (c == nullptr) continue;
    const AlertLineLook look = alert_line_look(a, *c, now_ms, theme);
    LineLabel& l = out.emplace_back();
    l.at = line_place(plot, v, c->price);
    l.color = look.color;
    l.text = std::string(offscreen_prefix(l.at)) + alert_line_label(*c, look.suffix);
    l.second = LineButtonKind::ToggleAlertSound;
    l.sound_on = a.notify_sound;
    l.close = LineButtonKind::DeleteAlert;
    l.grab = LineLabelGrab::Alert;
    l.id = a.id;
  }
  return out;
}

// The nearest line within the band wins, and on a tie the earlier alert in the list. With y at 100
// and lines at 104 and 97, the distances are 4 and 3, so the second is returned.
std::optional<kit::Uuid> hit_test_alert_line(const Rect& plot, const ChartViewport& v, float y, std::string_view symbol,
                                             std::span<const alerts::AlertRecord> alerts) {
  if (y < plot.top || y > plot.bottom) return std::nullopt;
  std::optional<kit::Uuid> best;
  float best_distance = 0.0f;
  for (const alerts::AlertRecord& a : alerts) {
    const alerts::PriceCross* c = chart_price_cross(a, symbol);
    if (c == nullptr) continue;
    const float d = std::fabs(price_to_y(v, static_cast<float>(c->price), plot.top) - y);
    if (d > kAlertLineHitBand) continue;
    if (!best || d < best_distance) {
      best = a.id;
      best_distance = d;
    }
  }
  return best;
}

bool drag_alert_line(alerts::AlertRecord& a, const Rect& plot, const ChartViewport& v, float y,
                     std::optional<double> last_price) {
  const double price = order_line_y_to_price(v, plot.top, y);
  // Validation comes before the first write, so a false return leaves the record untouched.
  if (!std::isfinite(price) || price <= 0) return false;
  auto* c = a.condition.get_if<alerts::PriceCross>();
  if (c == nullptr) return false;
  c->price = price;
  // The direction follows the side of the last price the line is dropped on: with a last price of
  // 100, 105 gives Above and 95 gives Below. It stays as it was at exactly 100, without a last
  // price, or for Either.
  if (last_price && c->direction != alerts::CrossDirection::Either) {
    if (price > *last_price)
      c->direction = alerts::CrossDirection::Above;
    else if (price < *last_price)
      c->direction = alerts::CrossDirection::Below;
  }
  const std::string_view sign = c->direction == alerts::CrossDirection::Above   ? ">"
                                : c->direction == alerts::CrossDirection::Below ? "<"
                                                                                : "\u2195";
  // Built after the direction is settled, because the name contains its sign: 105 with Above ends
  // in "> 105.00".
  a.name = fmt::format("{} {} {:.2f}", c->symbol, sign, price);
  // Clears the flag and its time together, so a moved alert no longer gets the triggered colour in
  // alert_line_look.
  if (a.triggered) {
    a.triggered = false;
    a.trigger_time.reset();
  }
  return true;
}

std::string alert_line_patch_json(const alerts::AlertRecord& a) {
  // The payload alone, not the condition's other columns: the symbol and kind stay as they are.
  kit::JsonValue patch = alerts::encode_alert_columns(a, {"name", "triggered", "trigger_time"});
  // Price and direction travel inside the payload, the other changes of drag_alert_line in the
  // columns above. A further field changed by a drag has to be added here too, or the patch would
  // omit it.
  patch.set("payload", alerts::encode_condition(a.condition).payload);
  return kit::to_json_text(patch);
}

}  // namespace korvane::chart
