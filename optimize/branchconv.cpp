/*
 * Removes branches by rewriting statement trees and label references of a flow graph in place. The
 * three functions that take a block expect its last statement to be an IF; they find its targets
 * through the labels, check shape and purity, then edit the trees and return true, leaving succs
 * and preds as they were. The two that take the whole graph compare statement lists or tests
 * between blocks, put a BRANCH where a copy stood and call link_blocks once at the end. Until then
 * they read the old edges, so each keeps a set of blocks already changed and passes over them.
 */
#include "optimize/branchconv.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "optimize/cfgedit.hpp"
#include "optimize/fold.hpp"
#include "optimize/printer.hpp"
#include "optimize/relations.hpp"
#include "optimize/rules.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// The label number is the value of the reference node. The result is null when the IF has no
// reference on that side, so callers test or compare the pointer before following it.
Block* target_of(const FlowGraph& g, const Tree* ref) {
    return ref ? label_target(g, static_cast<int>(ref->node.value)) : nullptr;
}

bool is_assign_op(std::uint8_t op) {
    switch (op) {
        case ASG: case PLUSASG: case MINUSASG: case MULTASG: case DIVASG: case MODASG:
        case ANDBASG: case ORBASG: case XORBASG: case SLLASG: case SRLASG:
            return true;
        default:
            return false;
    }
}

// log2 of a positive power of two read in its type, or -1.
int log2_exact(const Tree* c) {
    if (!c || c->node.op != ICON || !is_integral_type(c->node.type)) return -1;
    std::uint32_t v = wrap_to_type(icon_value(c->node), c->node.type);
    // v & (v - 1) clears the lowest set bit, so it leaves zero just for a single bit: 8 & 7 is 0,
    // but 6 & 5 is 4.
    if (v == 0 || (v & (v - 1)) != 0) return -1;
    // The top bit of a signed type is its sign, not a positive power: in 8 bits, 0x80 is -128.
    if (!is_unsigned_type(c->node.type) && v == (1u << (type_bits(c->node.type) - 1))) return -1;
    // Counts the shifts until v is empty after the first: 8 becomes 4, 2, 1, then 0, which gives
    // 3.
    int n = 0;
    while (v >>= 1) ++n;
    return n;
}

// A variable the arms may assign: integral, read without effects.
bool is_plain_integral(const Tree* x) {
    // Purity matters because the rewrites change how often the variable is read and written. The
    // listed operators are a name, a load through a pointer and the two member selections.
    return x && is_integral_type(x->node.type) && is_pure_value(*x) &&
           (x->node.op == NAME || x->node.op == UMULT || x->node.op == STDOT || x->node.op == STREF);
}

// The IF of `b` becomes a branch to `label`.
void end_in_branch(Block& b, int label) {
    Stmt& last = b.stmts.back();
    // Both line numbers are copied first, since pop_back destroys the statement that `last` refers
    // to.
    std::uint16_t line = last.line, rline = last.rline;
    free_tree(std::move(last.tree));
    b.stmts.pop_back();
    b.stmts.push_back(make_branch_stmt(label, line, rline));
}

