// `annotate_cfg`: loop pre-headers, triples, the local sets of each block
// (occurrences, anticipable, available, altered, induction variables,
// assertions) and the global equations (partial availability,
// availability, anticipability), swept in dfn order.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <queue>
#include <unordered_map>

#include "optimize/cfgedit.hpp"
#include "optimize/dataflow.hpp"
#include "optimize/fold.hpp"
#include "optimize/functions.hpp"
#include "optimize/ops.hpp"
#include "optimize/printer.hpp"
#include "optimize/relations.hpp"
#include "optimize/temps.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// Rewrites in place each label reference of t whose value is listed in from, so the jump that ends
// a block can be pointed elsewhere without rebuilding its tree. References to other labels stay as
// they are.
void retarget(Tree* t, const std::vector<int>& from, int to) {
    std::vector<Tree*> refs;
    collect_labelrefs(t, refs);
    for (Tree* r : refs)
        if (std::find(from.begin(), from.end(), static_cast<int>(r->node.value)) != from.end())
            r->node.value = static_cast<std::uint32_t>(to);
}

// The null at index 0 makes a block's position equal to its dfn, which the set vectors rely on
// when they are indexed by p->dfn. Loops over the result therefore start at 1, and the result is
// only good while the next chain runs in dfn order.
std::vector<Block*> chain_of(FlowGraph& g) {
    std::vector<Block*> v{nullptr};
    for (Block* b = g.entry; b; b = b->next) v.push_back(b);
    return v;
}

}  // namespace

// Copies t, then walks original and copy in step and enters each copied node under the triple
// number of its original. Nodes without a triple (negative depnum) stay unnumbered in the copy
// too.
TreePtr numbered_copy(Dataflow& df, const Tree& t) {
    TreePtr out = copy_tree(t);
    std::vector<std::pair<const Tree*, const Tree*>> stack{{&t, out.get()}};
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        if (!from || !to) continue;
        int i = df.depnum(from);
        if (i >= 0) df.num.put(to, i);
        stack.push_back({from->left.get(), to->left.get()});
        stack.push_back({from->right.get(), to->right.get()});
    }
    return out;
}

// Replaces each kIdentity wrapper by the expression under it, anywhere in the tree. The stack
// holds the owning slots rather than the nodes, so a replacement lands in the parent, or in t
// itself for the root.
void strip_identity(Dataflow& df, TreePtr& t) {
    std::vector<TreePtr*> stack{&t};
    while (!stack.empty()) {
        TreePtr* slot = stack.back();
        stack.pop_back();
        while (*slot && (*slot)->node.op == kIdentity && (*slot)->left) {
            int i = df.depnum(slot->get());
            TreePtr inner = std::move((*slot)->left);
            // The number map is keyed by node address, so the wrapper's entry has to go before the
            // assignment to the slot destroys the wrapper. The wrapper's number, if it has one,
            // replaces whatever number the inner expression had; with nested wrappers the
            // outermost numbered one wins.
            df.num.erase(slot->get());
            if (i >= 0) df.num.put(inner.get(), i);
            *slot = std::move(inner);
        }
        if (!*slot) continue;
        stack.push_back(&(*slot)->left);
        stack.push_back(&(*slot)->right);
    }
}

// Gives a loop header a block of its own in front when its forward entries do not already come
// through one block that goes nowhere else. Changes labels, statements and layout first and lets
// link_blocks derive the edges at the end, so preds and dfn stay those of the old graph throughout
// the loop over the headers.
void insert_preheaders(Context& ctx, FlowGraph& g) {
    std::vector<Block*> chain = chain_of(g);
    std::vector<Block*> headers;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        Block* b = chain[i];
        // A predecessor with a dfn not below the block's own, the block itself included, is a back
        // edge. One forward predecessor with a single successor gives 1 and can serve as the
        // pre-header itself; one that branches gives 42, which passes the threshold of 2 alone,
        // because code placed there would also run on its other path.
        int forward = 0, back = 0;
        for (Block* p : b->preds) {
            if (p->dfn < b->dfn) {
                forward += p->succs.size() > 1 ? 42 : 1;
            } else {
                ++back;
            }
        }
        // An entry block that is looped back to qualifies with no forward predecessor at all,
        // since entering the function is no edge in preds.
        if (back > 0 && (forward >= 2 || b == g.entry)) headers.push_back(b);
    }
    if (headers.empty()) return;
    // Each pre-header goes right after its block in the layout, all in one
    // pass at the end.
    std::unordered_map<const Block*, std::unique_ptr<Block>> after;
    for (Block* b : headers) {
        char line[96];
        std::snprintf(line, sizeof line, "\t\t Block needs a pre-header: DFN=%d, UON=%d\n", b->dfn, b->uon);
        if (ctx.opt.debug >= 1) ctx.debug(line);
        // The old block becomes the pre-header and the new block h takes over the body. Forward
        // jumps name the old labels, so they reach the pre-header untouched, and only the back
        // edges need the new label.
        auto owned = std::make_unique<Block>();
        Block* h = owned.get();
        int label = ++ctx.fn.next_label;
        h->labels.push_back(label);
        g.label_block[label] = h;
        h->stmts = std::move(b->stmts);
        b->stmts.clear();
        h->uon = b->uon;
        b->uon = -2;
        h->loop_flags = b->loop_flags & 1;
        h->twin_varying = std::move(b->twin_varying);
        b->loop_flags &= ~1;
        // Back edges (and the block's own) now enter the body.
        if (!h->stmts.empty()) retarget(h->stmts.back().tree.get(), b->labels, label);
        // The block's own back edge is excluded here because its jump has already moved into h
        // together with the statements.
        for (Block* p : b->preds)
            if (p != b && p->dfn >= b->dfn && !p->stmts.empty()) retarget(p->stmts.back().tree.get(), b->labels, label);
        Stmt br;
        br.tree = make_node(BRANCH, T_INT, make_node(LABELREF, T_INT));
        br.tree->left->node.value = static_cast<std::uint32_t>(label);
        // The jump borrows the position of the first body statement; an empty body leaves the
        // default position of a Stmt.
        if (!h->stmts.empty()) {
            br.line = h->stmts.front().line;
            br.rline = h->stmts.front().rline;
        }
        b->stmts.push_back(std::move(br));
        after.emplace(b, std::move(owned));
    }
    std::vector<std::unique_ptr<Block>> layout;
    layout.reserve(g.layout.size() + after.size());
    for (auto& x : g.layout) {
        // The lookup must come before the move, which leaves x null.
        auto it = after.find(x.get());
        layout.push_back(std::move(x));
        if (it != after.end()) layout.push_back(std::move(it->second));
    }
    g.layout = std::move(layout);
    link_blocks(ctx, g);
}

