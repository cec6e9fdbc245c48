#pragma once
// Small pieces every built-in body shares: argument checks, work metering against the
// run's counter, widening and narrowing, and a ring buffer that grows with what it holds.

#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/indicators/window_extremes.h"
#include "korvane-script/src/runtime/registry.h"

namespace korvane::script::builtins {

using Unexpected = std::unexpected<RuntimeError>;
using F64s = std::vector<double>;

inline constexpr double kNaN64 = std::numeric_limits<double>::quiet_NaN();
inline constexpr float kNaN32 = std::numeric_limits<float>::quiet_NaN();

inline Unexpected fail(std::string message, const Span& span) {
  return Unexpected(RuntimeError{std::move(message), span});
}

// nullopt when `v` is a Series, else the "expected Series, got {}" error.
inline std::optional<RuntimeError> need_series(const Value& v, const Span& span) {
  if (v.is(ValueKind::Series)) return std::nullopt;
  return expected_kind_error("Series", v, span);
}
inline std::optional<RuntimeError> need_number(const Value& v, const Span& span) {
  if (v.is(ValueKind::Number)) return std::nullopt;
  return expected_kind_error("Number", v, span);
}

// The first `count` arguments must be Series of one length; `mismatch` is the length error.
inline std::optional<RuntimeError> series_checks(const Args& args, std::size_t count, const char* mismatch,
                                                 const Span& span) {
  for (std::size_t i = 0; i < count; ++i)
    if (auto e = need_series(args[i], span)) return e;
  for (std::size_t i = 1; i < count; ++i)
    if (args[i].as_series().size() != args[0].as_series().size()) return RuntimeError{mismatch, span};
  return std::nullopt;
}

// Reads several periods in order; the first bad one is the error.
template <std::size_t N>
std::expected<std::array<std::uint64_t, N>, RuntimeError> periods_at(const Args& args,
                                                                     const std::array<std::size_t, N>& at,
                                                                     const Span& span) {
  std::array<std::uint64_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    auto p = period_arg(args[at[i]], span);
    if (!p) return Unexpected(std::move(p.error()));
    out[i] = *p;
  }
  return out;
}

// Charges a body's work in chunks of bars, so a long window over many bars meets the CPU
// limit and the cancel flag while it runs rather than only before or after.
class WorkMeter {
 public:
  WorkMeter(EvalCounter& counter, std::uint64_t per_bar, const Span& span)
      : counter_(counter), per_bar_(per_bar == 0 ? 1 : per_bar), span_(span) {}

  // One bar done; an error means the run must stop now.
  std::optional<RuntimeError> tick() {
    if (++pending_ < kChunk) return std::nullopt;
    return flush();
  }
  std::optional<RuntimeError> flush() {
    std::uint64_t bars = pending_;
    pending_ = 0;
    std::uint64_t units = per_bar_ > std::numeric_limits<std::uint64_t>::max() / kChunk
                              ? std::numeric_limits<std::uint64_t>::max()
                              : bars * per_bar_;
    if (auto stop = charge_work(counter_, units)) return stop_error(*stop, span_);
    return std::nullopt;
  }

 private:
  static constexpr std::uint64_t kChunk = 1024;
  EvalCounter& counter_;
  std::uint64_t per_bar_;
  Span span_;
  std::uint64_t pending_ = 0;
};

// Scratch memory of a whole-series body, refused when it would pass the memory cap.
inline std::optional<RuntimeError> scratch(EvalCounter& counter, std::uint64_t bytes, const Span& span) {
  return check_scratch_bytes(bytes, counter, span);
}

// The smaller of a period and the bars a whole-series form can hold: what a window reserves.
inline std::size_t bounded(std::uint64_t period, std::size_t bars) {
  return period < bars ? static_cast<std::size_t>(period) : bars;
}

// Highest / lowest of each window of `period` bars ending at a bar, folded from -inf / +inf
// with NaN passed over; NaN before the first full window, and everywhere when `period` is 0
// or beyond the series.
inline SeriesData window_highest(std::span<const float> v, std::size_t period) {
  return indicators::detail::rolling_extreme<true, float>(v, period, -INFINITY);
}
inline SeriesData window_lowest(std::span<const float> v, std::size_t period) {
  return indicators::detail::rolling_extreme<false, float>(v, period, INFINITY);
}

// The last `capacity` values, oldest first. Storage grows with the values actually held,
// so a period far beyond any series costs nothing up front.
template <typename T>
class Ring {
 public:
  explicit Ring(std::uint64_t capacity, std::size_t reserve = 0) : capacity_(capacity) {
    if (reserve > 0) buf_.reserve(reserve);
  }

  // Appends x; returns the value that fell out when the ring was already full.
  std::optional<T> push(T x) {
    if (buf_.size() < capacity_) {
      buf_.push_back(x);
      return std::nullopt;
    }
    T old = buf_[head_];
    buf_[head_] = x;
    if (++head_ == buf_.size()) head_ = 0;
    return old;
  }
  void clear() {
    buf_.clear();
    head_ = 0;
  }
  std::size_t size() const { return buf_.size(); }
  bool full() const { return buf_.size() == capacity_; }
  std::uint64_t capacity() const { return capacity_; }
  // i = 0 is the oldest.
  T at(std::size_t i) const {
    std::size_t j = head_ + i;
    if (j >= buf_.size()) j -= buf_.size();
    return buf_[j];
  }
  T oldest() const { return at(0); }

  // Visits the values oldest first.
  template <typename F>
  void each(F&& f) const {
    for (std::size_t i = head_; i < buf_.size(); ++i) f(buf_[i]);
    for (std::size_t i = 0; i < head_; ++i) f(buf_[i]);
  }

 private:
  std::vector<T> buf_;
  std::size_t head_ = 0;
  std::uint64_t capacity_;
};

// A Record value from named fields, in order; the field values are moved in.
template <std::size_t N>
Value record_of(RecordKind kind, const std::array<const char*, N>& names, std::array<Value, N> values) {
  Record r{kind, {}};
  r.fields.reserve(N);
  for (std::size_t i = 0; i < N; ++i) r.fields.push_back(RecordField{names[i], std::move(values[i])});
  return Value::record(std::move(r));
}

}  // namespace korvane::script::builtins
