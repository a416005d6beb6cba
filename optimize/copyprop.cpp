/*
 * Rewrites uses of scalar locals with values known to be equal, one round at a time. A round folds
 * string loads, gathers the assignments of eligible locals into cands, resolves them into
 * constants and puts those into the trees; it then walks the blocks again, carrying a list of
 * available copies from one block to the next. A round reports whether a test or switch has become
 * constant, and the driver then updates the graph and starts another. The tables depend on the
 * present trees and edges, so they are rebuilt in each round, and they hold their own copies of
 * trees.
 */
#include "optimize/copyprop.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "optimize/deadasg.hpp"
#include "optimize/fastcp.hpp"
#include "optimize/fold.hpp"
#include "optimize/simpcfg.hpp"
#include "optimize/temps.hpp"
#include "optimize/ops.hpp"
#include "optimize/cfgedit.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// The operators, apart from plain ASG, that write their left operand. ASG is left out on purpose:
// its right side can be recorded as a value, while a local written by one of these gives up its
// candidacy.
bool modifies(std::uint8_t op) {
    switch (op) {
        case PLUSASG: case MINUSASG: case MULTASG: case ANDBASG: case ORBASG: case XORBASG:
        case DIVASG: case MODASG: case SLLASG: case SRLASG: case PLUSPLUS: case MINMIN:
        case STASG: case ARASG:
            return true;
        default:
            return false;
    }
}

// A candidate starts with ok set and no value. Once ok is false nothing sets it again within the
// round, and a candidate that ends with no value was not assigned and yields no constant.
struct Candidate {
    bool ok = true;
    TreePtr value;  // the one value every assignment gives
};

struct Copyprop {
    Context& ctx;
    FlowGraph& g;
    std::unordered_map<std::uint32_t, Candidate> cands;
    // Keyed by symbol id, like cands. The table owns its trees, so a use gets a copy and run_once
    // frees the originals.
    std::unordered_map<std::uint32_t, TreePtr> constants;  // resolved values
    // Set by substitute and cleared by run_once before each statement, so that only statements
    // that changed are simplified again.
    bool changed_stmt = false;

    Copyprop(Context& c, FlowGraph& graph) : ctx(c), g(graph) {}

    void find_candidates() {
        cands.clear();
        std::unordered_set<std::uint32_t> addressed;
        addressed = addressed_names(g);
        for (Symbol* s : ctx.fn.locals) {
            std::uint8_t c = s->rec.storage_class;
            if (c != C_AUTO && c != C_REG && c != C_VREG) continue;
            if (node_qualifier(s->rec.stype, s->rec.squal) & Q_VOLATILE) continue;
            std::uint32_t t = s->rec.stype;
            // A type below 16 has no derivation, and a width above 0 is asked of it; otherwise
            // bits 4 and 5 must say pointer. Arrays, functions and plain structures therefore fail
            // one test or the other.
            bool scalar = (t < 16 && type_bits(static_cast<std::uint16_t>(t)) > 0) ||
                          (t >> 4 & 3) == D_PTR;
            if (!scalar || addressed.count(s->id)) continue;
            // The subscript alone creates the entry in its default state. It must exist before
            // count runs, because note_assignment ignores names it does not find.
            cands[s->id];
        }
    }

    // Accepts values that are the same wherever they are evaluated, plus the name of another
    // candidate, which finish may later resolve. This needs cands to be complete, so
    // find_candidates has to come before count.
    bool usable_value(const Tree* v) const {
        if (!v) return false;
        switch (v->node.op) {
            case ICON: case FCON: case SCON: return true;
            case UAND: {
                const Tree* x = v->left.get();
                while (x && x->node.op == STDOT) x = x->left.get();
                if (!x || x->node.op != NAME) return false;
                // Under this option the address of a C_EXTREF symbol does not count as a constant;
                // addresses of other names still do.
                if (ctx.opt.ext_not_const) {
                    const Symbol* s = symbol_of(ctx, x->node);
                    if (s && s->rec.storage_class == C_EXTREF) return false;
                }
                return true;
            }
            case PCONV:
                return v->left && v->left->node.op == ICON && icon_value(v->left->node) == 0;
            case NAME: {
                const Symbol* s = symbol_of(ctx, v->node);
                return s && s->level != 1 && cands.count(s->id) > 0;
            }
            default: return false;
        }
    }

