#pragma once
// The sign-in form's building blocks: a framed text field with an icon and an optional
// reveal toggle, the success or error banner, a frameless text link, and text drawn at a
// size (with optional letter spacing) in one of the UI font families.
#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"

namespace korvane::signin {

using kit::Color;

ImU32 im(Color c);
Color with_alpha(Color c, std::uint8_t a);

// Draws `text` with its top-left corner at `pos`; returns its width.
float draw_text(ImDrawList* dl, ui::FontFamily family, float size, ImVec2 pos, Color color, std::string_view text,
                float letter_spacing = 0.0f);
ImVec2 text_size(ui::FontFamily family, float size, std::string_view text, float letter_spacing = 0.0f);
// One glyph of the "Phosphor" family centred in [min, max].
void draw_glyph(ImDrawList* dl, ImVec2 min, ImVec2 max, char32_t glyph, float size, Color color);

// A window over the main viewport's work area, filled with `fill`, without padding, border or
// decoration; pair with end_full_window.
void begin_full_window(const char* name, Color fill, ImGuiWindowFlags extra_flags);
void end_full_window();

struct FormFieldSpec {
  std::string_view id;
  std::string_view label;
  char32_t icon = 0;
  std::string* value = nullptr;
  std::string_view hint;
  bool* reveal = nullptr;  // present: the box has an eye toggle
  float width = 0;
  bool password = false;
};

struct FieldResponse {
  bool focused = false;
  bool enter_pressed = false;  // Enter while the entry had focus
};

// Unfocused box fill: bg2 with 8 taken from each of r, g and b (not below 0), opaque.
Color unfocused_field_fill(Color bg2);
// Width of the text entry inside a box of `width`.
float field_entry_width(float width, bool has_reveal);

// At the cursor: label, 6 px, a `width` x 44 box. Advances the cursor past it.
FieldResponse form_text_field(const ui::ThemeColors& theme, const FormFieldSpec& spec);
// At the cursor: a banner `width` wide and form_message_banner_height high; a long message
// wraps onto more lines. Advances the cursor.
void form_message_banner(const ui::ThemeColors& theme, bool success, std::string_view message, float width);
// 40, or more when the message needs more than one line.
float form_message_banner_height(std::string_view message, float width);
// A frameless button whose text is drawn at 11.5 px in `color`; true when clicked.
bool text_link_button(Color color, std::string_view text);

}  // namespace korvane::signin
