/*
 * Turns one parsed JSON list of IPO or dividend calendar entries into typed rows. The field tables
 * tie JSON keys to struct members, and the record reader fills a row from them. Each public reader
 * runs its row reader over the list and returns every row or one error. IPO rows take an extra
 * step first, in which short alias keys are renamed to the names the table knows.
 */
#include "korvane-core/feed/twelvedata/calendar_rows.h"

namespace td = korvane::twelvedata;

KORVANE_ROW_FIELDS(td::IpoCalendarRow, "IpoCalendarRow") {
  using td::RawFigure;
  // Texts are read as nullable, while figures fall back to an empty RawFigure.
  v(nullable("symbol"), row.symbol), v(nullable("name"), row.name), v(nullable("exchange"), row.exchange),
      v(nullable("mic_code"), row.mic_code), v(nullable("date"), row.date),
      v(defaulted("offer_price"), row.offer_price, RawFigure{}),
      v(defaulted("price_range_low"), row.price_range_low, RawFigure{}),
      v(defaulted("price_range_high"), row.price_range_high, RawFigure{}),
      v(defaulted("shares"), row.shares, RawFigure{}), v(nullable("currency"), row.currency),
      v(nullable("status"), row.status);
}
KORVANE_ROW_FIELDS(td::DividendCalendarRow, "DividendCalendarRow") {
  v(nullable("symbol"), row.symbol), v(nullable("name"), row.name), v(nullable("exchange"), row.exchange),
      v(nullable("mic_code"), row.mic_code), v(nullable("country"), row.country), v(nullable("ex_date"), row.ex_date),
      v(nullable("payment_date"), row.payment_date), v(nullable("record_date"), row.record_date),
      v(nullable("declaration_date"), row.declaration_date), v(defaulted("amount"), row.amount, td::RawFigure{});
}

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
  // Members are copied in order and none is dropped. An object with both price_from and
  // price_range_low thus comes out with price_range_low twice, and is refused as having a repeated
  // key.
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
  // Both arms are lvalues, so v binds to renamed or to the input without a temporary; renamed must
  // therefore outlive the read. The is_object test comes first because only an object has keys to
  // look through.
  const JsonValue& v = in.is_object() && has_alias(in) ? (renamed = ipo_canonical_object(in)) : in;
  return read_vendor_record<IpoCalendarRow>(v, kMode);
}

std::expected<DividendCalendarRow, JsonError> read_dividend_row(const JsonValue& v) {
  return read_vendor_record<DividendCalendarRow>(v, kMode);
}

}  // namespace

std::expected<std::vector<IpoCalendarRow>, JsonError> read_ipo_calendar_row(const JsonValue& v) {
  auto rows = read_list<IpoCalendarRow>(v, JsonSource::Text, read_ipo_row);
  // unplaced takes the position out of the error, as the header promises.
  if (!rows) return std::unexpected(unplaced(std::move(rows.error()), kMode));
  return rows;
}

std::expected<std::vector<DividendCalendarRow>, JsonError> read_dividend_calendar_row(const JsonValue& v) {
  auto rows = read_list<DividendCalendarRow>(v, JsonSource::Text, read_dividend_row);
  if (!rows) return std::unexpected(unplaced(std::move(rows.error()), kMode));
  return rows;
}

}  // namespace korvane::twelvedata