    // Folds one assignment into its candidate. With x = 5 in two places the second finds the same
    // tree and x stays ok; with x = 5 and x = 6 the second differs and x is out for this round.
    void note_assignment(const Tree& asg) {
        auto it = cands.find(asg.left->node.value);
        if (it == cands.end() || !it->second.ok) return;
        Candidate& c = it->second;
        // Looks through chained assignments of one type: in x = y = 5 the value for x is 5. The
        // inner y = 5 is noted separately when the walk in count reaches it.
        const Tree* v = asg.right.get();
        while (v && v->node.op == ASG && v->node.type == asg.node.type) v = v->right.get();
        // If the name and the assignment differ in type, the stored value may not be the right
        // side as written, so the local is given up.
        if (asg.left->node.type != asg.node.type || !usable_value(v)) {
            c.ok = false;
            return;
        }
        if (!c.value) {
            c.value = copy_tree(*v);
        } else if (!same_tree(c.value.get(), v)) {
            c.ok = false;
        }
    }

    void count() {
        for (auto& b : g.layout)
            for (const Stmt& s : b->stmts) {
                if (!s.tree) continue;
                if (s.tree->node.op == ASM) {
                    // Inline assembly may change any local.
                    for (auto& [id, c] : cands) c.ok = false;
                    continue;
                }
                // The whole tree is searched, not just its top, because an assignment may sit
                // inside a larger expression. A single missed write would let a wrong constant
                // reach the uses.
                std::vector<const Tree*> stack{s.tree.get()};
                while (!stack.empty()) {
                    const Tree* t = stack.back();
                    stack.pop_back();
                    if (!t) continue;
                    if (t->left && t->left->node.op == NAME) {
                        if (t->node.op == ASG) note_assignment(*t);
                        else if (modifies(t->node.op)) {
                            auto it = cands.find(t->left->node.value);
                            if (it != cands.end()) it->second.ok = false;
                        }
                    }
                    stack.push_back(t->left.get());
                    stack.push_back(t->right.get());
                }
            }
    }

    // The values that resolve to constants, through other candidates.
    void finish() {
        constants.clear();
        std::unordered_map<std::uint32_t, TreePtr> pending;
        for (auto& [id, c] : cands)
            if (c.ok && c.value) pending[id] = std::move(c.value);
        bool moved = true;
        // Repeats until a full sweep resolves nothing. For x = 5 and y = x, y waits until x is in
        // constants and then becomes 5 too, whatever order the map gives them. For x = y and y = x
        // neither can move, so the loop ends with both pending.
        while (moved) {
            moved = false;
            for (auto it = pending.begin(); it != pending.end();) {
                const Tree* v = it->second.get();
                if (v->node.op == NAME) {
                    auto k = constants.find(v->node.value);
                    if (k == constants.end()) {
                        ++it;
                        continue;
                    }
                    std::uint16_t type = v->node.type;
                    TreePtr r = copy_tree(*k->second);
                    // The constant takes the type of the name it replaces, by a pointer or scalar
                    // conversion, and simplify may then fold that conversion away.
                    if (r->node.type != type) r = make_node(is_pointer(type) ? PCONV : SCONV, type, std::move(r));
                    free_tree(std::move(it->second));
                    it->second = simplify(std::move(r));
                }
                constants[it->first] = std::move(it->second);
                it = pending.erase(it);
                moved = true;
            }
        }
        // What is left are cycles and copies of candidates that failed; they have no constant and
        // are only released.
        for (auto& [id, t] : pending) free_tree(std::move(t));
    }

    // Puts constants in place of names below slot. target says that slot is the direct left
    // operand of an assigning operator, where a name must stay: in x = 5 the x is a place, not a
    // value. The flag reaches one level down only, so in *p = 1 the pointer p may still be
    // replaced.
    void substitute(TreePtr& slot, bool target) {
        Tree* t = slot.get();
        if (!t) return;
        if (t->node.op == NAME) {
            if (target) return;
            auto k = constants.find(t->node.value);
            if (k == constants.end()) return;
            std::uint16_t type = t->node.type;
            TreePtr r = copy_tree(*k->second);
            if (r->node.type != type) r = make_node(is_pointer(type) ? PCONV : SCONV, type, std::move(r));
            free_tree(std::move(slot));
            slot = simplify(std::move(r));
            changed_stmt = true;
            return;
        }
        bool assigns = t->node.op == ASG || modifies(t->node.op);
        substitute(t->left, assigns);
        substitute(t->right, false);
    }

