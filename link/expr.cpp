/*
 * Builds the expression trees of command files and evaluates them to 32-bit values. Nodes live in
 * ctx.expr_store and point at each other and at symbol records. Evaluation passes one EvalState
 * through all the operands of a tree, so that the caller learns the value and also whether it is
 * relative to a section or absolute. The global assignments use this with no location counter set,
 * and store each result back into the symbol on the left side.
 */
#include "link/expr.hpp"

#include <climits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "link/context.hpp"
#include "link/report.hpp"
#include "link/tokens.hpp"

namespace kv::link {

namespace {

// Reports at the assignment being evaluated when the state names one, otherwise at the current
// message position. Callers go on with 0 as the value after an error.
void expr_error(LinkContext& ctx, const EvalState& st, const char* format, const char* arg = nullptr) {
    int line = st.where ? st.where->line : ctx.messages.line;
    std::string file = st.where ? st.where->cmd_file : ctx.messages.file;
    report_at(ctx, kError, line, file.c_str(), format, arg);
}

// Folds one more section operand into the kind of the result. The first makes it Relative and a
// second makes it Absolute, whatever the operator and even within one section: in a - b, a gives
// Relative and b turns it to Absolute. Constants and absolute symbols never come here, so sym + 4
// stays Relative.
void join_section(EvalState& st, InputSection* s) {
    if (st.kind == EvalState::None) {
        st.kind = EvalState::Relative;
        st.section = s;
    } else {
        st.kind = EvalState::Absolute;
        st.section = nullptr;
    }
}

// Sums, differences, products and left shifts are done on the unsigned copies, so that overflow
// wraps instead of being undefined: INT32_MAX + 1 gives INT32_MIN.
std::int32_t binary(LinkContext& ctx, int op, std::int32_t a, std::int32_t b, EvalState& st) {
    auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
    switch (op) {
    case T_PLUS: return static_cast<std::int32_t>(ua + ub);
    case T_MINUS: return static_cast<std::int32_t>(ua - ub);
    case T_MULT: return static_cast<std::int32_t>(ua * ub);
    case T_DIV:
    case T_PCT:
        if (b == 0) {
            expr_error(ctx, st, msg::kDivideByZero);
            return 0;
        }
        // The true quotient does not fit in 32 bits and the division would be undefined, so the
        // wrapped quotient and the remainder 0 are given directly.
        if (a == INT32_MIN && b == -1) return op == T_DIV ? INT32_MIN : 0;
        return op == T_DIV ? a / b : a % b;
    // A shift by 32 or more is undefined, so the count is taken modulo 32: 33 shifts by 1, and -1
    // shifts by 31.
    case T_LSHIFT: return static_cast<std::int32_t>(ua << (ub % 32));
    case T_RSHIFT: return a >> (ub % 32);
    case T_AND: return a & b;
    case T_OR: return a | b;
    case T_LT: return a < b;
    case T_GT: return a > b;
    case T_GE: return a >= b;
    case T_LE: return a <= b;
    case T_NE: return a != b;
    case T_EQEQ: return a == b;
    // Nothing is short-circuited: both operands have been evaluated by now, so an error in b is
    // reported even when a is 0.
    case T_ANDAND: return a != 0 && b != 0;
    case T_OROR: return a != 0 || b != 0;
    }
    expr_error(ctx, st, msg::kIllegalOperator);
    return 0;
}

}  // namespace

// The context owns the node. Trees keep raw pointers to nodes, so expr_store must not move its
// elements as it grows.
CmdExpr* cmd_make_node(LinkContext& ctx, int op, CmdExpr* left, CmdExpr* right) {
    ctx.expr_store.emplace_back();
    CmdExpr* n = &ctx.expr_store.back();
    n->op = op;
    n->left = left;
    n->right = right;
    return n;
}

CmdExpr* cmd_symbol_node(LinkContext& ctx, std::string_view name) {
    if (name.empty()) return cmd_make_node(ctx, kOpDot, nullptr, nullptr);
    CmdExpr* n = cmd_make_node(ctx, kOpSymbol, nullptr, nullptr);
    GlobalSymbol* g = ctx.symbols.lookup(name);
    if (!g) {
        SymbolImage s;
        s.name = std::string(name);
        s.type = kTypeInt;
        s.sclass = kClassExt;
        g = &makesym(ctx, s, nullptr);
    }
    // The node holds the symbol record, not its value, so what counts is the state of the symbol
    // when the expression is evaluated.
    n->sym = g;
    return n;
}

CmdExpr* cmd_constant_node(LinkContext& ctx, std::int32_t value) {
    CmdExpr* n = cmd_make_node(ctx, kOpConstant, nullptr, nullptr);
    n->value = value;
    return n;
}

// Trees come from the input and may be as deep as the input is long (a sum
// of 200,000 terms is a left spine of 200,000 nodes), so they are walked
// with explicit stacks, never by recursion.

CmdExpr* cmd_copy_tree(LinkContext& ctx, const CmdExpr* t) {
    if (!t) return nullptr;
    // Copy the nodes first, then link each copy to the copies of its children.
    std::vector<std::pair<const CmdExpr*, CmdExpr*>> copies;
    std::vector<const CmdExpr*> todo{t};
    // Symbol and location-counter pointers are shared with the original; only the nodes are new. A
    // node reached through two parents is copied twice, but both parents are linked to the later
    // copy.
    std::unordered_map<const CmdExpr*, CmdExpr*> copy_of;
    while (!todo.empty()) {
        const CmdExpr* n = todo.back();
        todo.pop_back();
        CmdExpr* c = cmd_make_node(ctx, n->op, nullptr, nullptr);
        c->sym = n->sym;
        c->value = n->value;
        c->dot = n->dot;
        copy_of[n] = c;
        copies.emplace_back(n, c);
        if (n->right) todo.push_back(n->right);
        if (n->left) todo.push_back(n->left);
    }
    for (auto& [n, c] : copies) {
        if (n->left) c->left = copy_of[n->left];
        if (n->right) c->right = copy_of[n->right];
    }
    return copy_of[t];
}

namespace {

// Must list the same operators as the switch in binary, since cmd_evaluate takes the operand count
// from here. An operator missing from this list and from is_unary goes to evaluate_leaf, which
// reports it as illegal unless it is a leaf or PHY.
bool is_binary(int op) {
    switch (op) {
    case T_AND: case T_ANDAND: case T_DIV: case T_EQEQ: case T_GE: case T_GT: case T_LE:
    case T_LSHIFT: case T_LT: case T_MINUS: case T_MULT: case T_NE: case T_OR: case T_OROR:
    case T_PCT: case T_PLUS: case T_RSHIFT:
        return true;
    }
    return false;
}

bool is_unary(int op) { return op == T_ALIGN || op == T_BNOT || op == T_NOT || op == T_UMINUS; }

// A node without operands to evaluate: a leaf, PHY (which looks at its
// operand without evaluating it), or an unknown operator.
std::int32_t evaluate_leaf(LinkContext& ctx, const CmdExpr* t, EvalState& st) {
    switch (t->op) {
    case kOpSymbol: {
        const GlobalSymbol& g = *t->sym;
        // Section number 0 means undefined, a positive one a section and a negative one an
        // absolute value, which leaves the kind of the result alone.
        if (g.sym.scnum == 0) {
            expr_error(ctx, st, msg::kUndefinedInExpr);
            return 0;
        }
        if (g.sym.scnum > 0) join_section(st, g.section);
        // With a location counter in force the symbol's own value is used, in the global context
        // its final one.
        return st.dot ? g.sym.value : g.final_value;
    }
    case kOpConstant:
        return t->value;
    case kOpDot:
        if (t->dot) {
            // The counter gives its section only when no operand before it has set the kind, so a
            // dot that follows a section symbol does not turn the result Absolute.
            if (st.kind == EvalState::None) {
                join_section(st, t->dot->section);
                st.out = t->dot->out;
            }
            return t->dot->final_value;
        }
        if (st.dot) return *st.dot;
        expr_error(ctx, st, msg::kDotMisuse);
        return 0;
    case T_PHY: {
        if (st.dot) {
            expr_error(ctx, st, msg::kPhyOfDot);
            return 0;
        }
        const CmdExpr* x = t->left;
        // PHY yields a plain number. This drops a section joined by earlier operands, and
        // join_section cannot make the result Relative again afterwards.
        st.kind = EvalState::Absolute;
        st.section = nullptr;
        if (x && x->op == kOpSymbol) {
            const GlobalSymbol& g = *x->sym;
            if (g.sym.scnum > 0) return g.final_value;
            expr_error(ctx, st, g.sym.scnum == 0 ? msg::kPhyUndefined : msg::kPhyAbsolute,
                       g.sym.name.c_str());
            return 0;
        }
        if (x && x->op == kOpDot) {
            if (x->dot) return x->dot->final_value;
            expr_error(ctx, st, msg::kPhyNoDot);
            return 0;
        }
        expr_error(ctx, st, msg::kPhyOperand);
        return 0;
    }
    }
    expr_error(ctx, st, msg::kIllegalOperator);
    return 0;
}

std::int32_t unary(LinkContext& ctx, int op, std::int32_t e, EvalState& st) {
    switch (op) {
    case T_ALIGN: {
        if (!st.dot) {
            expr_error(ctx, st, msg::kAlignContext);
            return 0;
        }
        // Rounds the location counter up to a multiple of e, which must be a power of two for the
        // mask to work. With the counter at 0x1003 and e = 16 the mask is 15 and the result
        // 0x1010.
        auto mask = static_cast<std::uint32_t>(e) - 1u;
        return static_cast<std::int32_t>((static_cast<std::uint32_t>(*st.dot) + mask) & ~mask);
    }
    case T_BNOT: return ~e;
    case T_NOT: return e == 0;
    default: return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(e));  // T_UMINUS
    }
}

}  // namespace

