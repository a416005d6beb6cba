/*
 * Propagation works in rounds of two sweeps over the blocks. The first counts the assignments and
 * reads of the candidate locals and picks the values that hold in the whole function; the second
 * rewrites the trees, swapping reads for values and recording new ones as it meets assignments.
 * Both share the `vars` table, whose `uses` field changes meaning between them, so the analysis
 * must end before a tree is rewritten. A region number tells which recorded values still hold.
 * When a selector became constant, the branch is folded, the graph relinked and a new round counts
 * afresh. Merging stores to memory is a separate step before the rounds.
 */
#include "optimize/fastcp.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "optimize/fold.hpp"
#include "optimize/printer.hpp"
#include "optimize/rules.hpp"
#include "optimize/simpcfg.hpp"
#include "optimize/temps.hpp"
#include "optimize/writer.hpp"
#include "optimize/ops.hpp"
#include "optimize/cfgedit.hpp"
#include "optimize/deadasg.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// A direct call holds its callee in the left operand as the address of a NAME. count_tree() uses
// this test to skip that operand, so a call by name is not counted as taking an address.
bool is_direct_call(const Tree& t) {
    switch (t.node.op) {
        case CALL: case UCALL: case STCALL: case USTCALL:
            return t.left && t.left->node.op == UAND && t.left->left &&
                   t.left->left->node.op == NAME;
        default:
            return false;
    }
}

// The symbol's own const qualifier (of the variable, not of what it points to).
bool is_const_symbol(const Symbol& s) {
    return (node_qualifier(s.rec.stype, s.rec.squal) & Q_CONST) != 0;
}

bool is_volatile_symbol(const Symbol& s) {
    return (node_qualifier(s.rec.stype, s.rec.squal) & Q_VOLATILE) != 0;
}

bool scalar_or_pointer(std::uint32_t type) {
    // A type code below 16 qualifies when it has a nonzero width. A larger code qualifies only as
    // a pointer, so other derived types never become candidates.
    if (type < 16) return type_bits(static_cast<std::uint16_t>(type)) > 0;
    return is_pointer(type);
}

std::string infix(Context& ctx, const Tree& t) {
    std::string s = tree2infix(t, [&ctx](const Node& n) { return name_of(ctx, n); });
    // The trailing semicolon goes so that the text can stand in the middle of a debug line.
    if (!s.empty() && s.back() == ';') s.pop_back();
    return s;
}

// What the pass knows of one candidate.
struct Var {
    // After analyze(), 1 means that the sole assignment decides the variable's value everywhere,
    // and 2 or more means that a value holds only in the region that recorded it. A sole
    // assignment of something not constant is raised from 1 to 2 for this reason.
    int count = 0;          // assignments seen; -1: takes no part
    // Kept apart from `count` because analyze() overwrites that with -1 or 2, while is_constant()
    // still has to know whether there was exactly one assignment.
    int assigned = 0;       // assignments seen, whatever the analysis decides
    long uses = 0;          // during the count; then the region stamp
    // Null means that no value is known. A copy is needed because the assignment's own tree may be
    // rewritten or freed while the value is still in use.
    TreePtr value;          // the recorded assignment's value (a copy)
    bool addressed = false;
    bool arg_copy = false;  // a parameter's copy never assigned again: const
    const Block* asg_block = nullptr;  // where the one assignment is
    bool asg_conditional = false;      // made under &&, || or ?:
    // Points into a statement's tree, so analyze() clears it before the substitution starts to
    // change those trees.
    const Tree* asg_tree = nullptr;    // the counted assignment (valid during the count)
};

struct FastCP {
    Context& ctx;
    FlowGraph& g;
    // An id is one more than the symbol's index, hence the `ctx.symbols[id - 1]` lookups below.
    std::unordered_map<std::uint32_t, Var> vars;  // by symbol id
    std::vector<std::uint32_t> order;             // the candidate list
    // A value recorded for one region is valid while its stamp in `uses` equals this number.
    // Raising the number therefore drops all such values at once, without a visit to the table.
    long region = 1;
    long replacements = 0;
    // Set by a replacement and read after the walk of a statement. assignment() clears it for a
    // while to learn whether its own right side changed, then merges the old state back.
    bool stmt_changed = false;
    // Depth of operands that may not be evaluated. Above zero, an assignment may destroy a
    // recorded value but may not establish one for the region.
    int conditional = 0;
    const Block* counting_block = nullptr;
    // The statement being walked; it serves only to give source lines to the debug messages.
    const Stmt* cell = nullptr;

    FastCP(Context& c, FlowGraph& graph) : ctx(c), g(graph) {}

    // Finds any candidate, even one with count -1. active() below leaves those out, so a use that
    // must respect an address taken or a parameter's copy goes through active().
    Var* var(const Tree* t) {
        if (!t || t->node.op != NAME) return nullptr;
        auto it = vars.find(t->node.value);
        return it == vars.end() ? nullptr : &it->second;
    }
    Var* active(const Tree* t) {
        Var* v = var(t);
        return v && v->count >= 0 ? v : nullptr;
    }

