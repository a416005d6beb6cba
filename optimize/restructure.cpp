#include "optimize/restructure.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "optimize/cfgedit.hpp"
#include "optimize/dataflow.hpp"
#include "optimize/deadasg.hpp"
#include "optimize/fastcp.hpp"
#include "optimize/fold.hpp"
#include "optimize/loops.hpp"
#include "optimize/ops.hpp"
#include "optimize/outforms.hpp"
#include "optimize/printer.hpp"
#include "optimize/relations.hpp"
#include "optimize/simpcfg.hpp"
#include "optimize/temps.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

std::string format(const char* fmt, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d, e, f);
    return buf;
}

bool is_relation(std::uint8_t op) {
    switch (op) {
        case EQ: case NEQ: case LE: case LT: case GE: case GT: case ULE: case ULT: case UGE: case UGT:
            return true;
        default:
            return false;
    }
}

bool symbol_volatile(const Symbol& s) {
    std::uint32_t q = s.rec.stype >= 16 ? s.rec.squal >> 4 : s.rec.squal;
    return (q & Q_VOLATILE) != 0;
}

std::uint16_t unsigned_of(std::uint16_t t) {
    if (t == T_INT) return T_UINT;
    if (t == T_LONG) return T_ULONG;
    return t;
}

// A conversion of `t` to `type` unless it has it already.
TreePtr convert(TreePtr t, std::uint16_t type) {
    if (t->node.type == type) return t;
    return simplify(make_node(SCONV, type, std::move(t)));
}

std::int64_t signed_in(std::int64_t v, std::uint16_t type) {
    std::uint32_t w = wrap_to_type(v, type);
    if (type_bits(type) == 16) return static_cast<std::int16_t>(w);
    return static_cast<std::int32_t>(w);
}

// The constant step of an assignment to `id` at a tree's node: x = x + c,
// x = x - c, x += c, x -= c, x++, x--. False for any other form.
bool step_of(const Tree& t, std::uint32_t id, std::int64_t& step) {
    const Tree* x = t.left.get();
    if (!is_bare_name(x) || x->node.value != id || !t.right) return false;
    const Tree* r = t.right.get();
    switch (t.node.op) {
        case ASG:
            if ((r->node.op == PLUS || r->node.op == MINUS) && is_bare_name(r->left.get()) &&
                r->left->node.value == id && r->right && r->right->node.op == ICON) {
                step = icon_value(r->right->node);
                if (r->node.op == MINUS) step = -step;
                return true;
            }
            return false;
        case PLUSASG: case PLUSPLUS:
            if (r->node.op != ICON) return false;
            step = icon_value(r->node);
            return true;
        case MINUSASG: case MINMIN:
            if (r->node.op != ICON) return false;
            step = -icon_value(r->node);
            return true;
        default:
            return false;
    }
}

struct Loop {
    Block* h = nullptr;
    Block* p = nullptr;
    Block* e = nullptr;
    std::vector<Block*> blocks;  // h .. e in chain order
};

// What the statements of a loop change: the candidate variables stepped
// by constants in its head or latch, the variables changed otherwise, and
// whether memory may change.
struct LoopFacts {
    std::unordered_set<std::uint32_t> stepped, altered;
    bool call = false, memory = false;
};

class Restructurer {
public:
    Restructurer(Context& ctx, FlowGraph& g) : ctx_(ctx), g_(g) { find_addressed(); }

    bool run_proper_loops();

private:
    Context& ctx_;
    FlowGraph& g_;
    std::unordered_set<std::uint32_t> addressed_;
    LoopFacts facts_;
    std::unordered_set<std::uint32_t> ivs_;

    std::string infix(const Tree& t) const {
        return tree2infix(t, [this](const Node& n) { return name_of(ctx_, n); });
    }
    bool tracing() const { return ctx_.odb != nullptr; }

    // The locals and parameters whose address is taken: only they could
    // be candidates otherwise.
    void find_addressed() {
        addressed_ = addressed_names(g_);
        std::erase_if(addressed_, [this](std::uint32_t id) {
            if (id == 0 || id > ctx_.symbols.size()) return true;
            const Symbol& s = ctx_.symbols[id - 1];
            return !((s.level >= 2 && s.rec.storage_class == C_AUTO) || (s.level == 1 && s.rec.storage_class == C_ARG));
        });
    }

    // A variable only the statements naming it change: an automatic or a
    // parameter whose address is never taken, not volatile, integral.
    bool is_candidate(const Tree* t) const {
        if (!is_bare_name(t) || (t->node.qual & Q_VOLATILE) ||
            !(is_integral_type(t->node.type) || is_pointer(t->node.type)))
            return false;
        if (addressed_.count(t->node.value)) return false;
        Symbol* s = symbol_of(ctx_, t->node);
        if (!s || symbol_volatile(*s) || (s->rec.stype >= 16 && !is_pointer(s->rec.stype))) return false;
        return (s->level >= 2 && s->rec.storage_class == C_AUTO) || (s->level == 1 && s->rec.storage_class == C_ARG);
    }

    void gather(const Loop& l);
    bool varies(const Tree* t) const;
    bool bound_fits(const Tree& v, const Tree& b) const;
    Tree* find_loop_test(const Loop& l);
    TreePtr find_init(const Tree& v, Block* p) const;
    bool restructure(Loop& l);
    Block* place_loop_setup(Stmt setup, Block* p, Block* h, const Tree* cond);
    void move_increments(const Loop& l, Block* pp, const Symbol& counter, const Tree& count);
};

void Restructurer::gather(const Loop& l) {
    facts_ = LoopFacts{};
    for (Block* b : l.blocks) {
        bool ends = b == l.h || b == l.e;
        for (Stmt& s : b->stmts) {
            if (!s.tree) continue;
            if (s.tree->node.op == ASM) facts_.memory = facts_.call = true;
            // Walk with a flag: under &&, || or ?: a store is not certain.
            std::vector<std::pair<const Tree*, bool>> stack{{s.tree.get(), false}};
            while (!stack.empty()) {
                auto [t, cond] = stack.back();
                stack.pop_back();
                if (!t) continue;
                std::uint8_t op = t->node.op;
                if (is_call_op(op) || op == ASM) facts_.call = facts_.memory = true;
                if (is_assignment(op)) {
                    const Tree* x = stored_name(t->left.get());
                    std::int64_t step = 0;
                    if (!x) {
                        facts_.memory = true;
                    } else if (t->left.get() == x && ends && !cond && is_candidate(x) &&
                               step_of(*t, x->node.value, step)) {
                        facts_.stepped.insert(x->node.value);
                    } else {
                        facts_.altered.insert(x->node.value);
                        if (!is_candidate(x)) facts_.memory = true;
                    }
                }
                // The left operand of &&, || and ?: is evaluated for certain.
                stack.push_back({t->left.get(), cond});
                stack.push_back({t->right.get(), cond || op == ANDAND || op == OROR || op == QUEST});
            }
        }
    }
    ivs_.clear();
    for (std::uint32_t id : facts_.stepped)
        if (!facts_.altered.count(id)) ivs_.insert(id);
}

// True when the value of `t` may differ between iterations of the loop.
bool Restructurer::varies(const Tree* t) const {
    if (!t || !is_pure_value(*t)) return true;
    std::vector<const Tree*> stack{t};
    while (!stack.empty()) {
        const Tree* x = stack.back();
        stack.pop_back();
        if (!x) continue;
        switch (x->node.op) {
            case NAME: {
                std::uint32_t id = x->node.value;
                if (facts_.stepped.count(id) || facts_.altered.count(id)) return true;
                if (!is_candidate(x) && (facts_.memory || facts_.call)) return true;
                if (x->node.qual & Q_VOLATILE) return true;
                continue;
            }
            case ICON: case FCON: case SCON:
                continue;
            case UAND:
                if (is_bare_name(x->left.get())) continue;
                break;
            case UMULT: case STREF: case STDOT:
                if (facts_.memory || facts_.call) return true;
                break;
            default:
                break;
        }
        stack.push_back(x->left.get());
        stack.push_back(x->right.get());
    }
    return false;
}

// The type of the usual arithmetic conversions of two integral types.
std::uint16_t usual_arith(std::uint16_t a, std::uint16_t b) {
    if (a == T_ULONG || b == T_ULONG) return T_ULONG;
    if (a == T_LONG || b == T_LONG) return T_LONG;
    if (is_unsigned_type(a) || is_unsigned_type(b)) return T_UINT;
    return T_INT;
}

bool Restructurer::bound_fits(const Tree& v, const Tree& b) const {
    std::uint16_t tv = v.node.type, tb = b.node.type;
    if (tv == tb || (is_pointer(tv) && is_pointer(tb))) return true;
    if (!is_integral_type(tv) || !is_integral_type(tb)) return false;
    if (b.node.op == ICON) {
        std::int64_t x = icon_value(b.node);
        std::uint32_t w = wrap_to_type(x, tv);
        std::int64_t back = is_unsigned_type(tv) ? static_cast<std::int64_t>(w) : signed_in(w, tv);
        if (back == x) return true;
    }
    if (is_unsigned_type(usual_arith(tv, tb))) return type_bits(tv) >= type_bits(tb);
    if (is_unsigned_type(tv) && !is_unsigned_type(tb)) return false;
    return type_bits(tv) > type_bits(tb);
}

