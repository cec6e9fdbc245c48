#pragma once
// The "Alert fired" toasts: a stack near the top of the main window, newest on top, each with
// the fire's message, a dismiss control and snooze / mute actions. Draws from a copy of the
// queue and returns what the user did; the App applies it.
#include <cstdint>
#include <deque>

#include "korvane-app/alerts/alert_notify.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::windows {

inline constexpr float kAlertToastWidth = 360.0f;

// The toasts in a foreground area anchored at the top right (narrow screens: top centre).
// `now_ms` is the wall clock the snooze and mute ends count from.
alerts::ToastActions draw_alert_toasts(const std::deque<alerts::AlertToast>& toasts, const ui::ThemeColors& colors,
                                       ui::Language lang, std::int64_t now_ms);

}  // namespace korvane::windows
