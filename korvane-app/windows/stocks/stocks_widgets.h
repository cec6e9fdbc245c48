#pragma once
// The stocks window's palette, figure formatting and shared widgets: cards, chips, figure
// grids, loading rows, captions and grid header rows.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::windows {

struct StocksPalette {
  ui::Color text, text_soft, text_muted, base_bg, card_fill, card_fill_alt, card_stroke, accent, positive, negative,
      warning;
};

// Per channel a * wa + b * (1 - wa), rounded, clamped, opaque.
ui::Color stocks_mix(ui::Color a, float wa, ui::Color b);
StocksPalette stocks_palette(ui::Color text, ui::Color text_muted, ui::Color base_bg, ui::Color accent);
// From the current GUI style and the theme's accent.
StocksPalette stocks_palette_from_style(const ui::ThemeColors& theme);

// T/B/M with two decimals, K with one, else no decimals; the sign stays.
std::string format_financial_figure(double x);
// "—" when absent; B/M/K with two decimals, else four decimals; no T.
std::string format_statement_figure(std::optional<double> x);
std::string format_fixed(std::optional<double> x, int decimals);
std::string format_percent(std::optional<double> fraction);
std::string text_or_dash(const std::optional<std::string>& t);
inline constexpr std::string_view kDash = "\xE2\x80\x94";

// A frame of the full available width around its content; the fill is drawn behind what the
// content draws. Margins are left/right and top/bottom.
class StocksFrame {
 public:
  StocksFrame(std::string_view id, ui::Color fill, ui::Color stroke, float rounding, ImVec2 margin);
  ~StocksFrame();
  StocksFrame(const StocksFrame&) = delete;
  StocksFrame& operator=(const StocksFrame&) = delete;
  // The frame's rectangle after it ended (for click sensing over the whole frame).
  bool open() const { return open_; }

 private:
  ImGuiID id_ = 0;
  ImVec2 min_{};
  float width_ = 0;
  bool open_ = false;
  ImVec2 margin_{};
};

// The card of the main view: fill card_fill, stroke card_stroke, rounding 8, margins 16 and 12.
class StocksCard : public StocksFrame {
 public:
  StocksCard(std::string_view id, const StocksPalette& p)
      : StocksFrame(id, p.card_fill, p.card_stroke, 8, ImVec2(16, 12)) {}
};

// Wraps to a new line when an item of this width does not fit on the current one.
void stocks_wrap_before(float width);
void stocks_label(std::string_view text, float size, ui::Color colour, bool strong = false);
// The card title line: the title at 10, strong, text_muted, then 8 of space.
void stocks_card_title(std::string_view title, const StocksPalette& p);
void stocks_caption_label(ui::Color colour, std::string_view text);
void stocks_spinner(float size, ui::Color colour);
void stocks_loading_row(const StocksPalette& p, std::string_view message);
// Strong labels at 9.5 in the colour, upper-cased, then the row ends.
void stocks_grid_header_row(ui::Color colour, const std::vector<std::string_view>& titles);
// A grid whose columns share the width, or with `column_width` given, columns of that width
// standing `spacing.x` apart; false when nothing is to be drawn (then no end_grid).
bool stocks_begin_grid(std::string_view id, int columns, ImVec2 spacing, bool striped, float column_width = 0);
void stocks_end_grid();
void stocks_grid_cell(std::string_view text, ui::Color colour, float size = 12, bool strong = false);
void stocks_grid_default_cell(std::string_view text, bool strong = false);

// A pill; the click response.
bool stocks_chip(const StocksPalette& p, std::string_view label, bool selected, bool compact,
                 std::string_view hover_text = {});
// (caption, value) cells three to a row.
void stocks_kpi_grid(const StocksPalette& p, const std::vector<std::pair<std::string, std::string>>& pairs,
                     std::string_view id);

std::string stocks_upper(std::string_view text);

}  // namespace korvane::windows
