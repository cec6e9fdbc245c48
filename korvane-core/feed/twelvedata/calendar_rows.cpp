#include "korvane-core/feed/twelvedata/calendar_rows.h"

namespace korvane::twelvedata {
namespace {

constexpr ReadMode kMode = ReadMode::Buffered;

// The price range keys have short aliases; a key and its alias count as one key.
std::string_view ipo_canonical(std::string_view key) {
  if (key == "price_from") return "price_range_low";
  if (key == "price_to") return "price_range_high";
  return key;
}

// The object with aliases renamed, so that the record reader sees one key per field.
JsonValue ipo_canonical_object(const JsonValue& v) {
  JsonValue out = JsonValue::object();
  const auto keys = v.keys();
  for (size_t i = 0; i < keys.size(); ++i)
    out.append_member(std::string(ipo_canonical(keys[i])), v.items()[i], v.key_end_pos(i));
  out.set_positions(v.begin_pos(), v.end_pos());
  return out;
}

bool has_alias(const JsonValue& v) {
  for (const auto& k : v.keys())
    if (k == "price_from" || k == "price_to") return true;
  return false;
}

std::expected<IpoCalendarRow, JsonError> read_ipo_row(const JsonValue& in) {
  JsonValue renamed;
  const JsonValue& v = in.is_object() && has_alias(in) ? (renamed = ipo_canonical_object(in)) : in;
  kit::RecordReader r(v, JsonSource::Text, "IpoCalendarRow", kIpoCalendarKeys.size());
  IpoCalendarRow row;
  row.symbol = text(r, "symbol");
  row.name = text(r, "name");
  row.exchange = text(r, "exchange");
  row.mic_code = text(r, "mic_code");
  row.date = text(r, "date");
  row.offer_price = raw(r, "offer_price");
  row.price_range_low = raw(r, "price_range_low");
  row.price_range_high = raw(r, "price_range_high");
  row.shares = raw(r, "shares");
  row.currency = text(r, "currency");
  row.status = text(r, "status");
  if (auto ok = finish_record(r, v, kMode, kIpoCalendarKeys.size()); !ok) return std::unexpected(ok.error());
  return row;
}

std::expected<DividendCalendarRow, JsonError> read_dividend_row(const JsonValue& v) {
  kit::RecordReader r(v, JsonSource::Text, "DividendCalendarRow", kDividendCalendarKeys.size());
  DividendCalendarRow row;
  row.symbol = text(r, "symbol");
  row.name = text(r, "name");
  row.exchange = text(r, "exchange");
  row.mic_code = text(r, "mic_code");
  row.country = text(r, "country");
  row.ex_date = text(r, "ex_date");
  row.payment_date = text(r, "payment_date");
  row.record_date = text(r, "record_date");
  row.declaration_date = text(r, "declaration_date");
  row.amount = raw(r, "amount");
  if (auto ok = finish_record(r, v, kMode, kDividendCalendarKeys.size()); !ok) return std::unexpected(ok.error());
  return row;
}

}  // namespace

size_t ipo_calendar_field_index(std::string_view key) { return field_index(kIpoCalendarKeys, ipo_canonical(key)); }
size_t ipo_calendar_field_index_bytes(std::span<const uint8_t> key) {
  return ipo_calendar_field_index(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}
size_t dividend_calendar_field_index(std::string_view key) { return field_index(kDividendCalendarKeys, key); }
size_t dividend_calendar_field_index_bytes(std::span<const uint8_t> key) {
  return field_index_bytes(kDividendCalendarKeys, key);
}

std::expected<std::vector<IpoCalendarRow>, JsonError> read_ipo_calendar_row(const JsonValue& v) {
  auto rows = read_list<IpoCalendarRow>(v, JsonSource::Text, read_ipo_row);
  if (!rows) return std::unexpected(unplaced(std::move(rows.error()), kMode));
  return rows;
}

std::expected<std::vector<DividendCalendarRow>, JsonError> read_dividend_calendar_row(const JsonValue& v) {
  auto rows = read_list<DividendCalendarRow>(v, JsonSource::Text, read_dividend_row);
  if (!rows) return std::unexpected(unplaced(std::move(rows.error()), kMode));
  return rows;
}

}  // namespace korvane::twelvedata
