// The custom date range form: two date fields, Apply and Cancel. Apply only leaves a request
// (the frame update turns it into a history request for the chart); the fields are not checked
// while typing.
#pragma once

#include <cstdint>
#include <string>

#include "korvane-app/ui/theme.h"

namespace korvane::chart::settings {

void custom_date_range_form(const ui::ThemeColors& theme, std::uint32_t chart_id, bool& auto_scroll, bool& apply,
                            std::string& from, std::string& to, bool& open);

}  // namespace korvane::chart::settings
