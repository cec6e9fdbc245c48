/*
 * Turns a table of packed colours, one column per built-in preset, into complete colour sets and
 * applies them to the program's theme. The table is written through member pointers, the remaining
 * keys are then derived from the ones it filled, and the result becomes both the live and the
 * custom colours. Presets are plain indices throughout, so the table's columns, the rows of names
 * and the values of ThemePreset must stay in the same order. Apart from constant tables the code
 * keeps no state; callers own the themes it changes.
 */
#include "korvane-app/ui/theme.h"

#include <algorithm>

namespace korvane::ui {
namespace {

// Each cast keeps the low eight bits of the shifted value, so 0x06461D1C gives red 6, green 70,
// blue 29 and alpha 28. The channels are taken as they stand, with no scaling by alpha.
constexpr Color hex(std::uint32_t rrggbbaa) {
  return {static_cast<std::uint8_t>(rrggbbaa >> 24), static_cast<std::uint8_t>(rrggbbaa >> 16),
          static_cast<std::uint8_t>(rrggbbaa >> 8), static_cast<std::uint8_t>(rrggbbaa)};
}

// One colour key and its value in each preset; the position in `values` is the preset's index. A
// new preset needs a value at the same position in every row, since a missing last value would
// become 0, a fully transparent colour.
struct PresetRow {
  Color ColorSet::*member;
  std::array<std::uint32_t, kBuiltInPresetCount> values;
};

// Keys with values of their own, one column per built-in preset (premultiplied RRGGBBAA).
const PresetRow kPresetRows[] = {
    {&ColorSet::bg0,
     {0x0E1218FF, 0x0A101AFF, 0x131722FF, 0xF4F5F8FF, 0x040609FF, 0x07080AFF, 0xF4F3F0FF, 0x16191FFF, 0x080A12FF,
      0xF2F3F5FF, 0x0B0E18FF}},
    {&ColorSet::bg1,
     {0x131822FF, 0x0E1622FF, 0x1E222DFF, 0xFCFDFEFF, 0x080B10FF, 0x0C0D10FF, 0xFCFBF9FF, 0x22262EFF, 0x0C101AFF,
      0xF7F8FAFF, 0x0F1320FF}},
    {&ColorSet::bg2,
     {0x1A2030FF, 0x141E2EFF, 0x2A2E39FF, 0xF8F9FBFF, 0x0E121AFF, 0x121419FF, 0xF0EFEAFF, 0x2C303AFF, 0x121624FF,
      0xFCFDFEFF, 0x161B2AFF}},
    {&ColorSet::bg3,
     {0x232838FF, 0x1C2A3EFF, 0x363A45FF, 0xECEEF2FF, 0x161C28FF, 0x1C1E24FF, 0xE4E2DCFF, 0x383E4AFF, 0x1A2032FF,
      0xE8EBF0FF, 0x1E2438FF}},
    {&ColorSet::border0,
     {0x1F2532FF, 0x162234FF, 0x363A45FF, 0xE1E4EAFF, 0x121824FF, 0x16181EFF, 0xDAD6D0FF, 0x323844FF, 0x141A2AFF,
      0xE0E3E8FF, 0x1A2030FF}},
    {&ColorSet::border1,
     {0x2A3142FF, 0x24364EFF, 0x434651FF, 0xCED3DBFF, 0x1E2838FF, 0x282C34FF, 0xC8C2BAFF, 0x464E5CFF, 0x242C40FF,
      0xD0D4DCFF, 0x252D42FF}},
    {&ColorSet::border2,
     {0x00B0FFFF, 0x4C8EF0FF, 0x50535EFF, 0x1E88E5FF, 0x00B8FFFF, 0x5E98FFFF, 0x486CB8FF, 0x4F9FD5FF, 0x4060DCFF,
      0x1E88E5FF, 0x7C5CFFFF}},
    {&ColorSet::text0,
     {0xE5E9F0FF, 0xE2E8F0FF, 0xD1D4DCFF, 0x1F2937FF, 0xE2EAF4FF, 0xE4E8EEFF, 0x1C2026FF, 0xEAECF0FF, 0xE2E8F4FF,
      0x131722FF, 0xB2B5BEFF}},
    {&ColorSet::text1,
     {0xB0B7C5FF, 0xA0AEC4FF, 0x9598A1FF, 0x4B5563FF, 0x9AA8BCFF, 0xA0A8B4FF, 0x525862FF, 0xA0A6B0FF, 0x96A2BCFF,
      0x3C4043FF, 0x8C909CFF}},
    {&ColorSet::text2,
     {0x7A8294FF, 0x6E809CFF, 0x787B86FF, 0x6B7280FF, 0x66748AFF, 0x707A8AFF, 0x7A7E86FF, 0x707684FF, 0x5E6680FF,
      0x6A6D78FF, 0x6C7080FF}},
    {&ColorSet::text3,
     {0x4D5563FF, 0x4A5870FF, 0x50535EFF, 0x9CA3AFFF, 0x404C60FF, 0x48505CFF, 0xAAACB0FF, 0x484E5CFF, 0x363E54FF,
      0xA0A4AEFF, 0x484E5CFF}},
    {&ColorSet::accent,
     {0x00B0FFFF, 0x4C8EF0FF, 0x2962FFFF, 0x1E88E5FF, 0x00B8FFFF, 0x5E98FFFF, 0x486CB8FF, 0x4F9FD5FF, 0x386EF0FF,
      0x1E88E5FF, 0x7C5CFFFF}},
    {&ColorSet::accent_h,
     {0x29C0FFFF, 0x6CA8FCFF, 0x1E53E5FF, 0x1565C0FF, 0x40CCFFFF, 0x7CB0FFFF, 0x6084D0FF, 0x70B8E6FF, 0x5C90FCFF,
      0x1565C0FF, 0x9C82FFFF}},
    {&ColorSet::bull,
     {0x22C55EFF, 0x40B88AFF, 0x26A69AFF, 0x00897BFF, 0x40BC84FF, 0x48D07CFF, 0x528E6CFF, 0x2EAD5BFF, 0x22C55EFF,
      0x26A69AFF, 0x2EC4B6FF}},
    {&ColorSet::bear,
     {0xEF4444FF, 0xE85C6CFF, 0xEF5350FF, 0xE53935FF, 0xE86068FF, 0xEC5860FF, 0xB86060FF, 0xD94040FF, 0xEF4444FF,
      0xEF5350FF, 0xE96A66FF}},
    {&ColorSet::bull_bg,
     {0x06461D1C, 0x1243301E, 0x0738331A, 0x00302A1E, 0x11422C1C, 0x144A291C, 0x172E211A, 0x0A3C1C1C, 0x06481E1E,
      0x0738331A, 0x0A46401C}},
    {&ColorSet::bear_bg,
     {0x5713131C, 0x571D241E, 0x5417161A, 0x560F0D1E, 0x541E211C, 0x561B1E1C, 0x3E1C1C1A, 0x4E11111C, 0x5A14141E,
      0x5417161A, 0x5422201C}},
    {&ColorSet::warning,
     {0xFFB300FF, 0xF4C046FF, 0xF7A600FF, 0xF57C00FF, 0xFFB840FF, 0xF4BC58FF, 0xC48A40FF, 0xE8A020FF, 0xF59E0BFF,
      0xF57C00FF, 0xFFB840FF}},
    {&ColorSet::info,
     {0x00B0FFFF, 0x6CB2FFFF, 0x2196F3FF, 0x1976D2FF, 0x40CCFFFF, 0x6CB4FFFF, 0x486CB8FF, 0x4F9FD5FF, 0x0EA5E9FF,
      0x1E88E5FF, 0x7C5CFFFF}},
    {&ColorSet::grid,
     {0x1E263550, 0x1520323A, 0x1719205C, 0xC1C3C8B4, 0x0E172638, 0x11151D32, 0xA8A9AE9E, 0x14161D40, 0x0A101E46,
      0xACAEB38C, 0x0E121D19}},
    {&ColorSet::chart_bg,
     {0x030509FF, 0x090E16FF, 0x131722FF, 0xFCFDFEFF, 0x040609FF, 0x050608FF, 0xFCFBF9FF, 0x14171CFF, 0x06080EFF,
      0xFFFFFFFF, 0x06080FFF}},
    {&ColorSet::axis_bg,
     {0x030509FF, 0x0A101AFF, 0x131722FF, 0xF4F5F8FF, 0x040609FF, 0x07080AFF, 0xF4F3F0FF, 0x16191FFF, 0x080A12FF,
      0xFFFFFFFF, 0x06080FFF}},
    {&ColorSet::axis_text,
     {0x7A8294FF, 0x8798B2FF, 0x787B86FF, 0x6B7280FF, 0x8090A8FF, 0x808A9CFF, 0x767A82FF, 0x747A88FF, 0x5E6882FF,
      0x131722FF, 0xB2B5BEFF}},
    {&ColorSet::overlay_bg,
     {0x11161FDC, 0x0C141FDE, 0x10131DC8, 0xE9EAEDE6, 0x070A0EE0, 0x060709E2, 0xF5F4F2F0, 0x14171CDC, 0x0B0E18DE,
      0xF0F1F3F0, 0x0D111EE0}},
    {&ColorSet::watermark,
     {0x3A3C3E0E, 0x33363A0C, 0x26262605, 0x0203050A, 0x2F32360A, 0x3233350A, 0x0202030A, 0x32323208, 0x32323208,
      0x0101020A, 0x32333612}},
    {&ColorSet::crosshair,
     {0x61656D46, 0x5D677646, 0x4B4D523C, 0x292F3850, 0x53607348, 0x59606C48, 0x35373B3C, 0x595C6248, 0x52596846,
      0x6B7482C8, 0x969DB8AA}},
    {&ColorSet::current_price_line,
     {0x1AA24CA5, 0xC99E38A5, 0x1C827996, 0x007468B2, 0x0097D2A5, 0xC99A47A5, 0xA67435AF, 0x4082AFA5, 0xCA8107A5,
      0x1771BFAA, 0x674CD5AA}},
    {&ColorSet::candle_bull,
     {0x22C55EFF, 0x60A2F8FF, 0x26A69AFF, 0x00897BFF, 0x66C6FFFF, 0x48D07CFF, 0x5E6064FF, 0x2EAD5BFF, 0x22C55EFF,
      0x26A69AFF, 0x2EC4B6FF}},
    {&ColorSet::candle_bear,
     {0xEF4444FF, 0xE85C64FF, 0xEF5350FF, 0xE53935FF, 0x2868DCFF, 0xEC5860FF, 0xB6B6B8FF, 0xD94040FF, 0xEF4444FF,
      0xEF5350FF, 0xE96A66FF}},
    {&ColorSet::candle_bull_body,
     {0x22C55EFF, 0x60A2F8FF, 0x26A69AFF, 0x00897BFF, 0x66C6FFFF, 0x48D07CFF, 0x5E6064FF, 0x2EAD5BFF, 0x22C55EFF,
      0x26A69AFF, 0x00000000}},
    {&ColorSet::candle_bear_body,
     {0xEF4444FF, 0xE85C64FF, 0xEF5350FF, 0xE53935FF, 0x2868DCFF, 0xEC5860FF, 0xB6B6B8FF, 0xD94040FF, 0xEF4444FF,
      0xEF5350FF, 0x00000000}},
    {&ColorSet::volume_bull,
     {0x14873E6E, 0x3F6EAB6E, 0x17726970, 0x005C536E, 0x4487AF6E, 0x2F8E536E, 0x5153555C, 0x1C763C6E, 0x14883F70,
      0x156D6566, 0x18776E55}},
    {&ColorSet::volume_bear,
     {0xA42C2C6E, 0x9F3D426E, 0xA6373570, 0x9D24216E, 0x1845976E, 0xA23A3F6E, 0x79797A5C, 0x9529296E, 0xA62C2C70,
      0x9F343266, 0x8E3E3B55}},
    {&ColorSet::volume_bg,
     {0x0102031A, 0x01020318, 0x02020516, 0xCFD0D2AA, 0x01010116, 0x01010116, 0xC5C3BEAA, 0x02030418, 0x01010216,
      0xCECFD1AA, 0x01010316}},
    {&ColorSet::orderbook_bid,
     {0x22C55EFF, 0x40B88AFF, 0x26A69AFF, 0x00695CFF, 0x40BC84FF, 0x48D07CFF, 0x528E6CFF, 0x2EAD5BFF, 0x22C55EFF,
      0x26A69AFF, 0x2EC4B6FF}},
    {&ColorSet::orderbook_ask,
     {0xEF4444FF, 0xE85C6CFF, 0xEF5350FF, 0xC62828FF, 0xE86068FF, 0xEC5860FF, 0xB86060FF, 0xD94040FF, 0xEF4444FF,
      0xEF5350FF, 0xE96A66FF}},
    {&ColorSet::orderbook_large,
     {0xFFB300FF, 0xF4C046FF, 0xF7A600FF, 0xE65100FF, 0xFFB840FF, 0xF4BC58FF, 0xC48A40FF, 0xE8A020FF, 0xF59E0BFF,
      0xF57C00FF, 0xFFB840FF}},
};

// `display` is for people and may hold spaces or signs; `stored` is what preset_from_stored_name
// recognises. They differ for names such as "Hawks & Doves", stored as "HawksAndDoves". Changing a
// stored name needs an alias for the old one, or settings holding it would load as Cobalt.
struct PresetNames {
  std::string_view display;
  std::string_view stored;
};
// Row i belongs to the preset with value i, and lookups in both directions count on it. The last
// row is Custom, which has no column in the colour table.
constexpr PresetNames kPresetNames[kPresetCount] = {
    {"Cobalt", "Cobalt"},
    {"Onyx", "Onyx"},
    {"Eclipse", "Eclipse"},
    {"Aurora", "Aurora"},
    {"Liquidity Grab", "LiquidityGrab"},
    {"London Volume", "LondonVolume"},
    {"Hawks & Doves", "HawksAndDoves"},
    {"Carbon", "Carbon"},
    {"Midnight", "Midnight"},
    {"Paper", "Paper"},
    {"Neon Noir", "NeonNoir"},
    {"Custom", "Custom"},
};

// Names earlier releases stored for four of the presets.
struct PresetAlias {
  std::string_view name;
  ThemePreset preset;
};
// Used for reading only: "Graphite" loads as Carbon, and preset_stored_name then gives "Carbon"
// for it.
constexpr PresetAlias kPresetAliases[] = {
    {"Graphite", ThemePreset::Carbon},
    {"Obsidian", ThemePreset::Onyx},
    {"Dark", ThemePreset::Eclipse},
    {"Light", ThemePreset::Aurora},
};

}  // namespace

// The macro makes each entry's text and its member pointer from one token, so a key's name cannot
// drift from the colour it refers to. The array is built on the first call and lives until the
// program ends, so the returned reference stays valid.
const std::array<ColorKey, kColorKeyCount>& color_keys() {
  static const std::array<ColorKey, kColorKeyCount> keys = {{
#define KORVANE_KEY(name) {#name, &ColorSet::name},
      KORVANE_THEME_COLOR_KEYS(KORVANE_KEY)
#undef KORVANE_KEY
  }};
  return keys;
}

// An exact, case-sensitive search. The result indexes color_keys(); an unknown name gives nothing.
std::optional<std::size_t> color_key_index(std::string_view name) {
  const auto& keys = color_keys();
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i].name == name) return i;
  return std::nullopt;
}

