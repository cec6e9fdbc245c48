// The rows every study settings body is made of: section captions, labelled toggle, number,
// colour and choice rows, the tab bar and preset buttons of a study, wrapping notes and the flat
// button. Each row edits its value in place in the frame of the change; none reports a change
// (callers that need one compare values themselves).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvane-app/ui/theme.h"
#include "korvane-core/chart_types/settings_values.h"

namespace korvane::chart::settings {

using chart_types::StudyColor;

// A caption (strong, 10.5 pt) followed by 4 points of space.
void study_settings_header(ui::Color colour, std::string_view label);
// The label at the start, an on/off switch at the end.
void study_checkbox_row(const ui::ThemeColors& theme, std::string_view label, bool& flag);
// A drag field over the integer. Showing the row never writes the value: a stored value outside
// [min, max] is shown clamped and stored clamped only once the user edits it.
void study_int_row(const ui::ThemeColors& theme, std::string_view label, std::uint32_t& value, std::uint32_t min,
                   std::uint32_t max);
// As study_int_row for a float; `step` is the drag speed per pointer point.
void study_float_row(const ui::ThemeColors& theme, std::string_view label, float& value, float min, float max,
                     float step);
// A colour swatch that opens a picker with alpha; all four bytes are written when it reports a
// change, none otherwise. The colour types of the four studies share this one layout.
void study_color_row(const ui::ThemeColors& theme, std::string_view label, StudyColor& colour);

// A row with a translated label and any value widget at its end, `widget_width` wide.
void study_choice_row(const ui::ThemeColors& theme, std::string_view label, float widget_width,
                      const std::function<void()>& widget);
// A combo box over an index into `names`; returns the index picked this frame, if any.
// `selected_text` is what the closed box shows (the current name when empty).
int study_combo(std::string_view id, int current, std::span<const std::string_view> names, float width,
                std::string_view selected_text = {});

// One button per label; the open tab (index == tab) is drawn selected. A click stores the index.
void study_tab_bar(const ui::ThemeColors& theme, std::uint8_t& tab, std::span<const std::string_view> labels);
// The preset buttons of a study in a wrapping row, `selected` drawn selected; the index clicked.
std::optional<std::size_t> study_preset_row(const ui::ThemeColors& theme, std::span<const std::string_view> labels,
                                            std::optional<std::size_t> selected);
// An explanatory text: a wrapping label in text3.
void study_note(const ui::ThemeColors& theme, std::string_view text, float size = 10.0f);

// A button with its label at 9.4 pt, the given fill, outline and text colour and minimum size.
bool flat_button(std::string_view text, ui::Color fill, float stroke_width, ui::Color stroke, ui::Color text_colour,
                 float min_width, float min_height);

// Where the settings controls were drawn in the last frame, by name, while a probe is installed
// in the GUI context: tests and screenshot tours find a control by its label this way. Rows
// record their value widget under their label; tabs, presets and buttons under "tab:", "preset:"
// and "button:" followed by their text; combo entries under "item:" and the entry's text.
struct StudyItemRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  float centre_x() const { return (min_x + max_x) * 0.5f; }
  float centre_y() const { return (min_y + max_y) * 0.5f; }
};
struct StudyItemProbe {
  std::map<std::string, StudyItemRect, std::less<>> items;
};
void install_study_item_probe();
const StudyItemProbe* find_study_item_probe();
// Records the last drawn item under `key` while a probe is installed.
void note_study_item(std::string_view key);

// The animated on/off switch bound to a flag; true in the frame it was flipped.
bool toggle_switch(const ui::ThemeColors& theme, std::string_view id, bool& flag);

}  // namespace korvane::chart::settings
