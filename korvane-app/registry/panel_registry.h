#pragma once
// One constant row per panel kind: everything the dock, the menus and the floating windows
// need to know of a tool window. Adding a window is its folder under windows/ and its row here.
#include <cstdint>
#include <span>
#include <string_view>

#include "korvane-app/docking/panel_id.h"
#include "korvane-app/ui/language.h"

namespace korvane::panels {

struct PanelContext;
using PanelBody = void (*)(PanelContext&);

enum class MenuGroup : std::uint8_t { Charts, Trading, OrderFlow, Market, Account, Tools };

struct PanelRow {
  docking::PanelKind kind;
  std::string_view key;            // stable key: the stored name and the GUI id's suffix
  std::uint16_t title_key;         // UI text of the tab title; 0: the English title everywhere
  std::string_view english_title;  // tab title in English
  bool multiple;                   // may be open several times (instance numbers)
  MenuGroup group;
  PanelBody body;  // null: the panel shows its name until its window lands
};

std::span<const PanelRow> panel_rows();
// The row of a kind; kinds out of range get a row with no body.
const PanelRow& panel_row(docking::PanelKind kind);
// The tab title in the UI language, never with the instance.
std::string_view panel_title(docking::PanelKind kind, ui::Language lang);
// The English display name of menus and floating windows ("DOM / Ladder", "Trade History").
std::string_view panel_display_name(docking::PanelKind kind);
// Whether the kind may be open several times (each instance then has its own number).
bool panel_multiple(docking::PanelKind kind);

}  // namespace korvane::panels
