/*
 * Jumps, tests and switches are simplified block by block, in sweeps over the depth-first chain
 * that repeat once the edges are rebuilt. A rewrite edits the label references or statements of a
 * block first; the edge lists and depth-first numbers go on describing the old graph until a
 * relink, so a step that reads them after an edit depends on the relink in between. Within a block
 * the two-way ending is handled before the single-successor one, because folding a test is what
 * turns the first kind into the second. Loop heads marked along the way put an end to jump chains
 * that reach them.
 */
#include "optimize/simpcfg.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "optimize/branchconv.hpp"
#include "optimize/cfgedit.hpp"
#include "optimize/fold.hpp"
#include "optimize/loops.hpp"
#include "optimize/relations.hpp"
#include "optimize/rules.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// The label a block that begins with a branch jumps to, or -1.
int forward_label(const Block& b) {
    // Leading statements without a tree are not skipped, so a block that opens with one does not
    // forward, even if a branch comes next.
    if (b.stmts.empty() || !b.stmts.front().tree) return -1;
    const Tree& t = *b.stmts.front().tree;
    if (t.node.op != BRANCH || !t.left || t.left->node.op != LABELREF) return -1;
    return static_cast<int>(t.left->node.value);
}

// Different labels may name one block, so the callers compare targets as blocks and not as label
// numbers.
const Block* block_of(const FlowGraph& g, int label) { return label_target(g, label); }

bool is_forwarding(const Block* b) { return b && forward_label(*b) >= 0; }

// A two-way branch whose targets are one block and whose test only
// computes a value is a plain branch.
bool merge_equal_targets(const FlowGraph& g, Block& b) {
    if (b.stmts.empty() || !b.stmts.back().tree) return false;
    TreePtr& t = b.stmts.back().tree;
    if (t->node.op != IF || !t->left || !t->right) return false;
    // The arms are two label references under a COMMA. The test has to be pure because it is freed
    // with the rest of the tree, and any effect it had would be lost.
    const Tree* arms = t->right.get();
    if (arms->node.op != COMMA || !arms->left || !arms->right ||
        arms->left->node.op != LABELREF || arms->right->node.op != LABELREF ||
        block_of(g, static_cast<int>(arms->left->node.value)) !=
            block_of(g, static_cast<int>(arms->right->node.value)) ||
        !is_pure_value(*t->left))
        return false;
    // One label is taken out before the tree is freed. `t` refers to the statement's own slot, so
    // the new branch lands in the block directly.
    TreePtr ref = std::move(t->right->left);
    free_tree(std::move(t));
    t = make_node(BRANCH, T_INT, std::move(ref));
    return true;
}

// Points every jump of `b` past the chains of forwarding blocks.
bool retarget_block(FlowGraph& g, Block& b) {
    bool changed = false;
    // The references are rewritten in place and the edges stay as they were, so the caller has to
    // relink before it uses them. Passing `&b` makes a chain that leads back to this block stop
    // there.
    for (Tree* r : block_jumps(b)) {
        int old = static_cast<int>(r->node.value);
        int found = follow_jump_chain(g, old, &b);
        // A cycle can lead back to the same block under another label; nothing is gained by that,
        // so the label stays and no change is reported.
        if (found != old && block_of(g, found) != block_of(g, old)) {
            r->node.value = static_cast<std::uint32_t>(found);
            changed = true;
        }
    }
    return changed;
}

// `mode` is 0 for the early run and 1 for the late one. Helpers that rewrite labels may return
// with the edges out of date; `simplify_branch_block` and `simplify_single_successor` relink on
// their behalf.
struct Simpcfg {
    Context& ctx;
    FlowGraph& g;
    int mode;

    void relink() { link_blocks(ctx, g); }
    // Only the jumps of `b`'s last statement changed.
    void relink(Block& b) { relink_block(ctx, g, b); }

    Block* target(const Tree* ref) const {
        return ref ? label_target(g, static_cast<int>(ref->node.value)) : nullptr;
    }

