#include "optimize/flow.hpp"

#include <algorithm>

#include "optimize/fold.hpp"
#include "optimize/assigns.hpp"
#include "optimize/liveregs.hpp"
#include "optimize/outforms.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

TreePtr make_labelref(int number) {
    auto t = make_node(LABELREF, T_INT);
    t->node.value = static_cast<std::uint32_t>(number);
    return t;
}

TreePtr make_branch(int number) { return make_node(BRANCH, T_INT, make_labelref(number)); }

TreePtr make_labeldef(int number) {
    auto t = make_node(LABELDEF, 0);
    t->node.value = static_cast<std::uint32_t>(number);
    return t;
}

std::uint8_t op_of(const Stmt& s) { return s.tree ? s.tree->node.op : NOP; }

bool is_jump(std::uint8_t op) { return op == RETURN || op == BRANCH || op == URETURN; }

bool ends_block(std::uint8_t op) { return is_jump(op) || op == IF || op == SWITCH; }

bool has_default(const Tree* list) {
    for (const Tree* t = list; t;) {
        if (t->node.op == DEFAULT) return true;
        if (t->node.op == COMMA) {
            if (t->right && t->right->node.op == DEFAULT) return true;
            t = t->left.get();
        } else {
            break;
        }
    }
    return false;
}

Block* find_label(FlowGraph& g, int number) {
    auto it = g.label_block.find(number);
    if (it == g.label_block.end())
        throw Stop("\n!!! COMPILER (OPTIMIZER) ERROR IN 'find_label', INDEX=" +
                       std::to_string(number) + " !!!\n",
                   true);
    return it->second;
}

TreePtr make_fn_name(Context& ctx) {
    auto t = make_node(NAME, static_cast<std::uint16_t>(ctx.fn.symbol->rec.stype));
    t->node.value = ctx.fn.symbol->id;
    return t;
}

}  // namespace

// Every LABELREF node of a tree, left before right.
void collect_labelrefs(Tree* t, std::vector<Tree*>& out) {
    std::vector<Tree*> stack{t};
    while (!stack.empty()) {
        Tree* x = stack.back();
        stack.pop_back();
        if (!x) continue;
        if (x->node.op == LABELREF) out.push_back(x);
        stack.push_back(x->right.get());
        stack.push_back(x->left.get());
    }
}

bool names_var(const Tree* t, std::uint32_t id) {
    std::vector<const Tree*> stack{t};
    while (!stack.empty()) {
        const Tree* x = stack.back();
        stack.pop_back();
        if (!x) continue;
        if (x->node.op == NAME && x->node.value == id) return true;
        stack.push_back(x->left.get());
        stack.push_back(x->right.get());
    }
    return false;
}

bool is_bare_name(const Tree* t) { return t && t->node.op == NAME && !t->left && !t->right; }

const Tree* stored_name(const Tree* t) {
    while (t && t->node.op == STDOT) t = t->left.get();
    return is_bare_name(t) ? t : nullptr;
}

bool entry_repeats_back_test(const Block& h, std::uint32_t counter) {
    if (!(h.loop_flags & 1)) return false;
    for (std::uint32_t id : h.twin_varying)
        if (id != counter) return false;
    return true;
}

bool same_tree(const Tree* a, const Tree* b) {
    std::vector<std::pair<const Tree*, const Tree*>> stack{{a, b}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (!x || !y) {
            if (x != y) return false;
            continue;
        }
        const Node& m = x->node;
        const Node& n = y->node;
        if (m.op != n.op || m.type != n.type || m.qual != n.qual || m.level != n.level ||
            m.index != n.index || m.value != n.value || m.count != n.count || m.call != n.call ||
            m.text != n.text || m.dims != n.dims)
            return false;
        stack.push_back({x->left.get(), y->left.get()});
        stack.push_back({x->right.get(), y->right.get()});
    }
    return true;
}