    void candidates() {
        vars.clear();
        order.clear();
        for (Symbol* s : ctx.fn.locals) {
            std::uint8_t cls = s->rec.storage_class;
            if (cls != C_AUTO && cls != C_REG && cls != C_VREG) continue;
            if (is_volatile_symbol(*s) || !scalar_or_pointer(s->rec.stype)) continue;
            // A symbol met twice among the locals enters the list once; the bare subscript after
            // this test creates its empty record.
            if (vars.count(s->id)) continue;
            vars[s->id];
            order.push_back(s->id);
        }
    }

    // A tree whose value is the same wherever it is evaluated.
    bool is_constant(const Tree* t) const {
        if (!t) return false;
        switch (t->node.op) {
            case SCON: case ICON: case FCON:
                return true;
            case UAND: {
                // The address of a nested member such as &s.a.b is as fixed as the address of `s`,
                // so the chain of STDOT nodes is followed down to the variable.
                const Tree* x = t->left.get();
                while (x && x->node.op == STDOT) x = x->left.get();
                if (!x || x->node.op != NAME) return false;
                // With this option, the address of a symbol of class C_EXTREF is not taken for a
                // constant, and neither is that address plus an offset, which comes back here
                // through PLUS.
                if (ctx.opt.ext_not_const) {
                    const Symbol* s = symbol_of(ctx, x->node);
                    if (s && s->rec.storage_class == C_EXTREF) return false;
                }
                return true;
            }
            case PLUS:
                // Takes an address plus a number, in that order only: &a + 4 passes, while 4 + &a
                // does not.
                return t->right && t->right->node.op == ICON && t->left &&
                       t->left->node.op == UAND && is_constant(t->left.get());
            case SCONV: case PCONV:
                // A converted NAME is refused even where the bare NAME would pass as a constant.
                return t->left && t->left->node.op != NAME && is_constant(t->left.get());
            case NAME: {
                // A const automatic holds one value only when it is a
                // parameter's copy or is set once, in the entry block
                // (which no loop reaches again), unconditionally.
                const Symbol* s = symbol_of(ctx, t->node);
                if (!s || s->rec.storage_class != C_AUTO) return false;
                auto it = vars.find(s->id);
                if (it == vars.end() || it->second.addressed) return false;
                const Var& v = it->second;
                // This flag is set in an earlier loop of analyze() than the one that asks here, so
                // q = n is already seen as constant when `n` is a parameter's copy.
                if (v.arg_copy) return true;
                return is_const_symbol(*s) && v.assigned == 1 && v.asg_block == g.entry &&
                       g.entry->preds.empty() && !v.asg_conditional;
            }
            default:
                return false;
        }
    }

    Symbol* symbol_of(Context& c, const Node& n) const { return kv::refine::symbol_of(c, n); }

    // ---- the analysis ----

    void count_tree(const Tree* t) {
        // Counts in the tree feed analyze(): a read raises `uses`, an assignment raises `count`,
        // and an address taken removes the candidate for good. Since active() hides removed
        // candidates, later reads and assignments of them change nothing.
        if (!t) return;
        const Node& n = t->node;
        switch (n.op) {
            case NAME:
                if (Var* v = active(t)) ++v->uses;
                return;
            case ICON: case URETURN:
                return;
            case UAND:
                // Once its address is taken, a variable may change through a pointer, and no count
                // of direct assignments can be relied on. For an operand other than a NAME, the
                // address computation is counted like any expression.
                if (t->left && t->left->node.op == NAME) {
                    if (Var* v = var(t->left.get())) {
                        v->addressed = true;
                        v->count = -1;
                        v->value.reset();
                    }
                    return;
                }
                count_tree(t->left.get());
                return;
            case RETURN:
                count_tree(t->right.get());
                return;
            case SWITCH: case IF:
                // The right operand holds the branch targets or cases, not values that are read.
                count_tree(t->left.get());
                return;
            case QUEST: case ANDAND: case OROR:
                count_tree(t->left.get());
                // The left operand is evaluated in any case, so only the right one counts as
                // conditional. A counter rather than a flag keeps nested operators correct.
                ++conditional;
                count_tree(t->right.get());
                --conditional;
                return;
            default:
                break;
        }
        if (is_assignment(n.op)) {
            if (t->right && t->right->node.op != ICON) count_tree(t->right.get());
            if (Var* v = active(t->left.get())) {
                const Tree* a = t;
                // In x = y = 5 the value for `x` is found in the inner assignment, so that one is
                // recorded. The types must agree: with a narrower `y`, the value that reaches `x`
                // may differ from the innermost operand, and the outer assignment is kept, which
                // then does not pass as constant.
                if (n.op == ASG)
                    while (a->right && a->right->node.op == ASG && a->right->node.type == n.type)
                        a = a->right.get();
                ++v->count;
                ++v->assigned;
                v->asg_tree = a;
                v->asg_block = counting_block;
                // is_constant() rejects a const variable set under a condition, as its assignment
                // may not have been executed when the variable is read.
                v->asg_conditional = conditional > 0;
            } else {
                // The target is not a live candidate. It may be a memory access such as *p, and
                // then the names in its address are reads.
                count_tree(t->left.get());
            }
            return;
        }
        if (is_direct_call(*t)) {
            count_tree(t->right.get());
            return;
        }
        count_tree(t->right.get());
        count_tree(t->left.get());
    }