// The latch's test in the form "v REL bound" with the nonzero label going
// back to the head, or null when there is none.
Tree* Restructurer::find_loop_test(const Loop& l) {
    Block* e = l.e;
    if (e->stmts.empty() || !e->stmts.back().tree || e->stmts.back().tree->node.op != IF) return nullptr;
    Tree& iff = *e->stmts.back().tree;
    if (!iff.left || !iff.right || iff.right->node.op != COMMA) return nullptr;
    // A relation compared with 0 (pointers' tests stay in that form) is
    // the relation itself, or its opposite.
    if (iff.left && (iff.left->node.op == EQ || iff.left->node.op == NEQ) && iff.left->right &&
        iff.left->right->node.op == ICON && icon_value(iff.left->right->node) == 0 && iff.left->left &&
        is_relation(iff.left->left->node.op) && iff.left->left->left &&
        (is_integral_type(iff.left->left->left->node.type) || is_pointer(iff.left->left->left->node.type))) {
        std::uint8_t inner = iff.left->left->node.op;
        std::uint8_t want = iff.left->node.op == EQ ? negate_rel(inner) : inner;
        if (want != ILLOP) {
            TreePtr rel = std::move(iff.left->left);
            free_tree(std::move(iff.left));
            rel->node.op = want;
            iff.left = std::move(rel);
        }
    }
    Block* nz = label_target(g_, static_cast<int>(if_nonzero(iff)->node.value));
    Block* z = label_target(g_, static_cast<int>(if_zero(iff)->node.value));
    if (z == l.h && nz != l.h) {
        std::uint8_t op = iff.left->node.op;
        if (!is_relation(op) || !iff.left->left ||
            !(is_integral_type(iff.left->left->node.type) || is_pointer(iff.left->left->node.type)))
            return nullptr;
        std::uint8_t n = negate_rel(op);
        if (n == ILLOP || n == EQ) return nullptr;
        iff.left->node.op = n;
        std::swap(iff.right->left, iff.right->right);
    } else if (nz != l.h || z == l.h) {
        return nullptr;
    }
    // An assignment to the variable in the test becomes a statement of its
    // own before the test. Only a store and a compound assignment give the
    // new value: the test of x++ or x-- reads the old one and stays whole.
    auto split = [&](TreePtr& slot) {
        if (!slot || !is_assignment(slot->node.op) || slot->node.op == PLUSPLUS ||
            slot->node.op == MINMIN || !is_bare_name(slot->left.get()) || !ivs_.count(slot->left->node.value))
            return;
        TreePtr v = copy_tree(*slot->left);
        Stmt s;
        s.line = e->stmts.back().line;
        s.rline = e->stmts.back().rline;
        s.tree = std::move(slot);
        slot = std::move(v);
        e->stmts.insert(e->stmts.end() - 1, std::move(s));
    };
    Tree* test = e->stmts.back().tree.get();
    split(test->left);
    test = e->stmts.back().tree.get();
    Tree* rel = test->left.get();
    if (is_bare_name(rel) && ivs_.count(rel->node.value)) {
        std::uint16_t ty = rel->node.type;
        test->left = make_node(NEQ, T_INT, std::move(test->left), make_icon(ty, 0));
        return test->left.get();
    }
    if (!is_relation(rel->node.op) || !rel->left || !rel->right) return nullptr;
    if (!varies(rel->left.get()) && varies(rel->right.get())) {
        std::uint8_t m = swap_rel(rel->node.op);
        if (m == ILLOP) return nullptr;
        rel->node.op = m;
        std::swap(rel->left, rel->right);
    }
    split(rel->left);
    if (varies(rel->right.get()) || !is_bare_name(rel->left.get()) || !ivs_.count(rel->left->node.value) ||
        !bound_fits(*rel->left, *rel->right))
        return nullptr;
    return rel;
}

// The value `v` has on entry to the loop: the constant of the last
// assignment before it, or `v` itself.
TreePtr Restructurer::find_init(const Tree& v, Block* p) const {
    std::uint32_t id = v.node.value;
    for (Block* b = p; b;) {
        for (auto it = b->stmts.rbegin(); it != b->stmts.rend(); ++it) {
            const Tree* t = it->tree.get();
            if (!t) continue;
            if (t->node.op == ASG && is_bare_name(t->left.get()) && t->left->node.value == id && t->right &&
                t->right->node.op == ICON)
                return copy_tree(*t->right);
            std::vector<const Tree*> stack{t};
            while (!stack.empty()) {
                const Tree* x = stack.back();
                stack.pop_back();
                if (!x) continue;
                if (is_assignment(x->node.op) && stored_name(x->left.get()) &&
                    stored_name(x->left.get())->node.value == id)
                    return copy_tree(v);
                stack.push_back(x->left.get());
                stack.push_back(x->right.get());
            }
        }
        if (b == g_.entry || b->preds.size() != 1) break;
        Block* q = b->preds.front();
        if (q->dfn >= b->dfn) break;
        b = q;
    }
    return copy_tree(v);
}

// The proper loop headed by `h`, when it heads one: h has two ways in, the
// pre-header p (the lower of the two, one way out) and the latch e; the
// blocks h .. e are contiguous in the chain and entered only from within,
// and e leaves only back to h or forward.
bool proper_loop(Block* h, Loop& l) {
    if (h->preds.size() != 2) return false;
    Block* a = h->preds[0];
    Block* b = h->preds[1];
    Block* p = a->dfn < b->dfn ? a : b;
    Block* e = p == a ? b : a;
    if (p->succs.size() != 1 || !(p->dfn < h->dfn && h->dfn <= e->dfn)) return false;
    for (Block* s : e->succs)
        if (s != h && s->dfn <= e->dfn) return false;
    std::vector<Block*> blocks;
    for (Block* x = h; x; x = x->next) {
        blocks.push_back(x);
        if (x != h)
            for (Block* y : x->preds)
                if (y->dfn < h->dfn || y->dfn > e->dfn) return false;
        if (x == e) break;
    }
    if (blocks.empty() || blocks.back() != e) return false;
    l.h = h;
    l.p = p;
    l.e = e;
    l.blocks = std::move(blocks);
    return true;
}

bool Restructurer::run_proper_loops() {
    bool changed = false;
    std::unordered_set<const Block*> tried;
    // The graph is linked again after each loop restructured: wholly the
    // first time (earlier passes may have left it unlinked), then only the
    // blocks of the loops tried since, as a try that gives up may have
    // turned a test around already. Restructuring changes the jumps of no
    // others (a guard of the count is linked as it is made).
    bool linked = false;
    std::vector<Block*> touched;
    // The search for the next loop goes on after the last one tried: a try
    // changes no block's successors but by a guard, and a linking that
    // keeps the depth-first order leaves every block before it heading no
    // loop it did not head before. A whole linking starts it again.
    for (Block* from = g_.entry ? g_.entry->next : nullptr;;) {
        Loop l;
        for (Block* h = from; h; h = h->next)
            if (h->preds.size() == 2 && !tried.count(h) && proper_loop(h, l)) break;
        if (!l.h) break;
        tried.insert(l.h);
        touched.insert(touched.end(), l.blocks.begin(), l.blocks.end());
        touched.push_back(l.p);
        const std::uint64_t links = g_.whole_links;
        if (restructure(l)) {
            changed = true;
            // Loop forms keep depth-first numbers: they stay 1 to the count.
            if (!linked) link_blocks(ctx_, g_);
            else
                for (Block* b : touched) relink_block(ctx_, g_, *b, true);
            linked = true;
            touched.clear();
            // Restructuring takes no new address: the set can only lose
            // names, and an empty one stays empty.
            if (!addressed_.empty()) find_addressed();
        }
        from = g_.whole_links == links ? l.h->next : g_.entry ? g_.entry->next : nullptr;
    }
    return changed;
}

