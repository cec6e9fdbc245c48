#pragma once
// Compact JSON text of drawings: the linked-chart snapshot text and the paint fingerprint.
// One writer serves a growable buffer and a hashing sink with byte-identical output.

#include <expected>
#include <string>
#include <string_view>

#include "korvane-app/drawing/shape.h"
#include "korvane-core/kit/siphash.h"

namespace korvane::drawing {

using SinkResult = std::expected<void, std::string>;

// A destination for runs of bytes: a buffer appends them, a hasher absorbs them.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual SinkResult write(std::string_view bytes) = 0;
};

// Feeds the bytes into a SipHash-1-3 state (the paint fingerprint); never fails.
class SipHashSink final : public ByteSink {
 public:
  explicit SipHashSink(kit::SipHasher13& hasher) : hasher_(hasher) {}
  SinkResult write(std::string_view bytes) override {
    hasher_.write(bytes.data(), bytes.size());
    return {};
  }

 private:
  kit::SipHasher13& hasher_;
};

// Appends the drawing's text to `out`. A buffer cannot fail.
void serialize_shape_to_vec(const Shape& shape, std::string& out);

// Streams the same bytes into `sink` without building the text; stops at the sink's
// first error and returns it.
SinkResult serialize_shape(const Shape& shape, ByteSink& sink);

// Appends one {"candle_idx":..,"price":..} object.
void write_world_point_json(const WorldPoint& point, std::string& out);

// Whether the next member of an object is its first (no leading comma).
struct FieldState {
  bool first = true;
};

// Member writers: a comma unless first, the quoted key, a colon and the value.
SinkResult compact_field_id(FieldState& state, ByteSink& sink, const ShapeId& id);
SinkResult compact_field_point(FieldState& state, ByteSink& sink, std::string_view key, const WorldPoint& value);
SinkResult compact_field_f32(FieldState& state, ByteSink& sink, std::string_view key, float value);
SinkResult compact_field_f64(FieldState& state, ByteSink& sink, std::string_view key, double value);
SinkResult compact_field_line_style(FieldState& state, ByteSink& sink, const LineStyle& value);
SinkResult compact_field_shape_style(FieldState& state, ByteSink& sink, const ShapeStyle& value);
SinkResult compact_field_points(FieldState& state, ByteSink& sink, const PointList& value);
SinkResult compact_field_point_array(FieldState& state, ByteSink& sink, const FourPoints& value);
SinkResult compact_field_point_array(FieldState& state, ByteSink& sink, const FivePoints& value);
SinkResult compact_field_levels(FieldState& state, ByteSink& sink, const FibLevelList& value);
SinkResult compact_field_text(FieldState& state, ByteSink& sink, std::string_view key, std::string_view value);
SinkResult compact_field_color(FieldState& state, ByteSink& sink, const ColorRgba& value);
SinkResult compact_field_breaks(FieldState& state, ByteSink& sink, const StrokeBreaks& value);
SinkResult compact_field_labels(FieldState& state, ByteSink& sink, const TextList& value);
SinkResult compact_field_bool(FieldState& state, ByteSink& sink, std::string_view key, bool value);
SinkResult compact_field_count(FieldState& state, ByteSink& sink, std::uint32_t value);
SinkResult compact_field_phases(FieldState& state, ByteSink& sink, const WyckoffPhaseList& value);
SinkResult compact_field_side(FieldState& state, ByteSink& sink, Side value);
// Closes the field object (when a field was written) and the record.
SinkResult compact_record_end(FieldState& state, ByteSink& sink);

}  // namespace korvane::drawing
