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

struct LinesPainted {
  std::vector<ChartLineButton> buttons;
  std::vector<Rect> labels;  // one per line: the label box and its buttons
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
Rect draw_label_box(ImDrawList* dl, float anchor_x, float y, std::string_view text, kit::Color fill, float gap);
// The 16-point square right of `after`.
Rect line_button_rect(const Rect& after);
Rect draw_close_button(ImDrawList* dl, const Rect& after, const ui::ThemeColors& theme);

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

LinesPainted draw_order_lines(ImDrawList* dl, const Rect& plot, const ChartViewport& v, std::string_view symbol,
                              const trading::SimAccount& account, const ui::ThemeColors& theme,
                              const OrderLineDragView& drag);

}  // namespace korvane::chart
