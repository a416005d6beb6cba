/*
 * Works on loops written with LOOP at the head and ENDLOOP in the closing test. One half only
 * reads the graph and returns the counters of loops simple enough for BRCR; the other rewrites
 * loops whose counter is not in C_REG storage into plain arithmetic and a comparison with 0. Both
 * recognise a loop by its two predecessors and by the same counter id at head and latch, so the
 * edges must be up to date, and the first half also needs valid dfn numbers.
 */
#include "optimize/counted.hpp"

#include <string>

#include "optimize/fold.hpp"
#include "optimize/ops.hpp"
#include "optimize/outforms.hpp"
#include "optimize/temps.hpp"

namespace kv::refine {

using namespace icode;

namespace {

bool is_counter_name(const Tree* t) { return t && t->node.op == NAME && !t->left && !t->right; }

// The latch of the counted loop headed by `h` (its LOOP counter `id`): the
// predecessor at or after it whose IF tests ENDLOOP(id = ...).
Block* loop_latch(const Block& h, std::uint32_t id, Block** entry) {
    // One way in and one way back are required. With predecessors numbered 2 and 5 and a head
    // numbered 3, block 2 is the entry and block 5 the latch. A loop of one block is its own
    // latch, hence the >= test.
    if (h.preds.size() != 2) return nullptr;
    Block* a = h.preds[0];
    Block* b = h.preds[1];
    Block* in = a->dfn < b->dfn ? a : b;
    Block* latch = in == a ? b : a;
    if (!(in->dfn < h.dfn && latch->dfn >= h.dfn) || latch->stmts.empty()) return nullptr;
    const Tree* t = latch->stmts.back().tree.get();
    if (!t || t->node.op != IF || !t->left || t->left->node.op != ENDLOOP) return nullptr;
    const Tree* asg = t->left->left.get();
    if (!asg || asg->node.op != ASG || !is_counter_name(asg->left.get()) || asg->left->node.value != id)
        return nullptr;
    if (entry) *entry = in;
    return latch;
}

// For these four operators a value field of 48 still passes and 49 does not.
bool big_copy(const Tree* t) {
    std::uint8_t op = t->node.op;
    return (op == ARGREF || op == STASG || op == STARG || op == ARASG) && t->node.value > 48;
}

// A statement of a loop that BRCR may count.
bool body_ok(const Tree* root, const Block* b, const Block& h, const Block& latch, bool first) {
    std::vector<const Tree*> stack{root};
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        if (!t) continue;
        std::uint8_t op = t->node.op;
        if (op == CALL || op == UCALL || op == STCALL || op == USTCALL || op == XCALL || op == UXCALL ||
            op == ICALL || big_copy(t))
            return false;
        // LOOP may appear only as the top of the head's first statement, and ENDLOOP only in the
        // latch, so a loop with another counted loop inside is refused.
        if (op == LOOP && !(b == &h && first && t == root)) return false;
        if (op == ENDLOOP && b != &latch) return false;
        stack.push_back(t->left.get());
        stack.push_back(t->right.get());
    }
    return true;
}

}  // namespace

std::unordered_set<std::uint32_t> brcr_loop_counters(const FlowGraph& g) {
    std::unordered_set<std::uint32_t> out;
    for (Block* h = g.entry; h; h = h->next) {
        if (h->stmts.empty() || !h->stmts.front().tree) continue;
        const Tree* loop = h->stmts.front().tree.get();
        if (loop->node.op != LOOP || !is_counter_name(loop->left.get())) continue;
        std::uint32_t id = loop->left->node.value;
        Block* latch = loop_latch(*h, id, nullptr);
        if (!latch) continue;
        bool ok = true;
        for (Block* b = h; b && ok; b = b->next) {
            // A predecessor numbered at or after its block means an inner loop, which rules the
            // outer one out. The head is exempt because its own back edge is the loop being
            // examined.
            if (b != h)
                for (Block* p : b->preds)
                    if (p->dfn >= b->dfn) ok = false;
            for (std::size_t i = 0; i < b->stmts.size() && ok; ++i)
                if (b->stmts[i].tree && !body_ok(b->stmts[i].tree.get(), b, *h, *latch, i == 0)) ok = false;
            if (b == latch) break;
        }
        if (ok) out.insert(id);
    }
    return out;
}

void fix_loops(Context& ctx, FlowGraph& g) {
    for (Block* h = g.entry; h; h = h->next) {
        if (h->stmts.empty() || !h->stmts.front().tree) continue;
        const Tree* loop = h->stmts.front().tree.get();
        if (loop->node.op != LOOP || !is_counter_name(loop->left.get())) continue;
        Symbol* c = symbol_of(ctx, loop->left->node);
        // Counters in C_REG keep their LOOP and ENDLOOP forms.
        if (!c || c->rec.storage_class == C_REG) continue;
        std::uint32_t id = loop->left->node.value;
        ctx.debug("\n\n\tFixing LOOP/ENDLOOP in bb " + std::to_string(h->dfn) + "\n");
        if (h->preds.size() != 2) continue;
        Block* pre = nullptr;
        Block* latch = nullptr;
        for (Block* p : h->preds) {
            // The block before the loop is told by its single successor, the latch by its two:
            // back to the head and out.
            if (p->succs.size() == 1 && !pre) pre = p;
            else if (p->succs.size() == 2) latch = p;
        }
        if (!pre || !latch || latch->stmts.empty() || pre->stmts.empty()) continue;
        Tree* iff = latch->stmts.back().tree.get();
        if (!iff || iff->node.op != IF || !iff->left || iff->left->node.op != ENDLOOP) continue;
        Tree* end = iff->left.get();
        Tree* asg = end->left.get();
        if (!asg || asg->node.op != ASG || !is_counter_name(asg->left.get()) || asg->left->node.value != id) continue;
        // The loop goes on while the counter, counted down, is not 0.
        end->node.op = NEQ;
        end->node.type = T_INT;
        end->node.value = 0;
        end->right = make_icon(asg->node.type, 0);
        // The count starts one higher.
        Tree* init = nullptr;
        // The last statement is not searched, and if several match, the latest is taken.
        for (std::size_t i = 0; i + 1 < pre->stmts.size(); ++i) {
            Tree* t = pre->stmts[i].tree.get();
            if (t && t->node.op == kInitLoop && is_counter_name(t->left.get()) && t->left->node.value == id &&
                t->right && t->right->node.op == ASG)
                init = t;
        }
        if (init) {
            Tree& a = *init->right;
            std::uint16_t ty = a.node.type;
            // If the count began at 9 and ENDLOOP subtracts 1, it now begins at 10; the test sees
            // 9 down to 0 and the body runs 10 times.
            a.right = simplify(make_node(PLUS, ty, std::move(a.right), make_icon(ty, 1)));
        } else {
            // Without an initialiser to adjust, the counter is raised by 1 at run time, just
            // before the last statement of the preceding block so that this one stays last.
            h->hw_loop = 0;
            const Tree* v = asg->left.get();
            Stmt s;
            s.tree = make_node(ASG, v->node.type, copy_tree(*v),
                               make_node(PLUS, v->node.type, copy_tree(*v), make_icon(v->node.type, 1)));
            s.line = pre->stmts.back().line;
            s.rline = pre->stmts.back().rline;
            pre->stmts.insert(pre->stmts.end() - 1, std::move(s));
        }
        // This frees the tree that loop points to, so only the saved id may be used from here on.
        free_tree(std::move(h->stmts.front().tree));
        h->stmts.erase(h->stmts.begin());
    }
}

}  // namespace kv::refine