bool Restructurer::restructure(Loop& l) {
    Block* h = l.h;
    Block* e = l.e;
    Block* p = l.p;
    if (tracing()) {
        ctx_.debug(format("\n\t'Proper' loop: BB->DFN [%d-%d] with pre-header %d\n\n", h->dfn, e->dfn, p->dfn));
        ctx_.debug(list_block_statements(h, e, [this](const Node& n) { return name_of(ctx_, n); }));
    }
    gather(l);
    Tree* test = find_loop_test(l);
    if (!test) {
        ctx_.debug("\t** No valid loop test found.\n");
        return false;
    }
    const Tree& v = *test->left;
    const Tree& bound = *test->right;
    std::uint32_t id = v.node.value;
    std::uint16_t tv = v.node.type;
    // The loop's step, the other uses of v and whether it calls.
    std::int64_t d = 0;
    long uses = 0;
    bool busy = false, valid = true;
    for (Block* b : l.blocks)
        for (Stmt& s : b->stmts) {
            std::vector<const Tree*> stack{s.tree.get()};
            while (!stack.empty()) {
                const Tree* x = stack.back();
                stack.pop_back();
                if (!x) continue;
                if (x == &v) continue;
                if (is_call_op(x->node.op)) busy = true;
                if (is_bare_name(x) && x->node.value == id) ++uses;
                if (is_assignment(x->node.op) && is_bare_name(x->left.get()) && x->left->node.value == id) {
                    std::int64_t step = 0;
                    if (step_of(*x, id, step)) {
                        d += step;
                    } else {
                        valid = false;
                    }
                    if (x->right && x->node.op == ASG) stack.push_back(x->right->right.get());
                    continue;
                }
                stack.push_back(x->left.get());
                stack.push_back(x->right.get());
            }
        }
    std::uint16_t bt = basic_type(tv);
    // The step is read signed in the variable's width: u-- arrives as
    // u = u + 0xffffu and steps down by one, never up by 65535.
    bool ptr = is_pointer(tv);
    if (bt == T_UCHAR || bt == T_USHORT || ptr)
        d = static_cast<std::int16_t>(static_cast<std::uint16_t>(d));
    else
        d = signed_in(d, tv);
    if (d == 0 || !valid) {
        ctx_.debug("\t** No/invalid loop increment.\n");
        return false;
    }
    TreePtr init = find_init(v, p);
    if (tracing()) {
        ctx_.debug("\t    Match found: '" + infix(*test) + "'");
        ctx_.debug(format(" increment=%ld, init=", static_cast<long>(d)) + infix(*init) + "\n");
    }
    std::uint8_t rel = test->node.op;
    std::int64_t ad = d < 0 ? -d : d;
    bool fits = false;
    switch (rel) {
        case NEQ:
            fits = ad == 1 || (!ptr && bt < 12);
            if (!fits && init->node.op == ICON && bound.node.op == ICON) {
                std::int64_t span = icon_value(bound.node) - icon_value(init->node);
                fits = span % d == 0;
            }
            break;
        case LE: case LT: case ULE: case ULT: fits = d > 0; break;
        case GE: case GT: case UGE: case UGT: fits = d < 0; break;
        default: break;
    }
    if (!fits) {
        ctx_.debug("\t** Invalid relation for that increment: " + std::string(opcode_name(rel)) + "\n");
        return false;
    }
    // The trip count.
    if (is_integral_type(init->node.type) && type_bits(tv) < type_bits(init->node.type))
        init = convert(std::move(init), tv);
    std::uint16_t ti = init->node.type, tb = bound.node.type;
    std::uint16_t T = T_INT;
    if (ti == T_ULONG || tb == T_ULONG) T = T_ULONG;
    else if (ti == T_LONG || tb == T_LONG) T = T_LONG;
    else if (ti == T_UINT || tb == T_UINT) T = T_UINT;
    // Pointers are subtracted as they are: their difference in words is an int.
    TreePtr hi = ptr ? copy_tree(bound) : convert(copy_tree(bound), T);
    TreePtr lo = ptr ? copy_tree(*init) : convert(copy_tree(*init), T);
    if (d < 0) std::swap(hi, lo);
    TreePtr diff = make_node(MINUS, T, std::move(hi), std::move(lo));
    if (rel == LE || rel == GE || rel == ULE || rel == UGE) diff = make_node(PLUS, T, std::move(diff), make_icon(T, 1));
    diff = simplify(std::move(diff));
    if (ad != 1) {
        // Counted unsigned in the working type's width, as (diff - 1) / |d| + 1,
        // which no span of the type makes wrap.
        std::uint16_t U = unsigned_of(T);
        diff = convert(std::move(diff), U);
        diff = simplify(make_node(
            PLUS, U,
            make_node(DIV, U, make_node(MINUS, U, std::move(diff), make_icon(U, 1)), make_icon(U, ad)),
            make_icon(U, 1)));
    }
    TreePtr cond;
    TreePtr count;
    if (rel == NEQ) {
        if (is_unsigned_type(tv) && !ptr) diff = convert(std::move(diff), tv);
        count = std::move(diff);
    } else if (entry_repeats_back_test(*h, id)) {
        // The entry test, the back test as it was, decided the relation
        // for the bound the loop has now.
        count = std::move(diff);
    } else {
        TreePtr start = copy_tree(*init);
        if (is_integral_type(start->node.type)) start = convert(std::move(start), tv);
        cond = simplify(make_node(rel, T_INT, std::move(start), copy_tree(bound)));
        if (cond->node.op == ICON) {
            count = icon_value(cond->node) ? std::move(diff) : make_icon(diff->node.type, 1);
            free_tree(std::move(cond));
        } else {
            std::uint16_t ct = diff->node.type;
            // A test before the pre-header that enters it only when the
            // relation holds makes the guard unnecessary.
            bool guarded = false;
            if (p->preds.size() == 1 && p->stmts.size() == 1) {
                Block* q = p->preds.front();
                if (q->dfn < p->dfn && !q->stmts.empty() && q->stmts.back().tree &&
                    q->stmts.back().tree->node.op == IF) {
                    Tree& qi = *q->stmts.back().tree;
                    Block* qnz = label_target(g_, static_cast<int>(if_nonzero(qi)->node.value));
                    Block* qz = label_target(g_, static_cast<int>(if_zero(qi)->node.value));
                    if ((qnz == p) != (qz == p)) guarded = test_implies(*qi.left, qnz == p, *cond, true);
                }
            }
            if (guarded) {
                count = std::move(diff);
                free_tree(std::move(cond));
            } else {
                count = make_node(QUEST, ct, copy_tree(*cond),
                                  make_node(COLON, ct, std::move(diff), make_icon(ct, 1)));
            }
        }
    }
    std::uint16_t lt = count->node.type == T_LONG || count->node.type == T_ULONG ? T_LONG : T_INT;
    if (count->node.op == SCONV && count->node.type == lt && count->left) {
        TreePtr inner = std::move(count->left);
        free_tree(std::move(count));
        count = std::move(inner);
    }
    // Keep the existing test?
    if (bound.node.op == ICON) {
        bool keep = (uses != 0 || (rel == NEQ && d == -1 && icon_value(bound.node) == 0)) &&
                    !(type_bits(tv) != 16 && type_bits(lt) == 16 && uses == 0) &&
                    (busy || e->dfn - h->dfn > 5) &&
                    !(count->node.op == ICON && wrap_to_type(icon_value(count->node), count->node.type) < 2);
        if (keep) {
            if (tracing()) {
                ctx_.debug("\t    Existing loop test is good enough.\n");
                ctx_.debug("\t\tloop_count_expr: " + infix(*count) + "\n");
                ctx_.debug(format("\t\toptimize_code_size:%7d\n", ctx_.opt.size ? 1 : 0));
                ctx_.debug(format("\t\tloop_var_use_count:%7d\n", uses));
                ctx_.debug(format("\t\tloop_is_busy:%13d\n", busy ? 1 : 0));
                ctx_.debug(format("\t\tloop_var->type:\t\t 0x%x\n", tv));
                ctx_.debug(format("\t\t(bbN->dfn - bb1->dfn):%4d\n", e->dfn - h->dfn));
                ctx_.debug(format("\t\tloop_ub->u.lval:%10d\n", static_cast<long>(icon_value(bound.node))));
            }
            free_tree(std::move(count));
            free_tree(std::move(cond));
            return false;
        }
    }
    // Rewrite.
    Symbol& counter = new_temp(ctx_, 'L', lt, 16);
    counter.read_stype = lt;
    Stmt setup;
    setup.tree = make_node(ASG, lt, make_name(counter, lt), convert(copy_tree(*count), lt));
    if (tracing()) ctx_.debug("\t    New loop setup: " + infix(*setup.tree) + "\n");
    Block* pp = place_loop_setup(std::move(setup), p, h, count->node.op == QUEST ? count->left.get() : nullptr);
    Stmt& last = e->stmts.back();
    free_tree(std::move(last.tree->left));
    last.tree->left = make_node(ASG, lt, make_name(counter, lt),
                                make_node(MINUS, lt, make_name(counter, lt), make_icon(lt, 1)));
    // The count the increments multiply: L itself unless it is a constant.
    TreePtr mult = count->node.op == ICON ? copy_tree(*count) : make_name(counter, lt);
    move_increments(l, pp, counter, *mult);
    free_tree(std::move(mult));
    h->loop_var = make_name(counter, lt);
    h->loop_count = copy_tree(*count);
    h->hw_loop = 0;
    free_tree(std::move(count));
    // The repeat-loop form.
    Tree* lastt = e->stmts.back().tree.get();
    if (lastt->left && lastt->left->node.op == ASG) {
        TreePtr end = make_node(ENDLOOP, T_INT, std::move(lastt->left));
        end->node.value = static_cast<std::uint32_t>(h->dfn);
        lastt->left = std::move(end);
        Stmt loop;
        loop.tree = make_node(LOOP, T_INT, make_name(counter, lt));
        loop.tree->node.value = static_cast<std::uint32_t>(h->dfn);
        h->stmts.insert(h->stmts.begin(), std::move(loop));
        h->hw_loop = 1;
        Stmt initloop;
        initloop.tree = make_node(kInitLoop, T_INT, make_name(counter, lt),
                                  make_node(ASG, lt, make_name(counter, lt),
                                            make_node(MINUS, lt, make_name(counter, lt), make_icon(lt, 1))));
        pp->stmts.insert(pp->stmts.end() - 1, std::move(initloop));
    }
    return true;
}

