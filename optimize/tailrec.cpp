/*
 * Turns a self-call in tail position into assignments to the function's local parameter copies and
 * a branch back into its body. A first pass only looks for such calls, so a function without one
 * is left untouched. Then the entry block is arranged so that there is a block to jump to just
 * behind the parameter copies. Each call's arguments are paired with those copies, ordered as if
 * all were assigned at once, and put in place of the call and its return. A call whose arguments
 * don't pair up stays an ordinary call.
 */
#include "optimize/tailrec.hpp"

#include <algorithm>

#include "optimize/cfgedit.hpp"
#include "optimize/fold.hpp"
#include "optimize/printer.hpp"
#include "optimize/temps.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// Symbol ids in NAME nodes count from 1, so id 1 is symbols[0] and id 0 means no symbol. Null
// trees, other operators and ids past the table give null.
const Symbol* symbol_of(const Context& ctx, const Tree* t) {
    if (!t || t->node.op != NAME || t->node.value == 0 || t->node.value > ctx.symbols.size())
        return nullptr;
    return &ctx.symbols[t->node.value - 1];
}

// The function takes the address of one of its own parameters or locals.
bool takes_local_address(const Context& ctx, const FlowGraph& g) {
    // One hit blocks the whole optimization: each recursive call has its own set of variables, but
    // a loop reuses one set, so a pointer into an outer call's variable would see the new values.
    // Storage classes outside the listed ones don't count.
    for (const auto& b : g.layout)
        for (const Stmt& s : b->stmts) {
            std::vector<const Tree*> stack{s.tree.get()};
            while (!stack.empty()) {
                const Tree* t = stack.back();
                stack.pop_back();
                if (!t) continue;
                if (t->node.op == UAND) {
                    // The address of a member exposes the whole object, so &s.a.b is traced down
                    // to s.
                    const Tree* x = t->left.get();
                    while (x && x->node.op == STDOT) x = x->left.get();
                    const Symbol* s = symbol_of(ctx, x);
                    if (s && s->level >= 1) {
                        switch (s->rec.storage_class) {
                            case C_AUTO: case C_REG: case C_VREG: case C_REGPARM: case C_ARG:
                                return true;
                            default:
                                break;
                        }
                    }
                }
                stack.push_back(t->left.get());
                stack.push_back(t->right.get());
            }
        }
    return false;
}

// The local copy a parameter gets on entry: local = (conversions) parameter
// of the same name.
const Tree* copied_local(const Context& ctx, const Tree& t) {
    if (t.node.op != ASG || !t.left || !t.right) return nullptr;
    const Symbol* local = symbol_of(ctx, t.left.get());
    const Tree* r = t.right.get();
    while (r && (r->node.op == SCONV || r->node.op == PCONV)) r = r->left.get();
    const Symbol* param = symbol_of(ctx, r);
    // The level test tells the two symbols of one name apart: the parameter is at level 1 and its
    // working copy at level 2.
    if (!local || !param || local->level != 2 || param->level != 1 || local->rec.name != param->rec.name)
        return nullptr;
    return t.left.get();
}

// Several copies are joined under PCOMMA in one statement, while a single copy is a bare ASG.
bool is_param_copy_stmt(const Context& ctx, const Stmt& s) {
    return s.tree && (s.tree->node.op == PCOMMA || copied_local(ctx, *s.tree));
}

// Both trees are owned here until they are moved into an ASG node or handed to free_tree.
struct Assignment {
    TreePtr target;
    TreePtr value;
};

// Pairs each argument with the parameter copy in its place.
bool match_arguments(Context& ctx, const Tree& copies, const Tree& args, std::vector<Assignment>& out) {
    std::vector<std::pair<const Tree*, const Tree*>> stack{{&copies, &args}};
    while (!stack.empty()) {
        auto [c, a] = stack.back();
        stack.pop_back();
        if (!c || !a) return false;
        if (a->node.op == COMMA) {
            if (c->node.op != PCOMMA || !c->right || !a->right || !c->left || !a->left ||
                c->right->node.type != a->right->node.type)
                return false;
            stack.push_back({c->right.get(), a->right.get()});
            // The left side is pushed last and so popped first, which lists the assignments from
            // left to right.
            stack.push_back({c->left.get(), a->left.get()});
            continue;
        }
        const Tree* local = copied_local(ctx, *c);
        if (!local) return false;
        // Work is done on a copy because the call must stay intact if a later argument fails to
        // match.
        TreePtr v = copy_tree(*a);
        if (v->node.op == ACONV) v->node.op = (v->node.type & 0x30) == 0x10 ? PCONV : SCONV;
        v = simplify(std::move(v));
        if (v->node.type != local->node.type) {
            free_tree(std::move(v));
            return false;
        }
        out.push_back(Assignment{copy_tree(*local), std::move(v)});
    }
    return true;
}