    // The statement `last` of `b` is replaced by the side effects of
    // `value` (when any) and a branch to `label`.
    void end_with_branch(Block& b, TreePtr value, int label) {
        Stmt& last = b.stmts.back();
        // The positions are copied because `last` dangles once the statement is popped. `value`
        // has already been moved out of the tree by the caller, so freeing the tree leaves it
        // whole.
        std::uint16_t line = last.line, rline = last.rline;
        free_tree(std::move(last.tree));
        b.stmts.pop_back();
        // A test with a call whose exits both go to L, `if (f())`, ends as the statement `f()`
        // followed by a branch to L, both with the position of the old test.
        if (TreePtr kept = value ? keep_side_effects(std::move(value)) : nullptr) {
            Stmt s;
            s.tree = std::move(kept);
            s.line = line;
            s.rline = rline;
            b.stmts.push_back(std::move(s));
        }
        b.stmts.push_back(make_branch_stmt(label, line, rline));
    }

    // A loop whose entry test repeats its back test: X's two predecessors
    // end in equal tests going to the same two blocks.
    void mark_twin_test_join(Block& x) {
        // The block must be a join of exactly two edges. The mark bit also keeps a block that has
        // passed once from being examined again in later sweeps.
        if (&x == g.entry || (x.loop_flags & 1) || x.stmts.empty() || x.succs.empty() ||
            x.preds.size() != 2)
            return;
        Block* l = x.preds[0];
        Block* h = x.preds[1];
        // After the swap `l` is the way in and `h` the latch. With x numbered 4, l at 3 and h at 7
        // fit, and so does h at 4, when x jumps back to itself.
        if (l->dfn > h->dfn) std::swap(l, h);
        if (!(l->dfn < x.dfn && x.dfn <= h->dfn)) return;
        if (l->succs.size() != 2 || h->succs.size() != 2) return;
        if (!std::is_permutation(l->succs.begin(), l->succs.end(), h->succs.begin())) return;
        if (l->stmts.empty() || h->stmts.empty()) return;
        Tree* lt = l->stmts.back().tree.get();
        Tree* ht = h->stmts.back().tree.get();
        if (!lt || !ht || lt->node.op != IF || ht->node.op != IF || !lt->left || !ht->left) return;
        // If nonzero leads to different blocks, l's test is negated and its arms are exchanged,
        // which keeps its meaning: `a < b` to L1, else L2, becomes `a >= b` to L2, else L1.
        // Floating operands are refused because a NaN makes both relations false. The new form
        // stays even when the comparison below fails.
        if (target(if_nonzero(*lt)) != target(if_nonzero(*ht))) {
            std::uint8_t n = negate_rel(lt->left->node.op);
            if (n == ILLOP || !lt->left->right || is_float_type(lt->left->left->node.type)) return;
            lt->left->node.op = n;
            std::swap(lt->right->left, lt->right->right);
        }
        const Tree* a = lt->left.get();
        const Tree* b = ht->left.get();
        bool equal = same_tree(a, b) && is_pure_value(*a);
        // `a < b` and `b > a` are one test with its operands exchanged, so each operand is
        // compared with the opposite one of the other test.
        if (!equal && a->left && a->right && b->left && b->right &&
            swap_rel(b->node.op) == a->node.op && swap_rel(a->node.op) != ILLOP)
            equal = same_tree(a->left.get(), b->right.get()) &&
                    same_tree(a->right.get(), b->left.get()) && is_pure_value(*a);
        if (!equal) return;
        // The loop: the blocks that reach the latch without passing the head.
        std::vector<const Block*> body{&x}, work{h};
        // The head counts as seen from the start, which stops the walk through the predecessors
        // there. When the latch is the head itself, the body is that one block.
        std::unordered_set<const Block*> seen{&x};
        while (!work.empty()) {
            const Block* y = work.back();
            work.pop_back();
            if (!seen.insert(y).second) continue;
            body.push_back(y);
            for (const Block* q : y->preds) work.push_back(q);
        }
        // Memory that the test reads cannot be followed by variable, so a call, an ASM or a store
        // without a known variable anywhere in the body then prevents the mark.
        bool test_reads_memory = false;
        std::vector<const Tree*> stack{b};
        while (!stack.empty()) {
            const Tree* t = stack.back();
            stack.pop_back();
            if (!t) continue;
            if (t->node.op == UMULT || t->node.op == STREF || t->node.op == STDOT) test_reads_memory = true;
            stack.push_back(t->left.get());
            stack.push_back(t->right.get());
        }
        std::vector<std::uint32_t> varying;
        for (const Block* y : body)
            for (const Stmt& s : y->stmts) {
                stack.assign(1, s.tree.get());
                while (!stack.empty()) {
                    const Tree* t = stack.back();
                    stack.pop_back();
                    if (!t) continue;
                    std::uint8_t o = t->node.op;
                    if (is_call_op(o) || o == ASM) {
                        if (test_reads_memory) return;
                    } else if (is_assignment(o)) {
                        // Of the variables stored in the body, the ones that the test names are
                        // collected, each once.
                        const Tree* v = stored_name(t->left.get());
                        if (!v) {
                            if (test_reads_memory) return;
                        } else if (names_var(b, v->node.value) &&
                                   std::find(varying.begin(), varying.end(), v->node.value) == varying.end()) {
                            varying.push_back(v->node.value);
                        }
                    }
                    stack.push_back(t->left.get());
                    stack.push_back(t->right.get());
                }
            }
        // This comes last, after all checks have passed. `follow_jump_chain` stops at a block with
        // this bit, and `twin_varying` tells which variables of the test change in the loop.
        x.loop_flags |= 1;
        x.twin_varying = std::move(varying);
    }

