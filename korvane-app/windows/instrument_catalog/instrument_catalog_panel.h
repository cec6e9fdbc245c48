#pragma once
// The Instrument Catalog window: one searchable list of the popular instruments, the exchanges'
// instrument lists and the vendor's search hits and catalogs, filtered by asset class, market
// and exchange. Choosing a row shows its symbol in the charts of the window's link group, else
// in the active chart.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/windows/instrument_catalog/catalog_state.h"

namespace korvane::windows {

// The rows under the filter bar: at most `catalog_row_limit` of them, a footer raising the limit
// while rows remain, "No matches" for none. Returns the symbol of a clicked row.
std::optional<std::string> catalog_result_list(InstrumentCatalogState& st, const std::vector<feed::CatalogEntry>& rows,
                                               bool vendor_catalogs_loading, const ui::ThemeColors& theme,
                                               ui::Language lang);

// The arrow keys move the highlighted row (kept inside the list), Enter chooses it.
std::optional<std::string> catalog_keys(InstrumentCatalogState& st, const std::vector<feed::CatalogEntry>& rows);

// One line per vendor catalog the class filter lists whose last load failed: its class and the error.
std::vector<std::string> catalog_failure_lines(const panels::Services& services, std::string_view class_filter,
                                               ui::Language lang);

void draw_instrument_catalog_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
