#pragma once
// The instrument catalog window's own state: what the user typed and chose, and the rows last
// built with what they were built from.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/windows/instrument_catalog/catalog_rows.h"
#include "korvane-core/kit/clock.h"

namespace korvane::net {
class Runtime;
}

namespace korvane::windows {

struct InstrumentCatalogState {
  bool catalog_focus_search = true;  // the field takes the keyboard when the window opens
  std::string catalog_query;
  std::optional<kit::Clock::Mono> catalog_last_edit;  // an edit not searched for yet
  std::string catalog_last_search;                    // trimmed, case as typed
  std::string catalog_class_filter;
  std::uint8_t catalog_market_filter = kCatalogMarketAll;
  std::string catalog_venue_filter;
  std::uint64_t catalog_selected = 0;
  std::uint64_t catalog_row_limit = 100;

  // The frame the window was last drawn in: a gap means it was opened again.
  std::optional<int> last_drawn_frame;
  // The rows of the last build; rebuilt when a filter or a source changed.
  std::optional<std::uint64_t> rows_fingerprint;
  std::vector<feed::CatalogEntry> rows;
  // Starts the exchange list fetches that are still empty and past their back-off (replaced in
  // tests).
  void (*start_venue_fetches)(net::Runtime&, std::shared_ptr<const kit::Clock>) = feed::spawn_all_instrument_fetches;
};

}  // namespace korvane::windows
