#pragma once
// Runtime values of the script language and its runtime error.

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane-core/kit/color.h"
#include "korvane-script/src/lexer/lexer.h"

namespace korvane::script {

enum class RecordKind : std::uint8_t {
  Macd,
  Ppo,
  Bbands,
  Keltner,
  Donchian,
  Stoch,
  StochRsi,
  Adx,
  Aroon,
  Dmi,
  Ichimoku,
  SuperTrend,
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
struct SeriesValue {
  SeriesData data;
};
struct BoolSeriesValue {
  BoolSeriesData data;
};
struct StringValue {
  std::string text;
};

enum class ValueKind : std::uint8_t { Number, Series, Bool, BoolSeries, Color, String, Record };

// A tagged union rather than std::variant: numbers and booleans, which a streaming tick
// makes at every node, move and die inline without a visit through a jump table.
class Value {
 public:
  Value() noexcept : kind_(ValueKind::Number), number_(0.0) {}
  static Value number(double x) {
    Value v;
    v.number_ = x;
    return v;
  }
  static Value series(SeriesData s) {
    Value v;
    new (&v.series_) SeriesValue{std::move(s)};
    v.kind_ = ValueKind::Series;
    return v;
  }
  static Value boolean(bool b) {
    Value v;
    v.kind_ = ValueKind::Bool;
    v.bool_ = b;
    return v;
  }
  static Value bool_series(BoolSeriesData s) {
    Value v;
    new (&v.bool_series_) BoolSeriesValue{std::move(s)};
    v.kind_ = ValueKind::BoolSeries;
    return v;
  }
  static Value color(kit::Color c) {
    Value v;
    v.kind_ = ValueKind::Color;
    v.color_ = c;
    return v;
  }
  static Value string(std::string s) {
    Value v;
    new (&v.string_) StringValue{std::move(s)};
    v.kind_ = ValueKind::String;
    return v;
  }
  static Value record(Record r);

  Value(const Value& o) : kind_(ValueKind::Number), number_(0.0) { assign(o); }
  Value(Value&& o) noexcept : kind_(ValueKind::Number), number_(0.0) { take(std::move(o)); }
  Value& operator=(const Value& o) {
    if (this != &o) {
      Value copy(o);
      reset();
      take(std::move(copy));
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      reset();
      take(std::move(o));
    }
    return *this;
  }
  ~Value() { reset(); }

  ValueKind kind() const { return kind_; }
  bool is(ValueKind k) const { return kind_ == k; }

  double as_number() const { return number_; }
  SeriesData& as_series() { return series_.data; }
  const SeriesData& as_series() const { return series_.data; }
  bool as_bool() const { return bool_; }
  BoolSeriesData& as_bool_series() { return bool_series_.data; }
  const BoolSeriesData& as_bool_series() const { return bool_series_.data; }
  const std::string& as_string() const { return string_.text; }
  Record& as_record() { return record_; }
  const Record& as_record() const { return record_; }

  // Bytes this value costs against the series memory cap.
  std::uint64_t series_bytes() const;

 private:
  bool owns_heap() const {
    constexpr unsigned kHeapKinds =
        1u << static_cast<unsigned>(ValueKind::Series) | 1u << static_cast<unsigned>(ValueKind::BoolSeries) |
        1u << static_cast<unsigned>(ValueKind::String) | 1u << static_cast<unsigned>(ValueKind::Record);
    return (kHeapKinds >> static_cast<unsigned>(kind_)) & 1u;
  }
  void reset() noexcept {
    if (owns_heap()) destroy_owned();
    kind_ = ValueKind::Number;
  }
  // `this` holds no owned payload when these run.
  void take(Value&& o) noexcept {
    if (!o.owns_heap()) {
      // A number, boolean or colour: the payload's bytes, whichever it is.
      kind_ = o.kind_;
      __builtin_memcpy(scalar_, o.scalar_, sizeof scalar_);
      return;
    }
    take_owned(std::move(o));
  }
  void assign(const Value& o);
  void destroy_owned() noexcept;
  void take_owned(Value&& o) noexcept;

  static_assert(sizeof(kit::Color) <= 8);
  ValueKind kind_;
  union {
    unsigned char scalar_[8];
    double number_;
    bool bool_;
    kit::Color color_;
    SeriesValue series_;
    BoolSeriesValue bool_series_;
    StringValue string_;
    Record record_;
  };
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