    // A load of a character of a string literal at a constant index is
    // that character: *("abc" + 1) is 98.
    bool fold_string_loads(TreePtr& slot) {
        Tree* t = slot.get();
        if (!t) return false;
        // The single | makes both subtrees get visited; with || a fold on the left would skip the
        // right.
        bool any = fold_string_loads(t->left) | fold_string_loads(t->right);
        if (t->node.op != UMULT || !is_integral_type(t->node.type) || t->node.type >= 16 ||
            type_bits(t->node.type) != 16 || (t->node.qual & Q_VOLATILE))
            return any;
        const Tree* a = t->left.get();
        std::int64_t k = 0;
        // The index is the constant right operand of a PLUS, or 0 without one. For "abc" + 1, k is
        // 1 and the character at 1 is b, which gives 98. An index outside the stored text leaves
        // the load alone.
        if (a && a->node.op == PLUS && a->right && a->right->node.op == ICON) {
            k = icon_value(a->right->node);
            a = a->left.get();
        }
        while (a && a->node.op == PCONV && a->left) a = a->left.get();
        if (!a || a->node.op != SCON || k < 0 || k >= static_cast<std::int64_t>(a->node.text.size()))
            return any;
        unsigned char c = static_cast<unsigned char>(a->node.text[static_cast<std::size_t>(k)]);
        // Codes from 128 up are left as loads, since their value depends on whether characters are
        // signed.
        if (c >= 128) return any;
        // The type is read out first because t dies with the slot on the next line.
        std::uint16_t type = t->node.type;
        free_tree(std::move(slot));
        slot = make_icon(type, c);
        return true;
    }

    // ---- values of the current region ----
    //
    // Along a stretch of blocks, each the only successor-entry of the one
    // before it, an assignment x = v of a scalar local makes v available
    // for later uses of x until x, a variable v reads or (when v reads
    // memory) any memory may have changed. A use takes v only when the
    // statement is then no costlier.

    struct Avail {
        std::uint32_t x = 0;
        TreePtr value;
        std::vector<std::uint32_t> reads;  // the locals v reads
        bool memory = false;               // v reads memory
    };
    std::vector<Avail> avail;
    std::unordered_set<std::uint32_t> locals;  // the candidates of this round

    // The locals whose values the region tracks: scalar or pointer
    // automatics, not volatile, address never taken.
    void region_candidates() {
        locals.clear();
        // Gathered afresh because the substitutions before this may have changed which names have
        // their address taken. Unlike find_candidates, this takes C_AUTO locals only.
        std::unordered_set<std::uint32_t> addressed = addressed_names(g);
        for (Symbol* s : ctx.fn.locals) {
            if (s->rec.storage_class != C_AUTO || s->level < 2) continue;
            if (node_qualifier(s->rec.stype, s->rec.squal) & Q_VOLATILE) continue;
            std::uint32_t t = s->rec.stype;
            bool scalar = (t < 16 && type_bits(static_cast<std::uint16_t>(t)) > 0) || is_pointer(t);
            if (scalar && !addressed.count(s->id)) locals.insert(s->id);
        }
    }

    // Whether v can stay available, with what it reads; false for effects,
    // volatile reads, parameters and x itself.
    bool stable(const Tree* v, std::uint32_t x, Avail& a) const {
        std::vector<const Tree*> stack{v};
        while (!stack.empty()) {
            const Tree* t = stack.back();
            stack.pop_back();
            if (!t) continue;
            const Node& n = t->node;
            switch (n.op) {
                case ICON: case FCON: case SCON:
                    continue;
                case NAME: {
                    if (n.qual & Q_VOLATILE) return false;
                    // After x = x + 1 the x on the right would mean the new value, so a value that
                    // reads its own target cannot be kept.
                    if (n.value == x) return false;
                    const Symbol* s = symbol_of(ctx, n);
                    if (!s || s->level == 1) return false;
                    // A tracked local is recorded by id, so that only stores to it end the value.
                    // Any other name counts as memory, which a store through a pointer might
                    // reach.
                    if (locals.count(n.value)) a.reads.push_back(n.value);
                    else a.memory = true;
                    continue;
                }
                case UMULT: case STREF: case STDOT:
                    if (n.qual & Q_VOLATILE) return false;
                    a.memory = true;
                    stack.push_back(t->left.get());
                    if (n.op == UMULT) stack.push_back(t->right.get());
                    continue;
                // Taking the address of a name reads nothing. For an address formed through a
                // pointer, the pointer expression below is read and so is checked.
                case UAND: {
                    const Tree* b = t->left.get();
                    while (b && b->node.op == STDOT) b = b->left.get();
                    if (b && b->node.op != NAME) stack.push_back(b->left.get());
                    continue;
                }
                default:
                    if (n.op == ARGREF || !is_pure_value(*t) || t->node.op == QUEST || t->node.op == ANDAND ||
                        t->node.op == OROR || t->node.op == COMMAOP)
                        return false;
                    stack.push_back(t->left.get());
                    stack.push_back(t->right.get());
            }
        }
        return true;
    }

