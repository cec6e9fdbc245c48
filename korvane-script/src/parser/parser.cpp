/*
 * Turns script source into a Program by recursive descent over a token list. parse_program()
 * checks the size, lexes, and hands the tokens to a Parser, whose program() reads statements up to
 * the Eof, then resolves names and compiles the streaming form. Each precedence level calls the
 * next tighter one, from the ternary down to literals, names and parentheses, and the shared
 * position only moves forward. The first error travels up through std::expected and ends the
 * parse. Nesting depth, tree height and node count are bounded separately, because each catches
 * input that the others let through.
 */
#include "korvane-script/src/parser/parser.h"

#include <fmt/format.h>
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "korvane-script/src/eval/streaming.h"
#include "korvane-script/src/runtime/registry.h"

namespace korvane::script {
namespace {

using Result = std::expected<ExprPtr, ParseError>;

// A call that streaming evaluation hands to a whole-series body which, given Numbers,
// returns a Number and keeps nothing (abs, floor, min, pow ...), with an accepted count.
bool numeric_call(const Expr& e) {
  // Needs e.builtin and the arguments' numeric_nodes to be set already, which the backward pass in
  // resolve() ensures. With no arguments all_of is true, so a call that min_args() allows to be
  // empty qualifies.
  const BuiltinSpec* spec = e.builtin;
  if (spec == nullptr || spec->streaming != StreamingForm::Forwarded || spec->whole == nullptr) return false;
  if (e.args.size() < spec->min_args() || e.args.size() > spec->max_args()) return false;
  return std::all_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return a->numeric_nodes > 0; });
}

// Children first: the size of a small arithmetic subtree, or 0.
void mark_numeric(Expr& e) {
  std::uint32_t nodes = 0;
  // Price names and let names count alike; the type of a binding is not checked here.
  if (e.kind == ExprKind::Number || e.kind == ExprKind::Ident) {
    nodes = 1;
  } else if (e.kind == ExprKind::Call && numeric_call(e)) {
    nodes = 1;
    for (const ExprPtr& a : e.args) nodes += a->numeric_nodes;
  } else if (e.kind == ExprKind::Unary && e.unary_op == UnaryOp::Neg && e.a->numeric_nodes > 0) {
    nodes = 1 + e.a->numeric_nodes;
  } else if (e.kind == ExprKind::Binary && e.binary_op <= BinaryOp::Caret && e.a->numeric_nodes > 0 &&
             e.b->numeric_nodes > 0) {
    nodes = 1 + e.a->numeric_nodes + e.b->numeric_nodes;
  }
  // Summed in 32 bits, since two children of 64 nodes give 129. A tree over the limit gets 0,
  // which keeps its ancestors at 0 too, while its smaller subtrees keep their counts. For `a * 2 +
  // 1` the product gets 3 and the sum 5.
  e.numeric_nodes = static_cast<std::uint8_t>(nodes <= kMaxNumericNodes ? nodes : 0);
}

