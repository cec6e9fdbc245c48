#pragma once
// The live market as windows read it: the shared handles of a symbol's series, quote, book and
// tape, or null when the symbol is not live yet (the window then raises SubscribeSymbol).
// Windows lock a handle for one read and never keep the lock across frames.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/feed/feed.h"

namespace korvane::panels {

class MarketView {
 public:
  virtual ~MarketView() = default;
  virtual feed::SharedCandleSeries candles(std::string_view symbol) const = 0;
  virtual feed::SharedQuote quote(std::string_view symbol) const = 0;
  virtual feed::SharedOrderBook order_book(std::string_view symbol) const = 0;
  virtual feed::SharedTradeTape tape(std::string_view symbol) const = 0;
  // Whether the relay reports the symbol's book as no longer updated.
  virtual bool book_stale(std::string_view) const { return false; }
  // When the relay said depth is unavailable for the symbol: its retry time (ms UTC, 0 or less
  // when it gave none).
  virtual std::optional<std::int64_t> depth_unavailable(std::string_view) const { return std::nullopt; }
  // Every symbol the terminal keeps 24-hour statistics for, in byte order.
  virtual std::vector<std::string> ticker_symbols() const { return {}; }
  // Every symbol the terminal holds live market data for, in byte order.
  virtual std::vector<std::string> live_symbols() const { return {}; }
};

}  // namespace korvane::panels
