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

}  // namespace korvane::drawing