    // S is the join of two arms that begin with the same kind of statement
    // and agree in the rest.
    bool is_equal_arms_join(const Block& s) const {
        if (&s == g.entry || s.preds.size() != 2) return false;
        const Block* a = s.preds[0];
        const Block* b = s.preds[1];
        // Each arm has one way in, leads to the join alone and comes before it in depth-first
        // order, so the source of a back edge does not pass as an arm.
        for (const Block* p : {a, b})
            if (p->dfn >= s.dfn || p == g.entry || p->succs.size() != 1 || p->preds.size() != 1)
                return false;
        if (a->preds[0] != b->preds[0]) return false;
        if (a->stmts.empty() || a->stmts.size() != b->stmts.size()) return false;
        const Tree* x = a->stmts.front().tree.get();
        const Tree* y = b->stmts.front().tree.get();
        if (!x || !y || x->node.op != y->node.op) return false;
        // The first statements may differ in the value but not in the place: `x = 1` and `x = 2`
        // pass, `x = 1` and `y = 1` do not. For operators outside the list it is enough that they
        // are equal.
        switch (x->node.op) {
            case ASG: case PLUSASG: case MINUSASG: case MULTASG: case DIVASG: case MODASG:
            case ANDBASG: case ORBASG: case XORBASG: case SLLASG: case SRLASG:
                if (!x->left || !y->left || !same_tree(x->left.get(), y->left.get()) ||
                    !is_pure_value(*x->left))
                    return false;
                break;
            default:
                break;
        }
        for (std::size_t i = 1; i < a->stmts.size(); ++i)
            if (!same_stmt(g, a->stmts[i], b->stmts[i])) return false;
        return true;
    }

