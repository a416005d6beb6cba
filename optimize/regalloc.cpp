/*
 * Decides where the locals of one function live: in an address register, in BRCR, in static
 * storage or in a frame slot that may be shared. allocate_regs leads one Alloc object through its
 * stages. Live sets and loop depths feed a backward walk that gathers costs, conflicts and
 * preferences; a graph colouring then hands out registers; what is left over loses its constant
 * temporaries, shares slots and is ordered for the frame. The stages share sets indexed by
 * candidate number and depend on this order. Results go into the symbols' storage classes, the
 * trees, and the frame order and notes in ctx.fn.
 */
#include "optimize/regalloc.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "optimize/cfgedit.hpp"
#include "optimize/counted.hpp"
#include "optimize/fold.hpp"
#include "optimize/livevars.hpp"
#include "optimize/printer.hpp"
#include "optimize/temps.hpp"
#include "optimize/writer.hpp"
#include "optimize/ops.hpp"

namespace kv::refine {

using namespace icode;

namespace {

constexpr std::uint8_t INITLOOP = 156;
constexpr std::uint8_t kIdentity = 157;
constexpr int kRegs = 9;  // AR0-AR7 and BRCR

bool is_call_op(std::uint8_t op) {
    return op == CALL || op == UCALL || op == STCALL || op == USTCALL || op == XCALL || op == UXCALL;
}

// Relies on the relational opcodes being numbered without a gap from EQ to UGT.
bool is_relation(std::uint8_t op) { return op >= EQ && op <= UGT; }

// The limit is strict: a copy of 48 bits is not big, one of 64 is. A big copy bars variables from
// BRCR in walk and may bar them from AR5 in disqualify.
bool big_copy(const Tree* t) {
    std::uint8_t op = t->node.op;
    // The copied size in bits is the node's value for these operators.
    return (op == ARGREF || op == STASG || op == STARG || op == ARASG) && t->node.value > 48;
}

// Looks through a whole chain of conversions, so x = (int)p still counts as a copy of p. A
// conversion without an operand is returned as it is.
const Tree* strip_conv(const Tree* t) {
    while (t && (t->node.op == SCONV || t->node.op == PCONV) && t->left) t = t->left.get();
    return t;
}

bool pointer_type(std::uint32_t t) { return (t >> 4 & 3) == D_PTR; }

std::string shown(const std::string& name) {
    return !name.empty() && name[0] == '_' ? name.substr(1) : name;
}

// The working state for one function. Variables are known by candidate number, 0 to n - 1, which
// indexes the vectors and the bit sets; sym(k) gives the symbol, and lv.lva gives the number for a
// symbol id. allocate_regs must size the sets before the first walk.
struct Alloc {
    Context& ctx;
    FlowGraph& g;
    LiveVars lv;
    int n = 0;
    bool q7x = false;
    Reserved res;
    // By candidate: the estimated gain of a register, weighted by loop depth. Coalescing later
    // moves a merged variable's cost to the one it joins.
    std::vector<long> cost;
    // By candidate: those that may not share a register or slot with it, and those it would gain
    // from sharing with. build_reg_graph makes both symmetric, and the later stages count on that.
    std::vector<BitSet> inter, pref;
    // across holds what is live over a call, repeat_conflict what may not use BRCR, param_home the
    // variables that receive a parameter, ptr_base those used as a pointer base. eligible and
    // ar5_safe start full and only lose members.
    BitSet across, repeat_conflict, param_home, ptr_base, const_assigned, eligible, ar5_safe;
    BitSet ar5_ok, ar67_ok, assigned;
    BitSet loop_counter, brcr_cand;    // counters of loops BRCR may count, those offered it
    // By register number: who holds it, who conflicts with a holder, and who is preferred by a
    // holder. The last two are unions that grow with each assignment, so a test for one variable
    // is a single bit.
    BitSet occupants[kRegs], conflicts[kRegs], preferences[kRegs];
    std::vector<int> reg;              // by candidate: register number or -1
    std::vector<int> partner;          // by candidate: coalesced into, or -1
    std::unordered_map<const Block*, int> depth;
    std::vector<ReportLine> report;
    std::vector<Symbol*> allocated;    // in assignment order
    // The backward walk of one statement.
    BitSet live, used;
    int conditional = 0;               // inside an operand that may not be evaluated
    bool in_counted_loop = false;      // between the ENDLOOP and the INITLOOP of a counted loop

    Alloc(Context& c, FlowGraph& fg) : ctx(c), g(fg) {}

    std::string nm(const Node& node) const { return name_of(ctx, node); }
    std::string text_of(const Tree& t) const {
        return tree2infix(t, [this](const Node& node) { return nm(node); });
    }
    // A negative result means that the tree is not a candidate's NAME; callers test for that
    // before indexing.
    int num(const Tree* t) const { return lv.number(t); }
    Symbol& sym(int k) const { return *lv.cands[static_cast<std::size_t>(k)]; }
    // Parameters are the symbols of level 1. A node's value is a symbol id counted from 1, so 0 is
    // turned away first and the index is value - 1.
    bool is_param(const Tree* t) const {
        if (!t || t->node.op != NAME || t->node.value == 0 || t->node.value > ctx.symbols.size()) return false;
        return ctx.symbols[t->node.value - 1].level == 1;
    }
    const Symbol* symbol_of(const Tree* t) const {
        if (!t || t->node.op != NAME || t->node.value == 0 || t->node.value > ctx.symbols.size()) return nullptr;
        return &ctx.symbols[t->node.value - 1];
    }
    // The format must contain exactly one %s and nothing else to fill in.
    void trace(const char* fmt, const std::string& a) const {
        if (!ctx.odb) return;
        std::fprintf(ctx.odb, fmt, a.c_str());
    }

    // ---- loop depths ----
    // Depth-first numbers of the blocks, fresh (1 for the entry, in reverse
    // postorder); 0 for a block not reached from the entry.
    std::unordered_map<const Block*, int> dfn;

    // Depth-first walk with its own stack; each entry remembers which successor comes next. For A
    // to B and C, both to D, blocks finish in the order D, B, C, A, so A gets 1, C 2, B 3 and D 4.
    void number_blocks() {
        std::vector<Block*> post;
        std::unordered_set<const Block*> seen;
        if (!g.entry) return;
        std::vector<std::pair<Block*, std::size_t>> stack{{g.entry, 0}};
        seen.insert(g.entry);
        while (!stack.empty()) {
            // Both names refer into the stack's top entry. A push may move the entries, so the
            // successor index is stepped before it and neither name is used after it.
            auto& [b, i] = stack.back();
            if (i < b->succs.size()) {
                Block* s = b->succs[i++];
                if (seen.insert(s).second) stack.push_back({s, 0});
                continue;
            }
            post.push_back(b);
            stack.pop_back();
        }
        int k = 0;
        for (auto it = post.rbegin(); it != post.rend(); ++it) dfn[*it] = ++k;
    }

    int dfn_of(const Block* b) const {
        auto it = dfn.find(b);
        return it == dfn.end() ? 0 : it->second;
    }

    // A block is in a loop of the header h when each reaches the other:
    // when both lie in one strongly connected component of the numbered
    // blocks' edges. The components are found in one depth-first walk.
    void find_loop_depths() {
        // The numbers must be fresh, since the edges, the components and the test for a back edge
        // below are all expressed in them.
        number_blocks();
        std::vector<Block*> blocks;
        for (auto& bp : g.layout) blocks.push_back(bp.get());
        // One more than the number of reached blocks: numbers begin at 1 and slot 0 stays unused.
        std::size_t size = dfn.size() + 1;
        std::vector<std::vector<int>> next(size);
        std::vector<char> self_loop(size, 0);
        for (Block* b : blocks) {
            depth[b] = 0;
            int bd = dfn_of(b);
            if (bd <= 0) continue;
            for (Block* s : b->succs) {
                int sd = dfn_of(s);
                if (sd <= 0) continue;
                next[static_cast<std::size_t>(bd)].push_back(sd);
                if (sd == bd) self_loop[static_cast<std::size_t>(bd)] = 1;
            }
        }
        std::vector<int> comp = components(next);
        std::vector<int> comp_size(size, 0);
        for (std::size_t v = 1; v < size; ++v) ++comp_size[static_cast<std::size_t>(comp[v])];
        auto same = [&](int a, int b) { return comp[static_cast<std::size_t>(a)] == comp[static_cast<std::size_t>(b)]; };
        for (std::size_t hi = 0; hi < blocks.size(); ++hi) {
            Block* h = blocks[hi];
            int hd = dfn_of(h);
            if (hd <= 0) continue;
            // A component of one block is a loop only if the block jumps to itself; larger
            // components contain a cycle by definition.
            bool cyclic = self_loop[static_cast<std::size_t>(hd)] || comp_size[static_cast<std::size_t>(comp[static_cast<std::size_t>(hd)])] > 1;
            if (!cyclic) continue;
            // The highest-numbered predecessor that lies in the same component and does not come
            // before h. Without one, h is not the target of a back edge and opens no loop.
            int latch = 0;
            for (Block* p : h->preds)
                if (dfn_of(p) >= hd && same(hd, dfn_of(p))) latch = std::max(latch, dfn_of(p));
            if (latch == 0) continue;
            // Counts one level for every block of the component from the header to the latch in
            // layout order. Take blocks 1 to 4, where 3 jumps to itself and 4 back to 2: header 2
            // raises 2, 3 and 4, header 3 raises 3 again, giving depths 0, 1, 2, 1.
            for (std::size_t bi = hi; bi < blocks.size(); ++bi) {
                Block* b = blocks[bi];
                int bd = dfn_of(b);
                if (bd > 0 && same(bd, hd)) ++depth[b];
                if (bd == latch) break;
            }
        }
    }

    // The strongly connected component of each vertex 1..size-1 of the
    // graph `next` (Tarjan's walk, without recursion).
    static std::vector<int> components(const std::vector<std::vector<int>>& next) {
        std::size_t size = next.size();
        // index 0 means not visited yet, so the counter starts at 1. low is the smallest index
        // known to be reachable within the open component, and components are numbered from 1.
        std::vector<int> index(size, 0), low(size, 0), comp(size, 0);
        std::vector<char> on_stack(size, 0);
        std::vector<int> stack;
        std::vector<std::pair<int, std::size_t>> walk;
        int counter = 0, ncomp = 0;
        for (std::size_t root = 1; root < size; ++root) {
            if (index[root]) continue;
            walk.push_back({static_cast<int>(root), 0});
            index[root] = low[root] = ++counter;
            stack.push_back(static_cast<int>(root));
            on_stack[root] = 1;
            while (!walk.empty()) {
                auto& [v, i] = walk.back();
                // A copy, because v refers into walk: it is needed again after the pop below, when
                // that entry is gone.
                auto vu = static_cast<std::size_t>(v);
                if (i < next[vu].size()) {
                    auto w = static_cast<std::size_t>(next[vu][i++]);
                    if (!index[w]) {
                        index[w] = low[w] = ++counter;
                        stack.push_back(static_cast<int>(w));
                        on_stack[w] = 1;
                        walk.push_back({static_cast<int>(w), 0});
                    } else if (on_stack[w]) {
                        // Only vertices still on the stack count. An edge into a finished
                        // component must not lower low, or two components would be merged.
                        low[vu] = std::min(low[vu], index[w]);
                    }
                    continue;
                }
                // Nothing reached from here leads further back, so this vertex is the first of its
                // component, and all that lies above it on the stack belongs to it.
                if (low[vu] == index[vu]) {
                    ++ncomp;
                    int w;
                    do {
                        w = stack.back();
                        stack.pop_back();
                        on_stack[static_cast<std::size_t>(w)] = 0;
                        comp[static_cast<std::size_t>(w)] = ncomp;
                    } while (w != v);
                }
                walk.pop_back();
                if (!walk.empty()) {
                    auto pu = static_cast<std::size_t>(walk.back().first);
                    // The child's result is handed to its parent here, where a recursive version
                    // would do it on return.
                    low[pu] = std::min(low[pu], low[vu]);
                }
            }
        }
        return comp;
    }