// Orders assignments made all at once so that none overwrites a variable a
// later one still reads; a cycle is broken by a temporary ('T') that takes
// one right side first.
void sequence_parallel(Context& ctx, std::vector<Assignment>& list) {
    std::vector<Assignment> first, last;
    auto may_go_first = [&](std::size_t i) {
        // Moving i to the front is harmless when no other pending value reads its target. Its own
        // value may do so, as in n = n - 1.
        for (std::size_t j = 0; j < list.size(); ++j)
            if (j != i && names_var(list[j].value.get(), list[i].target->node.value)) return false;
        return true;
    };
    auto may_go_last = [&](std::size_t i) {
        // Moving i to the end is harmless when its value reads no other pending target.
        for (std::size_t j = 0; j < list.size(); ++j)
            if (j != i && names_var(list[i].value.get(), list[j].target->node.value)) return false;
        return true;
    };
    auto extract = [&](auto pred, std::vector<Assignment>& into) {
        for (std::size_t i = list.size(); i-- > 0;) {
            if (list.size() <= 1) return;
            if (pred(i)) {
                into.push_back(std::move(list[i]));
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                // Each removal can free others, so the scan restarts from the end of the list. One
                // remaining assignment has no conflict and ends it.
                i = list.size();
            }
        }
    };
    extract(may_go_last, last);
    while (list.size() > 1) {
        extract(may_go_first, first);
        extract(may_go_last, last);
        if (list.size() > 1) {
            // Only cycles get here. For the swap a = b, b = a, the last one is split: T = a goes
            // to first and b = T stays. Then a = b may go first, giving T = a, a = b, b = T.
            Assignment& a = list.back();
            const Symbol& local = ctx.symbols[a.target->node.value - 1];
            std::uint16_t type = a.target->node.type;
            Symbol& t = new_temp(ctx, 'T', local.rec.stype, local.rec.size);
            first.push_back(Assignment{make_name(t, type), std::move(a.value)});
            a.value = make_name(t, type);
        }
    }
    for (auto& a : list) first.push_back(std::move(a));
    // Whatever was taken for last earliest has to run latest, since those taken after it may still
    // read its target; hence the reverse order.
    for (auto it = last.rbegin(); it != last.rend(); ++it) first.push_back(std::move(*it));
    list = std::move(first);
}

Stmt comment_stmt(const std::string& text, std::uint16_t line, std::uint16_t rline) {
    Stmt c;
    c.tree = make_node(ASM, 0);
    c.kind = kComment;
    c.text = text;
    c.line = line;
    c.rline = rline;
    return c;
}

void free_assignments(std::vector<Assignment>& list) {
    for (auto& a : list) {
        free_tree(std::move(a.target));
        free_tree(std::move(a.value));
    }
    list.clear();
}

}  // namespace