    // `falls` says that s comes right after the jumping block in the chain, `backward` that the
    // jump goes to a lower depth-first number. A copy puts the single statement of s in place of
    // the jump.
    bool may_duplicate_block(const Block& s, bool falls, bool backward) const {
        if (s.stmts.size() != 1 || !s.stmts.front().tree) return false;
        const Tree& t = *s.stmts.front().tree;
        // A lone branch may be copied at every level and in both modes, since one jump takes the
        // place of another. A branch to its own block is refused, because the copy would end in
        // the same jump again.
        if (t.node.op == BRANCH) return target(t.left.get()) != &s;
        if (ctx.opt.level == 0 || ctx.opt.size || mode != 0 || falls) return false;
        if (!backward && is_equal_arms_join(s)) return false;
        if (t.node.op == RETURN)
            return t.right && (t.right->node.op == ICON ||
                               (t.right->node.op == NAME && !t.right->left && !t.right->right));
        if (t.node.op != IF || !t.left || t.left->node.op == ENDLOOP) return false;
        // A test is copied only if both its exits lead forwards; one that goes back to s or to an
        // earlier block would spread a loop's back edge over several blocks.
        for (const Block* x : s.succs)
            if (x->dfn <= s.dfn) return false;
        // A test of anything but a plain variable is copied only while few blocks jump here
        // unconditionally: at most two, or one for the entry, which is also reached from outside
        // the function.
        if (t.left->node.op != NAME) {
            int single = 0;
            for (const Block* p : s.preds)
                if (p->succs.size() == 1) ++single;
            if (single > (&s == g.entry ? 1 : 2)) return false;
        }
        return tree_size(t.left.get(), 16) < 16 && !has_call(t.left.get());
    }

    // The statements of `s` (or a copy of them) follow `b`'s, whose final
    // branch is dropped.
    void append_block(Block& b, Block& s, bool copy) {
        // b must end in the jump that is dropped, and s must be another block, because the loop
        // over the statements of s pushes onto those of b. A move empties s; a copy leaves it
        // intact for its other predecessors.
        Stmt& last = b.stmts.back();
        free_tree(std::move(last.tree));
        b.stmts.pop_back();
        for (Stmt& x : s.stmts) {
            if (!copy) {
                b.stmts.push_back(std::move(x));
                continue;
            }
            Stmt c;
            c.tree = x.tree ? copy_tree(*x.tree) : nullptr;
            c.line = x.line;
            c.rline = x.rline;
            c.text = x.text;
            c.kind = x.kind;
            b.stmts.push_back(std::move(c));
        }
        if (!copy) s.stmts.clear();
    }

    bool simplify_single_successor(Block& b) {
        Block* s = b.succs.front();
        Tree* t = b.stmts.back().tree.get();
        // A test or switch whose targets are all one block is a branch.
        if (t && (t->node.op == IF || t->node.op == SWITCH)) {
            std::vector<Tree*> refs = block_jumps(b);
            if (refs.empty()) return false;
            // The label is read before `end_with_branch` frees the tree that holds it. The test or
            // selector is handed over so that its side effects survive.
            int label = static_cast<int>(refs.front()->node.value);
            end_with_branch(b, std::move(b.stmts.back().tree->left), label);
            t = b.stmts.back().tree.get();
        }
        if (!t || t->node.op != BRANCH) return false;
        // Retargeting may find nothing better, as in a cycle or an overlong chain; the steps below
        // then still get their turn.
        if (is_forwarding(s) && s != &b) {
            if (retarget_block(g, b)) {
                relink(b);
                return true;
            }
        }
        if (s == &b) return false;
        // With this jump as the only way in, the statements of s can move up into b. The entry is
        // left out, since the function starts there whatever its predecessors are.
        if (s != g.entry && s->preds.size() == 1 && s->preds.front() == &b) {
            append_block(b, *s, false);
            relink_merged(ctx, g, b, *s);
            return true;
        }
        bool falls = b.next == s;
        bool backward = b.dfn > s->dfn;
        if (may_duplicate_block(*s, falls, backward)) {
            append_block(b, *s, true);
            relink(b);
            return true;
        }
        return false;
    }