namespace {

// An operator counts as a relation when negate_rel knows an opposite for it.
bool is_relation(std::uint8_t op) { return negate_rel(op) != ILLOP; }

// An initialised array (ARASG) is stored whole where its declaration
// stands, on every pass through it.
bool is_assign_op(std::uint8_t op) {
    return is_opassign(op) || op == ASG || op == PLUSPLUS || op == MINMIN || op == STASG || op == ARASG;
}

bool is_call(std::uint8_t op) {
    return op == CALL || op == UCALL || op == STCALL || op == USTCALL || op == XCALL || op == UXCALL || op == ICALL;
}

// Tells the calls that carry an argument tree from those that do not. XCALL has no callee subtree
// and keeps its arguments on the left, while CALL and STCALL keep the callee on the left and the
// arguments on the right. ICALL reports none, so its left operand is treated like a callee.
bool has_args(const Tree& n) {
    switch (n.node.op) {
        case CALL: case STCALL: return n.right != nullptr;
        case XCALL: return n.left != nullptr;
        default: return false;
    }
}

const Tree* args_of(const Tree& n) { return n.node.op == XCALL ? n.left.get() : (n.node.op == CALL || n.node.op == STCALL ? n.right.get() : nullptr); }
const Tree* callee_of(const Tree& n) { return n.node.op == XCALL || n.node.op == UXCALL ? nullptr : n.left.get(); }

// The qualifier may sit on the node or only in the declaration of the named symbol, so both are
// looked at.
bool volatile_node(const Dataflow& df, const Tree& t) {
    if (t.node.qual & Q_VOLATILE) return true;
    if (t.node.op == NAME) {
        Symbol* s = df.symbol(&t);
        if (s && (node_qualifier(s->rec.stype, s->rec.squal) & Q_VOLATILE)) return true;
    }
    return false;
}

// A store or call the sets cannot follow: every triple may change.
void kill_everything(Dataflow& df, TripleSet& kill) {
    kill.fill();
    kill.trim(df.n);
}

// Scans one block twice through the same altered set. In the forward pass ant() sees what earlier
// statements changed, so a triple that is still unaltered is anticipable at the block's entry. In
// the backward pass av() sees what later statements changed, so a triple still unaltered is
// available at the exit. The set is a reference into df.ALTERED, which must not be resized while
// the scan lives; clearing that element between the passes resets the scan.
struct LocalScan {
    Dataflow& df;
    int d;
    TripleSet& altered;
    // Variables stepped by something other than an integer constant, that is by a const name.
    // Strength reduction restricts the use of these under a multiplication.
    TripleSet iv_varstep;
    bool saw_call = false;
    // Inside operands evaluated on some paths only (&&, ||, ?:): stores and
    // calls still count, nothing becomes anticipable or available.
    int cond = 0;

    LocalScan(Dataflow& f, int dfn) : df(f), d(dfn), altered(f.ALTERED[static_cast<std::size_t>(dfn)]), iv_varstep(f.n) {}

    int tr(const Tree* t) const { return df.depnum(t); }

    // The statement being scanned: only a statement's own increment is an
    // induction step.
    const Tree* top = nullptr;

    // Whether a statement steps a variable: v = v +- step, and the same as
    // v++, v--, v += step, v -= step.
    bool induction_form(const Tree& n) const { return &n == top && induction_step(df, n) != nullptr; }

    // A member of a structure read by name changes with the structure:
    // a store or call that changes the structure's name changes the
    // members read below it from then on.
    void close_members() {
        // Each pair leads from a member straight to the outermost name, so for s.a.b one pass is
        // enough and the order of the pairs does not matter.
        for (const auto& [member, base] : df.member_bases)
            if (altered.test(base)) altered.set(member);
    }
    void scan_call_kills(const Tree& n) {
        call_kills(df, n, altered);
        close_members();
    }
    void scan_store_kills(const Tree& target) {
        store_kills(df, target, altered);
        close_members();
    }

    void mem_kills(const Tree& n) {
        // MEMCPY: the destination is not followed; every addressed and
        // indirect object may change.
        (void)n;
        kill_everything(df, altered);
    }

    // --- forward: ANTLOC and OCCURS ---
    bool finish_ant(const Tree& n) {
        // A triple is exposed at the entry only if nothing earlier in the block altered it and it
        // is evaluated on each path through the statement. The result tells the parent operator
        // whether it may be anticipable in turn.
        int t = tr(&n);
        if (t < 0 || altered.test(t) || cond) return false;
        df.ANTLOC[static_cast<std::size_t>(d)].set(t);
        return true;
    }

    // Every triple of a test but those of the part it compares.
    void remove_above_tested(const Tree& test, TripleSet& set) {
        // The walk stops at the compared part without touching it, so that part and its operands
        // keep their bits.
        const Tree* stop = tested_value(test);
        std::vector<const Tree*> stack{&test};
        while (!stack.empty()) {
            const Tree* x = stack.back();
            stack.pop_back();
            if (!x || x == stop) continue;
            set.reset(tr(x));
            stack.push_back(x->left.get());
            stack.push_back(x->right.get());
        }
    }

    // Records the occurrences and the anticipable triples of n in evaluation order, and returns
    // whether n itself is anticipable, which an enclosing operator needs from all its operands.
    // With lvalue set, n is only located and not read: a plain name then leaves no occurrence and
    // cannot fail.
    bool ant(const Tree* n, bool lvalue) {
        if (!n) return true;
        TripleSet& ANT = df.ANTLOC[static_cast<std::size_t>(d)];
        int t = tr(n);
        // Occurrence is independent of altered: an expression computed after a store to its
        // operand still occurs in the block although it is not anticipable.
        if (!lvalue && t >= 0 && !cond) df.OCCURS[static_cast<std::size_t>(d)].set(t);
        std::uint8_t op = n->node.op;
        if (op == NAME) {
            if (volatile_node(df, *n)) altered.unite(df.ASSERTS);
            return lvalue ? true : finish_ant(*n);
        }
        if (op == SCON || op == ICON || op == FCON) {
            // No test against altered is made, as a store cannot change a constant.
            if (t >= 0 && !cond) ANT.set(t);
            return !cond;
        }
        if (op == UMULT || op == STREF || op == STDOT) {
            if (n->node.qual & Q_VOLATILE) altered.unite(df.ASSERTS);
            // As an object (of a member, of &) it is found through its
            // address, and is no more certain than the address.
            if (lvalue) return ant(n->left.get(), op == STDOT);
            // For s.f the operand s is an object to be located, so the name s itself is not
            // recorded as read. For p->f and *p the operand is an address whose value is read, so
            // p must be anticipable as well.
            bool ok = ant(n->left.get(), op == STDOT);
            return ok && finish_ant(*n);
        }
        if (op == UAND) {
            // Taking an address does not read the object. A store to x leaves &x anticipable,
            // which is why altered is not consulted here.
            bool ok = ant(n->left.get(), true);
            if (ok && t >= 0 && !cond) ANT.set(t);
            return ok && !cond;
        }
        if (is_call(op)) {
            const Tree* callee = callee_of(*n);
            const Tree* args = args_of(*n);
            // A direct call with arguments names its function as the address of a NAME; that
            // operand is skipped and recorded nowhere. Any other callee is an expression that is
            // evaluated and must be anticipable like an argument.
            bool c_ok = !callee || (args && callee->node.op == UAND && callee->left && callee->left->node.op == NAME) ? true : ant(callee, false);
            bool a_ok;
            if (!args) a_ok = true;
            else if (args->node.op == ACONV && tr(args) < 0) a_ok = ant(args->left.get(), false);
            else a_ok = ant(args, false);
            // Operands are evaluated before the call takes effect, so they are scanned first and
            // the kills of the call only hit what follows.
            scan_call_kills(*n);
            saw_call = true;
            if (t >= 0 && c_ok && a_ok && !cond) {
                ANT.set(t);
                return true;
            }
            return false;
        }
        if (op == NASSERT) {
            const Tree* test = test_of(*n);
            bool ok = ant(test, false);
            // The asserted relation is kept as a fact in ASANTLOC, and its triple is withdrawn
            // from ANTLOC again, so the assertion does not count as a computation of the test. An
            // ASSERT below is treated as an expression with a triple of its own.
            if (ok && !cond && test && tr(test) >= 0) {
                add_relation_facts(df, *test, true, df.ASANTLOC[static_cast<std::size_t>(d)]);
                ANT.reset(tr(test));
            }
            return false;
        }
        if (op == ASSERT) {
            bool ok = ant(test_of(*n), false);
            return ok && finish_ant(*n);
        }
        if (op == MEMCPY) {
            ant(n->left.get(), false);
            ant(n->right.get(), false);
            mem_kills(*n);
            return false;
        }
        if (op == IF) {
            const Tree* test = n->left.get();
            ant(test, false);
            // A relation or logical operator directly under IF steers the jump and yields no value
            // to reuse. Its triple and those between it and the compared part are withdrawn, while
            // the compared part stays anticipable.
            if (test && tr(test) >= 0 && (is_relation(test->node.op) || test->node.op == ANDAND || test->node.op == OROR || test->node.op == EXCLAIM)) {
                ANT.reset(tr(test));
                remove_above_tested(*test, ANT);
            }
            return false;
        }
        if (is_assign_op(op)) {
            const Tree* target = n->left.get();
            const Tree* e = n->right.get();
            // Marks the variable as stepped when the whole statement is an unconditional step.
            // This is provisional: the backward pass withdraws the mark if it finds a store to the
            // variable that is no step.
            if (!cond && target && target->node.op == NAME && tr(target) >= 0 && induction_form(*n)) {
                same_name_triples(df, *target, df.IV[static_cast<std::size_t>(d)]);
                if (induction_step(df, *n)->node.op != ICON) same_name_triples(df, *target, iv_varstep);
            }
            // Operands of a store to a stepped variable are not scanned, so in i = i + 1 the i + 1
            // does not become an anticipable expression. The kill still has to be recorded for the
            // statements that follow.
            if (target && target->node.op == NAME && df.IV[static_cast<std::size_t>(d)].test(tr(target))) {
                scan_store_kills(*target);
                return false;
            }
            // The value and the address of the target are evaluated before the store, so the kills
            // come last: in x = x + y with x no induction variable, x + y is still anticipable
            // although the statement alters it. The step of ++ and -- is not scanned as an
            // expression.
            if (op != PLUSPLUS && op != MINMIN) ant(e, false);
            ant(target, true);
            if (target) scan_store_kills(*target);
            else kill_everything(df, altered);
            return false;
        }
        if (op == QUEST || op == ANDAND || op == OROR) {
            ant(n->left.get(), false);
            // The left operand is evaluated on each path, the right one only on some. A counter
            // rather than a flag keeps the state right when such operators nest.
            ++cond;
            ant(n->right.get(), false);
            --cond;
            return false;
        }
        if (t >= 0) {
            // Both operands are scanned into variables first; joining the two calls with && would
            // skip the right operand, and its kills, whenever the left one fails.
            bool l = ant(n->left.get(), false);
            bool r = ant(n->right.get(), false);
            if (l && r && !cond) {
                ANT.set(t);
                return true;
            }
            return false;
        }
        ant(n->left.get(), false);
        ant(n->right.get(), false);
        return false;
    }

