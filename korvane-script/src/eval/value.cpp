/*
 * Names the value kinds and holds the parts of the tagged union that build, copy, move and destroy
 * its heap-owning payloads. The header's inline paths handle the scalar kinds and call in here
 * once a payload needs a real constructor or destructor. The kind tag decides which union member
 * is alive, so each function here must keep tag and payload in step.
 */
#include "korvane-script/src/eval/value.h"

namespace korvane::script {

// Entries must follow the order of RecordKind, because the enumerator's value is the index.
std::string_view record_kind_name(RecordKind kind) {
  static constexpr std::string_view kNames[] = {
      "Macd",     "Ppo", "Bbands", "Keltner", "Donchian", "Stoch",
      "StochRsi", "Adx", "Aroon",  "Dmi",     "Ichimoku", "SuperTrend",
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

Value Value::record(Record r) {
  Value v;
  new (&v.record_) Record(std::move(r));
  v.kind_ = ValueKind::Record;
  return v;
}

void Value::assign(const Value& o) {
  switch (o.kind_) {
    case ValueKind::Series:
      new (&series_) SeriesValue(o.series_);
      break;
    case ValueKind::BoolSeries:
      new (&bool_series_) BoolSeriesValue(o.bool_series_);
      break;
    case ValueKind::String:
      new (&string_) StringValue(o.string_);
      break;
    case ValueKind::Record:
      new (&record_) Record(o.record_);
      break;
    case ValueKind::Number:
      number_ = o.number_;
      break;
    case ValueKind::Bool:
      bool_ = o.bool_;
      break;
    case ValueKind::Color:
      color_ = o.color_;
      break;
  }
  // Set last, so the tag never names a payload whose constructor has not finished.
  kind_ = o.kind_;
}

void Value::destroy_owned() noexcept {
  switch (kind_) {
    case ValueKind::Series:
      series_.~SeriesValue();
      break;
    case ValueKind::BoolSeries:
      bool_series_.~BoolSeriesValue();
      break;
    case ValueKind::String:
      string_.~StringValue();
      break;
    case ValueKind::Record:
      record_.~Record();
      break;
    default:
      break;
  }
}

// Leaves `o` holding the moved-from payload of its kind, as a moved-from variant would.
void Value::take_owned(Value&& o) noexcept {
  switch (o.kind_) {
    case ValueKind::Series:
      new (&series_) SeriesValue(std::move(o.series_));
      break;
    case ValueKind::BoolSeries:
      new (&bool_series_) BoolSeriesValue(std::move(o.bool_series_));
      break;
    case ValueKind::String:
      new (&string_) StringValue(std::move(o.string_));
      break;
    case ValueKind::Record:
      new (&record_) Record(std::move(o.record_));
      break;
    default:
      break;
  }
  // `o` keeps its own kind, so its destructor still destroys the emptied payload.
  kind_ = o.kind_;
}

// Only bare series count: 1,000 bars cost 4,000 bytes as floats and 1,000 as booleans, while a
// record counts as 0 whatever its fields hold.
std::uint64_t Value::series_bytes() const {
  switch (kind()) {
    case ValueKind::Series:
      return static_cast<std::uint64_t>(as_series().size()) * sizeof(float);
    case ValueKind::BoolSeries:
      return as_bool_series().size();
    default:
      return 0;
  }
}

}  // namespace korvane::script
