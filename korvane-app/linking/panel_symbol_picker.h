#pragma once
// The panel symbol picker: a modal window in which a market panel is pinned to a symbol, or
// returned to following its link group. Candidates come from live data, charts, exchange
// catalogs, aggregated instruments, built-in tickers and a debounced vendor search.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane-app/linking/link_groups.h"
#include "korvane-app/ui/theme.h"

namespace korvane::linking {

using PickerClock = std::chrono::steady_clock;

// Shared with the search task: results replaced whole under the lock, the in-flight flag set
// by the GUI before the task starts and cleared by the task at its end.
struct PickerSearch {
  std::mutex mutex;
  std::vector<std::string> results;
  std::atomic<bool> in_flight{false};
};

struct PanelSymbolPickerState {
  bool open = false;
  std::string query;
  std::optional<PickerClock::time_point> last_edit;
  std::string last_searched;
  size_t visible = 50;
  std::shared_ptr<PickerSearch> search = std::make_shared<PickerSearch>();
};
using PickerStates = std::unordered_map<PanelId, PanelSymbolPickerState>;

struct PickerResult {
  enum class Kind : uint8_t { Nothing, FollowGroup, Pin } kind = Kind::Nothing;
  std::string symbol;
};

// The symbol lists the picker offers besides the vendor search, in source order.
struct PickerSources {
  std::vector<std::string> live_and_chart_symbols;
  std::vector<std::string> catalogs;                     // Binance, OKX, Bybit, Bitfinex, BitMEX in that order
  std::vector<std::pair<std::string, bool>> aggregated;  // pair, perpetual
};
std::span<const std::string_view> builtin_tickers();
// Every source, sorted in byte order without duplicates.
std::vector<std::string> picker_candidates(const PickerSources& sources, std::span<const std::string> vendor_results);
// The matches of a query: trimmed, upper-cased, contained in the candidate's upper-case form.
std::vector<std::string_view> picker_matches(std::span<const std::string> candidates, std::string_view query);

// The pin button's action: the state is created when missing, opened, emptied, 50 rows.
void open_symbol_picker(PickerStates& pickers, const PanelId& p);

// Starts a vendor search for a query (on the vendor's runtime); empty when the vendor is not
// configured.
using PickerSearchSpawner = std::function<void(std::string query, std::shared_ptr<PickerSearch> shared)>;
// The debounce: due 350 ms after the last edit, none in flight, trimmed query of 2 bytes or
// more that differs from the last one searched. Starts it when due.
bool maybe_start_search(PanelSymbolPickerState& s, PickerClock::time_point now, const PickerSearchSpawner& spawn);
// A vendor hit as the picker lists it: none for digital currencies; "EUR/USD" for forex.
std::optional<std::string> vendor_hit_text(std::string_view symbol, std::optional<std::string_view> instrument_type,
                                           std::optional<std::string_view> currency);
// The end of a search task: results replaced on success, a warning on failure, flag cleared.
void finish_picker_search(PickerSearch& shared, std::string_view query,
                          const std::expected<std::vector<std::string>, std::string>& outcome);

// Draws the picker of panel `p` while it is open and returns what was chosen this frame.
// `auto_symbol` is what the panel shows while following its group.
PickerResult panel_symbol_picker(PickerStates& pickers, const PanelId& p, const LinkState& links,
                                 const PickerSources& sources, std::string_view auto_symbol,
                                 const ui::ThemeColors& theme, PickerClock::time_point now,
                                 const PickerSearchSpawner& spawn);

}  // namespace korvane::linking