// Resolves identifiers and called names once, and marks the last read of each name in
// evaluation order (which is source order: operands, arguments and branches left to
// right), so a run can hand over a binding there instead of copying it.
void resolve(Program& program) {
  // Hashed: a long script of many names would otherwise search them for every identifier.
  std::unordered_map<std::string_view, Expr*> last;
  // The first let of each name before the current statement, counted among all lets.
  std::unordered_map<std::string_view, std::uint32_t> lets;
  // Goes up for a rebinding let too, so that it stays equal to the let's place in statement order.
  std::uint32_t let_count = 0;
  std::vector<Expr*> pending;
  std::vector<Expr*> visited;  // parents before their children
  // The string_view keys of both maps point into names owned by the program, so stmts must not
  // grow or move while the maps are in use.
  for (Stmt& stmt : program.stmts) {
    pending.push_back(&stmt.value);
    visited.clear();
    // An explicit stack is used because a long operator chain has a small height but many levels
    // of left operands, which recursion would have to descend.
    while (!pending.empty()) {
      Expr* e = pending.back();
      pending.pop_back();
      visited.push_back(e);
      e->resolved = true;
      if (e->kind == ExprKind::Ident) {
        e->series_ref = series_ref_of(e->text);
        // A price name gets no binding, even when a let uses the same name.
        if (e->series_ref != SeriesRef::None) continue;
        // The first earlier let of the name: a second one fails before it binds.
        if (auto bound = lets.find(e->text); bound != lets.end()) e->binding = bound->second;
        last[e->text] = e;
        continue;
      }
      if (e->kind == ExprKind::Call) e->builtin = find_builtin(e->text);
      // Pushed in reverse so that they are visited in evaluation order.
      for (auto it = e->args.rbegin(); it != e->args.rend(); ++it) pending.push_back(it->get());
      // The first operand is pushed last and so comes off first: `a + b` is visited as +, a, b.
      for (Expr* child : {e->c.get(), e->b.get(), e->a.get()})
        if (child != nullptr) pending.push_back(child);
    }
    // Walking the visit list backwards reaches children before their parents, as mark_numeric()
    // needs, and every builtin is set by then.
    for (auto it = visited.rbegin(); it != visited.rend(); ++it) mark_numeric(**it);
    stmt.resolved = true;
    if (stmt.kind == StmtKind::Let) {
      // The name is entered only after its value was walked, so in `let x = x + 1` the inner x
      // does not refer to this let. emplace leaves an existing entry alone: for lets named a, b, a
      // the third gets `rebinds`, and a stays at 0.
      stmt.rebinds = !lets.emplace(stmt.name, let_count).second;
      ++let_count;
    }
  }
  for (auto& [name, e] : last) e->last_read = true;
}

std::string nesting_message() {
  return fmt::format("expression nested too deeply (more than {} levels)", kMaxNestingDepth);
}

class Parser {
 public:
  explicit Parser(std::vector<SpannedToken> tokens) : tokens_(std::move(tokens)) {}

  std::expected<Program, ParseError> program() {
    Program prog;
    // No token separates statements: one ends where its expression can go no further, and the next
    // token starts another. A statement consumes at least one token or fails, so the loop ends.
    while (peek().kind != TokenKind::Eof) {
      auto stmt = statement();
      if (!stmt) return std::unexpected(std::move(stmt.error()));
      prog.stmts.push_back(std::move(*stmt));
    }
    // This order matters: compile_stream_code() receives statement values whose bindings and
    // builtins are already filled in.
    resolve(prog);
    prog.stream_code = compile_stream_code(prog);
    return prog;
  }

 private:
  const Token& peek() const { return tokens_[pos_].token; }
  const Span& peek_span() const { return tokens_[pos_].span; }

  SpannedToken advance() {
    // A copy, so callers may move the text out of it without changing the token list.
    SpannedToken t = tokens_[pos_];
    // The Eof is returned but not passed, so pos_ stays in range however often a caller advances
    // at the end.
    if (t.token.kind != TokenKind::Eof) ++pos_;
    return t;
  }

  ParseError error_here(std::string message) const { return ParseError{std::move(message), peek_span()}; }

  std::expected<SpannedToken, ParseError> expect(TokenKind kind, std::string_view what) {
    // On a mismatch nothing is consumed, and the error points at the token found instead.
    if (peek().kind == kind) return advance();
    return std::unexpected(error_here(fmt::format("expected {}, got {}", what, token_debug(peek()))));
  }

