// `gcse`: common subexpressions over the whole function by partial
// redundancy elimination. An expression computed on some paths into a
// point and anticipated from it is computed into a temporary ("U$n" or,
// for a constant triple, "K$n", n the triple) at the ends of the blocks
// where it is missing, and its upward-exposed occurrences become the
// temporary.
#include "optimize/gcse.hpp"

#include <algorithm>
#include <cstdio>

#include "optimize/cfgedit.hpp"
#include "optimize/dataflow.hpp"
#include "optimize/fold.hpp"
#include "optimize/ops.hpp"
#include "optimize/printer.hpp"
#include "optimize/relations.hpp"
#include "optimize/temps.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// An operator counts as a relation when negate_rel has an opposite for it; ILLOP is the answer for
// the rest.
bool is_relation(std::uint8_t op) { return negate_rel(op) != ILLOP; }

// One run over one function. The block sets are indexed by a block's dfn and the temporaries by
// triple number. Deletion decides which triples get a temporary, and insertion and add_temps then
// serve only those, so the steps must keep the order given in run_steps.
struct Gcse {
    Context& ctx;
    FlowGraph& g;
    Dataflow& df;
    // Slot 0 of the per-block vectors goes unused: the loops here start at 1, and block 1 is
    // treated as the entry.
    std::size_t nb;
    // INSERT marks triples to compute at a block's end, DELETE those whose exposed occurrence in
    // the block may become the temporary. Both are derived from the PPIN and PPOUT fixpoint.
    std::vector<TripleSet> PPIN, PPOUT, INSERT, DELETE;
    TripleSet DELETED, ADDRESS_TEMPS, SKIP;
    // One slot per triple, null until a deletion asks for the temporary through get_temp. A null
    // slot therefore means that no occurrence was replaced, and the later steps pass the triple
    // over.
    std::vector<Symbol*> temps;
    // Insertions and strength reduction build from these copies, because by then the deletion has
    // rewritten the trees in the blocks.
    std::vector<TreePtr> pristine;  // each triple's representative as it was
    bool deletion_done = false;
    // In the block being rewritten: where the last visible and the last
    // swallowed occurrence of each triple stand, in evaluation order, and
    // the triples given a position (the rest stand at 0).
    std::vector<long> last_seen, last_swallowed;
    std::vector<int> placed;
    // Runs on from block to block and is raised before use, so a recorded position is at least 1
    // and 0 can stand for "did not occur".
    long position = 0;

    // Records an occurrence that stays visible in the tree, or the temporary that replaced it, as
    // the latest one of the triple.
    void see(int i) {
        last_seen[static_cast<std::size_t>(i)] = ++position;
        placed.push_back(i);
    }

    Gcse(Context& c, FlowGraph& gr, Dataflow& d) : ctx(c), g(gr), df(d), nb(d.blocks.size()) {}

    // A negative result means the node carries no triple number; callers test for that before they
    // index with it.
    int tr(const Tree* t) const { return df.depnum(t); }

    void trace(const std::string& s) {
        if (ctx.opt.debug >= 1) ctx.debug(s);
    }

    // The trailing semicolon goes because the trace lines put this text after their own words.
    std::string text(const Tree& t) const {
        std::string s = df.infix(t);
        if (!s.empty() && s.back() == ';') s.pop_back();
        return s;
    }

    // Triples gcse leaves alone: trivial ones, names of the function's own
    // scalars (as cheap as a temporary), calls, assertions.
    void choose_skip() {
        // Everything set here is kept out of deletion, insertion and add_temps alike. The dataflow
        // sets still carry these triples, so each step has to subtract or test SKIP itself.
        SKIP = df.TRIVIAL;
        for (int i = 0; i < df.n; ++i) {
            const Tree* t = df.table[static_cast<std::size_t>(i)];
            std::uint8_t op = t->node.op;
            if (is_call_op(op) || op == ASSERT || op == NASSERT || op == PMCONV || op == PVCONV) SKIP.set(i);
            if (op == NAME) {
                Symbol* s = df.symbol(t);
                // Only names whose symbol is found and stands at level 0 remain candidates.
                if (!s || s->level != 0) SKIP.set(i);
            }
            // A temporary holds a pointer or an arithmetic value, so a triple of another type,
            // such as a whole structure, has nothing to be kept in.
            if (!is_pointer(t->node.type) && !is_arith_type(t->node.type)) SKIP.set(i);
            // The address of a named object is a constant operand already.
            if (op == UAND || ((op == PCONV) && t->left && t->left->node.op == UAND)) {
                // Steps from the address down through member selections to the object: for &a.b.c,
                // with or without a PCONV around it, x ends at the name a and the triple is
                // skipped. An address that goes through a pointer does not end at a name this way
                // and stays a candidate.
                const Tree* x = t->node.op == UAND ? t->left.get() : t->left->left.get();
                while (x && x->node.op == STDOT) x = x->left.get();
                if (x && x->node.op == NAME) SKIP.set(i);
            }
        }
    }

    // Solves for the greatest fixpoint. The sets begin full and only shrink, which makes the loop
    // end and lets a value stay planned around a loop. The fixed borders are an empty PPOUT for
    // blocks without successors and an empty PPIN for block 1, since nothing can be placed past an
    // exit or before the entry.
    void compute_pp() {
        PPIN.assign(nb, TripleSet(df.n));
        PPOUT.assign(nb, TripleSet(df.n));
        for (std::size_t d = 1; d < nb; ++d) {
            if (!df.blocks[d]->succs.empty()) PPOUT[d].fill();
            if (d != 1) PPIN[d].fill();
        }
        int sweeps = 0;
        bool changed = true;
        // Working sets kept across blocks: an assignment reuses their storage.
        TripleSet out, in, through, from;
        // A block reads its successors' PPIN and its predecessors' PPOUT.
        SweepStamps stamps(nb);
        while (changed) {
            ++sweeps;
            trace("\n\tNext iteration of global PPIN/PPOUT loop\n");
            changed = false;
            // Runs from the highest dfn down, so that a change in a successor's PPIN tends to
            // reach its predecessors within the same sweep. The order affects the number of
            // sweeps, not the result.
            for (std::size_t d = nb - 1; d >= 1; --d) {
                Block* b = df.blocks[d];
                // A block whose neighbours have not changed since it last read them would compute
                // the same sets again, so it is passed over.
                if (!stamps.stale(d, b->succs, dfn_index) && !stamps.stale(d, b->preds, dfn_index)) continue;
                stamps.reading(d);
                bool block_changed = false;
                if (!b->succs.empty()) {
                    // A value may be placed at the block's end only if every successor wants it at
                    // its start. The first successor just seeds the set, and meeting itself again
                    // in the loop changes nothing.
                    out = PPIN[static_cast<std::size_t>(b->succs.front()->dfn)];
                    for (Block* s : b->succs) out.intersect(PPIN[static_cast<std::size_t>(s->dfn)]);
                    if (!(out == PPOUT[d])) {
                        changed = block_changed = true;
                        PPOUT[d] = out;
                    }
                }
                if (!b->preds.empty() && d != 1) {
                    in = df.PAVIN[d];
                    // PPIN needs the value partly available and anticipated here. Without the
                    // first, code would move although no path gains from it; without the second, a
                    // path could compute a value it never uses.
                    in.intersect(df.ANTIN[d]);
                    // The value must also be used in the block before a change to it (ANTLOC), or
                    // be wanted at the end and pass through unaltered.
                    through = PPOUT[d];
                    through.subtract(df.ALTERED[d]);
                    through.unite(df.ANTLOC[d]);
                    in.intersect(through);
                    for (Block* p : b->preds) {
                        // On each incoming edge the predecessor must either have the value already
                        // (AVOUT) or be able to place it at its end (PPOUT). One edge that offers
                        // neither takes the triple out.
                        from = PPOUT[static_cast<std::size_t>(p->dfn)];
                        from.unite(df.AVOUT[static_cast<std::size_t>(p->dfn)]);
                        in.intersect(from);
                    }
                    if (!(in == PPIN[d])) {
                        changed = block_changed = true;
                        PPIN[d] = in;
                    }
                }
                if (block_changed) stamps.changed(d);
            }
        }
        // Keeps the maximum over the runs that share this analysis, not the count of the last one.
        df.largest_sweeps = std::max(df.largest_sweeps, sweeps);
    }

