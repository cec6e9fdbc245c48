// The static checks over parsed scripts: each code's trigger and its boundary, the order of
// findings, and names reported once.
#include <gtest/gtest.h>

#include <string>

#include "korvane-app/scripts/script_lint.h"
#include "korvane-script/src/parser/parser.h"

namespace korvane::scripts {
namespace {

// Parses and then lints with the real byte length. A source that does not parse fails the test
// here, so the empty list returned for it cannot pass as a script without findings.
std::vector<Diagnostic> lint_source(const std::string& source) {
  auto program = script::parse_program(source);
  EXPECT_TRUE(program.has_value()) << source << ": " << (program ? "" : program.error().message);
  if (!program) return {};
  return lint_program(*program, source.size());
}

// Keeps the order and the repeats, so comparing with an expected list also checks the order of
// findings and that a name is reported once.
std::vector<std::string> codes(const std::vector<Diagnostic>& ds) {
  std::vector<std::string> out;
  for (const Diagnostic& d : ds) out.emplace_back(d.code);
  return out;
}

// The wrapping goes from the inside out: depth 2 gives plot(abs(abs(close))). The limit of 16 is
// met by the abs calls alone; the surrounding plot does not use up a level.
std::string nested_abs(int depth) {
  std::string s = "close";
  for (int i = 0; i < depth; ++i) s = "abs(" + s + ")";
  return "plot(" + s + ")";
}

// The closing plot gives the script a result, so E_NO_RESULT does not mix with the finding about
// the number of lets.
std::string lets(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "let v" + std::to_string(i) + " = close\n";
  return s + "plot(close)";
}

// `n` binary operations on literals, with or without one read of close.
std::string math_ops(int n, bool read_close) {
  std::string s = read_close ? "close" : "1";
  for (int i = 0; i < n; ++i) s += " + 1";
  return "output " + s;
}

TEST(ScriptLint, CodesAndTheirBoundaries) {
  struct Case {
    std::string source;
    std::vector<std::string> codes;
  };
  // Limits are tried on both sides: 5000 and 5001 bars, 16 and 17 nested calls, 64 and 65 lets, 49
  // and 50 operations. A lookback held in a variable passes even at 7000, since just the literal
  // form is judged here. A let is visible neither in its own initializer nor before its line, and
  // a function name without a call counts as an unknown identifier. Repeated uses of foo or
  // valuewhen give one finding.
  const Case cases[] = {
      {"", {"E_NO_RESULT"}},
      {"plot(close)", {}},
      {"let x = x + 1\nplot(x)", {"E_UNKNOWN_IDENT"}},
      {"plot(y)\nlet y = close", {"E_UNKNOWN_IDENT"}},
      {"plot(close[5000])", {}},
      {"plot(close[5001])", {"E_LOOKBACK"}},
      {"let n = 7000\nplot(close[n])", {}},
      {nested_abs(16), {}},
      {nested_abs(17), {"E_CALL_DEPTH"}},
      {lets(64), {}},
      {lets(65), {"W_TOO_MANY_LET"}},
      {math_ops(49, false), {}},
      {math_ops(50, false), {"W_NO_SERIES_READ"}},
      {math_ops(50, true), {}},
      {"output 1\noutput 2", {"E_MULTIPLE_OUTPUT"}},
      {"plot(valuewhen(close > 1, close, 0))\nplot(valuewhen(close > 2, close, 0))", {"E_NOT_IMPLEMENTED"}},
      {"plot(foo(close) + foo(open))", {"E_UNKNOWN_CALL"}},
      {"plot(sma)", {"E_UNKNOWN_IDENT"}},
      {"let z = 1", {"E_NO_RESULT"}},
  };
  for (const Case& c : cases) EXPECT_EQ(codes(lint_source(c.source)), c.codes) << c.source;
}

TEST(ScriptLint, ComplexityCountsCallsTwiceAndOperatorsOnce) {
  // n calls joined by n - 1 additions: 3n - 1.
  auto complexity = [](int calls) {
    std::string e;
    for (int i = 0; i < calls; ++i) e += (i ? " + " : "") + std::string("abs(close)");
    return "plot(" + e + ")";
  };
  // 67 calls give 134 plus 66 additions, exactly 200, and the warning starts above that. One more
  // call adds three: 136 + 67 = 203.
  EXPECT_EQ(codes(lint_source(complexity(67))), std::vector<std::string>{}) << "200 passes";
  const auto over = lint_source(complexity(68));
  ASSERT_EQ(codes(over), std::vector<std::string>{"W_COMPLEXITY"});
  EXPECT_EQ(over[0].message, "cyclomatic-style complexity 203 (cap warns at 200)");
  EXPECT_EQ(over[0].severity, Severity::Warning);
  // The substr drops the five characters of "plot(" and the final ")", leaving the bare sum to be
  // joined to the conditional.
  const auto ternary = lint_source("plot(" + std::string("close > 1 ? 1 : 2") + " + " +
                                   complexity(66).substr(5, complexity(66).size() - 6) + ")");
  // 66 calls (132) + 65 additions + 1 addition + 1 comparison + 1 conditional = 200.
  EXPECT_EQ(codes(ternary), std::vector<std::string>{});
}

TEST(ScriptLint, MessagesOrderAndSizeCap) {
  const std::string src = "let a = b\nplot(foo(c) + c[6000])\noutput 1\noutput 2";
  auto program = script::parse_program(src);
  ASSERT_TRUE(program);
  // The size is an argument of its own, so the limit can be tested without building a large
  // source.
  const auto ds = lint_program(*program, 65537);
  // Findings are grouped by check, not by position in the source. The arguments of the unknown foo
  // are still examined, and c, used twice, appears once.
  ASSERT_EQ(codes(ds), (std::vector<std::string>{"E_SOURCE_TOO_LARGE", "E_UNKNOWN_IDENT", "E_UNKNOWN_IDENT",
                                                 "E_UNKNOWN_CALL", "E_LOOKBACK", "E_MULTIPLE_OUTPUT"}));
  EXPECT_EQ(ds[0].message, "source is 65537 bytes; cap is 65536");
  EXPECT_EQ(ds[1].message, "unknown identifier 'b' (not a series ref, built-in, or `let` binding)");
  EXPECT_EQ(ds[2].message, "unknown identifier 'c' (not a series ref, built-in, or `let` binding)");
  EXPECT_EQ(ds[3].message, "call to unknown function 'foo' (not a registered built-in)");
  EXPECT_EQ(ds[4].message, "lookback 6000 bars exceeds cap 5000 (publish gate)");
  EXPECT_EQ(ds[5].message, "scripts must have at most one `output` statement (got 2)");
  // Exactly 65536 bytes is allowed. The other findings remain, so front() has an element to
  // return.
  EXPECT_TRUE(lint_program(*program, 65536).front().code != "E_SOURCE_TOO_LARGE");
}

TEST(ScriptLint, ImplementedListHasTheFirstVersionsBuiltins) {
  for (const char* name : {"abs", "sma", "macd", "since", "crossunder"}) EXPECT_TRUE(is_implemented_v1(name)) << name;
  // Names such as valuewhen are known to the linter yet not implemented, which gives
  // E_NOT_IMPLEMENTED instead of E_UNKNOWN_CALL. The match is case-sensitive, so "Sma" is not
  // found.
  for (const char* name : {"valuewhen", "ichimoku", "super_trend", "parabolic_sar", "Sma"})
    EXPECT_FALSE(is_implemented_v1(name)) << name;
}

}  // namespace
}  // namespace korvane::scripts