    // ---- disqualification by usage ----
    void disqualify(const Tree* t, const Tree* stmt) {
        if (!t) return;
        // Uses that a register can serve return early; whatever is reached by the general descent
        // at the end is not one of them, and a candidate's NAME found there loses its eligibility
        // for good. So *p keeps p, while *(p + i) drops both p and i.
        switch (t->node.op) {
            case NAME: {
                int k = num(t);
                if (k >= 0 && eligible.test(k)) {
                    eligible.reset(k);
                    if (ctx.odb)
                        std::fprintf(ctx.odb, "\t'%s' disqualified from regall by usage: %s\n",
                                     sym(k).rec.name.c_str(), text_of(*stmt).c_str());
                }
                return;
            }
            case UMULT: case PLUSPLUS: case MINMIN:
                if (t->left && t->left->node.op == NAME) return;
                disqualify(t->left.get(), stmt);
                return;
            case RETURN: {
                // Conversions between pointers do not matter for a returned value, so return (T
                // *)p keeps p eligible.
                const Tree* v = t->right.get();
                while (v && v->node.op == PCONV && v->left && pointer_type(v->left->node.type)) v = v->left.get();
                if (v && v->node.op == NAME) return;
                disqualify(v, stmt);
                return;
            }
            case COMMA:
                // An argument that is a bare NAME is left alone; anything else, a NAME under ACONV
                // included, goes through the general descent.
                if (t->right && t->right->node.op != NAME) disqualify(t->right.get(), stmt);
                if (t->left && t->left->node.op != NAME) disqualify(t->left.get(), stmt);
                return;
            case ASG: {
                const Tree* x = t->left.get();
                int k = num(x);
                bool simple = false;
                // The test for k comes first because only a candidate's node value is known to be
                // a symbol id here. The type checked is the one read from the input, before char
                // and short were widened.
                if (k >= 0 && !lv.addressed[x->node.value] && eligible.test(k)) {
                    std::uint32_t ty = sym(k).read_stype;
                    simple = ty == T_INT || ty == T_UINT || pointer_type(ty);
                }
                if (simple) {
                    const Tree* r = t->right.get();
                    if (r && r->node.op == NAME) return;
                    // With a simple target, x = y and x = x + 3 keep every variable eligible,
                    // whereas x = y + 3 keeps x but drops y, since the two names differ.
                    if (r && (r->node.op == PLUS || r->node.op == MINUS) && r->left && r->right &&
                        r->left->node.op == NAME && r->left->node.value == x->node.value &&
                        r->right->node.op == ICON)
                        return;
                    disqualify(r, stmt);
                    return;
                }
                // A plain variable stored elsewhere stays eligible; only the target is examined.
                // For *p = y both survive, because the descent then stops at the UMULT over a
                // NAME.
                if (t->right && t->right->node.op == NAME) {
                    disqualify(t->left.get(), stmt);
                    return;
                }
                break;
            }
            case STREF:
                // Access through a bare pointer is accepted only when the right operand's value is
                // 0; any other value sends the pointer to the general descent.
                if (t->right && t->right->node.value == 0 && t->left && t->left->node.op == NAME) return;
                break;
            case CALL: case STCALL:
                // A sole argument that is a variable, also one under ACONV, stays eligible; just
                // the function expression is examined.
                if (t->right && t->right->node.op == NAME) {
                    disqualify(t->left.get(), stmt);
                    return;
                }
                if (t->right && t->right->node.op == ACONV && t->right->left &&
                    t->right->left->node.op == NAME) {
                    disqualify(t->left.get(), stmt);
                    return;
                }
                break;
            case XCALL:
                if (t->left && t->left->node.op == NAME) return;
                disqualify(t->left.get(), stmt);
                return;
            case ASSERT: case IF: {
                const Tree* c = t->left.get();
                // A comparison of a value with a null pointer constant is reduced to the value
                // itself, so if (p != 0) counts like if (p). A test such as x < 5 is not reduced
                // and drops x, unless merge_test_assignment has put a store in its place.
                if (c && (c->node.op == EQ || c->node.op == NEQ) && c->right && c->right->node.op == PCONV &&
                    c->right->left && c->right->left->node.op == ICON && c->right->left->node.value == 0)
                    c = c->left.get();
                if (c && c->node.op == NAME) return;
                disqualify(c, stmt);
                return;
            }
            case LOOP: case ENDLOOP: case INITLOOP:
                return;
            case STASG: case STARG: case ARASG:
                if (!q7x && big_copy(t)) {
                    const Tree* src = t->node.op == STARG ? t->left.get() : t->right.get();
                    const Symbol* s = symbol_of(src);
                    // A copy from a static or external object of at most 4096 bits does not
                    // disturb AR5, provided the big_copies option is off. In the other cases
                    // whatever is live after the statement or read in it loses AR5. Note that live
                    // and used must describe the current statement at this point.
                    bool fast = !ctx.opt.big_copies && t->node.value <= 4096 && s &&
                                (s->rec.storage_class == C_EXT || s->rec.storage_class == C_STAT ||
                                 s->rec.storage_class == C_EXTREF || s->rec.storage_class == C_USTATIC);
                    if (!fast) {
                        ar5_safe.minus(live);
                        ar5_safe.minus(used);
                    }
                }
                break;
            default:
                break;
        }
        disqualify(t->right.get(), stmt);
        disqualify(t->left.get(), stmt);
    }

    // ---- the graph walk ----
    void collect(const Tree* t) {
        // Fills used with the candidates that a statement reads. The target of a plain assignment
        // does not count, only its value, and the left operand of LOOP and INITLOOP is passed
        // over.
        if (!t) return;
        switch (t->node.op) {
            case NAME: {
                int k = num(t);
                if (k >= 0) used.set(k);
                return;
            }
            case ASG: {
                collect(t->right.get());
                const Tree* x = t->left.get();
                if (!x || x->node.op != NAME) {
                    collect(x);
                    return;
                }
                int k = num(x);
                if (k >= 0 && const_assigned.test(k)) {
                    // const_assigned survives as long as each plain assignment stores a constant,
                    // the address of something that is not a candidate, or a parameter. One other
                    // value clears it, and build_reg_graph then raises the variable's cost by
                    // half.
                    const Tree* v = t->right.get();
                    bool konst = v && (v->node.op == ICON || v->node.op == FCON || v->node.op == SCON ||
                                       (v->node.op == UAND && v->left && v->left->node.op == NAME &&
                                        num(v->left.get()) < 0));
                    if (!konst && !is_param(strip_conv(v))) const_assigned.reset(k);
                }
                return;
            }
            case LOOP: case INITLOOP:
                collect(t->right.get());
                return;
            default:
                collect(t->right.get());
                collect(t->left.get());
        }
    }

    // Tells whether walk would find anything in this subtree: a candidate or an operator that it
    // treats specially. walk uses it to skip one operand and to treat the other as if it stood
    // alone.
    bool interesting(const Tree* t) const {
        if (!t) return false;
        std::vector<const Tree*> stack{t};
        while (!stack.empty()) {
            const Tree* u = stack.back();
            stack.pop_back();
            if (!u) continue;
            std::uint8_t op = u->node.op;
            if (op == NAME && num(u) >= 0) return true;
            if (big_copy(u) || op == UMULT || op == PCOMMA || op == STREF || is_call_op(op) || op == LOOP ||
                op == ENDLOOP || is_relation(op) || op == IF || op == INITLOOP)
                return true;
            stack.push_back(u->left.get());
            if (op != SWITCH && op != STDOT) stack.push_back(u->right.get());
        }
        return false;
    }

    // Credits the variables that form an address under a dereference. With the w that walk adds
    // for the read itself, one *p is worth 30 * w: 30 outside loops, 7230 in a loop of depth 1,
    // where w is 241.
    void pointer_weight(const Tree* t, long w) {
        while (t && t->node.type >= 16) {
            switch (t->node.op) {
                case NAME: {
                    int k = num(t);
                    if (k >= 0) {
                        ptr_base.set(k);
                        cost[static_cast<std::size_t>(k)] += 29 * w;
                    }
                    return;
                }
                case PLUS: case ASG:
                    // A sum or an assignment may have its pointer on either side, so both are
                    // followed; the other operators are followed on the left only. Descent ends at
                    // the first operand whose type is not derived.
                    pointer_weight(t->right.get(), w);
                    t = t->left.get();
                    break;
                case PLUSASG: case MINUS: case MINUSASG: case PLUSPLUS: case MINMIN: case PCONV:
                    t = t->left.get();
                    break;
                default:
                    return;
            }
        }
    }

    // The copy source of a value for the variable of type `xtype`.
    const Tree* copy_source(const Tree* v, std::uint16_t xtype) const {
        bool xptr = xtype >= 16;
        int xbits = type_bits(xtype);
        while (v) {
            std::uint8_t op = v->node.op;
            // Only conversions that leave the bits alone are stripped: to or from a pointer when
            // the target is a pointer or 16 bits wide, and between integers of equal width. A
            // widening conversion stays, so its operand is not taken for a copy.
            if (op == PCONV && v->left && (xptr || (is_integral_type(xtype) && xbits == 16))) {
                v = v->left.get();
                continue;
            }
            if (op == SCONV && v->left &&
                ((is_integral_type(v->node.type) && is_integral_type(v->left->node.type) &&
                  type_bits(v->node.type) == type_bits(v->left->node.type)) ||
                 (v->left->node.type >= 16 && xbits == 16))) {
                v = v->left.get();
                continue;
            }
            break;
        }
        // The types must still agree loosely: equal, both derived, or integers of one width.
        // Otherwise the value is no copy and null is returned.
        if (!v) return nullptr;
        std::uint16_t vt = v->node.type;
        if (vt == xtype || (vt >= 16 && xptr) ||
            (is_integral_type(vt) && is_integral_type(xtype) && type_bits(vt) == xbits))
            return v;
        return nullptr;
    }

