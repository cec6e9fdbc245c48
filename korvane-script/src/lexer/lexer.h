#pragma once
// Tokens of the script language, with their source positions.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::script {

// Line and column are 1-based; the column and length count bytes.
struct Span {
  std::uint32_t line = 0;
  std::uint32_t col = 0;
  std::uint32_t len = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

struct ParseError {
  std::string message;
  Span span;
};

enum class TokenKind : std::uint8_t {
  Number,
  Str,
  Ident,
  Bool,
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  Caret,
  EqEq,
  BangEq,
  Lt,
  Le,
  Gt,
  Ge,
  Eq,
  Question,
  Colon,
  Comma,
  Dot,
  LParen,
  RParen,
  LBracket,
  RBracket,
  And,
  Or,
  Not,
  Let,
  Plot,
  Output,
  If,
  Then,
  Else,
  Eof,
};

struct Token {
  TokenKind kind = TokenKind::Eof;
  double number = 0.0;   // Number
  bool boolean = false;  // Bool
  std::string text;      // Str (decoded) and Ident
};

struct SpannedToken {
  Token token;
  Span span;
};

// The variant name, followed by the value for Number, Str, Ident and Bool: `Number(14.0)`.
std::string token_debug(const Token& token);
std::string_view token_kind_name(TokenKind kind);

// Most tokens one source may hold (the Eof included).
inline constexpr std::size_t kMaxTokens = 262'144;

// Whole source to tokens ending with exactly one Eof, or the first error.
std::expected<std::vector<SpannedToken>, ParseError> lex(std::string_view source);

// Shortest round-trip decimal, never with an exponent and without a trailing ".0":
// "2.5", "-1", "NaN", "inf".
std::string plain_number_text(double x);

}  // namespace korvane::script
