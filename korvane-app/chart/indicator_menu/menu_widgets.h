#pragma once
// The building blocks the indicator modal's columns share: framed boxes with inner margins,
// the flat text button, the inspector's rows (on/off, decimal, integer, read-only, colour and
// a caller's control) and the field style of its drag fields and drop-downs.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "korvane-app/ui/theme.h"

namespace korvane::chart::indicator_menu {

// Where the widgets of the last frames were, by label: GUI tests find buttons and fields this
// way. Nothing is recorded while no log is set.
struct WidgetRect {
  std::string key;
  ImVec2 min, max;
  ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};
void set_widget_rect_log(std::vector<WidgetRect>* log);
void log_widget_rect(std::string_view key, ImVec2 min, ImVec2 max);

struct BoxStyle {
  float left = 0, right = 0, top = 0, bottom = 0;  // inner margins
  std::optional<ui::Color> fill, outline;
  float rounding = 0;
  ImVec2 min_content{0, 0};  // width 0: the full width available
};

struct BoxBounds {
  ImVec2 Min, Max;
};
// A box around what `content` draws: margins, fill and outline; returns the outer rectangle.
BoxBounds draw_box(const BoxStyle& style, const std::function<void()>& content);

// A text button of `min_size` at 9.4 pt; a press-and-release over it counts as a click.
bool flat_button(std::string_view text, ui::Color text_color, ui::Color fill, ui::Color outline, ImVec2 min_size,
                 float text_size = 9.4f);
// Its width: `min_width`, or wider for a longer text.
float flat_button_width(std::string_view text, float min_width, float text_size = 9.4f);

// Text at a size; `strong` uses the bold face.
void menu_text(std::string_view text, float size, ui::Color color, bool strong = false);
// A horizontal rule with `spacing` above and below.
void menu_separator(const ui::ThemeColors& theme, float spacing);

// Inspector rows: title and description on the left, the control at the right edge, a hairline
// under the row.
void inspector_row(const ui::ThemeColors& theme, std::string_view title, std::string_view description,
                   float control_width, const std::function<void()>& control);
void indicator_toggle_row(const ui::ThemeColors& theme, std::string_view title, std::string_view description,
                          bool& value);
// Decimal and integer fields: a value typed outside [lo, hi] is not stored and shows an error
// beside the field; a stored value outside the range is shown as it is, never written back.
// Returns true in the frame the value changed.
bool indicator_drag_row(const ui::ThemeColors& theme, std::string_view title, std::string_view description,
                        float& value, float lo, float hi, double speed, int decimals);
bool indicator_int_row(const ui::ThemeColors& theme, std::string_view title, std::string_view description,
                       std::uint64_t& value, std::uint64_t lo, std::uint64_t hi);
void indicator_info_row(const ui::ThemeColors& theme, std::string_view title, std::string_view description,
                        std::string_view value);
bool indicator_color_row(const ui::ThemeColors& theme, std::string_view title, std::string_view description,
                         std::array<std::uint8_t, 3>& rgb);
// An opaque colour-edit button on an RGB triple.
bool rgb_color_button(const char* id, std::array<std::uint8_t, 3>& rgb);

// Pushes the inspector's field look for its lifetime; at its end the field gets the outline of
// its state (border1 while hovered, accent while pressed). The field is the item marked with
// field_drawn(), else the last item drawn.
class InspectorFieldStyle {
 public:
  explicit InspectorFieldStyle(const ui::ThemeColors& theme);
  ~InspectorFieldStyle();
  InspectorFieldStyle(const InspectorFieldStyle&) = delete;
  InspectorFieldStyle& operator=(const InspectorFieldStyle&) = delete;
  // Call right after the field, when more items follow it (an error line under it).
  void field_drawn();

 private:
  struct FieldState {
    ImVec2 min, max;
    bool hovered = false, pressed = false;
    // The selected text of a field being typed in, outlined over the selection fill.
    std::optional<std::pair<ImVec2, ImVec2>> selection;
  };
  ui::Color hovered_, pressed_, selection_;
  std::optional<FieldState> field_;
};

// "Must be between {lo} and {hi}" in the field's decimals: what a rejected entry shows.
std::string range_error_text(double lo, double hi, int decimals);
// Whether a typed value may be stored.
bool value_in_range(double v, double lo, double hi);

}  // namespace korvane::chart::indicator_menu
