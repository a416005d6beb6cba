/*
 * Removes stores to locals whose value is not read afterwards, walking each block from its last
 * statement up with a live set that starts as the block's live-out set. Candidates come from
 * assignment_candidates, less those the live-variable result marks as addressed, and the same
 * filtered list drives the optional hoisting and delaying. The live sets are computed once, so a
 * removal can expose another dead store higher in its own block but not in other blocks. A block
 * left starting with its jump leads to simplification of the graph once the walks are over, and
 * neighbouring assignments are combined last.
 */
#include "optimize/deadasg.hpp"

#include <algorithm>

#include "optimize/assigns.hpp"
#include "optimize/cfgedit.hpp"
#include "optimize/delay.hpp"
#include "optimize/fold.hpp"
#include "optimize/livevars.hpp"
#include "optimize/printer.hpp"
#include "optimize/simpcfg.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// Operators that write their left operand, steps included. STASG is not among them, so such a
// statement is walked as plain reads and stays.
bool is_assignment_op(std::uint8_t op) {
    switch (op) {
        case ASG: case PLUSASG: case MINUSASG: case MULTASG: case DIVASG: case MODASG:
        case ANDBASG: case ORBASG: case XORBASG: case SLLASG: case SRLASG: case PLUSPLUS:
        case MINMIN:
            return true;
        default:
            return false;
    }
}

bool has_asm_text(const FlowGraph& g) {
    for (const auto& b : g.layout)
        for (const Stmt& s : b->stmts)
            if (s.tree && s.tree->node.op == ASM && !is_comment_stmt(s)) return true;
    return false;
}

// One instance serves the whole function. `live` and `scratch` are overwritten at the start of
// each block and each tree walk, so neither carries facts from one to the next.
struct Dead {
    Context& ctx;
    const LiveVars& lv;
    std::vector<char> safe;  // by symbol id: a local the pass may judge
    bool removed_lead = false;
    bool changed = false;

    mutable std::vector<const Tree*> scratch{};

    // Gives -1 unless the operand is a bare NAME of a local marked in `safe`, so a store through a
    // pointer or to a member is not judged dead here.
    int candidate(const Tree* x) const {
        if (!x || x->node.op != NAME || x->left || x->right || x->node.value >= safe.size() ||
            !safe[x->node.value])
            return -1;
        return lv.number(x);
    }

    // Every candidate named in the tree is read.
    void uses(const Tree* t, BitSet& live) const {
        std::vector<const Tree*>& stack = scratch;  // its storage kept from walk to walk
        stack.assign(1, t);
        while (!stack.empty()) {
            const Tree* x = stack.back();
            stack.pop_back();
            if (!x) continue;
            if (x->node.op == NAME) {
                int n = lv.number(x);
                if (n >= 0) live.set(n);
            }
            stack.push_back(x->left.get());
            stack.push_back(x->right.get());
        }
    }

    BitSet live{};  // the block's walk; its storage kept from block to block

