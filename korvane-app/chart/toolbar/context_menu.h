#pragma once
// The chart's right-click menu: what it was opened on, what the user chose in it this frame,
// its rows (entries, section headers, submenu rows, separators), the Chart / Indicator /
// Drawing / Order entries, the overlay section, the Sync row and the three submenus. The menu
// only records the choice (and edits a few view fields directly); its host applies the rest.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <imgui.h>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::trading {
struct SimAccount;
}
namespace korvane::chart {
struct ChartWindowState;
}

namespace korvane::chart::toolbar {

using kit::Uuid;

struct TargetChart {};
struct TargetIndicator {
  std::uint32_t id = 0;
};
struct TargetDrawing {
  Uuid id;
};
struct TargetOrder {
  Uuid id;
};
using ContextMenuTarget = std::variant<TargetChart, TargetIndicator, TargetDrawing, TargetOrder>;

struct IdPrice {
  Uuid id;
  double price = 0;
};

struct ContextMenuChoice {
  std::optional<double> buy_limit_at, sell_limit_at, buy_stop_at, sell_stop_at;
  std::optional<IdPrice> position_stop_loss, position_take_profit;
  std::optional<double> alert_above, alert_below;
  bool add_indicator = false, indicator_settings = false;
  std::optional<std::uint32_t> toggle_indicator, duplicate_indicator, remove_indicator;
  std::optional<Uuid> select_drawing, toggle_drawing_hidden, toggle_drawing_lock, duplicate_drawing, delete_drawing;
  std::optional<Uuid> cancel_order_id;
  std::optional<IdPrice> order_take_profit, order_stop_loss;
  bool drawings_row_hovered = false, view_row_hovered = false, templates_row_hovered = false;
  std::optional<Rect> drawings_row_rect, view_row_rect, templates_row_rect;
  // Submenus.
  bool tool_trend_line = false, tool_horizontal_line = false, tool_rectangle = false;
  bool toggle_auto_scale = false, fit_to_content = false, reset_to_latest = false, toggle_volume = false;
  bool toggle_trade_history = false, toggle_object_tree = false, toggle_date_range = false;
  std::optional<std::size_t> apply_template;
  bool save_template = false, manage_templates = false;
  bool close_menu = false;
};

// Everything the menu reads and the few fields it writes directly.
struct ContextMenuEnv {
  const ui::ThemeColors* theme = nullptr;
  ContextMenuTarget target;
  std::optional<double> price;  // at the pointer
  ChartWindowState* chart = nullptr;
  const trading::SimAccount* account = nullptr;  // null: no paper account
  std::span<const std::string> templates;
  std::uint32_t salt = 0;
  ContextMenuChoice* choice = nullptr;
};

// Row widgets: each allocates its exact size.
bool menu_item(const ui::ThemeColors& theme, ui::Icon icon, std::string_view caption, std::string_view shortcut,
               ui::Color colour, float width = 184.0f);
void menu_section_header(const ui::ThemeColors& theme, std::string_view caption);
std::pair<bool, Rect> submenu_row(const ui::ThemeColors& theme, ui::Icon icon, std::string_view caption);
void menu_separator(const ui::ThemeColors& theme, float width = 184.0f, float pad = 2.0f, float inset = 6.0f);

// The menu content for the environment's target.
void chart_context_menu(ContextMenuEnv& env);
void context_menu_entry(ContextMenuEnv& env);

// The three submenus.
void drawing_tools_submenu(ContextMenuEnv& env);
void view_submenu(ContextMenuEnv& env);
void templates_submenu(ContextMenuEnv& env);

// The overlay colour of a symbol: palette entry SipHash-1-3(symbol bytes, 0xFF) mod 8.
ui::Color overlay_colour(std::string_view symbol);

// A caption's price: two decimals, more where the symbol's step needs them; its quantity: four.
std::string price_text(std::string_view symbol, double p);
std::string qty_text(double q);

}  // namespace korvane::chart::toolbar
