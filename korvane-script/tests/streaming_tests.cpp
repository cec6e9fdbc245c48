/*
 * Holds the streaming evaluator, which takes one bar per call, to the results of the whole-series
 * evaluator and to pinned values, error texts, spans and step counts. A typical test parses a
 * script once, makes one BuiltinStateTable and passes it along with bar after bar. Synthetic
 * columns supply the bars, cut up by bar_at for streaming and lent whole to the series run. A
 * parsed program may carry stream_code for plain arithmetic, and clearing that pointer sends the
 * same program through the tree walk for comparison.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

#include "korvane-script/src/eval/streaming.h"
#include "script_test_support.h"

namespace korvane::script {
namespace {

using testing::Bars;

// StreamBar takes the time first, then open, high, low, close and volume. `i` must be below the
// length of all six columns.
StreamBar bar_at(const Bars& b, std::size_t i) {
  return StreamBar{b.time[i], b.open[i], b.high[i], b.low[i], b.close[i], b.volume[i]};
}

// Quarter steps keep every intermediate exact in 32 bits, so both modes must agree exactly.
Bars wave(std::size_t n) {
  // Bar 1 shows the pattern: base is 100 + 7 * 0.25 = 101.75 and move is (5 - 4) * 0.5 = 0.5, so
  // close is 102.25, high 103 and low 101.5.
  Bars b;
  for (std::size_t i = 0; i < n; ++i) {
    float base = 100.0f + static_cast<float>((i * 7) % 23) * 0.25f;
    // The remainder is unsigned, so it becomes an int before the 4 is taken off; otherwise 0 - 4
    // would wrap to a huge number.
    float move = static_cast<float>(static_cast<int>((i * 5) % 9) - 4) * 0.5f;
    b.open.push_back(base);
    b.close.push_back(base + move);
    b.high.push_back(std::max(base, base + move) + 0.75f);
    b.low.push_back(std::min(base, base + move) - 0.25f);
    // Volumes run from 1000 to 1016, so the script's `volume >= 1005` goes both ways.
    b.volume.push_back(static_cast<float>(1000 + i % 17));
    b.time.push_back(1'700'000'000'000 + static_cast<std::int64_t>(i) * 60'000);
  }
  return b;
}

TEST(Streaming, AgreesWithWholeSeriesBarForBar) {
  const char* script =
      "let body = close - open\n"
      "let range = high - low\n"
      "let up = body > 0 and volume >= 1005\n"
      "plot(abs(body) * 2 + floor(hl2) - ceil(ohlc4 / 4))\n"
      "output up ? range - abs(body) : -(range + 1) % 3\n";
  auto prog = parse_program(script);
  ASSERT_TRUE(prog) << prog.error().message;
  Bars bars = wave(300);
  auto whole = run_script_program_relaxed(*prog, bars.inputs());
  ASSERT_TRUE(whole) << whole.error().message;
  const auto& out = whole->output->as_series();
  const auto& plot = whole->plots[0].value.as_series();
  // One table serves all the ticks; a new one per bar would drop whatever a stateful built-in had
  // gathered.
  BuiltinStateTable state;
  for (std::size_t i = 0; i < bars.close.size(); ++i) {
    auto tick = run_script_streaming_relaxed(*prog, state, bar_at(bars, i));
    ASSERT_TRUE(tick) << tick.error().message;
    ASSERT_EQ(tick->plots.size(), 1u);
    // A streamed number is a double while a series holds floats, so the tick is narrowed before
    // the exact comparison.
    EXPECT_EQ(static_cast<float>(tick->output->as_number()), out[i]) << "bar " << i;
    EXPECT_EQ(static_cast<float>(tick->plots[0].as_number()), plot[i]) << "bar " << i;
  }
}

// FNV-1a over every tick's results: kinds, the bits of each number, error texts and spans.
struct TickHash {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
  }
  // Feeds the kind first, so values of different kinds with like bytes stay apart. A kind without
  // a branch below adds its kind byte alone.
  void value(const Value& v) {
    auto kind = static_cast<std::uint8_t>(v.kind());
    bytes(&kind, 1);
    if (v.is(ValueKind::Number)) {
      double x = v.as_number();
      // The raw bits go in, so 0.0 and -0.0 hash differently although they compare equal.
      bytes(&x, sizeof x);
    } else if (v.is(ValueKind::Bool)) {
      bool b = v.as_bool();
      bytes(&b, 1);
    } else if (v.is(ValueKind::Series)) {
      bytes(v.as_series().data(), v.as_series().size() * sizeof(float));
    } else if (v.is(ValueKind::BoolSeries)) {
      bytes(v.as_bool_series().data(), v.as_bool_series().size());
    } else if (v.is(ValueKind::Record)) {
      // Fields go in stored order, and each value comes back through this method, which covers
      // nested records.
      for (const auto& f : v.as_record().fields) {
        bytes(f.name.data(), f.name.size());
        value(f.value);
      }
    }
  }
};

// Results are pinned to the bit over a long series, bar by bar and whole-series, so a
// faster evaluator cannot drift: lets, operators, ternaries, forwarded and stateful
// built-ins, record fields, and runs that fail.
TEST(Streaming, ResultsStayBitIdenticalOverALongSeries) {
  struct Case {
    const char* script;
    std::uint64_t hash;        // every tick
    std::uint64_t whole_hash;  // one whole-series run
  };
  // The pinned numbers hold for these scripts, the bars built below and the feeding order in the
  // loop; changing one of those needs new numbers even if the evaluator stays the same. The last
  // script reads `y`, which has no `let`, so it reaches the error branches.
  const Case cases[] = {
      {"let body = close - open\n"
       "let range = high - low\n"
       "let strength = abs(body) / (range + 0.01)\n"
       "output floor(strength * 100) + hl2 * 0.5\n",
       7864013081447659327ull, 12329611767134662577ull},
      {"let fast = ema(close, 12)\n"
       "let slow = sma(close, 26)\n"
       "let m = macd(hlc3, 12, 26, 9)\n"
       "plot(rsi(close, 14))\n"
       "plot(bbands(close, 20, 2).upper - m.signal)\n"
       "plot(crossover(fast, slow) ? 1 : -1)\n"
       "output fast > slow and not (volume < 1000) ? max(fast - slow, 0) ^ 0.5 : -(slow % 7)\n",
       6041998075741677503ull, 18181092296485586471ull},
      {"let x = close * 2\n"
       "plot(x / time)\n"
       "output x > ohlc4 * 2 ? x : y\n",
       6190441996868951672ull, 3987449378615449365ull},
  };
  Bars bars;
  for (std::size_t i = 0; i < 20'000; ++i) {
    float base = 100.0f + 10.0f * std::sin(static_cast<float>(i) * 0.01f);
    float move = std::cos(static_cast<float>(i) * 0.37f);
    bars.open.push_back(base);
    bars.close.push_back(base + move);
    bars.high.push_back(base + std::fabs(move) + 0.5f);
    bars.low.push_back(base - 0.5f);
    // Volumes cycle from 997 to 1003, so `volume < 1000` holds for three bars in seven.
    bars.volume.push_back(1000.0f + static_cast<float>(i % 7) - 3.0f);
    bars.time.push_back(1'700'000'000'000 + static_cast<std::int64_t>(i) * 60'000);
  }
  for (const Case& c : cases) {
    auto prog = parse_program(c.script);
    ASSERT_TRUE(prog) << prog.error().message;
    // Fresh for each script, so averages built up by one case cannot leak into the next.
    BuiltinStateTable state;
    TickHash hash;
    for (std::size_t i = 0; i < bars.close.size(); ++i) {
      auto tick = run_script_streaming_relaxed(*prog, state, bar_at(bars, i));
      // A failed tick is hashed and the loop goes on, so later bars have to fail in the same way
      // too.
      if (!tick) {
        hash.bytes(tick.error().message.data(), tick.error().message.size());
        // The span goes in as raw memory, which makes the layout of Span part of the pinned value.
        hash.bytes(&tick.error().span, sizeof(Span));
        continue;
      }
      for (const Value& p : tick->plots) hash.value(p);
      if (tick->output) hash.value(*tick->output);
    }
    EXPECT_EQ(hash.h, c.hash) << c.script;

    TickHash whole;
    auto run = run_script_program_relaxed(*prog, bars.inputs());
    if (!run) {
      whole.bytes(run.error().message.data(), run.error().message.size());
      whole.bytes(&run.error().span, sizeof(Span));
    } else {
      for (const PlotOutput& p : run->plots) whole.value(p.value);
      if (run->output) whole.value(*run->output);
    }
    EXPECT_EQ(whole.h, c.whole_hash) << c.script;
  }
}

TEST(Streaming, LongFlatChainsRunInBothModes) {
  // 1 + close - open + close - open ... over 3,000 terms: a chain, not nesting.
  std::string script = "output 1";
  // Each pass adds two terms. On bar 1 of the wave close - open is 0.5, so the sum is 1 + 1500 *
  // 0.5 = 751.
  for (int i = 0; i < 1500; ++i) script += " + close - open";
  auto prog = parse_program(script);
  ASSERT_TRUE(prog) << prog.error().message;
  Bars bars = wave(20);
  auto whole = run_script_program_relaxed(*prog, bars.inputs());
  ASSERT_TRUE(whole) << whole.error().message;
  BuiltinStateTable state;
  for (std::size_t i = 0; i < bars.close.size(); ++i) {
    auto tick = run_script_streaming_relaxed(*prog, state, bar_at(bars, i));
    ASSERT_TRUE(tick) << tick.error().message;
    EXPECT_EQ(static_cast<float>(tick->output->as_number()), whole->output->as_series()[i]) << "bar " << i;
  }
  // Steps are still counted node by node: the chain meets the step cap.
  SandboxLimits few = relaxed_limits();
  few.max_loop_iters = 100;
  EvalCounter counter = relaxed_counter(few);
  auto capped = run_script_program(*prog, bars.inputs(), counter);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().message, sandbox_violation_message(StopReason::LoopIterations));
}

TEST(Streaming, TickValues) {
  // Open 2, high 5, low 1, close 4: hl2 is (5 + 1) / 2 = 3, hlc3 is (5 + 1 + 4) / 3 and ohlc4 is
  // (2 + 5 + 1 + 4) / 4 = 3.
  StreamBar bar{1'700'000'060'000, 2, 5, 1, 4, 10};
  struct Case {
    std::string_view src;
    double expected;
  };
  // The expected time is the bar's time rounded to a 32-bit float. Near 1.7e12 such floats lie
  // 131,072 apart, so 1'700'000'060'000 becomes 1'700'000'038'912. The hlc3 value is likewise
  // divided as floats before it is widened, since the comparison below is exact.
  const Case cases[] = {
      {"output close", 4},
      {"output hl2", 3},
      {"output hlc3", static_cast<double>(10.0f / 3.0f)},
      {"output ohlc4", 3},
      {"output time", 1'700'000'038'912.0},
      {"output close > open ? 1 : 0", 1},
      {"let x = close output x * 2", 8},
      {"output abs(open - close)", 2},
  };
  for (const auto& c : cases) {
    auto prog = parse_program(c.src);
    BuiltinStateTable state;
    auto r = run_script_streaming_relaxed(*prog, state, bar);
    ASSERT_TRUE(r) << c.src << ": " << r.error().message;
    ASSERT_TRUE(r->output && r->output->is(ValueKind::Number)) << c.src;
    EXPECT_EQ(r->output->as_number(), c.expected) << c.src;
  }
  // Kept apart from the table because its result is a Bool.
  auto prog = parse_program("output bar_index > 0");
  BuiltinStateTable state;
  auto r = run_script_streaming_relaxed(*prog, state, bar);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->output->as_bool());
}

TEST(Streaming, Errors) {
  const std::string lookback =
      "lookback indexing in streaming mode requires per-series rolling buffers (lands with todo #17 \xE2\x80\x94 "
      "symbol/timeframe state lifecycle)";
  struct Case {
    std::string_view src;
    std::string message;
    // Line, column and length, the first two counted from 1: in `output close[0]` the name `close`
    // starts at column 8 and is 5 long.
    Span span;
  };
  // `(nope > 1)[1]` reports the lookback and not the unknown name, so the refusal has to come
  // before the indexed expression is evaluated.
  const Case cases[] = {
      {"output close[0]", lookback, {1, 8, 5}},
      {"output (close > open)[1]", lookback, {1, 9, 5}},
      {"output (nope > 1)[1]", lookback, {1, 9, 4}},
      {"let x = 1\nlet x = 1", "'x' is already bound", {2, 1, 3}},
      {"output close ? 1 : 0", "ternary condition must be Bool (got Number)", {1, 8, 5}},
      {"output dema(close, 3)",
       "'dema' is in the registry but not yet in spec_v1; will land in a later spec version",
       {1, 8, 4}},
      {"output nope", "unknown identifier 'nope'", {1, 8, 4}},
  };
  for (const auto& c : cases) {
    auto prog = parse_program(c.src);
    ASSERT_TRUE(prog) << c.src;
    BuiltinStateTable state;
    for (int tick = 0; tick < 2; ++tick) {
      auto r = run_script_streaming_relaxed(*prog, state, StreamBar{0, 1, 2, 0, 1, 5});
      ASSERT_FALSE(r.has_value()) << c.src;
      EXPECT_EQ(r.error().message, c.message) << c.src;
      EXPECT_EQ(r.error().span, c.span) << c.src;
    }
  }
}

// Arithmetic on doubles takes its steps at once; counts, stops and errors stay those of a
// node-by-node walk.
TEST(Streaming, ArithmeticKeepsStepsStopsAndErrors) {
  // Here `a` is 1.5 - 1 = 0.5 and hl2 is 1.25, so the output is 0.5 * 2 + 1.25 = 2.25.
  const StreamBar bar{0, 1, 2, 0.5f, 1.5f, 5};
  auto prog = parse_program("let a = close - open\noutput abs(a) * 2 + hl2");
  ASSERT_TRUE(prog);
  BuiltinStateTable state;
  EvalCounter counter = sandbox_run_start(testing::generous_limits(), make_cancel_flag());
  auto ok = run_script_streaming(*prog, state, bar, counter);
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->output->as_number(), 2.25);
  EXPECT_EQ(counter.steps.load(), 11u);  // two statements and nine nodes
  EXPECT_EQ(counter.active_calls.load(), 0u);

  // The ninth step is the read of `a` inside the call.
  SandboxLimits few = testing::generous_limits();
  // A parent is counted before its operands: the first statement takes steps 1 to 4, the second
  // statement is 5, `+` 6, `*` 7, the call 8 and `a` 9. Eight steps pass and the ninth stops the
  // run.
  few.max_loop_iters = 8;
  EvalCounter capped = sandbox_run_start(few, make_cancel_flag());
  auto stopped = run_script_streaming(*prog, state, bar, capped);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message, sandbox_violation_message(StopReason::LoopIterations));
  EXPECT_EQ(stopped.error().span, (Span{2, 12, 1}));

  struct Case {
    const char* src;
    SandboxLimits limits;
    std::string message;
    Span span;
  };
  // Two calls may be open at once, so the innermost `abs`, at column 16, is refused.
  SandboxLimits depth2 = relaxed_limits();
  depth2.max_recursion_depth = 2;
  // With no CPU time allowed even `1 + 2` is stopped, and that stop carries an empty span.
  SandboxLimits zero_hard = relaxed_limits();
  zero_hard.cpu_hard = std::chrono::nanoseconds(0);
  const Case cases[] = {
      {"let b = close > open\noutput b * 2",
       relaxed_limits(),
       "arithmetic '*' not defined on Bool and Number",
       {2, 8, 1}},
      {"output abs(abs(abs(close)))", depth2, sandbox_violation_message(StopReason::CallDepth), {1, 16, 3}},
      {"output 1 + 2", zero_hard, sandbox_violation_message(StopReason::CpuHard), {}},
  };
  for (const Case& c : cases) {
    auto p = parse_program(c.src);
    ASSERT_TRUE(p) << c.src;
    auto r = run_script_streaming_relaxed(*p, state, bar, c.limits);
    ASSERT_FALSE(r) << c.src;
    EXPECT_EQ(r.error().message, c.message) << c.src;
    EXPECT_EQ(r.error().span, c.span) << c.src;
  }
  depth2.max_recursion_depth = 3;
  auto p = parse_program("output abs(abs(abs(close - 2)))");
  ASSERT_TRUE(p);
  auto deep = run_script_streaming_relaxed(*p, state, bar, depth2);
  ASSERT_TRUE(deep) << deep.error().message;
  EXPECT_EQ(deep->output->as_number(), 0.5);
}

// Arithmetic programs run as straight-line code; the tree walk of the same program must give
// the same values, errors, spans and counter state whatever the budget left when the tick
// starts (step caps at every node, clock readings due, call depth, cancel).
TEST(Streaming, CompiledArithmeticMatchesTheTreeWalk) {
  const char* scripts[] = {
      "let body = close - open\nlet range = high - low\nlet strength = abs(body) / (range + 0.01)\n"
      "output floor(strength * 100) + hl2 * 0.5\n",
      "let a = close - open\nplot(a)\nplot(-a % 3 ^ 2)\noutput sqrt(abs(a)) + log(high) - round(low / 3)",
      "let x = close\nlet y = x\nclose - open\noutput y",
      "output max(min(close, open), pow(high, 2)) + try_or(log(0 - 1), 7) + sign(open - close) + hlc3",
      "output abs(abs(abs(close - 2))) + exp(ceil(log10(volume)))",
  };
  const StreamBar bars[] = {{0, 1, 2, 0.5f, 1.5f, 5}, {60'000, 3, 3.5f, 2, 2.25f, 100}};
  // Steps already counted when the tick starts. Those from 1000 to 1023 let longer ticks reach
  // 1024 at different nodes.
  const std::uint64_t offsets[] = {0, 1, 5, 1000, 1015, 1020, 1023, 1024};
  const std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
  // Turns a result into text for comparison. Hexadecimal floats show the exact value, so a
  // difference in the last bit or in the sign of zero is seen, while two NaNs of the same sign
  // match, which `==` would deny.
  auto describe = [](const std::expected<StreamOutput, RuntimeError>& r) {
    if (!r)
      return fmt::format("error {} at {}:{}:{}", r.error().message, r.error().span.line, r.error().span.col,
                         r.error().span.len);
    std::string s;
    for (const Value& v : r->plots) s += fmt::format("plot {:a} ", v.as_number());
    if (r->output) s += fmt::format("output {:a}", r->output->as_number());
    return s;
  };
  for (const char* src : scripts) {
    auto compiled = parse_program(src);
    ASSERT_TRUE(compiled) << src;
    // Without compiled code both runs below would be tree walks and the comparison would prove
    // nothing.
    ASSERT_NE(compiled->stream_code, nullptr) << src;
    Program tree = *compiled;
    tree.stream_code = nullptr;
    // 5 scripts, 2 bars, 8 offsets, 33 caps, 5 depths and 4 variants make 52,800 pairs of runs.
    for (const StreamBar& bar : bars)
      for (std::uint64_t offset : offsets)
        for (std::uint64_t cap = 0; cap <= 32; ++cap)
          for (std::uint32_t depth : {0u, 1u, 2u, 3u, 64u})
            for (int variant = 0; variant < 4; ++variant) {
              SandboxLimits limits = testing::generous_limits();
              // The cap is the number of steps left: offset 1000 with cap 3 gives a limit of 1003.
              // The last cap, 32, stands for no limit.
              limits.max_loop_iters = cap == 32 ? kUnlimited : offset + cap;
              limits.max_recursion_depth = depth;
              if (variant == 3) limits.cpu_hard = std::chrono::nanoseconds(0);
              // Variant 0 is a plain run, 1 starts past the soft limit, 2 starts cancelled, and 3
              // has no CPU time and sets first_step_now.
              auto run = [&](const Program& p, EvalCounter& c) {
                BuiltinStateTable state;
                c.steps.store(offset);
                c.past_soft.store(variant == 1);
                c.first_step_now = variant == 3;
                if (variant == 2) c.cancel->store(true);
                return run_script_streaming(p, state, bar, c);
              };
              // Separate counters and cancel flags, because a run changes them and their end state
              // is compared too.
              EvalCounter ca = sandbox_run_start(limits, make_cancel_flag());
              EvalCounter cb = sandbox_run_start(limits, make_cancel_flag());
              auto a = run(*compiled, ca);
              auto b = run(tree, cb);
              const std::string where =
                  fmt::format("{} offset {} cap {} depth {} variant {}", src, offset, cap, depth, variant);
              ASSERT_EQ(describe(a), describe(b)) << where;
              ASSERT_EQ(ca.steps.load(), cb.steps.load()) << where;
              ASSERT_EQ(ca.active_calls.load(), cb.active_calls.load()) << where;
              ASSERT_EQ(ca.past_soft.load(), cb.past_soft.load()) << where;
            }
  }
  // Anything but arithmetic stays with the tree walk.
  for (const char* src : {"output ema(close, 3)", "let a = 1 + 2\nlet a = close - open", "output a + 1",
                          "let b = close > open\noutput b * 2"}) {
    // In turn: a stateful call, a name bound twice, an unbound name and a Bool operand.
    auto p = parse_program(src);
    ASSERT_TRUE(p) << src;
    EXPECT_EQ(p->stream_code, nullptr) << src;
  }
}

TEST(Streaming, CallSiteKeysComeFromSpans) {
  // The line sits above bit 32, the column above bit 16 and the length at the bottom.
  EXPECT_EQ(call_site_key(Span{3, 5, 7}), (3ull << 32) | (5ull << 16) | 7ull);
  auto prog = parse_program("let a = sma(close, 2)\nlet b = sma(close, 2)");
  ASSERT_TRUE(prog);
  // Both calls have the same text, so their position alone tells them apart.
  EXPECT_NE(call_site_key(prog->stmts[0].value.span), call_site_key(prog->stmts[1].value.span));
}

}  // namespace
}  // namespace korvane::script