    // Say a+b is computed in block 2, not in block 3, and again in block 4, which both lead to. It
    // is in PPOUT of 2 and 3 and in PPIN of 4. Block 2 has it in AVOUT and inserts nothing, block
    // 3 gets it in INSERT, and block 4 has it in DELETE.
    void compute_insert_delete() {
        INSERT.assign(nb, TripleSet(df.n));
        DELETE.assign(nb, TripleSet(df.n));
        DELETED = TripleSet(df.n);
        for (std::size_t d = 1; d < nb; ++d) {
            TripleSet ins = PPOUT[d];
            ins.subtract(df.AVOUT[d]);
            // A value planned at the block's start and not altered inside is still in the
            // temporary at the end, so inserting it again would only repeat the work.
            TripleSet kept = PPIN[d];
            kept.subtract(df.ALTERED[d]);
            ins.subtract(kept);
            INSERT[d] = std::move(ins);
            TripleSet del = df.ANTLOC[d];
            del.intersect(PPIN[d]);
            DELETE[d] = std::move(del);
            DELETED.unite(DELETE[d]);
        }
    }

    // Pointer conversions do not change which base an address is built on, so the address tests
    // look beneath them.
    static const Tree* skip_conv(const Tree* t) {
        while (t && t->node.op == PCONV) t = t->left.get();
        return t;
    }

    // Decides which addresses under replaced loads earn a temporary of their own. An address of
    // the form base plus constant that is not chosen here stays written out in the load, because
    // delete_in_tree then takes it out of the block's candidates.
    void choose_address_temps() {
        ADDRESS_TEMPS = TripleSet(df.n);
        TripleSet a(df.n);
        for (int i = 0; i < df.n; ++i) {
            const Tree* t = df.table[static_cast<std::size_t>(i)];
            // Collects the address operand of each UMULT that some block may delete.
            if (t->node.op == UMULT && DELETED.test(i) && tr(t->left.get()) >= 0) a.set(tr(t->left.get()));
        }
        if (!a.any()) return;
        for (int i = 0; i < df.n; ++i) {
            if (!a.test(i)) continue;
            const Tree* t = df.table[static_cast<std::size_t>(i)];
            bool plus_icon = t->node.op == PLUS && t->right && t->right->node.op == ICON;
            if (plus_icon && (t->right->node.value == 0 || (skip_conv(t->left.get()) && skip_conv(t->left.get())->node.op == UAND)))
                continue;
            // An address that is not base plus constant is chosen outright; the others depend on
            // their base and are settled in the loop below.
            if (!plus_icon) ADDRESS_TEMPS.set(i);
        }
        for (int i = 0; i < df.n; ++i) {
            if (!a.test(i) || ADDRESS_TEMPS.test(i)) continue;
            const Tree* t = df.table[static_cast<std::size_t>(i)];
            if (t->node.op != PLUS || !t->right || t->right->node.op != ICON) continue;
            const Tree* x = skip_conv(t->left.get());
            int xt = tr(t->left.get());
            // Nothing is gained if the base already has a temporary, or is a plain name or the
            // address of an object: the constant can then be added to it in place.
            if (!x || xt < 0 || ADDRESS_TEMPS.test(xt) || x->node.op == UAND || x->node.op == NAME) continue;
            // The base is itself loaded through somewhere, so the temporary goes to the base and
            // the constant offset stays with each load.
            if (a.test(xt)) {
                ADDRESS_TEMPS.set(xt);
                continue;
            }
            // Counts the loaded addresses built on the same base, this one included. With E+2
            // alone the count is 1 and E+2 gets the temporary; with E+2 and E+4 it is 2 and
            // neither is chosen.
            int alike = 0;
            for (int j = 0; j < df.n; ++j) {
                const Tree* u = df.table[static_cast<std::size_t>(j)];
                if (a.test(j) && u->node.op == PLUS && u->right && u->right->node.op == ICON && tr(u->left.get()) == xt) ++alike;
            }
            if (alike == 1) ADDRESS_TEMPS.set(i);
        }
    }

    // Makes the temporary on first demand and returns the same symbol afterwards. The name comes
    // from the triple number, so triple 12 gives U$12, or K$12 when it is a constant triple.
    Symbol& get_temp(int i) {
        Symbol*& s = temps[static_cast<std::size_t>(i)];
        if (!s) {
            const Tree* t = df.table[static_cast<std::size_t>(i)];
            char letter = df.CONSTANT.test(i) ? 'K' : 'U';
            Symbol& made = new_temp(ctx, letter, t->node.type, 0);
            made.rec.name = std::string(1, letter) + "$" + std::to_string(i);
            std::uint32_t acc = accessed_type(df, *t);
            // Takes the low four bits from the type the expression accesses and leaves the
            // remaining bits as the temporary's own type has them.
            made.read_stype = (made.rec.stype & ~15u) | (acc & 15u);
            s = &made;
        }
        return *s;
    }

    // A read of triple i's temporary in the type the replaced node had, so that the expression
    // around it keeps its types. Occurrences of one triple may differ in type from the temporary,
    // which is why a conversion can be needed.
    TreePtr temp_name(int i, std::uint16_t type) {
        Symbol& s = get_temp(i);
        TreePtr n = make_name(s, static_cast<std::uint16_t>(s.rec.stype));
        if (n->node.type == type) return n;
        // For an enumeration the NAME itself takes the wanted type and no conversion node is made.
        if (basic_type(type) == T_ENUM && type < 16) {
            n->node.type = type;
            return n;
        }
        return make_node(is_pointer(type) ? PCONV : SCONV, type, std::move(n));
    }