    // Records that x and the variable it is copied from would do well in one place, since the copy
    // would then vanish. Nothing happens when the source is no candidate or is x itself.
    void prefer(int x, const Tree* t, std::uint16_t xtype, bool flag) {
        const Tree* s = copy_source(t, xtype);
        int y = num(s);
        if (y < 0 || y == x) return;
        pref[static_cast<std::size_t>(x)].set(y);
        // For x = y both hold the same value after the copy, so this alone is no conflict. y is
        // taken out of live before the caller adds live to x's conflicts, and walking the right
        // side puts it back.
        if (flag) live.reset(y);
        if (ctx.odb)
            std::fprintf(ctx.odb, "\t'%s' preferenced to '%s'\n", sym(x).rec.name.c_str(), sym(y).rec.name.c_str());
    }

    void add_preferences(int x, const Tree* value, std::uint16_t xtype, bool flag) {
        while (x >= 0 && value) {
            const Tree* s = copy_source(value, xtype);
            if (!s) return;
            switch (s->node.op) {
                case NAME:
                    prefer(x, s, xtype, flag);
                    return;
                case PLUS: case MINUS:
                    if (s->right && s->right->node.op == ICON) {
                        // A small step from another variable still makes sharing worthwhile. The
                        // flag is false here, because after x = y + 1 the two values differ and a
                        // live y must conflict.
                        std::int64_t c = icon_value(s->right->node);
                        if (c >= -255 && c <= 255) prefer(x, s->left.get(), xtype, false);
                    }
                    return;
                case UMULT: case STREF:
                    prefer(x, s->left.get(), xtype, false);
                    return;
                // In x = y = e, x is preferred with y, and then the loop looks at e for x as well.
                case ASG:
                    prefer(x, s->left.get(), xtype, flag);
                    value = s->right.get();
                    continue;
                default:
                    return;
            }
        }
    }

    // x = p for the parameter p of x's own name: x is live from the entry on.
    // Returns false for any other assignment.
    bool param_home_copy(const Tree* asg) {
        // The names decide: this is the copy that gives a parameter its local home. x conflicts
        // with all that is live here and stays live, so that anything stored earlier conflicts
        // with it too.
        const Tree* x = asg->left.get();
        const Tree* p = strip_conv(asg->right.get());
        int k = num(x);
        const Symbol* ps = symbol_of(p);
        if (k < 0 || !ps || ps->level != 1 || ps->rec.name != sym(k).rec.name) return false;
        inter[static_cast<std::size_t>(k)].unite(live);
        live.set(k);
        param_home_set(k, ps);
        return true;
    }

    // Adjusts the cost once the home copy is met; the walk runs backward, so the uses that follow
    // the copy are already counted. A pointer read through just once outside loops has 30, which
    // drops to 1 and so below the 2 that pack_registers asks for, unless the regparm option
    // applies.
    void param_home_set(int k, const Symbol* ps) {
        param_home.set(k);
        long& c = cost[static_cast<std::size_t>(k)];
        bool regparm_r = ps->rec.storage_class == C_REGPARM && ctx.opt.regparm_cost;
        if (!regparm_r && c == 30 && ptr_base.test(k)) c = 1;
        if (c >= 2) c += 1;
        else if (c == 1 && regparm_r) c = 2;
        else if (c == 0) c = 1;
    }

    // Walks one statement in reverse order of evaluation, keeping live as the set of candidates
    // needed afterwards. top says that no other operand's value is pending; when it is false, all
    // candidates read by the statement count as live too. w is the block's weight.
    void walk(Tree* t, bool top, long w) {
        if (!t) return;
        if (big_copy(t)) {
            // What is live over a big copy is kept out of BRCR; regall_cost consults this set.
            repeat_conflict.unite(live);
            if (!top) repeat_conflict.unite(used);
        }
        std::uint8_t op = t->node.op;
        switch (op) {
            case NAME: {
                int k = num(t);
                if (k >= 0) {
                    live.set(k);
                    cost[static_cast<std::size_t>(k)] += w;
                }
                return;
            }
            case RETURN:
                walk(t->right.get(), top, w);
                return;
            case SWITCH: case STDOT: case IF:
                walk(t->left.get(), top, w);
                return;
            case UMULT: case STREF:
                pointer_weight(t->left.get(), w);
                walk(t->left.get(), top, w);
                return;
            case PCOMMA: {
                // Everything the list reads is live throughout it. Each target is made live as it
                // is met, so that the parameter homes conflict with one another and end up in
                // different places.
                live.unite(used);
                std::vector<const Tree*> stack{t};
                while (!stack.empty()) {
                    const Tree* u = stack.back();
                    stack.pop_back();
                    if (!u) continue;
                    if (u->node.op == PCOMMA) {
                        stack.push_back(u->left.get());
                        stack.push_back(u->right.get());
                    } else if (u->node.op == ASG && u->left && u->left->node.op == NAME && !param_home_copy(u)) {
                        // Not a parameter's home: it still may not share a
                        // register with anything live here.
                        int k = num(u->left.get());
                        if (k >= 0) {
                            inter[static_cast<std::size_t>(k)].unite(live);
                            live.set(k);
                        }
                    }
                }
                return;
            }
            case ASG:
                if (t->left && t->left->node.op == NAME) {
                    const Tree* v = strip_conv(t->right.get());
                    // Any other copy of a parameter is an ordinary
                    // assignment: the target's interference is still made.
                    if (is_param(v) && param_home_copy(t)) return;
                    int k = num(t->left.get());
                    if (k < 0) {
                        walk(t->right.get(), top, w);
                        return;
                    }
                    std::size_t x = static_cast<std::size_t>(k);
                    std::uint8_t vop = v ? v->node.op : 0;
                    // Loading a constant or a value from memory weighs 40 times a plain copy: in a
                    // loop of depth 1, x = 5 adds 9640, x = y + 1 adds 241.
                    cost[x] += (vop == ICON || vop == UMULT || vop == STREF) ? 40 * w : w;
                    // Must run before the next line: it may take the copied variable out of live,
                    // which is what allows the two to share a register.
                    add_preferences(k, t->right.get(), t->left->node.type, top && conditional == 0);
                    inter[x].unite(live);
                    // A value stored inside a counted loop may not live in
                    // the repeat counter that loop runs on.
                    if (in_counted_loop) repeat_conflict.set(k);
                    if (top) {
                        // Before the store the old value is not needed, so going backward x stops
                        // being live here. Reads of x on the right side make it live again.
                        live.reset(k);
                    } else {
                        // Inside a larger expression other operands may be held while x is stored,
                        // so x conflicts with every candidate the statement reads, apart from the
                        // one it is copied from.
                        BitSet u = used;
                        int src = num(copy_source(t->right.get(), t->left->node.type));
                        if (src >= 0) u.reset(src);
                        inter[x].unite(u);
                        // An assignment that may not happen leaves the old value live.
                        if (!used.test(k) && conditional == 0) live.reset(k);
                    }
                    walk(t->right.get(), top, w);
                    return;
                }
                break;
            case COMMAOP:
                // The right operand is evaluated last and is therefore walked first. The left one
                // remains top only if the right holds nothing of interest.
                walk(t->right.get(), top, w);
                if (top && interesting(t->right.get())) top = false;
                walk(t->left.get(), top, w);
                return;
            case LOOP:
                return;
            case ENDLOOP: {
                // The closing test of a counted loop: its counter is read
                // and stepped on every pass, and nothing live here may
                // share the repeat counter with it.
                const Tree* a = t->left.get();
                int c = a && a->node.op == ASG ? num(a->left.get()) : -1;
                if (c < 0 || !loop_counter.test(c)) break;
                // Going backward, the closing test is met before the INITLOOP that starts the
                // loop. Between the two, walk bars assigned variables from BRCR.
                in_counted_loop = true;
                BitSet others = live;
                others.reset(c);
                repeat_conflict.unite(others);
                live.set(c);
                // The counter's use here counts 70 times the weight: 16870 in a loop of depth 1.
                // No operands are walked, so nothing else is added.
                cost[static_cast<std::size_t>(c)] += 70 * w;
                return;
            }
            case INITLOOP: {
                int c = num(t->left.get());
                if (c >= 0 && loop_counter.test(c)) {
                    in_counted_loop = false;
                    // At the loop's start the same rule holds as at its end: other variables live
                    // here may not take the repeat counter.
                    BitSet others = live;
                    others.reset(c);
                    repeat_conflict.unite(others);
                }
                walk(t->right.get(), top, w);
                return;
            }
            case ANDAND: case OROR: case QUEST:
                // The right operand may be skipped at run time, so a store inside it must not end
                // the life of the old value. This is a counter, not a flag, because such operators
                // nest.
                ++conditional;
                walk(t->right.get(), false, w);
                --conditional;
                walk(t->left.get(), false, w);
                return;
            default:
                break;
        }
        if (is_opassign(op) || op == PLUSPLUS || op == MINMIN) {
            int k = num(t->left.get());
            if (k >= 0) {
                std::size_t x = static_cast<std::size_t>(k);
                // With the w added when the operand itself is walked, x++ is worth 50 * w. The
                // variable is both read and written, so it stays live.
                if (op == PLUSPLUS || op == MINMIN) cost[x] += 49 * w;
                inter[x].unite(live);
                if (!top) inter[x].unite(used);
            }
        }
        if (op == CALL || op == STCALL || op == XCALL) {
            // Each variable passed directly, also under one ACONV, gains a flat 39 per call,
            // independent of the loop depth.
            std::vector<const Tree*> stack{op == XCALL ? t->left.get() : t->right.get()};
            while (!stack.empty()) {
                const Tree* u = stack.back();
                stack.pop_back();
                if (!u) continue;
                if (u->node.op == COMMA) {
                    stack.push_back(u->left.get());
                    stack.push_back(u->right.get());
                    continue;
                }
                if (u->node.op == ACONV) u = u->left.get();
                int k = num(u);
                if (k >= 0) cost[static_cast<std::size_t>(k)] += 39;
            }
        }
        if (is_call_op(op)) {
            // Taken before the operands are walked, so an argument whose last use is this call is
            // not counted as live across it, unless the call is part of a larger expression.
            across.unite(live);
            if (!top) across.unite(used);
        }
        if (!t->left) return;
        if (!t->right) {
            walk(t->left.get(), top, w);
            return;
        }
        // When only one operand holds anything of interest it is walked as if it were the whole
        // statement, which avoids needless conflicts. When both do, each is walked with top false.
        if (top) {
            bool ri = interesting(t->right.get());
            if (!ri) {
                walk(t->left.get(), top, w);
                return;
            }
            if (!interesting(t->left.get())) {
                walk(t->right.get(), top, w);
                return;
            }
        }
        walk(t->right.get(), false, w);
        walk(t->left.get(), false, w);
    }

