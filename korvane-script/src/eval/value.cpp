#include "korvane-script/src/eval/value.h"

namespace korvane::script {

std::string_view record_kind_name(RecordKind kind) {
    static constexpr std::string_view kNames[] = {
        "Macd", "Ppo", "Bbands", "Keltner", "Donchian", "Stoch",
        "StochRsi", "Adx", "Aroon", "Dmi", "Ichimoku", "SuperTrend",
    };
    return kNames[static_cast<std::size_t>(kind)];
}

std::string_view value_kind_name(ValueKind kind) {
    static constexpr std::string_view kNames[] = {
        "Number", "Series", "Bool", "BoolSeries", "Color", "String", "Record",
    };
    return kNames[static_cast<std::size_t>(kind)];
}

std::string_view value_type_name(const Value& value) { return value_kind_name(value.kind()); }

std::uint64_t Value::series_bytes() const {
    switch (kind()) {
        case ValueKind::Series: return static_cast<std::uint64_t>(as_series().size()) * sizeof(float);
        case ValueKind::BoolSeries: return as_bool_series().size();
        default: return 0;
    }
}

}  // namespace korvane::script