    void forget_region() { avail.clear(); }

    // A store to `target` (or, null, to unknown memory).
    void kill_store(const Tree* target) {
        // A tracked local has no address taken, so a store to it cannot touch memory. It ends only
        // the entry for x itself and those whose value reads x: after x = y, a store to y drops x.
        if (target && target->node.op == NAME && locals.count(target->node.value)) {
            std::uint32_t x = target->node.value;
            std::erase_if(avail, [x](const Avail& a) {
                return a.x == x || std::find(a.reads.begin(), a.reads.end(), x) != a.reads.end();
            });
            return;
        }
        std::erase_if(avail, [](const Avail& a) { return a.memory; });
    }

    // Everything a tree may change, except the store at its top when
    // `skip_top`.
    void kill_effects(const Tree* root, bool skip_top) {
        std::vector<const Tree*> stack;
        // The top store happens after its right side is evaluated, so it is held back for the
        // caller. Effects in the right side, or in the address of an indirect target, still count.
        if (skip_top && is_assignment(root->node.op)) {
            stack.push_back(root->right.get());
            const Tree* t = root->left.get();
            while (t && t->node.op == STDOT) t = t->left.get();
            if (t && t->node.op != NAME) stack.push_back(t->left.get());
        } else {
            stack.push_back(root);
        }
        while (!stack.empty()) {
            const Tree* t = stack.back();
            stack.pop_back();
            if (!t) continue;
            std::uint8_t op = t->node.op;
            if (is_assignment(op)) kill_store(t->left.get());
            if (is_call_op(op) || op == MEMCPY || op == ASM) kill_store(nullptr);
            stack.push_back(t->left.get());
            stack.push_back(t->right.get());
        }
    }

    const Avail* available(const Tree& name) const {
        for (auto it = avail.rbegin(); it != avail.rend(); ++it)
            if (it->x == name.node.value) return &*it;
        return nullptr;
    }

    // Uses of available locals replaced; true when any was.
    bool substitute_region(TreePtr& slot) {
        Tree* t = slot.get();
        if (!t) return false;
        std::uint8_t op = t->node.op;
        if (op == NAME) {
            const Avail* a = available(*t);
            // No conversion is added here, unlike in substitute: a use of another type simply
            // keeps its name.
            if (!a || a->value->node.type != t->node.type) return false;
            free_tree(std::move(slot));
            slot = copy_tree(*a->value);
            return true;
        }
        // The operand of an address must remain a place, so &x keeps x; only the pointer
        // expression beneath an indirect operand may be rewritten.
        if (op == UAND || op == ARGREF) {
            Tree* b = t->left.get();
            while (b && b->node.op == STDOT) b = b->left.get();
            if (b && b->node.op != NAME) return substitute_region(b->left);
            return false;
        }
        if (is_assignment(op)) {
            bool any = substitute_region(t->right);
            Tree* b = t->left.get();
            while (b && b->node.op == STDOT) b = b->left.get();
            // The call stands before || so that it runs even when the right side has already
            // changed.
            if (b && b->node.op != NAME) any = substitute_region(b->left) || any;
            if (b && (b->node.op == UMULT) && b->right) any = substitute_region(b->right) || any;
            return any;
        }
        bool l = substitute_region(t->left);
        bool r = substitute_region(t->right);
        return l || r;
    }

    // Searches the whole tree, since ENDLOOP sits below an IF and not at the top of its statement.
    static bool has_loop_forms(const Tree& root) {
        std::vector<const Tree*> stack{&root};
        while (!stack.empty()) {
            const Tree* t = stack.back();
            stack.pop_back();
            if (!t) continue;
            if (t->node.op == LOOP || t->node.op == ENDLOOP || t->node.op == 156) return true;
            stack.push_back(t->left.get());
            stack.push_back(t->right.get());
        }
        return false;
    }

