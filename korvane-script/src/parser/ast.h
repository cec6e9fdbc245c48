#pragma once
// Syntax tree of a script. Every node owns its children; the tree is released without
// recursion so that a very deep tree cannot exhaust the stack.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-script/src/lexer/lexer.h"

namespace korvane::script {

enum class BinaryOp : std::uint8_t {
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
  And,
  Or,
};
enum class UnaryOp : std::uint8_t { Neg, Not };

// The operator as written in source ("+", "and").
std::string_view binary_op_text(BinaryOp op);
std::string_view unary_op_text(UnaryOp op);

// The ten price identifiers, which read the inputs instead of a binding; None for any
// other name.
enum class SeriesRef : std::uint8_t { Open, High, Low, Close, Volume, Time, Hl2, Hlc3, Ohlc4, BarIndex, None };
SeriesRef series_ref_of(std::string_view name);

struct BuiltinSpec;

enum class ExprKind : std::uint8_t {
  Number,
  Bool,
  Str,
  Ident,
  Binary,
  Unary,
  Call,
  Lookback,
  Field,
  Ternary,
};

inline constexpr std::uint32_t kNoBinding = UINT32_MAX;
inline constexpr std::uint32_t kMaxNumericNodes = 64;

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  ExprKind kind = ExprKind::Number;
  Span span;
  double number = 0.0;   // Number
  bool boolean = false;  // Bool
  std::string text;      // Str text, Ident name, Call name, Field name
  BinaryOp binary_op = BinaryOp::Plus;
  UnaryOp unary_op = UnaryOp::Neg;
  // Binary: lhs, rhs. Unary: operand. Lookback: target, index. Field: target.
  // Ternary: cond, then_branch, else_branch.
  ExprPtr a, b, c;
  std::vector<ExprPtr> args;  // Call
  std::uint32_t height = 1;   // longest path to a leaf, counted in nodes

  // Filled in once by the parser so that evaluation looks no name up per node and bar.
  // A tree built by hand keeps `resolved` false and is looked up by name.
  bool resolved = false;
  SeriesRef series_ref = SeriesRef::None;  // Ident
  bool last_read = false;                  // Ident: no later node of the program reads this name
  // Ident: which `let` of the program (counted in statement order) binds this name before
  // its statement runs, or kNoBinding. A run binds its lets in that order, so this is the
  // binding's place in the run's Env.
  std::uint32_t binding = kNoBinding;
  // The node count of a small arithmetic subtree (number literals, identifiers, `-x`,
  // + - * / % ^ and calls of the stateless math built-ins), at most kMaxNumericNodes; 0 for
  // any other node. In streaming evaluation such a subtree is a Number whenever its
  // bindings are, so it is computed on doubles alone.
  std::uint8_t numeric_nodes = 0;
  const BuiltinSpec* builtin = nullptr;  // Call of a registered name

  Expr() = default;
  Expr(const Expr& other);
  Expr& operator=(const Expr& other);
  Expr(Expr&&) noexcept = default;
  Expr& operator=(Expr&&) noexcept = default;
  ~Expr();

  ExprPtr clone() const { return std::make_unique<Expr>(*this); }

  // Accessors named after the fields of each node kind.
  const Expr& lhs() const { return *a; }
  const Expr& rhs() const { return *b; }
  const Expr& operand() const { return *a; }
  const Expr& target() const { return *a; }
  const Expr& index() const { return *b; }
  const Expr& cond() const { return *a; }
  const Expr& then_branch() const { return *b; }
  const Expr& else_branch() const { return *c; }
};

// The binary nodes of a left-leaning chain, top first, and its leftmost operand: `a + b - c`
// gives [-, +] and `a`. Evaluators walk a chain with it in a loop, so a long flat chain does
// not deepen the stack; only real nesting does.
class LeftChain {
 public:
  explicit LeftChain(const Expr& top) {
    for (const Expr* e = &top; e->kind == ExprKind::Binary; e = e->a.get()) {
      if (count_ < kInline)
        inline_[count_] = e;
      else
        more_.push_back(e);
      ++count_;
    }
  }
  std::size_t size() const { return count_; }
  const Expr& node(std::size_t i) const { return i < kInline ? *inline_[i] : *more_[i - kInline]; }
  const Expr& first_operand() const { return node(count_ - 1).lhs(); }

 private:
  static constexpr std::size_t kInline = 8;
  const Expr* inline_[kInline];
  std::vector<const Expr*> more_;
  std::size_t count_ = 0;
};

struct PlotOption {
  std::string name;
  Expr value;
  Span span;
};

enum class StmtKind : std::uint8_t { Let, Plot, Output, ExprStmt };

struct Stmt {
  StmtKind kind = StmtKind::ExprStmt;
  std::string name;  // Let
  Expr value;
  std::vector<PlotOption> options;  // Plot
  Span span;                        // zero for ExprStmt
  // Filled in by the parser: a Let whose name an earlier Let binds, so that a run that
  // reaches it finds the name bound. Statements built by hand keep `resolved` false.
  bool resolved = false;
  bool rebinds = false;
};

struct StreamCode;

struct Program {
  std::vector<Stmt> stmts;
  // Set by the parser where every statement is plain arithmetic: the form a streaming tick
  // runs instead of walking the tree. Holds no pointer into the tree, so copies share it;
  // a program built or changed by hand leaves it empty.
  std::shared_ptr<const StreamCode> stream_code;
};

}  // namespace korvane::script
