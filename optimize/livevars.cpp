/*
 * Finds, by backward data flow, which numbered variables may still be read at the start and end of
 * each block. find_live_variables splits comma expressions into statements and numbers the
 * candidates, a Walker records what each statement reads and assigns, and sweeps over the blocks
 * repeat in = (out - defs) + uses until no out set grows. The Walker looks up, and may withdraw,
 * numbers in the LiveVars being built, so the numbering and the statics set must be complete
 * before it runs. The pass also edits the program: statements are split in both modes, and mode 1
 * may exchange operands.
 */
#include "optimize/livevars.hpp"

#include <algorithm>
#include <unordered_map>

#include "optimize/fold.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

constexpr std::uint8_t INITLOOP = 156;

bool is_call_op(std::uint8_t op) {
    return op == CALL || op == UCALL || op == STCALL || op == USTCALL || op == XCALL || op == UXCALL;
}

bool scalar_basic(std::uint32_t b) {
    switch (b) {
        case T_CHAR: case T_SCHAR: case T_SHORT: case T_INT: case T_LONG: case T_FLOAT: case T_DOUBLE:
        case T_ENUM: case T_LDOUBLE: case T_UCHAR: case T_USHORT: case T_UINT: case T_ULONG:
            return true;
        default:
            return false;
    }
}

bool scalar_or_pointer(std::uint32_t type) {
    std::uint32_t d = type >> 4 & 3;
    if (d == D_PTR) return true;
    if (d != 0) return false;
    return scalar_basic(basic_type(type));
}

// A type of 16 or more carries a derivation, and then the qualifiers are taken from above the
// lowest four bits. For a pointer this leaves out the lowest group, so a qualifier found only
// there does not rule the variable out.
bool is_volatile(const Symbol& s) {
    std::uint32_t q = s.rec.stype >= 16 ? s.rec.squal >> 4 : s.rec.squal;
    return (q & Q_VOLATILE) != 0;
}

bool is_const(const Symbol& s) {
    std::uint32_t q = s.rec.stype >= 16 ? s.rec.squal >> 4 : s.rec.squal;
    return (q & Q_CONST) != 0;
}

// An operator with no effect of its own whose operands may be exchanged.
bool self_swappable(std::uint8_t op) {
    return op == PLUS || op == MULT || op == ANDB || op == ORB || op == XORB;
}

bool no_effect_op(std::uint8_t op) {
    switch (op) {
        case PLUS: case MINUS: case MULT: case DIV: case MOD: case ANDB: case ORB: case XORB:
        case SLL: case SRL: case UMINUS: case NOTB: case EXCLAIM: case EQ: case NEQ: case LE:
        case LT: case GE: case GT: case ULE: case ULT: case UGE: case UGT: case SCONV: case PCONV:
            return true;
        default:
            return false;
    }
}

bool is_compound(std::uint8_t op) {
    switch (op) {
        case PLUSASG: case MINUSASG: case MULTASG: case ANDBASG: case ORBASG: case XORBASG:
        case DIVASG: case MODASG: case SLLASG: case SRLASG:
            return true;
        default:
            return false;
    }
}

struct Walker {
    Context& ctx;
    LiveVars& lv;
    bool args_context;  // not the aliased-variables switch
    int conditional = 0;  // inside an operand that may not be evaluated

    bool same_name(const Tree* a, const Tree* b) const {
        return a && b && a->node.op == NAME && b->node.op == NAME && a->node.value == b->node.value;
    }

