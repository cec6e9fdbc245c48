/*
 * Fetches the exchange's instrument list for spot or futures and reduces it to the listings that
 * currently trade. The body is first decoded into private records through the field mappings
 * below, then filtered and moved into BinanceInstrument values. A body that doesn't decode fails
 * as a whole, but an unusable price filter only costs its instrument the tick size.
 */
#include "korvane-core/feed/binance_exchange_info.h"

#include "korvane-core/net/runtime.h"

#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/prefetch.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/row_codecs.h"
#include "korvane-core/kit/utf8.h"

#include <fmt/format.h>

#include <optional>

namespace korvane::feed {

namespace {

// One record of the "symbols" array; tick_size is not a plain field but is worked out from the
// "filters" array.
struct Sym {
  std::string symbol, base_asset, quote_asset, status;
  std::optional<std::string> contract_type;
  double tick_size = 0;
};

// Takes the first entry whose filterType is PRICE_FILTER and ignores the others. Absent filters,
// or a value that isn't an array, give 0.
double price_filter_tick(const kit::JsonValue* filters) {
  if (filters == nullptr || !filters->is_array()) return 0;
  for (const auto& f : filters->items())
    if (f.is_object() && kit::get_opt_string(f, "filterType") == "PRICE_FILTER")
      return decode_tick_size(f.find("tickSize"));
  return 0;
}

// The tick size of the symbol's price filter; 0 without one.
struct PriceFilterTick {
  // Never returns an error, which is what keeps odd filters from failing the complete list.
  static std::expected<double, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource) {
    return price_filter_tick(&v);
  }
};

struct Info {
  std::vector<Sym> symbols;
};

}  // namespace
}  // namespace korvane::feed

// The mapping stands outside korvane::feed, so the record types and the reader need their full
// names. contractType is nullable and lands in an optional, which the futures filter later tests.
KORVANE_ROW_FIELDS(korvane::feed::Sym, "Sym") {
  v(column("symbol"), row.symbol), v(column("baseAsset"), row.base_asset), v(column("quoteAsset"), row.quote_asset),
      v(column("status"), row.status), v(nullable("contractType"), row.contract_type),
      v(defaulted("filters"), row.tick_size, korvane::feed::PriceFilterTick{});
}
KORVANE_ROW_FIELDS(korvane::feed::Info, "Info") { v(column("symbols"), row.symbols); }

namespace korvane::feed {
namespace {

// The type_identity argument tells this overload from the Info one, as their other parameters are
// the same.
std::expected<Sym, kit::JsonError> json_decode(std::type_identity<Sym>, const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_record<Sym>(v, src);
}
std::expected<Info, kit::JsonError> json_decode(std::type_identity<Info>, const kit::JsonValue& v,
                                                kit::JsonSource src) {
  return kit::read_record<Info>(v, src);
}

// Supplies both the exchange's own path and the relay's path; binance_request_target turns them
// into the one target that is fetched. The relay path names the market, since it serves spot and
// futures alike.
net::Task<std::expected<std::vector<BinanceInstrument>, std::string>> info_coro(bool is_futures) {
  market::BinanceSymbol s;
  s.is_futures = is_futures;
  auto relay = fmt::format("/v1/exchange_info?market={}", binance_market(s));
  auto op = binance_get(binance_request_target(s, "/exchangeInfo", relay));
  auto body = co_await std::move(op);
  if (!body) co_return std::unexpected(std::move(body.error()));
  co_return decode_exchange_info(*body, is_futures);
}

}  // namespace

std::expected<std::vector<BinanceInstrument>, std::string> decode_exchange_info(std::string_view body,
                                                                                bool is_futures) {
  auto info = kit::read_json_text<Info>(body);
  if (!info) return std::unexpected(fmt::format("error decoding response body: {}", info.error().to_string()));
  std::vector<BinanceInstrument> out;
  for (auto& s : info->symbols) {
    if (s.status != "TRADING") continue;
    // A futures record without a contract type is kept; only a type other than PERPETUAL, in any
    // letter case, removes it. Spot records skip this test.
    if (is_futures && s.contract_type && kit::ascii_upper(*s.contract_type) != "PERPETUAL") continue;
    out.push_back({std::move(s.symbol), std::move(s.base_asset), std::move(s.quote_asset), is_futures, s.tick_size});
  }
  return out;
}

net::Task<std::expected<std::vector<BinanceInstrument>, std::string>> binance_exchange_info(bool is_futures) {
  return info_coro(is_futures);
}

}  // namespace korvane::feed