  std::expected<Stmt, ParseError> statement() {
    Stmt stmt;
    switch (peek().kind) {
      case TokenKind::Let: {
        stmt.kind = StmtKind::Let;
        stmt.span = advance().span;
        // Taken before its kind is checked, so that the error carries the span of the offending
        // token.
        SpannedToken name = advance();
        if (name.token.kind != TokenKind::Ident)
          return std::unexpected(ParseError{"expected identifier after 'let'", name.span});
        stmt.name = std::move(name.token.text);
        if (auto eq = expect(TokenKind::Eq, "'='"); !eq) return std::unexpected(eq.error());
        return finish(std::move(stmt));
      }
      case TokenKind::Plot: {
        stmt.kind = StmtKind::Plot;
        stmt.span = advance().span;
        if (auto lp = expect(TokenKind::LParen, "'(' after 'plot'"); !lp) return std::unexpected(lp.error());
        auto value = parse_expr();
        if (!value) return std::unexpected(std::move(value.error()));
        stmt.value = std::move(**value);
        // The plotted value is positional, and whatever follows must be `name = expression`. A
        // trailing comma as in `plot(x,)` fails, since `)` is not a name.
        while (peek().kind == TokenKind::Comma) {
          advance();
          SpannedToken name = advance();
          if (name.token.kind != TokenKind::Ident)
            return std::unexpected(ParseError{"expected keyword-argument name", name.span});
          if (auto eq = expect(TokenKind::Eq, "'=' after keyword-argument name"); !eq)
            return std::unexpected(eq.error());
          auto opt = parse_expr();
          if (!opt) return std::unexpected(std::move(opt.error()));
          stmt.options.push_back(PlotOption{std::move(name.token.text), std::move(**opt), name.span});
        }
        if (auto rp = expect(TokenKind::RParen, "')'"); !rp) return std::unexpected(rp.error());
        return stmt;
      }
      case TokenKind::Output:
        stmt.kind = StmtKind::Output;
        stmt.span = advance().span;
        return finish(std::move(stmt));
      default:
        stmt.kind = StmtKind::ExprStmt;
        return finish(std::move(stmt));
    }
  }

  std::expected<Stmt, ParseError> finish(Stmt stmt) {
    auto value = parse_expr();
    if (!value) return std::unexpected(std::move(value.error()));
    stmt.value = std::move(**value);
    return stmt;
  }

