#pragma once
// The panel kinds' rows with their windows' bodies: the one place above the windows that knows
// every window. The rows themselves are docking/panel_kinds.h; adding a window is its folder
// under windows/ and its row there.
#include <span>
#include <string_view>

#include "korvane-app/docking/panel_id.h"
#include "korvane-app/panels/panel_record.h"
#include "korvane-app/ui/language.h"

namespace korvane::panels {

struct PanelContext;
using PanelBody = void (*)(PanelContext&);
using docking::MenuGroup;

struct PanelRow : docking::PanelKindInfo {
  PanelBody body = nullptr;  // null: the panel shows its name
  // The kind's stored record; null: the kind stores none of its own.
  const PanelRecordHooks* record = nullptr;
};

std::span<const PanelRow> panel_rows();
// The row of a kind; kinds out of range get a row with no body.
const PanelRow& panel_row(docking::PanelKind kind);
// The tab title in the UI language, never with the instance.
std::string_view panel_title(docking::PanelKind kind, ui::Language lang);
// The English display name of menus and floating windows ("DOM / Ladder", "Trade History").
std::string_view panel_display_name(docking::PanelKind kind);
// The stored record formats of the kinds that have one, in kind order: what the state reads
// and writes of the "panel_settings" section for the panels.
std::span<const state::PanelRecordFormat> panel_record_formats();
// Whether the kind may be open several times (each instance then has its own number).
bool panel_multiple(docking::PanelKind kind);

}  // namespace korvane::panels
