#pragma once
// Runtime values of the script language and its runtime error.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "korvane-script/src/lexer/lexer.h"
#include "korvane-core/kit/color.h"

namespace korvane::script {

enum class RecordKind : std::uint8_t {
    Macd, Ppo, Bbands, Keltner, Donchian, Stoch, StochRsi, Adx, Aroon, Dmi, Ichimoku, SuperTrend,
};
std::string_view record_kind_name(RecordKind kind);

struct RecordField;
struct Record {
    RecordKind kind = RecordKind::Macd;
    std::vector<RecordField> fields;
};

using SeriesData = std::vector<float>;
using BoolSeriesData = std::vector<std::uint8_t>;  // 0 or 1 per bar

// Distinct wrapper types keep the variant's alternatives apart.
struct SeriesValue { SeriesData data; };
struct BoolSeriesValue { BoolSeriesData data; };
struct StringValue { std::string text; };

enum class ValueKind : std::uint8_t { Number, Series, Bool, BoolSeries, Color, String, Record };

class Value {
public:
    using Storage = std::variant<double, SeriesValue, bool, BoolSeriesValue, kit::Color, StringValue, Record>;

    Value() : v_(0.0) {}
    static Value number(double x) { return Value(Storage(std::in_place_index<0>, x)); }
    static Value series(SeriesData s) { return Value(Storage(std::in_place_index<1>, SeriesValue{std::move(s)})); }
    static Value boolean(bool b) { return Value(Storage(std::in_place_index<2>, b)); }
    static Value bool_series(BoolSeriesData s) {
        return Value(Storage(std::in_place_index<3>, BoolSeriesValue{std::move(s)}));
    }
    static Value color(kit::Color c) { return Value(Storage(std::in_place_index<4>, c)); }
    static Value string(std::string s) { return Value(Storage(std::in_place_index<5>, StringValue{std::move(s)})); }
    static Value record(Record r) { return Value(Storage(std::in_place_index<6>, std::move(r))); }

    ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
    bool is(ValueKind k) const { return kind() == k; }

    double as_number() const { return std::get<0>(v_); }
    SeriesData& as_series() { return std::get<1>(v_).data; }
    const SeriesData& as_series() const { return std::get<1>(v_).data; }
    bool as_bool() const { return std::get<2>(v_); }
    BoolSeriesData& as_bool_series() { return std::get<3>(v_).data; }
    const BoolSeriesData& as_bool_series() const { return std::get<3>(v_).data; }
    const kit::Color& as_color() const { return std::get<4>(v_); }
    const std::string& as_string() const { return std::get<5>(v_).text; }
    Record& as_record() { return std::get<6>(v_); }
    const Record& as_record() const { return std::get<6>(v_); }

    // Bytes this value costs against the series memory cap.
    std::uint64_t series_bytes() const;

private:
    explicit Value(Storage v) : v_(std::move(v)) {}
    Storage v_;
};

struct RecordField {
    std::string name;
    Value value;
};

// "Number", "Series", "Bool", "BoolSeries", "Color", "String" or "Record".
std::string_view value_type_name(const Value& value);
std::string_view value_kind_name(ValueKind kind);

struct RuntimeError {
    std::string message;
    Span span;  // zero when the error has no place in the source
};

}  // namespace korvane::script