std::int32_t cmd_evaluate(LinkContext& ctx, const CmdExpr* t, EvalState& st) {
    // Operands left to right, each operator once its operands are done.
    struct Step {
        const CmdExpr* node;
        int done;  // operands evaluated so far
    };
    // A step stays on the stack while its operands run above it, and its count tells which one is
    // next. For a - b the minus step pushes a, then b, which leave their values in that order; it
    // then pops b first and a second and pushes the difference. Each finished node leaves exactly
    // one value, so the last one left is the result.
    std::vector<Step> steps{{t, 0}};
    std::vector<std::int32_t> values;
    while (!steps.empty()) {
        Step& s = steps.back();
        const CmdExpr* n = s.node;
        // A missing operand counts as 0, which keeps the value stack in step with the operand
        // counts.
        if (!n) {
            values.push_back(0);
            steps.pop_back();
            continue;
        }
        const int operands = is_binary(n->op) ? 2 : is_unary(n->op) ? 1 : 0;
        if (s.done < operands) {
            const CmdExpr* next = s.done == 0 ? n->left : n->right;
            // Advanced before the push, which may move the steps and leave s dangling.
            ++s.done;
            steps.push_back({next, 0});  // s is not used after this
            continue;
        }
        std::int32_t v;
        if (operands == 2) {
            std::int32_t b = values.back();
            values.pop_back();
            std::int32_t a = values.back();
            values.pop_back();
            v = binary(ctx, n->op, a, b, st);
        } else if (operands == 1) {
            std::int32_t e = values.back();
            values.pop_back();
            v = unary(ctx, n->op, e, st);
        } else {
            v = evaluate_leaf(ctx, n, st);
        }
        values.push_back(v);
        steps.pop_back();
    }
    return values.back();
}

