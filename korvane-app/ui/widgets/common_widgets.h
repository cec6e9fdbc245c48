#pragma once
// Widgets every tool window shares: the one-line text entry, pill buttons, trimmed number
// texts, the history period drop-down, table header and symbol cells, the icon toolbar
// button, the small close button, list headings and the pop-out button.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "korvane-app/ui/theme.h"

namespace korvane::ui {

struct WidgetResponse {
  bool hovered = false;
  bool clicked = false;
  bool double_clicked = false;
  bool changed = false;
  bool gained_focus = false;
  bool lost_focus = false;
  bool has_focus = false;
  ImVec2 min{}, max{};
};

struct TextInputSpec {
  std::string_view hint;
  float width = 120.0f;
  float font_size = 12.0f;
  bool framed = true;
  std::size_t max_chars = 0;  // 0: no limit
};

WidgetResponse text_input(std::string_view id, std::string& text, const TextInputSpec& spec);
// A text_input for long lists: unless `live` (the field or its list has focus) or under the mouse,
// it only paints what the idle field shows, without the field's own per-frame work.
WidgetResponse text_input_in_list(std::string_view id, std::string& text, const TextInputSpec& spec, bool live);
WidgetResponse pill_button(std::string_view label, bool selected, const ThemeColors& colors);
std::string format_number_trimmed(double value);

struct HistoryPeriod {
  enum class Kind : std::uint8_t { Daily, Weekly, Monthly, AllTime, Custom } kind = Kind::Daily;
  std::int64_t from_ms = 0, to_ms = 0;  // Custom only
  friend bool operator==(const HistoryPeriod&, const HistoryPeriod&) = default;
};
// Whether a row at `t_ms` is in the period at `now_ms`.
bool period_contains(const HistoryPeriod& period, std::int64_t t_ms, std::int64_t now_ms);
std::string history_period_label(const HistoryPeriod& period);
void history_period_selector(HistoryPeriod& period, std::string_view id, std::int64_t now_ms);
// The two custom bounds from typed texts; a text that does not read keeps its bound.
HistoryPeriod custom_period_from_texts(const HistoryPeriod& period, const std::optional<std::string>& from_text,
                                       const std::optional<std::string>& to_text);

WidgetResponse table_header_cell(float width, std::string_view label, int align, const ThemeColors& colors,
                                 std::uint8_t sort_marker);
WidgetResponse linked_symbol_cell(std::string_view id, std::string_view row_key, float width, float height,
                                  std::string_view symbol, Color color);
WidgetResponse phosphor_icon_button(const ThemeColors& colors, std::optional<char32_t> glyph, std::string_view label,
                                    bool selected, float min_width);
bool close_x_button(float width, float height, const ThemeColors& colors, std::string_view hover_text);
// Draws nothing when the panel already floats; a click returns true (the caller queues the
// pop-out request).
bool pop_out_button(const ThemeColors& colors, std::string_view id, bool already_floating);

// A panel header's fullscreen toggle: a 16 x 16 square showing the exit icon when `exit_look`;
// true when clicked.
bool fullscreen_toggle_button(const ThemeColors& theme, bool exit_look);
// How a vertical gap counts the item spacing.
enum class GapSpacing : std::uint8_t {
  After,   // an empty item `points` high; the item spacing still follows it
  Inside,  // the next line starts `points` below the gap's own line, the spacing counted in (none for 0)
  Cursor,  // the cursor moves down `points` less the item spacing; no item
};
void gap(float points, GapSpacing spacing = GapSpacing::After);
// A row laid out from the right in a right-to-left language: the next item, `item_width` wide,
// then ends at the content region's right edge (never left of where the cursor stands).
void rtl_row_start(bool rtl, float item_width);
// A wrapping row: keeps the next item, `width` wide, on the last item's line after `spacing`
// when it fits before the window's content edge; else it starts the next line.
void wrap_same_line(float width, float spacing);

// Pointing hand over the last item while hovered.
void hand_cursor_on_hover();

// A check box bound to `value`, its box outlined (1 point) and the pointer a hand over it; true
// when clicked.
bool hand_cursor_checkbox(const std::string& label, bool& value);

// Where a window `size` big goes when it is wanted at `pos` (its top-left corner): moved left
// and up just enough to stay inside `screen`, never past its top-left corner.
ImVec2 pos_on_screen(ImVec2 pos, ImVec2 size, ImVec2 screen);
// SetNextWindowPos(pos) for a popup or drop-down anchored to a control, kept inside the screen
// with the size the window will take (the one it fits to from its last frame): the window as
// named to Begin, or the popup BeginPopup(str_id) opens from the current window.
void set_next_window_pos_on_screen(ImVec2 pos, std::string_view window_name);
void set_next_popup_pos(ImVec2 pos, std::string_view popup_str_id);
void set_next_popup_pos(ImVec2 pos, ImGuiID popup_id);

// Brings the current window to the front of the display, but not while a popup is open: a
// drop-down's list opened from the window would be drawn under it.
void keep_window_in_front();

}  // namespace korvane::ui
