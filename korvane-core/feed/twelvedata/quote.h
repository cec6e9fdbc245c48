#pragma once
// The vendor's quote ("/quote") and its 52-week block. Read only; no writer.
//
// Three roads, one set of rules: answer text (read_quote_text), a value buffered while
// the batch answer's shapes are tried (decode_quote: input untouched, no positions,
// repeated keys refused), and a parsed value tree (decode_quote_buffered: the tree keeps
// the last of a repeated key).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvane-core/feed/twelvedata/vendor_fields.h"

namespace korvane::twelvedata {

struct FiftyTwoWeek {
  Figure low;
  Figure high;
  Figure low_change;
  Figure high_change;
  Figure low_change_percent;
  Figure high_change_percent;
  Text range;
  friend bool operator==(const FiftyTwoWeek&, const FiftyTwoWeek&) = default;
};

struct Quote {
  std::string symbol;
  Text name;
  Text exchange;
  Text mic_code;
  Text currency;
  Text datetime;
  std::optional<int64_t> timestamp;
  Figure open;
  Figure high;
  Figure low;
  Figure close;
  Figure volume;
  Figure previous_close;
  Figure change;
  Figure percent_change;
  Figure average_volume;
  std::optional<bool> is_market_open;
  std::optional<FiftyTwoWeek> fifty_two_week;
  Figure extended_change;
  Figure extended_percent_change;
  Figure extended_price;
  std::optional<int64_t> extended_timestamp;
  friend bool operator==(const Quote&, const Quote&) = default;
};

std::expected<Quote, JsonError> read_quote(const JsonValue& v, ReadMode mode);
// A value buffered for several tries; left untouched.
std::expected<Quote, JsonError> decode_quote(const JsonValue& v);
// A node of a parsed value tree.
std::expected<Quote, JsonError> decode_quote_buffered(const JsonValue& v);
// Answer text: one quote and nothing but white space after it.
std::expected<Quote, JsonError> read_quote_text(std::string_view text);

// Null gives absent.
std::expected<std::optional<FiftyTwoWeek>, JsonError> read_fifty_two_week(const JsonValue& v, ReadMode mode);

std::expected<Quote, JsonError> json_decode(std::type_identity<Quote>, const JsonValue& v, JsonSource src);
std::expected<FiftyTwoWeek, JsonError> json_decode(std::type_identity<FiftyTwoWeek>, const JsonValue& v,
                                                   JsonSource src);

}  // namespace korvane::twelvedata