    // x = e; if (x < 5) as if ((x = e) < 5): the test takes the store when
    // it is x itself or x related to a constant, and x is not volatile; a
    // plain store of a parameter stays a statement of its own.
    void merge_test_assignment(Block& b) {
        // Joining the two matters for eligibility: disqualify would drop x for the test x < 5, but
        // accepts it as the target of a store inside the test. So this has to run before the
        // block's statements are examined.
        std::vector<Stmt>& st = b.stmts;
        if (st.size() < 2 || !st.back().tree || st.back().tree->node.op != IF) return;
        Tree* test = st.back().tree->left.get();
        Stmt& prev = st[st.size() - 2];
        Tree* a = prev.tree.get();
        if (!test || !a || !(a->node.op == ASG || is_opassign(a->node.op))) return;
        const Tree* x = a->left.get();
        if (!x || x->node.op != NAME || x->left || x->right || (x->node.qual & Q_VOLATILE)) return;
        const Symbol* xs = symbol_of(x);
        if (xs && (xs->rec.squal & Q_VOLATILE)) return;
        if (a->node.op == ASG && is_param(strip_conv(a->right.get()))) return;
        TreePtr* slot = nullptr;
        auto same = [&](const Tree* t) {
            // Symbol and type both have to match; a test that reads x in another type than the
            // store's is left alone.
            return t && t->node.op == NAME && !t->left && !t->right && t->node.value == x->node.value &&
                   t->node.type == a->node.type;
        };
        if (same(test)) {
            slot = &st.back().tree->left;
        } else if (is_relation(test->node.op) && same(test->left.get()) && test->right &&
                   test->right->node.op == ICON) {
            slot = &test->left;
        }
        if (!slot) return;
        // The test's old operand is freed, the store takes its place, and then the emptied
        // statement before the IF is removed.
        free_tree(std::move(*slot));
        *slot = std::move(prev.tree);
        st.erase(st.end() - 2);
    }

    // Builds costs, conflicts and preferences for all candidates in one backward pass over the
    // layout, then settles them. Eligibility and AR5 suitability are narrowed in the same pass.
    void build_reg_graph() {
        std::size_t nn = static_cast<std::size_t>(n);
        cost.assign(nn, 0);
        inter.assign(nn, BitSet(nn));
        pref.assign(nn, BitSet(nn));
        across = repeat_conflict = param_home = ptr_base = BitSet(nn);
        const_assigned = BitSet(nn);
        for (int k = 0; k < n; ++k) const_assigned.set(k);
        in_counted_loop = false;
        for (auto it = g.layout.rbegin(); it != g.layout.rend(); ++it) {
            Block* b = it->get();
            // Blocks outside loops weigh 1, those at depth 1 weigh 241, at depth 2 481. One use in
            // a loop thus outweighs a few hundred outside it.
            long w = depth[b] * 240L + 1;
            // Each block starts from what is live at its end; a block without live sets starts
            // empty.
            const LiveSets* sets = lv.sets_of(b);
            live = sets ? sets->out : BitSet{};
            merge_test_assignment(*b);
            for (auto s = b->stmts.rbegin(); s != b->stmts.rend(); ++s) {
                if (!s->tree || s->tree->node.op == ASM) continue;
                used = BitSet(nn);
                conditional = 0;
                // The order of the three calls is fixed: collect fills used, disqualify reads used
                // together with the live set after the statement, and walk then moves live to the
                // point before it.
                collect(s->tree.get());
                disqualify(s->tree.get(), s->tree.get());
                walk(s->tree.get(), true, w);
            }
        }
        // Both relations made symmetric.
        for (std::size_t i = 0; i < nn; ++i) {
            inter[i].for_each([&](int j) { inter[static_cast<std::size_t>(j)].set(static_cast<int>(i)); });
            pref[i].for_each([&](int j) { pref[static_cast<std::size_t>(j)].set(static_cast<int>(i)); });
        }
        for (std::size_t i = 0; i < nn; ++i) {
            // A variable neither conflicts with nor prefers itself, and a conflict overrides a
            // preference. The conflicts must be symmetric already, or a preference could survive
            // on one side.
            inter[i].reset(static_cast<int>(i));
            pref[i].reset(static_cast<int>(i));
            pref[i].minus(inter[i]);
        }
        // A variable that is assigned something other than constants and parameters gains half its
        // cost: 101 becomes 151. Costs up to 2 are left as they are.
        for (std::size_t k = 0; k < nn; ++k)
            if (cost[k] > 2 && !const_assigned.test(static_cast<int>(k))) cost[k] += cost[k] / 2;
    }

    // ---- register classes ----
    struct Offer {
        // How many registers a variable could take and which: in the masks, bit r stands for
        // register r, so 0x20 is AR5, 0x40 AR6, 0x80 AR7 and 0x100 BRCR. An acount of 0 means that
        // the variable is not offered a register.
        int pcount = 0, acount = 0;
        unsigned pmask = 0, amask = 0;
    };

    // Works out which registers candidate k may take and notes them in ar5_ok, ar67_ok or
    // brcr_cand for regall_assign. It needs an unaddressed auto of at most 16 bits, still
    // eligible, whose type as read was int, unsigned int or a pointer.
    Offer regall_cost(int k) {
        Offer o;
        Symbol& s = sym(k);
        std::uint32_t ty = s.read_stype;
        bool type_ok = ty == T_INT || ty == T_UINT || pointer_type(ty);
        if (s.rec.storage_class != C_AUTO || lv.addressed[s.id] || s.rec.size > 16 || !eligible.test(k) || !type_ok)
            return o;
        long c = cost[static_cast<std::size_t>(k)];
        bool acr = across.test(k);
        // A register must earn more than 31, or more than 61 when the value lives across a call. A
        // constant stored once and read once outside loops costs 41: enough in the first case, too
        // little in the second.
        if (c <= 31 || (c <= 61 && acr)) {
            if (ctx.odb)
                std::fprintf(ctx.odb, "\t'%s' disqualified from regall, COST = %ld\n", s.rec.name.c_str(), c);
            return o;
        }
        // A suitable loop counter is offered BRCR alone. Neither ar5_ok nor ar67_ok is set for it,
        // so if BRCR is taken it gets no register at all.
        if (q7x && !acr && loop_counter.test(k) && !repeat_conflict.test(k)) {
            o.acount = o.pcount = 1;
            o.amask = o.pmask = 0x100;
            brcr_cand.set(k);
            return o;
        }
        o.acount = 2;
        o.amask = 0xC0;
        ar67_ok.set(k);
        // AR5 is offered only to variables that are not live across a call and that no big copy
        // has ruled out; AR6 and AR7 carry no such condition.
        if (!acr && ar5_safe.test(k)) {
            ++o.acount;
            o.amask |= 0x20;
            ar5_ok.set(k);
        }
        // Reserved registers leave the offer. With both reserved and AR5 ruled out the count falls
        // to 0, and the caller treats the variable as one without a register.
        if (res.ar6) {
            o.amask &= ~0x40u;
            --o.acount;
        }
        if (res.ar7) {
            o.amask &= ~0x80u;
            --o.acount;
        }
        o.pcount = o.acount;
        o.pmask = o.amask;
        return o;
    }

    // Names that begin with '_' are reported as variables or parameters; other names are
    // temporaries and are listed only when comments are asked for.
    void report_register(int r, int k) {
        Symbol& s = sym(k);
        std::string rn = register_name(r);
        if (ctx.odb)
            std::fprintf(ctx.odb, "\tRegister %s allocated to (%d) '%s'\n", rn.c_str(), k, s.rec.name.c_str());
        const std::string& name = s.rec.name;
        char sep = rn.size() <= 5 ? '\t' : ' ';
        std::string text;
        if (!name.empty() && name[0] == '_') {
            text = std::string("* ") + rn + sep +
                   (param_home.test(k) ? "assigned to parameter " : "assigned to variable  ") + shown(name);
        } else if (ctx.opt.comments) {
            text = std::string("* ") + rn + sep + "assigned to temp var  " + name;
        } else {
            return;
        }
        add_report_line(report, ReportLine{r, 0, text});
    }

    // Gives register r to candidate k if the rules allow it and returns whether it did.
    // preferred_only accepts r only if a holder prefers k; keep_free refuses r if another variable
    // would have better use for it.
    bool try_register(int k, int r, bool preferred_only, bool keep_free) {
        if ((r == 6 && res.ar6) || (r == 7 && res.ar7)) return false;
        if (conflicts[r].test(k)) return false;
        if (!preferences[r].test(k)) {
            if (preferred_only) return false;
            if (keep_free) {
                // The neighbours of k that still have no register, could yet take r and are
                // preferred by one of its holders. Giving r to k would shut them out.
                BitSet nb = inter[static_cast<std::size_t>(k)];
                nb.minus(assigned);
                nb.minus(conflicts[r]);
                if (nb.meets(preferences[r])) return false;
            }
        }
        Symbol& s = sym(k);
        // From here on the symbol itself carries the result: class C_REG, with the register number
        // as its offset.
        s.rec.storage_class = C_REG;
        s.rec.offset = static_cast<std::uint32_t>(r);
        reg[static_cast<std::size_t>(k)] = r;
        occupants[r].set(k);
        assigned.set(k);
        // r is now closed to the neighbours of k and attractive to the variables k prefers; later
        // calls rely on both sets.
        conflicts[r].unite(inter[static_cast<std::size_t>(k)]);
        preferences[r].unite(pref[static_cast<std::size_t>(k)]);
        report_register(r, k);
        return true;
    }

    // Tries a register in three rounds: first one whose holders prefer k, then one that no
    // neighbour has a better claim to, then any that is free of conflict. AR5 is tried before AR6
    // and AR7 in each round.
    bool regall_assign(int k) {
        static constexpr bool flags[3][2] = {{true, false}, {false, true}, {false, false}};
        if (q7x && loop_counter.test(k) && brcr_cand.test(k) && try_register(k, 8, false, false)) return true;
        for (const auto& f : flags) {
            if (ar5_ok.test(k) && ar5_safe.test(k) && try_register(k, 5, f[0], f[1])) return true;
            // AR6 and AR7 ask for a cost above 61 even when no call is crossed. A variable with
            // cost 50 can therefore only end up in AR5.
            if (ar67_ok.test(k) && cost[static_cast<std::size_t>(k)] > 61) {
                if (try_register(k, 6, f[0], f[1])) return true;
                if (try_register(k, 7, f[0], f[1])) return true;
            }
        }
        return false;
    }