// if (x & p) x &= ~p; else x |= p;  ->  x ^= p
bool toggle_rewrite(Tree& iff, Stmt& ts, Stmt& fs) {
    // Works on the shape where the nonzero arm clears the bit and the zero arm sets it. The caller
    // has already checked with rest_equal that everything after the first statements is the same,
    // so one arm can stand for both.
    Tree* test = iff.left.get();
    Tree* a = ts.tree.get();
    Tree* b = fs.tree.get();
    if (!test || test->node.op != ANDB || a->node.op != ANDBASG || b->node.op != ORBASG) return false;
    const Tree* x = a->left.get();
    // All three places must name the same variable, or the flip would test one object and change
    // another.
    if (!is_plain_integral(x) || !same_tree(x, b->left.get()) || !same_tree(x, test->left.get()))
        return false;
    int p = log2_exact(test->right.get());
    if (p < 0 || !b->right || b->right->node.op != ICON || !a->right || a->right->node.op != ICON)
        return false;
    std::uint16_t type = x->node.type;
    // The three constants are compared after wrapping to the type of x, so differences above its
    // width do not count. With p = 4 the arms are x &= ~4 and x |= 4: the OR constant must equal
    // 4, and so must the complement of the AND constant.
    std::uint32_t pv = wrap_to_type(icon_value(test->right->node), type);
    if (wrap_to_type(icon_value(b->right->node), type) != pv) return false;
    if (wrap_to_type(~icon_value(a->right->node), type) != pv) return false;
    // The zero arm now holds x ^= p, and the constant test 0 sends control there whatever x is.
    // The other arm keeps its old statement but is no longer reached from this IF.
    b->node.op = XORBASG;
    free_tree(std::move(iff.left));
    iff.left = make_icon(T_INT, 0);
    return true;
}

// if (y & m) x |= c;  ->  x |= (y & m) << d   (c = m << d, d 0..2)
bool one_arm_rewrite(Tree& iff, Stmt& ts) {
    Tree* test = iff.left.get();
    Tree* s = ts.tree.get();
    // The test is evaluated inside the assignment from now on, so it must be pure, and its mask
    // must be a single bit so that y & m is either 0 or exactly m.
    if (!test || test->node.op != ANDB || !is_pure_value(*test) || log2_exact(test->right.get()) < 0)
        return false;
    const Tree* x = s->left.get();
    if (!is_plain_integral(x)) return false;
    const Tree* c = nullptr;
    std::uint8_t op = ILLOP;
    // Both spellings are accepted, x |= c and x = x | c, and the same for exclusive or; either way
    // c is the constant and op the compound operator to build.
    if ((s->node.op == ORBASG || s->node.op == XORBASG) && s->right) {
        c = s->right.get();
        op = s->node.op;
    } else if (s->node.op == ASG && s->right &&
               (s->right->node.op == ORB || s->right->node.op == XORB) &&
               same_tree(s->right->left.get(), x)) {
        c = s->right->right.get();
        op = s->right->node.op == ORB ? ORBASG : XORBASG;
    }
    if (!c) return false;
    // The distance between the two bits: for if (y & 2) x |= 8 it is 3 - 1 = 2, giving x |= (y &
    // 2) << 2, which ORs in 0 or 8. A constant that is no power of two gives -1 and is refused
    // below, as is a bit lower than the mask, which would need a right shift.
    int d = log2_exact(c) - log2_exact(test->right.get());
    if (log2_exact(c) < 0 || d < 0 || d > 2 || test->node.type != x->node.type ||
        c->node.type != x->node.type)
        return false;
    std::uint16_t type = x->node.type;
    // The test and x are copied before the trees that own them are freed; x points into ts.tree.
    TreePtr v = copy_tree(*test);
    if (d > 0) v = make_node(SLL, type, std::move(v), make_icon(T_INT, d));
    TreePtr target = copy_tree(*x);
    free_tree(std::move(ts.tree));
    ts.tree = make_node(op, type, std::move(target), simplify(std::move(v)));
    free_tree(std::move(iff.left));
    // The arm now runs on each pass through the IF. With the bit clear it ORs or XORs in 0, which
    // leaves the value of x unchanged.
    iff.left = make_icon(T_INT, 1);
    return true;
}

bool rest_equal(const FlowGraph& g, const Block& t, const Block& f) {
    // The first statements are skipped because they are the ones allowed to differ; the callers
    // compare those themselves. Empty blocks are refused, as they have no first statement to
    // merge.
    if (t.stmts.size() != f.stmts.size() || t.stmts.empty()) return false;
    for (std::size_t i = 1; i < t.stmts.size(); ++i)
        if (!same_stmt(g, t.stmts[i], f.stmts[i])) return false;
    return true;
}