    // No NAME, UMULT, STREF or STDOT of the tree is in `k`.
    bool tree_unaltered(const Tree* n, const TripleSet& k, bool address = false) const {
        // A missing operand cannot have changed, while a node without a triple number cannot be
        // checked and so counts as altered.
        if (!n) return true;
        int t = tr(n);
        if (t < 0) return false;
        std::uint8_t op = n->node.op;
        if (!address && (op == NAME || op == UMULT || op == STREF || op == STDOT) && k.test(t)) return false;
        // Taking the address of an object does not read it: &s.m is unaltered even when s is in k.
        // Hence `address` is passed down through the member selection to the name.
        if (op == UAND) return tree_unaltered(n->left.get(), k, true);
        if (op == NAME || op == ICON || op == FCON || op == SCON) return true;
        // The right operand of a member access is not examined; only the base decides.
        if ((op == STDOT || op == STREF) && n->right) return tree_unaltered(n->left.get(), k, address);
        return tree_unaltered(n->left.get(), k, false) && tree_unaltered(n->right.get(), k, false);
    }

    // Strips conversions and constant offsets, then accepts a plain constant or the address of a
    // named object or its member, such as &s.m + 4. delete_in_tree does not look for parts to
    // replace below such an address.
    static bool is_constant_address(const Tree* t) {
        while (t && (t->node.op == PCONV || (t->node.op == PLUS && t->right && t->right->node.op == ICON))) t = t->left.get();
        if (!t) return false;
        if (t->node.op == ICON) return true;
        if (t->node.op != UAND) return false;
        const Tree* x = t->left.get();
        while (x && x->node.op == STDOT) x = x->left.get();
        return x && x->node.op == NAME;
    }

    // Recognizes i = i + e and i = i - e for a name in the block's IV set. Deletion and add_temps
    // leave the right side of such a statement alone, so that sr_increments can still find the
    // step in it.
    bool is_iv_increment(std::size_t d, const Tree& n) const {
        const Tree* t = n.left.get();
        const Tree* e = n.right.get();
        if (n.node.op != ASG || !t || !e || t->node.op != NAME || !df.IV[d].test(tr(t))) return false;
        return (e->node.op == PLUS || e->node.op == MINUS) && e->left && e->left->node.op == NAME &&
               e->left->node.value == t->node.value;
    }

    // Every triple of a subtree in a value position: an occurrence that a
    // replacement swallows.
    void swallow(const Tree* n) {
        if (!n) return;
        int t = tr(n);
        if (t >= 0) {
            last_swallowed[static_cast<std::size_t>(t)] = ++position;
            placed.push_back(t);
        }
        // The operand of UAND is a place and not a value, so only the address itself counts as
        // swallowed.
        if (n->node.op == UAND) return;
        swallow(n->left.get());
        swallow(n->right.get());
    }

    // Adds to k what the effect of this one node may change. An assignment without a target and a
    // MEMCPY fill the set, since what they store to is not narrowed down here.
    void add_kills(const Tree& n, TripleSet& k) {
        if (is_assignment(n.node.op)) {
            if (n.left) store_kills(df, *n.left, k);
            else k.fill();
        } else if (is_call_op(n.node.op)) {
            call_kills(df, n, k);
        } else if (n.node.op == MEMCPY) {
            k.fill();
        }
    }

    // Replaces the occurrences in T by their temporaries, walking in evaluation order. K gathers
    // what the block has changed so far and must therefore grow only after the operands of a store
    // or call are done. `lvalue` marks a slot that is stored to: it is not replaced itself, though
    // parts of its address may be.
    void delete_in_tree(TreePtr& slot, TripleSet& T, std::size_t d, TripleSet& K, bool lvalue) {
        Tree* n = slot.get();
        if (!n) return;
        int i = tr(n);
        std::uint8_t op = n->node.op;
        if (!lvalue && i >= 0 && T.test(i) && !SKIP.test(i)) {
            // Three cases keep the occurrence. First, an operand has already changed in this
            // block: in y = a+b; a = 1; z = a+b the second a+b is not the value that came in.
            // Second, a load through a plain name, or through an address that will be replaced
            // itself. Third, a conversion between pointer types, whose operand is still visited
            // below.
            bool keep = (df.ALTERED[d].test(i) && !tree_unaltered(n, K)) ||
                        (op == UMULT && n->left && (n->left->node.op == NAME || T.test(tr(n->left.get())))) ||
                        (op == PCONV && n->left && is_pointer(n->left->node.type));
            if (!keep) {
                deletion_done = true;
                // The only place where a triple first gets its temporary; INSERT alone does not
                // create one.
                Symbol& s = get_temp(i);
                char head[64];
                std::snprintf(head, sizeof head, "\tDeletion in block %zu:\t", d);
                trace(head + display_name(s.rec.name, false) + "\t<==  " + text(*n) + "\n");
                // The parts vanish with the replaced expression but were computed up to now. They
                // are recorded before the triple itself so that keep_swallowed can tell which of
                // them lost their last visible occurrence.
                swallow(n->left.get());
                swallow(n->right.get());
                see(i);
                TreePtr old = std::move(slot);
                slot = temp_name(i, old->node.type);
                df.copies.push_back(std::move(old));  // it may represent triples
                return;
            }
        }
        if (!lvalue && i >= 0) see(i);
        // An address of base plus constant with no temporary stays in the load as it is. Both the
        // sum and its constant leave T for the rest of the block, so later occurrences are left
        // alone too.
        if (!lvalue && op == UMULT && n->left && n->left->node.op == PLUS && n->left->right &&
            n->left->right->node.op == ICON) {
            int a = tr(n->left.get());
            if (a >= 0 && !temps[static_cast<std::size_t>(a)] && !ADDRESS_TEMPS.test(a)) {
                T.reset(a);
                T.reset(tr(n->left->right.get()));
            }
        }
        // The source is walked before the target, and the kills come last: both are evaluated with
        // the values from before the store.
        if (is_opassign(op) || op == STASG || op == ARASG) {
            delete_in_tree(n->right, T, d, K, false);
            delete_in_tree(n->left, T, d, K, true);
            add_kills(*n, K);
            return;
        }
        if (op == ASG) {
            if (!is_iv_increment(d, *n)) {
                Tree* e = n->right.get();
                // For x = x op e the x on the right must stay the same as the target, so that the
                // statement remains an update of x. Unless the whole right side is about to be
                // replaced, that x loses its triple number and is no candidate in the walk that
                // follows.
                if (e && e->left && e->right && same_tree(e->left.get(), n->left.get())) {
                    switch (e->node.op) {
                        case PLUS: case MINUS: case MULT: case ANDB: case ORB: case XORB: case DIV: case MOD: case SLL:
                        case SRL: {
                            int et = tr(e);
                            bool replaced = et >= 0 && T.test(et) && !SKIP.test(et) && tree_unaltered(e, K);
                            if (!replaced) df.num.erase(e->left.get());
                            break;
                        }
                        default:
                            break;
                    }
                }
                delete_in_tree(n->right, T, d, K, false);
                delete_in_tree(n->left, T, d, K, true);
            }
            // The step of an induction variable still changes the variable, so its kills count
            // even though its operands were not walked.
            add_kills(*n, K);
            return;
        }
        // The load itself had its chance above; the fixed address below it offers nothing to
        // replace.
        if ((op == UMULT || op == STREF) && is_constant_address(n->left.get())) return;
        // The operand is a place, so it is walked as a target. Only ++ and -- also change it.
        if (op == UAND || op == PLUSPLUS || op == MINMIN) {
            delete_in_tree(n->left, T, d, K, true);
            if (op != UAND) add_kills(*n, K);
            return;
        }
        if (op == ARGREF && n->left && n->left->node.op == NAME) return;
        // The comparison has to stay in the statement that branches on it. The nodes from the test
        // down to the tested value leave T, for the rest of the block as well, and only the tested
        // value can still be replaced.
        if (op == ASSERT || op == IF || op == NASSERT) {
            if (const Tree* test = test_of(*n)) {
                const Tree* stop = tested_value(*test);
                std::vector<const Tree*> stack{test};
                while (!stack.empty()) {
                    const Tree* x = stack.back();
                    stack.pop_back();
                    if (!x || x == stop) continue;
                    T.reset(tr(x));
                    stack.push_back(x->left.get());
                    stack.push_back(x->right.get());
                }
                // The loop stops at the tested value without removing it, so a relation that is
                // itself that value is removed here.
                if (is_relation(test->node.op)) T.reset(tr(test));
            }
            delete_in_tree(n->left, T, d, K, false);
            return;
        }
        // Storing into a member does not read the whole object, so the base remains a target.
        if (op == STDOT && lvalue) {
            delete_in_tree(n->left, T, d, K, true);
            return;
        }
        if (op == STDOT || op == STREF) {
            delete_in_tree(n->left, T, d, K, false);
            return;
        }
        // Arguments and the called expression are evaluated before the call takes effect, so its
        // kills are added last.
        if (is_call_op(op)) {
            delete_in_tree(n->right, T, d, K, false);
            delete_in_tree(n->left, T, d, K, false);
            add_kills(*n, K);
            return;
        }
        if (op == CASE || op == LABELREF || op == ASM) return;
        // Left before right: a comma's first part runs first.
        delete_in_tree(n->left, T, d, K, false);
        delete_in_tree(n->right, T, d, K, false);
        // The operands of a MEMCPY are read before it writes, hence the kills after both walks.
        if (op == MEMCPY) add_kills(*n, K);
    }


