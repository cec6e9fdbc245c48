/*
 * Shared helpers for tests that call built-ins without going through script text. Small makers
 * build the argument values, call() sends them to dispatch_builtin with a new relaxed counter and
 * one common span, and its wrappers reduce the result to an error text or a plain series. The
 * remaining helpers pick a record field or compare series bar by bar. Failures are reported
 * through gtest, so these are meant to run inside a test.
 */
#pragma once
// Calling built-ins directly and comparing series with NaN-aware equality.

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-script/src/runtime/registry.h"

namespace korvane::script::testing {

inline constexpr float kNaN32 = std::numeric_limits<float>::quiet_NaN();
// Line, column and length are three different numbers, so an error that mixes them up or drops the
// span does not compare equal.
inline constexpr Span kCallSpan{3, 5, 4};

inline Value num(double x) { return Value::number(x); }
inline Value ser(std::initializer_list<float> v) { return Value::series(SeriesData(v)); }
inline Value ser(SeriesData v) { return Value::series(std::move(v)); }
inline Value bools(std::initializer_list<int> v) {
  BoolSeriesData d;
  for (int b : v) d.push_back(static_cast<std::uint8_t>(b));
  return Value::bool_series(std::move(d));
}

inline BuiltinResult call(std::string_view name, Args args) {
  auto counter = relaxed_counter();
  return dispatch_builtin(name, std::move(args), kCallSpan, counter);
}

// The error text of a failing call (the span is checked too); "<ok>" when it succeeds.
inline std::string call_error(std::string_view name, Args args) {
  auto r = call(name, std::move(args));
  if (r) return "<ok>";
  EXPECT_EQ(r.error().span, kCallSpan) << name;
  return r.error().message;
}

inline SeriesData series_of(std::string_view name, Args args) {
  auto r = call(name, std::move(args));
  // Both a failed call and a result of another kind come back as an empty series, so a caller that
  // expects bars then fails on the length.
  EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().message);
  if (!r || !r->is(ValueKind::Series)) return {};
  return r->as_series();
}

// The result points into rec, so the record has to outlive it. The first field with the name wins.
inline const Value& field(const Value& rec, std::string_view name) {
  for (const auto& f : rec.as_record().fields)
    if (f.name == name) return f.value;
  ADD_FAILURE() << "no field " << name;
  static Value none;
  return none;
}

// NaN needs its own test because it is unequal to itself; infinities of the same sign pass through
// ==.
inline bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Bit-equal except that any NaN matches any NaN.
inline void expect_series(const SeriesData& got, const std::vector<float>& want, std::string_view what = "") {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(same(got[i], want[i])) << what << " bar " << i << ": got " << got[i] << ", want " << want[i];
}

inline void expect_near_series(const SeriesData& got, const std::vector<double>& want, double tol,
                               std::string_view what = "") {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (std::isnan(want[i]))
      EXPECT_TRUE(std::isnan(got[i])) << what << " bar " << i << ": got " << got[i];
    else
      EXPECT_NEAR(got[i], want[i], tol) << what << " bar " << i;
  }
}

// First bar with a value, or the length when there is none.
inline std::size_t first_value(const SeriesData& s) {
  std::size_t i = 0;
  while (i < s.size() && std::isnan(s[i])) ++i;
  return i;
}

}  // namespace korvane::script::testing