Block* Restructurer::place_loop_setup(Stmt setup, Block* p, Block* h, const Tree* cond) {
    Stmt& br = p->stmts.back();
    setup.line = br.line;
    setup.rline = br.rline;
    if (!cond || !setup.tree->right) {
        p->stmts.insert(p->stmts.end() - 1, std::move(setup));
        return p;
    }
    // L = cond ? diff : 1 as two blocks and a join.
    Tree& a = *setup.tree;
    Tree* quest = a.right.get();
    while (quest && quest->node.op != QUEST) quest = quest->left.get();
    if (!quest || !quest->right || quest->right->node.op != COLON) {
        p->stmts.insert(p->stmts.end() - 1, std::move(setup));
        return p;
    }
    std::uint16_t lt = a.node.type;
    auto make_block = [&]() {
        auto nb = std::make_unique<Block>();
        Block* b = nb.get();
        auto at = std::find_if(g_.layout.begin(), g_.layout.end(), [p](const auto& x) { return x.get() == p; });
        g_.layout.insert(at + 1, std::move(nb));
        first_label(ctx_, g_, *b);
        return b;
    };
    Block* j = make_block();
    Block* one = make_block();
    Block* yes = make_block();
    std::uint16_t line = br.line, rline = br.rline;
    Stmt ys;
    ys.tree = make_node(ASG, lt, copy_tree(*a.left), convert(std::move(quest->right->left), lt));
    ys.line = line;
    ys.rline = rline;
    yes->stmts.push_back(std::move(ys));
    yes->stmts.push_back(make_branch_stmt(j->labels.front(), line, rline));
    Stmt os;
    os.tree = make_node(ASG, lt, copy_tree(*a.left), make_icon(lt, 1));
    os.line = line;
    os.rline = rline;
    one->stmts.push_back(std::move(os));
    one->stmts.push_back(make_branch_stmt(j->labels.front(), line, rline));
    j->stmts.push_back(make_branch_stmt(first_label(ctx_, g_, *h), line, rline));
    free_tree(std::move(br.tree));
    auto refs = make_node(COMMA, T_INT);
    Stmt yb = make_branch_stmt(yes->labels.front(), line, rline);
    Stmt ob = make_branch_stmt(one->labels.front(), line, rline);
    refs->left = std::move(yb.tree->left);
    refs->right = std::move(ob.tree->left);
    br.tree = make_node(IF, T_INT, copy_tree(*cond), std::move(refs));
    free_tree(std::move(setup.tree));
    link_blocks(ctx_, g_);
    return j;
}

void Restructurer::move_increments(const Loop& l, Block* pp, const Symbol& counter, const Tree& count) {
    (void)counter;
    // A side exit keeps every increment in the loop.
    std::unordered_set<const Block*> inside(l.blocks.begin(), l.blocks.end());
    for (Block* b : l.blocks) {
        if (b == l.e) continue;
        for (Block* s : b->succs)
            if (!inside.count(s) || s == l.h) return;
    }
    struct Candidate {
        Block* b;
        std::size_t at;
        std::uint32_t id;
        std::int64_t step;
    };
    std::vector<Candidate> cands;
    for (Block* b : {l.h, l.e}) {
        for (std::size_t i = 0; i < b->stmts.size(); ++i) {
            const Tree* t = b->stmts[i].tree.get();
            std::int64_t step = 0;
            if (!t || !t->left || !is_candidate(t->left.get()) || !step_of(*t, t->left->node.value, step)) continue;
            cands.push_back({b, i, t->left->node.value, step});
        }
        if (l.h == l.e) break;
    }
    // Uses of each variable in the loop outside its own increment.
    std::vector<Candidate> moving;
    for (const Candidate& c : cands) {
        long other = 0;
        for (Block* b : l.blocks)
            for (std::size_t i = 0; i < b->stmts.size(); ++i) {
                if (b == c.b && i == c.at) continue;
                std::vector<const Tree*> stack{b->stmts[i].tree.get()};
                while (!stack.empty()) {
                    const Tree* x = stack.back();
                    stack.pop_back();
                    if (!x) continue;
                    if (x->node.op == NAME && x->node.value == c.id) ++other;
                    stack.push_back(x->left.get());
                    stack.push_back(x->right.get());
                }
            }
        if (other == 0) moving.push_back(c);
    }
    // Remove from the back so that positions stay valid.
    std::sort(moving.begin(), moving.end(), [](const Candidate& a, const Candidate& b) {
        return a.b != b.b ? a.b < b.b : a.at > b.at;
    });
    for (const Candidate& c : moving) {
        Stmt s = std::move(c.b->stmts[c.at]);
        c.b->stmts.erase(c.b->stmts.begin() + static_cast<std::ptrdiff_t>(c.at));
        const Tree* x = s.tree->left.get();
        std::uint16_t ty = x->node.type;
        // A pointer moves by an int amount of words.
        std::uint16_t at = is_pointer(ty) ? T_INT : ty;
        // A 16-bit count runs to 65535: it widens as an unsigned value.
        bool narrow = type_bits(count.node.type) == 16 && type_bits(at) > 16;
        TreePtr amount;
        if (count.node.op == ICON) {
            std::int64_t n = icon_value(count.node);
            if (narrow) n &= 0xFFFF;
            amount = make_icon(at, n * c.step);
        } else {
            TreePtr n = copy_tree(count);
            if (narrow) n = convert(std::move(n), T_UINT);
            amount = simplify(make_node(MULT, at, convert(std::move(n), at), make_icon(at, c.step)));
        }
        TreePtr nt = simplify(make_node(ASG, ty, copy_tree(*x),
                                        make_node(PLUS, ty, copy_tree(*x), std::move(amount))));
        free_tree(std::move(s.tree));
        s.tree = std::move(nt);
        if (tracing())
            ctx_.debug("\t    Moving increment '" + infix(*s.tree) +
                       format("' to block %d from loop [%d-%d]\n", pp->dfn, l.h->dfn, l.e->dfn));
        pp->stmts.insert(pp->stmts.end() - 1, std::move(s));
    }
}

// The leftmost leaf of a tree.
const Tree* leftmost_leaf(const Tree* t) {
    while (t && t->left) t = t->left.get();
    return t;
}

bool names(const Tree* t, std::uint32_t id) { return is_bare_name(t) && t->node.value == id; }

// Statements of `b` that keep the counter `id` go: its assignments (their
// effects kept), LOOP(id), INITLOOP(id, ...), and a test of it, which
// becomes a branch to its zero label.
void remove_counter(Context& ctx, FlowGraph& g, std::uint32_t id, Block& b) {
    (void)ctx;
    (void)g;
    std::vector<Stmt> kept;
    for (Stmt& s : b.stmts) {
        Tree* t = s.tree.get();
        if (t && t->node.op == kInitLoop && names(t->left.get(), id)) {
            TreePtr r = std::move(t->right);
            if (r && r->node.op == ASG) {
                free_tree(std::move(s.tree));
                s.tree = std::move(r);
            } else {
                free_tree(std::move(r));
                t->node.op = ASG;
            }
            t = s.tree.get();
        }
        if (t && t->node.op == ASG && names(t->left.get(), id)) {
            TreePtr rest = keep_side_effects(std::move(t->right));
            free_tree(std::move(s.tree));
            if (!rest) continue;
            s.tree = std::move(rest);
            kept.push_back(std::move(s));
            continue;
        }
        if (t && t->node.op == LOOP && names(t->left.get(), id)) {
            free_tree(std::move(s.tree));
            continue;
        }
        if (t && t->node.op == IF && names(leftmost_leaf(t->left.get()), id) && t->right &&
            t->right->node.op == COMMA) {
            int zero = static_cast<int>(if_zero(*t)->node.value);
            std::uint16_t line = s.line, rline = s.rline;
            free_tree(std::move(s.tree));
            kept.push_back(make_branch_stmt(zero, line, rline));
            continue;
        }
        kept.push_back(std::move(s));
    }
    b.stmts = std::move(kept);
}

// Two perfectly nested counted loops of constant counts as one loop of
// their product.
bool coalesce(Context& ctx, FlowGraph& g, Block* p, Block* oh, Block* ih, Block* il, Block* ol) {
    if (!oh->loop_var || !ih->loop_var || !oh->loop_count || !ih->loop_count) return false;
    std::uint32_t lo = oh->loop_var->node.value, li = ih->loop_var->node.value;
    if (ol->stmts.empty() || !ol->stmts.front().tree || ol->stmts.front().tree->node.op != IF) return false;
    // A way from inside the inner loop to the outer latch other than the
    // inner loop's end (a break) ends its rounds early: the rounds of the
    // two loops are no longer a product.
    if (ol->preds.size() != 1) return false;
    for (const Stmt& s : oh->stmts) {
        const Tree* t = s.tree.get();
        if (!t) return false;
        bool ok = (t->node.op == ASG && names(t->left.get(), li)) || (t->node.op == LOOP && names(t->left.get(), lo)) ||
                  t->node.op == BRANCH || (t->node.op == kInitLoop && names(t->left.get(), li));
        if (!ok) return false;
    }
    if (oh->loop_count->node.op != ICON || ih->loop_count->node.op != ICON) return false;
    std::uint16_t lt = oh->loop_var->node.type;
    std::int64_t u = icon_value(oh->loop_count->node), w = icon_value(ih->loop_count->node);
    std::int64_t total = signed_in(u * w, lt);
    if (total < 0 || u < 1 || w < 1 || total / u != w || total / w != u || total > 65535) return false;
    ctx.debug(format("\n\tCoalescing loops [%d,%d-%d] and [%d-%d]: total count=%ld\n\n", p->dfn, oh->dfn, ol->dfn,
                     ih->dfn, il->dfn, static_cast<long>(total)));
    TreePtr a = make_node(ASG, lt, copy_tree(*oh->loop_var), make_icon(lt, total - oh->hw_loop));
    Tree* init = nullptr;
    for (std::size_t i = 0; i + 1 < p->stmts.size(); ++i) {
        Tree* t = p->stmts[i].tree.get();
        if (t && t->node.op == kInitLoop && names(t->left.get(), lo)) init = t;
    }
    if (init) {
        free_tree(std::move(init->right));
        init->right = std::move(a);
    } else {
        Stmt s;
        s.tree = std::move(a);
        s.line = p->stmts.back().line;
        s.rline = p->stmts.back().rline;
        p->stmts.insert(p->stmts.end() - 1, std::move(s));
    }
    free_tree(std::move(oh->loop_count));
    oh->loop_count = make_icon(lt, total);
    ih->loop_flags &= ~7;
    ih->loop_var.reset();
    ih->loop_count.reset();
    ih->hw_loop = 0;
    for (Block* b : {oh, ih, il}) remove_counter(ctx, g, li, *b);
    link_blocks(ctx, g);
    return true;
}

