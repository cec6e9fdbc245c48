#pragma once
// The paper account's positions and working orders, and the chart symbol's price alerts, as
// horizontal lines over the price pane, each with a label box at the right edge and small
// buttons beside it. The painters return the buttons so that the next frame's press can act
// on them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-core/kit/color.h"
#include "korvane-core/trading/sim/account.h"

struct ImDrawList;

namespace korvane::ui {
struct ThemeColors;
}

namespace korvane::chart {

enum class LineButtonKind : std::uint8_t {
  CancelOrder = 0,
  ClosePosition = 1,
  DeleteAlert = 2,
  ToggleAlertSound = 3,
  EditOrderQuantity = 4,
};

struct ChartLineButton {
  Rect rect;
  LineButtonKind kind = LineButtonKind::CancelOrder;
  kit::Uuid id;
  friend bool operator==(const ChartLineButton&, const ChartLineButton&) = default;
};

// What a press on a line's label box (not its buttons) does: it drags the order or alert drawn
// there; a position's box, or the box of a line off screen, only keeps the press from the lines
// under it.
enum class LineLabelGrab : std::uint8_t { None, Order, Alert };

struct LineLabelBox {
  Rect box;          // as drawn, after stacking
  float line_y = 0;  // the line's own y (stacking moves the label, never the line)
  LineLabelGrab grab = LineLabelGrab::None;
  kit::Uuid id;
  friend bool operator==(const LineLabelBox&, const LineLabelBox&) = default;
};

struct LinesPainted {
  std::vector<ChartLineButton> buttons;
  std::vector<Rect> labels;         // one per line: the label box and its buttons
  std::vector<LineLabelBox> boxes;  // one per line, in the order of `labels`
};

// Where a line of `price` sits: its y, clamped 12 points inside the pane when off screen.
struct LinePlace {
  float y = 0;
  int offscreen = 0;  // -1 above the pane, 1 below, 0 on it
};
LinePlace line_place(const Rect& plot, const ChartViewport& v, double price);
// "▲ " / "▼ " before the label of an off-screen line.
std::string_view offscreen_prefix(const LinePlace& p);

// "+12.00" for 0 and above, "-3.50" below.
std::string pnl_text(double pnl);

// 6-point dashes every 10 points from x0 while x < x1.
void draw_price_line_dashes(ImDrawList* dl, float x0, float x1, float y, float width, kit::Color c);
// The label box, right edge at anchor_x - 22 - gap, centred on y.
Rect label_box_rect(float anchor_x, float y, std::string_view text, float gap);
Rect draw_label_box(ImDrawList* dl, float anchor_x, float y, std::string_view text, kit::Color fill, float gap);
// The 16-point square right of `after`.
Rect line_button_rect(const Rect& after);
Rect draw_close_button(ImDrawList* dl, const Rect& after, const ui::ThemeColors& theme);

// Centres for labels wanted at `wanted` (their lines' y) with the given heights: labels keep
// their top-to-bottom order, stand at least `spacing` apart, stay within [top, bottom] when
// they all fit there, and move as little as they can (least squares per group that touches).
std::vector<float> stack_labels(std::span<const float> wanted, std::span<const float> heights, float spacing, float top,
                                float bottom);

// One line and its label before the labels are stacked.
struct LineLabel {
  LinePlace at;
  kit::Color color;
  bool solid = false;  // a position's line; orders and alerts are dashed
  std::string text;    // with the off-screen prefix
  // A second button before the close button: an order's quantity editor or an alert's sound.
  std::optional<LineButtonKind> second;
  bool sound_on = false;
  LineButtonKind close = LineButtonKind::CancelOrder;
  LineLabelGrab grab = LineLabelGrab::None;
  kit::Uuid id;
};

// Paints every line first, then the labels stacked apart so that none covers another; a label
// moved off its line gets a short leader back to it, and its buttons move with it.
// Labels stay below `labels_top` when given (what the pane shows in its top corner).
LinesPainted draw_line_labels(ImDrawList* dl, const Rect& plot, std::span<const LineLabel> lines,
                              const ui::ThemeColors& theme, std::optional<float> labels_top = std::nullopt);

struct OrderLineDragView {
  std::optional<kit::Uuid> order;
  std::optional<double> preview_price;
};

// The label text of a position (long or short, size, entry, unrealised P&L).
std::string position_line_label(const trading::SimPosition& p);
// The projected P&L of a working order at `line_price`: against its linked position, else its
// bracket parent; none without either.
std::optional<double> order_line_pnl(const trading::SimOrder& o, double line_price, const trading::SimAccount& account);
std::string order_line_label(const trading::SimOrder& o, double line_price, const trading::SimAccount& account);

// Positions first, then working orders, in the account's order.
std::vector<LineLabel> order_line_labels(const Rect& plot, const ChartViewport& v, std::string_view symbol,
                                         const trading::SimAccount& account, const ui::ThemeColors& theme,
                                         const OrderLineDragView& drag);

}  // namespace korvane::chart
