#pragma once
// The small widgets of the order panels (order ticket, quick trade) and the alert editor:
// captions, side buttons and cards, the quantity row with its notional, messages, compact
// buttons and the two-option toggle. They keep nothing between frames and report clicks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-core/market/timeframe.h"

namespace korvane::ui {

// Each channel moved `t` of the way from a to b, rounded and clamped.
Color blend_toward(Color a, Color b, float t);

void small_label(Color color, std::string_view text);
// "—" at 0 or below, two decimals from 1000, four from 1, else six.
std::string format_order_price(double value);
void form_section_title(const ThemeColors& colors, std::string_view title, std::string_view subtitle);
// side 0: Buy colours, 1: Sell colours.
bool side_price_button(const ThemeColors& colors, int side, std::string_view label, std::string_view price, float width,
                       float height);
bool side_card_button(const ThemeColors& colors, int side, bool selected, std::string_view value,
                      std::string_view label, std::string_view caption, float width, float height);
void quantity_input_row(float width_basis, std::string& quantity, Language lang, double notional,
                        const ThemeColors& colors);
void message_label(std::string_view text, Color color);
WidgetResponse alert_row_icon_button(Icon icon, const ThemeColors& colors, std::string_view tooltip);
bool compact_text_button(const ThemeColors& colors, std::string_view text);
void two_option_toggle(const ThemeColors& colors, std::uint8_t& target, std::uint8_t value_a, std::string_view label_a,
                       std::uint8_t value_b, std::string_view label_b);
// A framed button of at least `min` size with the order panels' look (fill bg3, border1).
bool order_chip_button(const ThemeColors& colors, std::string_view text, ImVec2 min, float font = 10.5f);
// A button of exactly `size` in a solid fill with a 1-point outline; text after "##" is not shown.
bool solid_button(std::string_view text, ImVec2 size, Color fill, Color outline, Color ink, float font = 11.0f,
                  FontFamily family = FontFamily::Bold);

}  // namespace korvane::ui
