/*
 * Tests the indicator layer from the dispatcher outward: the size of each kind's output, the hash
 * that identifies a kind with its parameters, the cache slot that compares this hash, and custom
 * scripts. The dispatcher and hash tests share one_of_each, whose order has to follow the variant.
 * The script tests put a runner into a process-wide hook, send results or failures through it, and
 * expect a NaN line where the script gives nothing usable.
 */
#include "korvane-core/indicators/indicator.h"

#include <set>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "korvane-core/indicators/custom_script.h"
#include "korvane-core/kit/siphash.h"
#include "korvane-core/tests/indicators/series_fixture.h"

namespace korvane::indicators {
namespace {

using namespace test;
using K = IndicatorKind;

// Sets the type and leaves the payload at its default, which is enough for types that are refused
// by type alone.
ScriptResultValue value_of(ScriptResultValue::Type t) {
  ScriptResultValue v;
  v.type = t;
  return v;
}

// The position in this list must equal the variant index, which EveryKindKeepsOneElementPerBar
// asserts: PivotPoints is 9, Adx 29, Custom 34. A new kind goes in at its own index, and the count
// must reach K::kCount.
std::vector<IndicatorKind> one_of_each() {
  return {K::Sma{20},
          K::Ema{20},
          K::Wma{20},
          K::Dema{20},
          K::Tema{20},
          K::Hma{20},
          K::Ichimoku{9, 26, 52},
          K::ParabolicSar{0.02f, 0.2f},
          K::SuperTrend{10, 3.0f},
          K::PivotPoints{PivotType::Camarilla},
          K::Rsi{14},
          K::Stoch{14, 3, 3},
          K::StochRsi{14, 14, 3, 3},
          K::Cci{20},
          K::WilliamsR{14},
          K::Roc{12},
          K::Mfi{14},
          K::Cmo{14},
          K::Atr{14},
          K::Bollinger{20, 2.0f},
          K::Keltner{20, 10, 1.5f},
          K::Donchian{20},
          K::HistVolatility{20},
          K::Vwap{},
          K::Obv{},
          K::Cmf{20},
          K::Rvol{20},
          K::ObImbalance{5.0f, {45, 185, 135}, {248, 82, 80}, true, true},
          K::AdLine{},
          K::Adx{14},
          K::Aroon{14},
          K::Dmi{14},
          K::Macd{12, 26, 9},
          K::Ppo{12, 26, 9},
          K::Custom{"id", "output close"}};
}

// The pointers lead into out, so it has to outlive the result; a temporary would leave them
// dangling. Pivots holds single numbers and falls through to the empty list.
std::vector<const Line*> lines_of(const IndicatorOutput& out) {
  return std::visit(
      [](const auto& o) -> std::vector<const Line*> {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, IndicatorOutput::Line>)
          return {&o.values};
        else if constexpr (std::is_same_v<T, IndicatorOutput::Bands>)
          return {&o.upper, &o.middle, &o.lower};
        else if constexpr (std::is_same_v<T, IndicatorOutput::Macd>)
          return {&o.macd, &o.signal, &o.hist};
        else if constexpr (std::is_same_v<T, IndicatorOutput::Pair>)
          return {&o.first, &o.second};
        else if constexpr (std::is_same_v<T, IndicatorOutput::Ichimoku>)
          return {&o.tenkan, &o.kijun, &o.senkou_a, &o.senkou_b, &o.chikou};
        else if constexpr (std::is_same_v<T, IndicatorOutput::Adx>)
          return {&o.adx, &o.plus_di, &o.minus_di};
        else if constexpr (std::is_same_v<T, IndicatorOutput::SuperTrend>)
          return {&o.line, &o.direction};
        else
          return {};
      },
      out.value);
}

TEST(Dispatcher, EveryKindKeepsOneElementPerBar) {
  const auto kinds = one_of_each();
  ASSERT_EQ(kinds.size(), K::kCount);
  // 0, 1 and 5 bars are shorter than most periods in the list, 80 is longer than the largest, 52.
  // A series too short to fill a window must still give one element per bar.
  for (std::size_t n : {0u, 1u, 5u, 80u}) {
    const auto s = n == 0 ? closes({}) : ramp(n);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      ASSERT_EQ(kinds[i].index(), i);
      const IndicatorOutput out = compute_indicator(s, kinds[i]);
      // Index 9 is PivotPoints, which has no lines to measure. On an empty series its levels are
      // 0, not NaN.
      if (i == 9) {
        ASSERT_TRUE(std::holds_alternative<IndicatorOutput::Pivots>(out.value));
        if (n == 0) {
          EXPECT_EQ(std::get<IndicatorOutput::Pivots>(out.value).r3, 0.0f);
        }
        continue;
      }
      const auto lines = lines_of(out);
      // Without this, an alternative that lines_of does not know would pass with nothing checked.
      ASSERT_FALSE(lines.empty()) << "kind " << i;
      for (const Line* l : lines) EXPECT_EQ(l->size(), n) << "kind " << i << " n " << n;
    }
  }
}

