#include "optimize/rename.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "optimize/cfgedit.hpp"
#include "optimize/dataflow.hpp"
#include "optimize/fastcp.hpp"
#include "optimize/livevars.hpp"
#include "optimize/printer.hpp"
#include "optimize/temps.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

struct Def {
    Tree* asg = nullptr;
    int var = 0;       // index into the tracked variables
    int block = 0;     // the block's number in list order, from 1
    int rline = 0;
    int number = -1;   // definition number, -1 when the variable has one definition
    int parent = -1;   // union-find parent (a definition number)
};

struct Var {
    Symbol* sym = nullptr;
    bool tracked = true;
    std::vector<int> defs;  // indexes into `all`, in program order
    // Its definition numbers, one run lo..hi.
    int lo = 0, hi = -1;
    TripleSet numbers;
    // The definitions that reached its last use, by the words of its run
    // of numbers: they are all of one range since.
    std::vector<std::uint64_t> last_reach;
};

// Bits lo..hi of s cleared.
void clear_run(BitSet& s, int lo, int hi) {
    for (int n = lo; n <= hi;) {
        auto k = static_cast<std::size_t>(n) / 64;
        if (k >= s.words()) return;
        int end = static_cast<int>(k * 64) + 63;
        if (n % 64 == 0 && end <= hi) {
            s.data()[k] = 0;
        } else {
            for (int i = n; i <= std::min(end, hi); ++i) s.reset(i);
        }
        n = end + 1;
    }
}

// Operators whose operands are not evaluated for certain: a store under one
// of them may or may not happen.
bool conditional_op(std::uint8_t op) { return op == ANDAND || op == OROR || op == QUEST || op == COLON; }

struct Renamer {
    Context& ctx;
    FlowGraph& g;
    std::vector<Var> vars;
    std::unordered_map<std::uint32_t, int> var_of;  // symbol id -> tracked index
    std::vector<Def> all;                           // every definition found
    std::unordered_map<const Tree*, int> def_of;    // numbered ASG -> index into `all`
    std::vector<int> numbered;                      // definition number -> index into `all`
    std::vector<Block*> blocks;                     // list order
    std::unordered_map<const Tree*, int> use_def;   // NAME -> definition number it takes its symbol from
    std::vector<std::uint32_t> root_symbol;         // definition number of a root -> new symbol id

    Renamer(Context& c, FlowGraph& graph) : ctx(c), g(graph) {}

    std::string text(const Tree& t) {
        std::string s = tree2infix(t, [this](const Node& n) { return name_of(ctx, n); });
        if (!s.empty() && s.back() == ';') s.pop_back();
        return s;
    }

    int tracked_index(const Tree* t) const {
        if (!t || t->node.op != NAME) return -1;
        auto it = var_of.find(t->node.value);
        if (it == var_of.end() || !vars[static_cast<std::size_t>(it->second)].tracked) return -1;
        return it->second;
    }

    void untrack_all_names(const Tree* t) {
        if (!t) return;
        int v = tracked_index(t);
        if (v >= 0) vars[static_cast<std::size_t>(v)].tracked = false;
        untrack_all_names(t->left.get());
        untrack_all_names(t->right.get());
    }

    // Finds the definitions; `cond` is set inside operands not evaluated for certain.
    void find_defs(Tree* t, int block, int rline, bool cond) {
        if (!t) return;
        std::uint8_t op = t->node.op;
        if (op == LOOP || op == ENDLOOP || op >= kOpcodeCount) {
            // Counted-loop forms keep their counters as they are.
            untrack_all_names(t);
            return;
        }
        if (op == UAND) {
            int v = tracked_index(t->left.get());
            if (v >= 0) {
                vars[static_cast<std::size_t>(v)].tracked = false;
                return;
            }
        }
        if (is_assignment(op) && cond) {
            int v = tracked_index(t->left.get());
            if (v >= 0) vars[static_cast<std::size_t>(v)].tracked = false;
        }
        if (op == ASG && t->left && t->left->node.op == NAME) {
            int v = tracked_index(t->left.get());
            if (v >= 0) {
                const Tree* value = t->right.get();
                bool self = value && value->node.op == NAME && value->node.value == t->left->node.value;
                if (self || !names_var(value, t->left->node.value)) {
                    Def d;
                    d.asg = t;
                    d.var = v;
                    d.block = block;
                    d.rline = rline;
                    vars[static_cast<std::size_t>(v)].defs.push_back(static_cast<int>(all.size()));
                    all.push_back(d);
                }
            }
            find_defs(t->right.get(), block, rline, cond);
            return;
        }
        bool c = cond || conditional_op(op);
        find_defs(t->right.get(), block, rline, c);
        // The left operand of && and || is evaluated for certain.
        find_defs(t->left.get(), block, rline, cond || op == QUEST || op == COLON);
    }