    // The debug file's report of each variable's conflicts and preferences,
    // in the order the variables are offered.
    void conflict_report(const std::vector<Symbol*>& elig, const std::vector<int>& ks,
                         const std::vector<std::size_t>& picked) {
        // Walks picked backward because pack_registers offers in that order. Only the variables
        // that took part in the packing are counted; single conflicts and preferences are listed
        // from debug level 2 on.
        std::fprintf(ctx.odb, "\n\t----Storage conflict information---\n");
        for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
            int v = ks[*it];
            const char* name = elig[*it]->rec.name.c_str();
            long c = v >= 0 ? cost[static_cast<std::size_t>(v)] : 0;
            if (v < 0) {
                std::fprintf(ctx.odb, "\t(%d) '%s'\t is no longer a candidate\n", v, name);
                continue;
            }
            if (c == 0) {
                std::fprintf(ctx.odb, "\t(%d) '%s'\t(COST=0) has no references\n", v, name);
                continue;
            }
            int conflicts_n = 0, prefs_n = 0;
            for (auto jt = picked.rbegin(); jt != picked.rend(); ++jt) {
                int u = ks[*jt];
                if (u < 0) continue;
                const char* other = elig[*jt]->rec.name.c_str();
                if (inter[static_cast<std::size_t>(u)].test(v)) {
                    ++conflicts_n;
                    if (ctx.opt.debug >= 2)
                        std::fprintf(ctx.odb, "\t(%d) '%s'\t(COST=%ld) conflicts with (%d) '%s'\n", v, name, c, u,
                                     other);
                }
                if (pref[static_cast<std::size_t>(u)].test(v)) {
                    ++prefs_n;
                    if (ctx.opt.debug >= 2)
                        std::fprintf(ctx.odb, "\t(%d) '%s'\t(COST=%ld) preferences with (%d) '%s'\n", v, name, c,
                                     u, other);
                }
            }
            std::fprintf(ctx.odb, "\t(%d) '%s'\t(COST=%ld)\thas %d conflicts and %d preferences\n", v, name, c,
                         conflicts_n, prefs_n);
        }
    }

    // ---- non-register temporaries that hold one constant or address ----
    // A local that got no register, whose address is never taken and whose
    // every assignment stores one value that reads nothing (a constant, a
    // string, the address of an object, such a value plus a constant) is
    // not stored at all: every use computes the value again. Returns the
    // list without those variables.
    std::vector<Symbol*> eliminate_cse_temps(const std::vector<Symbol*>& list) {
        // The values are borrowed pointers into the trees of the function; they stay usable only
        // until those trees are changed in the second half.
        std::unordered_map<std::uint32_t, const Tree*> defining;  // by symbol id; null: none yet
        for (Symbol* s : list) {
            int k = lv.lva[s->id];
            if (k >= 0 && !lv.addressed[s->id] && s->rec.storage_class == C_AUTO && s->level == 2 &&
                !(s->rec.squal & Q_VOLATILE))
                defining[s->id] = nullptr;
        }
        if (defining.empty()) return list;
        auto marked = [&](const Tree* t) {
            // Looks in defining each time, so a variable that is ruled out stops being marked at
            // once.
            return t && t->node.op == NAME && !t->left && !t->right && defining.count(t->node.value) != 0;
        };
        auto unmark = [&](std::uint32_t id) { defining.erase(id); };
        // The value's constant part: through IDENTITY, PCONV and a constant added.
        auto constant_value = [&](const Tree* v) {
            // Strips what leaves a constant a constant, so (T *)(&a + 2) comes down to &a. What
            // remains must be a leaf constant or the address of a named object.
            while (v && v->left &&
                   (v->node.op == PCONV || v->node.op == kIdentity ||
                    (v->node.op == PLUS && v->right && v->right->node.op == ICON)))
                v = v->left.get();
            if (!v) return false;
            if (v->node.op == ICON || v->node.op == FCON || v->node.op == SCON) return !v->left && !v->right;
            if (v->node.op != UAND) return false;
            const Tree* y = v->left.get();
            while (y && y->node.op == STDOT) y = y->left.get();
            if (!y || y->node.op != NAME || y->left || y->right) return false;
            // The address of a variable that may itself be replaced is no constant to build on.
            if (marked(y)) return false;
            const Symbol* ys = symbol_of(y);
            if (!ys) return false;
            if (ctx.opt.ext_not_const && ys->rec.storage_class == C_EXTREF) return false;
            // A variable that may itself live in a register has no address.
            if (ys->id < lv.lva.size() && lv.lva[ys->id] >= 0) return false;
            return true;
        };
        std::vector<std::pair<std::uint32_t, std::uint16_t>> read_types;
        for (auto& bp : g.layout)
            for (const Stmt& st : bp->stmts) {
                // First pass: finds the one value of each marked variable and rules out those with
                // a second value or another kind of change. Nothing is modified yet.
                std::vector<const Tree*> stack{st.tree.get()};
                while (!stack.empty()) {
                    const Tree* t = stack.back();
                    stack.pop_back();
                    if (!t) continue;
                    std::uint8_t op = t->node.op;
                    if (marked(t)) read_types.push_back({t->node.value, t->node.type});
                    // The variable changes, or its address is taken, by something other than a
                    // plain assignment, so its value is no longer known.
                    if (marked(t->left.get()) && op != ASG &&
                        (is_opassign(op) || op == PLUSPLUS || op == MINMIN || op == LOOP || op == INITLOOP ||
                         op == ENDLOOP || op == UAND))
                        unmark(t->left->node.value);
                    if (op == ASG && marked(t->left.get())) {
                        std::uint32_t id = t->left->node.value;
                        const Tree*& def = defining[id];
                        if (def) {
                            // Storing the same value again is harmless. The first store that
                            // differs rules the variable out, and its right side is still searched
                            // for reads of other variables.
                            if (same_tree(def, t->right.get()) && is_pure_value(*t->right)) continue;
                            unmark(id);
                        } else if (t->right && constant_value(t->right.get()) && is_pure_value(*t->right) &&
                                   t->right->node.type == t->node.type) {
                            def = t->right.get();
                            continue;
                        } else {
                            unmark(id);
                        }
                        stack.push_back(t->right.get());
                        continue;
                    }
                    stack.push_back(t->left.get());
                    stack.push_back(t->right.get());
                }
            }
        // A read in another type than the value's keeps the variable.
        for (const auto& [id, type] : read_types) {
            // Checked only after the whole walk, because a read may be visited before the
            // assignment that sets the value's type.
            auto it = defining.find(id);
            if (it != defining.end() && it->second && it->second->node.type != type) defining.erase(it);
        }
        // A variable for which no assignment was found has no value to put in its place.
        std::erase_if(defining, [](const auto& e) { return e.second == nullptr; });
        if (defining.empty()) return list;
        std::unordered_map<std::uint32_t, TreePtr> values;
        for (Symbol* s : list) {
            auto it = defining.find(s->id);
            if (it == defining.end()) continue;
            if (ctx.odb)
                std::fprintf(ctx.odb, "\n\tEliminating non-register CSE temp: %s = %s\n", s->rec.name.c_str(),
                             text_of(*it->second).c_str());
            // A copy is needed because the second pass frees the very assignments that defining
            // points into.
            values[s->id] = copy_tree(*it->second);
        }
        // Every use gets a copy of its own, since each place in a tree owns what hangs there.
        auto value_of = [&](std::uint32_t id) { return copy_tree(*values[id]); };
        for (auto& bp : g.layout) {
            std::vector<Stmt>& stmts = bp->stmts;
            for (std::size_t i = 0; i < stmts.size();) {
                TreePtr& root = stmts[i].tree;
                std::vector<TreePtr*> stack{&root};
                while (!stack.empty()) {
                    TreePtr* slot = stack.back();
                    stack.pop_back();
                    if (!*slot) continue;
                    Tree* t = slot->get();
                    // The new value holds no marked variable, so it is not searched again.
                    if (marked(t) && values.count(t->node.value)) {
                        std::uint32_t id = t->node.value;
                        free_tree(std::move(*slot));
                        *slot = value_of(id);
                        continue;
                    }
                    if (t->node.op == ASG && marked(t->left.get()) && values.count(t->left->node.value)) {
                        // The store becomes its bare value: x = 5 as a statement turns into 5 and
                        // is dropped below, while y = (x = 5) becomes y = 5. The value is detached
                        // before the old node is freed.
                        TreePtr value = std::move(t->right);
                        free_tree(std::move(*slot));
                        *slot = std::move(value);
                        stack.push_back(slot);
                        continue;
                    }
                    stack.push_back(&t->left);
                    stack.push_back(&t->right);
                }
                // A store that became its bare value leaves only its effects.
                if (root && root->node.op != ASM) root = keep_side_effects(std::move(root));
                // After the erase the next statement has moved to index i, so i is not stepped.
                if (!root) {
                    stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                ++i;
            }
        }
        std::vector<Symbol*> kept;
        for (Symbol* s : list)
            if (!values.count(s->id)) kept.push_back(s);
        return kept;
    }

    // The register-candidate list after packing (variables that got no register).
    std::vector<Symbol*> pack_registers(const std::vector<Symbol*>& list) {
        // rest collects the variables that stay in memory, elig those that compete for registers.
        // A variable goes to rest when its cost is below 2 or its offer is empty.
        std::vector<Symbol*> rest, elig;
        std::vector<Offer> offers(static_cast<std::size_t>(n));
        for (Symbol* s : list) {
            int k = s->id < lv.lva.size() ? lv.lva[s->id] : -1;
            if (k >= 0 && s->rec.storage_class == C_AUTO && cost[static_cast<std::size_t>(k)] >= 2) {
                Offer o = regall_cost(k);
                if (o.acount > 0) {
                    offers[static_cast<std::size_t>(k)] = o;
                    elig.push_back(s);
                    continue;
                }
            }
            rest.push_back(s);
        }
        if (elig.empty()) return rest;
        // Ordering by the colouring heuristic.
        std::size_t m = elig.size();
        std::vector<int> ks(m), degree(m, 0);
        std::vector<unsigned> blocked(m, 0);
        std::vector<std::ptrdiff_t> place(static_cast<std::size_t>(n), -1);  // candidate -> index
        for (std::size_t i = 0; i < m; ++i) {
            ks[i] = lv.lva[elig[i]->id];
            place[static_cast<std::size_t>(ks[i])] = static_cast<std::ptrdiff_t>(i);
        }
        // Two variables with no register in common cannot get in each other's way, so a conflict
        // between them adds no edge below.
        auto amask = [&](std::size_t i) { return offers[static_cast<std::size_t>(ks[i])].amask; };
        // Two eligible variables overlap when they interfere and could take
        // one register: over[i] lists the j that i overlaps, under[j] the i
        // that overlap j, each rising.
        std::vector<std::vector<std::size_t>> over(m), under(m);
        for (std::size_t i = 0; i < m; ++i)
            inter[static_cast<std::size_t>(ks[i])].for_each([&](int k) {
                std::ptrdiff_t j = k < n ? place[static_cast<std::size_t>(k)] : -1;
                if (j < 0 || static_cast<std::size_t>(j) == i || !(amask(i) & amask(static_cast<std::size_t>(j))))
                    return;
                over[i].push_back(static_cast<std::size_t>(j));
                under[static_cast<std::size_t>(j)].push_back(i);
            });
        std::vector<char> done(m, 0);
        // Counts the neighbours not picked yet, and the registers they could take between them.
        auto recompute = [&](std::size_t i) {
            degree[i] = 0;
            blocked[i] = 0;
            for (std::size_t j : over[i])
                if (!done[j]) {
                    ++degree[i];
                    blocked[i] |= amask(j);
                }
        };
        // Certain to find a register however the remaining neighbours choose: there are fewer of
        // them than registers, or one of its registers is out of reach for all of them.
        auto assured = [&](std::size_t i, bool preferred) {
            const Offer& o = offers[static_cast<std::size_t>(ks[i])];
            int count = preferred ? o.pcount : o.acount;
            unsigned mask = preferred ? o.pmask : o.amask;
            return count > degree[i] || (mask & ~blocked[i]) != 0;
        };
        // The variables not picked yet in the orders the picks take: those
        // assured a preferred register, those assured an acceptable one, by
        // lower cost, then smaller name, then place; and all of them by
        // cost over squared degree, then name, then place.
        std::vector<std::size_t> by_cost(m), by_name(m);
        for (std::size_t i = 0; i < m; ++i) by_cost[i] = by_name[i] = i;
        std::stable_sort(by_cost.begin(), by_cost.end(), [&](std::size_t a, std::size_t b) {
            long ca = cost[static_cast<std::size_t>(ks[a])], cb = cost[static_cast<std::size_t>(ks[b])];
            if (ca != cb) return ca < cb;
            return elig[a]->rec.name < elig[b]->rec.name;
        });
        std::stable_sort(by_name.begin(), by_name.end(),
                         [&](std::size_t a, std::size_t b) { return elig[a]->rec.name < elig[b]->rec.name; });
        // Ranks stand for the full sort order, ties included, so the first element of a set of
        // ranks is the next pick, and by_cost or by_name turns it back into an index.
        std::vector<std::size_t> cost_rank(m), name_rank(m);
        for (std::size_t r = 0; r < m; ++r) {
            cost_rank[by_cost[r]] = r;
            name_rank[by_name[r]] = r;
        }
        // A low value marks a cheap variable with many conflicts. Degree 0 gives infinity and
        // sorts last, but such a variable is assured a register and is picked before the ratio is
        // consulted.
        auto ratio = [&](std::size_t i) {
            float d = static_cast<float>(degree[i]);
            return static_cast<float>(cost[static_cast<std::size_t>(ks[i])]) / (d * d);
        };
        std::set<std::size_t> pref_ready, acc_ready;              // cost ranks
        std::set<std::pair<float, std::size_t>> by_ratio;          // ratio, name rank
        // Keeps the exact key each variable was entered with, because its degree changes later and
        // the entry could not be found again from a new ratio.
        std::vector<float> ratio_key(m);
        auto enter = [&](std::size_t i) {
            if (assured(i, true)) pref_ready.insert(cost_rank[i]);
            if (assured(i, false)) acc_ready.insert(cost_rank[i]);
            ratio_key[i] = ratio(i);
            by_ratio.emplace(ratio_key[i], name_rank[i]);
        };
        auto leave = [&](std::size_t i) {
            pref_ready.erase(cost_rank[i]);
            acc_ready.erase(cost_rank[i]);
            by_ratio.erase({ratio_key[i], name_rank[i]});
        };
        for (std::size_t i = 0; i < m; ++i) {
            recompute(i);
            enter(i);
        }
        std::vector<std::size_t> picked;
        long sums[3] = {0, 0, 0};
        int counts[3] = {0, 0, 0};
        // Takes variable i out of the graph and updates its neighbours. kind selects the message
        // and the tally: 0 preferred, 1 acceptable, 2 sacrificed.
        auto pick = [&](std::size_t i, int kind) {
            leave(i);
            done[i] = 1;
            picked.push_back(i);
            ++counts[kind];
            sums[kind] += cost[static_cast<std::size_t>(ks[i])];
            static const char* const kText[3] = {"\t'%s' is assured a preferred register\n",
                                                 "\t'%s' is assured an acceptable register\n",
                                                 "\t'%s' has been sacrificed by priority\n"};
            trace(kText[kind], elig[i]->rec.name);
            for (std::size_t j : under[i])
                if (!done[j]) {
                    // The order matters: the old keys have to leave the sets before the degree,
                    // and with it the ratio, is computed anew.
                    leave(j);
                    recompute(j);
                    enter(j);
                }
        };
        while (picked.size() < m) {
            // Say three variables with costs 500, 300 and 400 all conflict and share AR6 and AR7.
            // Each has degree 2, so none is assured; the ratios are 125, 75 and 100, and 300 goes
            // first. The other two then have degree 1 and are assured, 400 before 500.
            if (!pref_ready.empty()) pick(by_cost[*pref_ready.begin()], 0);
            else if (!acc_ready.empty()) pick(by_cost[*acc_ready.begin()], 1);
            else pick(by_name[by_ratio.begin()->second], 2);
        }
        if (ctx.odb) {
            conflict_report(elig, ks, picked);
            std::fprintf(ctx.odb, "\n\t----Storage packing information---\n");
        }
        // The variable picked last is offered first.
        for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
            // Offering in reverse means that an assured variable meets only those neighbours that
            // were still in the graph when it was picked. A sacrificed one is tried as well and
            // may still find a register.
            std::size_t i = *it;
            // allocated keeps the order of assignment, which later heads the function's frame
            // order.
            if (regall_assign(ks[i])) allocated.push_back(elig[i]);
            else rest.push_back(elig[i]);
        }
        if (ctx.odb) {
            std::fprintf(ctx.odb, "\t%4d vars were assured a preferred register (cost: %ld),\n", counts[0], sums[0]);
            std::fprintf(ctx.odb, "\t%4d vars were assured an acceptable register (cost: %ld),\n", counts[1], sums[1]);
            std::fprintf(ctx.odb, "\t%4d vars had to be sacrificed (cost: %ld).\n", counts[2], sums[2]);
        }
        return rest;
    }