TEST(Dispatcher, AdxAndDmiAgreeAndObImbalanceIsNan) {
  const auto s = ramp(60);
  const auto a = std::get<IndicatorOutput::Adx>(compute_indicator(s, K::Adx{14}).value);
  const auto d = std::get<IndicatorOutput::Adx>(compute_indicator(s, K::Dmi{14}).value);
  expect_line(a.adx, d.adx);
  expect_line(a.plus_di, d.plus_di);
  expect_line(a.minus_di, d.minus_di);
  // expect_line accepts NaN against NaN, so two lines of nothing but NaN would also agree; this
  // rules that out.
  EXPECT_FALSE(all_nan(a.adx));
  const auto ob = std::get<IndicatorOutput::Line>(compute_indicator(s, K::ObImbalance{}).value);
  EXPECT_EQ(ob.values.size(), 60u);
  // Candles alone give this kind no values, yet the line keeps its full length of 60.
  EXPECT_TRUE(all_nan(ob.values));
}

TEST(SpecHash, StableAndSensitive) {
  const auto kinds = one_of_each();
  std::set<std::uint64_t> seen;
  for (const auto& k : kinds) {
    // Hashing a copy shows that the hash follows the contents and not the object's address.
    EXPECT_EQ(indicator_spec_hash(k), indicator_spec_hash(IndicatorKind(k)));
    seen.insert(indicator_spec_hash(k));
  }
  // A set drops duplicates, so equal sizes mean that no two of the 35 kinds collide.
  EXPECT_EQ(seen.size(), kinds.size());
  EXPECT_NE(indicator_spec_hash(K::Bollinger{20, 2.0f}), indicator_spec_hash(K::Bollinger{20, 2.1f}));
  // Same field bytes, different kind.
  EXPECT_NE(indicator_spec_hash(K::Adx{14}), indicator_spec_hash(K::Dmi{14}));
  EXPECT_NE(indicator_spec_hash(K::Macd{12, 26, 9}), indicator_spec_hash(K::Ppo{12, 26, 9}));
  // The text separator keeps the id/source split visible.
  EXPECT_NE(indicator_spec_hash(K::Custom{"ab", "c"}), indicator_spec_hash(K::Custom{"a", "bc"}));
  // The two flags are swapped: a hash that merely counted or combined them would come out equal.
  EXPECT_NE(indicator_spec_hash(K::ObImbalance{5.0f, {1, 2, 3}, {4, 5, 6}, true, false}),
            indicator_spec_hash(K::ObImbalance{5.0f, {1, 2, 3}, {4, 5, 6}, false, true}));
}