    // The order of the steps matters: count the whole function, drop what is never mentioned,
    // recognize parameter copies, choose the constants, copy their values, and only then turn
    // `uses` into a region stamp.
    void analyze() {
        for (auto& [id, v] : vars) v = Var{};
        conditional = 0;
        for (Block* b = g.entry; b; b = b->next) {
            counting_block = b;
            for (const Stmt& s : b->stmts)
                if (s.tree && s.tree->node.op != ASM) count_tree(s.tree.get());
        }
        // Unreferenced candidates leave the list and the function.
        std::vector<std::uint32_t> kept;
        std::unordered_set<std::uint32_t> dropped;
        for (std::uint32_t id : order) {
            Var& v = vars[id];
            // An address taken leaves `count` at -1, and the explicit `addressed` test states the
            // same rule: such a variable stays in the function's locals even with no other
            // reference.
            if (v.count == 0 && v.uses == 0 && !v.addressed) {
                ctx.debug("\tNo references in the function for '" + ctx.symbols[id - 1].rec.name +
                          "'\n");
                dropped.insert(id);
                continue;
            }
            kept.push_back(id);
        }
        if (!dropped.empty()) {
            // The symbol leaves the function's locals as well as the table. Its id must not be
            // looked up by subscript afterwards, since that would create a fresh record.
            std::erase_if(ctx.fn.locals, [&](const Symbol* s) { return dropped.count(s->id) > 0; });
            for (std::uint32_t id : dropped) vars.erase(id);
        }
        // The recorded assignments: parameter copies first, so that a
        // variable set from one sees it as a constant.
        for (std::uint32_t id : kept) {
            Var& v = vars[id];
            const Symbol& s = ctx.symbols[id - 1];
            if (v.count == 0 && v.uses > 0 && s.rec.storage_class == C_AUTO && !s.rec.name.empty() &&
                (s.rec.name[0] == '_' || s.rec.name[0] == '.'))
                ctx.debug("\n\tVariable is used but never assigned: " + s.rec.name + "\n");
            // More than one assignment, or an operator-assignment, means that the variable does
            // not simply keep the incoming argument.
            if (v.count != 1 || !v.asg_tree || v.asg_tree->node.op != ASG || !v.asg_tree->right)
                continue;
            const Tree* x = v.asg_tree->right.get();
            while ((x->node.op == PCONV || x->node.op == SCONV) && x->left) x = x->left.get();
            if (x->node.op != NAME) continue;
            const Symbol* p = symbol_of(ctx, x->node);
            // A copy is recognized by an assignment from a level 1 symbol with the same name,
            // after conversions are stripped: n = (short)n, where the two names are different
            // symbols.
            if (p && p->level == 1 && p->rec.name == s.rec.name) {
                if (!is_const_symbol(s))
                    ctx.debug("\n\tArgument variable is not re-assigned: " + s.rec.name + "\n");
                // The copy itself is never replaced by the parameter, because known_value() wants
                // a count of at least 1. It may still be the value that replaces another variable:
                // after q = n, reads of `q` become `n`.
                v.count = -1;
                v.arg_copy = true;
                v.asg_tree = nullptr;
            }
        }
        std::vector<std::uint32_t> constant_ids;
        for (std::uint32_t id : kept) {
            Var& v = vars[id];
            if (v.count < 0) continue;
            // A lone x += 3 ends here with count 1 but without a value, so known_value() finds
            // nothing to give for it.
            if (v.count != 1 || !v.asg_tree || v.asg_tree->node.op != ASG || !v.asg_tree->right) {
                v.asg_tree = nullptr;
                continue;
            }
            if (is_constant(v.asg_tree->right.get())) {
                constant_ids.push_back(id);
            } else {
                v.asg_tree = nullptr;
                // The right side may still become constant during the walk. With x = 5 and y = x +
                // 1, `y` is not constant now, but once `x` is replaced and the sum folded, 6 is
                // recorded for the region, which assignment() does only for counts above 1.
                v.count = 2;
            }
        }
        for (std::uint32_t id : constant_ids) {
            Var& v = vars[id];
            // Copied before any tree is rewritten, so the value is the right side as the analysis
            // judged it.
            v.value = copy_tree(*v.asg_tree->right);
            ctx.debug("\n\tGlobally constant assignment: " + ctx.symbols[id - 1].rec.name + " = " +
                      infix(ctx, *v.value) + "\n");
        }
        for (auto& [id, v] : vars) {
            v.asg_tree = nullptr;
            // Regions start at 1, so a stamp of 0 matches none of them and the read counts cannot
            // be mistaken for region numbers.
            v.uses = 0;
        }
        order.assign(kept.rbegin(), kept.rend());
        region = 1;
    }

    // ---- the substitution ----

    bool is_kq(std::uint32_t id) const {
        char c = temp_letter(ctx.symbols[id - 1]);
        return c == 'K' || c == 'Q';
    }

    // The value a use of this NAME may take, or null.
    const Tree* known_value(const Tree& name) {
        // A count of 1 gives the value anywhere in the function; a higher count gives it only in
        // the region that stamped it. Temporaries with letter K or Q are stricter: even a sole
        // assignment serves only its own region, and never for a pointer.
        Var* v = var(&name);
        if (!v || !v->value || v->count < 1) return nullptr;
        std::uint32_t id = name.node.value;
        bool kq = is_kq(id);
        if (v->uses == region && !(kq && is_pointer(name.node.type))) return v->value.get();
        if (v->count == 1 && !kq) return v->value.get();
        return nullptr;
    }

