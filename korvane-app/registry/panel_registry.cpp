/*
 * Builds one constant table with a row for each panel kind, from the KORVANE_PANEL_KINDS list, and
 * answers lookups from it. The display name, title and multiple-window queries all go through
 * panel_row, so they share its handling of unknown kinds. Because a kind's number is its index,
 * the list must stay in the order of the enum.
 */
#include "korvane-app/registry/panel_registry.h"

#include <array>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/windows/account/account_panel.h"
#include "korvane-app/windows/activity/activity_panel.h"
#include "korvane-app/windows/alerts/alerts_panel.h"
#include "korvane-app/windows/chart/chart_window_panel.h"
#include "korvane-app/windows/dom/dom_panel.h"
#include "korvane-app/windows/economic_calendar/calendar_panel.h"
#include "korvane-app/windows/history/history_panel.h"
#include "korvane-app/windows/instrument_catalog/instrument_catalog_panel.h"
#include "korvane-app/windows/journal/journal_panel.h"
#include "korvane-app/windows/market_movers/market_movers_panel.h"
#include "korvane-app/windows/metrics/metrics_panel.h"
#include "korvane-app/windows/news/news_panel.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-app/windows/order_entry/order_entry_panel.h"
#include "korvane-app/windows/order_flow_delta/delta_panel.h"
#include "korvane-app/windows/order_ticket/order_ticket_panel.h"
#include "korvane-app/windows/positions/positions_panel.h"
#include "korvane-app/windows/quick_trade/quick_trade_panel.h"
#include "korvane-app/windows/screener/screener_panel.h"
#include "korvane-app/windows/sector_heatmap/sector_heatmap_panel.h"
#include "korvane-app/windows/stocks/stocks_panel.h"
#include "korvane-app/windows/tape/tape_panel.h"
#include "korvane-app/windows/volume_profile/volume_profile_panel.h"
#include "korvane-app/windows/watchlist/watchlist_panel.h"
#include "korvane-app/windows/working_orders/working_orders_panel.h"

namespace korvane::panels {
namespace {

using K = docking::PanelKind;

// In kind order: row i describes PanelKind i.
constexpr std::array<PanelRow, docking::kPanelKindCount> kRows{{
#define KORVANE_PANEL_ROW(kind, key, title_key, title, display, multiple, group, view, floating, body, record) \
  {docking::kPanelKinds[static_cast<std::size_t>(K::kind)], body, record},
    KORVANE_PANEL_KINDS(KORVANE_PANEL_ROW)
#undef KORVANE_PANEL_ROW
}};

// Static so that panel_row can return a reference to it for a kind outside the table.
const PanelRow kNoRow{};

}  // namespace

std::span<const PanelRow> panel_rows() { return kRows; }

std::span<const state::PanelRecordFormat> panel_record_formats() {
  // Built once, on the first call, and never changed afterwards, so the returned span stays valid.
  // Rows without a record are left out, which means a position here is not a kind's number.
  static const std::vector<state::PanelRecordFormat> formats = [] {
    std::vector<state::PanelRecordFormat> out;
    for (const PanelRow& row : kRows)
      if (row.record) out.push_back(row.record->format);
    return out;
  }();
  return formats;
}

const PanelRow& panel_row(docking::PanelKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  // The unsigned cast turns a negative value into a huge index, so this one comparison covers both
  // ends of the range.
  return i < kRows.size() ? kRows[i] : kNoRow;
}

std::string_view panel_display_name(docking::PanelKind kind) { return panel_row(kind).display_name; }

bool panel_multiple(docking::PanelKind kind) { return panel_row(kind).multiple; }

std::string_view panel_title(docking::PanelKind kind, ui::Language lang) {
  const PanelRow& row = panel_row(kind);
  // DOM reads "DOM" in every language but Arabic.
  if (row.title_key == 0 || (kind == K::Dom && lang != ui::Language::Arabic)) return row.english_title;
  return ui::tr(ui::TextKey{row.title_key}, lang);
}

}  // namespace korvane::panels