    // The statement's cost by the table of the pass.
    long cost(const Tree* root) const {
        // For x + 1 with x automatic the sum is 1 + 2 + 1 = 4; with 5 in place of x it is 3. Names
        // of storage classes not listed, or without a symbol, add nothing.
        long c = 0;
        std::vector<const Tree*> stack{root};
        while (!stack.empty()) {
            const Tree* t = stack.back();
            stack.pop_back();
            if (!t) continue;
            switch (t->node.op) {
                case NAME: {
                    const Symbol* s = symbol_of(ctx, t->node);
                    std::uint8_t k = s ? s->rec.storage_class : 0;
                    if (k == C_EXT || k == C_STAT || k == C_EXTREF || k == C_USTATIC) c += 3;
                    else if (k == C_AUTO || k == C_REG || k == C_ARG || k == C_REGPARM) c += 2;
                    continue;
                }
                case UMULT: case STDOT: case STREF:
                    c += 3;
                    stack.push_back(t->left.get());
                    continue;
                case MULT: case MULTASG: case DIV: case DIVASG: case MOD: case MODASG: c += 4; break;
                case CALL: case UCALL: case STASG: case STCALL: case USTCALL: case XCALL:
                case UXCALL: case MEMCPY:
                    c += 11;
                    break;
                default: c += 1;
            }
            stack.push_back(t->left.get());
            stack.push_back(t->right.get());
        }
        return c;
    }

    // Handles statement i and leaves i at the next one to do; when the statement is erased, i
    // stays, as its successor has moved into that place.
    void region_statement(std::vector<Stmt>& stmts, std::size_t& i) {
        Stmt& s = stmts[i];
        if (!s.tree) {
            ++i;
            return;
        }
        if (s.tree->node.op == ASM || has_loop_forms(*s.tree)) {
            // Inline assembly and the counted-loop forms are left as they are.
            forget_region();
            ++i;
            return;
        }
        // Nested effects end values before any substitution, because a use in the same statement
        // might be evaluated after them. The top store waits: with x = y available, x = x + 1 may
        // still become x = y + 1.
        kill_effects(s.tree.get(), true);
        if (!avail.empty()) {
            long before = cost(s.tree.get());
            // Substitution and simplify consume the tree, so a copy is kept to go back to if the
            // result costs more. Equal cost is accepted, which lets x = y turn into x = z after y
            // = z and so shortens chains.
            TreePtr saved = copy_tree(*s.tree);
            if (substitute_region(s.tree)) {
                TreePtr simpler = simplify(std::move(s.tree));
                if (cost(simpler.get()) > before) {
                    free_tree(std::move(simpler));
                    s.tree = std::move(saved);
                } else {
                    free_tree(std::move(saved));
                    s.tree = std::move(simpler);
                }
            } else {
                free_tree(std::move(saved));
            }
        }
        // Bound only now, since the block above may have replaced the tree.
        Tree& t = *s.tree;
        // x = x does nothing.
        if (t.node.op == ASG && t.left && t.right && t.left->node.op == NAME &&
            t.right->node.op == NAME && t.left->node.value == t.right->node.value &&
            !(t.left->node.qual & Q_VOLATILE) && locals.count(t.left->node.value)) {
            free_tree(std::move(s.tree));
            stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
            // Nothing changed, so the available values stay. After x = y, the statement y = x
            // becomes y = y and goes, and x = y still holds.
            return;
        }
        // Old values must go before the new one is added; the other way round, the store would
        // remove its own entry.
        if (is_assignment(t.node.op)) kill_store(t.left.get());
        if (t.node.op == ASG && t.left && t.right && t.left->node.op == NAME &&
            locals.count(t.left->node.value) && t.right->node.type == t.left->node.type &&
            t.node.type == t.left->node.type && t.right->node.op != ASG && cost(t.right.get()) <= 100) {
            Avail a;
            a.x = t.left->node.value;
            // Only copies of locals and constants travel: an expression put
            // in place of its variable could meet the simplifier's rules
            // for sums with constants, which take the program's wrapping
            // arithmetic for exact (x = a + 1; x < 0 would become a < -1).
            const Tree* v = t.right.get();
            bool copy = (v->node.op == NAME && locals.count(v->node.value)) || v->node.op == ICON ||
                        v->node.op == FCON || v->node.op == SCON ||
                        (v->node.op == UAND && v->left && v->left->node.op == NAME) ||
                        (v->node.op == PCONV && v->left && v->left->node.op == ICON);
            if (copy && stable(t.right.get(), a.x, a)) {
                a.value = copy_tree(*t.right);
                avail.push_back(std::move(a));
                // Caps the list at 64 by dropping the oldest entry, which loses a chance to
                // substitute but does not affect correctness.
                if (avail.size() > 64) avail.erase(avail.begin());
            }
        }
        ++i;
    }

