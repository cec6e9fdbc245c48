/*
 * Feeds short sources to `lex` and checks the token kinds, the spans and the errors that come
 * back. Token kinds are compared as one line of text, which `kinds` builds from the result of
 * `lex_ok`; spans and errors are compared field by field. The last test covers
 * `plain_number_text`, which formats doubles without going through `lex`.
 */
#include <gtest/gtest.h>

#include "korvane-script/src/lexer/lexer.h"

namespace korvane::script {
namespace {

// A failed lex is recorded with EXPECT, since the ASSERT macros return nothing and cannot be used
// in a function that returns a value. The test then goes on with an empty vector.
std::vector<SpannedToken> lex_ok(std::string_view src) {
  auto r = lex(src);
  EXPECT_TRUE(r.has_value()) << src << ": " << (r ? "" : r.error().message);
  return r ? *r : std::vector<SpannedToken>{};
}

std::string kinds(std::string_view src) {
  std::string out;
  for (const auto& t : lex_ok(src)) {
    if (!out.empty()) out += ' ';
    out += token_debug(t.token);
  }
  return out;
}

TEST(Lexer, TokenSequences) {
  struct Case {
    std::string_view src;
    std::string_view expected;
  };
  // A dot joins a number only when a digit follows, and only once: `1.5.2` is 1.5, Dot, 2. Values
  // out of double range become inf or 0 and are not errors. Keywords match whole words in exact
  // case, so `letter` and `True` stay identifiers.
  const Case cases[] = {
      {"", "Eof"},
      {"  // only a comment\n /* and /* nested */ block */ ", "Eof"},
      {"/* a /* b */ c */ x", "Ident(\"x\") Eof"},
      {"x/y", "Ident(\"x\") Slash Ident(\"y\") Eof"},
      {"x/", "Ident(\"x\") Slash Eof"},
      {"1.5e3 1e400 007", "Number(1500.0) Number(inf) Number(7.0) Eof"},
      {"1.", "Number(1.0) Dot Eof"},
      {"1.5.2", "Number(1.5) Dot Number(2.0) Eof"},
      {"1.e5", "Number(1.0) Dot Ident(\"e5\") Eof"},
      {"1e-400 0.5 1e16 0.000025", "Number(0.0) Number(0.5) Number(1e16) Number(2.5e-5) Eof"},
      {"true false True", "Bool(true) Bool(false) Ident(\"True\") Eof"},
      {"letter plots let and or not plot output if then else",
       "Ident(\"letter\") Ident(\"plots\") Let And Or Not Plot Output If Then Else Eof"},
      {"a != b", "Ident(\"a\") BangEq Ident(\"b\") Eof"},
      {"x<=y>=z==w", "Ident(\"x\") Le Ident(\"y\") Ge Ident(\"z\") EqEq Ident(\"w\") Eof"},
      {"+-*%^?:,()[]=<>",
       "Plus Minus Star Percent Caret Question Colon Comma LParen RParen LBracket "
       "RBracket Eq Lt Gt Eof"},
      {"\"a\\\"b\\\\c\\nd\\te\"", "Str(\"a\\\"b\\\\c\\nd\\te\") Eof"},
      {"\"Prix élevé\"", "Str(\"Prix élevé\") Eof"},
      {"\"\x01\"", "Str(\"\\u{1}\") Eof"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.src), c.expected) << c.src;
}

TEST(Lexer, SpansCountBytesAndLines) {
  auto toks = lex_ok("a // note\nb");
  // Size is checked first because the lines below index up to 2. The comment makes no token, and
  // Eof is an empty span just past the last byte.
  ASSERT_EQ(toks.size(), 3u);
  EXPECT_EQ(toks[0].span, (Span{1, 1, 1}));
  EXPECT_EQ(toks[1].span, (Span{2, 1, 1}));
  EXPECT_EQ(toks[2].span, (Span{2, 2, 0}));

  EXPECT_EQ(lex_ok("")[0].span, (Span{1, 1, 0}));

  // CR LF: the CR is whitespace, columns restart after the LF.
  toks = lex_ok("ab\r\n  cd");
  EXPECT_EQ(toks[1].span, (Span{2, 3, 2}));

  // A tab is one column; a two-byte character counts two.
  toks = lex_ok("\tx \"é\" y");
  // The tab is column 1 and `x` column 2. The string opens at column 4 and takes four bytes, two
  // quotes and two for the letter, so after a space `y` is at 9.
  EXPECT_EQ(toks[0].span, (Span{1, 2, 1}));
  EXPECT_EQ(toks[1].span, (Span{1, 4, 4}));
  EXPECT_EQ(toks[2].span, (Span{1, 9, 1}));

  toks = lex_ok("/* one\ntwo */ z");
  EXPECT_EQ(toks[0].span, (Span{2, 8, 1}));
  EXPECT_EQ(lex_ok("sma(close, 14)")[4].span, (Span{1, 12, 2}));
}

TEST(Lexer, ErrorsWithSpans) {
  struct Case {
    std::string_view src;
    std::string_view message;
    Span span;
  };
  const Case cases[] = {
      {"x /* a /* b */", "unterminated block comment", {1, 3, 12}},
      {"x /* a\nb", "unterminated block comment", {2, 1, 6}},
      {"3em", "expected digits after exponent", {1, 1, 2}},
      {"2e", "expected digits after exponent", {1, 1, 2}},
      {"  1e+", "expected digits after exponent", {1, 3, 3}},
      {"\"a\\qb\"", "unknown escape sequence \\q", {1, 1, 4}},
      {"x \"ab\\", "unterminated string escape", {1, 3, 4}},
      {"\"ab\\\nc\"", "unknown escape sequence \\\n", {2, 1, 5}},
      {"\"ab\ncd\"", "unterminated string literal", {1, 1, 3}},
      {"y = \"ab", "unterminated string literal", {1, 5, 3}},
      {"a = !b", "expected '=' after '!' (did you mean '!=' or 'not'?)", {1, 5, 1}},
      {"a; b", "unexpected character ';'", {1, 2, 1}},
      {"#", "unexpected character '#'", {1, 1, 1}},
      {"\x1b", "unexpected character '\\u{1b}'", {1, 1, 1}},
      {"\v", "unexpected character '\\u{b}'", {1, 1, 1}},
      {"'", "unexpected character '\\''", {1, 1, 1}},
      {"\\", "unexpected character '\\\\'", {1, 1, 1}},
      {"ab\ncdé", "unexpected character 'é'", {2, 3, 1}},
      {std::string_view("\0", 1), "unexpected character '\\0'", {1, 1, 1}},
  };
  for (const auto& c : cases) {
    auto r = lex(c.src);
    ASSERT_FALSE(r.has_value()) << c.src;
    EXPECT_EQ(r.error().message, c.message) << c.src;
    EXPECT_EQ(r.error().span, c.span) << c.src << " -> " << r.error().span.line << ":" << r.error().span.col << "+"
                                      << r.error().span.len;
  }
}

// This form differs from the one in token text: whole numbers carry no `.0`, and 1e16 is written
// out in full.
TEST(Lexer, PlainNumberText) {
  EXPECT_EQ(plain_number_text(2.5), "2.5");
  EXPECT_EQ(plain_number_text(-1.0), "-1");
  EXPECT_EQ(plain_number_text(1e16), "10000000000000000");
  EXPECT_EQ(plain_number_text(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(plain_number_text(-std::numeric_limits<double>::infinity()), "-inf");
}

}  // namespace
}  // namespace korvane::script