    // Candidates read before this block assigns them.
    void uses(Tree* t, LiveSets& b, bool flag) {
        if (!t) return;
        switch (t->node.op) {
            case NAME: {
                int n = lv.number(t);
                // An assignment earlier in the block hides the read: after `x = 1; y = x` x is in
                // defs but not in uses, so nothing before the block has to keep x.
                if (n >= 0 && !b.defs.test(n)) b.uses.set(n);
                return;
            }
            case ASG:
                if (t->left && t->left->node.op == NAME) {
                    Tree* r = t->right.get();
                    // The target itself is not read. The flag is set only for the root of a
                    // statement in mode 1, since the recursive calls pass false; in `y = (x = x +
                    // 1)` x therefore still counts as read.
                    if (!flag || !r) {
                        uses(r, b, false);
                        return;
                    }
                    // Turns `x = a + x` into `x = x + a` in the tree itself. defs runs later on
                    // the same statement and looks for x only in the left operand, so without the
                    // exchange it would take this for a fresh assignment.
                    if (r->left && r->right && same_name(r->right.get(), t->left.get()) &&
                        !same_name(r->left.get(), t->left.get()) && self_swappable(r->node.op))
                        std::swap(r->left, r->right);
                    if (r->left && same_name(r->left.get(), t->left.get()) && no_effect_op(r->node.op)) {
                        uses(r->right.get(), b, false);
                        return;
                    }
                    uses(r, b, false);
                    return;
                }
                break;
            case LOOP: case INITLOOP:
                uses(t->right.get(), b, false);
                return;
            default:
                if (flag && is_compound(t->node.op) && t->left && t->left->node.op == NAME) {
                    uses(t->right.get(), b, false);
                    return;
                }
                if (is_call_op(t->node.op)) {
                    int re = call_may_reenter(ctx.functions, *t, ctx.opt.no_reentry,
                                              (ctx.fn.symbol->rec.scqual & SCQ_reentrant) != 0,
                                              [this](const Node& n) { return name_of(ctx, n); });
                    // A call that may come back into this function may read its statics, so they
                    // are added even when the block has assigned them already; the later
                    // defs.minus(uses) then takes them out of defs.
                    if (re) b.uses.unite(lv.statics);
                }
                break;
        }
        uses(t->right.get(), b, false);
        uses(t->left.get(), b, false);
    }

    void defs(Tree* t, LiveSets& b, bool flag, bool argctx) {
        if (!t) return;
        switch (t->node.op) {
            case UAND:
                if (t->left && t->left->node.op == NAME) {
                    std::uint32_t id = t->left->node.value;
                    if (id < lv.addressed.size()) {
                        lv.addressed[id] = 1;
                        // Once the address is taken outside an argument, number() gives -1 for the
                        // variable. Its place in cands stays, so the other numbers do not move,
                        // and bits recorded for it earlier remain in the sets.
                        if (!argctx) lv.lva[id] = -1;
                    }
                    return;
                }
                break;
            case SWITCH: case IF:
                defs(t->left.get(), b, false, false);
                return;
            case ANDAND: case OROR: case QUEST:
                // What the operand that may not be evaluated assigns ends no life.
                defs(t->left.get(), b, false, false);
                ++conditional;
                defs(t->right.get(), b, false, false);
                --conditional;
                return;
            case COMMA:
                defs(t->right.get(), b, false, argctx);
                defs(t->left.get(), b, false, argctx);
                return;
            case ASG:
                if (t->left && t->left->node.op == NAME) {
                    int n = lv.number(t->left.get());
                    if (n >= 0) {
                        const Tree* r = t->right.get();
                        bool self = flag && r && r->left && same_name(r->left.get(), t->left.get()) &&
                                    no_effect_op(r->node.op);
                        // `x = x + a` in mode 1 is neither a use nor a def, so x is live before it
                        // exactly when it is live after. Counted as a def, it would make an
                        // earlier `x = 5` look dead although the sum still needs that value.
                        if (!self && conditional == 0) b.defs.set(n);
                    }
                }
                break;
            case CALL: case STCALL:
                // The operand that holds the arguments depends on the operator: the right one
                // here, the left one for XCALL. COMMA hands the context on, so both addresses in
                // `f(&a, &b)` are judged as arguments.
                defs(t->right.get(), b, false, args_context);
                defs(t->left.get(), b, false, false);
                return;
            case UCALL: case USTCALL:
                defs(t->left.get(), b, false, false);
                return;
            case XCALL:
                defs(t->left.get(), b, false, args_context);
                return;
            case UXCALL:
                return;
            case ILLOP: {
                char buf[96];
                std::snprintf(buf, sizeof buf, "\n\n   !!! Error in 'local_lva_defs()', opcode=%d %s !!!\n",
                              t->node.op, "?ILLOP?");
                throw Stop(buf, true);
            }
            default:
                break;
        }
        defs(t->right.get(), b, false, false);
        defs(t->left.get(), b, false, false);
    }
};

// Makes the same two tests as the loop in split_commas. They must be changed together, or a block
// that needs splitting would be passed over.
bool splits_at_comma(const Tree* t) {
    if (t && t->node.op == COMMAOP && t->left && t->right) return true;
    return t && t->node.op != ASM && t->left && t->left->node.op == COMMAOP && t->left->left && t->left->right;
}

