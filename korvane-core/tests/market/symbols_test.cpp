/*
 * Checks how loosely typed symbol text becomes a venue instrument, and what is then concluded from
 * it: default feed, asset class, display label and whether two texts mean the same instrument.
 * Tables pair a text with its expected answer, an empty optional standing for a refusal. Later
 * tests ask the same functions over and over, since some answers are remembered between calls and
 * an earlier question must not colour a later one.
 */
#include "korvane-core/market/symbols.h"

#include <gtest/gtest.h>
#include <string>

namespace korvane::market {
namespace {

// Text without a quote may be completed with USDT, so btc becomes BTCUSDT, yet BTCEUR is refused.
// A quote has to leave a base before it: ETHTUSD splits as ETH and TUSD, not ETHT and USD, while
// FDUSD cannot be all quote and splits as FD and USD. A PERP suffix marks a future even after the
// BINANCE_SPOT prefix.
TEST(Symbols, ParseBinance) {
  struct Case {
    const char* text;
    std::optional<BinanceSymbol> want;
  };
  const Case cases[] = {
      {"btc", BinanceSymbol{"BTCUSDT", "BTC", "USDT", false}},
      {"  bnbfdusd ", BinanceSymbol{"BNBFDUSD", "BNB", "FDUSD", false}},
      {"FDUSD", BinanceSymbol{"FDUSD", "FD", "USD", false}},
      {"USDT", BinanceSymbol{"USDTUSDT", "USDT", "USDT", false}},
      {"DOGE", BinanceSymbol{"DOGEUSDT", "DOGE", "USDT", false}},
      {"1INCH", BinanceSymbol{"1INCHUSDT", "1INCH", "USDT", false}},
      {"BTC/USDT", BinanceSymbol{"BTCUSDT", "BTC", "USDT", false}},
      {"BINANCE-FUTURES:eth", BinanceSymbol{"ETHUSDT", "ETH", "USDT", true}},
      {"binancefutures:ethbtc", BinanceSymbol{"ETHBTC", "ETH", "BTC", true}},
      {"SOLUSDT_PERP", BinanceSymbol{"SOLUSDT", "SOL", "USDT", true}},
      {"BINANCE_SPOT:BTCUSDT.PERP", BinanceSymbol{"BTCUSDT", "BTC", "USDT", true}},
      {"BINANCE:ethtusd", BinanceSymbol{"ETHTUSD", "ETH", "TUSD", false}},
      {"-PERP", std::nullopt},
      {"BINANCE:", std::nullopt},
      {"BTCEUR", std::nullopt},
      {"OKX:BTC-USDT", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_binance_symbol(c.text), c.want);
  }
}

// The OKX and Bybit parsers add no missing quote: OKX:BTC and BYBIT:BTC are refused. OKX text
// splits at its first hyphen, so A-B-C has base A and quote B-C, and both ways of writing a swap
// end in the same ETH-USDT-SWAP. BitMEX XBT becomes BTC in the symbol as well as the base.
TEST(Symbols, VenueParsers) {
  using P = std::optional<VenueSymbol> (*)(std::string_view);
  struct Case {
    P parse;
    const char* text;
    std::optional<VenueSymbol> want;
  };
  const Case cases[] = {
      {parse_okx_symbol, " okx:eth-usdt ", VenueSymbol{"ETH-USDT", "ETH", "USDT", false}},
      {parse_okx_symbol, "OKX-SWAP:ETH-USDT", VenueSymbol{"ETH-USDT-SWAP", "ETH", "USDT", true}},
      {parse_okx_symbol, "OKX:ETH-USDT-SWAP", VenueSymbol{"ETH-USDT-SWAP", "ETH", "USDT", true}},
      {parse_okx_symbol, "OKX:A-B-C", VenueSymbol{"A-B-C", "A", "B-C", false}},
      {parse_okx_symbol, "OKX:BTC", std::nullopt},
      {parse_okx_symbol, "OKX:-USDT", std::nullopt},
      {parse_okx_symbol, "OKX:BTC-", std::nullopt},
      {parse_bybit_symbol, "BYBIT-LINEAR:BTC/USDT", VenueSymbol{"BTCUSDT", "BTC", "USDT", true}},
      {parse_bybit_symbol, "BYBIT:ETHBTC", VenueSymbol{"ETHBTC", "ETH", "BTC", false}},
      {parse_bybit_symbol, "BYBIT:USDT", std::nullopt},
      {parse_bybit_symbol, "BYBIT:BTC", std::nullopt},
      {parse_bybit_symbol, "BYBIT:BTC-PERP", std::nullopt},
      {parse_bitmex_symbol, "BITMEX:XBTUSD", VenueSymbol{"BTCUSD", "BTC", "USD", false}},
      {parse_bitmex_symbol, "BITMEX-PERP:xbtusdt", VenueSymbol{"BTCUSDT", "BTC", "USDT", true}},
      {parse_bitmex_symbol, "BITMEX:ETHUSD", VenueSymbol{"ETHUSD", "ETH", "USD", false}},
      {parse_bitfinex_symbol, "BITFINEX-PERP:BTCUST", VenueSymbol{"BTCUST", "BTC", "UST", true}},
      {parse_bitfinex_symbol, "bitfinex:ethgbp", VenueSymbol{"ETHGBP", "ETH", "GBP", false}},
      {parse_bitfinex_symbol, "BITFINEX:BTCXYZ", std::nullopt},
      {parse_agg_symbol, "agg:ethusdt", VenueSymbol{"ETHUSDT", "ETH", "USDT", false}},
      {parse_agg_symbol, "  AGG:SOLUSDT ", VenueSymbol{"SOLUSDT", "SOL", "USDT", false}},
      {parse_agg_symbol, "AGG-PERP:LINKUSDT", VenueSymbol{"LINKUSDT", "LINK", "USDT", true}},
      {parse_agg_symbol, "AGG-PERP:BNBUSDT", std::nullopt},
      {parse_agg_symbol, "AGG:BTC-USDT", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.parse(c.text), c.want);
  }
}

TEST(Symbols, BitfinexPairsAndQuoteSet) {
  // A colon pair of the spot list is spot; the futures list and "F0" names are perpetual.
  EXPECT_EQ(parse_bitfinex_pair("DUSK:USD", false), (VenueSymbol{"DUSKUSD", "DUSK", "USD", false}));
  EXPECT_EQ(parse_bitfinex_pair("1INCH:USD", false), (VenueSymbol{"1INCHUSD", "1INCH", "USD", false}));
  EXPECT_EQ(parse_bitfinex_pair("DOGE:USD", true), (VenueSymbol{"DOGEUSD", "DOGE", "USD", true}));
  // The F0 marker outweighs the false argument and is cut from both halves, leaving BTC and UST.
  EXPECT_EQ(parse_bitfinex_pair("BTCF0:USTF0", false), (VenueSymbol{"BTCUST", "BTC", "UST", true}));
  EXPECT_EQ(parse_bitfinex_pair("BTCUST", true), (VenueSymbol{"BTCUST", "BTC", "UST", true}));
  // A leading t is upper-cased and kept in the base, so this does not yield BTCUSD.
  EXPECT_EQ(parse_bitfinex_pair("tBTCUSD", false), (VenueSymbol{"TBTCUSD", "TBTC", "USD", false}));
  EXPECT_FALSE(parse_bitfinex_pair("USD", false));
  EXPECT_FALSE(parse_bitfinex_pair("F0:USD", false));
  EXPECT_FALSE(quote_outside_main_set("USDT"));
  // The check is case-sensitive: a quote must be upper-cased first, or usdt counts as outside the
  // set.
  EXPECT_TRUE(quote_outside_main_set("usdt"));
  EXPECT_TRUE(quote_outside_main_set("EUR"));
}

// A prefix check and its parser can disagree: parse_okx_symbol accepts the same padded text that
// is_okx_symbol turns down here. The colon is required, but nothing need follow it, as bitmex:
// shows.
TEST(Symbols, PrefixTests) {
  EXPECT_FALSE(is_bitfinex_symbol(" BITFINEX:BTCUSD"));
  EXPECT_TRUE(is_agg_symbol(" agg:BTCUSDT"));
  EXPECT_FALSE(is_okx_symbol(" okx:eth-usdt "));
  EXPECT_FALSE(is_bybit_symbol("BYBIT-LINEAR"));
  EXPECT_TRUE(is_bitmex_symbol("bitmex:"));
  EXPECT_FALSE(is_okx_symbol(""));
}

// Feed and class are separate answers, and neither can be derived from the other: empty text has
// no feed yet is classed Stock/ETF. The BYBIT prefix settles both without a valid pair behind it,
// whereas the unknown prefix FOO still lets BTCUSDT reach binance.
TEST(Symbols, DefaultFeedAndAssetClass) {
  struct Case {
    const char* text;
    std::optional<std::string_view> feed;
    std::string_view asset;
  };
  const Case cases[] = {
      {"BTC", "binance", "Crypto"},
      {"AAPL", "twelvedata", "Stock/ETF"},
      {"BRK.B", std::nullopt, "Symbol"},
      {"EUR/USD", "binance", "Crypto"},
      {"EUR/JPY", "twelvedata", "Forex"},
      {"$SPX", "twelvedata", "Index"},
      {"ABCDEF", std::nullopt, "Symbol"},
      {"BYBIT:whatever", "bybit", "Crypto"},
      {"FOO:BTCUSDT", "binance", "Crypto"},
      {"XAG/EUR", "twelvedata", "Commodity"},
      {"NATGAS/EUR", "twelvedata", "Commodity"},
      {"XAU/USD", "binance", "Crypto"},
      {"QQQ", "twelvedata", "ETF"},
      {"MSFT", "twelvedata", "Stock/ETF"},
      {"AGG:BTCUSDT", "agg", "Crypto"},
      {"OKX-SWAP:BTC-USDT", "okx", "Crypto"},
      {"", std::nullopt, "Stock/ETF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(default_feed_id_for_symbol(c.text), c.feed);
    EXPECT_EQ(asset_class_of_symbol(c.text), c.asset);
  }
  EXPECT_EQ(asset_class_of_symbol("eth"), "Crypto");
  // The class and the feed are kept per text: asked again, from one reused buffer, and past the
  // point where the kept answers start over, each text still gets its own.
  std::string buffer;
  // The loop above already asked for these texts, so even pass 0 is a repeat. It also asks for the
  // class before the feed, reversing that loop's order.
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& c : cases) {
      // Assigning into one string can put different texts at the same address, so an answer
      // remembered by pointer or by a view of this buffer would come out wrong.
      buffer = c.text;
      EXPECT_EQ(asset_class_of_symbol(buffer), c.asset) << c.text << " pass " << pass;
      EXPECT_EQ(default_feed_id_for_symbol(buffer), c.feed) << c.text << " pass " << pass;
    }
    for (int i = 0; i < 700; ++i) {
      const std::string pair = "X" + std::to_string(i) + "/JPY";
      EXPECT_EQ(asset_class_of_symbol(pair), "Forex");
      EXPECT_EQ(default_feed_id_for_symbol(pair), "twelvedata");
    }
  }
}

// The matcher remembers the last text it parsed: runs, switches and returns must all answer afresh.
TEST(Symbols, SameInstrumentOverARun) {
  struct Case {
    const char* other;
    bool same;
  };
  // The order of rows is part of the test: repeated matches, a switch to repeated mismatches, then
  // other spellings of the first instrument. Sorting or deduplicating them would lose those
  // transitions.
  const Case btc[] = {{"BTCUSDT", true},
                      {"BTCUSDT", true},
                      {"ETHUSDT", false},
                      {"ETHUSDT", false},
                      {"BINANCE:BTCUSDT", true},
                      {"btcusdt", true},
                      {"BINANCE-FUTURES:BTCUSDT", false},
                      {"BTC", true},
                      {"ETHUSDT", false},
                      {"BTCUSDT", true}};
  // One matcher serves all the rows; building it inside the loop would discard what it remembers
  // between calls.
  SameInstrument same("BTC");
  for (const auto& c : btc) {
    SCOPED_TRACE(c.other);
    EXPECT_EQ(same(c.other), c.same);
    EXPECT_EQ(same_instrument(c.other, "BTC"), c.same);
  }
  SameInstrument futures("BINANCE-FUTURES:BTCUSDT");
  EXPECT_FALSE(futures("BTCUSDT"));
  EXPECT_TRUE(futures("binance-futures:btcusdt"));
  // The same question as two lines up: the match in between must not stick.
  EXPECT_FALSE(futures("BTCUSDT"));
  // More texts than the thread's memo holds: those asked before it started over still answer.
  SameInstrument sym5("sym5usdt");
  // The first 1500 texts are distinct, then SYM0USDT to SYM599USDT come round again, so a match is
  // due at i = 5 and i = 1505.
  for (int i = 0; i < 2100; ++i) {
    const std::string text = "SYM" + std::to_string(i % 1500) + "USDT";
    SCOPED_TRACE(text);
    ASSERT_EQ(sym5(text), i % 1500 == 5);
  }
  EXPECT_TRUE(SameInstrument("BINANCE:SYM5USDT")("sym5usdt"));
}

TEST(Symbols, VenueNames) {
  EXPECT_FALSE(parse_venue(""));
  EXPECT_FALSE(parse_venue("   "));
  // An unknown name is still a venue, Other; blank text gives no venue at all.
  EXPECT_EQ(parse_venue("Kraken"), Venue::Other);
  EXPECT_EQ(parse_venue(" BINANCE "), Venue::Binance);
  EXPECT_EQ(parse_venue("okx"), Venue::Okx);
}

TEST(Symbols, Labels) {
  EXPECT_EQ(venue_display_label("btcusdt"), "BTC/USDT \u00B7 Binance Spot");
  EXPECT_EQ(venue_display_label("OKX-SWAP:ETH-USDT"), "ETH/USDT \u00B7 OKX Perpetual");
  EXPECT_EQ(venue_display_label("AGG:BTCUSDT"), "BTC/USDT \u00B7 Aggregated Spot");
  EXPECT_EQ(venue_display_label("BITMEX:XBTUSD"), "BTC/USD \u00B7 BitMEX Spot");
  EXPECT_EQ(venue_display_label("BINANCE-FUTURES:ETHUSDT"), "ETH/USDT \u00B7 Binance Futures");
  // Text that yields no instrument label falls back to itself, trimmed.
  EXPECT_EQ(venue_display_label(" AAPL "), "AAPL");
  EXPECT_EQ(binance_canonical_symbol({"BTCUSDT", "BTC", "USDT", false}), "BINANCE:BTCUSDT");
  EXPECT_EQ(binance_canonical_symbol({"BTCUSDT", "BTC", "USDT", true}), "BINANCE-FUTURES:BTCUSDT");

  auto cat = agg_instrument_catalog();
  // Fatal on purpose: front() and back() below are undefined on an empty catalogue.
  ASSERT_EQ(cat.size(), 18u);
  EXPECT_EQ(cat.front(), (VenueSymbol{"BTCUSDT", "BTC", "USDT", false}));
  EXPECT_EQ(cat.back(), (VenueSymbol{"LINKUSDT", "LINK", "USDT", true}));
}

}  // namespace
}  // namespace korvane::market
