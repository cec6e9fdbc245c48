#include "korvane-core/feed/twelvedata/quote.h"

#include "korvane-core/kit/vendor_number.h"

#include <cmath>
#include <limits>

namespace korvane::twelvedata {
namespace {

// The vendor has sent this stamp both as a number and as a string. A string reads when it holds
// a whole number of seconds and is absent otherwise; every other value follows the rule of
// "timestamp", so an object or a number beyond the signed range fails the quote.
struct StampNumberOrText {
  static std::expected<std::optional<int64_t>, JsonError> read(const JsonValue& v, JsonSource src) {
    if (v.kind() != kit::JsonKind::String) return kit::decode<std::optional<int64_t>>(v, src);
    const auto figure = kit::decode_raw_number(v);
    // Below 2^63 in magnitude, so the conversion is exact and in range.
    if (!figure || !std::isfinite(*figure) || std::trunc(*figure) != *figure || std::fabs(*figure) >= 9.2e18)
      return std::nullopt;
    return static_cast<int64_t>(*figure);
  }
};

// The 52-week block, read the way its quote is.
struct FiftyTwoWeekField {
  static std::expected<std::optional<FiftyTwoWeek>, JsonError> read(const JsonValue& v, JsonSource, ReadMode mode) {
    return read_fifty_two_week(v, mode);
  }
};

}  // namespace
}  // namespace korvane::twelvedata

namespace td = korvane::twelvedata;

KORVANE_ROW_FIELDS(td::FiftyTwoWeek, "FiftyTwoWeek") {
  using td::RawFigure;
  // The array form ends with "range", so none of the figures before it may run out.
  v(defaulted("low"), row.low, RawFigure{}), v(defaulted("high"), row.high, RawFigure{}),
      v(defaulted("low_change"), row.low_change, RawFigure{}),
      v(defaulted("high_change"), row.high_change, RawFigure{}),
      v(defaulted("low_change_percent"), row.low_change_percent, RawFigure{}),
      v(defaulted("high_change_percent"), row.high_change_percent, RawFigure{}), v(nullable("range"), row.range);
}
KORVANE_ROW_FIELDS(td::Quote, "Quote") {
  using td::RawFigure;
  v(column("symbol"), row.symbol), v(nullable("name"), row.name), v(nullable("exchange"), row.exchange),
      v(nullable("mic_code"), row.mic_code), v(nullable("currency"), row.currency),
      v(nullable("datetime"), row.datetime), v(nullable("timestamp"), row.timestamp),
      v(defaulted("open"), row.open, RawFigure{}), v(defaulted("high"), row.high, RawFigure{}),
      v(defaulted("low"), row.low, RawFigure{}), v(defaulted("close"), row.close, RawFigure{}),
      v(defaulted("volume"), row.volume, RawFigure{}), v(defaulted("previous_close"), row.previous_close, RawFigure{}),
      v(defaulted("change"), row.change, RawFigure{}), v(defaulted("percent_change"), row.percent_change, RawFigure{}),
      v(defaulted("average_volume"), row.average_volume, RawFigure{}),
      v(nullable("is_market_open"), row.is_market_open),
      v(defaulted("fifty_two_week"), row.fifty_two_week, td::FiftyTwoWeekField{}),
      v(defaulted("extended_change"), row.extended_change, RawFigure{}),
      v(defaulted("extended_percent_change"), row.extended_percent_change, RawFigure{}),
      v(defaulted("extended_price"), row.extended_price, RawFigure{}),
      // The array form must still hold the element; the object form may leave the key out.
      v(key_optional("extended_timestamp"), row.extended_timestamp, td::StampNumberOrText{});
}

namespace korvane::twelvedata {

std::expected<std::optional<FiftyTwoWeek>, JsonError> read_fifty_two_week(const JsonValue& v, ReadMode mode) {
  if (v.is_null()) return std::optional<FiftyTwoWeek>{};
  auto w = read_vendor_record<FiftyTwoWeek>(v, mode);
  if (!w) return std::unexpected(unplaced(std::move(w.error()), mode));
  return std::optional<FiftyTwoWeek>{std::move(*w)};
}

std::expected<Quote, JsonError> read_quote(const JsonValue& v, ReadMode mode) {
  return read_vendor_record<Quote>(v, mode);
}

std::expected<Quote, JsonError> decode_quote(const JsonValue& v) { return read_quote(v, ReadMode::Buffered); }
std::expected<Quote, JsonError> decode_quote_buffered(const JsonValue& v) { return read_quote(v, ReadMode::Tree); }
std::expected<Quote, JsonError> read_quote_text(std::string_view text) { return kit::read_json_text<Quote>(text); }

std::expected<Quote, JsonError> json_decode(std::type_identity<Quote>, const JsonValue& v, JsonSource src) {
  return read_quote(v, src == JsonSource::Tree ? ReadMode::Tree : ReadMode::Text);
}
std::expected<FiftyTwoWeek, JsonError> json_decode(std::type_identity<FiftyTwoWeek>, const JsonValue& v,
                                                   JsonSource src) {
  return read_vendor_record<FiftyTwoWeek>(v, src == JsonSource::Tree ? ReadMode::Tree : ReadMode::Text);
}

}  // namespace korvane::twelvedata