  // Counts nested recursive descents; deep nesting becomes an error, not a stack overflow.
  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser) : p(parser) { ++p.depth_; }
    // Runs on early returns too, so a level is given back whether its operand parsed or failed.
    ~DepthGuard() { --p.depth_; }
    // The constructor has already counted this level, so exactly kMaxNestingDepth levels are
    // accepted.
    bool too_deep() const { return p.depth_ > kMaxNestingDepth; }
  };

  std::optional<ParseError> count_node(Span span) {
    // A running total for the whole script, which never goes down. Reaching the limit exactly is
    // still accepted.
    if (++nodes_ <= kMaxSyntaxNodes) return std::nullopt;
    return ParseError{fmt::format("script has more than {} syntax nodes", kMaxSyntaxNodes), span};
  }

  // Takes ownership of the children, which are freed with the error if a limit is hit. They must
  // come in the a, b, c order that the Expr accessors read.
  Result node(ExprKind kind, Span span, ExprPtr a = nullptr, ExprPtr b = nullptr, ExprPtr c = nullptr) {
    if (auto err = count_node(span)) return std::unexpected(std::move(*err));
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->span = span;
    std::uint32_t h = 0;
    for (const ExprPtr* child : {&a, &b, &c})
      if (*child) h = std::max(h, (*child)->height);
    // The left operand of a binary node that is itself a binary node continues a chain,
    // which the evaluators walk in a loop: it adds no level.
    if (kind == ExprKind::Binary && a && a->kind == ExprKind::Binary) h = std::max(a->height - 1, b ? b->height : 0);
    // With leaves of height 1, `a + b` has height 2 and `a + b + c` has max(2 - 1, 1) + 1 = 2,
    // while `a + (b + c)` has 3.
    e->height = h + 1;
    e->a = std::move(a);
    e->b = std::move(b);
    e->c = std::move(c);
    // Needed besides DepthGuard: parse_postfix() adds suffixes in a loop, so a long `a[1][1][1]`
    // grows in height without any nested descent.
    if (e->height > kMaxNestingDepth) return std::unexpected(ParseError{nesting_message(), span});
    return e;
  }

  Result binary(BinaryOp op, ExprPtr lhs, ExprPtr rhs) {
    // Read before lhs is moved away. The node takes the position of its left operand, not of the
    // operator.
    Span span = lhs->span;
    auto e = node(ExprKind::Binary, span, std::move(lhs), std::move(rhs));
    if (e) (*e)->binary_op = op;
    return e;
  }

  Result unary(UnaryOp op, Span span, ExprPtr operand) {
    auto e = node(ExprKind::Unary, span, std::move(operand));
    if (e) (*e)->unary_op = op;
    return e;
  }

  // Level 1: both ternary forms; branches are full expressions, so they nest to the right.
  Result parse_expr() {
    DepthGuard guard(*this);
    if (guard.too_deep()) return std::unexpected(error_here(nesting_message()));
    if (peek().kind == TokenKind::If) {
      Span span = advance().span;
      // parse_or() does not accept a ternary, so one used as a condition needs parentheses.
      auto cond = parse_or();
      if (!cond) return cond;
      if (auto t = expect(TokenKind::Then, "'then'"); !t) return std::unexpected(t.error());
      auto then_b = parse_expr();
      if (!then_b) return then_b;
      if (auto e = expect(TokenKind::Else, "'else'"); !e) return std::unexpected(e.error());
      auto else_b = parse_expr();
      if (!else_b) return else_b;
      return node(ExprKind::Ternary, span, std::move(*cond), std::move(*then_b), std::move(*else_b));
    }
    auto cond = parse_or();
    if (!cond || peek().kind != TokenKind::Question) return cond;
    advance();
    auto then_b = parse_expr();
    if (!then_b) return then_b;
    if (auto c = expect(TokenKind::Colon, "':' in ternary"); !c) return std::unexpected(c.error());
    auto else_b = parse_expr();
    if (!else_b) return else_b;
    // Copied first because the arguments below are initialised in no fixed order, and moving *cond
    // leaves a null pointer behind.
    Span span = (*cond)->span;
    return node(ExprKind::Ternary, span, std::move(*cond), std::move(*then_b), std::move(*else_b));
  }

  template <typename Next, typename Match>
  Result left_fold(Next next, Match match) {
    // `next` parses the tighter level, and `match` maps a token to an operator of this level or to
    // nullopt, which stops the loop. Operators group to the left: `a - b - c` becomes `(a - b) -
    // c`. Looping keeps a long chain from using stack for each operator.
    auto lhs = (this->*next)();
    if (!lhs) return lhs;
    while (auto op = match(peek().kind)) {
      advance();
      auto rhs = (this->*next)();
      if (!rhs) return rhs;
      lhs = binary(*op, std::move(*lhs), std::move(*rhs));
      if (!lhs) return lhs;
    }
    return lhs;
  }

  Result parse_or() {
    return left_fold(&Parser::parse_and, [](TokenKind k) -> std::optional<BinaryOp> {
      return k == TokenKind::Or ? std::optional(BinaryOp::Or) : std::nullopt;
    });
  }

  Result parse_and() {
    return left_fold(&Parser::parse_not, [](TokenKind k) -> std::optional<BinaryOp> {
      return k == TokenKind::And ? std::optional(BinaryOp::And) : std::nullopt;
    });
  }

  // Levels 4 and 5: "not" binds looser than a comparison and cannot be its operand.
  Result parse_not() {
    // `not a == b` means `not (a == b)`. `a == not b` is rejected, because the operand levels
    // below reach parse_primary(), which has no case for `not`.
    if (peek().kind == TokenKind::Not) {
      DepthGuard guard(*this);
      if (guard.too_deep()) return std::unexpected(error_here(nesting_message()));
      Span span = advance().span;
      auto operand = parse_not();
      if (!operand) return operand;
      return unary(UnaryOp::Not, span, std::move(*operand));
    }
    // Comparisons chain like other operators: `a < b < c` compares the result of `a < b` with c.
    return left_fold(&Parser::parse_additive, [](TokenKind k) -> std::optional<BinaryOp> {
      switch (k) {
        case TokenKind::EqEq:
          return BinaryOp::EqEq;
        case TokenKind::BangEq:
          return BinaryOp::BangEq;
        case TokenKind::Lt:
          return BinaryOp::Lt;
        case TokenKind::Le:
          return BinaryOp::Le;
        case TokenKind::Gt:
          return BinaryOp::Gt;
        case TokenKind::Ge:
          return BinaryOp::Ge;
        default:
          return std::nullopt;
      }
    });
  }

  Result parse_additive() {
    return left_fold(&Parser::parse_multiplicative, [](TokenKind k) -> std::optional<BinaryOp> {
      if (k == TokenKind::Plus) return BinaryOp::Plus;
      if (k == TokenKind::Minus) return BinaryOp::Minus;
      return std::nullopt;
    });
  }

  Result parse_multiplicative() {
    return left_fold(&Parser::parse_power, [](TokenKind k) -> std::optional<BinaryOp> {
      if (k == TokenKind::Star) return BinaryOp::Star;
      if (k == TokenKind::Slash) return BinaryOp::Slash;
      if (k == TokenKind::Percent) return BinaryOp::Percent;
      return std::nullopt;
    });
  }

  // Recursing for the right side groups `^` to the right: `2 ^ 3 ^ 2` is `2 ^ (3 ^ 2)`, with 9 as
  // the outer exponent. The left side comes from parse_unary(), so a minus binds tighter and `-2 ^
  // 2` is `(-2) ^ 2`.
  Result parse_power() {
    auto lhs = parse_unary();
    if (!lhs || peek().kind != TokenKind::Caret) return lhs;
    // Taken only once a `^` is seen, so an operand without one costs no level.
    DepthGuard guard(*this);
    if (guard.too_deep()) return std::unexpected(error_here(nesting_message()));
    advance();
    auto rhs = parse_power();
    if (!rhs) return rhs;
    return binary(BinaryOp::Caret, std::move(*lhs), std::move(*rhs));
  }

  Result parse_unary() {
    // Suffixes bind tighter than the sign: `-a[1]` negates `a[1]`.
    if (peek().kind != TokenKind::Minus) return parse_postfix();
    DepthGuard guard(*this);
    if (guard.too_deep()) return std::unexpected(error_here(nesting_message()));
    Span span = advance().span;
    auto operand = parse_unary();
    if (!operand) return operand;
    return unary(UnaryOp::Neg, span, std::move(*operand));
  }

  Result parse_postfix() {
    auto primary = parse_primary();
    if (!primary) return primary;
    ExprPtr e = std::move(*primary);
    // Each suffix wraps what was read so far: `a.b[1]` becomes a Lookback whose target is the
    // Field `b` of `a`.
    for (;;) {
      if (peek().kind == TokenKind::Dot) {
        advance();
        SpannedToken name = advance();
        if (name.token.kind != TokenKind::Ident)
          return std::unexpected(ParseError{"expected field name after '.'", name.span});
        Span span = e->span;
        auto field = node(ExprKind::Field, span, std::move(e));
        if (!field) return field;
        (*field)->text = std::move(name.token.text);
        e = std::move(*field);
      } else if (peek().kind == TokenKind::LBracket) {
        advance();
        // The closing bracket delimits the index, so it may be a full expression, even a ternary.
        auto index = parse_expr();
        if (!index) return index;
        if (auto rb = expect(TokenKind::RBracket, "']'"); !rb) return std::unexpected(rb.error());
        Span span = e->span;
        auto look = node(ExprKind::Lookback, span, std::move(e), std::move(*index));
        if (!look) return look;
        e = std::move(*look);
      } else {
        return e;
      }
    }
  }

  Result parse_primary() {
    SpannedToken tok = advance();
    switch (tok.token.kind) {
      case TokenKind::Number: {
        auto e = node(ExprKind::Number, tok.span);
        (*e)->number = tok.token.number;
        return e;
      }
      case TokenKind::Bool: {
        auto e = node(ExprKind::Bool, tok.span);
        (*e)->boolean = tok.token.boolean;
        return e;
      }
      case TokenKind::Str: {
        auto e = node(ExprKind::Str, tok.span);
        (*e)->text = std::move(tok.token.text);
        return e;
      }
      case TokenKind::Ident: {
        // Only an identifier directly followed by `(` is a call. The parenthesis is just looked at
        // here, and call() consumes it.
        if (peek().kind != TokenKind::LParen) {
          auto e = node(ExprKind::Ident, tok.span);
          (*e)->text = std::move(tok.token.text);
          return e;
        }
        return call(std::move(tok));
      }
      case TokenKind::LParen: {
        // Parentheses leave no node behind, so `(a + b) + c` yields the same tree as `a + b + c`.
        // They still cost a nesting level through parse_expr().
        auto inner = parse_expr();
        if (!inner) return inner;
        if (auto rp = expect(TokenKind::RParen, "')'"); !rp) return std::unexpected(rp.error());
        return inner;
      }
      default:
        // An operator, a closing bracket or the Eof ends up here when an operand is missing.
        return std::unexpected(ParseError{fmt::format("unexpected token {}", token_debug(tok.token)), tok.span});
    }
  }

  Result call(SpannedToken name) {
    advance();  // "("
    // node() has no parameter for arguments, so the call is built here and applies both limits
    // itself. It is counted before its arguments are read.
    if (auto err = count_node(name.span)) return std::unexpected(std::move(*err));
    auto e = std::make_unique<Expr>();
    e->kind = ExprKind::Call;
    e->span = name.span;
    e->text = std::move(name.token.text);
    std::uint32_t h = 0;
    if (peek().kind == TokenKind::RParen) {
      advance();
    } else {
      for (;;) {
        auto arg = parse_expr();
        if (!arg) return arg;
        h = std::max(h, (*arg)->height);
        e->args.push_back(std::move(*arg));
        // A comma must be followed by another argument, so `f(a,)` fails in parse_expr() at the
        // `)`.
        if (peek().kind != TokenKind::Comma) break;
        advance();
      }
      if (auto rp = expect(TokenKind::RParen, "')'"); !rp) return std::unexpected(rp.error());
    }
    // A call adds a level above its tallest argument, with no discount for a chain: `f(a, b + c)`
    // has height 3, and a call without arguments has 1.
    e->height = h + 1;
    if (e->height > kMaxNestingDepth) return std::unexpected(ParseError{nesting_message(), e->span});
    return e;
  }

  // Must end with an Eof, because peek() does no bounds check and advance() stops only there.
  std::vector<SpannedToken> tokens_;
  std::size_t pos_ = 0;
  // The descents now open, back to 0 between statements.
  std::uint32_t depth_ = 0;
  std::uint32_t nodes_ = 0;
};

}  // namespace

std::expected<Program, ParseError> parse_program(std::string_view source, std::uint64_t max_source_bytes) {
  // The caller can lower the limit but cannot raise it above the ceiling.
  const std::uint64_t cap = std::min(max_source_bytes, kMaxSourceBytesCeiling);
  // Checked before lexing, so an oversized source produces no tokens. A source of exactly `cap`
  // bytes passes, and the error points at the start of the script with length 0.
  if (source.size() > cap)
    return std::unexpected(ParseError{fmt::format("source is {} bytes; cap is {}", source.size(), cap), Span{1, 1, 0}});
  auto tokens = lex(source);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  return Parser(std::move(*tokens)).program();
}

}  // namespace korvane::script