    // --- the side effects nested inside a statement ---
    void kill_scan(const Tree* n, bool nested) {
        int guard = 0;
        while (n && guard++ < 100000) {
            std::uint8_t op = n->node.op;
            if (is_assign_op(op)) {
                kill_scan(n->left.get(), true);
                if (op != PLUSPLUS && op != MINMIN) kill_scan(n->right.get(), nested);
                if (nested) {
                    if (n->left) scan_store_kills(*n->left);
                    else kill_everything(df, altered);
                }
                return;
            }
            // Only the left operand of these is followed, and the nested state carries over
            // unchanged.
            if (op == SWITCH || op == STDOT || op == STREF || op == IF) {
                n = n->left.get();
                continue;
            }
            if (is_call(op)) {
                const Tree* callee = callee_of(*n);
                if (has_args(*n)) {
                    kill_scan(callee, true);
                    kill_scan(args_of(*n), nested);
                } else {
                    kill_scan(callee, nested);
                }
                if (nested) scan_call_kills(*n);
                return;
            }
            if (op == MEMCPY) {
                kill_scan(n->left.get(), nested);
                kill_scan(n->right.get(), nested);
                if (nested) mem_kills(*n);
                return;
            }
            const Tree* r = n->right.get();
            // With a constant on the right there is nothing beside the left operand that its
            // effects could disturb, so the walk goes down the left with the state it has.
            // Otherwise the left is scanned as nested and the walk goes on to the right.
            if (r && r->node.op != ICON && r->node.op != FCON && r->node.op != SCON) {
                kill_scan(n->left.get(), true);
                n = r;
            } else {
                n = n->left.get();
            }
        }
    }

    // --- backward: AVLOC ---
    bool finish_av(const Tree& n) {
        int t = tr(&n);
        if (t < 0 || altered.test(t) || cond) return false;
        df.AVLOC[static_cast<std::size_t>(d)].set(t);
        return true;
    }

    // Tells whether evaluating n again at the end of the block would give the same value, judged
    // by what altered holds at the moment of the call. Used before a relation is recorded as a
    // fact. Under & the object itself is not read, so its being altered does not count; a node
    // without a triple cannot be judged and fails.
    bool unaltered(const Tree* n, bool address) const {
        if (!n) return true;
        int t = tr(n);
        if (t < 0) return false;
        std::uint8_t op = n->node.op;
        if (!address && (op == NAME || op == UMULT || op == STREF || op == STDOT) && altered.test(t)) return false;
        if (op == UAND) return unaltered(n->left.get(), true);
        if (op == NAME) return true;
        return unaltered(n->left.get(), false) && unaltered(n->right.get(), false);
    }