    void substitute_regions() {
        region_candidates();
        std::unordered_map<const Block*, int> num;
        int k = 0;
        // Numbers the blocks by their place in the next chain, from 1, so that backward edges can
        // be told below.
        for (Block* b = g.entry; b; b = b->next) num[b] = ++k;
        forget_region();
        for (Block* b = g.entry; b;) {
            for (std::size_t i = 0; i < b->stmts.size();) region_statement(b->stmts, i);
            Block* b2 = b->next;
            while (b2 && skipped_block(*b2)) b2 = b2->next;
            // Values pass into the next block only if b is its single predecessor; with a second
            // way in, they might not hold there.
            bool goes_on = b2 && !b->succs.empty() && b2->preds.size() == 1 && b2->preds.front() == b;
            for (std::size_t e = 0; e < b->succs.size() && e < 2; ++e)
                if (num[b->succs[e]] <= num[b]) goes_on = false;
            if (!goes_on) forget_region();
            b = b2;
        }
        forget_region();
    }

    // Returns true when some block ends in a test or switch on a constant. String loads are folded
    // first so that c = *("abc" + 1) is already c = 98 when the candidates are counted.
    bool run_once() {
        for (auto& b : g.layout)
            for (Stmt& s : b->stmts)
                if (s.tree && s.tree->node.op != ASM && fold_string_loads(s.tree))
                    s.tree = simplify(std::move(s.tree));
        find_candidates();
        count();
        finish();
        bool branch = false;
        for (auto& b : g.layout) {
            auto& stmts = b->stmts;
            for (std::size_t i = 0; i < stmts.size();) {
                Stmt& s = stmts[i];
                if (!s.tree || s.tree->node.op == ASM) {
                    ++i;
                    continue;
                }
                changed_stmt = false;
                substitute(s.tree, false);
                if (changed_stmt) {
                    s.tree = simplify(std::move(s.tree));
                    // A statement reduced to a pure value has no effect and is removed. The last
                    // one in the block is kept, so this step cannot empty a block.
                    if (is_pure_value(*s.tree) && i + 1 < stmts.size()) {
                        free_tree(std::move(s.tree));
                        stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
                        continue;
                    }
                }
                ++i;
            }
            if (!stmts.empty() && stmts.back().tree) {
                const Tree& last = *stmts.back().tree;
                if ((last.node.op == IF || last.node.op == SWITCH) && last.left &&
                    last.left->node.op == ICON)
                    branch = true;
            }
        }
        for (auto& [id, t] : constants) free_tree(std::move(t));
        constants.clear();
        substitute_regions();
        // Looked at again because the region walk may have made further tests constant.
        for (auto& b : g.layout) {
            if (b->stmts.empty() || !b->stmts.back().tree) continue;
            const Tree& last = *b->stmts.back().tree;
            if ((last.node.op == IF || last.node.op == SWITCH) && last.left &&
                last.left->node.op == ICON)
                branch = true;
        }
        return branch;
    }
};

}  // namespace

int copyprop(Context& ctx, FlowGraph& g) {
    int n = copyprop_rounds(ctx, g);
    // The copies whose every use took their value are dead now; above
    // level 1 the stores of constants also move down to their first use.
    elim_dead_assigns(ctx, g, ctx.opt.level > 1, true);
    return n;
}

// Only a constant branch leads to another round; other substitutions do not. n is raised before
// the work, so a function without such a branch returns 1. The edges must be relinked after
// branches are folded, because the next round relies on predecessor lists.
int copyprop_rounds(Context& ctx, FlowGraph& g) {
    Copyprop p(ctx, g);
    int n = 0;
    while (n < kCopypropIterations) {
        ++n;
        ctx.debug("\n\n\t\t\t---------- ENTERING 'copyprop' -----------------\n");
        if (!p.run_once()) break;
        fold_constant_branches(ctx, g);
        link_blocks(ctx, g);
        simplify_cfg(ctx, g);
    }
    return n;
}

}  // namespace kv::refine