std::string block_listing(Context& ctx, const Block* b) {
    return list_block_statements(b, b, [&ctx](const Node& n) { return name_of(ctx, n); });
}

}  // namespace

// Tries the rewrites from the cheapest result up: the one-armed form, the bit toggle, then a
// conditional expression when mode is 1. The first two leave the IF in place with a constant test,
// while the last replaces it by a BRANCH.
bool convert_if_arms(Context& ctx, FlowGraph& g, Block& b, int mode) {
    Tree& iff = *b.stmts.back().tree;
    if (!iff.left || iff.left->node.op == ENDLOOP) return false;
    Block* t = target_of(g, if_nonzero(iff));
    Block* f = target_of(g, if_zero(iff));
    // An arm that is the entry block, or `b` itself, can be reached in other ways than through
    // this test, and two equal targets leave nothing to choose between.
    if (!t || !f || t == f || t == g.entry || f == g.entry || t == &b || f == &b) return false;
    if (t->stmts.empty() || f->stmts.empty() || !t->stmts[0].tree || !f->stmts[0].tree) return false;
    // An arm with a second predecessor cannot be edited to suit this test. The exception is an if
    // without else: T is entered from here alone, holds one statement and a BRANCH, and goes on to
    // F, which is left untouched.
    if (t->preds.size() > 1 || f->preds.size() > 1) {
        if (t->preds.size() == 1 && t->succs.size() == 1 && t->succs[0] == f && t->stmts.size() == 2 &&
            t->stmts[1].tree && t->stmts[1].tree->node.op == BRANCH)
            return one_arm_rewrite(iff, t->stmts[0]);
        return false;
    }
    if (!rest_equal(g, *t, *f)) return false;
    if (toggle_rewrite(iff, t->stmts[0], f->stmts[0])) return true;
    Tree* a = t->stmts[0].tree.get();
    Tree* c = f->stmts[0].tree.get();
    if (a->node.op != c->node.op || mode != 1) return false;
    if (is_assign_op(a->node.op)) {
        // Both arms must store into the same place, and its address must be free of effects
        // because one of the two copies disappears.
        if (!a->left || !c->left || !same_tree(a->left.get(), c->left.get()) || !is_pure_value(*a->left))
            return false;
        // The test moves into the right side of the assignment. A target other than a NAME may
        // need its address computed, and an effect in the test could change that address, so the
        // test must then be pure.
        if (a->left->node.op != NAME && !is_pure_value(*iff.left)) return false;
    } else if (a->node.op != RETURN) {
        return false;
    }
    // Both values become operands of one QUEST node, which has a single type, so no conversion is
    // put in to bring them together.
    if (!a->right || !c->right || a->right->node.type != c->right->node.type) return false;
    std::uint16_t type = a->right->node.type;
    if (type_bits(type) == 0) return false;
    // if (c) x = 1; else x = 2; becomes x = c ? 1 : 2 in T. The test and T's value are moved, F's
    // value is copied, and F is left without the edge from `b`.
    TreePtr q = make_node(QUEST, type, std::move(iff.left),
                          make_node(COLON, type, std::move(a->right), copy_tree(*c->right)));
    a->right = simplify(std::move(q));
    end_in_branch(b, first_label(ctx, g, *t));
    return true;
}

// Handles a test followed by a block that starts with the same test and the same two targets, one
// of which is that block itself. Going there unconditionally gives the same outcome, since the
// second test decides again with nothing executed in between; this is why the first one must be
// pure.
bool skip_repeated_if(Context& ctx, FlowGraph& g, Block& b) {
    Block* n = b.next;
    if (!n || n == &b || n->stmts.empty() || !n->stmts.front().tree) return false;
    Tree& iff = *b.stmts.back().tree;
    Tree& other = *n->stmts.front().tree;
    if (other.node.op != IF || !iff.left || !is_pure_value(*iff.left)) return false;
    Block* t = target_of(g, if_nonzero(iff));
    Block* f = target_of(g, if_zero(iff));
    if (t != n && f != n) return false;
    if (target_of(g, if_nonzero(other)) != t || target_of(g, if_zero(other)) != f) return false;
    if (!same_tree(iff.left.get(), other.left.get())) return false;
    end_in_branch(b, first_label(ctx, g, *n));
    return true;
}

