#pragma once
// The live theme: 59 named colours held premultiplied, the Custom colour set, the
// indicator palette, the drawing colour, the crosshair style and the selected preset.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "korvane-core/kit/color.h"

namespace korvane::state {
struct KeptPart;
}

namespace korvane::ui {

using kit::Color;

// The colour keys in record order.
#define KORVANE_THEME_COLOR_KEYS(X) \
  X(bg0)                            \
  X(bg1)                            \
  X(bg2)                            \
  X(bg3)                            \
  X(border0)                        \
  X(border1)                        \
  X(border2)                        \
  X(text0)                          \
  X(text1)                          \
  X(text2)                          \
  X(text3)                          \
  X(accent)                         \
  X(accent_h)                       \
  X(bull)                           \
  X(bear)                           \
  X(bull_bg)                        \
  X(bear_bg)                        \
  X(warning)                        \
  X(info)                           \
  X(grid)                           \
  X(chart_bg)                       \
  X(axis_bg)                        \
  X(axis_text)                      \
  X(overlay_bg)                     \
  X(watermark)                      \
  X(crosshair)                      \
  X(current_price_line)             \
  X(candle_bull)                    \
  X(candle_bear)                    \
  X(candle_bull_body)               \
  X(candle_bull_border)             \
  X(candle_bull_wick)               \
  X(candle_bear_body)               \
  X(candle_bear_border)             \
  X(candle_bear_wick)               \
  X(volume_bull)                    \
  X(volume_bear)                    \
  X(volume_bg)                      \
  X(orderbook_bid)                  \
  X(orderbook_ask)                  \
  X(orderbook_large)                \
  X(tape_buy)                       \
  X(tape_sell)                      \
  X(tape_whale)                     \
  X(watchlist_up)                   \
  X(watchlist_down)                 \
  X(position_profit)                \
  X(position_loss)                  \
  X(position_flat)                  \
  X(dom_bid)                        \
  X(dom_ask)                        \
  X(dom_ladder_bg)                  \
  X(footprint_buy)                  \
  X(footprint_sell)                 \
  X(footprint_poc)                  \
  X(footprint_imbalance_buy)        \
  X(footprint_imbalance_sell)       \
  X(drawing_default)                \
  X(drawing_selected)

// One colour per key; the order of the fields is the order of the keys.
struct ColorSet {
#define KORVANE_FIELD(name) Color name;
  KORVANE_THEME_COLOR_KEYS(KORVANE_FIELD)
#undef KORVANE_FIELD
  friend bool operator==(const ColorSet&, const ColorSet&) = default;
};

inline constexpr std::size_t kColorKeyCount = 59;

struct ColorKey {
  std::string_view name;
  Color ColorSet::*member;
};
// The 59 keys in record order.
const std::array<ColorKey, kColorKeyCount>& color_keys();
// Index of a key name in record order, or nothing.
std::optional<std::size_t> color_key_index(std::string_view name);

enum class ThemePreset : std::uint8_t {
  Cobalt = 0,
  Onyx = 1,
  Eclipse = 2,
  Aurora = 3,
  LiquidityGrab = 4,
  LondonVolume = 5,
  HawksAndDoves = 6,
  Carbon = 7,
  Midnight = 8,
  Paper = 9,
  NeonNoir = 10,
  Custom = 11,
};
inline constexpr std::uint8_t kPresetCount = 12;
inline constexpr std::uint8_t kBuiltInPresetCount = 11;

enum class CrosshairStyle : std::uint8_t { Cross = 0, DotCross = 1, DotOnly = 2, None = 3 };
// The stored texts, indexed by CrosshairStyle.
inline constexpr std::array<std::string_view, 4> kCrosshairStyleNames = {"Cross", "DotCross", "DotOnly", "None"};

std::string_view preset_display_name(ThemePreset p);
std::string_view preset_stored_name(ThemePreset p);
// The twelve stored names and four aliases; anything else (empty included) is Cobalt.
ThemePreset preset_from_stored_name(std::string_view name);
std::string_view crosshair_style_name(CrosshairStyle s);

struct ThemeColors : ColorSet {
  ColorSet custom_colors;
  std::vector<Color> indicator_palette;
  Color drawing_color;
  CrosshairStyle crosshair_style = CrosshairStyle::Cross;
  ThemePreset preset = ThemePreset::Onyx;
  bool prefs_open = false;
  // What the stored theme held that did not read, or that a later build wrote: the saves write
  // it back at its place while the theme still holds what it took there.
  std::shared_ptr<const std::vector<state::KeptPart>> kept;

  friend bool operator==(const ThemeColors&, const ThemeColors&) = default;

  ColorSet& live() { return *this; }
  const ColorSet& live() const { return *this; }
};

// Straight colour (as stored or typed) to the held premultiplied form.
using kit::premultiply;

// The table column of a built-in preset (0..10); index 11 and above give nothing.
std::optional<ColorSet> preset_colors(std::uint8_t index);
// Selects a preset: 0..10 load its column into the live colours and the Custom set and
// reset the drawing colour to its accent; 11 and above select Custom.
void theme_colors_for_preset(ThemeColors& theme, std::uint8_t index);
// A candle colour as one choice: the key and the body, border and wick the renderer draws.
void set_candle_color(ColorSet& c, bool bull, Color colour);
// The eight default indicator colours.
std::vector<Color> default_indicator_palette();
// Onyx, default palette, Cross.
ThemeColors default_theme();
// chart_bg, grid, axis_text and the six candle parts, bytes divided by 255.
std::array<std::array<float, 4>, 9> theme_colors_to_rgba(const ThemeColors& theme);

// Light presets (and custom themes) have a bg0 red byte of 128 or more.
inline bool is_dark(const ColorSet& c) { return c.bg0.r < 128; }

}  // namespace korvane::ui