    // A copy of a triple's expression whose parts in `T` that have a
    // temporary are computed into it on the way.
    TreePtr build_insertion(const Tree& n, TripleSet& T, std::size_t d, bool lvalue) {
        int i = tr(&n);
        // A part that is not to be computed here is either read from its temporary, copied, or
        // rebuilt from its own operands. The first is right only if the temporary holds the value
        // at this point.
        if (!lvalue && i >= 0 && !T.test(i)) {
            Symbol* temp = temps[static_cast<std::size_t>(i)];
            if (!temp || df.BENIGN.test(i) || df.TRIVIAL.test(i)) {
                // No temporary holds it: computed again from its operands.
                if (!temp && !df.BENIGN.test(i) && !df.TRIVIAL.test(i) && !df.AVOUT[d].test(i) &&
                    !INSERT[d].test(i) && (is_pointer(n.node.type) || is_arith_type(n.node.type)))
                    not_available("is not AVOUT||INSERT", i, d, n);
                if (temp) return copy_tree(n);
            } else if (df.AVLOC[d].test(i) && (occurs_in_last(d, i) || swallowed_in(d, i))) {
                // The block's own computation reaches its end but its
                // temporary is set only after the insertions, or not at all.
                return copy_tree(n);
            } else if (is_pointer(n.node.type) || is_arith_type(n.node.type)) {
                // Three ways for the temporary to be set at the block's end: the value is
                // available there, it is inserted in this same block, or it was planned at the
                // start and nothing in the block altered it.
                bool held = df.AVOUT[d].test(i) || INSERT[d].test(i) ||
                            (PPIN[d].test(i) && !df.ALTERED[d].test(i));
                if (held) return temp_name(i, n.node.type);
                // The temporary may not hold the value here: the value is
                // computed again instead.
                not_available("is DELETE-AVOUT||INSERT", i, d, n);
            }
        }
        auto out = std::make_unique<Tree>();
        out->node = n.node;
        // Operands below an address or a stored-to member are places and must not turn into reads
        // of a temporary.
        bool left_lvalue = n.node.op == UAND || (n.node.op == STDOT && lvalue);
        if (n.left) out->left = build_insertion(*n.left, T, d, left_lvalue);
        if (n.right) out->right = build_insertion(*n.right, T, d, n.node.op == STDOT && lvalue);
        // From here on the triple is one to compute: its expression is wrapped in an assignment to
        // the temporary, which also yields the value to the expression around it.
        if (lvalue || i < 0 || !T.test(i) || !temps[static_cast<std::size_t>(i)]) return out;
        // Taking it out of T keeps insert_computations from inserting it a second time.
        T.reset(i);
        Symbol& s = *temps[static_cast<std::size_t>(i)];
        std::uint16_t ty = static_cast<std::uint16_t>(s.rec.stype);
        if (out->node.type != ty && !(basic_type(out->node.type) == T_ENUM && out->node.type < 16))
            out = make_node(is_pointer(ty) ? PCONV : SCONV, ty, std::move(out));
        return make_node(ASG, ty, make_name(s, ty), std::move(out));
    }

    // Only reports, to the trace and standard output, and only with debugging on. The caller goes
    // on to compute the value from its operands.
    void not_available(const char* what, int i, std::size_t d, const Tree& n) {
        if (ctx.opt.debug < 1) return;
        char head[96];
        std::snprintf(head, sizeof head, "\n\n!!! GCSE(): <%d> %s in BB %zu ", i, what, d);
        std::string line = head + text(n) + "\n";
        std::fputs(line.c_str(), stdout);
        ctx.debug(line);
    }

    // Per block, from the deletion: the triples, ascending, whose last
    // occurrence went into a replaced expression.
    std::vector<std::vector<int>> swallowed_last;
    // The binary search relies on run_steps filling each list in ascending order.
    bool swallowed_in(std::size_t d, int i) const {
        if (d >= swallowed_last.size()) return false;
        const std::vector<int>& v = swallowed_last[d];
        return std::binary_search(v.begin(), v.end(), i);
    }

    // Whether triple i occurs in the block's last statement, a BRANCH aside.
    bool occurs_in_last(std::size_t d, int i) const {
        const Block* b = df.blocks[d];
        if (b->stmts.empty() || !b->stmts.back().tree || b->stmts.back().tree->node.op == BRANCH) return false;
        std::vector<const Tree*> stack{b->stmts.back().tree.get()};
        while (!stack.empty()) {
            const Tree* x = stack.back();
            stack.pop_back();
            if (!x) continue;
            if (tr(x) == i) return true;
            stack.push_back(x->left.get());
            stack.push_back(x->right.get());
        }
        return false;
    }

    // The test of a block's closing IF or SWITCH is evaluated before the
    // computations put in front of it: one with effects goes first, into
    // a temporary.
    void split_branch_test(Block& b) {
        if (b.stmts.empty()) return;
        Stmt& last = b.stmts.back();
        if (!last.tree || (last.tree->node.op != IF && last.tree->node.op != SWITCH) || !last.tree->left) return;
        if (is_pure_value(*last.tree->left)) return;
        TreePtr test = std::move(last.tree->left);
        std::uint16_t ty = test->node.type;
        Symbol& p = new_temp(ctx, 'P', ty, 0);
        Stmt s;
        s.line = last.line;
        s.rline = last.rline;
        s.tree = make_node(ASG, ty, make_name(p, ty), std::move(test));
        last.tree->left = make_name(p, ty);
        // The insertion can move the vector's elements, so `last` must not be used after it.
        b.stmts.insert(b.stmts.end() - 1, std::move(s));
    }