    // if (x = 0) and if (a, b): the assignment or the left part goes in front.
    void hoist_test_assignment(Block& b) {
        Tree* t = b.stmts.back().tree.get();
        if (!t->left) return;
        std::uint16_t line = b.stmts.back().line, rline = b.stmts.back().rline;
        // The statement vector may move its elements when it grows, but the trees are held by
        // pointer, so a `Tree*` into the test stays usable after the insertion.
        auto put_before = [&](TreePtr x) {
            Stmt s;
            s.tree = std::move(x);
            s.line = line;
            s.rline = rline;
            b.stmts.insert(b.stmts.end() - 1, std::move(s));
        };
        // Of `if (a, b)` the effects of a become a statement and b becomes the test. Both operands
        // are taken out before the COMMAOP node is freed.
        if (t->left->node.op == COMMAOP && t->left->left && t->left->right) {
            TreePtr c = std::move(t->left);
            TreePtr right = std::move(c->right);
            TreePtr left = std::move(c->left);
            free_tree(std::move(c));
            b.stmts.back().tree->left = std::move(right);
            if (TreePtr kept = keep_side_effects(std::move(left))) put_before(std::move(kept));
            t = b.stmts.back().tree.get();
        }
        if (t->left->node.op != ASG) return;
        std::uint16_t type = t->left->node.type;
        const Tree* v = t->left.get();
        // `x = y = 0` is followed inwards while each assignment has the type of the outermost one,
        // so no narrower variable can change the value on its way out. A member as target ends the
        // attempt.
        while (v->node.op == ASG && v->node.type == type && v->right) {
            const Tree* target = v->left.get();
            if (!target || target->node.op == STDOT || target->node.op == STREF) return;
            v = v->right.get();
        }
        while ((v->node.op == PCONV) && v->left) v = v->left.get();
        if (v->node.op != ICON) return;
        // `if (x = 0)` becomes `x = 0; if (0)`. `fold_constant_if`, or `prune_switch` for a
        // switch, can then use the constant within the same call of `simplify_branch_block`.
        TreePtr k = copy_tree(*v);
        TreePtr asg = std::move(t->left);
        t->left = std::move(k);
        put_before(std::move(asg));
    }

    // The test of `x`, when it is the block's only statement: the block
    // chooses nothing else before it.
    static Tree* leading_if(Block* x) {
        // Only the first statement is looked at; a caller that needs the test to stand alone
        // checks for that itself.
        if (!x || x->stmts.empty() || !x->stmts.front().tree) return nullptr;
        Tree* f = x->stmts.front().tree.get();
        if (f->node.op != IF || !f->left || f->left->node.op == ENDLOOP || !if_nonzero(*f) ||
            !if_zero(*f))
            return nullptr;
        return f;
    }

    // The exit of `b`'s test taken when it is `sense` goes on to a block
    // whose test it implies to be `sense` too: it goes straight on to that
    // block's own exit, and so on along the chain. The blocks further along
    // are followed first (their exits through jumps to jumps too), so that
    // each hop starts where the next block has already arrived: a function
    // of many tests of one variable is threaded in one pass instead of a hop
    // per relinking. True when `b` changed; `others` is set when a block
    // further along did.
    bool thread_exit_chain(Block& b, bool sense, bool& others) {
        auto exit_of = [sense](Tree& t) { return sense ? if_nonzero(t) : if_zero(t); };
        std::unordered_set<const Block*> seen;  // each block followed once
        std::vector<std::pair<Block*, int>> stack;  // block, hops made
        bool changed = false;
        seen.insert(&b);
        stack.emplace_back(&b, 0);
        while (!stack.empty()) {
            // These names refer into the stack's vector and dangle after an `emplace_back`, which
            // is why the loop starts over right after pushing.
            auto& [x, hops] = stack.back();
            Tree& t = *x->stmts.back().tree;
            Tree* ref = exit_of(t);
            Block* next = target(ref);
            Tree* ti = next != x ? leading_if(next) : nullptr;
            // If b goes on when `x > 5` to a block that tests `x > 3`, the second test is already
            // decided, and b may take that block's own exit.
            bool hop = ti && hops < kMaxJumpHops && test_implies(*t.left, sense, *ti->left, sense);
            bool alone = hop && &next->stmts.back() == &next->stmts.front();
            // A lone test block is threaded first, and x is looked at again once that block is
            // popped. `seen` lets each block be pushed once at most, while the hop limit bounds
            // the way round a ring of tests.
            if (alone && seen.insert(next).second) {
                stack.emplace_back(next, 0);
                continue;
            }
            Tree* to = hop ? exit_of(*ti) : nullptr;
            Block* dest = to ? target(to) : nullptr;
            if (alone && dest && is_forwarding(dest) && retarget_block(g, *next)) {
                // The chain may come round to b, in which case it is b's own jumps that have
                // moved.
                if (next == &b) changed = true;
                else others = true;
                dest = target(to);
            }
            // The work on x ends when the next test is not implied, when that test leads back to
            // its own block, or when the destination is still a mere jump.
            if (!dest || dest == next || is_forwarding(dest)) {
                stack.pop_back();
                continue;
            }
            ref->node.value = to->node.value;
            ++hops;
            if (x == &b) changed = true;
            else others = true;
        }
        return changed;
    }

