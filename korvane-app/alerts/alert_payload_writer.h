// The `alerts` row as the program sends it: record columns plus the four condition columns.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/alerts/alert_record.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::alerts {

struct EncodedCondition {
  std::string symbol;                    // the row symbol
  std::optional<std::string> timeframe;  // label; none for kinds without one
  std::string kind;                      // kind tag
  kit::JsonValue payload;                // object
};

// The full row, with the signed-in user's id. Never fails.
kit::JsonValue encode_alert_payload(const AlertRecord& record, const Uuid& user_id);

// The columns of the record whose entry in its field list has every flag of `uses`,
// each written as the row writes it ("condition" gives the four condition columns).
kit::JsonValue encode_alert_columns(const AlertRecord& record, unsigned uses);
// The same for the named members: the body of a patch.
kit::JsonValue encode_alert_columns(const AlertRecord& record, std::initializer_list<std::string_view> members);
// That patch as compact JSON text.
std::string alert_patch_json(const AlertRecord& record, std::initializer_list<std::string_view> members);

EncodedCondition encode_condition(const AlertCondition& condition);

// {"kind", "symbol", "timeframe", "payload"}: the form of a composite leg.
kit::JsonValue encode_condition_leg(const AlertCondition& condition);

// The structured payload of the RSI and MACD texts; none for any other form.
std::optional<kit::JsonValue> parse_indicator_cross(std::string_view ind_a, std::string_view ind_b);
// A level form ("level_below:inf", "level_below:1e400") whose number is not a finite decimal,
// as the editor would refuse it: an alert that can never fire, refused where alerts come in.
bool indicator_level_not_finite(std::string_view text);
// {"raw_a", "raw_b"}: the fallback for texts in neither form.
kit::JsonValue raw_indicator_cross_payload(std::string_view ind_a, std::string_view ind_b);

// Every market symbol the condition touches, in order.
std::vector<std::string> condition_symbols(const AlertCondition& condition);

}  // namespace korvane::alerts