    void block(Block& b, const BitSet& out) {
        // For `x = 1; y = x` with both dead at the block's end, `y = x` goes first without marking
        // x as read, so `x = 1` goes in the same walk.
        live = out;
        auto names = [this](const Node& n) { return name_of(ctx, n); };
        std::vector<Stmt>& stmts = b.stmts;
        for (std::size_t i = stmts.size(); i-- > 0;) {
            Stmt& s = stmts[i];
            Tree* t = s.tree.get();
            if (!t) continue;
            int n = is_assignment_op(t->node.op) ? candidate(t->left.get()) : -1;
            if (n >= 0 && !live.test(n)) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "\n\t(%d,%d) DEAD 'ASG' TO CANDIDATE %d:    ", s.rline, s.line, n);
                ctx.debug(buf + tree2infix(*t, names) + "\n");
                // A step's right operand is only its amount, so nothing of it is kept. For other
                // operators the value may have effects: a dead `x = f()` shrinks to `f()`.
                TreePtr value = t->node.op == PLUSPLUS || t->node.op == MINMIN ? nullptr : std::move(t->right);
                free_tree(std::move(s.tree));
                s.tree = value ? keep_side_effects(std::move(value)) : nullptr;
                changed = true;
                if (!s.tree) {
                    stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
                    if (i == 0 && !stmts.empty() && stmts.front().tree &&
                        stmts.front().tree->node.op == BRANCH)
                        removed_lead = true;
                    continue;
                }
                // What survives of the value still reads its names, so stores to them further up
                // must stay.
                uses(s.tree.get(), live);
                continue;
            }
            if (n >= 0 && t->node.op == ASG) {
                // A plain store ends the life of the value before it.
                live.reset(n);
                uses(t->right.get(), live);
                continue;
            }
            // Compound assignments and steps read their target, so they land here and keep it
            // live. Targets of nested stores are marked as read too, which errs towards keeping
            // earlier stores.
            uses(t, live);
        }
    }
};

// A store to a variable (or a step of one) below a statement's root.
bool has_nested_store(const Block& b, std::vector<std::pair<const Tree*, bool>>& stack) {
    for (const Stmt& s : b.stmts) {
        if (!s.tree || s.tree->node.op == ASM) continue;
        stack.assign(1, {s.tree.get(), true});
        while (!stack.empty()) {
            auto [t, root] = stack.back();
            stack.pop_back();
            if (!t) continue;
            if (!root && is_assignment_op(t->node.op) && t->left && t->left->node.op == NAME) return true;
            // The parts of a PCOMMA at the root count as roots themselves, so a list of plain
            // assignments is not taken for nested stores.
            bool whole = root && (t->node.op == PCOMMA);
            stack.push_back({t->left.get(), whole});
            stack.push_back({t->right.get(), whole});
        }
    }
    return false;
}

}  // namespace

void elim_dead_assigns(Context& ctx, FlowGraph& g) { elim_dead_assigns(ctx, g, false, false); }

void elim_dead_assigns(Context& ctx, FlowGraph& g, bool delay, bool hoist) {
    if (ctx.opt.level >= 1 && g.entry && !has_asm_text(g)) {
        std::vector<std::uint32_t> ids = assignment_candidates(ctx, g);
        if (!ids.empty()) {
            LiveVars lv = find_live_variables(ctx, g, 1);
            if (lv.count() > 0) {
                ctx.debug("\n\n\t\t\t---------- ENTERING 'elim_dead_assigns' ----------\n");
                Dead d{ctx, lv, std::vector<char>(ctx.symbols.size() + 1, 0)};
                for (std::uint32_t id : ids)
                    if (id < d.safe.size() && id < lv.addressed.size() && !lv.addressed[id]) d.safe[id] = 1;
                // The filter keeps the order of `ids`. The hoisting and delaying code looks this
                // list up by binary search and needs it ascending.
                std::vector<std::uint32_t> safe_ids;
                for (std::uint32_t id : ids)
                    if (id < d.safe.size() && d.safe[id]) safe_ids.push_back(id);
                std::vector<Block*> chain;
                for (Block* b = g.entry; b; b = b->next) chain.push_back(b);
                std::vector<std::pair<const Tree*, bool>> stack;
                for (auto bi = chain.rbegin(); bi != chain.rend(); ++bi) {
                    Block* b = *bi;
                    const LiveSets* sets = lv.sets_of(b);
                    if (!sets) continue;
                    d.block(*b, sets->out);
                    if (hoist && has_nested_store(*b, stack)) hoist_nested_assignments(ctx, *b, safe_ids);
                }
                bool emptied = delay && delay_assignments(ctx, g, lv, safe_ids);
                if (d.removed_lead || emptied) simpcfg(ctx, g, 0);
            }
        }
    }
    elim_neighbour_assignments(ctx, g);
}

}  // namespace kv::refine