// Deltafying: a variable x that the outer loop sets at every iteration
// from a linear expression of one stepped variable y (and a pointer p),
// and that the inner loop only steps by constants, is set once before the
// outer loop and kept right by one correction per outer iteration.
class Deltafier {
public:
    Deltafier(Context& ctx, FlowGraph& g) : ctx_(ctx), g_(g), addressed_(addressed_names(g)) {}
    bool run(Block* p, Block* oh, Block* ih, Block* il, Block* ol);

private:
    Context& ctx_;
    FlowGraph& g_;
    std::unordered_set<std::uint32_t> addressed_;
    // The candidate being examined.
    std::uint32_t x_ = 0;
    const Tree* y_ = nullptr;  // the stepped variable (or the pointer when alone)
    const Tree* ptr_ = nullptr;
    std::int64_t k_ = 0;
    std::uint32_t y_id_ = 0, p_id_ = 0;
    bool has_y_ = false, has_p_ = false;
    Block* ih_ = nullptr;
    Block* il_ = nullptr;

    // A tree as C text without the statement's ";".
    std::string infix(const Tree& t) const {
        std::string s = tree2infix(t, [this](const Node& n) { return name_of(ctx_, n); });
        if (!s.empty() && s.back() == ';') s.pop_back();
        return s;
    }
    bool tracing() const { return ctx_.odb != nullptr; }
    Symbol* sym(const Tree* t) const { return is_bare_name(t) ? symbol_of(ctx_, t->node) : nullptr; }
    // An automatic whose address is never taken, not volatile.
    bool plain_auto(const Tree* t) const {
        Symbol* s = sym(t);
        if (!s || (t->node.qual & Q_VOLATILE) || symbol_volatile(*s) || addressed_.count(t->node.value)) return false;
        return s->level >= 2 && s->rec.storage_class == C_AUTO;
    }
    bool is_const_name(const Tree* t) const {
        Symbol* s = sym(t);
        if (!s || (t->node.qual & Q_VOLATILE) || symbol_volatile(*s)) return false;
        if ((t->node.qual & Q_CONST) == 0) return false;
        // A const automatic is set by its declaration, perhaps in the loop.
        return s->level == 0 || s->rec.storage_class == C_STAT || s->rec.storage_class == C_EXT ||
               s->rec.storage_class == C_EXTREF || s->rec.storage_class == C_USTATIC;
    }
    bool is_const_term(const Tree* t) const;
    bool linear(const Tree* t, std::int64_t factor);
    bool candidate(const Stmt& s);
    bool propagate(Block* oh, std::size_t at);
    int delta_2(Block* oh, Block* ol, std::size_t at, std::int64_t& d2) const;
    int walk_steps(const Tree* t, std::int64_t mult, std::int64_t& d1) const;
    int delta_1(Block* first, Block* last, std::int64_t mult, std::int64_t& d1) const;
    void new_increment(const Tree& x, const Tree* m, std::int64_t d1, std::int64_t d2, Block* oh, Block* ol);
};

bool Deltafier::is_const_term(const Tree* t) const {
    std::vector<const Tree*> stack{t};
    while (!stack.empty()) {
        const Tree* n = stack.back();
        stack.pop_back();
        if (!n) continue;
        std::uint8_t op = n->node.op;
        if (op == ICON || op == SCON || op == FCON) continue;
        if (op == NAME) {
            if (!is_const_name(n)) return false;
            continue;
        }
        if (op == UAND && is_bare_name(n->left.get())) continue;
        switch (op) {
            case PLUS: case MINUS: case MULT: case UMINUS: case SCONV: case PCONV: case PMCONV: case ANDB: case ORB:
            case XORB: case SLL: case SRL:
                break;
            default:
                return false;
        }
        stack.push_back(n->left.get());
        stack.push_back(n->right.get());
    }
    return true;
}

bool Deltafier::linear(const Tree* t, std::int64_t factor) {
    if (!t) return false;
    if (is_const_term(t)) return true;
    switch (t->node.op) {
        case PLUS:
            return linear(t->left.get(), factor) && linear(t->right.get(), factor);
        case MINUS:
            return is_const_term(t->right.get()) && linear(t->left.get(), factor);
        case PMCONV:
            // An element count scaled to words by the element's size in bits.
            if (!t->right || t->right->node.op != ICON || icon_value(t->right->node) % 16 != 0) return false;
            return linear(t->left.get(), factor * (icon_value(t->right->node) / 16));
        case MULT:
            if (t->right && t->right->node.op == ICON) return linear(t->left.get(), factor * icon_value(t->right->node));
            if (t->left && t->left->node.op == ICON) return linear(t->right.get(), factor * icon_value(t->left->node));
            return false;
        case NAME: {
            if (t->node.value == x_ || !plain_auto(t)) return false;
            if (is_pointer(t->node.type)) {
                if (has_p_ || factor != 1) return false;
                has_p_ = true;
                p_id_ = t->node.value;
                ptr_ = t;
                return true;
            }
            if (!is_integral_type(t->node.type) || type_bits(t->node.type) < 16 || has_y_) return false;
            has_y_ = true;
            y_id_ = t->node.value;
            y_ = t;
            k_ = factor;
            return true;
        }
        default:
            return false;
    }
}

bool Deltafier::candidate(const Stmt& s) {
    const Tree* t = s.tree.get();
    const Tree* x = t->left.get();
    if (!plain_auto(x) || !(is_integral_type(x->node.type) || is_pointer(x->node.type))) return false;
    x_ = x->node.value;
    has_y_ = has_p_ = false;
    y_ = ptr_ = nullptr;
    k_ = 0;
    if (!linear(t->right.get(), 1)) return false;
    if (!has_y_ && has_p_) {
        has_y_ = true;
        y_id_ = p_id_;
        y_ = ptr_;
        k_ = 1;
        has_p_ = false;
        ptr_ = nullptr;
    }
    return true;
}

// Every store below `t` to `id`, in tree order.
void stores_to(const Tree* t, std::uint32_t id, std::vector<const Tree*>& out) {
    std::vector<const Tree*> stack{t};
    while (!stack.empty()) {
        const Tree* n = stack.back();
        stack.pop_back();
        if (!n) continue;
        if (is_assignment(n->node.op)) {
            const Tree* v = stored_name(n->left.get());
            if (v && v->node.value == id) out.push_back(n);
        }
        stack.push_back(n->right.get());
        stack.push_back(n->left.get());
    }
}

// The last assignment to an integral y in OH before the candidate: a
// constant, a const object or another stepped variable z is put in y's
// place. False when y is assigned otherwise.
bool Deltafier::propagate(Block* oh, std::size_t at) {
    if (!has_y_ || !is_integral_type(y_->node.type)) return true;
    std::size_t last = at;
    for (std::size_t i = 0; i < at; ++i) {
        std::vector<const Tree*> st;
        stores_to(oh->stmts[i].tree.get(), y_id_, st);
        if (!st.empty()) last = i;
    }
    if (last == at) return true;
    const Tree* a = oh->stmts[last].tree.get();
    if (a->node.op != ASG || !is_bare_name(a->left.get()) || a->left->node.value != y_id_ || !a->right ||
        names_var(a->right.get(), y_id_))
        return false;
    const Tree* src = a->right.get();
    bool constant = src->node.op == ICON || is_const_name(src);
    bool other = !constant && plain_auto(src) && src->node.value != x_ && is_integral_type(src->node.type) &&
                 type_bits(src->node.type) >= 16;
    if (!constant && !other) return false;
    if (other) {
        // z must keep its value up to the candidate.
        for (std::size_t i = last; i < at; ++i) {
            std::vector<const Tree*> st;
            stores_to(oh->stmts[i].tree.get(), src->node.value, st);
            if (!st.empty()) return false;
        }
    }
    Tree& s = *oh->stmts[at].tree;
    if (tracing()) ctx_.debug("\tPropagating " + infix(*a->left) + " = " + infix(*src) + " ");
    // Every NAME of y in the source becomes the propagated value.
    std::vector<TreePtr*> slots{&s.right};
    while (!slots.empty()) {
        TreePtr* sl = slots.back();
        slots.pop_back();
        if (!*sl) continue;
        if (is_bare_name(sl->get()) && (*sl)->node.value == y_id_) {
            std::uint16_t ty = (*sl)->node.type;
            free_tree(std::move(*sl));
            *sl = make_node(SCONV, ty, copy_tree(*src));
            continue;
        }
        slots.push_back(&(*sl)->left);
        slots.push_back(&(*sl)->right);
    }
    s.right = simplify(std::move(s.right));
    if (tracing()) ctx_.debug("to get new candidate " + infix(*s.right) + "\n");
    std::uint32_t keep_x = x_;
    bool had_p = has_p_;
    std::uint32_t pid = p_id_;
    if (!candidate(oh->stmts[at])) return false;
    (void)keep_x;
    // The pointer found before must still be the one found now.
    if (had_p && !(has_p_ ? p_id_ == pid : (has_y_ && y_id_ == pid))) return false;
    return true;
}