    // Mirror image of ant(): kills are entered before the operands are visited, and the right
    // operand comes before the left. It returns whether n is still available at the end of the
    // block. kill_scan() must have run on the statement first.
    bool av(const Tree* n, bool lvalue) {
        if (!n) return true;
        TripleSet& AV = df.AVLOC[static_cast<std::size_t>(d)];
        int t = tr(n);
        std::uint8_t op = n->node.op;
        if (op == NAME) {
            if (volatile_node(df, *n)) altered.unite(df.ASSERTS);
            return lvalue ? true : finish_av(*n);
        }
        if (op == SCON || op == ICON || op == FCON) {
            if (t >= 0 && !cond) AV.set(t);
            return !cond;
        }
        if (op == UMULT || op == STREF || op == STDOT) {
            if (n->node.qual & Q_VOLATILE) altered.unite(df.ASSERTS);
            // As an object (of a member, of &) it is found through its
            // address, and is no more certain than the address.
            if (lvalue) return av(n->left.get(), op == STDOT);
            bool ok = av(n->left.get(), op == STDOT);
            return ok && finish_av(*n);
        }
        if (op == UAND) {
            bool ok = av(n->left.get(), true);
            if (ok && t >= 0 && !cond) AV.set(t);
            return ok && !cond;
        }
        if (is_call(op)) {
            // Going backward, the call's effects lie after the evaluation of its operands, so they
            // are entered first. A value loaded for an argument and changed by the call is then
            // not available at the exit.
            scan_call_kills(*n);
            saw_call = true;
            const Tree* callee = callee_of(*n);
            const Tree* args = args_of(*n);
            bool a_ok;
            if (!args) a_ok = true;
            else if (args->node.op == ACONV && tr(args) < 0) a_ok = av(args->left.get(), false);
            else a_ok = av(args, false);
            bool c_ok = !callee || (args && callee->node.op == UAND && callee->left && callee->left->node.op == NAME) ? true : av(callee, false);
            // Unlike in ant(), the triple is tested after the call's own kills, so a call that
            // alters what its result depends on does not leave that result available.
            if (t >= 0 && c_ok && a_ok && !altered.test(t) && !cond) {
                AV.set(t);
                return true;
            }
            return false;
        }
        if (op == NASSERT || op == ASSERT) {
            const Tree* test = test_of(*n);
            bool ok = av(test, false);
            if (ok && !cond && test && tr(test) >= 0)
                add_relation_facts(df, *test, true, df.ASAVLOC[static_cast<std::size_t>(d)]);
            if (op == ASSERT) {
                if (ok && t >= 0 && !altered.test(t) && !cond) {
                    AV.set(t);
                    return true;
                }
                return false;
            }
            // The test of an NASSERT serves only as a fact, so it is not left behind as an
            // available value.
            if (test) AV.reset(tr(test));
            return false;
        }
        if (op == MEMCPY) {
            mem_kills(*n);
            av(n->right.get(), false);
            av(n->left.get(), false);
            return false;
        }
        if (op == IF) {
            const Tree* test = n->left.get();
            av(test, false);
            if (test && tr(test) >= 0 && (is_relation(test->node.op) || test->node.op == ANDAND || test->node.op == OROR || test->node.op == EXCLAIM)) {
                AV.reset(tr(test));
                remove_above_tested(*test, AV);
            }
            return false;
        }
        if (is_assign_op(op)) {
            const Tree* target = n->left.get();
            const Tree* e = n->right.get();
            TripleSet& IVd = df.IV[static_cast<std::size_t>(d)];
            // A variable stays an induction variable only if each store to it in the block is a
            // step. With i = i + 1 and i = 0 in the same block, reaching i = 0 takes it out of IV.
            if (target && target->node.op == NAME && IVd.test(tr(target)) && !induction_form(*n))
                same_name_triples(df, *target, IVd, false);
            // After an assignment the target holds the assigned value, so the target counts as
            // available as if it had just been read. The types must be equal, since a conversion
            // on storing could change the value, and the operators that store a structure or an
            // array are left out.
            if (target && tr(target) >= 0 && e && target->node.type == e->node.type && op != PLUSPLUS && op != MINMIN &&
                op != STASG && op != ARASG) {
                bool simple = target->node.op == NAME;
                // For *p = e the pointer must be a name whose address is not taken; otherwise the
                // store could change p itself and *p would then mean another object.
                if ((target->node.op == UMULT || target->node.op == STREF) && target->left && target->left->node.op == NAME) {
                    Symbol* s = df.symbol(target->left.get());
                    simple = s && !(s->id < df.addressed.size() && df.addressed[s->id]);
                }
                if (simple && !volatile_node(df, *target)) av(target, false);
            }
            // Has to be asked before the store's own kills are entered, since those alter the
            // target. Here it tells only whether something later in the block changes the target
            // again.
            bool t_unaltered = op == ASG && unaltered(target, false);
            if (target) scan_store_kills(*target);
            else kill_everything(df, altered);
            if (target && target->node.op == NAME && IVd.test(tr(target))) return false;
            if (op != PLUSPLUS && op != MINMIN) av(e, false);
            av(target, true);
            // This test comes after the store's kills on purpose. For x = x + 1 the right side now
            // counts as altered, so the false fact that x equals x + 1 is not recorded; for x = y
            // it is recorded if neither side changes later.
            if (op == ASG && !cond && t_unaltered && unaltered(e, false) && !volatile_node(df, *target))
                add_relation_facts(df, *n, true, df.ASAVLOC[static_cast<std::size_t>(d)]);
            return false;
        }
        if (op == QUEST || op == ANDAND || op == OROR) {
            // Backward order puts the conditional right operand first, before the left one that
            // decides about it.
            ++cond;
            av(n->right.get(), false);
            --cond;
            av(n->left.get(), false);
            return false;
        }
        if (t >= 0) {
            bool r = av(n->right.get(), false);
            bool l = av(n->left.get(), false);
            // Operand results alone are not enough here: the triple itself may have been altered
            // directly, for instance by kill_everything.
            if (l && r && !altered.test(t) && !cond) {
                AV.set(t);
                return true;
            }
            return false;
        }
        av(n->right.get(), false);
        av(n->left.get(), false);
        return false;
    }
};

void count_sweeps(Dataflow& df, int sweeps) { df.largest_sweeps = std::max(df.largest_sweeps, sweeps); }

void alloc_sets(Dataflow& df, std::vector<TripleSet>& v) { v.assign(df.blocks.size(), TripleSet(df.n)); }

}  // namespace

namespace {

// What close_altered needs of each triple, found once: its kind and the
// triples of its operands (-2 for no operand, -1 for one without a triple).
enum : std::uint8_t { CL_KEEP, CL_LEFT, CL_CALL, CL_BOTH };

// Rebuilds the closure tables from df.table and drops the remembered closures, which depend on
// them. It must run again whenever the triples change, and before a LocalScan, whose member kills
// read member_bases.
void prepare_closure(Dataflow& df) {
    df.closures.clear();
    df.close_kind.assign(static_cast<std::size_t>(df.n), CL_KEEP);
    df.member_bases.clear();
    df.close_l.assign(static_cast<std::size_t>(df.n), -2);
    df.close_r.assign(static_cast<std::size_t>(df.n), -2);
    for (int i = 0; i < df.n; ++i) {
        const Tree* t = df.table[static_cast<std::size_t>(i)];
        std::size_t k = static_cast<std::size_t>(i);
        if (t->left) df.close_l[k] = df.depnum(t->left.get());
        if (t->right) df.close_r[k] = df.depnum(t->right.get());
        std::uint8_t op = t->node.op;
        if (op == NAME || op == ICON || op == FCON || op == SCON) continue;
        if (op == UAND) {
            // The address of a name, or of a member inside a named structure such as &s.a.b, is
            // fixed and stays CL_KEEP. An address reached through a pointer, as in &p->f, changes
            // with the pointer and follows its left operand.
            const Tree* x = t->left.get();
            while (x && x->node.op == STDOT) x = x->left.get();
            if (!(x && x->node.op == NAME)) df.close_kind[k] = CL_LEFT;
        } else if (op == STDOT || op == STREF || op == UMULT) {
            df.close_kind[k] = CL_LEFT;
            if (op == STDOT) {
                const Tree* x = t->left.get();
                while (x && x->node.op == STDOT) x = x->left.get();
                // A member reached through a pointer has no base name and gets no pair; it follows
                // its operand in the closure instead.
                int base = x && x->node.op == NAME ? df.depnum(x) : -1;
                if (base >= 0) df.member_bases.emplace_back(i, base);
            }
        } else if (is_call(op)) {
            df.close_kind[k] = CL_CALL;
        } else {
            df.close_kind[k] = CL_BOTH;
        }
    }
    // close_users turns the operand links around: for each triple, the triples built directly on
    // it. Triples that are altered regardless of the set go to close_always, because no operand
    // would ever lead to them.
    df.close_users.assign(static_cast<std::size_t>(df.n), {});
    df.close_always.clear();
    for (int i = 0; i < df.n; ++i) {
        std::size_t k = static_cast<std::size_t>(i);
        int l = df.close_l[k], r = df.close_r[k];
        switch (df.close_kind[k]) {
            case CL_LEFT:
                if (l < 0) df.close_always.push_back(i);
                else df.close_users[static_cast<std::size_t>(l)].push_back(i);
                break;
            case CL_CALL:
                df.close_always.push_back(i);
                break;
            case CL_BOTH:
                // Only -1, an operand that exists but has no triple, makes the triple always
                // altered. A missing operand (-2) is ignored, so a unary operator depends on its
                // one operand alone.
                if (l == -1 || r == -1) {
                    df.close_always.push_back(i);
                    break;
                }
                if (l >= 0) df.close_users[static_cast<std::size_t>(l)].push_back(i);
                // For x + x both operands are the same triple, and one entry is enough.
                if (r >= 0 && r != l) df.close_users[static_cast<std::size_t>(r)].push_back(i);
                break;
            default:
                break;
        }
    }
}

}  // namespace

namespace {
// Closes a set over the operand links of all triples, unlike LocalScan::close_members, which only
// carries a structure's change to its members. Declared here because close_altered calls it ahead
// of its definition.
void close_members(Dataflow& df, TripleSet& a);
}  // namespace

// Extends a to the triples whose value depends on its members and removes the constant ones.
// Results are remembered, as blocks with equal local kills need the same closure. A remembered
// result also depends on CONSTANT and the close tables, so changing those requires
// prepare_closure.
void close_altered(Dataflow& df, TripleSet& a) {
    if (df.close_kind.size() != static_cast<std::size_t>(df.n)) prepare_closure(df);
    std::vector<std::pair<TripleSet, TripleSet>>& known = df.closures[a.hash()];
    // Different sets can share a hash, so the full set is compared before a remembered closure is
    // taken.
    for (const auto& [given, closed] : known)
        if (given == a) {
            a = closed;
            return;
        }
    // The original is saved first, since the closure is computed in place and the unclosed set is
    // the key.
    TripleSet given = a;
    close_members(df, a);
    known.emplace_back(std::move(given), a);
}