    // Successive calls keep their order, because each new statement lands directly in front of the
    // last one and so behind those placed earlier. The new statement takes the line of the last
    // one; in an empty block it is simply appended.
    void put_before_last(Block& b, TreePtr tree) {
        Stmt s;
        if (!b.stmts.empty()) {
            s.line = b.stmts.back().line;
            s.rline = b.stmts.back().rline;
        }
        s.tree = std::move(tree);
        auto at = b.stmts.empty() ? b.stmts.end() : b.stmts.end() - 1;
        b.stmts.insert(at, std::move(s));
    }

    void insert_computations() {
        for (std::size_t d = 1; d < nb; ++d) {
            Block* b = df.blocks[d];
            // Without a successor nobody can read the temporary after this block.
            if (b->succs.empty()) continue;
            TripleSet T = INSERT[d];
            T.subtract(SKIP);
            T.trim(df.n);
            std::vector<int> wanted;
            T.each(df.n, [&](int i) {
                // Only triples with an occurrence actually replaced somewhere have a temporary;
                // computing the others would be wasted.
                if (temps[static_cast<std::size_t>(i)]) wanted.push_back(i);
            });
            if (wanted.empty()) continue;
            split_branch_test(*b);
            std::vector<TreePtr> made;
            // Highest number first, so that a larger expression takes its parts along. With a+b as
            // triple 5 and (a+b)*c as 9, both wanted, the first tree is U$9 = (U$5 = a+b) * c; 5
            // then leaves T and is passed over.
            for (auto at = wanted.rbegin(); at != wanted.rend(); ++at) {
                int i = *at;
                // An earlier insertion may have computed it on the way.
                if (!T.test(i)) continue;
                TreePtr t = build_insertion(*pristine[static_cast<std::size_t>(i)], T, d, false);
                char head[64];
                std::snprintf(head, sizeof head, "\tInsertion in block %zu:\t ", d);
                trace(head + text(*t) + "\n");
                made.push_back(std::move(t));
            }
            // All trees are built before the block changes, since build_insertion looks at its
            // last statement. They then run in the order they were built.
            for (TreePtr& t : made) put_before_last(*b, std::move(t));
        }
    }

    // True where the block itself computes the triple, its value lasts to the block's end, and
    // some replaced occurrence reads the temporary.
    bool wants_temp(std::size_t d, int i) const {
        return i >= 0 && temps[static_cast<std::size_t>(i)] && df.AVLOC[d].test(i);
    }

    // Turns the value n into temp = n. The assignment yields the same value, so the tree around it
    // need not change.
    TreePtr assign_temp(std::size_t d, TreePtr n, int i) {
        Symbol& s = *temps[static_cast<std::size_t>(i)];
        std::uint16_t ty = static_cast<std::uint16_t>(s.rec.stype);
        std::uint16_t nt = n->node.type;
        bool same = nt == ty || (basic_type(nt) == T_ENUM && nt < 16);
        if (!same) return n;  // a value of another kind is left as it is
        TreePtr a = make_node(ASG, nt, make_name(s, nt), std::move(n));
        char head[64];
        std::snprintf(head, sizeof head, "\tTemp added in block %zu:\t ", d);
        trace(head + text(*a) + "\n");
        assigned.set(i);
        return a;
    }

    TripleSet assigned;  // temporaries given their value in the current block

    // Gives the computations that were not replaced their temporaries, so that successors find the
    // value there. Operands come before the node itself, so a wrapped expression may contain
    // wrapped parts.
    void add_temps_in_tree(TreePtr& slot, std::size_t d, bool lvalue) {
        Tree* n = slot.get();
        if (!n) return;
        std::uint8_t op = n->node.op;
        if (is_opassign(op) || op == PLUSPLUS || op == MINMIN) {
            add_temps_in_tree(n->left, d, true);
            if (op != PLUSPLUS && op != MINMIN) source_temps(n->right, d, tr(n->left.get()));
            int t = tr(n->left.get());
            // An update such as x += e yields the new x, so the whole statement's value can go to
            // the temporary that stands for x. The forms ++ and -- get no such assignment.
            if (t >= 0 && temps[static_cast<std::size_t>(t)] && (df.AVLOC[d].test(t) || df.OCCURS[d].test(t)) &&
                op != PLUSPLUS && op != MINMIN)
                slot = assign_temp(d, std::move(slot), t);
            return;
        }
        if (op == ASG) {
            add_temps_in_tree(n->left, d, true);
            if (!is_iv_increment(d, *n)) source_temps(n->right, d, tr(n->left.get()));
            int t = tr(n->left.get());
            // After x = e the temporary for x must hold the new value as well, giving x = (U$n =
            // e). This is done only when both sides have the same type and that type suits the
            // temporary, for otherwise the value stored in x and the one kept could differ.
            if (t >= 0 && temps[static_cast<std::size_t>(t)] && (df.AVLOC[d].test(t) || df.OCCURS[d].test(t)) &&
                n->right && n->right->node.type == n->left->node.type) {
                Symbol& s = *temps[static_cast<std::size_t>(t)];
                if (n->right->node.type == static_cast<std::uint16_t>(s.rec.stype) ||
                    (basic_type(n->right->node.type) == T_ENUM && n->right->node.type < 16))
                    n->right = assign_temp(d, std::move(n->right), t);
            }
            return;
        }
        if (op == STDOT && lvalue) {
            add_temps_in_tree(n->left, d, true);
            return;
        }
        if (op == STASG || op == ARASG) {
            add_temps_in_tree(n->left, d, true);
            add_temps_in_tree(n->right, d, false);
            return;
        }
        if (op == CASE || op == LABELREF || op == ASM) return;
        // The division by 16 turns a size in bits into words: a factor of 32 makes the node index
        // * 2, and a factor of 16 leaves just the index.
        if (op == PMCONV && n->right && n->right->node.op == ICON) {
            // The scaling to words becomes a product by the element's size
            // in words; a size of one word leaves the index alone.
            std::int64_t q = icon_value(n->right->node) / 16;
            // A long index counts in the address's 16 bits.
            if (n->left && type_bits(n->left->node.type) > 16 && n->left->node.type < 16 &&
                is_integral_type(n->left->node.type))
                n->left = make_node(SCONV, n->node.type, std::move(n->left));
            if (q == 1 && n->left) {
                // The index moves up into the slot. The emptied node loses its number but is kept
                // with the analysis, and the walk goes on with the index in its place.
                TreePtr shell = std::move(slot);
                slot = std::move(shell->left);
                df.num.erase(shell.get());
                df.copies.push_back(std::move(shell));
                add_temps_in_tree(slot, d, lvalue);
                return;
            }
            // The node is changed in place and so keeps its triple number, which the check at the
            // end of this method needs.
            n->node.op = MULT;
            n->right = make_icon(n->right->node.type, q);
        }
        add_temps_in_tree(n->left, d, op == UAND);
        add_temps_in_tree(n->right, d, false);
        int i = tr(n);
        if (!lvalue && !is_stored_here(i) && wants_temp(d, i) && !SKIP.test(i)) slot = assign_temp(d, std::move(slot), i);
    }