std::string_view preset_display_name(ThemePreset p) {
  // A value beyond the table is clamped to its last row, so a preset number out of range reads as
  // "Custom" and does not index past the end.
  const auto i = std::min<std::size_t>(static_cast<std::size_t>(p), kPresetCount - 1);
  return kPresetNames[i].display;
}

std::string_view preset_stored_name(ThemePreset p) {
  // The same clamp as for the display name, so a value out of range is stored as "Custom".
  const auto i = std::min<std::size_t>(static_cast<std::size_t>(p), kPresetCount - 1);
  return kPresetNames[i].stored;
}

// Only stored names and aliases match: "LiquidityGrab" is found, while the display form "Liquidity
// Grab" is not. An unknown or empty name gives Cobalt, whereas default_theme starts from Onyx.
ThemePreset preset_from_stored_name(std::string_view name) {
  for (std::uint8_t i = 0; i < kPresetCount; ++i)
    if (kPresetNames[i].stored == name) return static_cast<ThemePreset>(i);
  // Tried only after the current names, so a current name takes precedence over an alias spelled
  // the same.
  for (const auto& a : kPresetAliases)
    if (a.name == name) return a.preset;
  return ThemePreset::Cobalt;
}

std::string_view crosshair_style_name(CrosshairStyle s) {
  // Clamped like the preset names: a value past the end gives the last style's name.
  const auto i = std::min<std::size_t>(static_cast<std::size_t>(s), kCrosshairStyleNames.size() - 1);
  return kCrosshairStyleNames[i];
}