void sequence_statements(Context& ctx) {
    std::vector<Stmt> out;
    out.reserve(ctx.fn.stmts.size());
    for (Stmt& s : ctx.fn.stmts) {
        if (op_of(s) == CBRANCH && s.tree->left && s.tree->right) {
            // CBRANCH jumps when its test is zero: the IF names the fall-through
            // label first (test nonzero) and the jump's label second.
            int fall = ++ctx.fn.next_label;
            TreePtr test = std::move(s.tree->left);
            TreePtr target = std::move(s.tree->right);
            std::uint16_t type = s.tree->node.type;
            free_tree(std::move(s.tree));
            s.tree = make_node(IF, type, std::move(test),
                               make_node(COMMA, T_INT, make_labelref(fall), std::move(target)));
            std::uint16_t line = s.line, rline = s.rline;
            out.push_back(std::move(s));
            Stmt l;
            l.tree = make_labeldef(fall);
            l.line = line;
            l.rline = rline;
            out.push_back(std::move(l));
            continue;
        }
        out.push_back(std::move(s));
    }
    ctx.fn.stmts = std::move(out);
}

void build_cfg(Context& ctx, FlowGraph& g) {
    std::vector<Stmt>& list = ctx.fn.stmts;
    if (list.empty() || !is_jump(op_of(list.back()))) {
        Stmt u;
        u.tree = make_node(URETURN, 0, make_fn_name(ctx));
        list.push_back(std::move(u));
    }
    // Blocks in program order; a block ends at a jump, a test or a switch.
    Block* cur = nullptr;
    bool dead = false;  // behind an unconditional jump, before the next label
    for (std::size_t i = 0; i < list.size(); ++i) {
        Stmt& s = list[i];
        std::uint8_t op = op_of(s);
        if (op == LABELDEF) {
            int number = static_cast<int>(s.tree->node.value);
            if (cur && !dead && !cur->stmts.empty()) {
                if (!ends_block(op_of(cur->stmts.back()))) {
                    Stmt b;
                    b.tree = make_branch(number);
                    b.line = cur->stmts.back().line;
                    b.rline = cur->stmts.back().rline;
                    cur->stmts.push_back(std::move(b));
                }
                cur = nullptr;
            }
            if (!cur || dead) {
                g.layout.push_back(std::make_unique<Block>());
                cur = g.layout.back().get();
                dead = false;
            }
            cur->labels.push_back(number);
            g.label_block[number] = cur;
            continue;
        }
        if (dead) continue;  // cannot be reached
        if (!cur) {
            g.layout.push_back(std::make_unique<Block>());
            cur = g.layout.back().get();
        }
        if (op == SWITCH && s.tree->right && !has_default(s.tree->right.get())) {
            int target;
            if (i + 1 < list.size() && op_of(list[i + 1]) == LABELDEF) {
                target = static_cast<int>(list[i + 1].tree->node.value);
            } else if (i + 1 < list.size() && op_of(list[i + 1]) == BRANCH &&
                       list[i + 1].tree->left && list[i + 1].tree->left->node.op == LABELREF) {
                target = static_cast<int>(list[i + 1].tree->left->node.value);
            } else {
                target = ++ctx.fn.next_label;
                Stmt l;
                l.tree = make_labeldef(target);
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(l));
            }
            Stmt& sw = list[i];
            TreePtr cases = std::move(sw.tree->right);
            sw.tree->right = make_node(COMMA, T_INT, std::move(cases),
                                       make_node(DEFAULT, T_INT, make_labelref(target)));
        }
        cur->stmts.push_back(std::move(list[i]));
        if (ends_block(op)) dead = true;
    }
    list.clear();
    // The exit block holds the one return that falls off the end.
    auto exit = std::make_unique<Block>();
    int exit_label = ++ctx.fn.next_label;
    exit->labels.push_back(exit_label);
    Stmt u;
    u.tree = make_node(URETURN, 0, make_fn_name(ctx));
    exit->stmts.push_back(std::move(u));
    g.label_block[exit_label] = exit.get();
    g.exit = exit.get();
    g.layout.push_back(std::move(exit));

    // Successor edges.
    int uon = 0;
    for (auto& bp : g.layout) {
        Block* b = bp.get();
        b->uon = ++uon;
        b->dfn = 0;
        b->succs.clear();
        if (b->stmts.empty()) {
            // A block of labels only falls into the next one.
            auto it = std::find_if(g.layout.begin(), g.layout.end(),
                                   [b](const auto& x) { return x.get() == b; });
            if (++it != g.layout.end()) {
                Stmt br;
                br.tree = make_branch((*it)->labels.empty() ? 0 : (*it)->labels.front());
                if ((*it)->labels.empty()) {
                    int n = ++ctx.fn.next_label;
                    (*it)->labels.push_back(n);
                    g.label_block[n] = it->get();
                    br.tree->left->node.value = static_cast<std::uint32_t>(n);
                }
                b->stmts.push_back(std::move(br));
            }
        }
        if (b->stmts.empty()) continue;
        Stmt& last = b->stmts.back();
        if (b != g.exit && op_of(last) == URETURN) {
            free_tree(std::move(last.tree));
            last.tree = make_branch(exit_label);
        }
    }
    g.entry = g.layout.front().get();
    link_blocks(ctx, g);
}

