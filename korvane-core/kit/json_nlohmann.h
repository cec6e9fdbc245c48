#pragma once
// Bridges to nlohmann-json values for code that already holds one. Include only where needed.

#include <nlohmann/json_fwd.hpp>

#include "korvane-core/kit/json_value.h"

namespace korvane::kit {

nlohmann::json to_nlohmann(const JsonValue& v);
JsonValue from_nlohmann(const nlohmann::json& j);

}  // namespace korvane::kit
