#pragma once
// Rows of the vendor's market-wide calendars (IPOs, dividends). The requesting side hands
// over one buffered list at a time, possibly after trying other shapes of the answer.

#include <array>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "korvane-core/feed/twelvedata/vendor_fields.h"

namespace korvane::twelvedata {

struct IpoCalendarRow {
  Text symbol, name, exchange, mic_code, date;
  Figure offer_price, price_range_low, price_range_high, shares;
  Text currency, status;
  friend bool operator==(const IpoCalendarRow&, const IpoCalendarRow&) = default;
};

struct DividendCalendarRow {
  Text symbol, name, exchange, mic_code, country, ex_date, payment_date, record_date, declaration_date;
  Figure amount;
  friend bool operator==(const DividendCalendarRow&, const DividendCalendarRow&) = default;
};

inline constexpr std::array<std::string_view, 11> kIpoCalendarKeys = {
    "symbol",           "name",   "exchange", "mic_code", "date", "offer_price", "price_range_low",
    "price_range_high", "shares", "currency", "status"};
inline constexpr std::array<std::string_view, 10> kDividendCalendarKeys = {
    "symbol",  "name",         "exchange",    "mic_code",         "country",
    "ex_date", "payment_date", "record_date", "declaration_date", "amount"};

// Field number 0..10 ("price_from" and "price_to" fill 6 and 7), or 11.
size_t ipo_calendar_field_index(std::string_view key);
size_t ipo_calendar_field_index_bytes(std::span<const uint8_t> key);
// Field number 0..9, or 10.
size_t dividend_calendar_field_index(std::string_view key);
size_t dividend_calendar_field_index_bytes(std::span<const uint8_t> key);

// One list of rows, all or nothing. Repeated keys are refused; errors carry no position.
std::expected<std::vector<IpoCalendarRow>, JsonError> read_ipo_calendar_row(const JsonValue& v);
std::expected<std::vector<DividendCalendarRow>, JsonError> read_dividend_calendar_row(const JsonValue& v);

}  // namespace korvane::twelvedata
