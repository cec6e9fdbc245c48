#pragma once
// The chart's symbol search: a centred popup with a query field, asset-class filters and the
// ranked result list over every exchange's instrument list, the aggregated instruments, the
// well-known instruments and the vendor's catalogs and search hits. A pick becomes the chart's
// pending symbol; a typed symbol that no list knows is refused with a message.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "korvane-app/chart/toolbar/chart_menus_state.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/feed/instrument_catalog.h"

namespace korvane::twelvedata {
struct VendorCatalogs;
struct SymbolSearchShared;
}  // namespace korvane::twelvedata

namespace korvane::chart {
struct ChartWindowState;
}

namespace korvane::chart::toolbar {

// What the search reads besides the exchange lists; every member may be empty.
struct SymbolSearchSources {
  std::shared_ptr<twelvedata::VendorCatalogs> vendor_catalogs;
  std::shared_ptr<twelvedata::SymbolSearchShared> vendor_search;
  // Starts a vendor catalog load of a class when begin_vendor_catalog_load allows it.
  std::function<void(std::string asset_class)> load_vendor_catalog;
  // Starts a vendor search for a query (the caller sets the busy flag).
  std::function<void(std::string query)> search_vendor;
  // Starts the exchange list fetches that are still empty.
  std::function<void()> fetch_exchange_lists;
};

// Every candidate of the search, indexed for ranking; rebuilt when a source grew.
class SymbolCatalog {
 public:
  // Re-reads the sources when their sizes changed since the last build.
  void refresh(const SymbolSearchSources& sources);
  const feed::CatalogIndex& index() const { return index_; }
  // Build from explicit entries (tests, benchmarks).
  void set_entries(std::vector<feed::CatalogEntry> entries);

 private:
  std::size_t fingerprint_ = static_cast<std::size_t>(-1);
  feed::CatalogIndex index_;
};
SymbolCatalog& shared_symbol_catalog();

// The ranked rows for a query and an asset-class filter ("" = every class), at most `limit`.
std::vector<std::size_t> symbol_search_rows(const feed::CatalogIndex& index, std::string_view query,
                                            std::string_view asset_filter, std::size_t limit);

// The row list of the popup (paging, selection, pick); `rows` index into `index.entries`.
// Returns the picked symbol when a row was clicked.
struct ResultListInputs {
  const feed::CatalogIndex* index = nullptr;
  const std::vector<std::size_t>* rows = nullptr;
  std::size_t vendor_loading = 0;  // vendor catalogs still being fetched
  float content_width = 0;
};
std::optional<std::string> catalog_result_list(SymbolSearchState& s, const ResultListInputs& in,
                                               const ui::ThemeColors& theme, ui::Language lang);

// The kind text of a row: its label, else the class name in the language.
std::string result_kind_text(const feed::CatalogEntry& e, ui::Language lang);

// One line per vendor catalog whose last load failed: its class and the error. The class is
// asked for again once its back-off has passed, so a later opening of the search fetches it.
std::vector<std::string> vendor_catalog_failure_lines(twelvedata::VendorCatalogs& catalogs, ui::Language lang);

// A typed query checked against the lists: the symbol of the entry it names exactly (by full
// symbol or native name), or nothing.
std::optional<std::string> exact_catalog_symbol(const feed::CatalogIndex& index, std::string_view query);

// The popup of one chart, while its open flag is set; a pick goes to the chart's pending symbol.
void symbol_search_popup(ChartWindowState& w, std::uint32_t chart_id, const ui::ThemeColors& theme,
                         const SymbolSearchSources& sources);

// A full-screen, click-sensing backdrop window in `colour`; returns whether it was clicked.
bool modal_backdrop(const std::string& id, ImU32 colour);

// The popup's size on a screen: (280, 380) at least below 600 points wide, else at most (560, 540).
ImVec2 symbol_search_size(ImVec2 screen);

}  // namespace korvane::chart::toolbar
