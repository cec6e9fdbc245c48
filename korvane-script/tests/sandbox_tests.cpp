/*
 * Checks the limits placed on a script run: where their values come from, when each one stops a
 * run, and which message and span it reports. Limits go into an `EvalCounter`, which the evaluator
 * charges for steps, series bytes and work. Time limits are mostly tested with `SteppingClock`,
 * which moves forward by a fixed amount at each read, so those results depend on how often the
 * clock is read and not on the speed of the machine.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "korvane-script/src/eval/streaming.h"
#include "script_test_support.h"

namespace korvane::script {
namespace {

using namespace std::chrono_literals;
using testing::Bars;
using testing::run;
using testing::SteppingClock;

// Sets one variable for the scope of a test.
struct ScopedEnv {
    // Kept so that the destructor can unset the same variable. It does not bring back an earlier
    // value, so two scopes for one name must not be nested: the inner one would clear the outer
    // one's setting.
    std::string name;
    ScopedEnv(std::string n, const char* value) : name(std::move(n)) {
        // A null value means the variable must be absent, which is a different case from an empty
        // string. The last argument of `setenv` lets it overwrite an existing value.
        if (value) setenv(name.c_str(), value, 1);
        else unsetenv(name.c_str());
    }
    ~ScopedEnv() { unsetenv(name.c_str()); }
};

TEST(Sandbox, LimitsFromEnvironment) {
    struct Case { const char* value; std::uint64_t expected; };
    // Only digits with an optional leading plus are accepted; anything else falls back to the
    // default of 1,000,000. A value one past the 64-bit maximum also falls back and is not
    // clamped. Zero is a real limit, not a request for the default.
    const Case loop_cases[] = {
        {nullptr, 1'000'000}, {"", 1'000'000}, {"abc", 1'000'000}, {"-5", 1'000'000}, {"+", 1'000'000},
        {" 7", 1'000'000}, {"1,000", 1'000'000}, {"+20", 20}, {"0", 0}, {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", 1'000'000},
    };
    for (const auto& c : loop_cases) {
        ScopedEnv env("SCRIPT_MAX_LOOP_ITERS", c.value);
        EXPECT_EQ(sandbox_limits_from_env().max_loop_iters, c.expected) << (c.value ? c.value : "<unset>");
    }
    {
        ScopedEnv env("SCRIPT_CPU_HARD_MS", "1500");
        EXPECT_EQ(sandbox_limits_from_env().cpu_hard, 1s + 500'000'000ns);
    }
    {
        ScopedEnv env("SCRIPT_MEM_CAP_MB", "1");
        // The variable counts units of 1024 * 1024 bytes.
        EXPECT_EQ(sandbox_limits_from_env().mem_cap_bytes, 1'048'576u);
    }
    {
        ScopedEnv env("SCRIPT_MAX_RECURSION_DEPTH", "4294967296");
        // 4294967296 is one more than 32 bits can hold, so the default of 64 applies; the largest
        // value that fits is accepted further down.
        EXPECT_EQ(sandbox_limits_from_env().max_recursion_depth, 64u);
    }
    {
        ScopedEnv a("SCRIPT_CPU_SOFT_MS", "7"), b("SCRIPT_MAX_SOURCE_BYTES", "100"),
            c("SCRIPT_MAX_RECURSION_DEPTH", "4294967295");
        SandboxLimits l = sandbox_limits_from_env();
        EXPECT_EQ(l.cpu_soft, 7ms);
        // The hard limit keeps its default when only the soft one is set.
        EXPECT_EQ(l.cpu_hard, 10ms);
        EXPECT_EQ(l.max_source_bytes, 100u);
        EXPECT_EQ(l.max_recursion_depth, 4'294'967'295u);
    }
}

TEST(Sandbox, RelaxedRunsHaveLimitsOfTheirOwn) {
    // The per-tick CPU limits of the environment do not reach whole-series runs.
    ScopedEnv hard("SCRIPT_CPU_HARD_MS", "5"), soft("SCRIPT_CPU_SOFT_MS", "1");
    EvalCounter c = relaxed_counter();
    EXPECT_EQ(c.limits.cpu_hard, kRelaxedTimeLimit);
    EXPECT_EQ(c.limits.max_loop_iters, UINT64_MAX);
    EXPECT_EQ(c.limits.mem_cap_bytes, UINT64_MAX);
    EXPECT_EQ(c.limits.max_recursion_depth, UINT32_MAX);
    EXPECT_FALSE(c.cancel->load());
    EXPECT_EQ(relaxed_counter(relaxed_limits(20s)).limits.cpu_hard, 20s);
    {
        ScopedEnv own("SCRIPT_RELAXED_TIME_MS", "2500");
        EXPECT_EQ(relaxed_limits_from_env().cpu_hard, 2500ms);
        // `relaxed_counter` without arguments ignores this variable; the caller has to pass in the
        // result of `relaxed_limits_from_env` for it to count.
        EXPECT_EQ(relaxed_counter().limits.cpu_hard, kRelaxedTimeLimit) << "read only where asked";
    }
    ScopedEnv bad("SCRIPT_RELAXED_TIME_MS", "soon");
    EXPECT_EQ(relaxed_limits_from_env().cpu_hard, kRelaxedTimeLimit);

    // A long chart with heavy windows runs to the end; before, it stopped after 10 ms.
    Bars bars = Bars::flat(20'000, 1);
    for (std::size_t i = 0; i < bars.close.size(); ++i) bars.close[i] = static_cast<float>(i % 97);
    auto prog = parse_program("output wma(close, 5000) + wma(close, 4000) + wma(close, 3000)");
    ASSERT_TRUE(prog.has_value());
    auto whole = run_script_program_relaxed(*prog, bars.inputs());
    ASSERT_TRUE(whole.has_value()) << whole.error().message;
    EXPECT_EQ(whole->output->as_series().size(), 20'000u);
    // The bound passed in holds, and so does the caller's cancel flag.
    auto timed_out = run_script_program_relaxed(*prog, bars.inputs(), relaxed_limits(0ns));
    ASSERT_FALSE(timed_out.has_value());
    EXPECT_EQ(timed_out.error().message, sandbox_violation_message(StopReason::CpuHard));
    CancelFlag cancel = make_cancel_flag();
    cancel->store(true);
    auto cancelled = run_script_program_relaxed(*prog, bars.inputs(), relaxed_limits(), cancel);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().message, sandbox_violation_message(StopReason::Cancelled));
}

// If the run unexpectedly succeeds, the failure is recorded and an empty error is returned, so the
// caller's comparisons fail without reading an error that is not there.
RuntimeError run_error(std::string_view src, const Bars& bars, const SandboxLimits& limits,
                       std::shared_ptr<const kit::Clock> clock = nullptr) {
    auto r = run(src, bars, limits, std::move(clock));
    EXPECT_FALSE(r.has_value()) << src;
    return r ? RuntimeError{} : r.error();
}

TEST(Sandbox, EachLimitStopsTheRunWithItsMessage) {
    Bars bars = Bars::flat(4, 1);

    SandboxLimits no_steps = testing::generous_limits();
    // With no steps allowed, the run stops at the statement's own step, before any expression is
    // entered, hence the default span.
    no_steps.max_loop_iters = 0;
    RuntimeError e = run_error("output 1", bars, no_steps);
    EXPECT_EQ(e.message, sandbox_violation_message(StopReason::LoopIterations));
    EXPECT_EQ(e.span, Span{});

    SandboxLimits three_steps = testing::generous_limits();
    three_steps.max_loop_iters = 3;  // statement, Binary, its lhs; the rhs is the 4th
    e = run_error("output close + 1", bars, three_steps);
    EXPECT_EQ(e.message, sandbox_violation_message(StopReason::LoopIterations));
    EXPECT_EQ(e.span, (Span{1, 16, 1}));

    SandboxLimits depth2 = testing::generous_limits();
    // Nested calls are what counts here: two levels of `abs` pass although `close` sits inside
    // them. With three, the error points at the innermost call, in column 16.
    depth2.max_recursion_depth = 2;
    EXPECT_TRUE(run("output abs(abs(close))", bars, depth2).has_value());
    e = run_error("output abs(abs(abs(close)))", bars, depth2);
    EXPECT_EQ(e.message, sandbox_violation_message(StopReason::CallDepth));
    EXPECT_EQ(e.span, (Span{1, 16, 3}));

    // The hard limit is checked at the first step: time has already passed it.
    SandboxLimits zero_hard = testing::generous_limits();
    zero_hard.cpu_hard = 0ns;
    e = run_error("output 1", bars, zero_hard, std::make_shared<SteppingClock>(1ms));
    EXPECT_EQ(e.message, sandbox_violation_message(StopReason::CpuHard));
}

TEST(Sandbox, CancelledBeforeTheRun) {
    auto prog = parse_program("output close");
    CancelFlag flag = make_cancel_flag();
    flag->store(true);
    EvalCounter counter = sandbox_run_start(testing::generous_limits(), flag);
    auto r = run_script_program(*prog, Bars::flat(3, 1).inputs(), counter);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, sandbox_violation_message(StopReason::Cancelled));
    EXPECT_EQ(r.error().span, Span{});
    // The flag is looked at before the first step is counted.
    EXPECT_EQ(counter.steps.load(), 0u);
}

TEST(Sandbox, MemoryCapCountsEverySeriesNode) {
    Bars bars;
    // 262,144 floats of 4 bytes are exactly 1,048,576 bytes. `output close` therefore fills the
    // cap and passes, as reaching it is allowed. `close + 1` needs a second series for its result
    // and goes over; the reported span is that of the sum, which is its left operand's.
    bars.close.assign(262'144, 1.0f);
    SandboxLimits one_mib = testing::generous_limits();
    one_mib.mem_cap_bytes = 1'048'576;
    EXPECT_TRUE(run("output close", bars, one_mib).has_value());
    RuntimeError e = run_error("output close + 1", bars, one_mib);
    EXPECT_EQ(e.message, sandbox_violation_message(StopReason::MemoryCap));
    EXPECT_EQ(e.span, (Span{1, 8, 5}));

    // Refused before the copy is made: the identifier itself is over the cap.
    one_mib.mem_cap_bytes = 1'000'000;
    e = run_error("output close", bars, one_mib);
    EXPECT_EQ(e.message, sandbox_violation_message(StopReason::MemoryCap));
}

TEST(Sandbox, CheckScratchRefusesWithoutCharging) {
    SandboxLimits l = testing::generous_limits();
    l.mem_cap_bytes = 100;
    EvalCounter c = sandbox_run_start(l, make_cancel_flag());
    // Both functions return a value when they refuse, so an empty result means the bytes fit.
    // After 60 of 100 are charged, 40 more fit and 41 do not.
    EXPECT_FALSE(charge_series_bytes(60, c, {}).has_value());
    EXPECT_FALSE(check_scratch_bytes(40, c, {}).has_value());
    EXPECT_TRUE(check_scratch_bytes(41, c, {}).has_value());
    // Added without care for overflow, 60 and the 64-bit maximum would wrap round to 59 and look
    // as if they fit.
    EXPECT_TRUE(check_scratch_bytes(UINT64_MAX, c, {}).has_value());
    // The scratch checks left the total alone; only the charge of 60 is in it.
    EXPECT_EQ(c.series_bytes.load(), 60u);
    EXPECT_TRUE(charge_series_bytes(UINT64_MAX, c, {}).has_value());
    EXPECT_EQ(c.series_bytes.load(), UINT64_MAX);  // saturates
}

TEST(Sandbox, WorkInsideBuiltinsMeetsTheHardLimit) {
    SandboxLimits l = testing::generous_limits();
    l.cpu_soft = l.cpu_hard = 10ms;
    // Reads: start 0 ms, first step 6 ms, then 12 ms at the next check.
    Bars big = Bars::flat(70'000, -1);
    RuntimeError e = run_error("output abs(close)", big, l, std::make_shared<SteppingClock>(6ms));
    EXPECT_EQ(e.message, sandbox_violation_message(StopReason::CpuHard));
    EXPECT_EQ(e.span, (Span{1, 8, 3}));

    // The same call over few bars does too little work to read the clock again.
    EXPECT_TRUE(run("output abs(close)", Bars::flat(100, -1), l, std::make_shared<SteppingClock>(6ms)));

    EvalCounter c = sandbox_run_start(l, make_cancel_flag(), std::make_shared<SteppingClock>(20ms));
    // The next clock read would already be past the limit, but 1000 units are too few to cause
    // one. The far larger charge below does read it.
    EXPECT_FALSE(charge_work(c, 1000).has_value());
    EXPECT_EQ(charge_work(c, 1ull << 40), StopReason::CpuHard);
    c.cancel->store(true);
    // Cancellation is noticed even for one unit of work, and it is the reason given although the
    // time limit has passed too.
    EXPECT_EQ(charge_work(c, 1), StopReason::Cancelled);
}

TEST(Sandbox, PastTheSoftLimitTheClockIsReadOften) {
    std::string src;
    // Each line costs two steps, one for the statement and one for the number.
    for (int i = 0; i < 100; ++i) src += "1\n";  // 200 steps
    SandboxLimits l = testing::generous_limits();
    l.cpu_hard = 10ms;
    l.cpu_soft = 10ms;
    // With the soft limit equal to the hard one, the clock is read so seldom in 200 steps that 2
    // ms per read does not use up the 10 ms.
    EXPECT_TRUE(run(src, Bars{}, l, std::make_shared<SteppingClock>(2ms)).has_value());
    // Now the first reads are already past the soft limit. From there the clock is read more
    // often, and a few more reads of 2 ms each go past the hard limit.
    l.cpu_soft = 1ms;
    RuntimeError e = run_error(src, Bars{}, l, std::make_shared<SteppingClock>(2ms));
    EXPECT_EQ(e.message, sandbox_violation_message(StopReason::CpuHard));
}

TEST(Sandbox, DeepTreesStopInsteadOfOverflowing) {
    // A tree taller than the parser allows, built by hand.
    Program prog;
    Stmt stmt;
    stmt.kind = StmtKind::Output;
    // The root is held by value in the statement, and each deeper node by the `a` of its parent.
    Expr* cur = &stmt.value;
    for (int i = 0; i < 100'000; ++i) {
        cur->kind = ExprKind::Unary;
        cur->unary_op = UnaryOp::Neg;
        cur->a = std::make_unique<Expr>();
        cur = cur->a.get();
    }
    cur->kind = ExprKind::Number;
    prog.stmts.push_back(std::move(stmt));
    // The relaxed counter sets no useful depth limit, as its maximum is the largest 32-bit value,
    // yet the run stops with CallDepth. The evaluator's bound on tree depth therefore applies
    // whatever limits the caller passes, and the streaming run below has it too.
    EvalCounter counter = relaxed_counter();
    auto r = run_script_program(prog, ScriptInputs{}, counter);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, sandbox_violation_message(StopReason::CallDepth));

    BuiltinStateTable state;
    auto s = run_script_streaming_relaxed(prog, state, StreamBar{});
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().message, sandbox_violation_message(StopReason::CallDepth));
}

TEST(Sandbox, PanicPayloadText) {
    EXPECT_EQ(panic_payload_text(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
    EXPECT_EQ(panic_payload_text(std::make_exception_ptr(std::string("owned"))), "owned");
    // `make_exception_ptr` takes its argument by value, so the literal arrives as a `const char*`,
    // a separate case from the `std::string` above. The int has no text and gets the fixed
    // placeholder.
    EXPECT_EQ(panic_payload_text(std::make_exception_ptr("fixed")), "fixed");
    EXPECT_EQ(panic_payload_text(std::make_exception_ptr(42)), "<non-string panic payload>");
}

}  // namespace
}  // namespace korvane::script
