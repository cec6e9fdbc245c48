#pragma once
// Pieces of the order forms: order type names, price fields with quick fills, the check box
// row with its tick distance, caption and value rows.

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::ui {

std::string_view order_type_label(std::uint8_t order_type, Language lang);
// "—" for 0 or less, two decimals from 1000 up, four from 1 up, else six.
std::string format_entry_price(double price);
// "{n} ticks" (German "{n} Ticks"); empty when the price does not read or nothing is above 0.
std::string tick_distance_text(std::string_view price_text, double reference, double tick, Language lang);

void labelled_text_input(const ThemeColors& colors, std::string_view label, std::string& price, double current,
                         double bid, double ask, Language lang);
void toggle_with_input_row(const ThemeColors& colors, std::string_view label, bool& on, std::string& price,
                           std::string_view hint, double reference, double tick, Language lang);

}  // namespace korvane::ui
