/*
 * Checks the table of built-ins and the code that calls through it. The shape test holds the table
 * to exact counts, so adding or reclassifying a built-in means changing the numbers here. Dispatch
 * is tested in its whole-series and streaming forms, with `dispatch_error` reducing a call to its
 * message. The remaining tests cover period arguments and the state that streaming built-ins keep
 * per call site.
 */
#include <set>

#include <gtest/gtest.h>

#include "korvane-script/src/eval/streaming.h"
#include "korvane-script/src/runtime/registry.h"
#include "script_test_support.h"

namespace korvane::script {
namespace {

// Its three values differ from one another, so an error whose span was lost or had its fields
// mixed up does not compare equal.
constexpr Span kSpan{4, 2, 3};

TEST(Registry, Shape) {
  std::set<std::string_view> names;
  for (const auto& spec : BUILTIN_REGISTRY) {
    // `insert` reports false for a name already in the set, so duplicates fail here and the set's
    // size below equals the number of rows.
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
    EXPECT_EQ(spec.stability, Stability::Stable);
    // A record kind must be present exactly when the built-in returns a record.
    EXPECT_EQ(spec.returns == ParamKind::Record, spec.record_kind.has_value()) << spec.name;
    EXPECT_EQ(spec.flag != 0, spec.name == "ichimoku");
  }
  EXPECT_EQ(names.size(), 57u);
  auto count = [](StreamingForm f) {
    return std::count_if(BUILTIN_REGISTRY.begin(), BUILTIN_REGISTRY.end(),
                         [f](const BuiltinSpec& s) { return s.streaming == f; });
  };
  // 20 + 13 + 24 = 57, so the three forms together account for the whole table.
  EXPECT_EQ(count(StreamingForm::Own), 20);
  EXPECT_EQ(count(StreamingForm::Forwarded), 13);
  EXPECT_EQ(count(StreamingForm::None), 24);
  ASSERT_NE(find_builtin("macd"), nullptr);
  EXPECT_EQ(find_builtin("macd")->record_kind, RecordKind::Macd);
  EXPECT_EQ(find_builtin("change")->min_args(), 1u);
  EXPECT_EQ(find_builtin("SMA"), nullptr);
  EXPECT_TRUE(has_whole_series_body("abs"));
  EXPECT_FALSE(has_whole_series_body("valuewhen"));
}

// The arguments are all the number 1, since the cases are about names and counts. The state table
// is new on each call, so no streaming state carries over from one case to the next. A successful
// call returns `<ok>`, and the span check applies to errors alone.
std::string dispatch_error(std::string_view name, std::size_t argc, bool streaming) {
  Args args(argc, Value::number(1));
  auto counter = relaxed_counter();
  BuiltinStateTable table;
  auto r = streaming ? dispatch_builtin_streaming(name, std::move(args), table, 1, kSpan, counter)
                     : dispatch_builtin(name, std::move(args), kSpan, counter);
  if (r) return "<ok>";
  EXPECT_EQ(r.error().span, kSpan) << name;
  return r.error().message;
}

TEST(Registry, DispatchErrorsInOrder) {
  const std::string not_yet = " is in the registry but not yet in spec_v1; will land in a later spec version";
  struct Case {
    std::string_view name;
    std::size_t argc;
    bool streaming;
    std::string expected;
  };
  // The checks run in a fixed order: name, then argument count, then availability. `ichimoku`
  // shows the last two: with 1 argument it reports the count, with 6 it gets past that and reports
  // that it is not yet in the spec. Both dispatchers follow this order.
  const Case cases[] = {
      {"SMA", 2, false, "unknown function 'SMA'"},
      {"sma", 1, false, "'sma' expects 2 arg(s), got 1"},
      {"change", 3, false, "'change' expects 1..=2 arg(s), got 3"},
      {"change", 3, true, "'change' expects 1..=2 arg(s), got 3"},
      {"ichimoku", 1, false, "'ichimoku' expects 6 arg(s), got 1"},
      {"ichimoku", 6, false, "'ichimoku'" + not_yet},
      {"ichimoku", 6, true, "'ichimoku'" + not_yet},
      {"dema", 2, true, "'dema'" + not_yet},
      {"nope", 0, true, "unknown function 'nope'"},
      {"abs", 1, true, "<ok>"},
      {"abs", 2, true, "'abs' expects 1 arg(s), got 2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dispatch_error(c.name, c.argc, c.streaming), c.expected) << c.name << "/" << c.argc;
  // One argument passes the arity check of `change`; what follows is the body's business.
  EXPECT_EQ(dispatch_error("change", 1, false).find("expects"), std::string::npos);
}

TEST(Registry, DispatcherMathBuiltins) {
  auto counter = relaxed_counter();
  auto r = dispatch_builtin("floor", Args{Value::number(-2.5)}, kSpan, counter);
  ASSERT_TRUE(r);
  // Floor goes toward minus infinity, so -2.5 gives -3 and not -2. A number comes back as a
  // number, a series as a series of the same length.
  EXPECT_EQ(r->as_number(), -3.0);
  r = dispatch_builtin("ceil", Args{Value::series({-2.5f, 1.25f})}, kSpan, counter);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->as_series(), (SeriesData{-2.0f, 2.0f}));
  r = dispatch_builtin("abs", Args{Value::series({})}, kSpan, counter);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->as_series().empty());
  r = dispatch_builtin("abs", Args{Value::boolean(true)}, kSpan, counter);
  ASSERT_FALSE(r);
  // A Bool is not converted to 0 or 1.
  EXPECT_EQ(r.error().message, "expected Number or Series, got Bool");
}

TEST(Registry, PeriodArg) {
  struct Case {
    Value value;
    std::string error;
    std::uint64_t count;
  };
  // An empty `error` marks a case that must succeed. Only positive whole numbers pass; a fraction
  // is refused, not rounded. 1e30 is whole but too large for 64 bits, so it becomes the largest
  // count, since converting such a double directly is undefined in C++.
  const Case cases[] = {
      {Value::number(0), "expected positive integer, got 0", 0},
      {Value::number(-3), "expected positive integer, got -3", 0},
      {Value::number(2.5), "expected positive integer, got 2.5", 0},
      {Value::number(NAN), "expected positive integer, got NaN", 0},
      {Value::number(INFINITY), "expected positive integer, got inf", 0},
      {Value::series({1}), "expected Number, got Series", 0},
      {Value::number(2.0), "", 2},
      {Value::number(1e6), "", 1'000'000},
      {Value::number(1e30), "", UINT64_MAX},
  };
  for (const auto& c : cases) {
    auto r = period_arg(c.value, kSpan);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(*r, c.count);
    } else {
      ASSERT_FALSE(r) << c.error;
      EXPECT_EQ(r.error().message, c.error);
      EXPECT_EQ(r.error().span, kSpan);
    }
  }
}

struct WindowState : BuiltinStateData {
  // A mark the test writes to tell a kept state from a newly made one, which would hold 0.
  int bars = 0;
};
struct EmaLikeState : BuiltinStateData {};

TEST(Registry, StreamingStateIsKeptPerSiteAndKind) {
  BuiltinStateTable table;
  auto first =
      streaming_state<WindowState>(table, 7, BuiltinStateKind::RollingWindow, kSpan, [] { return WindowState{}; });
  ASSERT_TRUE(first);
  (*first)->bars = 3;
  // Another window built-in at the same site shares the state.
  auto again =
      streaming_state<WindowState>(table, 7, BuiltinStateKind::RollingWindow, kSpan, [] { return WindowState{}; });
  ASSERT_TRUE(again);
  // The second call also supplies a factory, yet the 3 written above is still there, so the stored
  // state was returned and not replaced.
  EXPECT_EQ((*again)->bars, 3);
  // Site 7 already holds a RollingWindow state. Asking for another kind is an error and adds no
  // second entry, as the size below confirms.
  auto mismatch =
      streaming_state<EmaLikeState>(table, 7, BuiltinStateKind::Cross, kSpan, [] { return EmaLikeState{}; });
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().message, "internal: state-kind mismatch");
  EXPECT_EQ(table.size(), 1u);
}

}  // namespace
}  // namespace korvane::script
