/*
 * Parses small sources and checks grouping, statement fields, spans, errors, name binding and the
 * limits on size and depth. Grouping is compared as text: `parse_one` prints each statement's
 * value through `sexpr`, which shows the tree's shape. The limit tests generate long sources,
 * sized so that one particular limit is the one that trips. The last test skips the parser and
 * checks how a very deep tree is released.
 */
#include <gtest/gtest.h>

#include "korvane-script/src/parser/parser.h"

namespace korvane::script {
namespace {

// Compact S-expression of a tree, to check grouping.
std::string sexpr(const Expr& e) {
  // Operators and ternaries print their own parentheses, while parentheses in the source leave no
  // node, so the printed pairs show how the tree is grouped. The function recurses once per level
  // and suits shallow trees only.
  switch (e.kind) {
    case ExprKind::Number:
      return plain_number_text(e.number);
    case ExprKind::Bool:
      return e.boolean ? "true" : "false";
    case ExprKind::Str:
      return "\"" + e.text + "\"";
    case ExprKind::Ident:
      return e.text;
    case ExprKind::Binary:
      return "(" + sexpr(e.lhs()) + " " + std::string(binary_op_text(e.binary_op)) + " " + sexpr(e.rhs()) + ")";
    case ExprKind::Unary:
      return "(" + std::string(unary_op_text(e.unary_op)) + " " + sexpr(e.operand()) + ")";
    // The callee is a name held in `text`, not a child expression. That is why `f(x)(y)` cannot be
    // one call and parses as two statements.
    case ExprKind::Call: {
      std::string s = e.text + "(";
      for (std::size_t i = 0; i < e.args.size(); ++i) s += (i ? ", " : "") + sexpr(*e.args[i]);
      return s + ")";
    }
    case ExprKind::Lookback:
      return sexpr(e.target()) + "[" + sexpr(e.index()) + "]";
    case ExprKind::Field:
      return sexpr(e.target()) + "." + e.text;
    case ExprKind::Ternary:
      return "(" + sexpr(e.cond()) + " ? " + sexpr(e.then_branch()) + " : " + sexpr(e.else_branch()) + ")";
  }
  return "?";
}

// Only the statements' values are printed, joined by ` | `; let names and plot options are left
// out, so `let x = 1` shows as `1`. A parse error comes back as text, which puts the parser's
// message into the failed comparison.
std::string parse_one(std::string_view src) {
  auto r = parse_program(src);
  if (!r) return "error: " + r.error().message;
  std::string out;
  for (const auto& s : r->stmts) {
    if (!out.empty()) out += " | ";
    out += sexpr(s.value);
  }
  return out;
}

TEST(Parser, Grouping) {
  struct Case {
    std::string_view src;
    std::string_view expected;
  };
  // `^` groups to the right and unary minus binds tighter than it, so `-2 ^ 2` squares minus two.
  // `not` is looser than `==`. A newline does not end a statement: `a` followed by `-1` on the
  // next line is one subtraction, and `f` followed by `(x)` is one call.
  const Case cases[] = {
      {"1 + 2 * 3 ^ 2 ^ 2", "(1 + (2 * (3 ^ (2 ^ 2))))"},
      {"10 - 4 - 3", "((10 - 4) - 3)"},
      {"-2 ^ 2", "((- 2) ^ 2)"},
      {"2 ^ -1", "(2 ^ (- 1))"},
      {"a % b / c", "((a % b) / c)"},
      {"a < b < c", "((a < b) < c)"},
      {"not a == b", "(not (a == b))"},
      {"not not a and b or c", "(((not (not a)) and b) or c)"},
      {"x > 1 or y ? 1 : 2", "(((x > 1) or y) ? 1 : 2)"},
      {"a ? b : c ? d : e", "(a ? b : (c ? d : e))"},
      {"a ? b ? c : d : e", "(a ? (b ? c : d) : e)"},
      {"if c then 1 else 2 + 3", "(c ? 1 : (2 + 3))"},
      {"1 + (if c then 2 else 3)", "(1 + (c ? 2 : 3))"},
      {"a\n-1", "(a - 1)"},
      {"f\n(x)", "f(x)"},
      {"sma(close, 14)", "sma(close, 14)"},
      {"f()", "f()"},
      {"macd(close).signal[1]", "macd(close).signal[1]"},
      {"f(x)(y)", "f(x) | y"},
      {"let x = 1 let y = x + 1", "1 | (x + 1)"},
      {"", ""},
      {"// nothing\n/* at all */", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_one(c.src), c.expected) << c.src;
}

TEST(Parser, StatementsAndSpans) {
  auto r = parse_program("let x = 1\nplot(close, color = red, width = 2, color = \"#fff\")\noutput (1 + 2)");
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->stmts.size(), 3u);
  EXPECT_EQ(r->stmts[0].kind, StmtKind::Let);
  EXPECT_EQ(r->stmts[0].name, "x");
  // A statement's span is its keyword alone, not the whole statement.
  EXPECT_EQ(r->stmts[0].span, (Span{1, 1, 3}));
  const Stmt& plot = r->stmts[1];
  EXPECT_EQ(plot.kind, StmtKind::Plot);
  // Options keep source order and a repeated name is not merged, so both `color` entries are
  // present.
  ASSERT_EQ(plot.options.size(), 3u);
  EXPECT_EQ(plot.options[0].name, "color");
  EXPECT_EQ(plot.options[0].value.kind, ExprKind::Ident);
  // An option's span is its name: `plot(close, ` fills columns 1 to 12, so `color` starts at 13.
  EXPECT_EQ(plot.options[0].span, (Span{2, 13, 5}));
  EXPECT_EQ(plot.options[2].value.kind, ExprKind::Str);
  const Stmt& out = r->stmts[2];
  EXPECT_EQ(out.kind, StmtKind::Output);
  EXPECT_EQ(out.span, (Span{3, 1, 6}));
  // A binary node takes the span of its left operand, here `1` after the parenthesis in column 8.
  EXPECT_EQ(out.value.span, (Span{3, 9, 1}));  // the parenthesis makes no node

  auto chain = parse_program("  macd(close).signal[1]");
  ASSERT_TRUE(chain);
  const Expr& look = chain->stmts[0].value;
  // The lookback, the field access and the call all carry the span of the leading name `macd`.
  EXPECT_EQ(look.span, (Span{1, 3, 4}));
  EXPECT_EQ(look.target().span, (Span{1, 3, 4}));
  EXPECT_EQ(look.target().target().span, (Span{1, 3, 4}));

  auto tern = parse_program("x if a then b else c");
  ASSERT_TRUE(tern);
  // `x` cannot be continued by `if`, so a second statement starts there. This form takes the span
  // of the `if` keyword, while the `?` form below takes that of its condition.
  EXPECT_EQ(tern->stmts[1].value.span, (Span{1, 3, 2}));
  EXPECT_EQ(parse_program("a ? b : c")->stmts[0].value.span, (Span{1, 1, 1}));
}

TEST(Parser, Errors) {
  struct Case {
    std::string_view src;
    std::string_view message;
    Span span;
  };
  // Some errors follow from where a statement ends: in `x = 5` the statement is `x`, and `=`
  // cannot start another. `not` and a bare `if` are refused as operands of tighter operators.
  // Calls take no named arguments, so in `f(length = 3)` `length` is read as a value and `=` is
  // the surprise. An error at the end of input has length 0, just past the last byte. Lexer errors
  // come through with message and span unchanged.
  const Case cases[] = {
      {"x = 5", "unexpected token Eq", {1, 3, 1}},
      {"let = 3", "expected identifier after 'let'", {1, 5, 1}},
      {"let x 3", "expected '=', got Number(3.0)", {1, 7, 1}},
      {"a == not b", "unexpected token Not", {1, 6, 3}},
      {"1 + if c then 2 else 3", "unexpected token If", {1, 5, 2}},
      {"if c then 1", "expected 'else', got Eof", {1, 12, 0}},
      {"if c 1 else 2", "expected 'then', got Number(1.0)", {1, 6, 1}},
      {"a ? b", "expected ':' in ternary, got Eof", {1, 6, 0}},
      {"plot()", "unexpected token RParen", {1, 6, 1}},
      {"plot(a, b)", "expected '=' after keyword-argument name, got RParen", {1, 10, 1}},
      {"plot(a, )", "expected keyword-argument name", {1, 9, 1}},
      {"plot(a, 1 = 2)", "expected keyword-argument name", {1, 9, 1}},
      {"plot close", "expected '(' after 'plot', got Ident(\"close\")", {1, 6, 5}},
      {"plot(a b)", "expected ')', got Ident(\"b\")", {1, 8, 1}},
      {"f(1,)", "unexpected token RParen", {1, 5, 1}},
      {"f(length = 3)", "expected ')', got Eq", {1, 10, 1}},
      {"(1 + 2, 3)", "expected ')', got Comma", {1, 7, 1}},
      {"x.", "expected field name after '.'", {1, 3, 0}},
      {"x.1", "expected field name after '.'", {1, 3, 1}},
      {"x[1", "expected ']', got Eof", {1, 4, 0}},
      {"1 +", "unexpected token Eof", {1, 4, 0}},
      {"a; b", "unexpected character ';'", {1, 2, 1}},
  };
  for (const auto& c : cases) {
    auto r = parse_program(c.src);
    ASSERT_FALSE(r.has_value()) << c.src;
    EXPECT_EQ(r.error().message, c.message) << c.src;
    EXPECT_EQ(r.error().span, c.span) << c.src << " -> " << r.error().span.line << ":" << r.error().span.col << "+"
                                      << r.error().span.len;
  }
}

TEST(Parser, DeepNestingIsAnErrorNotACrash) {
  const std::string expected = "expression nested too deeply (more than 200 levels)";
  std::string nots;
  for (int i = 0; i < 20000; ++i) nots += "not ";
  std::string parens(100000, '('), minuses(100000, '-');
  parens += "1";
  minuses += "1";
  nots += "a";
  // Parentheses, minus signs and `not` are three separate ways to nest. All three sources are over
  // the default 65,536 bytes, so the ceiling is passed; otherwise the size check would answer
  // before the depth check.
  for (const std::string* src : {&parens, &minuses, &nots}) {
    auto r = parse_program(*src, kMaxSourceBytesCeiling);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, expected);
  }
  // Right-leaning chains are real nesting.
  std::string pow = "2";
  // This source is 60,001 bytes, which fits the default cap, so size is not what refuses it.
  for (int i = 0; i < 30000; ++i) pow += "^2";
  EXPECT_FALSE(parse_program(pow).has_value());

