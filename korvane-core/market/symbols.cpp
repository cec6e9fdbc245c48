/*
 * Turns symbol texts typed or stored in many forms into venue instruments, and derives feed ids,
 * asset classes, instrument keys and display labels from them. The parsers for prefixed texts trim
 * and upper-case, remove a venue prefix, then split what is left into base and quote, with nullopt
 * when a stage fails. Feed and asset class run a ladder of tests from venue prefix through the
 * Binance parser down to the bare shape of the text, so the order of those tests decides ambiguous
 * texts. Answers asked for repeatedly go through per-thread memo tables, which are the shared
 * state here.
 */
#include "korvane-core/market/symbols.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>

#include <fmt/format.h>

#include "korvane-core/kit/utf8.h"

namespace korvane::market {
namespace {

using std::string_view_literals::operator""sv;

// Entries are upper case because is_coin compares bytes. Keep the array size equal to the number
// of entries: a larger size would leave empty views at the end, and is_coin would then accept an
// empty text.
constexpr std::array<std::string_view, 77> kCryptoCoins{
    "BTC",   "ETH",  "SOL",  "BNB",   "XRP",  "ADA",  "DOGE", "AVAX",  "LINK", "TON",  "DOT",  "MATIC", "UNI",
    "ATOM",  "LTC",  "BCH",  "NEAR",  "APT",  "ARB",  "OP",   "TRX",   "SHIB", "ETC",  "FIL",  "ICP",   "HBAR",
    "VET",   "AAVE", "INJ",  "RNDR",  "MKR",  "SUI",  "SEI",  "TIA",   "IMX",  "PEPE", "FTM",  "ALGO",  "AXS",
    "MANA",  "SAND", "ENJ",  "GRT",   "CRV",  "COMP", "SNX",  "1INCH", "RUNE", "DYDX", "GMX",  "JTO",   "PYTH",
    "JUP",   "WLD",  "GALA", "FLOKI", "BONK", "WIF",  "ORDI", "STRK",  "CAKE", "LDO",  "EGLD", "FLOW",  "QNT",
    "THETA", "XTZ",  "ENS",  "BAT",   "ZRX",  "YFI",  "BAL",  "REN",   "KSM",  "CHZ",  "USDC", "USDT"};

// Consulted by parse_asset_class after the coin tests, and just for texts of at most five capital
// letters, so a longer entry would have no effect.
constexpr std::array<std::string_view, 77> kEtfTickers{
    "SPY",  "VOO",  "IVV", "VTI",  "VEA",  "VWO",  "QQQ",  "QQQM", "DIA",  "IWM",  "IWB",  "MDY",  "XLK",
    "XLF",  "XLE",  "XLV", "XLY",  "XLP",  "XLI",  "XLB",  "XLRE", "XLU",  "XLC",  "AGG",  "BND",  "TLT",
    "LQD",  "HYG",  "TIP", "SHY",  "IEF",  "GLD",  "SLV",  "USO",  "UNG",  "DBA",  "DBC",  "EFA",  "EEM",
    "VEU",  "ACWI", "FXI", "EWZ",  "EWJ",  "INDA", "VXX",  "UVXY", "SQQQ", "TQQQ", "SOXL", "SOXS", "SPXS",
    "SPXL", "TZA",  "TNA", "ARKK", "ARKW", "ARKG", "ARKF", "ARKQ", "ARKX", "SMH",  "SOXX", "ICLN", "TAN",
    "JETS", "XBI",  "IBB", "GDX",  "GDXJ", "REET", "VNQ",  "SCHD", "DGRO", "VIG",  "JEPI", "JEPQ"};

// The views point at string literals, so rows can be held and copied without owning any text.
struct AggRow {
  std::string_view pair, base, quote;
};
constexpr std::array<AggRow, 10> kAggSpot{{{"BTCUSDT", "BTC", "USDT"},
                                           {"ETHUSDT", "ETH", "USDT"},
                                           {"SOLUSDT", "SOL", "USDT"},
                                           {"XRPUSDT", "XRP", "USDT"},
                                           {"BNBUSDT", "BNB", "USDT"},
                                           {"DOGEUSDT", "DOGE", "USDT"},
                                           {"ADAUSDT", "ADA", "USDT"},
                                           {"AVAXUSDT", "AVAX", "USDT"},
                                           {"LINKUSDT", "LINK", "USDT"},
                                           {"MATICUSDT", "MATIC", "USDT"}}};
// Shorter than the spot list: "AGG:BNBUSDT" parses, while "AGG-PERP:BNBUSDT" gives nullopt.
constexpr std::array<AggRow, 8> kAggPerp{{{"BTCUSDT", "BTC", "USDT"},
                                          {"ETHUSDT", "ETH", "USDT"},
                                          {"SOLUSDT", "SOL", "USDT"},
                                          {"XRPUSDT", "XRP", "USDT"},
                                          {"DOGEUSDT", "DOGE", "USDT"},
                                          {"ADAUSDT", "ADA", "USDT"},
                                          {"AVAXUSDT", "AVAX", "USDT"},
                                          {"LINKUSDT", "LINK", "USDT"}}};

// Case-sensitive linear search; "btc" is not found, so callers that accept any case must
// upper-case first.
bool is_coin(std::string_view s) {
  return std::find(kCryptoCoins.begin(), kCryptoCoins.end(), s) != kCryptoCoins.end();
}

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  for (auto p : prefixes)
    if (s.starts_with(p)) return true;
  return false;
}

// Shared shape of the untrimmed prefix tests.
bool has_prefix(std::string_view symbol, std::string_view short_prefix, std::string_view long_prefix) {
  if (symbol.empty()) return false;
  // Upper-casing lets "okx:" pass as "OKX:". Only the prefix is tested, so a text can pass here
  // and still be refused by the venue's parser.
  std::string up = kit::ascii_upper(symbol);
  return up.starts_with(short_prefix) || up.starts_with(long_prefix);
}

// Makes "BTC/USDT", "BTC-USDT" and "BTC_USDT" the same pair text. Bytes outside ASCII are dropped
// as well, so the result may be empty and callers check for that.
std::string alnum_only(std::string_view s) {
  std::string out;
  for (char c : s)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
  return out;
}

// One row of a quote table. In the tables below min_len equals the quote's own length, so a match
// leaves at least one character for the base.
struct QuoteRule {
  std::string_view quote;
  std::size_t min_len;  // the pair must be longer than this
};

// First rule whose quote ends the pair; returns the quote length or 0.
std::size_t split_quote(std::string_view pair, std::initializer_list<QuoteRule> rules) {
  // Rules are tried in the order given, so a quote that ends with another quote must come before
  // it.
  for (const auto& r : rules)
    if (pair.size() > r.min_len && pair.ends_with(r.quote)) return r.quote.size();
  return 0;
}

// What follows the prefix, already upper-cased. It may be empty: "OKX:" alone gives an empty rest,
// which the venue parsers then refuse.
struct Prefixed {
  std::string rest;
  bool perp;
};

// Trim, ASCII upper-case, then the long (perpetual) prefix before the short one.
std::optional<Prefixed> strip_venue_prefix(std::string_view symbol, std::string_view short_prefix,
                                           std::string_view long_prefix) {
  std::string_view t = kit::trim(symbol);
  if (t.empty()) return std::nullopt;
  std::string up = kit::ascii_upper(t);
  // The closing colon is part of both prefixes, so at most one of them can match:
  // "OKX-SWAP:BTC-USDT" does not start with "OKX:".
  if (up.starts_with(long_prefix)) return Prefixed{up.substr(long_prefix.size()), true};
  if (up.starts_with(short_prefix)) return Prefixed{up.substr(short_prefix.size()), false};
  return std::nullopt;
}

// Shared tail of the Bybit, BitMEX and Bitfinex parsers. There is no bare-coin fallback as in
// parse_binance_symbol: "BYBIT:BTC" has no base before its quote and gives nullopt.
std::optional<VenueSymbol> split_compact(std::string rest, bool perp, std::initializer_list<QuoteRule> rules) {
  std::string pair = alnum_only(rest);
  if (pair.empty()) return std::nullopt;
  std::size_t q = split_quote(pair, rules);
  if (q == 0) return std::nullopt;
  VenueSymbol v;
  v.base = pair.substr(0, pair.size() - q);
  v.quote = pair.substr(pair.size() - q);
  // The move has to follow the two substr calls, which still read pair.
  v.pair = std::move(pair);
  v.is_perp = perp;
  return v;
}

// Suffixes that mark a text as a Binance-style crypto pair.
bool has_crypto_quote_suffix(std::string_view s, std::size_t len) {
  // The length limits keep a bare quote from counting as a pair: "USDT" has length 4 and fails,
  // "XUSDT" passes. len is the caller's character count, not the byte size of s.
  if ((s.ends_with("USDT") || s.ends_with("USDC") || s.ends_with("BUSD")) && len > 4) return true;
  if (s.ends_with("FDUSD") && len > 5) return true;
  if (s.ends_with("TUSD") && len > 4) return true;
  if (s.ends_with("DAI") && len > 3) return true;
  // "ETHBTC" (6) passes, while "BTC" (3) fails here and is left to is_coin.
  if ((s.ends_with("BTC") || s.ends_with("ETH")) && len >= 4 && len <= 9) return true;
  return false;
}

// True for an empty text as well, since there is no character to fail the test.
bool all_upper_ascii_letters(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string base_quote(std::string_view base, std::string_view quote) { return fmt::format("{}/{}", base, quote); }

}  // namespace

bool is_agg_symbol(std::string_view symbol) { return has_prefix(kit::trim(symbol), "AGG:", "AGG-PERP:"); }
bool is_okx_symbol(std::string_view symbol) { return has_prefix(symbol, "OKX:", "OKX-SWAP:"); }
bool is_bybit_symbol(std::string_view symbol) { return has_prefix(symbol, "BYBIT:", "BYBIT-LINEAR:"); }
bool is_bitfinex_symbol(std::string_view symbol) { return has_prefix(symbol, "BITFINEX:", "BITFINEX-PERP:"); }
bool is_bitmex_symbol(std::string_view symbol) { return has_prefix(symbol, "BITMEX:", "BITMEX-PERP:"); }

// Accepts a bare coin or a pair, with or without separators, a Binance prefix or a perpetual
// suffix. For example "binance-futures:btc/usdt" loses its 16-character prefix, becomes "BTCUSDT"
// and splits into BTC and USDT with is_futures set.
std::optional<BinanceSymbol> parse_binance_symbol(std::string_view symbol) {
  std::string_view t = kit::trim(symbol);
  if (t.empty()) return std::nullopt;
  std::string s = kit::ascii_upper(t);

  bool futures = false;
  // The erase counts below are the lengths of the prefixes including the colon; a changed prefix
  // needs its count changed too.
  if (s.starts_with("BINANCE-FUTURES:") || s.starts_with("BINANCE_FUTURES:")) {
    futures = true;
    s.erase(0, 16);
  } else if (s.starts_with("BINANCEFUTURES:")) {
    futures = true;
    s.erase(0, 15);
  } else if (s.starts_with("BINANCE-SPOT:") || s.starts_with("BINANCE_SPOT:")) {
    s.erase(0, 13);
  } else if (s.starts_with("BINANCE:")) {
    s.erase(0, 8);
  } else if (s.find(':') != std::string::npos) {
    // Must stay after the Binance prefixes, which contain a colon themselves.
    return std::nullopt;  // another venue's symbol
  }

  // Has to run before alnum_only, which would drop the separator and turn "BTCUSDT.PERP" into
  // "BTCUSDTPERP", a text that ends in no known quote. The suffix sets futures even after a spot
  // prefix.
  if (s.size() >= 5 && (s.ends_with(".PERP") || s.ends_with("-PERP") || s.ends_with("_PERP"))) {
    s.resize(s.size() - 5);
    futures = true;
  }

  std::string pair = alnum_only(s);
  if (pair.empty()) return std::nullopt;

  // USD comes after BUSD, FDUSD and TUSD because it ends all three: with USD first, "BTCFDUSD"
  // would split into BTCFD and USD instead of BTC and FDUSD.
  std::size_t q = split_quote(pair, {{"USDT", 4},
                                     {"USDC", 4},
                                     {"BUSD", 4},
                                     {"FDUSD", 5},
                                     {"TUSD", 4},
                                     {"DAI", 3},
                                     {"USD", 3},
                                     {"BTC", 3},
                                     {"ETH", 3}});
  if (q > 0) {
    BinanceSymbol out;
    out.base = pair.substr(0, pair.size() - q);
    out.quote = pair.substr(pair.size() - q);
    out.pair = std::move(pair);
    out.is_futures = futures;
    return out;
  }
  // A bare coin is read as its USDT pair. "BTC" gets no quote above, since its length 3 is not
  // more than 3, and becomes BTCUSDT with base BTC.
  if (is_coin(pair)) return BinanceSymbol{fmt::format("{}USDT", pair), pair, "USDT", futures};
  return std::nullopt;
}

std::optional<VenueSymbol> parse_agg_symbol(std::string_view symbol) {
  std::string_view t = kit::trim(symbol);
  if (t.empty()) return std::nullopt;
  std::string s = kit::ascii_upper(t);
  bool perp;
  std::string_view rest;
  if (s.starts_with("AGG-PERP:")) {
    perp = true;
    // rest is a view into the local s, so s must stay unchanged until the lookup is done; the
    // result copies its texts out of the table rows.
    rest = std::string_view(s).substr(9);
  } else if (s.starts_with("AGG:")) {
    perp = false;
    rest = std::string_view(s).substr(4);
  } else {
    return std::nullopt;
  }
  // Generic because the two tables differ in length and so in type. The match is exact and no
  // separators are removed: "AGG:BTC-USDT" finds nothing.
  auto find = [&](const auto& rows) -> std::optional<VenueSymbol> {
    for (const auto& r : rows)
      if (r.pair == rest) return VenueSymbol{std::string(r.pair), std::string(r.base), std::string(r.quote), perp};
    return std::nullopt;
  };
  return perp ? find(kAggPerp) : find(kAggSpot);
}

// Unlike the compact venues, OKX texts keep their dash, and the dash rather than a quote table
// separates base from quote.
std::optional<VenueSymbol> parse_okx_symbol(std::string_view symbol) {
  auto p = strip_venue_prefix(symbol, "OKX:", "OKX-SWAP:");
  if (!p) return std::nullopt;
  std::string rest = std::move(p->rest);
  bool perp = p->perp;
  // The suffix marks a perpetual even under the plain "OKX:" prefix. It is removed first so that
  // it does not end up in the quote.
  if (rest.size() > 4 && rest.ends_with("-SWAP")) {
    rest.resize(rest.size() - 5);
    perp = true;
  }
  auto dash = rest.find('-');
  // Refuses a missing dash and an empty base or quote: "BTCUSDT", "-USDT" and "BTC-" all give
  // nullopt.
  if (dash == std::string::npos || dash == 0 || dash + 1 == rest.size()) return std::nullopt;
  VenueSymbol v;
  v.base = rest.substr(0, dash);
  v.quote = rest.substr(dash + 1);
  // Rebuilt from the parts, so "OKX-SWAP:BTC-USDT" and "OKX:BTC-USDT-SWAP" both give the pair
  // "BTC-USDT-SWAP".
  v.pair = fmt::format("{}-{}{}", v.base, v.quote, perp ? "-SWAP" : "");
  v.is_perp = perp;
  return v;
}

std::optional<VenueSymbol> parse_bybit_symbol(std::string_view symbol) {
  auto p = strip_venue_prefix(symbol, "BYBIT:", "BYBIT-LINEAR:");
  if (!p) return std::nullopt;
  return split_compact(std::move(p->rest), p->perp, {{"USDT", 4}, {"USDC", 4}, {"BTC", 3}, {"ETH", 3}, {"USD", 3}});
}

std::optional<VenueSymbol> parse_bitmex_symbol(std::string_view symbol) {
  auto p = strip_venue_prefix(symbol, "BITMEX:", "BITMEX-PERP:");
  if (!p) return std::nullopt;
  auto v = split_compact(std::move(p->rest), p->perp, {{"USDT", 4}, {"USD", 3}, {"USDC", 4}, {"EUR", 3}});
  if (!v) return std::nullopt;
  // XBT is renamed to BTC, and pair is rebuilt to stay equal to base plus quote: "BITMEX:XBTUSD"
  // gives BTC, USD and "BTCUSD".
  if (v->base == "XBT") {
    v->base = "BTC";
    v->pair = v->base + v->quote;
  }
  return v;
}

std::optional<VenueSymbol> parse_bitfinex_symbol(std::string_view symbol) {
  auto p = strip_venue_prefix(symbol, "BITFINEX:", "BITFINEX-PERP:");
  if (!p) return std::nullopt;
  // A colon inside the rest is dropped with the other separators, so "BITFINEX:DOGE:USD" becomes
  // DOGEUSD and splits into DOGE and USD.
  return split_compact(
      std::move(p->rest), p->perp,
      {{"USD", 3}, {"UST", 3}, {"USDC", 4}, {"BTC", 3}, {"ETH", 3}, {"EUR", 3}, {"GBP", 3}, {"JPY", 3}});
}

// Takes an entry without a venue prefix and does not trim it. "BTCF0:USTF0" gives base BTC, quote
// UST, pair "BTCUST" and a perpetual, even when is_perp is false.
std::optional<VenueSymbol> parse_bitfinex_pair(std::string_view entry, bool is_perp) {
  std::string s = kit::ascii_upper(entry);
  auto colon = s.find(':');
  if (colon != std::string::npos) {
    // The colon only separates long names ("DOGE:USD" is spot); the "F0" marks make a perpetual.
    bool derivative = false;
    // Takes its part by value to shorten it, and records through the captured flag that a mark was
    // found on either side.
    auto strip_f0 = [&derivative](std::string part) {
      while (part.ends_with("F0")) {
        part.resize(part.size() - 2);
        derivative = true;
      }
      return part;
    };
    std::string base = strip_f0(s.substr(0, colon));
    // A colon at the very end is fine for substr, which then returns an empty quote that the next
    // check refuses.
    std::string quote = strip_f0(s.substr(colon + 1));
    if (base.empty() || quote.empty()) return std::nullopt;
    return VenueSymbol{base + quote, base, quote, is_perp || derivative};
  }
  if (s.size() < 4) return std::nullopt;
  std::size_t q =
      split_quote(s, {{"USD", 3}, {"UST", 3}, {"USDC", 4}, {"EUR", 3}, {"GBP", 3}, {"JPY", 3}, {"BTC", 3}, {"ETH", 3}});
  if (q == 0) return std::nullopt;
  VenueSymbol v;
  v.base = s.substr(0, s.size() - q);
  v.quote = s.substr(s.size() - q);
  v.pair = std::move(s);
  v.is_perp = is_perp;
  return v;
}

bool quote_outside_main_set(std::string_view quote) {
  for (auto q : {"BTC"sv, "ETH"sv, "USD"sv, "USDT"sv, "USDC"sv})
    if (quote == q) return false;
  return true;
}

std::vector<VenueSymbol> agg_instrument_catalog() {
  std::vector<VenueSymbol> out;
  out.reserve(kAggSpot.size() + kAggPerp.size());
  // tick_size is not given and stays 0 for these rows.
  for (const auto& r : kAggSpot) out.push_back({std::string(r.pair), std::string(r.base), std::string(r.quote), false});
  for (const auto& r : kAggPerp) out.push_back({std::string(r.pair), std::string(r.base), std::string(r.quote), true});
  return out;
}

namespace {

// Order matters: prefixes first, then the Binance parser, so that "BTC" or "BTC/USDT" is not taken
// for a ticker or a slash pair of the other feed. The views returned refer to literals, so a memo
// can keep them after the text is gone.
std::optional<std::string_view> parse_default_feed_id(std::string_view s) {
  if (is_agg_symbol(s)) return "agg"sv;
  if (is_okx_symbol(s)) return "okx"sv;
  if (is_bybit_symbol(s)) return "bybit"sv;
  if (is_bitfinex_symbol(s)) return "bitfinex"sv;
  if (is_bitmex_symbol(s)) return "bitmex"sv;
  if (parse_binance_symbol(s)) return "binance"sv;
  // Reached by slash texts in which the Binance parser found no quote or coin, such as "USD/JPY".
  if (s.find('/') != std::string_view::npos) return "twelvedata"sv;
  // An empty text has to leave here: front() needs a character, and the all-letters test below
  // holds for an empty text.
  if (s.empty()) return std::nullopt;
  if (s.front() == '$') return "twelvedata"sv;
  if (has_crypto_quote_suffix(s, kit::char_count(s))) return "binance"sv;
  if (is_coin(s)) return "binance"sv;
  // The text is tested as typed: "AAPL" matches, "aapl" does not.
  if (s.size() <= 5 && all_upper_ascii_letters(s)) return "twelvedata"sv;
  return std::nullopt;
}

// is_transparent, together with equal_to<>, lets the memo be searched with a string_view without
// building a std::string for each lookup.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Frames ask the same few dozen symbol texts again and again, and a parse costs far more than a
// lookup. For answers that are a pure function of the text, a memo answers exactly as the parse
// does; it is per thread (no lock), one for each parse, and starts over when full.
template <auto parse>
const auto& kept_by_text(std::string_view text) {
  using Answer = decltype(parse(text));
  // Each instantiation has its own table on each thread. The returned reference survives later
  // insertions but not the clear below, so a caller should copy or use it before asking the same
  // memo again.
  thread_local std::unordered_map<std::string, Answer, TextHash, std::equal_to<>> memo;
  if (auto it = memo.find(text); it != memo.end()) return it->second;
  // Clearing comes before the insertion, so the entry whose reference is returned is never the one
  // thrown away. Refusals (nullopt) are kept like other answers.
  if (memo.size() >= 1024) memo.clear();
  return memo.emplace(std::string(text), parse(text)).first->second;
}

}  // namespace

std::optional<std::string_view> default_feed_id_for_symbol(std::string_view s) {
  return kept_by_text<parse_default_feed_id>(s);
}

std::string instrument_of_symbol(std::string_view symbol) {
  // The second test is needed because a text can get the Binance feed by its ending alone while
  // the parser declines it; such a text is returned as written.
  if (default_feed_id_for_symbol(symbol) == std::optional<std::string_view>("binance"))
    if (auto b = parse_binance_symbol(symbol)) return b->is_futures ? binance_canonical_symbol(*b) : b->pair;
  return std::string(symbol);
}

bool same_instrument(std::string_view a, std::string_view b) {
  // Case is ignored because texts of other venues keep the case they were typed in: "okx:btc-usdt"
  // and "OKX:BTC-USDT" match.
  return kit::ascii_iequals(instrument_of_symbol(a), instrument_of_symbol(b));
}

std::string instrument_key(std::string_view symbol) { return kit::ascii_upper(instrument_of_symbol(symbol)); }

namespace {

// Each frame asks the key of the same order and position symbols once per chart.
const std::string& memo_instrument_key(std::string_view symbol) { return kept_by_text<instrument_key>(symbol); }

}  // namespace

// Copies the key out of the memo, so a later clear of that table does not affect the matcher.
SameInstrument::SameInstrument(std::string_view symbol) : symbol_(symbol), instrument_(memo_instrument_key(symbol)) {}

// Updates the remembered text and result as it runs, so one matcher must not be called from
// several threads at once.
bool SameInstrument::operator()(std::string_view other) {
  if (other == symbol_) return true;
  // has_last_ tells a last_ that was not set yet from a remembered empty text.
  if (!has_last_ || other != last_) {
    last_.assign(other);
    last_match_ = memo_instrument_key(other) == instrument_;
    has_last_ = true;
  }
  return last_match_;
}

namespace {

std::string_view parse_asset_class(std::string_view symbol) {
  // The whole text is upper-cased first, so unlike the feed choice "aapl" is classed like "AAPL".
  const std::string s = kit::to_upper(symbol);
  if (is_okx_symbol(s) || is_bybit_symbol(s) || is_bitfinex_symbol(s) || is_bitmex_symbol(s) || is_agg_symbol(s))
    return "Crypto";
  if (parse_binance_symbol(s)) return "Crypto";
  if (s.find('/') != std::string::npos) {
    // Tested on the start of the text: "XAU/EUR" is a commodity, "USD/JPY" falls through to forex.
    if (starts_with_any(s, {"XAU", "XAG", "XPT", "XPD", "WTI", "BRENT", "NATGAS"})) return "Commodity";
    return "Forex";
  }
  if (s.starts_with('$')) return "Index";
  const std::size_t len = kit::char_count(s);
  if (has_crypto_quote_suffix(s, len)) return "Crypto";
  if (is_coin(s)) return "Crypto";
  // Anything longer than five characters, or with a digit or punctuation left in it, gets the
  // neutral class before the ETF list is searched.
  if (len > 5 || !all_upper_ascii_letters(s)) return "Symbol";
  if (std::find(kEtfTickers.begin(), kEtfTickers.end(), s) != kEtfTickers.end()) return "ETF";
  return "Stock/ETF";
}

}  // namespace

std::string_view asset_class_of_symbol(std::string_view symbol) { return kept_by_text<parse_asset_class>(symbol); }

// nullopt means a blank name; a name that is not listed gives Venue::Other. The whole name must
// match, so "okx-swap" is Other.
std::optional<Venue> parse_venue(std::string_view name) {
  std::string_view t = kit::trim(name);
  if (t.empty()) return std::nullopt;
  std::string s = kit::ascii_lower(t);
  if (s == "binance") return Venue::Binance;
  if (s == "bybit") return Venue::Bybit;
  if (s == "okx") return Venue::Okx;
  if (s == "bitfinex") return Venue::Bitfinex;
  if (s == "bitmex") return Venue::Bitmex;
  return Venue::Other;
}

std::string binance_display_label(std::string_view symbol) {
  auto b = parse_binance_symbol(symbol);
  // A text that does not parse is shown trimmed but otherwise as written, so the label is empty
  // only for a blank text.
  if (!b) return std::string(kit::trim(symbol));
  return fmt::format("{} \u00B7 {}", base_quote(b->base, b->quote), b->is_futures ? "Binance Futures" : "Binance Spot");
}

namespace {

// A parser with its two label endings. Binance has no row because its parser returns a different
// type.
struct VenueParse {
  std::optional<VenueSymbol> (*parse)(std::string_view);
  std::string_view spot_label;
  std::string_view perp_label;
};

constexpr std::array<VenueParse, 5> kVenueParsers{{
    {parse_agg_symbol, "Aggregated Spot", "Aggregated Perpetual"},
    {parse_okx_symbol, "OKX Spot", "OKX Perpetual"},
    {parse_bybit_symbol, "Bybit Spot", "Bybit Perpetual"},
    {parse_bitfinex_symbol, "Bitfinex Spot", "Bitfinex Perpetual"},
    {parse_bitmex_symbol, "BitMEX Spot", "BitMEX Perpetual"},
}};

}  // namespace

std::string venue_display_label(std::string_view symbol) {
  for (const auto& v : kVenueParsers) {
    if (auto p = v.parse(symbol))
      return fmt::format("{} \u00B7 {}", base_quote(p->base, p->quote), p->is_perp ? v.perp_label : v.spot_label);
  }
  // The Binance label comes last because it returns some text for any input. "OKX-SWAP:BTC-USDT"
  // is labelled from the table as BTC/USDT, OKX Perpetual; "OKX:BTCUSDT", refused by both parsers,
  // is shown as written.
  return binance_display_label(symbol);
}

std::string binance_canonical_symbol(const BinanceSymbol& s) {
  // parse_binance_symbol reads this text back to the same pair and the same futures flag.
  return fmt::format("{}{}", s.is_futures ? "BINANCE-FUTURES:" : "BINANCE:", s.pair);
}

int step_decimals(double step) {
  // Written as a negated comparison so that NaN is caught too.
  if (!(step > 0.0) || !std::isfinite(step)) return 0;
  // Finds the smallest power of ten that makes the step whole: 0.25 gives 0.25, then 2.5, then 25,
  // so 2. The tolerance is relative to the scaled step and absorbs binary rounding, as in 0.07 *
  // 100, which is not exactly 7.
  for (int k = 0; k < 10; ++k) {
    const double scaled = step * std::pow(10.0, k);
    // A step below one at this scale (1e-8 at k = 0) is no whole number of it, however close to 0.
    if (scaled >= 0.5 && std::fabs(scaled - std::round(scaled)) <= 1e-6 * scaled) return k;
  }
  return 10;
}

std::string format_price_for_step(double price, int decimals, std::optional<double> step) {
  // The step can raise the decimals but not lower them: 4 decimals with a step of 0.5 stay 4. The
  // clamp also turns a negative count into 0, which the format call needs as its precision.
  const int d = std::clamp(step ? std::max(decimals, step_decimals(*step)) : decimals, 0, 10);
  return fmt::format("{:.{}f}", price, d);
}

}  // namespace korvane::market