namespace {

void close_members(Dataflow& df, TripleSet& a) {
    // An operand without a triple, or with one in the set, alters the triple.
    auto in = [&](int x) { return x < 0 || a.test(x); };
    // One triple in ascending order: the operands below it are final, the
    // ones above it as the set held them. Whether it joined the set.
    auto visit = [&](int i) {
        std::size_t k = static_cast<std::size_t>(i);
        // Constants leave the set even if a kill put them there, and since this happens in
        // ascending order, triples built on them no longer see them as altered.
        if (df.CONSTANT.test(i)) {
            a.reset(i);
            return false;
        }
        bool on = false;
        switch (df.close_kind[k]) {
            case CL_LEFT:
                // A CL_LEFT triple lacking a left operand is treated like one whose operand has no
                // triple, that is as altered. For CL_BOTH a missing operand counts for nothing.
                on = in(df.close_l[k] == -2 ? -1 : df.close_l[k]);
                break;
            case CL_CALL:
                on = true;  // a pure call's arguments are followed by its triple's kill
                break;
            case CL_BOTH:
                on = (df.close_l[k] != -2 && in(df.close_l[k])) || (df.close_r[k] != -2 && in(df.close_r[k]));
                break;
            default:
                break;
        }
        if (!on || a.test(i)) return false;
        a.set(i);
        return true;
    };
    // Only the members, the triples over them and the ones always altered
    // can change: those are visited in ascending order, each triple that
    // joins bringing the triples over it. When they are many, every triple
    // is visited instead.
    std::vector<int> start(df.close_always);
    // With 1600 triples the limit is 101 starting points; beyond that one pass over all triples
    // replaces the queue. Both ways visit in ascending order and give the same set, so the limit
    // affects only the cost.
    std::size_t limit = static_cast<std::size_t>(df.n) / 16 + 1;
    bool many = start.size() > limit;
    a.each(df.n, [&](int x) {
        if (many) return;
        // A constant in the set must be visited itself to be taken out; the other members need no
        // visit, only the triples over them do.
        if (df.CONSTANT.test(x)) start.push_back(x);
        const std::vector<int>& up = df.close_users[static_cast<std::size_t>(x)];
        start.insert(start.end(), up.begin(), up.end());
        many = start.size() > limit;
    });
    if (many) {
        // Every triple, on the set's plain words.
        std::vector<std::uint64_t> bits = a.dense();
        const std::vector<std::uint64_t> constant = df.CONSTANT.dense();
        // Triple 70 is bit 6 of word 1. A negative number, an operand without a triple, counts as
        // altered, as in the lambda above.
        auto has = [&](int x) { return x < 0 || (bits[static_cast<std::size_t>(x) / 64] >> (x % 64) & 1u); };
        for (int i = 0; i < df.n; ++i) {
            std::size_t k = static_cast<std::size_t>(i);
            std::uint64_t bit = std::uint64_t{1} << (i % 64);
            // The constant set's words may end before those of the triples, hence the bound; past
            // its end nothing is constant.
            if (k / 64 < constant.size() && (constant[k / 64] & bit)) {
                bits[k / 64] &= ~bit;
                continue;
            }
            bool on = false;
            switch (df.close_kind[k]) {
                case CL_LEFT: on = has(df.close_l[k] == -2 ? -1 : df.close_l[k]); break;
                case CL_CALL: on = true; break;
                case CL_BOTH:
                    on = (df.close_l[k] != -2 && has(df.close_l[k])) || (df.close_r[k] != -2 && has(df.close_r[k]));
                    break;
                default: break;
            }
            if (on) bits[k / 64] |= bit;
        }
        a.assign_dense(bits);
        return;
    }
    // The smallest number comes out first, so the lower operands of a triple are settled when it
    // is visited. Only users above the current triple are pushed, which keeps the order ascending
    // and makes the loop end.
    std::priority_queue<int, std::vector<int>, std::greater<int>> next(std::greater<int>(), std::move(start));
    int last = -1;
    while (!next.empty()) {
        int i = next.top();
        next.pop();
        // The same triple can be queued through several operands; in ascending order its copies
        // come out one after another, so comparing with the last one catches them all.
        if (i == last) continue;
        last = i;
        if (visit(i))
            for (int u : df.close_users[static_cast<std::size_t>(i)])
                if (u > i) next.push(u);
    }
}

}  // namespace

// Returns the step operand if n steps a variable by a fixed amount, or null. Both the statement
// scan and the strength-reduction sets rest on this test, so it must accept only variables that no
// hidden store can reach: automatic or inner static ones, not volatile, with no address taken.
const Tree* induction_step(const Dataflow& df, const Tree& n) {
    const Tree* t = n.left.get();
    const Tree* e = n.right.get();
    if (!t || t->node.op != NAME || df.depnum(t) < 0) return nullptr;
    const Tree* step = nullptr;
    std::uint16_t value_type = t->node.type;
    switch (n.node.op) {
        case ASG:
            // The variable must be the left operand: i = i + 2 is a step, i = 2 + i is not
            // recognised.
            if (!e || (e->node.op != PLUS && e->node.op != MINUS) || !e->left || !e->right) return nullptr;
            if (e->left->node.op != NAME || e->left->node.value != t->node.value) return nullptr;
            step = e->right.get();
            // The addition may be done in another type than the variable's, and both are held to
            // the size limit at the end. The compound forms have no separate node for it and use
            // the variable's type.
            value_type = e->node.type;
            break;
        case PLUSPLUS: case MINMIN: case PLUSASG: case MINUSASG:
            step = e;
            break;
        default:
            return nullptr;
    }
    if (!step) return nullptr;
    // A step must keep its value throughout: an integer constant, or a const name that is not
    // volatile.
    bool const_name = step->node.op == NAME && node_is_const(*step) && !(step->node.qual & Q_VOLATILE);
    if (step->node.op != ICON && !const_name) return nullptr;
    Symbol* s = df.symbol(t);
    if (!s) return nullptr;
    bool cls = s->rec.storage_class == C_AUTO || (s->rec.storage_class == C_STAT && s->level >= 2);
    if (!cls || (s->id < df.addressed.size() && df.addressed[s->id]) || volatile_node(df, *t)) return nullptr;
    // Pointers qualify at once. Other variables need an integral type of at most 16 bits, both for
    // the variable and for the type the sum is computed in.
    if (is_pointer(t->node.type)) return step;
    auto small_int = [](std::uint16_t ty) { return ty < 16 && is_integral_type(ty) && type_bits(ty) <= 16; };
    return small_int(t->node.type) && small_int(value_type) ? step : nullptr;
}

// Gives the direction of a step that induction_step has accepted; for any other tree the answer
// false carries no meaning.
bool induction_down(const Tree& n) {
    if (n.node.op == MINMIN || n.node.op == MINUSASG) return true;
    return n.node.op == ASG && n.right && n.right->node.op == MINUS;
}

namespace {

// Strength-reduction candidates of one block: expressions over the
// variables the block steps, each other operand unchanged in the block.
struct SrScan {
    Dataflow& df;
    std::size_t d;
    const TripleSet& varstep;

    bool integral_or_pointer(const Tree& n) const {
        return is_pointer(n.node.type) || (n.node.type < 16 && is_integral_type(n.node.type));
    }
    bool unaltered(const Tree* n) const {
        int t = n ? df.depnum(n) : -1;
        return t >= 0 && !df.ALTERED[d].test(t);
    }
    bool const_name(const Tree* n) const {
        return n && n->node.op == NAME && node_is_const(*n) && !(n->node.qual & Q_VOLATILE) && unaltered(n);
    }