bool combine_if_or(Context& ctx, FlowGraph& g, Block& b) {
    (void)ctx;
    Tree& iff = *b.stmts.back().tree;
    if (!iff.left || iff.left->node.op == ENDLOOP) return false;
    // Negating the test and exchanging the two label references keeps the meaning of an IF. It is
    // therefore harmless when a later check returns false after a turn.
    auto turn = [](Tree& t) {
        t.left = simplify_test(make_node(EXCLAIM, T_INT, std::move(t.left)));
        std::swap(t.right->left, t.right->right);
    };
    // Accepts X as the second half of an or: `b` must be its one way in, its first statement must
    // already be the test so that no other work is skipped, and one of its targets must be the
    // block the first test also goes to.
    auto candidate = [&](Block* x, Block* other) -> Tree* {
        if (!x || x == &b || x == g.entry || x->preds.size() != 1 || x->preds[0] != &b ||
            x->stmts.empty() || !x->stmts.front().tree)
            return nullptr;
        Tree* xi = x->stmts.front().tree.get();
        if (xi->node.op != IF || !xi->left || xi->left->node.op == ENDLOOP || !if_nonzero(*xi) ||
            !if_zero(*xi))
            return nullptr;
        if (target_of(g, if_nonzero(*xi)) != other && target_of(g, if_zero(*xi)) != other)
            return nullptr;
        return xi;
    };
    Block* t = target_of(g, if_nonzero(iff));
    Block* f = target_of(g, if_zero(iff));
    Tree* xi = candidate(f, t);
    if (!xi) {
        xi = candidate(t, f);
        if (!xi) return false;
        turn(iff);
        std::swap(t, f);
    }
    // After this both tests reach T when nonzero. So if (a) goto T; else if (c) goto T; else goto
    // G; becomes if (a || c) goto T; else goto G, with the short circuit keeping the order of
    // evaluation.
    if (target_of(g, if_nonzero(*xi)) != t) turn(*xi);
    if (xi->left->node.op == ICON) return false;
    // The zero side takes over X's own zero label, so the edge to X goes away; X keeps its tree,
    // as the test is copied.
    if_zero(iff)->node.value = if_zero(*xi)->node.value;
    iff.left = simplify_test(make_node(OROR, T_INT, std::move(iff.left), copy_tree(*xi->left)));
    return true;
}