    // ---- frame storage ----
    bool stack_var(int k) const {
        Symbol& s = sym(k);
        return s.rec.storage_class == C_AUTO && partner[static_cast<std::size_t>(k)] < 0;
    }

    // Places the variables that got no register: some become static, others share a slot, and the
    // rest is put in frame order. Every symbol in the list must have an entry in lv.lva.
    std::vector<Symbol*> frame_storage(std::vector<Symbol*> list) {
        // Local statics under -j in a function not declared reentrant.
        if (ctx.opt.no_reentry && !(ctx.fn.symbol->rec.scqual & SCQ_reentrant)) {
            std::vector<Symbol*> kept;
            for (Symbol* s : list) {
                int k = lv.lva[s->id];
                // A static keeps one copy for all calls, so a variable qualifies only if it is not
                // live across a call and the function does not call itself directly. Parameter
                // homes and variables of cost below 2 stay on the stack.
                if (k >= 0 && s->rec.storage_class == C_AUTO && cost[static_cast<std::size_t>(k)] >= 2 &&
                    !param_home.test(k) && !across.test(k) && !recursive) {
                    const std::string& name = s->rec.name;
                    if (!name.empty() && name[0] == '_')
                        add_report_line(report, {0, 2, "*STATIC storage allocated to AUTO variable  " + shown(name)});
                    else if (ctx.opt.comments)
                        add_report_line(report, {0, 2, "*STATIC storage allocated to compiler temp  " + name});
                    if (ctx.odb)
                        std::fprintf(ctx.odb, "\t(%d) '%s' is allocated as a local STATIC.\n", k, name.c_str());
                    s->rec.storage_class = C_STAT;
                    ctx.fn.made_static.push_back(s);
                    continue;
                }
                kept.push_back(s);
            }
            // The list is reversed only on this path; the stages below take variables in list
            // order, so this affects which slots are shared and how the frame is laid out.
            std::reverse(kept.begin(), kept.end());
            list = std::move(kept);
        }
        for (Symbol* s : list) {
            int k = lv.lva[s->id];
            if (ctx.odb && k >= 0 && s->rec.storage_class == C_AUTO)
                std::fprintf(ctx.odb, "\t(%d) '%s' remains allocated on the stack.\n", k, s->rec.name.c_str());
        }
        list = coalesce(list);
        return stack_order(list);
    }

    std::vector<Symbol*> coalesce(const std::vector<Symbol*>& list) {
        std::vector<Symbol*> kept;  // in order
        // The candidates kept, and each one's place in `kept`. A variable
        // shares the storage of a kept one it does not interfere with: one
        // it prefers to share with if any, of the highest cost, the newest
        // of equal ones.
        BitSet open(inter.size());
        std::vector<std::size_t> place(inter.size(), 0);
        bool any = false;
        for (Symbol* v : list) {
            int k = lv.lva[v->id];
            // Variables whose address is taken and parameter homes keep a slot of their own.
            bool takes_part = k >= 0 && !lv.addressed[v->id] && v->rec.storage_class == C_AUTO &&
                              !param_home.test(k);
            int best = -1;
            if (takes_part) {
                // Starts from all kept candidates and removes those that conflict with k; what is
                // left is then checked for equal size and type.
                BitSet free = open;
                free.minus(inter[static_cast<std::size_t>(k)]);  // the relation is symmetric
                free.for_each([&](int j) {
                    std::size_t jj = static_cast<std::size_t>(j);
                    const Symbol* p = kept[place[jj]];
                    if (lv.addressed[p->id] || p->rec.storage_class != C_AUTO || param_home.test(j) ||
                        p->rec.size != v->rec.size || p->rec.stype != v->rec.stype ||
                        p->read_stype != v->read_stype)
                        return;
                    if (best < 0) {
                        best = j;
                        return;
                    }
                    std::size_t bb = static_cast<std::size_t>(best);
                    // A preference in favour of sharing decides before cost does, and cost before
                    // age.
                    bool pj = pref[jj].test(k), pb = pref[bb].test(k);
                    if (pj != pb) {
                        if (pj) best = j;
                        return;
                    }
                    if (cost[jj] > cost[bb] || (cost[jj] == cost[bb] && place[jj] > place[bb])) best = j;
                });
            }
            if (best < 0) {
                if (k >= 0) {
                    // Only a variable that keeps its own slot becomes open to later ones, so a
                    // merged variable is never itself a partner.
                    open.set(k);
                    place[static_cast<std::size_t>(k)] = kept.size();
                }
                kept.push_back(v);
                continue;
            }
            any = true;
            std::size_t pk = static_cast<std::size_t>(best), vk = static_cast<std::size_t>(k);
            partner[vk] = best;
            // The kept variable stands for both from now on, so it takes over the other's cost
            // and, below, its conflicts and preferences.
            cost[pk] += cost[vk];
            cost[vk] = 0;
            // Without this a third variable could slip in: if b joins a, and c conflicts with b
            // but not with a, then c must now be kept away from a too.
            inter[pk].unite(inter[vk]);
            pref[pk].unite(pref[vk]);
            // Every variable that interfered with v now interferes with p
            // (the relation is symmetric: they are v's own).
            inter[vk].for_each([&](int i) { inter[static_cast<std::size_t>(i)].set(best); });
            if (across.test(k)) across.set(best);
            Symbol& ps = sym(best);
            const std::string& a = ps.rec.name;
            const std::string& b = v->rec.name;
            bool both_user = !a.empty() && a[0] == '_' && !b.empty() && b[0] == '_';
            bool both_temp = !(a.size() && a[0] == '_') && !(b.size() && b[0] == '_');
            if ((a != b && both_user) || (ctx.opt.comments && !both_temp))
                add_report_line(report, {0, 3, "*  ---  " + shown(a) + " shares AUTO storage with " + shown(b)});
            if (ctx.odb)
                std::fprintf(ctx.odb, "\tVariable '%s' is coalesced with '%s'\n", b.c_str(), a.c_str());
        }
        if (any) redirect_coalesced();
        return kept;
    }

