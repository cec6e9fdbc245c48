#pragma once
// The modal settings card of the DOM, tape, order book and watchlist windows: a dimmed backdrop, the card with its
// title and close button, the tab navigation (a sidebar on wide screens, chips on narrow
// ones), a scrolling body and the "Done" footer. Escape, the backdrop, the close button and
// "Done" close it; the chosen tab stays.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::windows {

struct SettingsModalSpec {
  std::string_view id;                     // fixed per window kind
  std::string_view title;                  // shown as given
  std::span<const std::string_view> tabs;  // English labels, translated when drawn
  ui::Language language = ui::Language::English;
};

// Draws the card while `open` is set; `body` draws the rows of `tab` inside the scroll area.
void settings_modal(const SettingsModalSpec& spec, bool& open, std::uint8_t& tab, const ui::ThemeColors& theme,
                    const std::function<void()>& body);

}  // namespace korvane::windows