// op((a, b), c) as a; op(b, c) and (a, b) as a; b, for every statement of a block.
void split_commas(std::vector<Stmt>& stmts) {
    if (std::none_of(stmts.begin(), stmts.end(), [](const Stmt& s) { return splits_at_comma(s.tree.get()); }))
        return;
    std::vector<Stmt> out;
    out.reserve(stmts.size());
    for (Stmt& s : stmts) {
        // Used as a stack: the part that runs first is pushed last. `((a, b), c)` pushes c, then
        // `(a, b)`, which in turn pushes b, then a, so the statements come out as a, b, c.
        std::vector<Stmt> pending;
        pending.push_back(std::move(s));
        while (!pending.empty()) {
            Stmt cur = std::move(pending.back());
            pending.pop_back();
            Tree* t = cur.tree.get();
            if (t && t->node.op == COMMAOP && t->left && t->right) {
                Stmt rest;
                rest.tree = std::move(t->right);
                rest.line = cur.line;
                rest.rline = cur.rline;
                TreePtr first = std::move(t->left);
                cur.tree = std::move(first);
                pending.push_back(std::move(rest));
                pending.push_back(std::move(cur));
                continue;
            }
            if (t && t->node.op != ASM && t->left && t->left->node.op == COMMAOP && t->left->left &&
                t->left->right) {
                TreePtr comma = std::move(t->left);
                t->left = std::move(comma->right);
                Stmt first;
                first.tree = std::move(comma->left);
                first.line = cur.line;
                first.rline = cur.rline;
                pending.push_back(std::move(cur));
                pending.push_back(std::move(first));
                continue;
            }
            out.push_back(std::move(cur));
        }
    }
    stmts = std::move(out);
}

}  // namespace

int LiveVars::number(const Tree* t) const {
    if (!t || t->node.op != NAME || t->node.value >= lva.size()) return -1;
    return lva[t->node.value];
}

bool is_register_candidate(const Symbol& s) {
    if (s.rec.storage_class != C_AUTO && s.rec.storage_class != C_REG && s.rec.storage_class != C_VREG)
        return false;
    return !is_volatile(s) && scalar_or_pointer(s.rec.stype);
}

std::vector<Symbol*> local_list(Context& ctx) {
    return std::vector<Symbol*>(ctx.fn.locals.rbegin(), ctx.fn.locals.rend());
}