namespace {

// The blocks the LABELREFs of `b`'s last statement reach, left before right,
// once each (each target marked with a new round); the last one met comes
// first.
template <class Target>
void collect_successors(FlowGraph& g, Block& b, Target target, std::vector<Tree*>& trees) {
    b.succs.clear();
    if (b.stmts.empty()) return;
    Stmt& last = b.stmts.back();
    if (op_of(last) == RETURN || op_of(last) == URETURN) return;
    const std::uint64_t round = ++g.link_round;
    trees.assign(1, last.tree.get());
    while (!trees.empty()) {
        Tree* x = trees.back();
        trees.pop_back();
        if (!x) continue;
        if (x->node.op == LABELREF) {
            Block* t = target(static_cast<int>(x->node.value));
            if (t && t->target_mark != round) {
                t->target_mark = round;
                b.succs.push_back(t);
            } else if (!t && std::find(b.succs.begin(), b.succs.end(), t) == b.succs.end()) {
                b.succs.push_back(t);
            }
        }
        trees.push_back(x->right.get());
        trees.push_back(x->left.get());
    }
    std::reverse(b.succs.begin(), b.succs.end());
}

// Successors that go on first, blocks that end the function last.
void order_successors(std::vector<Block*>& succs, std::vector<Block*>& ending) {
    ending.clear();
    std::size_t going = 0;
    for (Block* s : succs) {
        if (s->succs.empty()) ending.push_back(s);
        else succs[going++] = s;
    }
    succs.resize(going);
    succs.insert(succs.end(), ending.rbegin(), ending.rend());
}

}  // namespace

void link_blocks(Context& ctx, FlowGraph& g) {
    ++g.whole_links;
    // The graph is linked again after every edit of a pass: one call walks
    // every block without allocating per block, and finds the labels' blocks
    // in a table by number when the numbers are few enough for one.
    std::vector<Block*> by_label;
    if (!g.label_block.empty()) {
        int low = g.label_block.begin()->first, high = low;
        for (const auto& entry : g.label_block) {
            low = std::min(low, entry.first);
            high = std::max(high, entry.first);
        }
        if (low >= 0 && static_cast<std::size_t>(high) < 4 * g.label_block.size() + 4096) {
            by_label.assign(static_cast<std::size_t>(high) + 1, nullptr);
            for (const auto& [n, b] : g.label_block) by_label[static_cast<std::size_t>(n)] = b;
        }
    }
    auto target = [&](int n) {
        if (n >= 0 && static_cast<std::size_t>(n) < by_label.size() && by_label[static_cast<std::size_t>(n)])
            return by_label[static_cast<std::size_t>(n)];
        return find_label(g, n);
    };
    std::vector<Tree*> trees;
    for (auto& bp : g.layout) {
        Block* b = bp.get();
        b->preds.clear();
        b->dfn = 0;
        b->pre = 0;
        b->parent = nullptr;
        b->next = nullptr;
        b->prev = nullptr;
        collect_successors(g, *b, target, trees);
    }
    std::vector<Block*> ending;
    for (auto& bp : g.layout) order_successors(bp->succs, ending);
    // Depth-first search without recursion; reverse postorder. `pre` is the
    // order in which the search first reaches each block.
    std::vector<Block*> order;
    {
        int reached = 1;
        std::vector<std::pair<Block*, std::size_t>> stack{{g.entry, 0}};
        g.entry->dfn = 1;
        g.entry->pre = reached;
        while (!stack.empty()) {
            auto& [b, cursor] = stack.back();
            if (cursor < b->succs.size()) {
                Block* s = b->succs[cursor++];
                if (s->dfn == 0) {
                    s->dfn = 1;
                    s->pre = ++reached;
                    s->parent = b;
                    stack.push_back({s, 0});
                }
                continue;
            }
            order.push_back(b);
            stack.pop_back();
        }
    }
    std::reverse(order.begin(), order.end());
    g.count = static_cast<int>(order.size());
    for (auto& bp : g.layout) bp->dfn = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i]->dfn = static_cast<int>(i) + 1;
        order[i]->next = i + 1 < order.size() ? order[i + 1] : nullptr;
        order[i]->prev = i > 0 ? order[i - 1] : nullptr;
    }
    // Each block once among its successors' predecessors (its successors
    // are distinct), the last one in depth-first order first.
    for (Block* b : order)
        for (Block* s : b->succs) s->preds.push_back(b);
    for (auto& bp : g.layout) std::reverse(bp->preds.begin(), bp->preds.end());
    for (auto& bp : g.layout) {
        if (bp->dfn == 0 && !bp->stmts.empty()) {
            ctx.debug("\nUNREACHABLE BASIC BLOCK: UON==" + std::to_string(bp->uon) + "\n");
            for (Stmt& s : bp->stmts) free_tree(std::move(s.tree));
            bp->stmts.clear();
        }
    }
}