    // True when `b` changed; `others` is set when other blocks did.
    bool thread_implied_tests(Block& b, bool& others) {
        Tree& t = *b.stmts.back().tree;
        if (!t.left || t.left->node.op == ENDLOOP) return false;
        Tree* nz = if_nonzero(t);
        Tree* z = if_zero(t);
        if (!nz || !z) return false;
        bool changed = thread_exit_chain(b, true, others);
        changed |= thread_exit_chain(b, false, others);
        // `z` points into b's tree, so it already shows the label that the threading wrote there.
        Block* fb = target(z);
        if (fb != &b) {
            // In `if (x > 5) goto A; if (x > 3) goto A; goto B;` the first test is needless, as
            // the second also goes to A whenever the first holds. It becomes 0, and
            // `fold_constant_if` then leaves a branch to the second. The dropped test must be
            // pure.
            if (Tree* fi = leading_if(fb); fi && target(if_nonzero(*fi)) == target(nz) &&
                                           is_pure_value(*t.left) &&
                                           test_implies(*t.left, true, *fi->left, true)) {
                free_tree(std::move(t.left));
                t.left = make_icon(T_INT, 0);
                changed = true;
            }
        }
        return changed;
    }

    bool fold_constant_if(Block& b) {
        Tree& t = *b.stmts.back().tree;
        if (!t.left || t.left->node.op != ICON || !if_nonzero(t) || !if_zero(t)) return false;
        bool taken = icon_value(t.left->node) != 0;
        int label = static_cast<int>((taken ? if_nonzero(t) : if_zero(t))->node.value);
        end_with_branch(b, nullptr, label);
        return true;
    }

    bool unify_equal_arms(Block& b) {
        Tree& t = *b.stmts.back().tree;
        Tree* nz = if_nonzero(t);
        Tree* z = if_zero(t);
        if (!nz || !z) return false;
        Block* tb = target(nz);
        Block* fb = target(z);
        if (!tb || !fb || tb == fb || tb->stmts.empty() || !same_stmt_lists(g, tb->stmts, fb->stmts))
            return false;
        // Only the labels are made equal. After the relink the block has one successor, and
        // `simplify_single_successor` turns the test into its side effects and a branch.
        z->node.value = nz->node.value;
        return true;
    }

    bool skip_empty_arm(Block& b) {
        if (b.succs.size() != 2) return false;
        Block* l = b.succs[0];
        Block* h = b.succs[1];
        if (l == h || l == &b || h == &b) return false;
        // The arm with the lower depth-first number is the candidate for the empty one, the other
        // for the join.
        if (l->dfn > h->dfn) std::swap(l, h);
        if (l->preds.size() != 1 || l->succs.size() != 1 || l->succs[0] != h || h->preds.size() != 2)
            return false;
        for (std::size_t i = 0; i < l->stmts.size(); ++i) {
            const Stmt& s = l->stmts[i];
            bool last = i + 1 == l->stmts.size();
            if (last ? !(s.tree && s.tree->node.op == BRANCH) : !is_comment_stmt(s)) return false;
        }
        int label = first_label(ctx, g, *l);
        // Both exits go to the empty arm, not to the join. It becomes the sole successor and is
        // then skipped or merged like any other, and merging carries its comments along.
        for (Tree* r : block_jumps(b)) r->node.value = static_cast<std::uint32_t>(label);
        return true;
    }

