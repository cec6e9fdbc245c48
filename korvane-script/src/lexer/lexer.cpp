/*
 * Turns script source into a token list with positions, and renders tokens and numbers as text for
 * messages. A single forward scan alternates between skipping blanks and comments and reading one
 * token chosen by its first byte, stopping at the first error. Both halves share the scan position
 * and the current line's start, from which each span's line and column are derived. Whatever steps
 * over a newline must therefore record it, or later positions drift.
 */
#include "korvane-script/src/lexer/lexer.h"

#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "korvane-core/kit/utf8.h"

namespace korvane::script {
namespace {

// Indexed by the numeric value of TokenKind, so the entries must stay in the enumerators' order.
constexpr std::string_view kKindNames[] = {
    "Number", "Str",   "Ident",  "Bool",   "Plus",   "Minus",    "Star",     "Slash", "Percent",
    "Caret",  "EqEq",  "BangEq", "Lt",     "Le",     "Gt",       "Ge",       "Eq",    "Question",
    "Colon",  "Comma", "Dot",    "LParen", "RParen", "LBracket", "RBracket", "And",   "Or",
    "Not",    "Let",   "Plot",   "Output", "If",     "Then",     "Else",     "Eof",
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// ASCII only: a non-ASCII letter outside a string or comment ends up as an unexpected character.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Shortest round-trip digits of x in scientific form, split into mantissa and exponent.
void shortest_scientific(double x, std::string& mantissa, int& exponent) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  auto e = s.find('e');
  mantissa.assign(s.substr(0, e));
  // from_chars rejects a leading '+', so it is stepped over: "1e+16" gives mantissa "1" and
  // exponent 16.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
}

std::string debug_number(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  double ax = std::fabs(x);
  // Very large and very small magnitudes switch to exponent form: 1e16 prints as "1e16" and
  // 0.00005 as "5e-5", while zero stays "0.0".
  if (ax >= 1e16 || (ax < 1e-4 && ax != 0.0)) {
    std::string mantissa;
    int exponent = 0;
    shortest_scientific(x, mantissa, exponent);
    return fmt::format("{}e{}", mantissa, exponent);
  }
  std::string s = plain_number_text(x);
  // Whole numbers gain a fraction, so 3 prints as "3.0".
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

// One code point starting at `i` and its byte length; invalid bytes give U+FFFD over one byte.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view s, std::size_t i) {
  std::size_t next = i;
  char32_t cp = kit::next_code_point(s, next);
  return {cp, next - i};
}

// Only the delimiter passed as `quote` is escaped, so an apostrophe inside double quotes stays as
// it is.
void append_escaped(std::string& out, char32_t cp, std::string_view raw, char quote) {
  if (cp == static_cast<char32_t>(quote) || cp == '\\') {
    out += '\\';
    out += static_cast<char>(cp);
  } else if (cp == 0) {
    out += "\\0";
  } else if (cp == '\n') {
    out += "\\n";
  } else if (cp == '\t') {
    out += "\\t";
  } else if (cp == '\r') {
    out += "\\r";
  } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
  } else if (cp == 0xFFFD && raw != "\xEF\xBF\xBD") {
    // An invalid byte is written as the replacement character, which keeps the output valid UTF-8;
    // a genuine U+FFFD in the input is copied below.
    out += "\xEF\xBF\xBD";
  } else {
    out.append(raw);
  }
}

std::string debug_text(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    auto [cp, n] = decode_utf8(text, i);
    append_escaped(out, cp, text.substr(i, n), '"');
    i += n;
  }
  out += '"';
  return out;
}

// The value of a literal whose text is well formed but outside the double range.
double out_of_range_value(std::string_view text) {
  // The caller already knows the value does not fit, so the sign of the overall decimal exponent
  // is enough to choose between infinity and zero.
  int digit_exp = 0;  // decimal exponent of the first significant digit, before the e-part
  bool seen_point = false, found = false;
  int int_digits = 0, frac_zeros = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    char c = text[i];
    if (c == '.') {
      seen_point = true;
      continue;
    }
    if (!seen_point) {
      // Leading zeros are not counted, since they do not raise the magnitude.
      if (found || c != '0') {
        found = true;
        ++int_digits;
      }
    } else if (!found) {
      if (c == '0')
        ++frac_zeros;
      else
        found = true;
    }
  }
  // "123" gives 2, and "0.001" has two zeros after the point and gives -3.
  digit_exp = int_digits > 0 ? int_digits - 1 : -(frac_zeros + 1);
  long long e = 0;
  if (i < text.size()) {
    ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    // The cap stops a very long exponent from overflowing the accumulator.
    for (; i < text.size(); ++i) e = std::min<long long>(e * 10 + (text[i] - '0'), 1'000'000'000);
    if (neg) e = -e;
  }
  if (!found) return 0.0;
  // For "1e400" the sum is 0 + 400, giving infinity; for "0.001e-400" it is -3 - 400, giving zero.
  return digit_exp + e > 0 ? HUGE_VAL : 0.0;
}

