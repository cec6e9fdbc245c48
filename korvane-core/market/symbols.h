// Symbol texts: venue prefixes, the Binance/Bitfinex/AGG/OKX/Bybit/BitMEX parsers, the default
// feed and asset class of a text, and the labels shown for a symbol. All pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::market {

struct BinanceSymbol {
  std::string pair;  // e.g. BTCUSDT
  std::string base;
  std::string quote;
  bool is_futures = false;  // USD-M futures rather than spot

  friend bool operator==(const BinanceSymbol&, const BinanceSymbol&) = default;
};

struct VenueSymbol {
  std::string pair;  // the venue's own instrument text
  std::string base;
  std::string quote;
  bool is_perp = false;
  double tick_size = 0;  // the venue's price step; 0 where its list gives none

  friend bool operator==(const VenueSymbol&, const VenueSymbol&) = default;
};

enum class Venue : std::uint8_t { Binance = 0, Bybit = 1, Okx = 2, Bitfinex = 3, Bitmex = 4, Other = 5 };
inline constexpr std::uint8_t kVenueNone = 6;  // an absent venue where one is stored in a byte

// Decimals a price step needs (0.01 -> 2, 0.5 -> 1, 5 -> 0), at most 10; 0 for a step that is
// not positive and finite.
int step_decimals(double step);
// A price with `decimals` decimals, or with the step's where it needs more (0.6004 on a step of
// 0.0001 where two decimals would say 0.60), at most 10: a price text never names a price other
// than the one an order or alert placed from it takes.
std::string format_price_for_step(double price, int decimals, std::optional<double> step);

// Prefix tests. is_agg_symbol trims first; the others do not.
bool is_agg_symbol(std::string_view symbol);
bool is_okx_symbol(std::string_view symbol);
bool is_bybit_symbol(std::string_view symbol);
bool is_bitfinex_symbol(std::string_view symbol);
bool is_bitmex_symbol(std::string_view symbol);

std::optional<BinanceSymbol> parse_binance_symbol(std::string_view symbol);
std::optional<VenueSymbol> parse_agg_symbol(std::string_view symbol);
std::optional<VenueSymbol> parse_okx_symbol(std::string_view symbol);
std::optional<VenueSymbol> parse_bybit_symbol(std::string_view symbol);
std::optional<VenueSymbol> parse_bitfinex_symbol(std::string_view symbol);
std::optional<VenueSymbol> parse_bitmex_symbol(std::string_view symbol);

// One entry of Bitfinex's pair lists ("BTCUSD", "BTCF0:USTF0"); is_perp is the list's kind.
std::optional<VenueSymbol> parse_bitfinex_pair(std::string_view entry, bool is_perp);

// False only for USDT, USDC, BTC, ETH and USD, byte for byte.
bool quote_outside_main_set(std::string_view quote);

// The 10 spot rows then the 8 perpetual rows of the relay's aggregate instruments.
std::vector<VenueSymbol> agg_instrument_catalog();

// Feed id ("agg", "okx", "bybit", "bitfinex", "bitmex", "binance", "twelvedata") the text points to.
std::optional<std::string_view> default_feed_id_for_symbol(std::string_view symbol);

// The instrument a symbol text names, as charts ask it of their feed and of the relay: a bare coin
// "BTC", "btcusdt" and "BINANCE:BTCUSDT" are "BTCUSDT", a Binance futures form is
// "BINANCE-FUTURES:{pair}"; other venues' symbols and tickers stay as written.
std::string instrument_of_symbol(std::string_view symbol);
// Whether two symbol texts name one instrument (through instrument_of_symbol, ASCII case aside):
// a "BTCUSDT" alert belongs to a "BTC" chart.
bool same_instrument(std::string_view a, std::string_view b);
// The instrument in one case, for maps keyed by instrument: equal keys exactly when same_instrument.
std::string instrument_key(std::string_view symbol);
// same_instrument against one fixed symbol, for loops over many orders or trades: the fixed side is
// parsed once, a run of one symbol text is looked up once, and each text's instrument is kept
// between matchers on the thread, so a text is parsed once however many loops ask it.
class SameInstrument {
 public:
  explicit SameInstrument(std::string_view symbol);
  bool operator()(std::string_view other);

 private:
  std::string symbol_;
  std::string instrument_;  // instrument_key of symbol_
  std::string last_;
  bool last_match_ = false;
  bool has_last_ = false;
};

// "Crypto", "Forex", "Commodity", "Index", "ETF", "Stock/ETF" or "Symbol".
std::string_view asset_class_of_symbol(std::string_view symbol);

std::optional<Venue> parse_venue(std::string_view name);

std::string binance_display_label(std::string_view symbol);
std::string venue_display_label(std::string_view symbol);
std::string binance_canonical_symbol(const BinanceSymbol& s);

}  // namespace korvane::market