    bool prune_switch(Block& b) {
        Tree& sw = *b.stmts.back().tree;
        if (!sw.left || !sw.right) return false;
        // The case list, left-nested: first item leftmost.
        std::vector<TreePtr*> slots;
        // The walk goes down from the right. For COMMA(COMMA(c1, c2), d) it collects d, c2, c1,
        // and the reversal gives c1, c2, d with the default last.
        TreePtr* at = &sw.right;
        while (*at && (*at)->node.op == COMMA && (*at)->left && (*at)->right) {
            slots.push_back(&(*at)->right);
            at = &(*at)->left;
        }
        slots.push_back(at);
        std::reverse(slots.begin(), slots.end());
        Tree* def = slots.back()->get();
        if (!def || def->node.op != DEFAULT || !def->left) return false;
        Block* dblock = target(def->left.get());
        bool constant = sw.left->node.op == ICON && is_integral_type(sw.left->node.type);
        // A case goes when it leads where the default leads, or when a constant selector has
        // another value. Both values are wrapped to the selector's type first, so that in a 16-bit
        // type -1 and 65535 count as the same case.
        auto dropped = [&](const TreePtr& c) {
            if (!c || c->node.op != CASE || !c->left || !c->right) return false;
            if (target(c->right.get()) == dblock) return true;
            return constant && c->left->node.op == ICON &&
                   wrap_to_type(icon_value(c->left->node), sw.left->node.type) !=
                       wrap_to_type(icon_value(sw.left->node), sw.left->node.type);
        };
        if (std::none_of(slots.begin(), slots.end() - 1, [&](TreePtr* c) { return dropped(*c); }))
            return false;
        std::vector<TreePtr> keep;
        for (std::size_t i = 0; i + 1 < slots.size(); ++i) {
            TreePtr& c = *slots[i];
            if (dropped(c))
                free_tree(std::move(c));
            else
                keep.push_back(std::move(c));
        }
        // The slots point into the old list, so whatever is kept must be moved out before the list
        // is freed.
        TreePtr dflt = std::move(*slots.back());
        free_tree(std::move(sw.right));
        if (keep.empty()) {
            int label = static_cast<int>(dflt->left->node.value);
            free_tree(std::move(dflt));
            end_with_branch(b, std::move(sw.left), label);
            return true;
        }
        TreePtr list = std::move(keep.front());
        for (std::size_t i = 1; i < keep.size(); ++i)
            list = make_node(COMMA, T_INT, std::move(list), std::move(keep[i]));
        list = make_node(COMMA, T_INT, std::move(list), std::move(dflt));
        sw.right = std::move(list);
        // The count leaves out the default: with two of five cases dropped it becomes 3.
        sw.node.count = static_cast<std::uint16_t>(keep.size());
        b.stmts.back().tree = simplify_node(std::move(b.stmts.back().tree));
        return true;
    }

    bool simplify_branch_block(Block& b) {
        Stmt& last = b.stmts.back();
        if (!last.tree) return false;
        if (last.tree->node.op == IF && last.tree->left && last.tree->left->node.op != ENDLOOP)
            last.tree->left = simplify_test(std::move(last.tree->left));
        std::uint8_t op = last.tree->node.op;
        if (op != IF && op != SWITCH) return false;
        std::size_t before = b.stmts.size();
        // The hoist returns nothing; a longer statement list is the sign that it did something.
        hoist_test_assignment(b);
        bool changed = b.stmts.size() != before;
        changed |= retarget_block(g, b);
        bool others = false;
        if (ctx.opt.level >= 1 && op == IF) changed |= thread_implied_tests(b, others);
        // Relinking b alone renews what its last statement leads to. Once threading has altered
        // other blocks, the whole graph needs new edges.
        if (others) relink();
        else if (changed) relink(b);
        if (b.succs.size() < 2) return changed;
        if (op == IF) {
            // These steps read the successors of b and so rely on the relink above. The first that
            // succeeds ends the round, because its edit puts the edges out of date for the others.
            if (fold_constant_if(b) || unify_equal_arms(b) || skip_empty_arm(b)) {
                relink(b);
                return true;
            }
        } else if (prune_switch(b)) {
            relink(b);
            return true;
        }
        if (op != IF) return changed;
        if (b.succs.size() == 2 && (b.succs[0] == &b || b.succs[1] == &b) &&
            remove_empty_loop(ctx, g, b)) {
            relink();
            return true;
        }
        if ((mode == 1 && skip_repeated_if(ctx, g, b)) || convert_if_arms(ctx, g, b, mode) ||
            (mode == 1 && combine_if_or(ctx, g, b))) {
            relink();
            return true;
        }
        return changed;
    }

