/*
 * Decides which symbol a panel shows and runs the picker that changes it. A manual pin wins over
 * the followed symbol, and the pin button only opens the picker. While it is open, the picker is
 * drawn from a freshly gathered list of symbols, with the vendor search running as a background
 * task that reports through a shared object. A choice does not touch the pins directly: it is
 * pushed as a request, and only if it differs from the present pin.
 */
#include "korvane-app/windows/panel_pin_picker.h"

#include <span>
#include <vector>

#include "korvane-app/linking/link_controls.h"
#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-app/windows/trading/trading_widgets.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/feed/twelvedata/reference_requests.h"
#include "korvane-core/feed/twelvedata/vendor_runtime.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/market/symbols.h"
#include "korvane-core/net/runtime.h"

namespace korvane::windows {

namespace {

// The view borrows the string, so the optional passed in must outlive it. In the search task the
// hits stay in the coroutine frame while their texts are built.
std::optional<std::string_view> text_view(const std::optional<std::string>& t) {
  return t ? std::optional<std::string_view>(*t) : std::nullopt;
}

// The vendor's symbol search behind the picker: its hits as the picker lists them.
net::Task<void> panel_symbol_search_task(twelvedata::TwelvedataClient client, std::string query,
                                         std::shared_ptr<linking::PickerSearch> shared) {
  // The query is not moved into the search, because it is needed again after the wait to report
  // the outcome. The parameters are taken by value so that they live in the coroutine frame once
  // the spawning call has returned.
  auto op = twelvedata::search_symbols(std::move(client), query, 60);
  auto found = co_await std::move(op);
  // Starts as a successful empty list, so a search without hits stays distinct from one that
  // failed.
  std::expected<std::vector<std::string>, std::string> outcome{std::vector<std::string>{}};
  if (!found) {
    outcome = std::unexpected(found.error().to_string());
  } else {
    for (const twelvedata::SymbolSearchResult& hit : *found)
      if (auto text = linking::vendor_hit_text(hit.symbol, text_view(hit.instrument_type), text_view(hit.currency)))
        outcome->push_back(std::move(*text));
  }
  // Success and failure both end here, so the picker hears of either through the shared object.
  linking::finish_picker_search(*shared, query, outcome);
}

// No spawner without the vendor: the picker then lists the local symbols only.
linking::PickerSearchSpawner vendor_search_spawner(const panels::Services& services) {
  const twelvedata::TwelvedataRuntime* vendor = services.vendor;
  if (!vendor || !vendor->handle) return {};
  // The callback holds a plain pointer to the vendor runtime, which must outlive it. Query and
  // shared state are moved into the task.
  return [vendor](std::string query, std::shared_ptr<linking::PickerSearch> shared) {
    vendor->handle->spawn(panel_symbol_search_task(vendor->client, std::move(query), std::move(shared)),
                          "panel symbol search");
  };
}

}  // namespace

std::optional<std::string> panel_pin(const panels::PanelContext& ctx) {
  if (!ctx.services.links) return std::nullopt;
  const auto& pins = ctx.services.links->panel_manual_symbols;
  const auto it = pins.find(ctx.id);
  // An empty string stored for the panel counts as no pin, the same as a missing entry.
  if (it == pins.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

std::string panel_symbol(const panels::PanelContext& ctx) {
  if (auto pin = panel_pin(ctx)) return std::move(*pin);
  const PaperTrading& paper = paper_trading(ctx);
  // Used only without a pin: the followed symbol if a lookup is set, else BTC.
  return paper.followed_symbol ? paper.followed_symbol(ctx.id) : std::string("BTC");
}

void panel_pin_button(panels::PanelContext& ctx, linking::PickerStates& pickers, std::string_view symbol) {
  if (linking::symbol_pin_button(symbol, panel_pin(ctx).has_value(), ctx.theme))
    linking::open_symbol_picker(pickers, ctx.id);
}

// Gathers the symbols the picker can offer, starting with the automatic one and the pin, so both
// are present even if no feed or chart lists them. Repeats between the sources are not removed
// here.
linking::PickerSources pin_picker_sources(const panels::PanelContext& ctx, std::string_view auto_symbol,
                                          const std::optional<std::string>& pin) {
  linking::PickerSources sources;
  std::vector<std::string>& symbols = sources.live_and_chart_symbols;
  symbols.emplace_back(auto_symbol);
  if (pin) symbols.push_back(*pin);
  if (ctx.services.market)
    for (std::string& s : ctx.services.market->live_symbols()) symbols.push_back(std::move(s));
  if (ctx.services.chart_symbols)
    for (std::string& s : ctx.services.chart_symbols()) symbols.push_back(std::move(s));
  // Each list as far as it has been fetched (the chart's symbol search starts the fetches).
  using feed::CatalogVenue;
  for (CatalogVenue v :
       {CatalogVenue::Binance, CatalogVenue::Okx, CatalogVenue::Bybit, CatalogVenue::Bitfinex, CatalogVenue::Bitmex}) {
    const std::shared_ptr<feed::VenueCatalogStore> store = feed::find_venue_catalog_store(v);
    if (!store) continue;
    // Held while the entries are copied, as the store is shared. It is released at the end of each
    // pass, so only one venue is locked at a time.
    std::lock_guard lock(store->mutex);
    for (const feed::CatalogEntry& e : store->entries) sources.catalogs.push_back(e.symbol);
  }
  for (market::VenueSymbol& s : market::agg_instrument_catalog())
    sources.aggregated.emplace_back(std::move(s.pair), s.is_perp);
  return sources;
}

// Returns true only when a changed choice was pushed. A closed picker, no action and a choice
// equal to the current pin all give false.
bool panel_pin_picker(panels::PanelContext& ctx, linking::PickerStates& pickers, std::string_view auto_symbol) {
  const auto it = pickers.find(ctx.id);
  // Leaves before any list is gathered, so a closed picker costs one lookup per call.
  if (it == pickers.end() || !it->second.open) return false;
  const std::optional<std::string> pin = panel_pin(ctx);
  // A static empty object lets links be a plain reference when the service is absent, without
  // copying the link state.
  static const linking::LinkState kNoLinks;
  const linking::LinkState& links = ctx.services.links ? *ctx.services.links : kNoLinks;
  // Runs on every call while the picker is open, so the callback has to cope with being repeated.
  if (ctx.services.fetch_exchange_lists) ctx.services.fetch_exchange_lists();
  const linking::PickerSources sources = pin_picker_sources(ctx, auto_symbol, pin);
  // The service clock comes first, so the picker's sense of time can be driven from outside; the
  // real clock is used only without one.
  const linking::PickerClock::time_point now =
      ctx.services.clock ? ctx.services.clock->now_mono() : linking::PickerClock::now();
  const linking::PickerResult r = linking::panel_symbol_picker(pickers, ctx.id, links, sources, auto_symbol, ctx.theme,
                                                               now, vendor_search_spawner(ctx.services));
  // Left empty, this means following the group again, so it has the same form as the pin and the
  // two can be compared directly.
  std::optional<std::string> chosen;
  switch (r.kind) {
    case linking::PickerResult::Kind::Pin:
      chosen = r.symbol;
      break;
    case linking::PickerResult::Kind::FollowGroup:
      break;
    case linking::PickerResult::Kind::Nothing:
      return false;
  }
  // Picking ETH while ETH is pinned changes nothing, nor does following the group without a pin.
  // With ETH pinned, following the group gives an empty value that differs, so a request to clear
  // the pin goes out.
  if (chosen == pin) return false;
  ctx.requests.push(panels::PinPanelSymbol{ctx.id, std::move(chosen)});
  return true;
}

}  // namespace korvane::windows
