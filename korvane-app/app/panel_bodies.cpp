#include "korvane-app/app/panel_bodies.h"

#include "korvane-app/app/app.h"
#include "korvane-app/app/market_state.h"
#include "korvane-app/panels/market_view.h"

namespace korvane::app {
namespace {

template <class Map>
auto find_handle(const Map& m, std::string_view symbol) -> typename Map::mapped_type {
  auto it = m.find(std::string(symbol));
  return it == m.end() ? typename Map::mapped_type{} : it->second;
}

class AppMarketView final : public panels::MarketView {
 public:
  explicit AppMarketView(const MarketState& m) : m_(m) {}
  feed::SharedCandleSeries candles(std::string_view s) const override { return find_handle(m_.shared_series, s); }
  feed::SharedQuote quote(std::string_view s) const override { return find_handle(m_.tickers, s); }
  feed::SharedOrderBook order_book(std::string_view s) const override { return find_handle(m_.order_books, s); }
  feed::SharedTradeTape tape(std::string_view s) const override { return find_handle(m_.trade_tapes, s); }

 private:
  const MarketState& m_;
};

}  // namespace

void install_registry_panel_bodies(App& app) {
  app.ui.market_view = std::make_shared<AppMarketView>(*app.market);
  app.ui.panel_services.clock = app.clock.get();
  app.ui.panel_services.market = app.ui.market_view.get();
}

}  // namespace korvane::app
