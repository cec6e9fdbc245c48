#pragma once
// Choosers that edit one preference in place: time zone, UI language, the default of e-mail
// alerts and the line dash of guides.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "korvane-app/state/names.h"
#include "korvane-app/ui/language.h"

namespace korvane::windows {

using state::TimezoneMode;

// True when a click changed the value.
bool timezone_chooser(TimezoneMode& value);
// True when the user picked a language, the one shown too: the pick is the user's choice.
bool language_chooser(ui::Language& value);
// Returns true when toggled; the caller stores the value and restarts the settings-save countdown.
bool email_alerts_default_checkbox(bool& value, ui::Language lang);

}  // namespace korvane::windows