  std::string ok = "1";
  for (int i = 0; i < 150; ++i) ok += "+1";
  EXPECT_TRUE(parse_program(ok).has_value());
}

TEST(Parser, FlatChainsAreNotNesting) {
  // A left-leaning chain of any length is one level; its operands count their own nesting.
  std::string chain = "1";
  // Three rounds add ten bytes, about 100,000 in total, so the ceiling is needed here too.
  for (int i = 0; i < 30000; ++i) chain += i % 3 == 0 ? "+1" : i % 3 == 1 ? "*2" : "-close";
  auto r = parse_program(chain, kMaxSourceBytesCeiling);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // The three levels are a leaf, the product `1*2` and the additive chain above it.
  EXPECT_LE(r->stmts[0].value.height, 3u);
  Expr copy = r->stmts[0].value;  // copied without recursion along the chain
  EXPECT_EQ(copy.height, r->stmts[0].value.height);

  // Parentheses make no node but still count as nesting. `deep` has 199 levels of them inside a
  // chain and passes. `too_deep` adds a minus, then two wraps of a minus and a parenthesis each:
  // 199 + 1 + 4 = 204, over the limit of 200.
  std::string nested(199, '(');
  nested += "1" + std::string(199, ')');
  std::string deep = "1 + " + nested + " + 2";
  EXPECT_TRUE(parse_program(deep).has_value());
  std::string too_deep = "1 + -" + nested;  // the operand's nesting still counts
  for (int i = 0; i < 2; ++i) too_deep = "-(" + too_deep + ")";
  auto err = parse_program(too_deep);
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().message, "expression nested too deeply (more than 200 levels)");
}