// Each assignment starts with a fresh state and stores its result at once, so a later one sees the
// values set by those before it.
void do_global_assignments(LinkContext& ctx) {
    for (const Assignment& a : ctx.assignments) {
        const CmdExpr* eq = a.tree;
        EvalState st;
        st.where = &a;
        std::int32_t v = cmd_evaluate(ctx, eq->right, st);
        // The left side must be a symbol. The right side has been evaluated by then, so its own
        // errors are reported as well.
        if (eq->left->op != kOpSymbol) {
            expr_error(ctx, st, msg::kDotMisuse);
            continue;
        }
        GlobalSymbol& g = *eq->left->sym;
        // The symbol already has a definition. This is only a warning, and the new value replaces
        // the old one.
        if (g.sym.scnum != 0) {
            if (!g.file)
                report_at(ctx, kWarning, a.line, a.cmd_file.c_str(), msg::kAbsRedefined,
                          g.sym.name.c_str());
            else
                report_at(ctx, kWarning, a.line, a.cmd_file.c_str(), msg::kSymRedefined,
                          g.sym.name.c_str(), g.file->name.c_str());
        }
        g.final_value = v;
        g.sym.value = v;
        g.out = nullptr;
        if (st.kind == EvalState::Relative) {
            g.section = st.section;
            if (!st.section) g.out = st.out;
            // A result relative to a location counter may have an output section but no input
            // section. Number 1 then keeps the symbol from counting as undefined (0) or absolute
            // (-1).
            g.sym.scnum = static_cast<std::int16_t>(st.section ? st.section->number : 1);
        } else {
            g.section = nullptr;
            g.sym.scnum = -1;
        }
        g.sym.sclass = (g.sym.sclass == kClassTaskEntry || (g.flags & kSymKeepGlobal))
                           ? kClassTaskEntry
                           : kClassExt;
    }
    ctx.assignments.clear();
    trace(ctx, 3, "\nEXPLIST data structures:");
}

}  // namespace kv::link