// The statements of OH and OL other than the candidate: x is named
// nowhere, y only stepped by constants (not before the candidate in OH),
// p not assigned. 0 or the failing test's number.
int Deltafier::delta_2(Block* oh, Block* ol, std::size_t at, std::int64_t& d2) const {
    for (Block* b : {oh, ol}) {
        for (std::size_t i = 0; i < b->stmts.size(); ++i) {
            if (b == oh && i == at) continue;
            std::vector<const Tree*> stack{b->stmts[i].tree.get()};
            while (!stack.empty()) {
                const Tree* n = stack.back();
                stack.pop_back();
                if (!n) continue;
                if (is_assignment(n->node.op)) {
                    const Tree* v = stored_name(n->left.get());
                    if (v && v->node.value == x_) return 2;
                    if (v && has_y_ && v->node.value == y_id_) {
                        if (b == oh && i < at) return 3;
                        std::int64_t step = 0;
                        if (n->left.get() != v || !step_of(*n, y_id_, step)) return 4;
                        d2 += step;
                        if (n->node.op == ASG) stack.push_back(n->right->right.get());
                        continue;
                    }
                    if (v && has_p_ && v->node.value == p_id_) return 5;
                }
                if (n->node.op == NAME && n->node.value == x_) return 1;
                stack.push_back(n->right.get());
                stack.push_back(n->left.get());
            }
        }
    }
    return 0;
}

// The steps of x in one statement, multiplied; 0 or the failing test's
// number.
int Deltafier::walk_steps(const Tree* root, std::int64_t mult, std::int64_t& d1) const {
    std::vector<std::pair<const Tree*, bool>> stack{{root, false}};
    while (!stack.empty()) {
        auto [n, cond] = stack.back();
        stack.pop_back();
        if (!n) continue;
        std::uint8_t op = n->node.op;
        if (is_assignment(op)) {
            const Tree* v = stored_name(n->left.get());
            if (v && ((has_y_ && v->node.value == y_id_) || (has_p_ && v->node.value == p_id_))) return 4;
            if (v && v->node.value == x_) {
                std::int64_t step = 0;
                // A step under &&, || or ?: is not made for certain.
                if (n->left.get() != v || cond || !step_of(*n, x_, step)) return 3;
                if (mult < 1) return 2;
                d1 += step * mult;
                if (op == ASG) stack.push_back({n->right->right.get(), cond});
                continue;
            }
        }
        stack.push_back({n->right.get(), cond || op == ANDAND || op == OROR || op == QUEST});
        stack.push_back({n->left.get(), cond});
    }
    return 0;
}

// The steps of x over a loop first .. last (the inner loop, or a deeper
// one), each path through its body giving the same sum. 0 or the failing
// test's number.
int Deltafier::delta_1(Block* first, Block* last, std::int64_t mult, std::int64_t& d1) const {
    std::unordered_map<const Block*, std::int64_t> at_entry{{first, 0}};
    for (Block* b = first; b; b = b->next) {
        if (b != first)
            for (Block* q : b->preds)
                if (q->dfn < first->dfn || q->dfn > last->dfn) return 1;
        auto in = at_entry.find(b);
        // A block no path of the body reaches adds nothing.
        std::int64_t d = in == at_entry.end() ? 0 : in->second;
        Block* end = b;
        // A deeper loop: its head has a back edge from later in the range.
        Block* latch = nullptr;
        if (b != first)
            for (Block* q : b->preds)
                if (q->dfn >= b->dfn && (!latch || q->dfn > latch->dfn)) latch = q;
        if (latch) {
            std::int64_t inner_mult = 0;
            if (b->loop_count && b->loop_count->node.op == ICON) inner_mult = icon_value(b->loop_count->node) * mult;
            std::int64_t sub = 0;
            int r = delta_1(b, latch, inner_mult, sub);
            if (r) return r;
            d += sub;
            end = latch;
        } else {
            for (const Stmt& s : b->stmts) {
                int r = walk_steps(s.tree.get(), mult, d);
                if (r) return r;
            }
        }
        if (end == last) {
            d1 = d;
            return 0;
        }
        // The ways on: inside the range each must give the same sum; a
        // way out of the range other than a return is not followed.
        bool returns = !end->stmts.empty() && end->stmts.back().tree && end->stmts.back().tree->node.op == RETURN;
        for (Block* s : end->succs) {
            if (latch && s == b) continue;
            if (s->dfn <= end->dfn || s->dfn > last->dfn) {
                if (returns) continue;
                return 5;
            }
            auto [it, fresh] = at_entry.emplace(s, d);
            if (!fresh && it->second != d) return 5;
        }
        b = end;
    }
    return 5;
}

void Deltafier::new_increment(const Tree& x, const Tree* m, std::int64_t d1, std::int64_t d2, Block* oh, Block* ol) {
    (void)oh;
    TreePtr delta;
    std::int64_t kd2 = signed_in(k_ * d2, T_INT);
    if (m->node.op == ICON)
        delta = make_node(MINUS, T_INT, make_icon(T_INT, kd2),
                          make_node(MULT, T_INT, copy_tree(*m), make_icon(T_INT, d1)));
    else
        delta = make_node(MINUS, T_INT, make_icon(T_INT, kd2),
                          make_node(MULT, T_INT, convert(copy_tree(*m), T_INT), make_icon(T_INT, d1)));
    std::string before = tracing() ? infix(*delta) : std::string();
    delta = simplify(std::move(delta));
    if (tracing()) ctx_.debug("\tNew increment for " + infix(x) + " is " + before + " ==> " + infix(*delta) + "\n");
    if (delta->node.op == ICON && signed_in(icon_value(delta->node), T_INT) == 0) {
        free_tree(std::move(delta));
        return;
    }
    std::uint16_t tx = x.node.type;
    // The amount in x's arithmetic: an int, widened for a long x.
    auto amount = [&](bool negate) {
        TreePtr a = copy_tree(*delta);
        if (negate) a = simplify(make_node(UMINUS, T_INT, std::move(a)));
        if (is_pointer(tx)) return a;
        return convert(std::move(a), tx);
    };
    Stmt up;
    up.tree = simplify(make_node(ASG, tx, copy_tree(x), make_node(PLUS, tx, copy_tree(x), amount(false))));
    up.line = ol->stmts.empty() ? 0 : ol->stmts.front().line;
    up.rline = ol->stmts.empty() ? 0 : ol->stmts.front().rline;
    ol->stmts.insert(ol->stmts.begin(), std::move(up));
    // The exit: after the last outer iteration x is put back.
    Block* exit = ol->succs[0] == oh ? ol->succs[1] : ol->succs[0];
    Block* at = exit;
    if (exit->preds.size() > 1) {
        auto nb = std::make_unique<Block>();
        Block* nbp = nb.get();
        auto pos = std::find_if(g_.layout.begin(), g_.layout.end(), [ol](const auto& e) { return e.get() == ol; });
        g_.layout.insert(pos + 1, std::move(nb));
        int nl = first_label(ctx_, g_, *nbp);
        int xl = first_label(ctx_, g_, *exit);
        Stmt& last = ol->stmts.back();
        nbp->stmts.push_back(make_branch_stmt(xl, last.line, last.rline));
        std::vector<Tree*> refs;
        collect_labelrefs(last.tree.get(), refs);
        for (Tree* r : refs)
            if (label_target(g_, static_cast<int>(r->node.value)) == exit) r->node.value = static_cast<std::uint32_t>(nl);
        at = nbp;
    }
    Stmt down;
    down.tree = simplify(make_node(ASG, tx, copy_tree(x), make_node(PLUS, tx, copy_tree(x), amount(true))));
    down.line = ol->stmts.back().line;
    down.rline = ol->stmts.back().rline;
    at->stmts.insert(at->stmts.begin(), std::move(down));
    free_tree(std::move(delta));
    link_blocks(ctx_, g_);
}