    // Tells whether n is a stepped variable plus or minus unchanged operands, possibly widened.
    // With const_step the variable's step must be an integer constant, unless sl relaxes this for
    // an expression occurring in a block that loops to itself.
    bool iv_expr(const Tree* n, bool const_step, bool sl) const {
        if (!n || !integral_or_pointer(*n)) return false;
        switch (n->node.op) {
            case NAME: {
                int t = df.depnum(n);
                return df.IV[d].test(t) && (sl || !const_step || !varstep.test(t));
            }
            case PLUS: case MINUS:
                return (unaltered(n->right.get()) && iv_expr(n->left.get(), const_step, sl)) ||
                       (unaltered(n->left.get()) && iv_expr(n->right.get(), const_step, sl));
            case SCONV: {
                // A signed variable widened: its steps never wrap.
                const Tree* x = n->left.get();
                return x && x->node.op == NAME && x->node.type < 16 && is_integral_type(x->node.type) &&
                       !is_unsigned_type(x->node.type) && n->node.type < 16 && is_integral_type(n->node.type) &&
                       type_bits(n->node.type) > type_bits(x->node.type) && iv_expr(x, const_step, sl);
            }
            default:
                return false;
        }
    }

    // Decides whether n is worth a temporary of its own. With i stepped and b unchanged, i * 4
    // qualifies, and so does b + i * 4. A plain integer i + 1 does not, as it costs no more than
    // the update would, while a pointer sum p + i does.
    bool candidate(const Tree* n, bool sl) const {
        if (!n || !integral_or_pointer(*n)) return false;
        const Tree* a = n->left.get();
        const Tree* b = n->right.get();
        switch (n->node.op) {
            case PLUS: case MINUS: {
                if (!a || !b) return false;
                bool ca = candidate(a, sl), cb = candidate(b, sl);
                if (ca && (unaltered(b) || cb)) return true;
                if (unaltered(a) && cb) return true;
                if (is_pointer(n->node.type))
                    return iv_expr(n, false, sl) || (iv_expr(a, false, sl) && cb) || (ca && iv_expr(b, false, sl));
                return false;
            }
            case MULT: case SLL: case PMCONV:
                if (!a || !b) return false;
                // The factor must be an integer constant; a const name is accepted only for MULT
                // and only under sl.
                if (b->node.op != ICON && !(n->node.op == MULT && sl && const_name(b))) return false;
                return iv_expr(a, true, sl) || candidate(a, sl);
            case PCONV:
                if (!a || !(is_pointer(a->node.type) || (a->node.type < 16 && is_integral_type(a->node.type) &&
                                                          type_bits(a->node.type) <= 16)))
                    return false;
                return candidate(a, sl);
            default:
                return false;
        }
    }

    // Enters n and its altered operands, stopping at parts that are unchanged in the block or have
    // no triple. The right side recurses and the left side loops, which keeps the depth low on
    // left-leaning trees.
    void mark(const Tree* n) {
        while (n) {
            int t = df.depnum(n);
            if (t < 0 || !df.ALTERED[d].test(t)) return;
            df.CANDSR[d].set(t);
            mark(n->right.get());
            n = n->left.get();
        }
    }
};

// Must list each operator that iv_expr and candidate can pass through on the way to a variable.
// One added there but not here would not be found, because only the shapes collected through this
// test are tried.
bool sr_shape(std::uint8_t op) {
    switch (op) {
        case PLUS: case MINUS: case MULT: case SLL: case SCONV: case PCONV: case PMCONV: return true;
        default: return false;
    }
}

// By the triple of a name: the triples of candidate shape whose tree reaches
// the name through operators of that shape alone. A candidate of a block
// reaches a variable the block steps that way.
std::vector<std::vector<int>> sr_shapes_by_name(const Dataflow& df) {
    std::vector<std::vector<int>> by_name(static_cast<std::size_t>(std::max(df.n, 0)));
    std::vector<const Tree*> stack;
    for (int i = 0; i < df.n; ++i) {
        const Tree* t = df.table[static_cast<std::size_t>(i)];
        if (!sr_shape(t->node.op)) continue;
        stack.assign(1, t);
        while (!stack.empty()) {
            const Tree* x = stack.back();
            stack.pop_back();
            if (!x) continue;
            if (x->node.op == NAME) {
                int v = df.depnum(x);
                if (v >= 0 && v < df.n) {
                    auto& list = by_name[static_cast<std::size_t>(v)];
                    // Triples are handled in ascending order, so a repeat, as from i + i, can only
                    // be the last entry.
                    if (list.empty() || list.back() != i) list.push_back(i);
                }
            } else if (sr_shape(x->node.op)) {
                stack.push_back(x->left.get());
                stack.push_back(x->right.get());
            }
        }
    }
    return by_name;
}

// Tries only the shapes that reach a variable stepped in block d, enters the accepted ones in
// CANDSR and returns whether there were any. ALTERED is left alone here, so the outcome does not
// depend on the order of the trials.
bool find_sr_candidates(Dataflow& df, std::size_t d, bool self_loop, const TripleSet& varstep,
                        const std::vector<std::vector<int>>& shapes) {
    SrScan scan{df, d, varstep};
    bool any = false;
    std::vector<int> tried;
    df.IV[d].each(df.n, [&](int v) {
        if (static_cast<std::size_t>(v) < shapes.size())
            tried.insert(tried.end(), shapes[static_cast<std::size_t>(v)].begin(), shapes[static_cast<std::size_t>(v)].end());
    });
    std::sort(tried.begin(), tried.end());
    // A shape over two stepped variables is listed under both, so repeats are removed before the
    // trial.
    tried.erase(std::unique(tried.begin(), tried.end()), tried.end());
    for (int i : tried) {
        const Tree* t = df.table[static_cast<std::size_t>(i)];
        if (!scan.candidate(t, self_loop && df.OCCURS[d].test(i))) continue;
        scan.mark(t);
        any = true;
    }
    return any;
}

}  // namespace

// Computes the sets of each block from its own statements alone, starting from empty ones, so it
// can simply be run again after the graph has changed. ASIN and ASOUT are not among the sets reset
// here.
void compute_local_sets(Dataflow& df) {
    prepare_closure(df);
    bool any_candidate = false;
    std::vector<std::vector<int>> shapes;
    int shapes_of = -1;  // the number of triples the shapes were found for
    for (auto* v : {&df.OCCURS, &df.ANTLOC, &df.AVLOC, &df.ALTERED, &df.IV, &df.CANDSR, &df.ASANTLOC, &df.ASAVLOC})
        alloc_sets(df, *v);
    for (std::size_t d = 1; d < df.blocks.size(); ++d) {
        Block* b = df.blocks[d];
        LocalScan scan(df, static_cast<int>(d));
        // Inline assembly may change anything.
        for (Stmt& s : b->stmts) {
            if (is_inline_asm(s)) kill_everything(df, scan.altered);
            else if (s.tree) {
                scan.top = s.tree.get();
                scan.ant(s.tree.get(), false);
            }
        }
        // Forgets the forward kills. The backward pass collects them afresh, and what it leaves
        // behind becomes the block's ALTERED set.
        df.ALTERED[d].clear();
        for (auto it = b->stmts.rbegin(); it != b->stmts.rend(); ++it) {
            if (is_inline_asm(*it)) kill_everything(df, scan.altered);
            if (!it->tree || it->tree->node.op == ASM) continue;
            scan.top = it->tree.get();
            // The order matters: buried side effects must be in the altered set before av() judges
            // the operands of the same statement.
            scan.kill_scan(it->tree.get(), false);
            scan.av(it->tree.get(), false);
        }
        df.TRIVIAL.unite(df.IV[d]);
        // The scans record direct kills; only now do expressions over the killed operands join, as
        // the candidate search and the global equations expect.
        close_altered(df, df.ALTERED[d]);
        bool self_loop = !scan.saw_call && d != 1 &&
                         std::find(b->preds.begin(), b->preds.end(), b) != b->preds.end();
        if (df.IV[d].any()) {
            // The shapes depend only on the triples, so they are collected at the first block that
            // steps a variable and reused for the others.
            if (shapes_of != df.n) shapes = sr_shapes_by_name(df);
            shapes_of = df.n;
            any_candidate |= find_sr_candidates(df, d, self_loop, scan.iv_varstep, shapes);
        }
    }
    // The temporary of a candidate is kept up to date by increments beside
    // the induction steps: the steps no longer change its value.
    if (any_candidate)
        for (std::size_t d = 1; d < df.blocks.size(); ++d) {
            df.ALTERED[d].subtract(df.CANDSR[d]);
            // Candidates the block computes become both anticipable and available there, now that
            // its steps no longer count as altering them.
            TripleSet occurring = df.OCCURS[d];
            occurring.intersect(df.CANDSR[d]);
            df.ANTLOC[d].unite(occurring);
            df.AVLOC[d].unite(occurring);
        }
}

