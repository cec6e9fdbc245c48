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

// Copies recurse, but parsed trees are height-bounded; only destruction must cope with
// arbitrarily deep trees built by hand.
Expr::Expr(const Expr& o)
    : kind(o.kind), span(o.span), number(o.number), boolean(o.boolean), text(o.text),
      binary_op(o.binary_op), unary_op(o.unary_op), height(o.height), resolved(o.resolved),
      series_ref(o.series_ref), last_read(o.last_read), builtin(o.builtin) {
    if (o.a) a = o.a->clone();
    if (o.b) b = o.b->clone();
    if (o.c) c = o.c->clone();
    args.reserve(o.args.size());
    for (const auto& arg : o.args) args.push_back(arg->clone());
}

Expr& Expr::operator=(const Expr& o) {
    if (this != &o) *this = Expr(o);
    return *this;
}

Expr::~Expr() {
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
