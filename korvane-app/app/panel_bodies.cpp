/*
 * Connects the panels to the App's live data. A read-only view over the market state answers
 * lookups by symbol, and install_registry_panel_bodies stores pointers and callbacks in the panel
 * services and the paper trading state. The callbacks read the App when called, so they follow
 * later changes to charts and links. They hold it by reference, so the App must stay at the same
 * address and outlive them.
 */
#include "korvane-app/app/panel_bodies.h"

#include "korvane-app/app/app.h"
#include "korvane-app/app/panel_settings.h"
#include "korvane-app/app/workspaces.h"
#include "korvane-app/linking/link_groups.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/panels/market_view.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {
namespace {

// The member pointer picks which handle of a symbol is wanted, and serving looks for an entry that
// can supply it. With none found the result is an empty handle, which callers have to check.
template <class Handle>
Handle symbol_handle(const live_market::MarketState& m, std::string_view symbol,
                     Handle live_market::SymbolEntry::*member) {
  const auto* held = m.serving(symbol, member);
  return held ? held->second.*member : Handle{};
}

// The held symbol whose book serves `symbol`: the relay keeps its notes under that one.
std::string_view book_symbol(const live_market::MarketState& m, std::string_view symbol) {
  const auto* held = m.serving(symbol, &live_market::SymbolEntry::order_book);
  // The returned view points either into the held entry's key or at the caller's own text, so it
  // is to be used at once and not stored.
  return held ? std::string_view(held->first) : symbol;
}

class AppMarketView final : public panels::MarketView {
 public:
  // Keeps a reference, not a copy: the market state has to outlive this view.
  explicit AppMarketView(const live_market::MarketState& m) : m_(m) {}
  feed::SharedCandleSeries candles(std::string_view s) const override {
    return symbol_handle(m_, s, &live_market::SymbolEntry::series);
  }
  feed::SharedQuote quote(std::string_view s) const override {
    return symbol_handle(m_, s, &live_market::SymbolEntry::ticker);
  }
  feed::SharedOrderBook order_book(std::string_view s) const override {
    return symbol_handle(m_, s, &live_market::SymbolEntry::order_book);
  }
  feed::SharedTradeTape tape(std::string_view s) const override {
    return symbol_handle(m_, s, &live_market::SymbolEntry::trade_tape);
  }
  bool book_stale(std::string_view s) const override {
    // The name is translated first; asking with the panel's own spelling could miss a note kept
    // under the held symbol.
    return relay::broker_depth_stale(m_.broker_router, book_symbol(m_, s));
  }
  std::optional<std::int64_t> depth_unavailable(std::string_view s) const override {
    // Stays empty unless the callback runs, so no value means that no note was found for the book.
    std::optional<std::int64_t> retry;
    m_.broker_router.depth_unavailable->with(book_symbol(m_, s),
                                             [&](const relay::DepthUnavailableNote& n) { retry = n.retry_at_ms; });
    return retry;
  }
  // Lists only symbols that have a ticker handle, while live_symbols lists every entry, with or
  // without data.
  std::vector<std::string> ticker_symbols() const override {
    std::vector<std::string> out;
    for (const auto& [symbol, entry] : m_.symbols)
      if (entry.ticker) out.push_back(symbol);
    return out;
  }
  std::vector<std::string> live_symbols() const override {
    std::vector<std::string> out;
    out.reserve(m_.symbols.size());
    for (const auto& [symbol, entry] : m_.symbols) out.push_back(symbol);
    return out;
  }

 private:
  const live_market::MarketState& m_;
};

}  // namespace

void install_registry_panel_bodies(App& app) {
  app.ui.market_view = std::make_shared<AppMarketView>(*app.market);
  app.ui.panel_services.clock = app.clock.get();
  // A raw pointer into the shared view made above; replacing market_view later means setting this
  // again, or the panels keep a dangling pointer.
  app.ui.panel_services.market = app.ui.market_view.get();
  app.ui.panel_services.trading = &app.paper;
  app.ui.panel_services.alerts = &app.alert_store;
  app.ui.panel_services.overview = &app.overview;
  app.ui.panel_services.saved_settings = &app.settings.kept;
  app.ui.panel_services.links = &app.workspaces.links;
  app.ui.panel_services.active_chart_symbol = [&app]() -> std::optional<std::string> {
    if (!app.charts.active_chart) return std::nullopt;
    // The active id may name a window that is no longer in the map, so a failed lookup counts as
    // no active chart.
    auto it = app.charts.windows.find(*app.charts.active_chart);
    if (it == app.charts.windows.end()) return std::nullopt;
    return it->second.view.symbol;
  };
  app.ui.panel_services.chart_symbols = [&app] {
    std::vector<std::string> out;
    out.reserve(app.charts.windows.size());
    // One entry per window, so two charts on the same symbol list it twice.
    for (const auto& [id, w] : app.charts.windows) out.push_back(w.view.symbol);
    return out;
  };
  app.ui.panel_services.fetch_exchange_lists = [&app] {
    // Without a runtime the request does nothing.
    if (net::Runtime* runtime = app.runtime.get()) feed::spawn_all_instrument_fetches(*runtime, app.clock);
  };
  app.paper.followed_symbol = [&app](const docking::PanelId& p) {
    // The chart list is built anew on each call, so the answer reflects the current symbols and
    // link groups. terminal_symbol is passed along with it to the resolver.
    std::vector<linking::ChartLink> charts;
    for (const auto& [id, w] : app.charts.windows) charts.push_back({id, w.view.symbol, w.view.link_group, true});
    return linking::resolve_panel_symbol(app.workspaces.links, p, charts, terminal_symbol(app));
  };
  app.paper.default_qty = [&app] { return orderbook_default_qty(app); };
  app.paper.has_link_group = [&app](const docking::PanelId& p) {
    return linking::link_group_of(app.workspaces.links, p).has_value();
  };
  app.paper.ticker = [&app](std::string_view symbol) -> std::optional<std::pair<double, double>> {
    const feed::SharedQuote quote = symbol_handle(*app.market, symbol, &live_market::SymbolEntry::ticker);
    // Two cases give no value: no quote handle for the symbol, and a handle that has not received
    // a ticker. Otherwise the pair is the last price, then the change in percent.
    if (!quote) return std::nullopt;
    return quote->read([](const std::optional<feed::Ticker24h>& t) -> std::optional<std::pair<double, double>> {
      if (!t) return std::nullopt;
      return std::pair(t->last_price, t->price_change_percent);
    });
  };
}

}  // namespace korvane::app