    void replace_name(TreePtr& slot, bool quiet) {
        const Symbol* s = symbol_of(ctx, slot->node);
        // The node's qualifiers are refreshed from the symbol whether or not a value is found.
        if (s) slot->node.qual = node_qualifier(s->rec.stype, s->rec.squal);
        const Tree* value = known_value(*slot);
        if (!value) return;
        stmt_changed = true;
        ++replacements;
        std::uint16_t type = slot->node.type;
        TreePtr r = copy_tree(*value);
        // The value takes the type that the name had, so the enclosing expression keeps its types.
        // An int constant put in place of a long variable, for example, is wrapped in a
        // conversion, which simplify() may fold.
        if (r->node.type != type) r = make_node(is_pointer(type) ? PCONV : SCONV, type, std::move(r));
        r = simplify(std::move(r));
        if (!quiet && ctx.odb) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "\n\t(%d,%d) fcpTree() is replacing ",
                          cell ? cell->rline : 0, cell ? cell->line : 0);
            ctx.debug(buf + (s ? s->rec.name : std::string()) + " with " + infix(ctx, *r) + "\n");
            if (s && s->level == 0) ctx.debug("\t\t(" + s->rec.name + " is a GLOBAL variable)\n");
        }
        free_tree(std::move(slot));
        slot = std::move(r);
    }

    // Drops the value after a change that is not followed further, such as ++ or --. Without this,
    // later reads would still get the old value.
    void kill(const Tree* target) {
        if (Var* v = active(target)) v->value.reset();
    }

    // x op= e as x = x op e, when the operation is made in x's own type.
    bool expand_opassign(TreePtr& slot) {
        // A mismatch of types is refused because the operation would then be made in another type
        // and converted back, which the plain form x = x op e does not express. On refusal the
        // tree is untouched, so the caller can go on with it.
        Tree& t = *slot;
        if (!t.left || !t.right || t.left->node.type != t.node.type ||
            t.right->node.type != t.node.type)
            return false;
        TreePtr x = copy_tree(*t.left);
        TreePtr op = make_node(plain_of(t.node.op), t.node.type, std::move(x), std::move(t.right));
        t.right = std::move(op);
        t.node.op = ASG;
        return true;
    }

    // Recognizes p = p + 4 and p = p - 4 for an automatic pointer. assignment() leaves such a
    // statement as it is, so the increment is not turned into the load of a new address.
    bool is_pointer_increment(const Tree& t) const {
        if (t.node.op != ASG || !is_pointer(t.node.type) || !t.left || t.left->node.op != NAME ||
            !t.right)
            return false;
        const Symbol* s = kv::refine::symbol_of(ctx, t.left->node);
        if (!s || s->rec.storage_class != C_AUTO || is_volatile_symbol(*s)) return false;
        const Tree* r = t.right.get();
        return (r->node.op == PLUS || r->node.op == MINUS) && r->left && r->right &&
               r->left->node.op == NAME && r->left->node.value == t.left->node.value &&
               r->right->node.op == ICON;
    }

    void assignment(TreePtr& slot) {
        Tree& t = *slot;
        if (!t.left || t.left->node.op != NAME) {
            // The right side is walked before the target, so an assignment nested in it has
            // already updated the table when names in the target's address are looked up.
            walk(t.right);
            walk(t.left);
            return;
        }
        Var* v = active(t.left.get());
        if (!v) {
            // The target is not tracked, and it must not be walked: walking a bare NAME would
            // treat the place written to as a read and could replace it.
            walk(t.right);
            return;
        }
        if (is_pointer_increment(t)) {
            // The pointer has moved, so its recorded value is stale.
            v->value.reset();
            return;
        }
        bool saved = stmt_changed;
        stmt_changed = false;
        walk(t.right);
        v = active(t.left.get());
        if (v && v->count == 1) {
            // The value was fixed by analyze(). The stamp matters for K and Q temporaries, which
            // may use it only in this region.
            v->uses = region;
        } else if (v && v->count > 1) {
            Tree* a = &t;
            // The innermost value of x = y = 5 is taken, but the descent stops before a bit-field.
            // Assigning 9 to an unsigned 3-bit field yields 1, so `x` gets 1 and not 9.
            while (a->right && a->right->node.op == ASG && a->right->node.type == t.node.type &&
                   !is_field_member(a->right->left.get()))
                a = a->right.get();
            // Needed before the constant test: 5 + 1 as a PLUS node would fail it, while the
            // folded 6 passes.
            if (stmt_changed && a->right) a->right = simplify(std::move(a->right));
            // An assignment under a condition may not happen, so after it neither the old nor the
            // new value is certain, and the record is cleared.
            if (conditional == 0 && a->right && is_constant(a->right.get())) {
                v->value = copy_tree(*a->right);
                v->uses = region;
            } else {
                v->value.reset();
            }
        }
        stmt_changed = stmt_changed || saved;
    }

    bool is_field_member(const Tree* t) const {
        if (!t || (t->node.op != STDOT && t->node.op != STREF) || !t->right) return false;
        const Symbol* m = kv::refine::symbol_of(ctx, t->right->node);
        return m && m->rec.storage_class == C_FIELD;
    }

    // Rewrites in place through the slot that owns the node, so a replaced NAME needs no parent.
    // Targets of assignments, ++, -- and & are kept from being replaced, since they name a place
    // and not a value.
    void walk(TreePtr& slot) {
        if (!slot) return;
        Tree& t = *slot;
        std::uint8_t op = t.node.op;
        if (op == NAME) {
            replace_name(slot, false);
            return;
        }
        if (is_opassign(op)) {
            walk(t.right);
            if (!t.left || t.left->node.op != NAME) {
                walk(t.left);
                return;
            }
            Var* v = active(t.left.get());
            if (!v) return;
            // With 5 known for `x`, x += 3 becomes x = x + 3, then x = 5 + 3, and 8 is recorded. A
            // pointer stepped by a constant keeps its operator form, and its value is dropped
            // below.
            if (v->value && !(is_pointer(t.left->node.type) && t.right &&
                              t.right->node.op == ICON) &&
                known_value(*t.left) && expand_opassign(slot)) {
                // The right operand was walked already; the target's read
                // in it is replaced here.
                replace_name(slot->right->left, false);
                finish_assignment(slot);
                return;
            }
            v->value.reset();
            return;
        }
        switch (op) {
            case ASG:
                assignment(slot);
                return;
            case PLUSPLUS: case MINMIN:
                if (t.left && t.left->node.op == NAME) kill(t.left.get());
                else walk(t.left);
                return;
            case STASG: case ARASG:
                walk(t.right);
                if (t.left && t.left->node.op == NAME) kill(t.left.get());
                else walk(t.left);
                return;
            case UAND: {
                Tree* x = t.left.get();
                while (x && x->node.op == STDOT) x = x->left.get();
                // The variable in &x must stay a name. In the address of a memory access, the
                // pointer expression underneath is an ordinary read and may be replaced.
                if (x && x->left) walk(x->left);
                return;
            }
            case STDOT: case STREF: case SWITCH: case IF:
                // The right operand holds a member name or the branch targets, so no variable's
                // value belongs there.
                walk(t.left);
                return;
            case LOOP: case 156:  // LOOP, INITLOOP
                // The counter operand names the loop's counter, never a value.
                walk(t.right);
                return;
            case QUEST: case ANDAND: case OROR:
                walk(t.left);
                // Both arms of ?: lie in the right operand and are walked in turn. Clearing a
                // value assigned in the first arm also hides it from the second, which loses a
                // chance but never gives a wrong value.
                ++conditional;
                walk(t.right);
                --conditional;
                return;
            default:
                walk(t.left);
                walk(t.right);
                return;
        }
    }

    // The rest of an assignment made from an operator-assignment whose
    // right operand is walked already.
    void finish_assignment(TreePtr& slot) {
        Tree& t = *slot;
        Var* v = active(t.left.get());
        if (!v) return;
        // The caller expanded the operator-assignment, so the statement has changed and
        // process_block() must simplify it.
        stmt_changed = true;
        t.right = simplify(std::move(t.right));
        if (v->count > 1 && conditional == 0 && is_constant(t.right.get())) {
            v->value = copy_tree(*t.right);
            v->uses = region;
        } else if (v->count > 1) {
            v->value.reset();
        }
    }

    // Returns true when the block now ends in a constant selector, otherwise the `changed` it was
    // given, so the result accumulates over the blocks.
    bool process_block(Block& b, bool changed) {
        auto& stmts = b.stmts;
        for (std::size_t i = 0; i < stmts.size();) {
            Stmt& s = stmts[i];
            if (!s.tree || s.tree->node.op == ASM) {
                ++i;
                continue;
            }
            stmt_changed = false;
            conditional = 0;
            cell = &s;
            walk(s.tree);
            if (stmt_changed) {
                s.tree = simplify(std::move(s.tree));
                // A statement reduced to a value without effects can go, but the last one of a
                // block stays, because it may be the block's test. After the erase the index is
                // not advanced, as the next statement has moved into its place.
                if (is_pure_value(*s.tree) && i + 1 < stmts.size()) {
                    free_tree(std::move(s.tree));
                    stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
            }
            ++i;
        }
        cell = nullptr;
        if (!stmts.empty() && stmts.back().tree) {
            const Tree& last = *stmts.back().tree;
            if ((last.node.op == SWITCH || last.node.op == IF) && last.left &&
                last.left->node.op == ICON)
                return true;
            // The value of a comma expression is its right operand, so a constant there counts
            // like a constant selector.
            if (last.node.op == COMMAOP && last.right && last.right->node.op == ICON) return true;
        }
        return changed;
    }

    Block* next_block(Block* b) {
        Block* n = b->next;
        while (n && skipped_block(*n)) n = n->next;
        if (!n) {
            ++region;
            return nullptr;
        }
        // Values survive only when control can come from nowhere but the block just walked. The
        // join after an if has two predecessors, and an else arm has the test as its predecessor
        // rather than the then arm laid out before it; both start a new region.
        if (!(n->preds.size() == 1 && n->preds.front() == b)) ++region;
        return n;
    }
};