    // Renames the uses: each NAME of a merged variable gets the symbol id of the one whose slot it
    // shares. Until this has run, the trees still refer to variables that have no slot.
    void redirect_coalesced() {
        for (auto& bp : g.layout)
            for (Stmt& s : bp->stmts) {
                std::vector<Tree*> stack{s.tree.get()};
                while (!stack.empty()) {
                    Tree* t = stack.back();
                    stack.pop_back();
                    if (!t) continue;
                    if (t->node.op == NAME) {
                        int k = num(t);
                        if (k >= 0) {
                            int p = k;
                            while (partner[static_cast<std::size_t>(p)] >= 0) p = partner[static_cast<std::size_t>(p)];
                            if (p != k) t->node.value = sym(p).id;
                        }
                        continue;
                    }
                    stack.push_back(t->left.get());
                    std::uint8_t op = t->node.op;
                    if (op != SWITCH && op != STDOT && op != STREF && op != IF) stack.push_back(t->right.get());
                }
            }
    }

    bool occupied(int r) const { return occupants[r].any(); }

    // Orders the frame: first one-word variables with no neighbour in the code, then the other
    // variables in reverse, then the paths of neighbours. Lists of fewer than two are returned
    // unchanged.
    std::vector<Symbol*> stack_order(const std::vector<Symbol*>& list) {
        if (list.size() < 2) return list;
        std::vector<Symbol*> rest, cands;
        for (Symbol* s : list) {
            int k = lv.lva[s->id];
            if (k >= 0 && s->rec.size == 16 && s->rec.storage_class == C_AUTO && !param_home.test(k))
                cands.push_back(s);
            else
                rest.push_back(s);
        }
        std::vector<Symbol*> out(rest.rbegin(), rest.rend());
        std::vector<Symbol*> paths;
        // With fewer than three there is nothing to gain from ordering, and above 49 the repeated
        // search over all pairs is skipped; both cases just append the variables in reverse.
        if (cands.size() >= 3 && cands.size() <= 49) {
            if (ctx.odb)
                std::fprintf(ctx.odb, "\n\tFunction '%s' has %d vars to be optimized on the stack.\n",
                             ctx.fn.symbol->rec.name.c_str(), static_cast<int>(cands.size()));
            order_paths(cands, out, paths);
        } else {
            out.insert(out.end(), cands.rbegin(), cands.rend());
        }
        int vreg = 0;
        // Marks the costliest plain auto in out as C_VREG, if its cost is at least 270. Variables
        // on a path are not in out yet, so they are not considered.
        auto cover = [&]() {
            Symbol* best = nullptr;
            long bc = 0;
            for (Symbol* s : out) {
                int k = lv.lva[s->id];
                if (k < 0 || s->rec.storage_class != C_AUTO || s->level != 2) continue;
                if (!best || cost[static_cast<std::size_t>(k)] > bc) {
                    best = s;
                    bc = cost[static_cast<std::size_t>(k)];
                }
            }
            if (!best || bc < 270) return;
            best->rec.storage_class = C_VREG;
            best->rec.offset = static_cast<std::uint32_t>(vreg);
            if (ctx.odb)
                std::fprintf(ctx.odb, "\n\tVariable '%s' has been given a covering register (%d).\n",
                             best->rec.name.c_str(), vreg);
            ++vreg;
        };
        // One covering register for each of AR7 and AR6 that is neither reserved nor in use. The
        // first choice is no longer C_AUTO, so the second call finds another variable.
        if (!res.ar7 && !occupied(7)) cover();
        if (!res.ar6 && !occupied(6)) cover();
        out.insert(out.end(), paths.begin(), paths.end());
        return out;
    }

    // ---- the order of the frame: neighbours in the code next to each other ----
    std::vector<std::int32_t> weight;  // n x n, symmetric use through pair()
    std::vector<char> ordering;        // by candidate number
    int previous = -1;

    // Only the half of the table with a at least b is used, so pair(a, b) and pair(b, a) are the
    // same cell.
    std::int32_t& pair(int a, int b) {
        if (a < b) std::swap(a, b);
        return weight[static_cast<std::size_t>(a) * static_cast<std::size_t>(n) + static_cast<std::size_t>(b)];
    }

    // A rough effort for a tree: one per node, with 100 added for a multiplication and 10000 for
    // division, calls, 32-bit multiplications and the like. The operands of these heavy operators
    // are not counted, as they would not change a comparison.
    static long estimate(const Tree* t) {
        long count = 0;
        std::vector<const Tree*> stack{t};
        while (!stack.empty()) {
            const Tree* u = stack.back();
            stack.pop_back();
            if (!u) continue;
            ++count;
            std::uint8_t op = u->node.op;
            bool wide = type_bits(u->node.type) == 32 && is_integral_type(u->node.type);
            if (op == MULT) {
                count += wide ? 10000 : 100;
                continue;
            }
            if (op == DIV || op == MOD || is_call_op(op) || op == SQRT || op == MEMCPY ||
                ((op == SLL || op == SRL) && wide && u->right && u->right->node.op != ICON)) {
                count += 10000;
                continue;
            }
            stack.push_back(u->left.get());
            stack.push_back(u->right.get());
        }
        return count;
    }

    bool swaps_to_itself(std::uint8_t op) const {
        return op == PLUS || op == MULT || op == ANDB || op == ORB || op == XORB || op == EQ || op == NEQ;
    }

    // Walks a tree in the expected order of evaluation and adds w to each pair of ordering
    // variables met one after the other. previous is the last one met and is carried from
    // statement to statement within a block.
    void adjacency(Tree* t, std::int32_t w) {
        if (!t) return;
        std::uint8_t op = t->node.op;
        if (op == NAME) {
            const Symbol* s = symbol_of(t);
            int k = num(t);
            // Symbols that are not autos leave the chain unbroken, whereas an auto that is no
            // candidate or exceeds 16 bits ends it. A one-word candidate outside the ordering set
            // is simply passed over.
            if (!s || k == previous || s->rec.storage_class != C_AUTO) return;
            if (k < 0 || s->rec.size > 16) {
                previous = -1;
                return;
            }
            if (ordering[static_cast<std::size_t>(k)]) {
                if (previous >= 0) pair(previous, k) += w;
                previous = k;
            }
            return;
        }
        bool wide_shift = (op == SLL || op == SRL) && type_bits(t->node.type) == 32;
        switch (op) {
            case COMMA: case DIV: case MOD:
                adjacency(t->right.get(), w);
                adjacency(t->left.get(), w);
                return;
            case COMMAOP:
                adjacency(t->left.get(), w);
                adjacency(t->right.get(), w);
                return;
            case SWITCH: case STDOT: case STREF: case IF:
                adjacency(t->left.get(), w);
                return;
            case CALL: case STCALL:
                // A call breaks the chain: what comes before it and its operands are not counted
                // as neighbours.
                previous = -1;
                adjacency(t->right.get(), w);
                adjacency(t->left.get(), w);
                return;
            case UCALL: case STARG: case USTCALL: case XCALL: case SQRT: case MEMCPY:
                previous = -1;
                adjacency(t->left.get(), w);
                return;
            case UXCALL:
                previous = -1;
                return;
            case LOOP:
                return;
            default:
                break;
        }
        if (is_opassign(op)) {
            adjacency(t->right.get(), w);
            adjacency(t->left.get(), w);
            return;
        }
        if (wide_shift) {
            adjacency(t->left.get(), w);
            adjacency(t->right.get(), w);
            return;
        }
        if (op == STASG || op == ARASG) previous = -1;
        if (!t->left) return;
        if (!t->right) {
            adjacency(t->left.get(), w);
            return;
        }
        if (is_float_type(t->node.type)) {
            adjacency(t->right.get(), w);
            adjacency(t->left.get(), w);
            return;
        }
        // This changes the tree itself. If a was met last and the expression is a + b, it becomes
        // b + a; then only b is visited, so the pair a and b is counted and b is the last one met.
        if (previous >= 0 && swaps_to_itself(op) && t->left->node.op == NAME && t->right->node.op == NAME &&
            num(t->left.get()) == previous) {
            std::swap(t->left, t->right);
            adjacency(t->left.get(), w);
            return;
        }
        // The operand with the larger estimate is taken first; on a tie it is the right one.
        if (estimate(t->right.get()) < estimate(t->left.get())) {
            adjacency(t->left.get(), w);
            adjacency(t->right.get(), w);
        } else {
            adjacency(t->right.get(), w);
            adjacency(t->left.get(), w);
        }
    }