namespace {

// Solves PAVIN as the union of the predecessors' PAVOUT, and PAVOUT as AVLOC plus what of PAVIN
// the block does not alter. A triple is in if some path brings it. The sets start small and only
// grow, so they are extended in place until a sweep adds nothing.
void compute_pav(Dataflow& df) {
    alloc_sets(df, df.PAVIN);
    df.PAVOUT = df.AVLOC;
    int sweeps = 0;
    bool changed = true;
    TripleSet x;  // kept across blocks: an assignment reuses its storage
    SweepStamps stamps(df.blocks.size());
    while (changed) {
        ++sweeps;
        df.ctx->debug("\n\tNext iteration of global PAVIN/PAVOUT loop\n");
        changed = false;
        for (std::size_t d = 1; d < df.blocks.size(); ++d) {
            if (!stamps.stale(d, df.blocks[d]->preds, dfn_index)) continue;
            stamps.reading(d);
            for (Block* p : df.blocks[d]->preds) df.PAVIN[d].unite(df.PAVOUT[static_cast<std::size_t>(p->dfn)]);
            x = df.PAVIN[d];
            x.subtract(df.ALTERED[d]);
            // The stamps let later sweeps pass over blocks whose predecessors brought nothing new;
            // a grown PAVOUT must be reported or the successors would be passed over wrongly.
            if (df.PAVOUT[d].unite(x)) {
                changed = true;
                stamps.changed(d);
            }
        }
    }
    count_sweeps(df, sweeps);
}

bool reads_port(const Dataflow& df, const Tree* t) {
    std::vector<const Tree*> stack{t};
    while (!stack.empty()) {
        const Tree* x = stack.back();
        stack.pop_back();
        if (!x) continue;
        if (x->node.op == NAME) {
            const Symbol* s = df.symbol(x);
            if (s && (s->rec.scqual & (SCQ_port | SCQ_cregister))) return true;
        }
        stack.push_back(x->left.get());
        stack.push_back(x->right.get());
    }
    return false;
}

// Benign expressions that a loop's header uses on one of its branches and
// that are partially available at the header's exit are evaluated once
// more at the end of the block that enters the header, each in an
// IDENTITY statement standing for its triple, so that they become
// available on the way in. gcse turns the statements into temporaries or
// drops them.
void speculate_benign(Dataflow& df) {
    std::size_t nb = df.blocks.size();
    for (std::size_t d = 1; d < nb; ++d) {
        Block* b = df.blocks[d];
        if (b->succs.size() != 1) continue;
        Block* s = b->succs.front();
        // The shape wanted is a block with one way out into s, where s has two entries and two
        // exits, and at least one of each lies later in dfn order: the way back and the way on
        // into the loop.
        if (s->preds.size() != 2 || s->succs.size() != 2) continue;
        auto after_s = [&](const std::vector<Block*>& v) {
            return std::any_of(v.begin(), v.end(), [&](const Block* x) { return x->dfn > s->dfn; });
        };
        if (!after_s(s->preds) || !after_s(s->succs)) continue;
        auto ds = static_cast<std::size_t>(s->dfn);
        auto d1 = static_cast<std::size_t>(s->succs[0]->dfn);
        auto d2 = static_cast<std::size_t>(s->succs[1]->dfn);
        // Wanted are benign triples anticipable in either successor of s and partially available
        // when s is left, less those this block already provides.
        TripleSet t = df.ANTLOC[d1];
        t.unite(df.ANTLOC[d2]);
        t.intersect(df.BENIGN);
        t.intersect(df.PAVOUT[ds]);
        t.subtract(df.AVLOC[d]);
        t.trim(df.n);
        // The copies go in front of the final jump, so a block that does not end in a BRANCH is
        // left alone.
        if (!t.any() || b->stmts.empty() || !b->stmts.back().tree || b->stmts.back().tree->node.op != BRANCH) continue;
        std::vector<Stmt> made;
        for (int i = 0; i < df.n; ++i) {
            if (!t.test(i)) continue;
            // Reading an I/O port or a control register is an action: the
            // program's own reads stay the only ones.
            if (reads_port(df, df.table[static_cast<std::size_t>(i)])) {
                t.reset(i);
                continue;
            }
            TreePtr copy = numbered_copy(df, *df.table[static_cast<std::size_t>(i)]);
            if (copy->node.op != kIdentity) {
                // The wrapper is to stand for the triple, so the copy's root gives up its number
                // while its operands keep theirs. Type, value and operator are read before the
                // copy is moved into the wrapper.
                df.num.erase(copy.get());
                std::uint16_t type = copy->node.type;
                std::uint32_t size = copy->node.value;
                std::uint8_t op = copy->node.op;
                copy = make_node(kIdentity, type, std::move(copy));
                if (op == UMULT || op == STREF || op == STDOT) copy->node.value = size;
            }
            df.num.put(copy.get(), i);
            Stmt st;
            st.tree = std::move(copy);
            made.push_back(std::move(st));
        }
        b->stmts.insert(b->stmts.end() - 1, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
        // The local sets and PAVOUT are already computed and are amended by hand. No new sweep is
        // needed past s, the only successor, as its PAVOUT holds these triples already.
        df.AVLOC[d].unite(t);
        df.PAVOUT[d].unite(t);
        df.OCCURS[d].unite(t);
        // The copies stand at the end of the block, so they are anticipable at its entry only
        // where the block does not alter them first.
        t.subtract(df.ALTERED[d]);
        df.ANTLOC[d].unite(t);
    }
}

// Solves AVIN as the intersection of the predecessors' AVOUT: a triple must arrive on each path.
// Block 1 starts with nothing coming in and is not swept, which agrees with insert_preheaders
// keeping back edges off the entry.
void compute_av(Dataflow& df) {
    alloc_sets(df, df.AVIN);
    alloc_sets(df, df.AVOUT);
    // The sets start full and shrink. For a loop header 2 with predecessors 1 and 3, the unvisited
    // AVOUT of 3 must not remove anything at first; had it started empty, nothing could become
    // available through the loop.
    for (TripleSet& s : df.AVOUT) s.fill();
    df.AVOUT[1] = df.AVLOC[1];
    int sweeps = 0;
    bool changed = true;
    TripleSet in, out;  // kept across blocks: an assignment reuses their storage
    SweepStamps stamps(df.blocks.size());
    while (changed) {
        ++sweeps;
        df.ctx->debug("\n\tNext iteration of global AVIN/AVOUT loop\n");
        changed = false;
        for (std::size_t d = 2; d < df.blocks.size(); ++d) {
            Block* b = df.blocks[d];
            if (!stamps.stale(d, b->preds, dfn_index)) continue;
            stamps.reading(d);
            if (!b->preds.empty()) {
                in = df.AVOUT[static_cast<std::size_t>(b->preds.front()->dfn)];
                for (Block* p : b->preds) in.intersect(df.AVOUT[static_cast<std::size_t>(p->dfn)]);
                df.AVIN[d] = in;
            }
            out = df.AVIN[d];
            // Subtracting comes before uniting, since a triple altered and then computed again in
            // the block is available at its end.
            out.subtract(df.ALTERED[d]);
            out.unite(df.AVLOC[d]);
            if (!(out == df.AVOUT[d])) {
                changed = true;
                df.AVOUT[d] = out;
                stamps.changed(d);
            }
        }
    }
    count_sweeps(df, sweeps);
}

// The same scheme run backward over successors: ANTOUT is the intersection of their ANTIN, and a
// block without successors keeps an empty ANTOUT. Sweeping from the last dfn down lets results
// travel far in one sweep.
void compute_ant(Dataflow& df) {
    alloc_sets(df, df.ANTIN);
    alloc_sets(df, df.ANTOUT);
    for (TripleSet& s : df.ANTIN) s.fill();
    int sweeps = 0;
    bool changed = true;
    TripleSet in, out;  // kept across blocks: an assignment reuses their storage
    SweepStamps stamps(df.blocks.size());
    while (changed) {
        ++sweeps;
        df.ctx->debug("\n\tNext iteration of global ANTIN/ANTOUT loop\n");
        changed = false;
        for (std::size_t d = df.blocks.size() - 1; d >= 1; --d) {
            Block* b = df.blocks[d];
            if (!stamps.stale(d, b->succs, dfn_index)) continue;
            stamps.reading(d);
            if (!b->succs.empty()) {
                out = df.ANTIN[static_cast<std::size_t>(b->succs.front()->dfn)];
                for (Block* s : b->succs) out.intersect(df.ANTIN[static_cast<std::size_t>(s->dfn)]);
                df.ANTOUT[d] = out;
            }
            in = df.ANTOUT[d];
            in.subtract(df.ALTERED[d]);
            in.unite(df.ANTLOC[d]);
            if (!(in == df.ANTIN[d])) {
                changed = true;
                df.ANTIN[d] = in;
                stamps.changed(d);
            }
        }
    }
    count_sweeps(df, sweeps);
}

void print_dataflow(Dataflow& df) {
    Context& ctx = *df.ctx;
    // Relation facts hold a triple at its fact place.
    auto members = [&](const char* prefix, const TripleSet& s, bool facts = false) {
        // Facts are stored at a place of their own, so the bit tested differs while the printed
        // triple is the same.
        for (int i = 0; i < df.n; ++i)
            if (s.test(facts ? df.fact_bit(i) : i))
                ctx.debug(std::string(prefix) + df.infix(*df.table[static_cast<std::size_t>(i)]) + "\n");
    };
    ctx.debug("\n\nGlobal dataflow data.\n");
    members("   CONSTANT:\t", df.CONSTANT);
    members("   TRIVIAL:\t", df.TRIVIAL);
    members("   BENIGN:\t", df.BENIGN);
    for (std::size_t d = 1; d < df.blocks.size(); ++d) {
        Block* b = df.blocks[d];
        ctx.debug("\n\nGlobal dataflow data for BB->DFN " + std::to_string(d) + "\n");
        for (std::size_t k = 0; k < b->labels.size(); ++k) {
            std::string l = label_comment_line(static_cast<int>(d));
            ctx.debug((l.size() > 25 ? l.substr(25) : l) + "\n");
        }
        for (const Stmt& s : b->stmts)
            if (s.tree) ctx.debug("\t" + df.infix(*s.tree) + "\n");
        const std::pair<const char*, std::vector<TripleSet>*> rows[] = {
            {"   OCCURS:\t", &df.OCCURS}, {"   IV:   \t", &df.IV},       {"   CANDSR:\t", &df.CANDSR},
            {"   ANTLOC:\t", &df.ANTLOC}, {"   AVLOC:\t", &df.AVLOC},    {"   ALTERED:\t", &df.ALTERED},
            {"   ANTIN:\t", &df.ANTIN},   {"   ANTOUT:\t", &df.ANTOUT},  {"   AVIN:\t", &df.AVIN},
            {"   AVOUT:\t", &df.AVOUT},   {"   PAVIN:\t", &df.PAVIN},    {"   PAVOUT:\t", &df.PAVOUT},
            {"   ASANTLOC:\t", &df.ASANTLOC}, {"   ASAVLOC:\t", &df.ASAVLOC}, {"   ASIN:\t", &df.ASIN},
            {"   ASOUT:\t", &df.ASOUT},
        };
        // A set vector that was not allocated for this block is left out of the listing.
        for (const auto& [prefix, sets] : rows)
            if (d < sets->size())
                members(prefix, (*sets)[d],
                        sets == &df.ASANTLOC || sets == &df.ASAVLOC || sets == &df.ASIN || sets == &df.ASOUT);
    }
}

}  // namespace

// Runs the analysis in dependency order and leaves the result in ctx.fn.dataflow for later passes.
// The graph must be final before sets are built, as they are indexed by dfn, and the triples must
// be numbered before any set is sized.
void annotate_cfg(Context& ctx, FlowGraph& g) {
    ctx.debug("\n\n\t\t\t---------- ENTERING 'annotate_cfg' ----------\n");
    insert_preheaders(ctx, g);
    auto df = std::make_shared<Dataflow>();
    df->ctx = &ctx;
    df->g = &g;
    df->blocks = chain_of(g);
    ctx.fn.dataflow = df;
    mark_address_taken(*df);
    number_triples(*df);
    mark_constants(*df);
    mark_trivial_benign(*df);
    classify_candidates(*df);
    build_relations(*df);
    compute_local_sets(*df);
    fold_tests(*df);
    if (df->folded) {
        // Branches became jumps and their tests are gone: the edges, the
        // order and the local sets follow; the assertion sets move along.
        std::vector<Block*> old = df->blocks;
        // Blocks no longer reached are emptied by the relinking: their trees
        // may represent triples, so the originals stay with the analysis.
        std::vector<char> seen(old.size(), 0);
        // Finds the blocks still reachable over the changed edges. It uses the old dfn as index,
        // so it has to finish before link_blocks renumbers.
        std::vector<Block*> work{g.entry};
        seen[static_cast<std::size_t>(g.entry->dfn)] = 1;
        while (!work.empty()) {
            Block* b = work.back();
            work.pop_back();
            for (Block* x : b->succs)
                if (!seen[static_cast<std::size_t>(x->dfn)]) {
                    seen[static_cast<std::size_t>(x->dfn)] = 1;
                    work.push_back(x);
                }
        }
        for (std::size_t d = 1; d < old.size(); ++d) {
            if (seen[d]) continue;
            for (Stmt& st : old[d]->stmts) {
                if (!st.tree) continue;
                // The original tree moves into the analysis, so pointers in the triple table stay
                // valid, and the block gets an unnumbered clone for the relinking to discard.
                TreePtr clone = copy_tree(*st.tree);
                df->copies.push_back(std::move(st.tree));
                st.tree = std::move(clone);
            }
        }
        link_blocks(ctx, g);
        df->blocks = chain_of(g);
        auto remap = [&](std::vector<TripleSet>& v) {
            std::vector<TripleSet> nv(df->blocks.size(), TripleSet(df->n));
            // After relinking, old[d] carries its new dfn while d is still its old one, which
            // gives the mapping. Blocks without a valid new number lose their sets.
            for (std::size_t d = 1; d < old.size() && d < v.size(); ++d)
                if (old[d]->dfn > 0 && static_cast<std::size_t>(old[d]->dfn) < nv.size())
                    nv[static_cast<std::size_t>(old[d]->dfn)] = std::move(v[d]);
            v = std::move(nv);
        };
        remap(df->ASIN);
        remap(df->ASOUT);
        // Only the assertion sets are carried over; the other local sets are rebuilt, since
        // removed tests no longer count as occurrences.
        compute_local_sets(*df);
    }
    compute_pav(*df);
    // Sits between the solutions on purpose: it reads PAVOUT, and it amends AVLOC and ANTLOC,
    // which the next two calls start from.
    speculate_benign(*df);
    compute_av(*df);
    compute_ant(*df);
    if (ctx.opt.debug >= 2) print_dataflow(*df);
}

}  // namespace kv::refine