// ---- combining stores ----

bool same(const Tree* a, const Tree* b) { return same_tree(a, b); }

// A local of the function (or a parameter) whose address no statement takes.
struct Overlap {
    Context& ctx;
    // Filled by the caller before the first question is put; a missing id would let a variable
    // pass that pointers can reach.
    std::unordered_set<std::uint32_t> addressed;

    bool private_name(const Node& n) const {
        const Symbol* s = kv::refine::symbol_of(ctx, n);
        // Globals and other storage classes are refused, since code elsewhere may change them
        // without taking an address in this function.
        if (!s || s->level == 0) return false;
        std::uint8_t c = s->rec.storage_class;
        if (c != C_AUTO && c != C_REG && c != C_VREG && c != C_ARG && c != C_REGPARM) return false;
        return addressed.count(s->id) == 0;
    }

    // Splits p + 8 into `p` and 8, and takes any other form as a base with offset 0.
    static const Tree* base_of(const Tree* addr, std::int64_t& offset) {
        offset = 0;
        if (addr && addr->node.op == PLUS && addr->right && addr->right->node.op == ICON) {
            offset = icon_value(addr->right->node);
            return addr->left.get();
        }
        return addr;
    }

    // True when evaluating `e` may read the memory of `l` other than as an
    // exact copy of `l`.
    bool may_overlap(const Tree* e, const Tree* l) const {
        // Works through the expression with a stack and answers true as soon as a read cannot be
        // shown to miss `l`. Exact copies of `l` are accepted because the caller replaces them
        // with the temporary.
        std::vector<const Tree*> stack{e};
        while (!stack.empty()) {
            const Tree* t = stack.back();
            stack.pop_back();
            if (!t) continue;
            switch (t->node.op) {
                case NAME:
                    if (same(t, l) || private_name(t->node)) continue;
                    if (l->node.op == NAME && t->node.value != l->node.value &&
                        kv::refine::symbol_of(ctx, l->node) &&
                        private_name(l->node))
                        continue;
                    return true;
                case UMULT: {
                    if (same(t, l)) continue;
                    if (l->node.op == UMULT && l->node.type == t->node.type && t->node.type < 16) {
                        std::int64_t o1, o2;
                        const Tree* b1 = base_of(t->left.get(), o1);
                        const Tree* b2 = base_of(l->left.get(), o2);
                        std::int64_t d = o1 > o2 ? o1 - o2 : o2 - o1;
                        // Offsets count units of 16 bits. For a 32-bit type, p + 2 against p gives
                        // 2 * 16 = 32, so the two are apart; p + 1 gives 16, so they may overlap.
                        // The base must be the same and free of effects, or the distance means
                        // nothing.
                        if (b1 && b2 && same(b1, b2) &&
                            d * 16 >= type_bits(t->node.type) && is_pure_value(*b1)) {
                            // The load misses `l`, but its address may still be computed from a
                            // read of `l`, so that part is examined too.
                            stack.push_back(t->left.get());
                            continue;
                        }
                    }
                    // No pointer leads to a private variable, so a load through one cannot read
                    // it.
                    if (l->node.op == NAME && private_name(l->node)) {
                        stack.push_back(t->left.get());
                        continue;
                    }
                    return true;
                }
                case UAND: {
                    const Tree* x = t->left.get();
                    while (x && x->node.op == STDOT) x = x->left.get();
                    // Taking the address of a variable reads no memory.
                    if (x && x->node.op == NAME) continue;
                    return true;
                }
                case STDOT: case STREF:
                    if (same(t, l)) continue;
                    return true;
                default:
                    stack.push_back(t->right.get());
                    stack.push_back(t->left.get());
            }
        }
        return false;
    }
};

