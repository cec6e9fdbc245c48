#pragma once
// The trading layer of a chart's price pane: order, position and alert lines with their
// buttons, the drags that re-price an order or move an alert, trade markers, the quick alert
// toolbar, the quantity editor and the quick alert popup. Changes to the paper account and
// the alert list leave as requests; the apply steps carry them out after drawing.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/alerts/alert_record.h"
#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/trading/chart_lines.h"
#include "korvane-app/chart/trading/order_lines.h"

namespace korvane::panels {
class RequestSink;
}

namespace korvane::chart {

struct ChartWindowState;
struct ChartPanelContext;

// An alert the chart asks for: direction 0 crosses above, 1 crosses below.
struct PendingAlertCreate {
  std::string symbol;
  double price = 0;
  std::uint8_t direction = 0;
  bool rearm = false;
  friend bool operator==(const PendingAlertCreate&, const PendingAlertCreate&) = default;
};

struct ChartTradingState {
  // The buttons and label boxes of the last frame's lines (orders first, then alerts).
  std::vector<ChartLineButton> line_buttons;
  std::vector<Rect> line_label_rects;
  std::vector<LineLabelBox> line_label_boxes;
  OrderLineDrag order_drag;
  // The alert being dragged, as it follows the pointer (sent when the button is released).
  std::optional<alerts::AlertRecord> alert_drag;
  float alert_press_y = 0;
  float alert_grab_offset = 0;  // the alert line's y less the press's (a press on a stacked label)
  bool alert_moved = false;     // past the travel of a plain click: only then does the level change
  // A press went to a line or a button: drawings and panning leave the pointer alone.
  bool owns_pointer = false;

  std::optional<Point> qty_edit_anchor;
  std::optional<Rect>
      quick_alert_toolbar_rect;  // last frame's: a press there is the toolbar's  // the edit button's press point

  bool alert_popup_open = false, alert_popup_below = false, alert_popup_rearm = false;
  std::string alert_price_text;
  std::optional<Point> alert_popup_anchor;

  std::vector<PendingAlertCreate> pending_alert_creates;
  std::vector<kit::Uuid> pending_alert_removals, pending_alert_sound_toggles;
};

struct ChartTradingInputs {
  const trading::SimAccount* account = nullptr;
  std::span<const alerts::AlertRecord> alerts;
  const alerts::AlertDeliveryDefaults* delivery = nullptr;  // e-mail default and channels
  panels::RequestSink* requests = nullptr;
};

// Opens the quick alert popup with a price text (four decimals) and a direction.
void open_quick_alert(ChartTradingState& t, bool below, std::string price_text, std::optional<Point> anchor);
// The quick alert's price as its popup and status line show it: four decimals, more where the
// symbol's step needs them, so the text reads back as the alert's price.
std::string quick_alert_price_text(std::string_view symbol, double price);
// The quick alert toolbar's status line: the shown symbol, the relation ("≥", "≤", "@ MA") and
// the price.
std::string quick_alert_status(std::string_view symbol, std::string_view relation, double price);

// The alert records for the chart's queued creations (named "SYM > 12.50"), in order.
// Each goes to the enabled channels and takes the e-mail default.
std::vector<alerts::AlertRecord> quick_alert_records(std::span<const PendingAlertCreate> creates,
                                                     const alerts::AlertDeliveryDefaults* delivery);

// The layer's pointer input, after draw_chart_panel and before the drawings: line buttons, then
// order lines, then alert lines take a press with the Select tool.
void chart_trading_input(ChartWindowState& w, const ChartPanelContext& ctx, const ChartTradingInputs& in);
// Painting, popups and the queued alert requests, after the drawings; returns a status-line message when the quick
// alert toolbar queued an alert.
std::optional<std::string> chart_trading_frame(ChartWindowState& w, const ChartPanelContext& ctx,
                                               std::uint32_t chart_id, const ChartTradingInputs& in);

}  // namespace korvane::chart
