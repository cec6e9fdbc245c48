#pragma once
// The chart's command surfaces between frames: open flags of its dialogs and popups, the
// requests the chart panel acts on, the symbol search and the context menu's submenu flags.
// Everything else of the toolbar and menus is rebuilt every frame.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "korvane-core/kit/uuid.h"
#include "korvane-core/market/timeframe.h"

namespace korvane::chart::toolbar {

struct SymbolSearchState {
  bool open = false;
  std::string query;
  bool focus_request = false;
  std::uint64_t selected = 0;
  std::uint64_t shown_rows = 200;
  std::string asset_filter;            // empty: every class
  std::string ranked_query;            // the query the shown rows were ranked for
  std::optional<std::string> message;  // why the last typed symbol was refused
};

// The custom timeframe popup's values, kept while it is closed until "+" or Edit resets them.
struct TimeframeEditorValues {
  std::optional<market::Timeframe> edited;  // none while adding
  std::string count_text = "1";
  std::uint8_t unit = 1;  // 0 s, 1 min, 2 h, 3 d, 4 w, 5 months
  bool focus_request = false;
};

struct ChartMenusState {
  bool indicator_picker_open = false;
  bool template_save_open = false, template_manager_open = false;
  std::optional<std::size_t> pending_template_index;
  // The template dialogs' fields and the requests they leave for the chart's next frame. The
  // requests name templates by id, resolved when the user acts (see chart/settings/chart_templates.h).
  std::string template_name_input;
  bool template_save_requested = false;
  std::optional<kit::Uuid> template_overwrite_id;  // none: save as a new template
  std::optional<kit::Uuid> template_rename_row;    // the row whose name is being edited
  std::string template_rename_input;
  std::optional<kit::Uuid> template_apply_request;
  std::optional<kit::Uuid> template_delete_request;
  std::optional<std::pair<kit::Uuid, std::string>> template_rename_request;
  bool chart_settings_open = false;
  bool object_tree_open = false;
  bool overlay_pair_window_open = false, overlay_pair_window_init = false;
  std::string overlay_pair_search;
  bool overlay_line_on_top = true;  // the add-overlay window's mode choice
  // Live data replaced by an applied custom date range.
  bool custom_range_shown = false;
  SymbolSearchState symbol_search;
  TimeframeEditorValues timeframe_editor;

  // Context menu submenus (the host opens them while their row is hovered).
  bool templates_submenu_open = false, drawings_submenu_open = false, view_submenu_open = false;
  std::optional<kit::Uuid> modify_qty_order_id;
  std::string modify_qty_text;
};

}  // namespace korvane::chart::toolbar