// Both operands are checked here, so combine_asgs_to_memory() can follow `left` and `right`
// without further null tests.
bool is_store(const Tree* t) {
    return t && (t->node.op == ASG || is_opassign(t->node.op)) && t->left && t->right;
}

// Matches the form that analyze() looks for when it marks parameter copies. Redirecting such a
// store to a temporary would hide it from that test. The caller must pass a store with both
// operands.
bool is_param_copy(Context& ctx, const Tree& s) {
    if (s.node.op != ASG || s.left->node.op != NAME) return false;
    const Symbol* x = symbol_of(ctx, s.left->node);
    const Tree* v = s.right.get();
    while ((v->node.op == PCONV || v->node.op == SCONV) && v->left) v = v->left.get();
    if (!x || v->node.op != NAME) return false;
    const Symbol* p = symbol_of(ctx, v->node);
    return p && x->level == 2 && p->level == 1 && p->rec.name == x->rec.name;
}

bool has_qual_volatile(const Tree* t) {
    return t && (t->node.qual & Q_VOLATILE) &&
           (t->node.op == NAME || t->node.op == UMULT || t->node.op == STDOT ||
            t->node.op == STREF);
}

// `l` must not lie inside `slot`, since matching nodes are freed while it is still compared.
// Children are stacked only for nodes that stay, so the stack never points into a freed tree.
void replace_with_temp(TreePtr& slot, const Tree& l, const Symbol& temp) {
    std::vector<TreePtr*> stack{&slot};
    while (!stack.empty()) {
        TreePtr* s = stack.back();
        stack.pop_back();
        if (!*s) continue;
        if ((*s)->node.op == l.node.op && same(s->get(), &l)) {
            std::uint16_t type = (*s)->node.type;
            free_tree(std::move(*s));
            *s = make_name(temp, type);
            continue;
        }
        stack.push_back(&(*s)->left);
        stack.push_back(&(*s)->right);
    }
}