    // The value stored into a target: a read of the target itself there is
    // its old value, which the store replaces before the block ends, so it
    // is no temporary's value (x *= x would else set U$n twice, the old
    // value last in evaluation order for the later passes).
    std::vector<int> stored_here;
    bool is_stored_here(int i) const { return std::find(stored_here.begin(), stored_here.end(), i) != stored_here.end(); }
    // Works as a stack, because assignments nest: in a = (b = e), both a and b are listed while e
    // is walked. A target without a triple number does no harm, since wants_temp refuses negative
    // numbers.
    void source_temps(TreePtr& slot, std::size_t d, int target) {
        stored_here.push_back(target);
        add_temps_in_tree(slot, d, false);
        stored_here.pop_back();
    }

    void add_temps() {
        // The representatives may stand in the trees rewritten here.
        for (int i = 0; i < df.n; ++i) df.table[static_cast<std::size_t>(i)] = pristine[static_cast<std::size_t>(i)].get();
        assigned = TripleSet(df.n);
        for (std::size_t d = 1; d < nb; ++d) {
            Block* b = df.blocks[d];
            assigned.clear();
            // The statements from the last: a later assignment of a temporary
            // is the one that counts at the block's end.
            for (std::size_t k = b->stmts.size(); k-- > 0;) {
                Stmt& st = b->stmts[k];
                if (!st.tree || st.tree->node.op == ASM) continue;
                add_temps_in_tree(st.tree, d, false);
                // The steps go in front of statement k, and the loop then moves on to k - 1, so
                // they are not visited themselves. The insertion can move the statements, which
                // makes `st` unusable after it.
                std::vector<Stmt> steps = sr_increments(d, b->stmts[k]);
                b->stmts.insert(b->stmts.begin() + static_cast<std::ptrdiff_t>(k), std::make_move_iterator(steps.begin()),
                                std::make_move_iterator(steps.end()));
            }
        }
    }

    // Strength reduction: before a statement that steps an induction
    // variable of the block, each temporary of a candidate expression over
    // it steps by the change of the expression.
    std::vector<Stmt> sr_increments(std::size_t d, const Stmt& st) {
        // Without these steps a temporary for an expression over the variable would be out of date
        // once the variable moves, and its next read would give the old value.
        std::vector<Stmt> out;
        const Tree& n = *st.tree;
        const Tree* step = induction_step(df, n);
        if (!step || !df.IV[d].test(tr(n.left.get()))) return out;
        bool down = induction_down(n);
        std::uint32_t v = n.left->node.value;
        for (int i = 0; i < df.n; ++i) {
            Symbol* temp = temps[static_cast<std::size_t>(i)];
            // Only a temporary in use, for a candidate of this block that is at least partly
            // available at its end, has a value to keep up to date.
            if (!temp || !df.CANDSR[d].test(i) || !df.PAVOUT[d].test(i)) continue;
            // The change is worked out from the expression as it was before the rewriting; a null
            // result means it does not depend on this variable.
            TreePtr delta = sr_delta(*pristine_of(i), v, *step, down);
            if (!delta) continue;
            while (delta->node.op == PCONV && delta->left) delta = std::move(delta->left);
            // Tells the rest of the compilation of this function that some temporary steps by an
            // amount that is not a constant. run() clears it again if the changes are undone.
            if (delta->node.op != ICON) ctx.fn.varstep_increment = true;
            std::uint16_t ty = static_cast<std::uint16_t>(temp->rec.stype);
            if (!is_pointer(ty) && delta->node.type != ty) delta = simplify(make_node(SCONV, ty, std::move(delta)));
            TreePtr sum = simplify(make_node(PLUS, ty, make_name(*temp, ty), std::move(delta)));
            Stmt inc;
            inc.line = st.line;
            inc.rline = st.rline;
            inc.tree = make_node(ASG, ty, make_name(*temp, ty), std::move(sum));
            char head[64];
            std::snprintf(head, sizeof head, "\tSR increment added in block %zu:\t ", d);
            trace(head + text(*inc.tree) + "\n");
            out.push_back(std::move(inc));
        }
        return out;
    }

    // Falls back on the analysis's own tree when there is no copy for the triple.
    const Tree* pristine_of(int i) const {
        auto k = static_cast<std::size_t>(i);
        return k < pristine.size() && pristine[k] ? pristine[k].get() : df.table[k];
    }

    // The wider type wins; at equal width an unsigned type wins over a signed one.
    static std::uint16_t wider(std::uint16_t a, std::uint16_t b) {
        if (type_bits(a) != type_bits(b)) return type_bits(a) > type_bits(b) ? a : b;
        return is_unsigned_type(a) ? a : b;
    }

    // The change of e when v steps by `step` (down: by its negation), or
    // null when e does not depend on v. A pointer's change is in words.
    TreePtr sr_delta(const Tree& e, std::uint32_t v, const Tree& step, bool down) {
        // Works by the shape of e. For a + i, with i scaled by a PMCONV of 32 and stepping by 1,
        // the name a gives null, the scaled index gives 1 * 2, and the sum changes by 2 words.
        const Tree* l = e.left.get();
        const Tree* r = e.right.get();
        switch (e.node.op) {
            case NAME: {
                if (e.node.value != v) return nullptr;
                TreePtr s = copy_tree(step);
                if (s->node.op == ICON && is_unsigned_type(s->node.type) && type_bits(s->node.type) <= 16) {
                    // An unsigned step counts modulo the word: 0xffff is -1.
                    std::int64_t x = static_cast<std::int16_t>(static_cast<std::uint16_t>(icon_value(s->node)));
                    s = make_icon(T_INT, x);
                }
                // The negation comes after the sign has been settled: an unsigned 0xffff is first
                // read as -1 and then becomes 1.
                if (down) {
                    std::uint16_t t = s->node.type;
                    s = simplify(make_node(UMINUS, t, std::move(s)));
                }
                if (!is_pointer(e.node.type) && s->node.type != e.node.type)
                    s = simplify(make_node(SCONV, e.node.type, std::move(s)));
                return s;
            }
            case PLUS: case MINUS: {
                TreePtr a = l ? sr_delta(*l, v, step, down) : nullptr;
                TreePtr b = r ? sr_delta(*r, v, step, down) : nullptr;
                if (!a && !b) return nullptr;
                // Both sides move, as in i + i, so their changes are combined with the same
                // operator: a step of 1 gives 1 + 1.
                if (a && b) {
                    std::uint16_t t = wider(a->node.type, b->node.type);
                    return simplify(make_node(e.node.op, t, std::move(a), std::move(b)));
                }
                if (a) return a;
                // Only the subtracted side moves: when i grows by 1, c - i changes by -1.
                if (e.node.op == MINUS) {
                    std::uint16_t t = b->node.type;
                    return simplify(make_node(UMINUS, t, std::move(b)));
                }
                return b;
            }
            // Scaling the variable scales its change: with a step of 1, i * 4 changes by 4 and i
            // << 3 by 8. The right operand is copied as a factor, so it must not itself change
            // with v; a variable found only there gives null.
            case MULT: case SLL: case PMCONV: {
                if (!l || !r) return nullptr;
                TreePtr a = sr_delta(*l, v, step, down);
                if (!a) return nullptr;
                if (e.node.op == PMCONV) {
                    if (r->node.op != ICON) return nullptr;
                    std::int64_t q = icon_value(r->node) / 16;
                    if (q == 1) return a;
                    std::uint16_t t = a->node.type;
                    return simplify(make_node(MULT, t, std::move(a), make_icon(t, q)));
                }
                return simplify(make_node(e.node.op, e.node.type, std::move(a), copy_tree(*r)));
            }
            case SCONV: {
                if (!l) return nullptr;
                TreePtr a = sr_delta(*l, v, step, down);
                if (!a) return nullptr;
                return simplify(make_node(SCONV, e.node.type, std::move(a)));
            }
            // A pointer conversion leaves the change as it is.
            case PCONV:
                return l ? sr_delta(*l, v, step, down) : nullptr;
            // For other operators no change is derived, and sr_increments then adds no step.
            default:
                return nullptr;
        }
    }