bool Deltafier::run(Block* p, Block* oh, Block* ih, Block* il, Block* ol) {
    const Tree* m = ih->loop_count.get();
    if (!m) return false;
    bool m_icon = m->node.op == ICON;
    // A count that is not a constant is read from the inner counter's
    // setup in OH: the count's own variables may have been replaced or
    // dropped since the loop was counted.
    TreePtr m_setup;
    if (!m_icon) {
        if (!ih->loop_var) return false;
        std::uint32_t li = ih->loop_var->node.value;
        const Tree* found = nullptr;
        for (const Stmt& st : oh->stmts) {
            const Tree* t = st.tree.get();
            if (t && t->node.op == ASG && names(t->left.get(), li) && t->right) found = t->right.get();
        }
        if (!found) return false;
        m_setup = copy_tree(*found);
        m = m_setup.get();
    }
    const Tree* m_name = m->node.op == NAME ? m
                         : (m->node.op == PLUS && m->right && m->right->node.op == ICON && is_bare_name(m->left.get()))
                             ? m->left.get()
                             : nullptr;
    if (!m_icon && !m_name) return false;
    // A way out of the outer head would see x set before its time.
    if (oh->succs.size() != 1 || oh->succs.front() != ih) return false;
    if (m_name) {
        // The count is read again at the outer latch and exit: its variable
        // must keep its value through the outer loop.
        if (!plain_auto(m_name) && !(sym(m_name) && sym(m_name)->level == 1 &&
                                     sym(m_name)->rec.storage_class == C_ARG &&
                                     !addressed_.count(m_name->node.value)))
            return false;
        if (type_bits(m_name->node.type) != 16) return false;
        for (Block* b = oh; b; b = b->next) {
            for (const Stmt& s : b->stmts) {
                std::vector<const Tree*> st;
                stores_to(s.tree.get(), m_name->node.value, st);
                if (!st.empty()) return false;
            }
            if (b == ol) break;
        }
    }
    ih_ = ih;
    il_ = il;
    bool changed = false;
    for (std::size_t at = 0; at < oh->stmts.size(); ++at) {
        Stmt& s = oh->stmts[at];
        const Tree* t = s.tree.get();
        if (!t || t->node.op != ASG || !t->right || !t->left) continue;
        if (t->right->node.op == ICON && !m_icon) continue;
        if (!candidate(s)) continue;
        if (tracing()) {
            ctx_.debug("\n\tCandidate found:  " + infix(*t->left) + " = ");
            if (has_p_) ctx_.debug(infix(*ptr_) + " + ");
            if (has_y_) ctx_.debug(format("(%ld * ", static_cast<long>(k_)) + infix(*y_) + ") + ");
            ctx_.debug("constant  ===  " + infix(*t->right) + "\n");
        }
        if (!propagate(oh, at)) continue;
        t = s.tree.get();
        std::int64_t d2 = 0, d1 = 0;
        if (int r = delta_2(oh, ol, at, d2)) {
            ctx_.debug(format("\tCandidate failed delta_2 test #%d.\n", r));
            continue;
        }
        if (int r = delta_1(ih, il, 1, d1)) {
            ctx_.debug(format("\tCandidate failed delta_1 test #%d.\n", r));
            continue;
        }
        auto fits = [](std::int64_t v) { return signed_in(v, T_INT) == v; };
        if (!fits(k_ * d2)) {
            ctx_.debug("\t!!! Aborted: k*d2 overflows\n");
            continue;
        }
        std::int64_t big_d = d1;
        if (!m_icon) {
            if (d1 > 1 || d1 < -1) {
                ctx_.debug("\t!!! Aborted: |d1|>1 and M not an ICON: " + infix(*m) + "\n");
                continue;
            }
        } else {
            big_d = icon_value(m->node) * d1;
            if (!fits(big_d)) {
                ctx_.debug("\t!!! Aborted: d1*M overflows\n");
                continue;
            }
        }
        if (!(m_icon && big_d == k_ * d2)) {
            const Tree* e = t->right.get();
            if (e->node.op == PLUS && e->right && e->right->node.op == ICON) e = e->left.get();
            std::uint8_t eo = e->node.op;
            if (eo == SCON || eo == ICON || eo == FCON || eo == UAND) {
                ctx_.debug("\t!!! Aborted: new delta is not 0 and RHS=" + infix(*e) + "\n");
                continue;
            }
        }
        if (tracing()) {
            ctx_.debug(format("\tDeltafying loops [%d,%d-%d] and [%d-%d]", p->dfn, oh->dfn, ol->dfn, ih->dfn, il->dfn));
            ctx_.debug(format(" with d1 = %ld, d2 = %ld, exprM = ", static_cast<long>(d1), static_cast<long>(d2)) +
                       infix(*m) + "\n");
        }
        Stmt moved = std::move(s);
        oh->stmts.erase(oh->stmts.begin() + static_cast<std::ptrdiff_t>(at));
        --at;
        TreePtr x = copy_tree(*moved.tree->left);
        // In front of a closing branch or INITLOOP; else at the end.
        bool closing = !p->stmts.empty() && p->stmts.back().tree &&
                       (p->stmts.back().tree->node.op == BRANCH || p->stmts.back().tree->node.op == kInitLoop);
        if (closing)
            p->stmts.insert(p->stmts.end() - 1, std::move(moved));
        else
            p->stmts.push_back(std::move(moved));
        changed = true;
        if (d1 != 0 || d2 != 0) {
            new_increment(*x, m, d1, d2, oh, ol);
            free_tree(std::move(x));
            break;  // the graph may have a new block
        }
        free_tree(std::move(x));
    }
    return changed;
}

// Pairs of loops where one is the whole middle of the other: the outer
// pre-header P, its head OH, the inner loop IH .. IL right after it and
// the outer latch OL right after that.
bool nested_loops(Context& ctx, FlowGraph& g) {
    bool changed = false;
    std::vector<Block*> chain;
    std::unordered_map<const Block*, std::size_t> place;
    for (Block* b = g.entry; b; b = b->next) {
        place.emplace(b, chain.size());
        chain.push_back(b);
    }
    for (std::size_t k = 1; k + 1 < chain.size(); ++k) {
        Block* il = chain[k];
        Block* ol = chain[k + 1];
        if (il->succs.size() != 2 || ol->succs.size() != 2) continue;
        Block* ih = il->succs[0] == ol ? il->succs[1] : il->succs[0];
        if ((il->succs[0] != ol && il->succs[1] != ol) || ih->dfn > il->dfn || ih == g.entry) continue;
        auto at = place.find(ih);
        if (at == place.end() || at->second == 0) continue;
        std::size_t hi = at->second;
        Block* oh = chain[hi - 1];
        if (oh->preds.size() != 2) continue;
        Block* p = oh->preds[0]->dfn < oh->preds[1]->dfn ? oh->preds[0] : oh->preds[1];
        Block* back = p == oh->preds[0] ? oh->preds[1] : oh->preds[0];
        if (back != ol || p->succs.size() != 1 || p->dfn >= oh->dfn) continue;
        if (std::find(ol->succs.begin(), ol->succs.end(), oh) == ol->succs.end()) continue;
        if (ih->preds.size() != 2) continue;
        ctx.debug(format("\n\tNested loops: BB->DFN [%d,%d-%d] and BB->DFN [%d-%d]\n\n", p->dfn, oh->dfn, ol->dfn,
                         ih->dfn, il->dfn));
        if (ctx.odb)
            ctx.debug(list_block_statements(p, ol, [&ctx](const Node& n) { return name_of(ctx, n); }));
        Deltafier dz(ctx, g);
        if (dz.run(p, oh, ih, il, ol)) {
            changed = true;
            break;  // the chain changed
        }
        if (coalesce(ctx, g, p, oh, ih, il, ol)) {
            changed = true;
            break;  // the chain changed
        }
    }
    return changed;
}

// Invariant arithmetic inside a loop (what the increments of strength
// reduction by a variable amount leave there) computed once in the
// pre-header into an X$ temporary.
class Hoister {
public:
    Hoister(Context& ctx, FlowGraph& g) : ctx_(ctx), g_(g) {}

    void run() {
        for (Block* h = g_.entry ? g_.entry->next : nullptr; h; h = h->next) {
            Loop l;
            if (!proper_loop(h, l)) continue;
            hoisted_.clear();
            stored_.clear();
            for (Block* b : l.blocks)
                for (const Stmt& s : b->stmts) note_stores(s.tree.get());
            for (Block* b : l.blocks)
                for (Stmt& s : b->stmts)
                    if (s.tree) hoist_in_tree(s.tree, l.p);
            h = l.e;  // the scan goes on after the loop
        }
    }

private:
    Context& ctx_;
    FlowGraph& g_;
    // The statements X$n = e made for the current loop.
    std::vector<std::pair<const Tree*, Symbol*>> hoisted_;
    // Variables the loop stores into: a const automatic declared in the
    // loop is set there at every iteration.
    std::unordered_set<std::uint32_t> stored_;

    void note_stores(const Tree* t) {
        std::vector<const Tree*> stack{t};
        while (!stack.empty()) {
            const Tree* n = stack.back();
            stack.pop_back();
            if (!n) continue;
            if (is_assignment(n->node.op))
                if (const Tree* v = stored_name(n->left.get())) stored_.insert(v->node.value);
            stack.push_back(n->left.get());
            stack.push_back(n->right.get());
        }
    }