// Makes the read of the target visible, so replace_with_temp() can find it. It does not check
// types; combine_asgs_to_memory() does that beforehand.
TreePtr expanded(TreePtr t) {
    if (!is_opassign(t->node.op)) return t;
    TreePtr x = copy_tree(*t->left);
    std::uint16_t type = t->node.type;
    t->right = make_node(plain_of(t->node.op), type, std::move(x), std::move(t->right));
    t->node.op = ASG;
    return t;
}

bool branch_to(Stmt& s, const Tree& labelref) {
    // The reference usually lies inside the statement's own tree, so it is copied before that tree
    // is freed.
    TreePtr ref = copy_tree(labelref);
    free_tree(std::move(s.tree));
    s.tree = make_node(BRANCH, T_INT, std::move(ref));
    return true;
}

}  // namespace

// Looks at neighbouring pairs of stores to the same place. Either two constants are folded into
// one store, or the first store is redirected to a temporary that the second one reads.
bool combine_asgs_to_memory(Context& ctx, FlowGraph& g) {
    ctx.debug("\n\n\t\t\t---------- ENTERING 'combine_asgs_to_memory' -------\n");
    Overlap ov{ctx, {}};
    ov.addressed = addressed_names(g);
    auto names = [&ctx](const Node& n) { return name_of(ctx, n); };
    bool any = false;
    for (auto& bp : g.layout) {
        auto& stmts = bp->stmts;
        for (std::size_t i = 0; i + 1 < stmts.size();) {
            Tree* s1 = stmts[i].tree.get();
            Tree* s2 = stmts[i + 1].tree.get();
            if (!is_store(s1) || !is_store(s2) || !same(s1->left.get(), s2->left.get())) {
                ++i;
                continue;
            }
            const Tree* l = s2->left.get();
            bool refuse = false;
            if ((l->node.op == STREF || l->node.op == STDOT)) {
                const Symbol* m = l->right ? symbol_of(ctx, l->right->node) : nullptr;
                // A bit-field cuts the stored value to its width, which a temporary of the full
                // type would not do.
                if (m && m->rec.storage_class == C_FIELD) refuse = true;
            }
            if (l->node.op == NAME) {
                const Symbol* x = symbol_of(ctx, l->node);
                // Named automatics are not merged here; a NAME that goes on has another storage
                // class.
                if (!x || x->rec.storage_class == C_AUTO) refuse = true;
            }
            // Two stores to volatile memory are two stores.
            if (has_qual_volatile(l)) refuse = true;
            if (!refuse && (!is_pure_value(*s1->right) || !is_pure_value(*s2->right)))
                refuse = true;
            if (!refuse && l->left && !is_pure_value(*l->left)) refuse = true;
            // The first store will no longer reach memory, so a read in the second statement that
            // might see it under another form, such as *q, would get the old contents.
            if (!refuse && ov.may_overlap(s2->right.get(), l)) refuse = true;
            // If the address itself depends on the stored object, the same expression may mean two
            // different places before and after the first store.
            if (!refuse && l->left && ov.may_overlap(l->left.get(), l)) refuse = true;
            if (!refuse && is_param_copy(ctx, *s1)) refuse = true;
            if (!refuse && s1->node.type != s2->node.type) refuse = true;
            if (refuse) {
                ++i;
                continue;
            }
            ctx.debug("\n\tCombining the assignments " + tree2infix(*s1, names) + "\n");
            ctx.debug("\t......................and " + tree2infix(*s2, names) + "\n");
            std::uint8_t op = s1->node.op;
            // These operators let the two constants be joined by the same operator: x *= 3; x *= 4
            // gives 12, and x &= 6; x &= 3 gives 2. Subtraction is left out, because x -= 3; x -=
            // 4 needs 7 and not 3 - 4.
            bool constant_case = op == s2->node.op && s1->right->node.op == ICON &&
                                 s2->right->node.op == ICON &&
                                 (op == PLUSASG || op == MULTASG || op == ANDBASG ||
                                  op == ORBASG || op == XORBASG);
            if (constant_case) {
                TreePtr c2 = std::move(s2->right);
                TreePtr folded = make_node(plain_of(op), s1->node.type, std::move(s1->right),
                                           std::move(c2));
                s1->right = simplify_node(std::move(folded));
                free_tree(std::move(stmts[i + 1].tree));
                stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                ctx.debug("\t...................to get " + tree2infix(*stmts[i].tree, names) + "\n");
                any = true;
                continue;  // the same first statement with its new successor
            }
            // The temporary has the target's type, so the value must be computed in that type with
            // no conversion hidden in the store or the operator.
            if (s1->left->node.type != s1->node.type ||
                (is_opassign(s1->node.op) && s1->right->node.type != s1->node.type) ||
                (is_opassign(s2->node.op) && s2->right->node.type != s2->node.type)) {
                ++i;
                continue;
            }
            stmts[i].tree = expanded(std::move(stmts[i].tree));
            stmts[i + 1].tree = expanded(std::move(stmts[i + 1].tree));
            s1 = stmts[i].tree.get();
            s2 = stmts[i + 1].tree.get();
            std::uint16_t type = s1->left->node.type;
            std::uint32_t size = static_cast<std::uint32_t>(type_bits(type));
            Symbol& temp = new_temp(ctx, 'T', type, size);
            // The target is moved out and kept alive, since the replacement in the second
            // statement compares against it. With *p += a; *p += b the result is T = *p + a; *p =
            // T + b.
            TreePtr target = std::move(s1->left);
            s1->left = make_name(temp, type);
            replace_with_temp(s2->right, *target, temp);
            free_tree(std::move(target));
            s2->right = simplify(std::move(s2->right));
            ctx.debug("\t...................to get " + tree2infix(*s1, names) + "\n");
            ctx.debug("\t......................and " + tree2infix(*s2, names) + "\n");
            any = true;
            // The second statement, which still writes memory, becomes the first of the next pair,
            // so a run of three stores can be chained through two temporaries.
            ++i;
        }
    }
    return any;
}