    // A value a block computes and keeps (AVLOC) reaches its successors in
    // the temporary, also when the occurrence went into a larger replaced
    // expression: then it is computed again at the block's end.
    void keep_swallowed(std::size_t d) {
        // Suppose (a+b)*c was replaced by U$9 and held the block's last a+b, while a successor
        // reads U$5 for a+b. Nothing in this block would set U$5 any more, so U$5 = a+b is put
        // before the last statement.
        Block* b = df.blocks[d];
        if (b->succs.empty()) return;
        for (int i : swallowed_last[d]) {
            if (!temps[static_cast<std::size_t>(i)] || !df.AVLOC[d].test(i) || SKIP.test(i)) continue;
            split_branch_test(*b);
            Symbol& s = *temps[static_cast<std::size_t>(i)];
            std::uint16_t ty = static_cast<std::uint16_t>(s.rec.stype);
            // Copied from the untouched original, because the occurrence in the block is gone.
            TreePtr v = copy_tree(*pristine[static_cast<std::size_t>(i)]);
            if (v->node.type != ty && !(basic_type(v->node.type) == T_ENUM && v->node.type < 16))
                v = make_node(is_pointer(ty) ? PCONV : SCONV, ty, std::move(v));
            TreePtr a = make_node(ASG, ty, make_name(s, ty), std::move(v));
            char head[64];
            std::snprintf(head, sizeof head, "\tInsertion in block %zu:\t ", d);
            trace(head + text(*a) + "\n");
            put_before_last(*b, std::move(a));
        }
    }

    // Called before anything is deleted, so it shows the blocks as they came in together with the
    // sets that will change them.
    void print_sets() {
        for (std::size_t d = 1; d < nb; ++d) {
            Block* b = df.blocks[d];
            ctx.debug("\n\nMore global dataflow data for BB->DFN " + std::to_string(d) + "\n");
            for (std::size_t k = 0; k < b->labels.size(); ++k) {
                std::string l = label_comment_line(static_cast<int>(d));
                ctx.debug((l.size() > 25 ? l.substr(25) : l) + "\n");
            }
            for (const Stmt& s : b->stmts)
                if (s.tree) ctx.debug(df.infix(*s.tree) + "\n");
            const std::pair<const char*, std::vector<TripleSet>*> rows[] = {
                {"   PPIN:\t", &PPIN}, {"   PPOUT:\t", &PPOUT}, {"   INSERT:\t", &INSERT}, {"   DELETE:\t", &DELETE}};
            for (const auto& [prefix, sets] : rows)
                for (int i = 0; i < df.n; ++i)
                    if ((*sets)[d].test(i))
                        ctx.debug(std::string(prefix) + df.infix(*df.table[static_cast<std::size_t>(i)]) + "\n");
        }
    }

    // Every temporary must hold its value wherever it is read: a forward
    // check of definite assignment over the changed function.
    bool temps_defined() {
        // Gives each temporary a small consecutive number, looked up by symbol id; -1 marks the
        // symbols this check does not follow.
        std::vector<int> index(ctx.symbols.size() + 1, -1);
        int count = 0;
        for (Symbol* s : temps)
            if (s) index[s->id] = count++;
        if (count == 0) return true;
        // Starts by taking every temporary as set at each block's end, so that a loop's back edge
        // does not spoil the first sweep. The sets only shrink from there, so a read that fails in
        // an early sweep would fail in the final state too.
        std::vector<std::vector<char>> out(nb, std::vector<char>(static_cast<std::size_t>(count), 1));
        bool ok = true;
        auto walk = [&](auto& self, const Tree* t, std::vector<char>& have) -> void {
            if (!t || !ok) return;
            std::uint8_t op = t->node.op;
            if (op == NAME) {
                int k = t->node.value < index.size() ? index[t->node.value] : -1;
                if (k >= 0 && !have[static_cast<std::size_t>(k)]) ok = false;
                return;
            }
            if (op == ASG && t->left && t->left->node.op == NAME) {
                // The right side is evaluated before the target is set, so U$3 = U$3 + 1 still
                // needs an earlier value.
                self(self, t->right.get(), have);
                int k = t->left->node.value < index.size() ? index[t->left->node.value] : -1;
                if (k >= 0) have[static_cast<std::size_t>(k)] = 1;
                else self(self, t->left.get(), have);
                return;
            }
            // The right part may not be evaluated. It sees what the left part has set, but what it
            // sets itself is dropped afterwards.
            if (op == ANDAND || op == OROR || op == QUEST) {
                self(self, t->left.get(), have);
                std::vector<char> maybe = have;
                self(self, t->right.get(), maybe);
                return;
            }
            self(self, t->left.get(), have);
            self(self, t->right.get(), have);
        };
        bool changed = true;
        int guard = 0;
        while (changed && ok && guard++ < 1000) {
            changed = false;
            for (std::size_t d = 1; d < nb; ++d) {
                Block* b = df.blocks[d];
                // Nothing is set on entry to block 1. Any other block begins with all set and
                // keeps what all its predecessors agree on.
                std::vector<char> have(static_cast<std::size_t>(count), d == 1 ? 0 : 1);
                if (d != 1)
                    for (Block* p : b->preds)
                        for (int k = 0; k < count; ++k)
                            have[static_cast<std::size_t>(k)] &= out[static_cast<std::size_t>(p->dfn)][static_cast<std::size_t>(k)];
                for (const Stmt& st : b->stmts)
                    if (st.tree && st.tree->node.op != ASM) walk(walk, st.tree.get(), have);
                if (have != out[d]) {
                    out[d] = have;
                    changed = true;
                }
            }
        }
        // If the sweeps run out before the sets settle, the answer is no, and run() takes the
        // changes back.
        return ok && !changed;
    }