LiveVars find_live_variables(Context& ctx, FlowGraph& g, int mode) {
    ctx.debug("\n\n\t\t\t---------- ENTERING 'find_live_variables' --------\n");
    LiveVars lv;
    lv.lva.assign(ctx.symbols.size() + 1, -1);
    lv.addressed.assign(ctx.symbols.size() + 1, 0);
    // Splitting comes before the walk because the reads of a whole statement are recorded before
    // its assignments. Left as one statement, `(x = 1, y = x)` would count x as read on entry;
    // split, the assignment comes first.
    for (auto& bp : g.layout) split_commas(bp->stmts);

    char buf[160];
    for (Symbol* s : local_list(ctx)) {
        if (!is_register_candidate(*s) || s->level != 2) continue;
        lv.lva[s->id] = lv.count();
        lv.cands.push_back(s);
        std::snprintf(buf, sizeof buf, "\tLVA candidate %2d is variable '%s'\n", lv.count() - 1,
                      s->rec.name.c_str());
        ctx.debug(buf);
    }
    std::vector<int> static_numbers;
    if (mode == 1 && ctx.fn.symbol) {
        for (std::size_t i = ctx.fn.symbol->id; i < ctx.symbols.size(); ++i) {
            Symbol& s = ctx.symbols[i];
            if (s.rec.storage_class != C_STAT || s.level < 2 || is_volatile(s) || is_const(s) ||
                !scalar_or_pointer(s.rec.stype))
                continue;
            lv.lva[s.id] = lv.count();
            static_numbers.push_back(lv.count());
            lv.cands.push_back(&s);
            std::snprintf(buf, sizeof buf, "\tLVA candidate %2d is STATIC variable '%s'\n", lv.count() - 1,
                          s.rec.name.c_str());
            ctx.debug(buf);
        }
    }
    std::size_t n = lv.cands.size();
    // Sized only now that both kinds of candidates are counted, since a BitSet ignores a number
    // beyond its words. In mode 0 it stays empty, so adding it to a set changes nothing.
    lv.statics = BitSet(n);
    for (int k : static_numbers) lv.statics.set(k);

    std::size_t nb = g.layout.size();
    lv.sets.resize(nb);
    lv.place.reserve(nb);
    for (std::size_t k = 0; k < nb; ++k) lv.place.emplace(g.layout[k].get(), k);
    Walker w{ctx, lv, !ctx.opt.address_args};
    for (std::size_t k = 0; k < nb; ++k) {
        LiveSets& b = lv.sets[k];
        b.in = b.out = b.defs = b.uses = BitSet(n);
        for (Stmt& s : g.layout[k]->stmts) {
            if (!s.tree || s.tree->node.op == ASM) continue;
            // Reads first: in `x = x + 1` the right side needs the old x, and with defs run first
            // that read would be hidden by the statement's own assignment.
            w.uses(s.tree.get(), b, mode == 1);
            w.defs(s.tree.get(), b, mode == 1, false);
        }
        // Leaves uses and defs without a common member: a variable read before the block assigns
        // it counts as used only.
        b.defs.minus(b.uses);
        b.in = b.uses;
    }
    // The walk is made even without candidates, because it also fills in the addressed table.
    if (n == 0) return lv;
    // Each block's successors by place, found once for all the sweeps.
    std::vector<std::size_t> succ_first(nb + 1), succ_at;
    for (std::size_t k = 0; k < nb; ++k) {
        succ_first[k] = succ_at.size();
        for (const Block* s : g.layout[k]->succs) {
            // A successor outside the layout gets a place after the last block and empty sets, so
            // it adds nothing to a live-out set. The successors of block k are succ_at from
            // succ_first[k] up to, but not including, succ_first[k + 1].
            auto [it, added] = lv.place.emplace(s, lv.sets.size());
            if (added) lv.sets.emplace_back();
            succ_at.push_back(it->second);
        }
    }
    succ_first[nb] = succ_at.size();
    for (bool changed = true; changed;) {
        changed = false;
        ctx.debug("\n\tNext iteration of global live variable loop\n");
        for (std::size_t k = nb; k-- > 0;) {
            LiveSets& b = lv.sets[k];
            if (succ_first[k] == succ_first[k + 1]) {
                // A static keeps its value after the function returns and a later call may read
                // it, so it is live at every exit; an assignment to it just before the return is
                // not dead.
                if (b.out.unite(lv.statics)) changed = true;
            } else {
                for (std::size_t e = succ_first[k]; e < succ_first[k + 1]; ++e)
                    if (b.out.unite(lv.sets[succ_at[e]].in)) changed = true;
            }
            // Comparing only the out sets is enough, since in depends on nothing else that
            // changes. If block 2 reads x and block 0 assigns it, one backward sweep carries x
            // through block 1 to the end of block 0, and a second finds no change.
            b.in = b.out;
            b.in.minus(b.defs);
            b.in.unite(b.uses);
        }
    }
    if (mode == 0) {
        // Pruning: a candidate is live out of a block only when some path
        // from the entry has assigned or used it by the block's end. The
        // last block of such a path that touches it leaves it live out of
        // every block after it on the path (none of them assigns it, and
        // the candidate is live at the path's end), so the candidates kept
        // are found among the live-out sets alone: those a block touches,
        // and those kept at the end of a predecessor. The sets are by place
        // in the layout; a predecessor outside it has touched nothing.
        std::vector<BitSet> kept(nb);
        std::vector<std::size_t> pred_first(nb + 1), pred_at;
        for (std::size_t k = 0; k < nb; ++k) {
            const LiveSets& b = lv.sets[k];
            // Say blocks 1 and 2 both lead to 3, which reads x, and only 2 assigns it. x is live
            // out of both, but it is kept for 2 alone unless a block on a path to 1 touches it.
            kept[k] = b.uses;
            kept[k].unite(b.defs);
            kept[k].intersect(b.out);
            pred_first[k] = pred_at.size();
            for (const Block* p : g.layout[k]->preds)
                if (auto it = lv.place.find(p); it != lv.place.end() && it->second < nb)
                    pred_at.push_back(it->second);
        }
        pred_first[nb] = pred_at.size();
        if (auto it = g.entry ? lv.place.find(g.entry) : lv.place.end(); it != lv.place.end() && it->second < nb) {
            BitSet s = lv.statics;
            s.intersect(lv.sets[it->second].out);
            kept[it->second].unite(s);
        }
        BitSet carried;
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t k = 0; k < nb; ++k)
                for (std::size_t e = pred_first[k]; e < pred_first[k + 1]; ++e) {
                    // Hands what a predecessor keeps on to this block, as far as it is live out
                    // here too. The kept sets only grow, so the loop ends.
                    carried = kept[pred_at[e]];
                    carried.intersect(lv.sets[k].out);
                    if (kept[k].unite(carried)) changed = true;
                }
        }
        // Only the live-out sets are narrowed; in keeps the value from before the pruning.
        for (std::size_t k = 0; k < nb; ++k) lv.sets[k].out = std::move(kept[k]);
    }
    return lv;
}

}  // namespace kv::refine