// `pos_` is the next unread byte, while `start_` and `start_line_` mark where the current token or
// block comment began, for spans and errors.
class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}

  std::expected<std::vector<SpannedToken>, ParseError> run() {
    std::vector<SpannedToken> out;
    out.reserve(src_.size() / 4);
    for (;;) {
      // Runs before the end check, so trailing blanks or comments still lead to the closing token.
      if (auto err = skip_trivia()) return std::unexpected(std::move(*err));
      if (pos_ >= src_.size()) {
        out.push_back({Token{}, Span{line_, col_of(src_.size()), 0}});
        return out;
      }
      // One slot is kept for the closing token, so the list never holds more than kMaxTokens
      // entries including it.
      if (out.size() + 1 >= kMaxTokens)
        return std::unexpected(
            ParseError{fmt::format("script has more than {} tokens", kMaxTokens - 1), Span{line_, col_of(pos_), 0}});
      start_ = pos_;
      start_line_ = line_;
      Token tok;
      if (auto err = next_token(tok)) return std::unexpected(std::move(*err));
      // No accepted token contains a newline, so `line_` is still the line it started on.
      out.push_back({std::move(tok), Span{line_, col_of(start_), u32(pos_ - start_)}});
    }
  }

 private:
  static std::uint32_t u32(std::size_t v) { return static_cast<std::uint32_t>(v); }
  // Columns start at 1 and count bytes, not characters.
  std::uint32_t col_of(std::size_t p) const { return u32(p - line_start_) + 1; }
  // Returns '\0' past the end, which a NUL byte in the source also yields; has() tells the two
  // apart.
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; }
  bool has(std::size_t ahead = 0) const { return pos_ + ahead < src_.size(); }
  void newline_at(std::size_t p) {
    ++line_;
    line_start_ = p + 1;
  }

  ParseError error_at_start(std::string message, std::size_t len) const {
    // If a newline was crossed since the start, `start_` lies before `line_start_` and the
    // subtraction would wrap, so column 1 of the current line is used.
    std::uint32_t col = start_line_ == line_ ? col_of(start_) : 1;
    return ParseError{std::move(message), Span{line_, col, u32(len)}};
  }

  std::optional<ParseError> skip_trivia() {
    for (;;) {
      char c = peek();
      if (!has()) return std::nullopt;
      if (c == ' ' || c == '\t' || c == '\f' || c == '\r') {
        ++pos_;
      } else if (c == '\n') {
        newline_at(pos_);
        ++pos_;
      } else if (c == '/' && peek(1) == '/') {
        while (has() && peek() != '\n') ++pos_;
      } else if (c == '/' && peek(1) == '*') {
        start_ = pos_;
        start_line_ = line_;
        pos_ += 2;
        std::size_t depth = 1;
        while (depth > 0) {
          if (!has()) return error_at_start("unterminated block comment", pos_ - start_);
          if (peek() == '/' && peek(1) == '*') {
            ++depth;
            pos_ += 2;
          } else if (peek() == '*' && peek(1) == '/') {
            --depth;
            pos_ += 2;
          } else {
            // Newlines inside the comment must be counted here, as the outer loop never sees them.
            if (peek() == '\n') newline_at(pos_);
            ++pos_;
          }
        }
      } else {
        return std::nullopt;
      }
    }
  }

  std::optional<ParseError> next_token(Token& tok) {
    char c = peek();
    if (is_digit(c)) return number(tok);
    if (is_alpha(c)) {
      identifier(tok);
      return std::nullopt;
    }
    if (c == '"') return string(tok);
    // The first byte is consumed before the switch, so the two-character cases peek at the one
    // after it.
    ++pos_;
    switch (c) {
      case '+':
        tok.kind = TokenKind::Plus;
        break;
      case '-':
        tok.kind = TokenKind::Minus;
        break;
      case '*':
        tok.kind = TokenKind::Star;
        break;
      case '/':
        tok.kind = TokenKind::Slash;
        break;
      case '%':
        tok.kind = TokenKind::Percent;
        break;
      case '^':
        tok.kind = TokenKind::Caret;
        break;
      case '?':
        tok.kind = TokenKind::Question;
        break;
      case ':':
        tok.kind = TokenKind::Colon;
        break;
      case ',':
        tok.kind = TokenKind::Comma;
        break;
      case '.':
        tok.kind = TokenKind::Dot;
        break;
      case '(':
        tok.kind = TokenKind::LParen;
        break;
      case ')':
        tok.kind = TokenKind::RParen;
        break;
      case '[':
        tok.kind = TokenKind::LBracket;
        break;
      case ']':
        tok.kind = TokenKind::RBracket;
        break;
      case '=':
        tok.kind = two('=', TokenKind::EqEq, TokenKind::Eq);
        break;
      case '<':
        tok.kind = two('=', TokenKind::Le, TokenKind::Lt);
        break;
      case '>':
        tok.kind = two('=', TokenKind::Ge, TokenKind::Gt);
        break;
      case '!':
        if (peek() != '=') return error_at_start("expected '=' after '!' (did you mean '!=' or 'not'?)", 1);
        ++pos_;
        tok.kind = TokenKind::BangEq;
        break;
      default: {
        // Decodes from `start_` because `pos_` has already moved one byte on, so the message shows
        // the whole character.
        auto [cp, n] = decode_utf8(src_, start_);
        std::string msg = "unexpected character '";
        append_escaped(msg, cp, src_.substr(start_, n), '\'');
        msg += '\'';
        return error_at_start(std::move(msg), 1);
      }
    }
    return std::nullopt;
  }

  TokenKind two(char next, TokenKind pair, TokenKind single) {
    if (peek() == next && has()) {
      ++pos_;
      return pair;
    }
    return single;
  }

  std::optional<ParseError> number(Token& tok) {
    while (is_digit(peek())) ++pos_;
    // The point belongs to the number only when a digit follows: "1.5" is one token, while "1.x"
    // gives a number, a dot and an identifier.
    if (peek() == '.' && is_digit(peek(1))) {
      ++pos_;
      while (is_digit(peek())) ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      // Once an 'e' follows the digits an exponent is required, so "2em" is an error rather than a
      // number and a name.
      if (!is_digit(peek())) return error_at_start("expected digits after exponent", pos_ - start_);
      while (is_digit(peek())) ++pos_;
    }
    std::string_view text = src_.substr(start_, pos_ - start_);
    double value = 0.0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
      value = out_of_range_value(text);
    } else if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) {
      return error_at_start(fmt::format("invalid number literal {}", text), text.size());
    }
    tok.kind = TokenKind::Number;
    tok.number = value;
    return std::nullopt;
  }

  void identifier(Token& tok) {
    while (is_alpha(peek()) || is_digit(peek())) ++pos_;
    std::string_view text = src_.substr(start_, pos_ - start_);
    struct Kw {
      std::string_view word;
      TokenKind kind;
    };
    static constexpr Kw kKeywords[] = {
        {"and", TokenKind::And}, {"or", TokenKind::Or},     {"not", TokenKind::Not},
        {"let", TokenKind::Let}, {"plot", TokenKind::Plot}, {"output", TokenKind::Output},
        {"if", TokenKind::If},   {"then", TokenKind::Then}, {"else", TokenKind::Else},
    };
    // The whole word is compared, with case, so "iffy" and "If" are identifiers.
    for (const auto& kw : kKeywords) {
      if (kw.word == text) {
        tok.kind = kw.kind;
        return;
      }
    }
    if (text == "true" || text == "false") {
      tok.kind = TokenKind::Bool;
      tok.boolean = text == "true";
      return;
    }
    tok.kind = TokenKind::Ident;
    tok.text.assign(text);
  }

  std::optional<ParseError> string(Token& tok) {
    ++pos_;
    std::string value;
    for (;;) {
      if (!has()) return error_at_start("unterminated string literal", pos_ - start_);
      char c = src_[pos_];
      if (c == '"') {
        ++pos_;
        break;
      }
      // Strings stay on one line; a line break has to be written as \n.
      if (c == '\n') return error_at_start("unterminated string literal", pos_ - start_);
      if (c == '\\') {
        if (!has(1)) return error_at_start("unterminated string escape", src_.size() - start_);
        char e = src_[pos_ + 1];
        switch (e) {
          case '"':
            value += '"';
            break;
          case '\\':
            value += '\\';
            break;
          case 'n':
            value += '\n';
            break;
          case 't':
            value += '\t';
            break;
          default: {
            if (e == '\n') newline_at(pos_ + 1);
            // Takes the full character after the backslash, so the message does not cut a
            // multi-byte sequence.
            std::size_t n = decode_utf8(src_, pos_ + 1).second;
            std::string msg = "unknown escape sequence \\";
            msg.append(src_.substr(pos_ + 1, n));
            return error_at_start(std::move(msg), pos_ + 2 - start_);
          }
        }
        pos_ += 2;
        continue;
      }
      // Other bytes are copied unchanged, so multi-byte text passes through without being decoded.
      value += c;
      ++pos_;
    }
    tok.kind = TokenKind::Str;
    tok.text = std::move(value);
    return std::nullopt;
  }

  std::string_view src_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  std::size_t line_start_ = 0;
  std::size_t start_ = 0;
  std::uint32_t start_line_ = 1;
};

}  // namespace

std::string_view token_kind_name(TokenKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// Kinds with a payload show it, as in Number(3.0) or Ident("close"); the others are just their
// name.
std::string token_debug(const Token& token) {
  std::string_view name = token_kind_name(token.kind);
  switch (token.kind) {
    case TokenKind::Number:
      return fmt::format("{}({})", name, debug_number(token.number));
    case TokenKind::Str:
    case TokenKind::Ident:
      return fmt::format("{}({})", name, debug_text(token.text));
    case TokenKind::Bool:
      return fmt::format("{}({})", name, token.boolean ? "true" : "false");
    default:
      return std::string(name);
  }
}

std::string plain_number_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // Fixed notation never uses an exponent, so the extremes of double need over 300 characters,
  // which this buffer holds.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::expected<std::vector<SpannedToken>, ParseError> lex(std::string_view source) { return Lexer(source).run(); }

}  // namespace korvane::script
