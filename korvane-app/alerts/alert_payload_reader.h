// Reads the condition of an `alerts` row from its kind, symbol, timeframe and payload columns.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/alerts/alert_condition.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::alerts {

// The 15 fixed timeframes by their short labels ("1s" .. "1M"); anything else gives none.
std::optional<Timeframe> timeframe_from_label(std::string_view label);

// One reader per kind tag. The error text says which member failed and why; callers that
// pass rows over silently may drop it.
std::expected<AlertCondition, std::string> read_condition_payload(std::string_view kind_tag,
                                                                  const kit::JsonValue& payload,
                                                                  std::string_view symbol,
                                                                  std::optional<std::string_view> timeframe);

}  // namespace korvane::alerts