// Gives nothing for Custom and any higher index, which is how theme_colors_for_preset tells a
// built-in preset from the user's own colours.
std::optional<ColorSet> preset_colors(std::uint8_t index) {
  if (index >= kBuiltInPresetCount) return std::nullopt;
  ColorSet c;
  // Must run before the assignments below, which read the members it fills.
  for (const auto& row : kPresetRows) c.*row.member = hex(row.values[index]);
  // Borders and wicks follow the candle colour, but bodies have rows of their own. In Neon Noir
  // both body values are 0, so its candles are hollow: a coloured border and wick around a
  // transparent body.
  c.candle_bull_border = c.candle_bull;
  c.candle_bull_wick = c.candle_bull;
  c.candle_bear_border = c.candle_bear;
  c.candle_bear_wick = c.candle_bear;
  // Buy-side colours follow the order book and not `bull`, and the two can differ: Aurora has
  // 0x00695CFF for bids but 0x00897BFF for `bull`. The chain assigns from right to left, so all of
  // them get the same value.
  c.tape_buy = c.watchlist_up = c.position_profit = c.dom_bid = c.orderbook_bid;
  // The sell side likewise follows the asks and not `bear`; in Aurora those are 0xC62828FF and
  // 0xE53935FF.
  c.tape_sell = c.watchlist_down = c.position_loss = c.dom_ask = c.orderbook_ask;
  c.tape_whale = c.orderbook_large;
  // From here to the drawing colours each key reuses a general role of the same preset, so
  // changing that role's row in the table changes these as well.
  c.position_flat = c.text2;
  c.dom_ladder_bg = c.bg1;
  c.footprint_poc = c.warning;
  c.drawing_default = c.accent;
  c.drawing_selected = c.accent_h;
  // The footprint colours are the same in every preset, light or dark, except for footprint_poc,
  // which follows the warning colour above.
  c.footprint_buy = hex(0x2878FFFF);
  c.footprint_sell = hex(0xE63746FF);
  c.footprint_imbalance_buy = hex(0x28C878FF);
  c.footprint_imbalance_sell = hex(0xDC3746FF);
  return c;
}