// Pins the hashed bytes themselves. The leading byte is the variant index, so inserting a kind
// before Adx or Custom shifts it and changes the hash.
TEST(SpecHash, MatchesByteLayout) {
  // index byte, then the period as a little-endian u64
  const std::uint8_t bytes[] = {29, 14, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(indicator_spec_hash(K::Adx{14}), kit::siphash13(bytes, sizeof bytes));
  // Each text is followed by 0xFF, a byte that does not occur in valid UTF-8 and so cannot be
  // mistaken for part of the id or the source.
  const std::uint8_t custom[] = {34, 'i', 0xFF, 'x', 0xFF};
  EXPECT_EQ(indicator_spec_hash(K::Custom{"i", "x"}), kit::siphash13(custom, sizeof custom));
}

TEST(IndicatorCache, RecomputesOnlyOnChange) {
  auto s = ramp(40);
  IndicatorCacheSlot slot;
  const IndicatorKind sma = K::Sma{5};
  const IndicatorOutput* first = &indicator_cache_get(s, sma, slot);
  // Copied out as a float, since the recomputation below replaces the stored line.
  const float last = std::get<IndicatorOutput::Line>(first->value).values.back();
  // Mark the stored line: a hit hands it back untouched, a recomputation would overwrite it.
  std::get<IndicatorOutput::Line>(slot.output->value).values[0] = 12345.0f;
  const IndicatorOutput& again = indicator_cache_get(s, sma, slot);
  EXPECT_EQ(&again, first);
  EXPECT_EQ(std::get<IndicatorOutput::Line>(again.value).values[0], 12345.0f);
  EXPECT_EQ(slot.revision, s.revision);

  // In-place edit of the forming bar: revision unchanged, the line must still follow it.
  auto c = market::candle_series_get(s, s.size() - 1);
  c.close += 50.0f;
  const auto rev = s.revision;
  market::candle_series_merge_last(s, c);
  // Guards the premise of the next check: with the revision unchanged, a cache that compared the
  // revision alone would return the old line.
  ASSERT_EQ(s.revision, rev);
  const auto& after_edit = std::get<IndicatorOutput::Line>(indicator_cache_get(s, sma, slot).value).values;
  // The last close rose by 50 and is one of five in the average, so the line rises by 50 / 5 = 10.
  EXPECT_FLOAT_EQ(after_edit.back(), last + 10.0f);

  // A new bar and a changed parameter both recompute.
  market::candle_series_push(s, c);
  // The slot is filled again for 40 + 1 bars.
  EXPECT_EQ(std::get<IndicatorOutput::Line>(indicator_cache_get(s, sma, slot).value).values.size(), 41u);
  const auto& sma6 = std::get<IndicatorOutput::Line>(indicator_cache_get(s, K::Sma{6}, slot).value).values;
  // An average over six bars has its first value at index 5.
  EXPECT_EQ(first_value(sma6), 5u);
  // The slot holds one result, so the period 6 spec has taken the place of period 5.
  EXPECT_EQ(slot.spec_hash, indicator_spec_hash(K::Sma{6}));
}

// The runner hook is process-wide and the installed runner holds this. TearDown clears it so that
// no runner points at a destroyed fixture and NoRuntimeGivesNanLine finds none installed.
class CustomScript : public ::testing::Test {
 protected:
  void TearDown() override { set_custom_script_runner(nullptr); }
  // Runner calls, not cache lookups. gtest builds a new fixture for each test, so the count starts
  // at 0.
  int runs = 0;

  // The runner ignores the script's source and the candles and answers with fn. The count goes up
  // before fn is called, so a run that throws is counted too.
  void install(std::function<std::expected<ScriptRunResult, ScriptRunError>()> fn) {
    set_custom_script_runner([this, fn](std::string_view, const market::CandleSeries&) {
      ++runs;
      return fn();
    });
  }
  static ScriptResultValue number(double v) {
    ScriptResultValue r = value_of(ScriptResultValue::Type::Number);
    r.number = v;
    return r;
  }
  static ScriptResultValue series(std::vector<float> v) {
    ScriptResultValue r;
    r.type = ScriptResultValue::Type::Series;
    r.series = std::move(v);
    return r;
  }
  // std::get throws if the output is of another alternative, so this also checks that a custom
  // kind gives a Line.
  static Line line_of(const IndicatorOutput& out) { return std::get<IndicatorOutput::Line>(out.value).values; }
};

TEST_F(CustomScript, NoRuntimeGivesNanLine) {
  const auto s = ramp(4);
  const Line l = line_of(compute_indicator(s, K::Custom{"id", "output close"}));
  EXPECT_EQ(l.size(), 4u);
  EXPECT_TRUE(all_nan(l));
}

TEST_F(CustomScript, FailuresGiveNanAndAreCached) {
  auto s = ramp(4);
  install([] { return std::unexpected(ScriptRunError{ScriptRunError::Stage::Parse, "unexpected token", 1, 3}); });
  IndicatorCacheSlot slot;
  const IndicatorKind k = K::Custom{"id", "output ("};
  EXPECT_TRUE(all_nan(line_of(indicator_cache_get(s, k, slot))));
  EXPECT_TRUE(all_nan(line_of(indicator_cache_get(s, k, slot))));
  // Two lookups, one run: the NaN line of a failed script is cached like a good one, so a broken
  // script is not run again until something changes.
  EXPECT_EQ(runs, 1);
  market::candle_series_push(s, market::Candle{999'999'999, 1, 1, 1, 1, 1});
  EXPECT_EQ(line_of(indicator_cache_get(s, k, slot)).size(), 5u);
  // The appended bar makes the slot stale, and the script gets another try.
  EXPECT_EQ(runs, 2);

  install([]() -> std::expected<ScriptRunResult, ScriptRunError> { throw std::runtime_error("boom"); });
  // From here on compute_indicator is called directly. Neither s nor k changes any more, so the
  // slot would return its cached NaN line without reaching the new runner.
  EXPECT_TRUE(all_nan(line_of(compute_indicator(s, k))));
  // An int is not a std::exception, so catching that type alone would let this one escape.
  install([]() -> std::expected<ScriptRunResult, ScriptRunError> { throw 42; });
  EXPECT_TRUE(all_nan(line_of(compute_indicator(s, k))));
  install([] { return ScriptRunResult{}; });  // neither output nor plot
  EXPECT_TRUE(all_nan(line_of(compute_indicator(s, k))));
  install([] {
    ScriptRunResult r;
    r.output = value_of(ScriptResultValue::Type::String);
    return r;
  });
  EXPECT_TRUE(all_nan(line_of(compute_indicator(s, k))));
}

TEST_F(CustomScript, OutputWinsOverPlot) {
  const auto s = ramp(4);
  install([] { return ScriptRunResult{number(1.5), series({9, 9, 9, 9})}; });
  // The output is set, so the plot of nines is ignored; a single number is repeated on each of the
  // four bars.
  expect_line(line_of(compute_indicator(s, K::Custom{"a", "b"})), {1.5f, 1.5f, 1.5f, 1.5f});
  install([] { return ScriptRunResult{std::nullopt, series({1, 2})}; });
  // With no output the first plot is used. Its two values fill the first two bars and the rest is
  // NaN.
  expect_line(line_of(compute_indicator(s, K::Custom{"a", "b"})), {1, 2, NaN, NaN});
}

TEST_F(CustomScript, LogsTheFailureTexts) {
  const auto s = ramp(3);
  compute_indicator(s, K::Custom{"warm", "x"});  // makes sure the logger exists
  auto logger = spdlog::get("korvane_script");
  ASSERT_TRUE(logger);
  std::ostringstream text;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(text);
  // Puts the level before the text, so the checks below cover both.
  sink->set_pattern("%l|%v");
  // The sink writes into the local text, so it must be removed again before this test returns.
  logger->sinks().push_back(sink);
  // The logger is shared with the rest of the process; its level is kept here and put back at the
  // end.
  const auto level = logger->level();
  logger->set_level(spdlog::level::warn);

  install([] { return std::unexpected(ScriptRunError{ScriptRunError::Stage::Parse, "unexpected ')'", 2, 7}); });
  compute_indicator(s, K::Custom{"sid", "x"});
  install([] { return std::unexpected(ScriptRunError{ScriptRunError::Stage::Runtime, "division", 1, 1}); });
  compute_indicator(s, K::Custom{"sid", "x"});
  // A thrown std::string has its own text in the log, and is logged as an error where the other
  // cases are warnings.
  install([]() -> std::expected<ScriptRunResult, ScriptRunError> { throw std::string("bad"); });
  compute_indicator(s, K::Custom{"sid", "x"});
  install([] {
    ScriptRunResult r;
    // Nothing is set as output, so the plot is what gets converted, and its type is the one named
    // in the log.
    r.first_plot = value_of(ScriptResultValue::Type::Color);
    return r;
  });
  compute_indicator(s, K::Custom{"sid", "x"});
  install([] { return ScriptRunResult{}; });
  compute_indicator(s, K::Custom{"sid", "x"});

  // Takes off the last sink, the one pushed above.
  logger->sinks().pop_back();
  logger->set_level(level);
  const std::string log = text.str();
  EXPECT_NE(log.find("warning|custom script parse error: unexpected ')' script_id=sid line=2 col=7"), std::string::npos)
      << log;
  EXPECT_NE(log.find("warning|custom script runtime error: division script_id=sid line=1 col=1"), std::string::npos);
  EXPECT_NE(log.find("error|custom script panicked (isolated): bad script_id=sid"), std::string::npos);
  EXPECT_NE(log.find("warning|custom script produced unsupported output type Color (expected Series/Number/Bool)"),
            std::string::npos);
  EXPECT_NE(log.find("warning|custom script has no `output` and no `plot()` calls script_id=sid"), std::string::npos);
}

// The second argument is the number of bars, and a converted line has exactly that many elements:
// a single value is repeated, a short series is filled with NaN and a long one is cut at the end.
TEST(ScriptValueToLine, Conversions) {
  using T = ScriptResultValue::Type;
  ScriptResultValue b = value_of(T::Bool);
  b.flag = true;
  expect_line(*script_value_to_line(b, 3), {1, 1, 1});
  ScriptResultValue bs = value_of(T::BoolSeries);
  bs.bools = {1, 0};
  expect_line(*script_value_to_line(bs, 3), {1, 0, NaN});  // keeps n elements
  bs.bools = {1, 0, 1, 1};
  expect_line(*script_value_to_line(bs, 3), {1, 0, 1});
  ScriptResultValue long_series = value_of(T::Series);
  long_series.series = {1, 2, 3, 4};
  expect_line(*script_value_to_line(long_series, 2), {1, 2});
  // These types have no numeric reading, so the result is empty and not a NaN line;
  // compute_indicator turns that into NaN and a warning.
  for (T t : {T::Color, T::String, T::Record}) EXPECT_FALSE(script_value_to_line(value_of(t), 3));
  EXPECT_EQ(script_value_type_name(T::BoolSeries), "BoolSeries");
}

}  // namespace
}  // namespace korvane::indicators
