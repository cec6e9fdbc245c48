/*
 * Converts values between JsonValue and nlohmann::json by recursing through arrays and objects,
 * building a separate tree each way. Kinds, numbers, strings and keys carry over, but text
 * positions do not.
 */
#include "korvane-core/kit/json_nlohmann.h"

#include <nlohmann/json.hpp>

namespace korvane::kit {

nlohmann::json to_nlohmann(const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null:
      return nullptr;
    case JsonKind::Bool:
      return v.as_bool();
    case JsonKind::UInt:
      return v.as_u64();
    case JsonKind::Int:
      return v.as_i64();
    case JsonKind::Float:
      return v.as_f64();
    case JsonKind::String:
      return v.as_string();
    case JsonKind::Array: {
      // Made explicitly as an array because a default nlohmann value is null, so an empty array
      // stays [].
      nlohmann::json a = nlohmann::json::array();
      for (const JsonValue& e : v.items()) a.push_back(to_nlohmann(e));
      return a;
    }
    case JsonKind::Object: {
      nlohmann::json o = nlohmann::json::object();
      const auto keys = v.keys();
      // Key i belongs to item i. If a key repeats, the later value replaces the earlier one: a=1
      // then a=2 leaves a=2.
      for (size_t i = 0; i < keys.size(); ++i) o[keys[i]] = to_nlohmann(v.items()[i]);
      return o;
    }
  }
  return nullptr;
}

JsonValue from_nlohmann(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::boolean:
      return JsonValue(j.get<bool>());
    // Kept apart from signed integers, since values above 9223372036854775807 do not fit int64_t.
    case nlohmann::json::value_t::number_unsigned:
      return JsonValue::from_u64(j.get<uint64_t>());
    case nlohmann::json::value_t::number_integer:
      return JsonValue::from_i64(j.get<int64_t>());
    case nlohmann::json::value_t::number_float:
      return JsonValue(j.get<double>());
    case nlohmann::json::value_t::string:
      return JsonValue(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      JsonValue a = JsonValue::array();
      for (const auto& e : j) a.push(from_nlohmann(e));
      return a;
    }
    case nlohmann::json::value_t::object: {
      JsonValue o = JsonValue::object();
      for (auto it = j.begin(); it != j.end(); ++it) o.set(it.key(), from_nlohmann(it.value()));
      return o;
    }
    // Null lands here, and so do binary and discarded values, whose content is dropped.
    default:
      return JsonValue();
  }
}

}  // namespace korvane::kit