// Runs in two rounds: first blocks without successors, then blocks that share their one successor.
// The entry block is never emptied, because the first round pairs places from 1 up and the second
// skips it by name.
void cross_jump(Context& ctx, FlowGraph& g) {
    if (ctx.opt.level == 0 || !g.entry || !g.entry->next) return;
    ctx.debug("\n\n\t\t\t---------- ENTERING 'cross_jump' ----------\n");
    std::vector<Block*> chain;
    for (Block* b = g.entry; b; b = b->next) chain.push_back(b);
    // Each block's place in the chain, found by its address.
    std::vector<std::pair<const Block*, std::size_t>> place;
    place.reserve(chain.size());
    for (std::size_t i = 0; i < chain.size(); ++i) place.emplace_back(chain[i], i);
    std::sort(place.begin(), place.end());
    auto place_of = [&place](const Block* b) -> std::ptrdiff_t {
        // Index 0 is the smallest possible second part, so the search lands on the pair of `b`
        // itself if there is one; a block outside the chain gives -1.
        auto at = std::lower_bound(place.begin(), place.end(), std::pair<const Block*, std::size_t>{b, 0});
        return at != place.end() && at->first == b ? static_cast<std::ptrdiff_t>(at->second) : -1;
    };
    std::set<Block*> emptied;
    bool changed = false;
    auto redirect = [&](Block& y, Block& x) {
        ctx.debug("\n\tBB " + std::to_string(y.dfn) + " is redundant with BB " + std::to_string(x.dfn) +
                  "\n");
        ctx.debug("\n" + block_listing(ctx, &y) + "\n" + block_listing(ctx, &x));
        // The line numbers are read before clear_block, as they belong to the statement that goes
        // away.
        std::uint16_t line = y.stmts.front().line, rline = y.stmts.front().rline;
        clear_block(y);
        y.stmts.push_back(make_branch_stmt(first_label(ctx, g, x), line, rline));
        emptied.insert(&y);
        changed = true;
    };
    // Statement lists are compared only within groups of equal hashes: a
    // group is searched in the order the whole list was.
    std::unordered_map<const Block*, std::uint64_t> hashes;
    // A hash is computed once per block and not renewed after a redirect. That is harmless because
    // emptied blocks are passed over, and equal hashes are still confirmed by same_stmt_lists.
    auto hash_of = [&](const Block* b) {
        auto [at, fresh] = hashes.try_emplace(b, 0);
        if (fresh) at->second = stmt_list_hash(g, b->stmts);
        return at->second;
    };
    // Blocks that end the function the same way.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> ending;
    for (std::size_t i = 1; i < chain.size(); ++i)
        if (chain[i]->succs.empty()) ending[hash_of(chain[i])].push_back(i);
    for (std::size_t i = chain.size(); i-- > 1;) {
        Block* x = chain[i];
        if (!x->succs.empty() || x->stmts.empty() || emptied.count(x)) continue;
        const std::vector<std::size_t>& group = ending[hash_of(x)];
        // Walks the group backwards from the place of X, so the last copy in the chain is kept:
        // with equal blocks at places 2, 5 and 7, the one at 7 stays and 5 and 2 branch to it.
        for (auto at = std::lower_bound(group.begin(), group.end(), i); at != group.begin();) {
            Block* y = chain[*--at];
            if (!emptied.count(y) && same_stmt_lists(g, y->stmts, x->stmts)) redirect(*y, *x);
        }
    }
    // Blocks that go on to one block with the same statements.
    using Groups = std::unordered_map<std::uint64_t, std::vector<Block*>>;
    std::unordered_map<const Block*, Groups> preds_of;  // a successor's predecessors
    for (std::size_t i = chain.size(); i-- > 1;) {
        Block* x = chain[i];
        if (x->succs.size() != 1 || emptied.count(x) || x->stmts.empty()) continue;
        Block* s = x->succs[0];
        // A block that starts with a BRANCH has no work to share; replacing it would only trade
        // one jump for another.
        if (s == x || !x->stmts.front().tree || x->stmts.front().tree->node.op == BRANCH) continue;
        std::ptrdiff_t at = place_of(s);
        if (at > 0) {
            // P lies right before S in the chain. When it holds the same statements and X has the
            // higher dfn, X is passed over here so that P can be the copy that stays, next to
            // their common successor.
            Block* p = chain[static_cast<std::size_t>(at) - 1];
            if (x->dfn > s->dfn && s != g.entry && p != x && p->succs.size() == 1 && p->succs[0] == s &&
                !emptied.count(p) && same_stmt_lists(g, p->stmts, x->stmts))
                continue;
        }
        auto [groups, fresh] = preds_of.try_emplace(s);
        if (fresh)
            for (Block* y : s->preds) groups->second[hash_of(y)].push_back(y);
        auto group = groups->second.find(hash_of(x));
        if (group == groups->second.end()) continue;
        bool x_before_s = x->next == s;
        for (Block* y : group->second) {
            if (y == x || y == g.entry || emptied.count(y) || y->succs.size() != 1) continue;
            // Normally the copy with the lower dfn gives way. If X lies right before S, it is kept
            // whatever the order.
            if (!(y->dfn < x->dfn || x_before_s)) continue;
            if (same_stmt_lists(g, y->stmts, x->stmts)) redirect(*y, *x);
        }
    }
    if (changed) link_blocks(ctx, g);
}