// A source past its cap is refused before it is read, whatever cap the caller asks for;
// under the ceiling, tokens and nodes are counted so no source makes the parse grow unbounded.
TEST(Parser, SourceSizeAndTreeAreCapped) {
  // `plot(close)` is 11 bytes, so the padding brings the source to the cap exactly; a source equal
  // to the cap is accepted.
  const std::string at_cap = "plot(close)" + std::string(kDefaultMaxSourceBytes - 11, ' ');
  EXPECT_TRUE(parse_program(at_cap).has_value());
  auto over = parse_program(at_cap + " ");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message, "source is 65537 bytes; cap is 65536");
  EXPECT_EQ(over.error().span.line, 1u);
  EXPECT_TRUE(parse_program(at_cap + " ", 70'000).has_value());

  const std::string huge(kMaxSourceBytesCeiling + 1, ' ');
  // The requested cap is held to the ceiling, so even the largest value cannot admit a source one
  // byte beyond it.
  auto beyond = parse_program(huge, UINT64_MAX);
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().message, "source is 1048577 bytes; cap is 1048576");

  // 2 bytes per token: more tokens than the lexer keeps.
  std::string tokens = "1";
  while (tokens.size() < 600'000) tokens += "+1";
  // Each digit and each plus is a token, so the 600,001 bytes pass the byte ceiling but not the
  // token limit.
  auto many = parse_program(tokens, kMaxSourceBytesCeiling);
  ASSERT_FALSE(many.has_value());
  EXPECT_EQ(many.error().message, "script has more than 262143 tokens");
  // Fewer tokens than that, but more nodes than a tree may hold.
  std::string nodes = "1";
  while (nodes.size() < 205'000) nodes += "+1";
  // 205,001 tokens are within the token limit, but 102,501 numbers and 102,500 additions make
  // 205,001 nodes.
  auto wide = parse_program(nodes, kMaxSourceBytesCeiling);
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error().message, "script has more than 200000 syntax nodes");
}

// Many names resolve to their first earlier let and the last read of each, as with a few.
TEST(Parser, ManyLetsResolveLikeFew) {
  std::string src;
  for (int i = 0; i < 3000; ++i) src += "let v" + std::to_string(i) + " = close\n";
  src += "let v7 = v7 + v2999\nplot(v7)\n";
  auto r = parse_program(src);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // Statements 0 to 2999 declare `v0` to `v2999`, so 3000 is the second `let v7` and 3001 is the
  // plot.
  const Stmt& rebind = r->stmts[3000];
  EXPECT_TRUE(rebind.rebinds);
  EXPECT_FALSE(r->stmts[2999].rebinds);
  // A read binds to the name's first let, 7, and that holds for the plot after the second let as
  // well.
  EXPECT_EQ(rebind.value.lhs().binding, 7u);
  EXPECT_EQ(rebind.value.rhs().binding, 2999u);
  // The plot still reads `v7`, so this read is not its last; `v2999` is not read again.
  EXPECT_FALSE(rebind.value.lhs().last_read);
  EXPECT_TRUE(rebind.value.rhs().last_read);
  EXPECT_EQ(r->stmts[3001].value.binding, 7u);
  EXPECT_TRUE(r->stmts[3001].value.last_read);
}

TEST(Parser, DeepHandBuiltTreeIsReleasedWithoutRecursion) {
  auto root = std::make_unique<Expr>();
  Expr* cur = root.get();
  for (int i = 0; i < 1'000'000; ++i) {
    cur->kind = ExprKind::Unary;
    // Each node owns the next through `a`, giving a chain a million deep, far beyond what the
    // parser accepts.
    cur->a = std::make_unique<Expr>();
    cur = cur->a.get();
  }
  root.reset();  // a recursive destructor would overflow the stack here
  SUCCEED();
}

}  // namespace
}  // namespace korvane::script