    // A store to a variable below a statement's root, unordered against
    // another read or store of the variable in the statement (operands of
    // one operator, a call's arguments, which the code generator evaluates
    // in an order of its own): which definition that read takes is not
    // known here, so the variable keeps its one name.
    void untrack_unsequenced(const Tree* t, std::vector<const Tree*>& path) {
        if (!t) return;
        if (!path.empty() && t->node.op == ASG) {
            int v = tracked_index(t->left.get());
            if (v >= 0 && unordered_use(t, path, t->left->node.value)) vars[static_cast<std::size_t>(v)].tracked = false;
        }
        path.push_back(t);
        untrack_unsequenced(t->left.get(), path);
        untrack_unsequenced(t->right.get(), path);
        path.pop_back();
    }

    // Whether an operand evaluated in no fixed order against the store
    // `def` (its ancestors in `path`) names the variable.
    static bool unordered_use(const Tree* def, const std::vector<const Tree*>& path, std::uint32_t id) {
        const Tree* child = def;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const Tree* a = *it;
            std::uint8_t op = a->node.op;
            bool ordered = op == COMMAOP || op == ANDAND || op == OROR || op == QUEST || op == COLON;
            if (!ordered && names_var(a->left.get() == child ? a->right.get() : a->left.get(), id)) return true;
            child = a;
        }
        return false;
    }

    // The numbered definition an ASG stands for, -1 for none.
    int def_number(const Tree* t) const {
        if (t->node.op != ASG) return -1;
        auto it = def_of.find(t);
        if (it == def_of.end()) return -1;
        const Def& d = all[static_cast<std::size_t>(it->second)];
        return vars[static_cast<std::size_t>(d.var)].tracked ? d.number : -1;
    }

    // Local sets: at each numbered definition of x every definition of x
    // leaves GEN and joins KILL, then the definition joins GEN and leaves KILL.
    void local_sets(const Tree* t, TripleSet& gen, TripleSet& kill) {
        if (!t) return;
        int d = def_number(t);
        if (d >= 0) {
            local_sets(t->right.get(), gen, kill);
            const Var& x = vars[static_cast<std::size_t>(all[static_cast<std::size_t>(numbered[static_cast<std::size_t>(d)])].var)];
            gen.subtract(x.numbers);
            kill.unite(x.numbers);
            gen.set(d);
            kill.reset(d);
            return;
        }
        local_sets(t->left.get(), gen, kill);
        local_sets(t->right.get(), gen, kill);
    }

    int find(int d) {
        int r = d;
        while (all[static_cast<std::size_t>(numbered[static_cast<std::size_t>(r)])].parent != r)
            r = all[static_cast<std::size_t>(numbered[static_cast<std::size_t>(r)])].parent;
        while (d != r) {
            Def& x = all[static_cast<std::size_t>(numbered[static_cast<std::size_t>(d)])];
            d = x.parent;
            x.parent = r;
        }
        return r;
    }

    void unite(int a, int b) {
        int ra = find(a), rb = find(b);
        if (ra != rb) all[static_cast<std::size_t>(numbered[static_cast<std::size_t>(rb)])].parent = ra;
    }

    // The walk of uniting: uses unite every definition of their variable
    // that reaches them and record the oldest.
    void unite_walk(const Tree* t, BitSet& current) {
        if (!t) return;
        int d = def_number(t);
        if (d >= 0) {
            unite_walk(t->right.get(), current);
            const Var& x = vars[static_cast<std::size_t>(all[static_cast<std::size_t>(numbered[static_cast<std::size_t>(d)])].var)];
            clear_run(current, x.lo, x.hi);
            current.set(d);
            return;
        }
        if (t->node.op == NAME) {
            int v = tracked_index(t);
            Var* x = v >= 0 ? &vars[static_cast<std::size_t>(v)] : nullptr;
            if (x && !x->defs.empty()) {
                // The definitions are numbered in program order, one run of
                // numbers for each variable: the first that reaches is the
                // oldest, and the use records it. Those that also reached
                // the variable's last use are one range already: only the
                // oldest of them is united with the first, in its turn, and
                // the others would change nothing.
                int first = -1;
                bool joined = false;
                auto lo = static_cast<std::size_t>(x->lo);
                auto hi = static_cast<std::size_t>(x->hi);
                if (x->last_reach.empty()) x->last_reach.assign(hi / 64 - lo / 64 + 1, 0);
                for (std::size_t k = lo / 64; k <= hi / 64 && k < current.words(); ++k) {
                    std::uint64_t bits = current.data()[k];
                    if (k == lo / 64) bits &= ~std::uint64_t{0} << (lo % 64);
                    if (k == hi / 64 && hi % 64 != 63) bits &= (std::uint64_t{1} << (hi % 64 + 1)) - 1;
                    std::uint64_t& last = x->last_reach[k - lo / 64];
                    std::uint64_t walk = bits & ~last;
                    if (std::uint64_t both = bits & last; both && !joined) {
                        walk |= both & (~both + 1);
                        joined = true;
                    }
                    last = bits;
                    for (; walk; walk &= walk - 1) {
                        int n = static_cast<int>(k * 64) + std::countr_zero(walk);
                        if (first < 0) first = n;
                        else unite(first, n);
                    }
                }
                if (first >= 0) use_def[t] = first;
            }
            return;
        }
        unite_walk(t->left.get(), current);
        unite_walk(t->right.get(), current);
    }

    void dump_reaching(const std::vector<TripleSet>& gen, const std::vector<TripleSet>& kill,
                       const std::vector<TripleSet>& in, const std::vector<TripleSet>& out) {
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            std::string t = "\n\nReaching definitions for BB->DFN " + std::to_string(b + 1) + ":\n\n";
            for (int label : blocks[b]->labels) t += "--g" + std::to_string(label) + ":\n";
            for (const Stmt& s : blocks[b]->stmts)
                if (s.tree) t += "\t" + tree2infix(*s.tree, [this](const Node& n) { return name_of(ctx, n); }) + "\n";
            t += "\n";
            const std::pair<const char*, const TripleSet*> sets[] = {
                {" GEN:\t", &gen[b]}, {" KILL:\t", &kill[b]}, {" IN:\t", &in[b]}, {" OUT:\t", &out[b]}};
            for (const auto& [head, set] : sets)
                for (std::size_t d = 0; d < numbered.size(); ++d)
                    if (set->test(static_cast<int>(d)))
                        t += head + text(*all[static_cast<std::size_t>(numbered[d])].asg) + "\n";
            ctx.debug(t);
        }
    }

    std::string range_name(const Symbol& x, int n) const {
        const std::string& name = x.rec.name;
        if (!(ctx.opt.comments && ctx.opt.debug >= 2)) return name;
        std::string s = !name.empty() && name[0] == '_' ? "N$" + std::to_string(n) + name
                                                        : name + "$" + std::to_string(n);
        if (s.size() > 32) s = s.substr(0, 31) + "$";
        return s;
    }

    Symbol& new_symbol(const Symbol& x, int n) {
        Symbol copy = x;
        copy.rec.name = range_name(x, n);
        copy.written = false;
        copy.index = 0;
        ctx.symbols.push_back(std::move(copy));
        Symbol& s = ctx.symbols.back();
        s.id = static_cast<std::uint32_t>(ctx.symbols.size());
        ctx.fn.locals.push_back(&s);
        return s;
    }

    bool run() {
        ctx.debug("\n\n\t\t\t---------- ENTERING 'rename_symbols' --------\n");
        for (auto& bp : g.layout)
            for (const Stmt& s : bp->stmts)
                if (s.tree && s.tree->node.op == ASM && !is_comment_stmt(s)) return false;
        std::unordered_set<std::uint32_t> addressed = addressed_names(g);
        for (Symbol* s : local_list(ctx)) {
            if (!is_register_candidate(*s) || s->level != 2 || addressed.count(s->id)) continue;
            var_of[s->id] = static_cast<int>(vars.size());
            Var v;
            v.sym = s;
            vars.push_back(std::move(v));
        }
        if (vars.empty()) return false;
        // A counted loop's counter is named by its head block too.
        for (auto& bp : g.layout) untrack_all_names(bp->loop_var.get());
        int count = 0;
        for (auto& bp : g.layout) {
            blocks.push_back(bp.get());
            ++count;
            for (Stmt& s : bp->stmts) find_defs(s.tree.get(), count, s.rline, false);
        }
        std::vector<const Tree*> path;
        for (auto& bp : g.layout)
            for (Stmt& s : bp->stmts) untrack_unsequenced(s.tree.get(), path);
        // Definitions of variables that lost their tracking, or that have
        // only one, are no definitions here.
        int nvars = 0;
        for (Var& v : vars) {
            if (!v.tracked || v.defs.size() < 2) {
                v.tracked = false;
                v.defs.clear();
                continue;
            }
            ++nvars;
            for (int i : v.defs) {
                Def& d = all[static_cast<std::size_t>(i)];
                d.number = static_cast<int>(numbered.size());
                d.parent = d.number;
                def_of[d.asg] = i;
                numbered.push_back(i);
            }
        }
        int ndefs = static_cast<int>(numbered.size());
        char buf[256];
        std::snprintf(buf, sizeof buf, "\nThere are %d assignments to %d multiply-assigned candidates.\n", ndefs, nvars);
        ctx.debug(buf);
        for (int i : numbered) {
            const Def& d = all[static_cast<std::size_t>(i)];
            std::snprintf(buf, sizeof buf, "   line %d\tbb %d:\t", d.rline, d.block);
            ctx.debug(buf + text(*d.asg) + "\n");
        }
        if (ndefs == 0) return false;
        for (Var& v : vars) {
            v.numbers = TripleSet(ndefs);
            if (v.defs.empty()) continue;
            v.lo = all[static_cast<std::size_t>(v.defs.front())].number;
            v.hi = all[static_cast<std::size_t>(v.defs.back())].number;
            for (int n = v.lo; n <= v.hi; ++n) v.numbers.set(n);
        }

        // Reaching definitions, per block in list order. The sets share
        // what they hold in common, as the sets of neighbouring blocks
        // mostly do.
        std::size_t nb = blocks.size();
        std::vector<TripleSet> gen(nb, TripleSet(ndefs)), kill = gen, in = gen, out = gen;
        std::unordered_map<const Block*, std::size_t> pos;
        for (std::size_t b = 0; b < nb; ++b) {
            pos[blocks[b]] = b;
            for (const Stmt& s : blocks[b]->stmts) local_sets(s.tree.get(), gen[b], kill[b]);
            out[b] = gen[b];
        }
        // The edges are read from each block's last statement here, so that
        // they hold whatever an earlier pass left in the blocks' lists.
        std::vector<std::vector<std::size_t>> preds(nb);
        for (std::size_t b = 0; b < nb; ++b) {
            const std::vector<Stmt>& ss = blocks[b]->stmts;
            if (ss.empty() || !ss.back().tree) continue;
            std::uint8_t op = ss.back().tree->node.op;
            if (op == RETURN || op == URETURN) continue;
            std::vector<Tree*> refs;
            collect_labelrefs(ss.back().tree.get(), refs);
            for (Tree* r : refs) {
                Block* t = label_target(g, static_cast<int>(r->node.value));
                auto it = t ? pos.find(t) : pos.end();
                if (it == pos.end()) return false;  // a jump out of the graph: nothing is renamed
                preds[it->second].push_back(b);
            }
        }
        SweepStamps stamps(nb);
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t b = 0; b < nb; ++b) {
                if (!stamps.stale(b, preds[b], [](std::size_t p) { return p; })) continue;
                stamps.reading(b);
                for (std::size_t p : preds[b]) in[b].unite(out[p]);
                TripleSet o = in[b];
                o.subtract(kill[b]);
                o.unite(gen[b]);
                if (!(o == out[b])) {
                    out[b] = std::move(o);
                    changed = true;
                    stamps.changed(b);
                }
            }
        }

        if (ctx.odb && ctx.opt.debug >= 2) dump_reaching(gen, kill, in, out);

        BitSet current;
        for (std::size_t b = 0; b < nb; ++b) {
            current.assign_words(in[b].dense());
            for (const Stmt& s : blocks[b]->stmts) unite_walk(s.tree.get(), current);
        }

        // One new symbol per range of a variable with two or more.
        root_symbol.assign(static_cast<std::size_t>(ndefs), 0);
        bool made = false;
        for (Var& v : vars) {
            if (v.defs.empty()) continue;
            std::vector<int> roots;  // newest first
            for (auto it = v.defs.rbegin(); it != v.defs.rend(); ++it) {
                int n = all[static_cast<std::size_t>(*it)].number;
                if (find(n) == n) roots.push_back(n);
            }
            std::snprintf(buf, sizeof buf, "\n    %s has %d disjoint live ranges.\n", v.sym->rec.name.c_str(),
                          static_cast<int>(roots.size()));
            ctx.debug(buf);
            if (roots.size() < 2) continue;
            int k = static_cast<int>(roots.size());
            for (int r : roots) root_symbol[static_cast<std::size_t>(r)] = new_symbol(*v.sym, k--).id;
            made = true;
            for (auto it = v.defs.rbegin(); it != v.defs.rend(); ++it) {
                Def& d = all[static_cast<std::size_t>(*it)];
                int r = find(d.number);
                d.asg->left->node.value = root_symbol[static_cast<std::size_t>(r)];
                std::snprintf(buf, sizeof buf, "%9ld -- line %d\tbb %d:\t", static_cast<long>(r), d.rline, d.block);
                ctx.debug(buf + text(*d.asg) + "\n");
            }
        }
        for (auto& [use, d] : use_def) {
            std::uint32_t id = root_symbol[static_cast<std::size_t>(find(d))];
            if (id) const_cast<Tree*>(use)->node.value = id;
        }
        return made;
    }
};

}  // namespace

bool rename_live_ranges(Context& ctx, FlowGraph& g) {
    Renamer r(ctx, g);
    return r.run();
}

void rename_symbols(Context& ctx, FlowGraph& g) {
    if (ctx.opt.level < 2) return;
    if (rename_live_ranges(ctx, g)) fast_cp(ctx, g, 1, false);
}

}  // namespace kv::refine