// Changes colours, the drawing colour and the preset number; the indicator palette, crosshair
// style and open flag of the theme are left alone.
void theme_colors_for_preset(ThemeColors& theme, std::uint8_t index) {
  if (auto colors = preset_colors(index)) {
    theme.live() = *colors;
    // Choosing a built-in preset overwrites the custom colours too, so a later switch to Custom
    // starts from the preset last shown. Custom colours that should survive must be saved by the
    // caller beforehand.
    theme.custom_colors = *colors;
    theme.drawing_color = colors->accent;
    theme.preset = static_cast<ThemePreset>(index);
    return;
  }
  // Reached for any index without a column, so a number out of range also ends as Custom. The live
  // colours come back from custom_colors, while drawing_color keeps its value.
  theme.preset = ThemePreset::Custom;
  theme.live() = theme.custom_colors;
}

// Sets the candle and its body, border and wick together, for one side only. On a hollow preset
// this also fills the body, since its transparent value is replaced. Volume and the general `bull`
// and `bear` colours do not follow.
void set_candle_color(ColorSet& c, bool bull, Color colour) {
  if (bull)
    c.candle_bull = c.candle_bull_body = c.candle_bull_border = c.candle_bull_wick = colour;
  else
    c.candle_bear = c.candle_bear_body = c.candle_bear_border = c.candle_bear_wick = colour;
}

