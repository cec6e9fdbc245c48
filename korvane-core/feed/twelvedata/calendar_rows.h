#pragma once
// Rows of the vendor's market-wide calendars (IPOs, dividends). The requesting side hands
// over one buffered list at a time, possibly after trying other shapes of the answer.

#include <expected>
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

// One list of rows, all or nothing. Repeated keys are refused; errors carry no position.
std::expected<std::vector<IpoCalendarRow>, JsonError> read_ipo_calendar_row(const JsonValue& v);
std::expected<std::vector<DividendCalendarRow>, JsonError> read_dividend_calendar_row(const JsonValue& v);

}  // namespace korvane::twelvedata