// Only the last statement of a block is rewritten. The edges of the graph still show the old
// targets, so the caller has to run link_blocks() afterwards.
bool fold_constant_branches(Context&, FlowGraph& g) {
    bool any = false;
    for (auto& bp : g.layout) {
        if (bp->stmts.empty() || !bp->stmts.back().tree) continue;
        Stmt& s = bp->stmts.back();
        Tree& t = *s.tree;
        if (!t.left || t.left->node.op != ICON || !t.right) continue;
        if (t.node.op == IF) {
            const Tree* arms = t.right.get();
            if (arms->node.op != COMMA || !arms->left || !arms->right) continue;
            // The left arm is the target for a nonzero test, the right arm for zero.
            const Tree* target = icon_value(t.left->node) != 0 ? arms->left.get() : arms->right.get();
            if (target->node.op != LABELREF) continue;
            any = branch_to(s, *target);
        } else if (t.node.op == SWITCH) {
            std::uint16_t type = t.left->node.type;
            // Selector and case values are brought to the selector's type before they are
            // compared, so that -1 and 65535 are equal for a 16-bit type.
            std::uint32_t want = wrap_to_type(icon_value(t.left->node), type);
            const Tree* hit = nullptr;
            const Tree* fallback = nullptr;
            bool unknown = false;
            std::vector<const Tree*> stack{t.right.get()};
            while (!stack.empty()) {
                const Tree* x = stack.back();
                stack.pop_back();
                if (!x) continue;
                if (x->node.op == COMMA) {
                    // The right side is pushed first, so cases are taken from left to right and
                    // the first match is the one kept.
                    stack.push_back(x->right.get());
                    stack.push_back(x->left.get());
                } else if (x->node.op == CASE) {
                    if (!x->left || x->left->node.op != ICON || !x->right ||
                        x->right->node.op != LABELREF) {
                        unknown = true;
                    } else if (!hit && wrap_to_type(icon_value(x->left->node), type) == want) {
                        hit = x->right.get();
                    }
                } else if (x->node.op == DEFAULT) {
                    if (x->left && x->left->node.op == LABELREF) fallback = x->left.get();
                    else unknown = true;
                } else {
                    unknown = true;
                }
            }
            // An entry that could not be read might be the one that matches, so the switch is left
            // alone.
            if (unknown) continue;
            const Tree* target = hit ? hit : fallback;
            // Without a matching case or a default there is no label to branch to, and the
            // statement stays.
            if (!target) continue;
            any = branch_to(s, *target);
        }
    }
    return any;
}

bool fast_cp_rounds(Context& ctx, FlowGraph& g, int iterations, bool combine) {
    // Level 0 also skips the combining of stores.
    if (ctx.opt.level == 0) return false;
    if (combine) combine_asgs_to_memory(ctx, g);
    FastCP p(ctx, g);
    for (int it = 0; it < iterations; ++it) {
        ctx.debug("\n\n\t\t\t---------- ENTERING 'fast_CP' -----------------\n");
        // Each round starts over, because removing a branch may remove assignments: a variable set
        // twice before may now be set once and hold one value everywhere.
        p.candidates();
        p.analyze();
        p.replacements = 0;
        if (!g.entry) break;
        bool changed = false;
        for (Block* b = g.entry; b; b = p.next_block(b)) changed = p.process_block(*b, changed);
        // Without a new constant selector the graph would stay as it is, so no further round is
        // made.
        if (!changed) break;
        fold_constant_branches(ctx, g);
        // The edges must match the folded branches before simplify_cfg() works on the graph.
        link_blocks(ctx, g);
        simplify_cfg(ctx, g);
    }
    return combine || p.replacements != 0;
}

void fast_cp(Context& ctx, FlowGraph& g, int iterations, bool combine) {
    // The assignments whose every use took their value are dead now.
    // Nested assignments are hoisted out of their statements on the way.
    if (fast_cp_rounds(ctx, g, iterations, combine)) elim_dead_assigns(ctx, g, false, true);
}

}  // namespace kv::refine
