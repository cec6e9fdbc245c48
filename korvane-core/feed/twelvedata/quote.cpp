#include "korvane-core/feed/twelvedata/quote.h"

#include "korvane-core/kit/vendor_number.h"

#include <cmath>
#include <limits>

namespace korvane::twelvedata {
namespace {

std::expected<FiftyTwoWeek, JsonError> read_ftw_record(const JsonValue& v, ReadMode mode) {
  kit::RecordReader r(v, source_of(mode), "FiftyTwoWeek", kFiftyTwoWeekKeys.size());
  FiftyTwoWeek w;
  w.low = raw(r, "low");
  w.high = raw(r, "high");
  w.low_change = raw(r, "low_change");
  w.high_change = raw(r, "high_change");
  w.low_change_percent = raw(r, "low_change_percent");
  w.high_change_percent = raw(r, "high_change_percent");
  // The array form ends with "range", so none of the figures before it may run out.
  w.range = text(r, "range");
  if (auto ok = finish_record(r, v, mode, kFiftyTwoWeekKeys.size()); !ok) return std::unexpected(ok.error());
  return w;
}

// The vendor has sent this stamp both as a number and as a string. A string reads when it holds
// a whole number of seconds and is absent otherwise; every other value follows the rule of
// "timestamp", so an object or a number beyond the signed range fails the quote.
std::expected<std::optional<int64_t>, JsonError> stamp_number_or_text(const JsonValue& v, JsonSource src) {
  if (v.kind() != kit::JsonKind::String) return kit::decode<std::optional<int64_t>>(v, src);
  const auto figure = kit::decode_raw_number(v);
  // Below 2^63 in magnitude, so the conversion is exact and in range.
  if (!figure || !std::isfinite(*figure) || std::trunc(*figure) != *figure || std::fabs(*figure) >= 9.2e18)
    return std::nullopt;
  return static_cast<int64_t>(*figure);
}

}  // namespace

size_t quote_field_index(std::string_view key) { return field_index(kQuoteKeys, key); }
size_t quote_field_index_bytes(std::span<const uint8_t> key) { return field_index_bytes(kQuoteKeys, key); }
size_t fifty_two_week_field_index(std::string_view key) { return field_index(kFiftyTwoWeekKeys, key); }

std::expected<std::optional<FiftyTwoWeek>, JsonError> read_fifty_two_week(const JsonValue& v, ReadMode mode) {
  if (v.is_null()) return std::optional<FiftyTwoWeek>{};
  auto w = read_ftw_record(v, mode);
  if (!w) return std::unexpected(unplaced(std::move(w.error()), mode));
  return std::optional<FiftyTwoWeek>{std::move(*w)};
}

std::expected<std::optional<FiftyTwoWeek>, JsonError> read_fifty_two_week_buffered(const JsonValue& v) {
  return read_fifty_two_week(v, ReadMode::Tree);
}

std::expected<Quote, JsonError> read_quote(const JsonValue& v, ReadMode mode) {
  kit::RecordReader r(v, source_of(mode), "Quote", kQuoteKeys.size());
  Quote q;
  q.symbol = r.field<std::string>("symbol");
  q.name = text(r, "name");
  q.exchange = text(r, "exchange");
  q.mic_code = text(r, "mic_code");
  q.currency = text(r, "currency");
  q.datetime = text(r, "datetime");
  q.timestamp = r.optional_field<int64_t>("timestamp");
  q.open = raw(r, "open");
  q.high = raw(r, "high");
  q.low = raw(r, "low");
  q.close = raw(r, "close");
  q.volume = raw(r, "volume");
  q.previous_close = raw(r, "previous_close");
  q.change = raw(r, "change");
  q.percent_change = raw(r, "percent_change");
  q.average_volume = raw(r, "average_volume");
  q.is_market_open = r.optional_field<bool>("is_market_open");
  q.fifty_two_week = r.field_with_or("fifty_two_week", std::optional<FiftyTwoWeek>{},
                                     [mode](const JsonValue& x, JsonSource) { return read_fifty_two_week(x, mode); });
  q.extended_change = raw(r, "extended_change");
  q.extended_percent_change = raw(r, "extended_percent_change");
  q.extended_price = raw(r, "extended_price");
  // The array form must still hold the element; the object form may leave the key out.
  q.extended_timestamp = r.array_form()
                             ? r.field_with("extended_timestamp", stamp_number_or_text)
                             : r.field_with_or("extended_timestamp", std::optional<int64_t>{}, stamp_number_or_text);
  if (auto ok = finish_record(r, v, mode, kQuoteKeys.size()); !ok) return std::unexpected(ok.error());
  return q;
}

std::expected<Quote, JsonError> decode_quote(const JsonValue& v) { return read_quote(v, ReadMode::Buffered); }
std::expected<Quote, JsonError> decode_quote_buffered(const JsonValue& v) { return read_quote(v, ReadMode::Tree); }
std::expected<Quote, JsonError> read_quote_text(std::string_view text) { return kit::read_json_text<Quote>(text); }

std::expected<Quote, JsonError> json_decode(std::type_identity<Quote>, const JsonValue& v, JsonSource src) {
  return read_quote(v, src == JsonSource::Tree ? ReadMode::Tree : ReadMode::Text);
}
std::expected<FiftyTwoWeek, JsonError> json_decode(std::type_identity<FiftyTwoWeek>, const JsonValue& v,
                                                   JsonSource src) {
  return read_ftw_record(v, src == JsonSource::Tree ? ReadMode::Tree : ReadMode::Text);
}

}  // namespace korvane::twelvedata