void relink_block(Context& ctx, FlowGraph& g, Block& b, bool dense) {
    // The search from `b` went on to its children (the successors it reached
    // first from `b`) in the order of b's successors; the others it had
    // reached before. It goes the same way after the edit when the children
    // keep their order among the new successors and every other new
    // successor has been reached by the time the search comes to it: before
    // `b`, or within the subtree of a child that comes before it. A child
    // that is no longer a successor may be left out when only `b` reached
    // it and it led the search nowhere: the search then goes as before
    // without it. A block that stops or starts ending the function changes
    // the order of others' successors: that, and the debug file's block
    // numbers, take a whole relinking.
    std::vector<Block*> old = b.succs;
    std::vector<Tree*> trees;
    collect_successors(g, b, [&g](int n) { return find_label(g, n); }, trees);
    std::vector<Block*> ending;
    order_successors(b.succs, ending);
    // Membership by mark: a switch has many successors.
    auto mark = [&g](const std::vector<Block*>& list) {
        const std::uint64_t round = ++g.link_round;
        for (Block* x : list)
            if (x) x->target_mark = round;
        return round;
    };
    const std::uint64_t in_new = mark(b.succs);
    bool local = !ctx.odb && b.dfn != 0 && old.empty() == b.succs.empty();
    std::vector<Block*> children;
    Block* dropped = nullptr;
    for (Block* x : old) {
        if (!local) break;
        if (!x || x->dfn == 0) local = false;
        else if (x->parent != &b) continue;
        else if (x->target_mark == in_new) children.push_back(x);
        else if (dense || dropped || x == g.entry || x->preds.size() != 1) local = false;
        else {
            dropped = x;
            for (const Block* z : x->succs)
                if (!z || z->dfn == 0 || z->pre >= x->pre) local = false;
        }
    }
    std::size_t k = 0;
    for (Block* y : b.succs) {
        if (!local) break;
        if (!y || y->dfn == 0) {
            local = false;
        } else if (y->parent == &b) {
            if (k < children.size() && children[k] == y) ++k;
            else local = false;
        } else {
            bool in_subtree = y->pre > b.pre && y->dfn > b.dfn;
            local = y == &b || y->pre < b.pre ||
                    (in_subtree && (k == children.size() || y->pre < children[k]->pre));
        }
    }
    if (!local) {
        link_blocks(ctx, g);
        return;
    }
    // Predecessors stay in falling depth-first order.
    auto place = [](std::vector<Block*>& preds, const Block* p) {
        return std::lower_bound(preds.begin(), preds.end(), p->dfn,
                                [](const Block* x, int dfn) { return x->dfn > dfn; });
    };
    auto erase = [&place](Block* s, const Block* p) {
        auto at = place(s->preds, p);
        if (at != s->preds.end() && *at == p) s->preds.erase(at);
    };
    for (Block* s : old)
        if (s->target_mark != in_new) erase(s, &b);
    const std::uint64_t in_old = mark(old);
    for (Block* s : b.succs)
        if (s->target_mark != in_old) s->preds.insert(place(s->preds, &b), &b);
    if (dropped) {
        for (Block* z : dropped->succs) erase(z, dropped);
        dropped->preds.clear();
        dropped->succs.clear();
        dropped->prev->next = dropped->next;
        if (dropped->next) dropped->next->prev = dropped->prev;
        dropped->next = dropped->prev = dropped->parent = nullptr;
        dropped->dfn = dropped->pre = 0;
        --g.count;
        for (Stmt& s : dropped->stmts) free_tree(std::move(s.tree));
        dropped->stmts.clear();
    }
}

