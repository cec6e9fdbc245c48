/*
 * Maps operators and price names between their source text and their enum values, and copies and
 * frees expression trees. The copy constructor and clone() call each other for nested children,
 * while the destructor moves all descendants into one flat list. The text tables are indexed by
 * enum value, so their order must follow the enums in the header.
 */
#include "korvane-script/src/parser/ast.h"

#include <iterator>

namespace korvane::script {

std::string_view binary_op_text(BinaryOp op) {
  static constexpr std::string_view kText[] = {
      "+", "-", "*", "/", "%", "^", "==", "!=", "<", "<=", ">", ">=", "and", "or",
  };
  return kText[static_cast<std::size_t>(op)];
}

std::string_view unary_op_text(UnaryOp op) { return op == UnaryOp::Neg ? "-" : "not"; }

SeriesRef series_ref_of(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "open", "high", "low", "close", "volume", "time", "hl2", "hlc3", "ohlc4", "bar_index",
  };
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    if (kNames[i] == name) return static_cast<SeriesRef>(i);
  return SeriesRef::None;
}

namespace {

// A field added to Expr must be listed here too, or copies silently keep its default. Children are
// left to the caller.
void copy_fields(Expr& to, const Expr& from) {
  to.kind = from.kind;
  to.span = from.span;
  to.number = from.number;
  to.boolean = from.boolean;
  to.text = from.text;
  to.binary_op = from.binary_op;
  to.unary_op = from.unary_op;
  to.height = from.height;
  to.resolved = from.resolved;
  to.series_ref = from.series_ref;
  to.last_read = from.last_read;
  to.binding = from.binding;
  to.numeric_nodes = from.numeric_nodes;
  to.builtin = from.builtin;
}

}  // namespace

// Copies recurse only into real nesting, which parsed trees bound; a left-leaning chain of
// binary nodes, which may be long, is copied in a loop.
Expr::Expr(const Expr& o) {
  Expr* to = this;
  for (const Expr* from = &o;; from = from->a.get()) {
    copy_fields(*to, *from);
    if (from->b) to->b = from->b->clone();
    if (from->c) to->c = from->c->clone();
    to->args.reserve(from->args.size());
    for (const auto& arg : from->args) to->args.push_back(arg->clone());
    if (!from->a) break;
    // In `a + b - c` the left operand `a + b` is copied by the next turn of the loop, and the leaf
    // `a` by clone().
    if (from->kind != ExprKind::Binary || from->a->kind != ExprKind::Binary) {
      to->a = from->a->clone();
      break;
    }
    to->a = std::make_unique<Expr>();
    to = to->a.get();
  }
}

Expr& Expr::operator=(const Expr& o) {
  // The full copy exists before the old children are released, so a node can be assigned from its
  // own subtree.
  if (this != &o) *this = Expr(o);
  return *this;
}

Expr::~Expr() {
  // Nodes released by the loop below arrive here childless, which ends the recursion.
  if (!a && !b && !c && args.empty()) return;
  std::vector<ExprPtr> pending;
  auto take = [&pending](Expr& e) {
    if (e.a) pending.push_back(std::move(e.a));
    if (e.b) pending.push_back(std::move(e.b));
    if (e.c) pending.push_back(std::move(e.c));
    for (auto& arg : e.args) pending.push_back(std::move(arg));
    e.args.clear();
  };
  take(*this);
  while (!pending.empty()) {
    ExprPtr node = std::move(pending.back());
    pending.pop_back();
    take(*node);
  }  // node is released here with no children left
}

}  // namespace korvane::script
