// The share form of a condition and the alert share link built on it.
#pragma once

#include <string>

#include "korvane-app/alerts/alert_record.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::alerts {

// {"PriceCross": {"direction": "Above", "price": 100.5, "symbol": "BTCUSDT"}}: the variant
// name over the fields under their model names. Every value of the model has a form, so
// this cannot fail.
kit::JsonValue serialize_alert_condition(const AlertCondition& condition);

// "korvane://alert/" + unpadded base64url of the compact sorted JSON of the alert's name,
// message, trigger mode and condition.
std::string encode_alert_share_link(const AlertRecord& alert);

}  // namespace korvane::alerts
