#pragma once
// The GUI style derived from the theme and the UI language every frame: the toolkit's
// own style entries plus the roles it has no entry for (shadows, widget state visuals,
// text styles), which our widgets read through gui_style().

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

struct ImGuiContext;
struct ImFont;

namespace korvane::ui {

struct Stroke {
  float width = 0.0f;
  Color color;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

enum class WidgetState : std::uint8_t { NonInteractive, Inactive, Hovered, Active, Open };

struct WidgetVisuals {
  Color fill;
  Color weak_fill;
  Stroke bg_stroke;  // outline
  Stroke fg_stroke;  // text and icons
  float rounding = 0.0f;
  float expansion = 0.0f;
  friend bool operator==(const WidgetVisuals&, const WidgetVisuals&) = default;
};

struct Shadow {
  float offset_x = 0.0f, offset_y = 0.0f, blur = 0.0f, spread = 0.0f;
  Color color;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct Vec2 {
  float x = 0.0f, y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

enum class TextStyle : std::uint8_t { Small, Body, Button, Heading, Monospace };

struct TextStyleSpec {
  float size = 12.0f;
  FontFamily family = FontFamily::Proportional;
  friend bool operator==(const TextStyleSpec&, const TextStyleSpec&) = default;
};

struct ScrollStyle {
  bool floating = true;
  float bar_width = 4.0f;
  float inner_margin = 2.0f;
  float outer_margin = 1.0f;
  friend bool operator==(const ScrollStyle&, const ScrollStyle&) = default;
};

struct GuiStyle {
  bool dark_mode = true;
  std::optional<Color> override_text_color;
  Color panel_fill, window_fill, extreme_bg, code_bg, faint_bg, hyperlink;
  Stroke window_stroke;
  float window_rounding = 0.0f;
  float menu_rounding = 0.0f;
  Shadow window_shadow, popup_shadow;
  Color selection_fill;
  Stroke selection_stroke;
  Stroke text_cursor;
  bool pointing_hand_over_interactive = false;
  std::array<WidgetVisuals, 5> widgets{};  // by WidgetState
  Vec2 item_spacing{8, 3}, button_padding{4, 1};
  float menu_margin = 6.0f;
  Vec2 interact_size{40, 18};
  float indent = 18.0f;
  ScrollStyle scroll;
  std::map<TextStyle, TextStyleSpec> text_styles;

  const WidgetVisuals& visuals(WidgetState s) const { return widgets[static_cast<std::size_t>(s)]; }
};

// The style of the current context (as last applied), or a default one.
const GuiStyle& gui_style();
GuiStyle& gui_style_mut();

// Rewrites the style from the theme's bg0..bg3, border0, border1, text0, accent and the
// language; runs every frame (and again after the theme preferences have run).
void apply_theme_style(const ThemeColors& theme, Language lang, ImGuiContext* ctx);
// The same in the language of the frame (current_language).
void apply_theme_style(const ThemeColors& theme, ImGuiContext* ctx);
// The style entries alone (no context): what apply_theme_style writes.
void derive_theme_style(GuiStyle& style, const ColorSet& theme, Language lang);

// The baked face of a text style in the current style.
ImFont* text_style_font(TextStyle style);

// Chart-settings popups: `content` runs with a popup style of its own (the rest of the
// program keeps its style).
void themed_popup_style(const ThemeColors& colors, const std::function<void()>& content);

// A drop-down (`label` as the toolkit takes it) whose face, outline included, is the current
// style's widget visuals of its state: idle, hovered, pressed or open. Returns whether its list
// is open; the caller then ends it with ImGui::EndCombo.
bool styled_combo(const char* label, const char* preview);

// After a number field or colour button (the toolkit outlines it in the idle stroke only): the
// outline of its state in the current style, hovered or pressed (dragged, typed into, held).
void state_outline();

}  // namespace korvane::ui