void relink_merged(Context& ctx, FlowGraph& g, Block& b, Block& s) {
    // The search went from `b` to `s` alone and on from `s` as it now goes
    // on from `b`; `s` came right after `b` in the chain. A block that stops
    // ending the function or starts it changes the order of others'
    // successors, and the debug file numbers the blocks: both take a whole
    // relinking, as does any other state than the one described.
    bool local = !ctx.odb && b.dfn != 0 && s.dfn != 0 && &s != g.entry && &s != &b &&
                 s.parent == &b && b.next == &s && b.succs.size() == 1 && b.succs[0] == &s &&
                 s.preds.size() == 1 && s.preds[0] == &b && !s.succs.empty() && s.stmts.empty() &&
                 !b.stmts.empty();
    if (local) {
        // b's last statement is s's last: the same targets in the same order.
        std::vector<Tree*> trees;
        std::vector<Block*> ending;
        collect_successors(g, b, [&g](int n) { return find_label(g, n); }, trees);
        order_successors(b.succs, ending);
        local = b.succs == s.succs;
    }
    if (!local) {
        link_blocks(ctx, g);
        return;
    }
    // Predecessors stay in falling depth-first order: `b` takes `s`'s
    // place, as no block comes between them.
    for (Block* z : s.succs) {
        auto at = std::lower_bound(z->preds.begin(), z->preds.end(), s.dfn,
                                   [](const Block* x, int dfn) { return x->dfn > dfn; });
        if (at != z->preds.end() && *at == &s) *at = &b;
        else std::replace(z->preds.begin(), z->preds.end(), &s, &b);
        if (z->parent == &s) z->parent = &b;
    }
    b.next = s.next;
    if (s.next) s.next->prev = &b;
    s.preds.clear();
    s.succs.clear();
    s.next = s.prev = s.parent = nullptr;
    s.dfn = s.pre = 0;
    --g.count;
}

namespace {

// The constant as a signed number of its width.
std::int64_t signed_constant(const Node& c) {
    std::uint32_t v = wrap_to_type(c.value, c.type);
    return type_bits(c.type) == 16 ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
}

bool is_plain_asg(const Stmt& s) {
    return s.tree && s.tree->node.op == ASG && s.tree->left && s.tree->right;
}

// True when `s`'s value, followed through nested assignments to targets
// without effects, ends in the constant that `n` assigns (0, or 1 when
// unsigned), every step integral and as wide as `n`'s target.
bool same_constant_chain(const Stmt& s, const Stmt& n) {
    const Node& c = n.tree->right->node;
    std::int64_t want = signed_constant(c);
    if (!(want == 0 || (want == 1 && is_unsigned_type(c.type)))) return false;
    int width = type_bits(n.tree->node.type);
    const Tree* t = s.tree.get();
    while (t->node.op == ASG) {
        if (!t->left || !t->right || !is_integral_type(t->node.type) || type_bits(t->node.type) != width ||
            !is_pure_value(*t->left))
            return false;
        t = t->right.get();
    }
    return t->node.op == ICON && is_integral_type(t->node.type) && signed_constant(t->node) == want;
}

// A non-volatile variable: its address needs nothing that the earlier
// assignments of a chain could change, whatever order the code generator
// evaluates the two sides in.
bool is_plain_variable(const Tree& t) {
    return t.node.op == NAME && !(t.node.qual & Q_VOLATILE) && !t.left && !t.right;
}

// x = 0; y = 0 on one source line becomes y = (x = 0).
void chain_constant_assignments(std::vector<Stmt>& stmts) {
    std::vector<Stmt> out;
    out.reserve(stmts.size());
    for (Stmt& s : stmts) {
        if (!out.empty()) {
            Stmt& prev = out.back();
            if (is_plain_asg(prev) && is_plain_asg(s) && s.tree->right->node.op == ICON &&
                prev.rline == s.rline && is_integral_type(s.tree->node.type) &&
                is_plain_variable(*s.tree->left) && same_constant_chain(prev, s)) {
                free_tree(std::move(s.tree->right));
                s.tree->right = std::move(prev.tree);
                prev.tree = std::move(s.tree);
                continue;
            }
        }
        out.push_back(std::move(s));
    }
    stmts = std::move(out);
}

}  // namespace