    // Carries out the steps and then checks the outcome as a whole. The blocks are either left
    // fully changed or put back to their saved statements, with no state in between.
    void run() {
        // What the blocks hold now, to go back to should the result fail
        // its check.
        std::vector<std::vector<Stmt>> saved(nb);
        for (std::size_t d = 1; d < nb; ++d)
            for (const Stmt& st : df.blocks[d]->stmts) {
                Stmt c;
                c.tree = st.tree ? copy_tree(*st.tree) : nullptr;
                c.line = st.line;
                c.rline = st.rline;
                c.text = st.text;
                c.kind = st.kind;
                saved[d].push_back(std::move(c));
            }
        // The temporaries made from here on are cut off the list of locals again if the result is
        // rejected.
        std::size_t locals_before = ctx.fn.locals.size();
        run_steps();
        if (!temps_defined()) {
            trace("\n!!! GCSE(): a temporary is read where it may not be set: nothing changed\n");
            for (std::size_t d = 1; d < nb; ++d) {
                // The rejected trees are kept rather than freed, since nodes in them may still
                // represent triples of the analysis.
                for (Stmt& st : df.blocks[d]->stmts)
                    if (st.tree) df.copies.push_back(std::move(st.tree));
                df.blocks[d]->stmts = std::move(saved[d]);
            }
            ctx.fn.locals.resize(locals_before);
            ctx.fn.varstep_increment = false;
            // The speculative evaluations are back: they go again.
            clean_up();
        } else {
            for (auto& v : saved)
                for (Stmt& st : v) free_tree(std::move(st.tree));
        }
    }

    // The speculative evaluations became assignments of temporaries: their
    // IDENTITY wrappers go, and so does an evaluation nothing used. Then
    // every statement left computing a bare value keeps only its effects.
    void clean_up() {
        for (std::size_t d = 1; d < nb; ++d)
            for (Stmt& st : df.blocks[d]->stmts)
                if (st.tree && st.tree->node.op != ASM) strip_identity(df, st.tree);
        // Comes after the wrappers are gone, because removing one can leave a statement that
        // computes a bare value.
        drop_bare_values();
    }

    // The order matters. The address choice needs DELETED, the copies must be taken before any
    // tree changes, and deletion creates the temporaries that the later steps look for. Insertions
    // are built while the blocks' own computations do not yet set their temporaries, which
    // build_insertion takes into account.
    void run_steps() {
        temps.assign(static_cast<std::size_t>(df.n), nullptr);
        choose_skip();
        compute_pp();
        compute_insert_delete();
        choose_address_temps();
        if (ctx.opt.debug >= 2) print_sets();
        pristine.clear();
        // The copies keep their triple numbers, so build_insertion can still tell which parts have
        // a temporary.
        for (int i = 0; i < df.n; ++i) pristine.push_back(numbered_copy(df, *df.table[static_cast<std::size_t>(i)]));
        deletion_done = false;
        // Deletion block by block, remembering what each replacement
        // swallowed; a block keeps only the triples swallowed after their
        // last visible occurrence (not a position for every triple).
        swallowed_last.assign(nb, {});
        last_seen.assign(static_cast<std::size_t>(df.n), 0);
        last_swallowed.assign(static_cast<std::size_t>(df.n), 0);
        for (std::size_t d = 1; d < nb; ++d) {
            // A private copy, because delete_in_tree removes triples from it as it meets places
            // that must stay as they are.
            TripleSet T = DELETE[d];
            T.subtract(SKIP);
            T.trim(df.n);
            if (!T.any()) continue;
            placed.clear();
            // Starts empty for each block: only changes inside the block decide whether an
            // occurrence still has the value that came in.
            TripleSet K(df.n);
            for (Stmt& s : df.blocks[d]->stmts) {
                if (is_inline_asm(s)) K.fill();  // it may change anything
                if (s.tree && s.tree->node.op != ASM) delete_in_tree(s.tree, T, d, K, false);
            }
            // Sorted and without repeats, so each triple is judged once and swallowed_last comes
            // out ascending.
            std::sort(placed.begin(), placed.end());
            placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
            for (int i : placed) {
                auto k = static_cast<std::size_t>(i);
                // A triple seen at position 3 and swallowed at 7 is listed, for its last value
                // went into a replaced expression. Seen again at 9 it would not be, as that
                // occurrence can still set the temporary.
                if (last_swallowed[k] > last_seen[k]) swallowed_last[d].push_back(i);
                // Clearing just the triples that were placed readies both vectors for the next
                // block without running through all of them.
                last_seen[k] = last_swallowed[k] = 0;
            }
        }
        placed.clear();
        // Without a deletion no temporary exists, so there is nothing to set; the clean-up below
        // is still needed.
        if (deletion_done) {
            insert_computations();
            for (std::size_t d = 1; d < nb; ++d) keep_swallowed(d);
            add_temps();
        }
        // Kept with the analysis: their nodes carry triple numbers.
        for (TreePtr& t : pristine) df.copies.push_back(std::move(t));
        pristine.clear();
        clean_up();
    }

    // A statement that only computes a value keeps only its effects; one
    // left with none goes.
    void drop_bare_values() {
        for (std::size_t d = 1; d < nb; ++d) {
            std::vector<Stmt>& list = df.blocks[d]->stmts;
            for (std::size_t k = 0; k < list.size();) {
                Tree* t = list[k].tree.get();
                // The index moves on only past a statement that stays. After an erase the next
                // statement has slid into slot k and is looked at in turn.
                if (!t || !is_bare_value(t->node.op)) {
                    ++k;
                    continue;
                }
                // The originals may represent triples: they stay with the analysis.
                TreePtr kept = keep_side_effects(copy_tree(*t));
                df.copies.push_back(std::move(list[k].tree));
                if (kept) {
                    list[k].tree = std::move(kept);
                    ++k;
                } else {
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
                }
            }
        }
    }

    // Lists operators that do no more than compute a value, though their operands may have
    // effects. Assignments, calls, ++ and branches are absent and so left as they stand, and so
    // are && and ||.
    static bool is_bare_value(std::uint8_t op) {
        switch (op) {
            case NAME: case ICON: case FCON: case SCON: case UMULT: case STDOT: case STREF: case UAND:
            case PLUS: case MINUS: case UMINUS: case MULT: case ANDB: case ORB: case XORB: case DIV: case MOD:
            case SLL: case SRL: case EXCLAIM: case NOTB: case EQ: case NEQ: case LE: case LT: case GE: case GT:
            case ULE: case ULT: case UGE: case UGT: case SCONV: case PCONV: case PMCONV: case PVCONV: case ABS:
            case COMMAOP:
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

// Needs the analysis already made for this same graph and does nothing if it is absent, belongs to
// another graph or has no triples. The step flag is cleared before that test, so no earlier value
// remains.
void gcse(Context& ctx, FlowGraph& g) {
    ctx.debug("\n\n\t\t\t---------- ENTERING 'gcse' ----------\n");
    ctx.fn.varstep_increment = false;
    std::shared_ptr<Dataflow> df = ctx.fn.dataflow;
    if (!df || df->g != &g || df->n == 0) return;
    Gcse run(ctx, g, *df);
    run.run();
    // For the passes after: the steps change the candidates again.
    for (std::size_t d = 1; d < df->blocks.size() && d < df->CANDSR.size(); ++d) df->ALTERED[d].unite(df->CANDSR[d]);
}

}  // namespace kv::refine