// Shared by all presets, as switching presets does not touch the palette. Each call builds a new
// vector, so a theme can edit its list without affecting another.
std::vector<Color> default_indicator_palette() {
  return {kit::rgba(41, 98, 255),  kit::rgba(242, 54, 69), kit::rgba(38, 166, 154), kit::rgba(255, 109, 0),
          kit::rgba(156, 39, 176), kit::rgba(0, 188, 212), kit::rgba(233, 30, 99),  kit::rgba(255, 235, 59)};
}

// A complete theme with no settings loaded; the GUI's fallback style is derived from it as well.
ThemeColors default_theme() {
  ThemeColors t;
  // theme_colors_for_preset does not set these three fields, so they are given here.
  t.indicator_palette = default_indicator_palette();
  t.crosshair_style = CrosshairStyle::Cross;
  t.prefs_open = false;
  // Also fills custom_colors, so switching to Custom from a fresh theme shows Onyx and not unset
  // colours.
  theme_colors_for_preset(t, static_cast<std::uint8_t>(ThemePreset::Onyx));
  return t;
}

// The entries are told apart by position alone: background, grid and axis text at 0 to 2, the
// rising candle's body, border and wick at 3 to 5, the falling one's at 6 to 8. Whoever reads the
// array must use the same order. The parts are sent separately, so hollow bodies keep their zero
// alpha beside an opaque border.
std::array<std::array<float, 4>, 9> theme_colors_to_rgba(const ThemeColors& t) {
  return {kit::to_f32x4(t.chart_bg),           kit::to_f32x4(t.grid),
          kit::to_f32x4(t.axis_text),          kit::to_f32x4(t.candle_bull_body),
          kit::to_f32x4(t.candle_bull_border), kit::to_f32x4(t.candle_bull_wick),
          kit::to_f32x4(t.candle_bear_body),   kit::to_f32x4(t.candle_bear_border),
          kit::to_f32x4(t.candle_bear_wick)};
}

}  // namespace korvane::ui