void prepare_output(Context& ctx, FlowGraph& g) {
    ctx.fn.leaf = true;
    std::vector<std::uint32_t> candidates = assignment_candidates(ctx, g);
    LoopLabelList loops;
    for (Block* b = g.entry; b; b = b->next) {
        prepare_loop_forms(ctx, b->stmts, g.count);
        // A statement that only computes a value whose use is gone is dropped.
        std::erase_if(b->stmts, [](Stmt& s) {
            if (!s.tree || s.tree->node.op == ASM || !is_pure_value(*s.tree)) return false;
            free_tree(std::move(s.tree));
            return true;
        });
        chain_constant_assignments(b->stmts);
        for (Stmt& s : b->stmts) {
            if (!s.tree) continue;
            if (s.tree->node.op != ASM && s.tree->node.op != LABELDEF) s.tree = unsimplify(std::move(s.tree));
            std::vector<const Tree*> stack{s.tree.get()};
            while (!stack.empty()) {
                const Tree* t = stack.back();
                stack.pop_back();
                if (!t) continue;
                switch (t->node.op) {
                    case CALL: case UCALL: case STCALL: case USTCALL: case XCALL: case UXCALL:
                    case ICALL:
                        ctx.fn.leaf = false;
                        break;
                    default:
                        break;
                }
                stack.push_back(t->left.get());
                stack.push_back(t->right.get());
            }
        }
        split_post_increments(ctx, b->stmts);
        sink_assignments(ctx, b->stmts, candidates);
        collect_loop_labels(b->stmts, loops);
        if (b->stmts.empty()) continue;
        Stmt& last = b->stmts.back();
        if (op_of(last) == RETURN || op_of(last) == URETURN) continue;
        std::vector<Tree*> refs;
        // An IF's test may hold a loop end's own label: only its targets count.
        collect_labelrefs(op_of(last) == IF ? last.tree->right.get() : last.tree.get(), refs);
        for (Tree* r : refs) {
            Block* t = find_label(g, static_cast<int>(r->node.value));
            bool forward = t->dfn > b->dfn;
            (forward ? t->fwd_refs : t->back_refs)++;
            g.uses[r] = LabelUse{t, forward};
        }
    }
    int counter = 0;
    for (Block* b = g.entry; b; b = b->next) {
        if (b->fwd_refs) b->fwd_number = ++counter;
        if (b->back_refs) b->back_number = ++counter;
    }
    number_loop_labels(loops, counter);
    // Label records and LABELREF numbers of the output are 16-bit fields.
    if (counter > 0xFFFF)
        throw Stop("\n>> Too many labels in function " + ctx.fn.symbol->rec.name + ", Aborting\n", true);
    for (auto& [ref, use] : g.uses)
        const_cast<Tree*>(ref)->node.value =
            static_cast<std::uint32_t>(use.forward ? use.target->fwd_number : use.target->back_number);
}

namespace {

Block* target_of(FlowGraph& g, const Tree* ref) {
    auto it = g.uses.find(ref);
    return it == g.uses.end() ? nullptr : it->second.target;
}

}  // namespace