void share_redundant_ifs(Context& ctx, FlowGraph& g) {
    if (ctx.opt.level == 0 || !g.entry || !g.entry->next) return;
    std::vector<Block*> chain;
    for (Block* b = g.entry; b; b = b->next) chain.push_back(b);
    auto names = [&ctx](const Node& n) { return name_of(ctx, n); };
    auto ends_in_if = [](const Block* b) {
        return b->succs.size() == 2 && !b->stmts.empty() && b->stmts.back().tree &&
               b->stmts.back().tree->node.op == IF;
    };
    std::set<const Block*> done;  // blocks whose test now branches elsewhere
    // The blocks made for a test of their own, each to go right after the
    // block it came from (at most one each).
    std::unordered_map<const Block*, std::unique_ptr<Block>> placed_after;
    bool changed = false;
    for (std::size_t i = chain.size(); i-- > 0;) {
        Block* x = chain[i];
        if (done.count(x) || !ends_in_if(x)) continue;
        // Any successor other than X serves: a block with the same test and targets must be among
        // its predecessors too, so only that list is searched.
        Block* s = x->succs[0] != x ? x->succs[0] : x->succs[1];
        Block* shared = nullptr;  // the block that holds X's test alone
        const Stmt* test = &x->stmts.back();
        for (Block* y : s->preds) {
            if (y == x || done.count(y) || !ends_in_if(y) || !same_stmt(g, y->stmts.back(), *test)) continue;
            ctx.debug("\n\tIF in bb " + std::to_string(y->dfn) + " is redundant with bb " +
                      std::to_string(x->dfn) + ":\n\t\t" + tree2infix(*y->stmts.back().tree, names) + "\n");
            if (!shared) {
                // X can be branched to directly if it is nothing but its test. Otherwise a jump to
                // X would repeat its other statements, so the test moves out into a new block.
                if (x->stmts.size() == 1 && x != g.entry) {
                    shared = x;
                } else {
                    // The test goes into a block of its own after X.
                    auto nb = std::make_unique<Block>();
                    shared = nb.get();
                    Stmt& moved = x->stmts.back();
                    std::uint16_t line = moved.line, rline = moved.rline;
                    shared->stmts.push_back(std::move(moved));
                    x->stmts.pop_back();
                    placed_after[x] = std::move(nb);
                    x->stmts.push_back(make_branch_stmt(first_label(ctx, g, *shared), line, rline));
                    // `test` pointed at the statement just moved and popped, so it is set to the
                    // new place before the next predecessor is compared with it.
                    test = &shared->stmts.back();
                    done.insert(x);
                }
            }
            Stmt& yt = y->stmts.back();
            std::uint16_t line = yt.line, rline = yt.rline;
            free_tree(std::move(yt.tree));
            y->stmts.pop_back();
            y->stmts.push_back(make_branch_stmt(first_label(ctx, g, *shared), line, rline));
            done.insert(y);
            changed = true;
        }
    }
    if (!placed_after.empty()) {
        std::vector<std::unique_ptr<Block>> layout;
        layout.reserve(g.layout.size() + placed_after.size());
        for (auto& b : g.layout) {
            // Looked up before the move, while `b` still owns its block. The new block goes right
            // behind the one it was cut from, and blocks keep their addresses because only the
            // owning pointers move.
            auto made = placed_after.find(b.get());
            layout.push_back(std::move(b));
            if (made != placed_after.end()) layout.push_back(std::move(made->second));
        }
        g.layout = std::move(layout);
    }
    if (changed) link_blocks(ctx, g);
}

}  // namespace kv::refine