void remove_tail_recursion(Context& ctx, FlowGraph& g) {
    if (ctx.opt.level < 2 || !g.entry || !ctx.fn.symbol || takes_local_address(ctx, g)) return;
    std::uint32_t self = ctx.fn.symbol->id;
    // The self-call a block ends with, and where it stands.
    auto candidate = [&](Block& b, std::size_t& at) -> Tree* {
        // Accepts a return of the call itself, or the call as a statement directly before a
        // URETURN or BRANCH, in a block that leads nowhere but the exit. The callee must be named
        // directly. The index in at has meaning only when the result is not null.
        if (b.stmts.empty() || !b.stmts.back().tree) return nullptr;
        if (!(b.succs.empty() || (b.succs.size() == 1 && b.succs[0] == g.exit))) return nullptr;
        Tree* last = b.stmts.back().tree.get();
        Tree* call = nullptr;
        if (last->node.op == RETURN) {
            call = last->right.get();
            at = b.stmts.size() - 1;
        } else if ((last->node.op == URETURN || last->node.op == BRANCH) && b.stmts.size() >= 2) {
            at = b.stmts.size() - 2;
            call = b.stmts[at].tree.get();
        }
        if (!call || (call->node.op != CALL && call->node.op != UCALL) || !call->left ||
            call->left->node.op != UAND || !call->left->left ||
            call->left->left->node.op != NAME || call->left->left->node.value != self)
            return nullptr;
        return call;
    };
    bool any = false;
    for (auto& bp : g.layout) {
        std::size_t at = 0;
        if (candidate(*bp, at)) any = true;
    }
    if (!any) return;
    // The way back in: behind the parameter copies made on entry.
    Block* reentry = g.entry;
    Block* entry = g.entry;
    bool copies = !entry->stmts.empty() && is_param_copy_stmt(ctx, entry->stmts.front());
    if (copies) {
        if (entry->stmts.size() >= 2 && entry->stmts[1].tree && entry->stmts[1].tree->node.op == BRANCH &&
            entry->stmts.size() == 2) {
            // The entry already holds nothing but the copies and a branch, so the branch target
            // serves as the way back in.
            reentry = label_target(g, static_cast<int>(entry->stmts[1].tree->left->node.value));
        } else {
            // Otherwise everything behind the copies moves to a new block placed second in the
            // layout, which relies on the entry being first. Jumping to the entry itself would run
            // the copies again and overwrite the new values with the original parameters.
            auto split = std::make_unique<Block>();
            Block* nb = split.get();
            for (std::size_t i = 1; i < entry->stmts.size(); ++i) nb->stmts.push_back(std::move(entry->stmts[i]));
            std::uint16_t line = entry->stmts[0].line, rline = entry->stmts[0].rline;
            entry->stmts.resize(1);
            g.layout.insert(g.layout.begin() + 1, std::move(split));
            entry->stmts.push_back(make_branch_stmt(first_label(ctx, g, *nb), line, rline));
            reentry = nb;
            link_blocks(ctx, g);
        }
    }
    if (!reentry) return;
    // Stays valid during the loop below: the entry now consists of the copies and a branch, so it
    // is never a candidate and its trees are not freed.
    const Tree* copies_root = copies ? entry->stmts.front().tree.get() : nullptr;
    auto names = [&ctx](const Node& n) { return name_of(ctx, n); };
    bool changed = false;
    for (auto& bp : g.layout) {
        Block& b = *bp;
        std::size_t at = 0;
        Tree* call = candidate(b, at);
        if (!call) continue;
        std::vector<Assignment> list;
        if (call->right) {
            if (!copies_root || !match_arguments(ctx, *copies_root, *call->right, list)) {
                free_assignments(list);
                continue;
            }
            sequence_parallel(ctx, list);
        }
        Stmt& s = b.stmts[at];
        std::uint16_t line = s.line, rline = s.rline;
        bool was_return = s.tree->node.op == RETURN;
        // The replacement is built apart from the block, since s and call still point into the old
        // statements.
        std::vector<Stmt> tail;
        if (ctx.opt.comments) {
            std::string text = was_return ? stmt_comment_line(*s.tree, rline, names)
                                          : stmt_comment_line(*call, rline, names) + "  return;";
            tail.push_back(comment_stmt(text, line, rline));
        }
        ctx.debug("\n  ===> Tail recursive self-call removed at line " + std::to_string(rline) + ": " +
                  tree2infix(*call, names) + "\n\n");
        for (Assignment& a : list) {
            // An argument that passes the parameter on unchanged assigns nothing.
            if (a.value->node.op == NAME && a.value->node.value == a.target->node.value &&
                !a.value->left && !a.value->right) {
                free_tree(std::move(a.target));
                free_tree(std::move(a.value));
                continue;
            }
            // The local is given a new value: it is constant no more.
            Symbol& local = ctx.symbols[a.target->node.value - 1];
            local.rec.squal &= (local.rec.stype >> 4) != 0 ? ~0x10u : ~0x1u;
            a.target->node.qual &= static_cast<std::uint8_t>(~Q_CONST);
            std::uint16_t type = a.target->node.type;
            Stmt as;
            as.tree = make_node(ASG, type, std::move(a.target), std::move(a.value));
            as.line = line;
            as.rline = rline;
            tail.push_back(std::move(as));
        }
        tail.push_back(comment_stmt("***\t; tail recursive call occurs here", line, rline));
        tail.push_back(make_branch_stmt(first_label(ctx, g, *reentry), line, rline));
        // Frees the return alone, or the call and the statement after it. This must come after the
        // texts above, which are printed from these trees.
        for (std::size_t i = at; i < b.stmts.size(); ++i) free_tree(std::move(b.stmts[i].tree));
        b.stmts.resize(at);
        for (Stmt& t : tail) b.stmts.push_back(std::move(t));
        changed = true;
    }
    // The rewritten blocks now branch to the reentry block instead of leaving the function, so the
    // edges are rebuilt once for all of them.
    if (changed) link_blocks(ctx, g);
}

}  // namespace kv::refine