namespace {

bool is_call_node(std::uint8_t op) {
    return op == CALL || op == UCALL || op == STCALL || op == USTCALL || op == XCALL ||
           op == UXCALL || op == ICALL;
}

// An endless loop behind a call that never returns is not written: a block
// that only jumps to itself, entered from one block whose last act before
// its jump is such a call.
void drop_idle_loops(Context& ctx, FlowGraph& g) {
    for (Block* b = g.entry ? g.entry->next : nullptr; b; b = b->next) {
        if (b->stmts.empty() || op_of(b->stmts.front()) != BRANCH) continue;
        const Tree* ref = b->stmts.front().tree->left.get();
        if (!ref || target_of(g, ref) != b || b->preds.size() != 2) continue;
        Block* p = b->preds[0] == b ? b->preds[1] : b->preds[0];
        if (p == b || p->succs.size() != 1 || p->succs[0] != b) continue;
        // The statement before the branch, comments skipped.
        const Stmt* last = nullptr;
        for (std::size_t i = p->stmts.size(); i-- > 0;) {
            const Stmt& s = p->stmts[i];
            if (i + 1 == p->stmts.size() && op_of(s) == BRANCH) continue;
            if (op_of(s) == ASM && s.kind == kComment) continue;
            last = &s;
            break;
        }
        if (!last || !last->tree || !is_call_node(last->tree->node.op)) continue;
        FunctionRecord* callee = callee_record(ctx.functions, *last->tree,
                                               [&ctx](const Node& n) { return name_of(ctx, n); });
        if (!callee || !(callee->flags & FUN_never_returns)) continue;
        for (Stmt& s : b->stmts) free_tree(std::move(s.tree));
        b->stmts.clear();
    }
}

}  // namespace

void write_blocks(Context& ctx, FlowGraph& g) {
    auto live_out = find_live_registers(ctx, g);
    drop_idle_loops(ctx, g);
    for (Block* b = g.entry; b; b = b->next) {
        if (b->stmts.empty()) continue;
        if (b->fwd_refs > 0) write_label(ctx, b->fwd_number);
        if (b->back_refs > 0) write_label(ctx, b->back_number);
        Block* n = b->next;
        // Two-way branches become a conditional branch and a branch.
        std::vector<Stmt> stmts;
        for (Stmt& s : b->stmts) {
            if (split_loop_end(s, stmts)) continue;
            if (op_of(s) != IF || !s.tree->right || !s.tree->right->left || !s.tree->right->right) {
                stmts.push_back(std::move(s));
                continue;
            }
            TreePtr test = std::move(s.tree->left);
            TreePtr a = std::move(s.tree->right->left);
            TreePtr bref = std::move(s.tree->right->right);
            Block* ba = target_of(g, a.get());
            Block* bb = target_of(g, bref.get());
            TreePtr taken, other;
            if (bb == n || (ba != n && ba && bb && ba->dfn < bb->dfn)) {
                test = negate_test(std::move(test));
                taken = std::move(a);
                other = std::move(bref);
            } else {
                taken = std::move(bref);
                other = std::move(a);
            }
            Stmt c;
            c.tree = make_node(CBRANCH, s.tree->node.type, std::move(test), std::move(taken));
            c.line = s.line;
            c.rline = s.rline;
            Stmt br;
            br.tree = make_node(BRANCH, T_INT, std::move(other));
            br.line = s.line;
            br.rline = s.rline;
            stmts.push_back(std::move(c));
            stmts.push_back(std::move(br));
        }
        b->stmts.clear();
        // A '!' record of the live registers before each statement and one
        // after the last.
        std::vector<RegSet> live = live_between(ctx, stmts, live_out[b]);
        for (std::size_t i = 0; i < stmts.size(); ++i) {
            Stmt& s = stmts[i];
            write_live_regs(ctx, live[i]);
            std::uint8_t op = op_of(s);
            if ((op == RETURN || op == URETURN) && n && !n->stmts.empty() &&
                same_tree(s.tree.get(), n->stmts.front().tree.get()))
                break;
            if (op == BRANCH && s.tree->left) {
                auto it = g.uses.find(s.tree->left.get());
                if (it != g.uses.end() && it->second.target == n) {
                    (it->second.forward ? n->fwd_refs : n->back_refs)--;
                    break;
                }
            }
            write_statement(ctx, s);
            if (i + 1 == stmts.size()) write_live_regs(ctx, live[i + 1]);
        }
        for (Stmt& s : stmts) free_tree(std::move(s.tree));
    }
}

}  // namespace kv::refine