    // One sweep over the depth-first chain; true when something changed.
    bool sweep() {
        bool changed = false;
        for (Block* b = g.entry; b; b = b->next) {
            // The mark is set before the block itself is simplified, so retargeting from here on
            // already stops at it.
            if (ctx.opt.level >= 2 && b->preds.size() >= 2) mark_twin_test_join(*b);
            if (b != g.entry && b->preds.empty()) continue;  // dropped by the relinking
            // A block settles within a few rounds; the bound keeps a
            // pathological graph from holding the sweep.
            for (int round = 0; round < 8; ++round) {
                bool step = false;
                // The next condition reads the successors anew, so a test that has just been
                // folded can be merged or copied in the same round.
                if (!b->stmts.empty() && b->succs.size() >= 2) step |= simplify_branch_block(*b);
                if (!b->stmts.empty() && b->succs.size() == 1) step |= simplify_single_successor(*b);
                if (!step) break;
                changed = true;
                if (b->dfn == 0) break;  // left without a way in
            }
            if (b->dfn == 0) break;  // the chain changed under us: sweep again
        }
        return changed;
    }
};

}  // namespace

int follow_jump_chain(const FlowGraph& g, int label, const Block* from) {
    std::set<const Block*> seen;
    int cur = label;
    int hops = 0;
    for (;;) {
        const Block* b = block_of(g, cur);
        // The end of the chain is tested before the limit, so a chain of exactly 16 branches still
        // gives its last label.
        if (!b || b == from || (b->loop_flags & 1)) return cur;
        int next = forward_label(*b);
        if (next < 0) return cur;
        if (!seen.insert(b).second) return cur;
        if (hops == kMaxJumpHops) return label;
        cur = next;
        ++hops;
    }
}

bool retarget_all_jumps(FlowGraph& g) {
    bool changed = false;
    for (auto& bp : g.layout) {
        Block& b = *bp;
        // Retargeting goes first, as it can bring two arms to one block, which the merge then
        // turns into a branch. Nothing is relinked here, so the edges still show the former
        // targets on return.
        if (retarget_block(g, b)) changed = true;
        if (merge_equal_targets(g, b)) changed = true;
    }
    return changed;
}

void simpcfg(Context& ctx, FlowGraph& g, int mode) {
    if (!g.entry) return;
    Simpcfg s{ctx, g, mode};
    // These late steps come before the relink below, which gives the first sweep edges, chain and
    // numbers that match the graph they leave.
    if (mode == 1) {
        cross_jump(ctx, g);
        share_redundant_ifs(ctx, g);
    }
    ctx.debug("\n\n\t\t\t---------- ENTERING 'simpcfg' ----------\n");
    s.relink();
    for (int sweep = 0; sweep < kMaxCfgSweeps; ++sweep) {
        if (!s.sweep()) break;
        s.relink();
    }
    // A function none of whose blocks ends it never returns.
    bool ends = false;
    for (const Block* b = g.entry; b; b = b->next) ends |= b->succs.empty();
    if (!ends && ctx.fn.symbol) {
        std::string_view name = ctx.fn.symbol->rec.name;
        if (!name.empty() && name.front() == '_') name.remove_prefix(1);
        // The record is looked up by the name without its leading '_'. The flag is added and not
        // removed here, even if a later run finds a way out.
        if (FunctionRecord* f = ctx.functions.find(name)) f->flags |= FUN_never_returns;
    }
}

void simplify_cfg(Context& ctx, FlowGraph& g) { simpcfg(ctx, g, 0); }

}  // namespace kv::refine