    // Finds which one-word variables are used next to each other and strings them into paths,
    // heaviest links first. The paths go to paths; variables with no link go to the front of out.
    void order_paths(const std::vector<Symbol*>& cands, std::vector<Symbol*>& out, std::vector<Symbol*>& paths) {
        std::size_t nn = static_cast<std::size_t>(n);
        weight.assign(nn * nn, 0);
        ordering.assign(nn, 0);
        for (Symbol* s : cands) ordering[static_cast<std::size_t>(lv.lva[s->id])] = 1;
        for (auto& bp : g.layout) {
            Block* b = bp.get();
            previous = -1;
            int d = depth[b];
            int bd = dfn_of(b);
            // A loop header entered from one earlier and one later block: the later block's
            // statements are walked with weight 0, which adds nothing to the table but leaves
            // previous at the last variable used before the jump back. The link around the loop is
            // then counted.
            if (d > 0 && b->preds.size() == 2) {
                Block* p0 = b->preds[0];
                Block* p1 = b->preds[1];
                if (dfn_of(p0) > dfn_of(p1)) std::swap(p0, p1);
                if (dfn_of(p0) < bd && dfn_of(p1) >= bd)
                    for (Stmt& st : p1->stmts)
                        if (st.tree && st.tree->node.op != ASM) adjacency(st.tree.get(), 0);
            }
            for (Stmt& st : b->stmts)
                if (st.tree && st.tree->node.op != ASM) adjacency(st.tree.get(), d * 8 + 1);
        }
        // Greedy maximum-weight path cover.
        std::vector<std::vector<int>> chosen(nn);
        // Follows the chosen links away from one variable. A variable has at most two links and
        // those with two are no longer considered, so there is one direction to go; the step limit
        // bounds the walk.
        auto reaches = [&](int from, int to) {
            int prev = -1, cur = from;
            for (std::size_t steps = 0; steps <= nn; ++steps) {
                if (cur == to) return true;
                int next = -1;
                for (int x : chosen[static_cast<std::size_t>(cur)])
                    if (x != prev) next = x;
                if (next < 0) return false;
                prev = cur;
                cur = next;
            }
            return false;
        };
        // Each round makes one positive weight zero or negative, so the search ends. With weights
        // ab 9, bc 5 and ac 3 it links ab and bc, then discards ac, giving the path a, b, c.
        for (;;) {
            std::int32_t best = 0;
            int ba = -1, bb = -1;
            for (int a = 1; a < n; ++a)
                for (int b = 0; b < a; ++b)
                    if (pair(a, b) > best) {
                        best = pair(a, b);
                        ba = a;
                        bb = b;
                    }
            if (ba < 0) break;
            // Linking two ends of the same path would close it into a ring, which cannot be laid
            // out in a row.
            if (reaches(ba, bb)) {
                pair(ba, bb) = 0;
                continue;
            }
            // A negative weight marks a chosen link; the tests for positive weights then pass over
            // it.
            pair(ba, bb) = -pair(ba, bb);
            chosen[static_cast<std::size_t>(ba)].push_back(bb);
            chosen[static_cast<std::size_t>(bb)].push_back(ba);
            for (int v : {ba, bb}) {
                // A variable with two links sits inside a path and can take no more, so its
                // remaining weights are cleared.
                if (chosen[static_cast<std::size_t>(v)].size() < 2) continue;
                for (int x = 0; x < n; ++x)
                    if (x != v && pair(v, x) > 0) pair(v, x) = 0;
            }
        }
        // Lay the paths out.
        std::vector<Symbol*> remaining = cands;
        std::vector<Symbol*> front;  // ordering candidates on no path, newest met first
        auto edges = [&](Symbol* s) { return chosen[static_cast<std::size_t>(lv.lva[s->id])].size(); };
        auto joined = [&](Symbol* a, Symbol* b) {
            const auto& c = chosen[static_cast<std::size_t>(lv.lva[a->id])];
            return std::find(c.begin(), c.end(), lv.lva[b->id]) != c.end();
        };
        while (!remaining.empty()) {
            // Starts at the end of a path or at a variable without links. Each path found is
            // followed to its other end before the next search, so no half of a path is left
            // behind.
            auto it = std::find_if(remaining.begin(), remaining.end(), [&](Symbol* s) { return edges(s) < 2; });
            // Cannot arise while reaches keeps rings out; without this stop the loop would go on
            // with an invalid position.
            if (it == remaining.end()) throw Stop("\n>> Frame order: a cycle of adjacent variables, Aborting\n", true);
            Symbol* start = *it;
            remaining.erase(it);
            trace("\n\tVariable '%s' begins a Hamiltonian path.\n", start->rec.name);
            if (edges(start) == 0) {
                front.push_back(start);
                continue;
            }
            paths.push_back(start);
            for (bool found = true; found;) {
                found = false;
                for (auto r = remaining.begin(); r != remaining.end(); ++r) {
                    if (!joined(paths.back(), *r)) continue;
                    if (ctx.odb)
                        std::fprintf(ctx.odb, "\t\t '%s' has been made adjacent to '%s'.\n", (*r)->rec.name.c_str(),
                                     paths.back()->rec.name.c_str());
                    paths.push_back(*r);
                    remaining.erase(r);
                    found = true;
                    break;
                }
            }
        }
        // Together with the reverse order, this puts the variable without links that was met last
        // at the very front.
        out.insert(out.begin(), front.rbegin(), front.rend());
    }

    // Set by allocate_regs before any storage is chosen; frame_storage then makes nothing static.
    bool recursive = false;
};

// Whether the function calls itself directly.
bool calls_itself(const Context& ctx, const FlowGraph& g) {
    // Only a direct call counts, where the callee is the address of a NAME spelled like the
    // function. Calls through a pointer or by way of another function are not detected.
    const std::string& self = ctx.fn.symbol->rec.name;
    for (const auto& bp : g.layout)
        for (const Stmt& s : bp->stmts) {
            std::vector<const Tree*> stack{s.tree.get()};
            while (!stack.empty()) {
                const Tree* t = stack.back();
                stack.pop_back();
                if (!t) continue;
                if (is_call_op(t->node.op) && t->left && t->left->node.op == UAND && t->left->left &&
                    t->left->left->node.op == NAME && name_of(ctx, t->left->left->node) == self)
                    return true;
                stack.push_back(t->left.get());
                stack.push_back(t->right.get());
            }
        }
    return false;
}

// The symbols some NAME of the function refers to.
std::unordered_set<std::uint32_t> referenced(const FlowGraph& g) {
    // The set is used only to tell whether a candidate of cost 0 occurs at all; a value of 0 means
    // no symbol and is left out.
    std::unordered_set<std::uint32_t> ids;
    for (const auto& bp : g.layout)
        for (const Stmt& s : bp->stmts) {
            std::vector<const Tree*> stack{s.tree.get()};
            while (!stack.empty()) {
                const Tree* t = stack.back();
                stack.pop_back();
                if (!t) continue;
                if (t->node.value != 0 && (t->node.op == NAME || t->node.op == STASG || t->node.op == STARG ||
                                           t->node.op == STCALL || t->node.op == USTCALL))
                    ids.insert(t->node.value);
                stack.push_back(t->left.get());
                stack.push_back(t->right.get());
            }
        }
    return ids;
}

}  // namespace

// The numbers match the bits of an Offer's masks and the offset stored in a C_REG symbol: 8 is
// BRCR, the others are address registers.
std::string register_name(int r) {
    if (r == 8) return "BRCR";
    return "AR" + std::to_string(r);
}

// AR6 and AR7 can be taken out of use in two ways: by the option that lists global registers, or
// by a file-level register variable named _AR6 or _AR7.
Reserved reserved_registers(const Context& ctx) {
    Reserved r;
    for (const std::string& name : ctx.opt.global_regs) {
        if (name == "AR6") r.ar6 = true;
        if (name == "AR7") r.ar7 = true;
    }
    for (const Symbol& s : ctx.symbols) {
        if (s.level != 0 || !(s.rec.scqual & SCQ_register)) continue;
        if (s.rec.name == "_AR6") r.ar6 = true;
        if (s.rec.name == "_AR7") r.ar7 = true;
    }
    return r;
}

// The list is kept back to front, since allocate_regs copies it out in reverse. Register lines
// then appear by rising register number and text, and the other lines follow in the order they
// were added, as long as those are added after the register lines.
void add_report_line(std::vector<ReportLine>& list, const ReportLine& line) {
    if (line.kind != 0) {
        list.insert(list.begin(), line);
        return;
    }
    // The same variable in the same register is reported once.
    for (const ReportLine& l : list)
        if (l.kind == 0 && l.reg == line.reg && l.text == line.text) return;
    auto it = list.begin();
    for (; it != list.end(); ++it) {
        int r = it->kind == 0 ? it->reg : 0;
        if (r < line.reg || (r == line.reg && it->text < line.text)) break;
    }
    list.insert(it, line);
}

// Runs the whole allocation for one function and leaves the result in ctx.fn and in the symbols.
// It edits the trees on the way, so live sets computed before the call no longer describe them
// afterwards.
void allocate_regs(Context& ctx, FlowGraph& g) {
    Alloc a(ctx, g);
    a.lv = find_live_variables(ctx, g, 0);
    ctx.debug("\n\n\t\t\t---------- ENTERING 'allocate_regs' ----------\n");
    ctx.fn.frame_notes.clear();
    ctx.fn.made_static.clear();
    ctx.fn.allocated = true;
    std::vector<Symbol*> locals = local_list(ctx);
    // Candidates first, in list order, then the locals kept in memory.
    std::vector<Symbol*> cands, memory;
    // Locals without a candidate number take no part in the allocation and are placed last in the
    // frame.
    for (Symbol* s : locals) (a.lv.lva[s->id] >= 0 ? cands : memory).push_back(s);
    a.n = a.lv.count();
    // With no candidates the frame order is simply the list of locals; the notes and the list of
    // statics have already been cleared.
    if (a.n == 0) {
        ctx.fn.frame_order = locals;
        return;
    }
    a.q7x = ctx.version == 70;
    a.res = reserved_registers(ctx);
    if (a.res.any() && ctx.opt.comments) {
        write_text_record(ctx, kComment, "*", 0, 0);
        if (a.res.ar6) write_text_record(ctx, kComment, "* AR6\treserved for global variable AR6", 0, 0);
        if (a.res.ar7) write_text_record(ctx, kComment, "* AR7\treserved for global variable AR7", 0, 0);
    }
    std::size_t nn = static_cast<std::size_t>(a.n);
    // Both sets start full because disqualify only ever takes members out.
    a.eligible = a.ar5_safe = BitSet(nn);
    for (int k = 0; k < a.n; ++k) {
        a.eligible.set(k);
        a.ar5_safe.set(k);
    }
    a.ar5_ok = a.ar67_ok = a.assigned = BitSet(nn);
    for (int r = 0; r < kRegs; ++r) a.occupants[r] = a.conflicts[r] = a.preferences[r] = BitSet(nn);
    a.reg.assign(nn, -1);
    a.partner.assign(nn, -1);
    a.recursive = calls_itself(ctx, g);
    // Has to come before build_reg_graph, which weights every use by its block's depth.
    a.find_loop_depths();
    a.loop_counter = a.brcr_cand = BitSet(nn);
    for (std::uint32_t id : brcr_loop_counters(g))
        if (id < a.lv.lva.size() && a.lv.lva[id] >= 0) a.loop_counter.set(a.lv.lva[id]);
    a.build_reg_graph();

    // Unreferenced candidates leave the list; the others are offered.
    std::unordered_set<std::uint32_t> refs = referenced(g);
    std::vector<Symbol*> list;
    for (Symbol* s : cands) {
        int k = a.lv.lva[s->id];
        // A variable without cost and without any reference gets no storage: it is left out of the
        // list and so out of the frame order.
        if (k >= 0 && a.cost[static_cast<std::size_t>(k)] == 0 && !refs.count(s->id)) {
            if (ctx.odb)
                std::fprintf(ctx.odb, "\tNo references in the function for (%d) '%s'\n", k, s->rec.name.c_str());
            continue;
        }
        list.push_back(s);
    }
    std::vector<Symbol*> rest = a.pack_registers(list);
    // The list is reversed here, and the frame stages that follow work through it in this order.
    std::reverse(rest.begin(), rest.end());
    rest = a.eliminate_cse_temps(rest);
    std::vector<Symbol*> framed = a.frame_storage(rest);
    // Final order: variables in registers, then those placed in the frame, then the locals that
    // were no candidates.
    std::vector<Symbol*> order = a.allocated;
    order.insert(order.end(), framed.begin(), framed.end());
    order.insert(order.end(), memory.begin(), memory.end());
    ctx.fn.frame_order = std::move(order);
    // Reads the report from its end, which restores the intended order of the lines.
    for (auto it = a.report.rbegin(); it != a.report.rend(); ++it) ctx.fn.frame_notes.push_back(it->text);
    fix_loops(ctx, g);
}

}  // namespace kv::refine
