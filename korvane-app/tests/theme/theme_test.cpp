// unity-build: off (file-local names shared with other sources of its target)
#include <gtest/gtest.h>

#include "korvane-app/ui/theme.h"

namespace korvane::ui {
namespace {

// Reads the number as red, green, blue, alpha from the top byte down: 0x0E1218FF gives 14, 18, 24,
// 255. The casts keep the low eight bits of each shifted value.
constexpr Color hex(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

TEST(ThemeColors, PremultiplyFollowsTheTransferCurve) {
  // Alpha scales linear light, not the stored byte: 239 is about 0.863 in linear light, times
  // 110/255 gives 0.372, which is 164 (0xA4) back on the sRGB curve. Scaling the byte itself would
  // give 103.
  EXPECT_EQ(premultiply({239, 68, 68, 110}), hex(0xA42C2C6E));  // Cobalt's volume_bear
  // At alpha 0 the colour bytes are lost, so transparent colours compare equal whatever they were
  // before.
  EXPECT_EQ(premultiply({200, 10, 30, 0}), hex(0x00000000));
  EXPECT_EQ(premultiply({200, 10, 30, 255}), (Color{200, 10, 30, 255}));
}

TEST(ThemeColors, PresetTableAndDerivedKeys) {
  const auto cobalt = *preset_colors(0);
  EXPECT_EQ(cobalt.volume_bear, hex(0xA42C2C6E));
  EXPECT_EQ(cobalt.bg0, hex(0x0E1218FF));
  EXPECT_EQ(preset_colors(9)->bg0, hex(0xF2F3F5FF));
  EXPECT_EQ(preset_colors(10)->candle_bull_body, hex(0x00000000));  // hollow candles
  EXPECT_EQ(preset_colors(10)->candle_bear_body, hex(0x00000000));
  // Index 11 is Custom, which has no table entry; callers must check the result before using it.
  EXPECT_FALSE(preset_colors(11).has_value());

  for (std::uint8_t i = 0; i < kBuiltInPresetCount; ++i) {
    SCOPED_TRACE(preset_display_name(static_cast<ThemePreset>(i)));
    const ColorSet c = *preset_colors(i);
    // From here on the derived keys are checked for each built-in preset, so changing one source
    // colour, such as orderbook_bid, has to carry over to the keys that repeat it.
    EXPECT_EQ(c.candle_bull_border, c.candle_bull);
    EXPECT_EQ(c.candle_bull_wick, c.candle_bull);
    EXPECT_EQ(c.candle_bear_border, c.candle_bear);
    EXPECT_EQ(c.candle_bear_wick, c.candle_bear);
    for (Color k : {c.tape_buy, c.watchlist_up, c.position_profit, c.dom_bid}) EXPECT_EQ(k, c.orderbook_bid);
    for (Color k : {c.tape_sell, c.watchlist_down, c.position_loss, c.dom_ask}) EXPECT_EQ(k, c.orderbook_ask);
    EXPECT_EQ(c.tape_whale, c.orderbook_large);
    EXPECT_EQ(c.position_flat, c.text2);
    EXPECT_EQ(c.dom_ladder_bg, c.bg1);
    EXPECT_EQ(c.footprint_poc, c.warning);
    EXPECT_EQ(c.drawing_default, c.accent);
    EXPECT_EQ(c.drawing_selected, c.accent_h);
    // These four footprint colours are the same in every built-in preset instead of following its
    // own palette.
    EXPECT_EQ(c.footprint_buy, hex(0x2878FFFF));
    EXPECT_EQ(c.footprint_sell, hex(0xE63746FF));
    EXPECT_EQ(c.footprint_imbalance_buy, hex(0x28C878FF));
    EXPECT_EQ(c.footprint_imbalance_sell, hex(0xDC3746FF));
    // Presets 3, 6 and 9 are the light ones; a new light preset has to be added here.
    const bool light = i == 3 || i == 6 || i == 9;
    EXPECT_EQ(is_dark(c), !light);
  }
}

TEST(ThemeColors, SelectingPresets) {
  ThemeColors t = default_theme();
  t.indicator_palette = {hex(0x112233FF)};
  t.crosshair_style = CrosshairStyle::DotOnly;

  // A built-in preset replaces the live colours, custom_colors and the drawing colour, which
  // becomes its accent. The palette and crosshair style are the user's and stay.
  theme_colors_for_preset(t, 8);  // Midnight
  EXPECT_EQ(t.preset, ThemePreset::Midnight);
  EXPECT_EQ(t.live(), *preset_colors(8));
  EXPECT_EQ(t.custom_colors, *preset_colors(8));
  EXPECT_EQ(t.drawing_color, preset_colors(8)->accent);
  EXPECT_EQ(t.indicator_palette, std::vector<Color>{hex(0x112233FF)});
  EXPECT_EQ(t.crosshair_style, CrosshairStyle::DotOnly);

  // Any index past the table means Custom, up to the largest byte value, so a stray index can't
  // read beyond the presets.
  for (int index : {11, 12, 255}) {
    ThemeColors u = t;
    // Changes custom_colors alone, so the live bg0 can take this value only if selecting Custom
    // copies it over.
    u.custom_colors.bg0 = hex(0x01020304);
    theme_colors_for_preset(u, static_cast<std::uint8_t>(index));
    EXPECT_EQ(u.preset, ThemePreset::Custom) << index;
    EXPECT_EQ(u.live(), u.custom_colors) << index;
    EXPECT_EQ(u.bg0, hex(0x01020304)) << index;
    EXPECT_EQ(u.drawing_color, t.drawing_color) << index;
  }

  // Custom right after a built-in preset shows that preset.
  theme_colors_for_preset(t, 11);
  EXPECT_EQ(t.preset, ThemePreset::Custom);
  // Works because selecting Midnight had also filled custom_colors.
  EXPECT_EQ(t.live(), *preset_colors(8));
}

TEST(ThemeColors, StoredPresetNames) {
  for (std::uint8_t i = 0; i < kPresetCount; ++i) {
    const auto p = static_cast<ThemePreset>(i);
    EXPECT_EQ(preset_from_stored_name(preset_stored_name(p)), p);
  }
  // Names must match exactly: "onyx" and the spaced "Liquidity Grab" fall back to Cobalt, as does
  // an empty name. "Obsidian" is accepted on reading although Onyx is written as "Onyx".
  const std::pair<std::string_view, ThemePreset> cases[] = {
      {"LiquidityGrab", ThemePreset::LiquidityGrab},
      {"HawksAndDoves", ThemePreset::HawksAndDoves},
      {"Graphite", ThemePreset::Carbon},
      {"Obsidian", ThemePreset::Onyx},
      {"Dark", ThemePreset::Eclipse},
      {"Light", ThemePreset::Aurora},
      {"onyx", ThemePreset::Cobalt},
      {"", ThemePreset::Cobalt},
      {"Liquidity Grab", ThemePreset::Cobalt},
  };
  for (auto [name, preset] : cases) EXPECT_EQ(preset_from_stored_name(name), preset) << name;
  EXPECT_EQ(preset_display_name(ThemePreset::HawksAndDoves), "Hawks & Doves");
}

TEST(ThemeColors, DefaultThemeAndRendererColours) {
  const ThemeColors t = default_theme();
  EXPECT_EQ(t.preset, ThemePreset::Onyx);
  EXPECT_EQ(t.live(), *preset_colors(1));
  EXPECT_EQ(t.custom_colors, *preset_colors(1));
  EXPECT_EQ(t.drawing_color, hex(0x4C8EF0FF));
  ASSERT_EQ(t.indicator_palette.size(), 8u);
  EXPECT_EQ(t.indicator_palette.front(), (Color{41, 98, 255, 255}));
  EXPECT_EQ(t.indicator_palette.back(), (Color{255, 235, 59, 255}));
  EXPECT_EQ(t.crosshair_style, CrosshairStyle::Cross);
  EXPECT_FALSE(t.prefs_open);

  ThemeColors cobalt = t;
  theme_colors_for_preset(cobalt, 0);
  const auto rgba = theme_colors_to_rgba(cobalt);
  // Compared without tolerance, so a component has to be exactly its byte divided by 255.0f.
  EXPECT_EQ(rgba[0], (std::array<float, 4>{3 / 255.0f, 5 / 255.0f, 9 / 255.0f, 1.0f}));
  EXPECT_EQ(rgba[1][3], 0x50 / 255.0f);  // grid keeps its alpha byte
}

}  // namespace
}  // namespace korvane::ui
