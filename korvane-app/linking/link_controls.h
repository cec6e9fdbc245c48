#pragma once
// The small controls of a panel header: the link-group dot with its chooser, the pinned
// symbol button and the caption-above-value block of panel footers.

#include <optional>
#include <string_view>

#include "korvane-app/linking/link_groups.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::linking {

struct LinkButtonResult {
  enum class Kind : uint8_t { Unchanged, SetNone, SetGroup } kind = Kind::Unchanged;
  LinkGroup group = 0;
};
// `id_text` differs between panel kinds ("dom", "orderbook", ...).
LinkButtonResult link_group_button(std::optional<LinkGroup> current, std::string_view id_text, ui::Language lang);
// Shows the panel's symbol; returns whether it was clicked (the caller opens the picker).
bool symbol_pin_button(std::string_view symbol, bool pinned, const ui::ThemeColors& theme);
float symbol_pin_button_width(std::string_view symbol);

}  // namespace korvane::linking