    // An integral tree of constants and const, non-volatile variables that
    // the loop does not store into, joined by +, -, * and unary minus.
    bool is_invariant_arith(const Tree* t) const {
        std::vector<const Tree*> stack{t};
        while (!stack.empty()) {
            const Tree* n = stack.back();
            stack.pop_back();
            if (!n || !is_integral_type(n->node.type)) return false;
            switch (n->node.op) {
                case ICON:
                    if (n->left || n->right) return false;
                    break;
                case NAME: {
                    if (n->left || n->right) return false;
                    if (!(n->node.qual & Q_CONST) || (n->node.qual & Q_VOLATILE)) return false;
                    Symbol* s = symbol_of(ctx_, n->node);
                    if (!s || symbol_volatile(*s) || stored_.count(n->node.value)) return false;
                    break;
                }
                case PLUS: case MINUS: case MULT:
                    if (!n->left || !n->right) return false;
                    stack.push_back(n->left.get());
                    stack.push_back(n->right.get());
                    break;
                case UMINUS:
                    if (!n->left || n->right) return false;
                    stack.push_back(n->left.get());
                    break;
                default:
                    return false;
            }
        }
        return true;
    }

    std::string infix(const Tree& t) const {
        return tree2infix(t, [this](const Node& n) { return name_of(ctx_, n); });
    }

    // The nodes of a tree that leaves the loop lose their value numbers.
    void forget_triples(const Tree* t) {
        Dataflow* df = ctx_.fn.dataflow.get();
        if (!df) return;
        std::vector<const Tree*> stack{t};
        while (!stack.empty()) {
            const Tree* n = stack.back();
            stack.pop_back();
            if (!n) continue;
            df->num.erase(n);
            stack.push_back(n->left.get());
            stack.push_back(n->right.get());
        }
    }

    // Walks the tree from `slot` (right operands before left ones), each
    // invariant operator node replaced by its temporary.
    void hoist_in_tree(TreePtr& root, Block* p) {
        std::vector<TreePtr*> stack{&root};
        while (!stack.empty()) {
            TreePtr& slot = *stack.back();
            stack.pop_back();
            if (!slot) continue;
            Tree* n = slot.get();
            if (n->left && is_invariant_arith(n)) {
                ctx_.debug(format("\tHoisting expression to BB %d: ", p->dfn) + infix(*n) + "\n");
                std::uint16_t type = n->node.type;
                Symbol* temp = nullptr;
                for (const auto& [e, sym] : hoisted_)
                    if (same_tree(e, n)) temp = sym;
                TreePtr expr = std::move(slot);
                forget_triples(expr.get());
                if (temp) {
                    free_tree(std::move(expr));
                } else {
                    temp = &new_temp(ctx_, 'X', type, static_cast<std::uint32_t>(type_bits(type)));
                    hoisted_.emplace_back(expr.get(), temp);
                    Stmt st;
                    st.tree = make_node(ASG, type, make_name(*temp, type), std::move(expr));
                    bool closing = !p->stmts.empty() && p->stmts.back().tree &&
                                   p->stmts.back().tree->node.op == BRANCH;
                    if (closing)
                        p->stmts.insert(p->stmts.end() - 1, std::move(st));
                    else
                        p->stmts.push_back(std::move(st));
                }
                slot = make_name(*temp, type);
                continue;
            }
            stack.push_back(&n->left);
            stack.push_back(&n->right);
        }
    }
};

}  // namespace

void hoist_inserted_invariants(Context& ctx, FlowGraph& g) {
    if (!ctx.fn.varstep_increment) return;
    ctx.debug("\n\n\t\t\t---------- ENTERING 'hoist_inserted_invariants()' -------\n");
    Hoister(ctx, g).run();
}

bool insert_loop_preheaders(Context& ctx, FlowGraph& g) {
    bool made = false;
    std::vector<Block*> chain;
    for (Block* b = g.entry; b; b = b->next) chain.push_back(b);
    for (Block* b : chain) {
        int back = 0, fwd = 0;
        for (Block* p : b->preds) {
            if (p->dfn < b->dfn)
                fwd += p->succs.size() > 1 ? 42 : 1;
            else
                ++back;
        }
        if (back == 0 || (fwd < 2 && b != g.entry)) continue;
        if (b->stmts.empty()) continue;
        ctx.debug(format("\t\t Block needs a pre-header: DFN=%d, UON=%d\n", b->dfn, b->uon));
        auto nb = std::make_unique<Block>();
        Block* h = nb.get();
        auto at = std::find_if(g.layout.begin(), g.layout.end(), [b](const auto& x) { return x.get() == b; });
        g.layout.insert(at + 1, std::move(nb));
        h->stmts = std::move(b->stmts);
        b->stmts.clear();
        h->uon = b->uon;
        b->uon = -2;
        h->loop_flags = b->loop_flags & 1;
        h->twin_varying = std::move(b->twin_varying);
        b->loop_flags &= ~1;
        int hl = first_label(ctx, g, *h);
        // Back edges go to the new block.
        for (Block* p : b->preds) {
            if (p->dfn < b->dfn && p != b) continue;
            Block* src = p == b ? h : p;
            if (src->stmts.empty() || !src->stmts.back().tree) continue;
            std::vector<Tree*> refs;
            collect_labelrefs(src->stmts.back().tree.get(), refs);
            for (Tree* r : refs)
                if (label_target(g, static_cast<int>(r->node.value)) == b) r->node.value = static_cast<std::uint32_t>(hl);
        }
        std::uint16_t line = h->stmts.empty() ? 0 : h->stmts.front().line;
        b->stmts.push_back(make_branch_stmt(hl, line, line));
        made = true;
    }
    if (made) link_blocks(ctx, g);
    return made;
}

bool loop_runs_once(Context& ctx, FlowGraph& g, Block& h, Block& l) {
    if (!h.loop_count || h.loop_count->node.op != ICON || icon_value(h.loop_count->node) != 1) return false;
    if (l.stmts.empty() || !l.stmts.back().tree || l.stmts.back().tree->node.op != IF) return false;
    Tree& iff = *l.stmts.back().tree;
    Block* nz = label_target(g, static_cast<int>(if_nonzero(iff)->node.value));
    Block* z = label_target(g, static_cast<int>(if_zero(iff)->node.value));
    if (nz != &h || z == &h) return false;
    ctx.debug(format("\n\tThe loop [%d-%d] executes only once.\n\n", h.dfn, l.dfn));
    if (!h.stmts.empty() && h.stmts.front().tree && h.stmts.front().tree->node.op == LOOP) {
        free_tree(std::move(h.stmts.front().tree));
        h.stmts.erase(h.stmts.begin());
    }
    Stmt& last = l.stmts.back();
    std::uint16_t line = last.line, rline = last.rline;
    int exit_label = static_cast<int>(if_zero(iff)->node.value);
    TreePtr test = std::move(iff.left);
    if (test && test->node.op == ENDLOOP) {
        TreePtr inner = std::move(test->left);
        free_tree(std::move(test));
        test = std::move(inner);
    }
    free_tree(std::move(last.tree));
    TreePtr kept = test ? keep_side_effects(std::move(test)) : nullptr;
    if (kept) {
        last.tree = std::move(kept);
        l.stmts.push_back(make_branch_stmt(exit_label, line, rline));
    } else {
        l.stmts.pop_back();
        l.stmts.push_back(make_branch_stmt(exit_label, line, rline));
    }
    h.loop_var.reset();
    h.loop_count.reset();
    h.hw_loop = 0;
    h.loop_flags &= ~7;
    link_blocks(ctx, g);
    return true;
}

bool clean_up_loop(Context& ctx, FlowGraph& g, Block& h) {
    if (!h.loop_count || h.preds.size() != 2) return false;
    Block* l = nullptr;
    for (Block* p : h.preds)
        if (p->dfn >= h.dfn) {
            l = p;
            break;
        }
    if (!l) return false;
    if (l == &h && remove_empty_loop(ctx, g, h)) {
        h.loop_var.reset();
        h.loop_count.reset();
        h.hw_loop = 0;
        link_blocks(ctx, g);
        return true;
    }
    if (loop_runs_once(ctx, g, h, *l)) return true;
    if (l == &h && h.loop_count->node.op == ICON && icon_value(h.loop_count->node) > 1 && !(h.loop_flags & 2))
        ctx.debug(format("\n\tConsidering unrolling loop [%d-%d] with count %ld.\n", h.dfn, h.dfn,
                         static_cast<long>(icon_value(h.loop_count->node))));
    return false;
}

void restructure_loops(Context& ctx, FlowGraph& g) {
    ctx.debug("\n\n\t\t\t---------- ENTERING 'restructure_loops' ----------\n");
    insert_loop_preheaders(ctx, g);
    Restructurer r(ctx, g);
    r.run_proper_loops();
    // Every block's dfn is its place in the chain.
    link_blocks(ctx, g);
    fast_cp(ctx, g, 4, true);
    // The moved increments and counts leave stores nothing reads.
    elim_dead_assigns(ctx, g);
    bool nested = false;
    if (nested_loops(ctx, g)) {
        nested = true;
        for (int round = 0; round < 16; ++round) {
            elim_dead_assigns(ctx, g);
            simpcfg(ctx, g, 0);
            ctx.debug("\n\n\t\t\t---------- RE-ENTERING 'restructure_loops' -------\n");
            if (!nested_loops(ctx, g)) break;
        }
    }
    hoist_inserted_invariants(ctx, g);
    bool cleaned = false;
    std::vector<Block*> heads;
    for (Block* b = g.entry; b; b = b->next)
        if (b->loop_count) heads.push_back(b);
    for (Block* h : heads)
        if (h->loop_count && clean_up_loop(ctx, g, *h)) cleaned = true;
    if (cleaned || !nested) {
        elim_dead_assigns(ctx, g);
        simpcfg(ctx, g, 0);
    }
}

}  // namespace kv::refine
