/*
 * Walks the trees of one function and records its size, its callees and the effects it may have,
 * marking file-level variables as referenced, written or aliased on the way. scan_function_calls
 * first sets the facts that claim no effects, and Scan then clears each one that a node
 * contradicts. A call also updates the callee's record with counts and argument facts, and the
 * caller loses those effect facts that the callee's record does not hold at that moment, so the
 * order in which functions are scanned matters. Function addresses found in statements or
 * initializers go into the same records through address_of_function.
 */
#include "optimize/callscan.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "optimize/fold.hpp"
#include "optimize/writer.hpp"
#include "optimize/ops.hpp"
#include "optimize/temps.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// Records are looked up by the name with one leading underscore removed: _main gives main, and __x
// gives _x. Each lookup here must use the same form, or one function would get two records.
std::string without_underscore(const std::string& s) {
    return !s.empty() && s[0] == '_' ? s.substr(1) : s;
}

// Values below 16 are basic types with no derivation; above that, bits 4 and 5 hold the outermost
// one, so a pointer to a function counts as a pointer.
bool is_function_type(std::uint32_t type) { return type >= 16 && (type >> 4 & 3) == D_FCN; }
bool is_pointer_type(std::uint32_t type) { return type >= 16 && (type >> 4 & 3) == D_PTR; }

constexpr std::uint8_t ISP2CHAR = 158;

// A function's address taken: an interrupt function stays one; any other
// may be called from anywhere.
void address_of_function(Context& ctx, const Symbol& s) {
    FunctionRecord& g = ctx.functions.find_or_make(without_underscore(s.rec.name));
    if (s.rec.scqual & SCQ_interrupt) {
        g.flags |= FUN_is_interrupt;
    } else if (!(g.flags & FUN_is_interrupt)) {
        auto& taken = ctx.functions.address_taken;
        // The list holds pointers to records and is searched first, so a function appears once
        // however often its address is taken.
        if (std::find(taken.begin(), taken.end(), &g) == taken.end()) taken.push_back(&g);
        g.flags |= FUN_is_anonymous;
    }
}

// The state of one scan: `f` is the record being filled, and its effect flags may only be cleared
// while the walk runs. `addressed` must be sorted and complete before the first statement, because
// name() searches it by halves.
struct Scan {
    Context& ctx;
    FunctionRecord& f;
    bool one_block;
    std::vector<std::uint32_t> addressed;  // sorted symbol ids of locals whose address is taken

    Symbol* symbol(const Tree* t) const {
        // A NAME carries a symbol number counted from 1, so value 1 is symbols[0]; 0 and numbers
        // past the table give null, which callers treat as an unknown object.
        if (!t || t->node.op != NAME || t->node.value == 0 || t->node.value > ctx.symbols.size())
            return nullptr;
        return &ctx.symbols[t->node.value - 1];
    }

    std::uint8_t qualifier(const Tree* t, const Symbol* s) const {
        // A qualifier counts whether it comes from the node or from the symbol's declared type.
        return static_cast<std::uint8_t>(t->node.qual | node_qualifier(s->rec.stype, s->rec.squal));
    }

    void grow() {
        // Stops at the largest value instead of overflowing a signed integer.
        if (f.size < std::numeric_limits<std::int32_t>::max()) ++f.size;
    }

    void clear(std::uint32_t flags) { f.flags &= ~flags; }

    // The variable an address expression starts from: the NAME under its
    // UAND, through pointer sums, PCONV and ISP2CHAR, and member selections.
    static const Tree* address_base(const Tree* a) {
        // For &s.m + 4 the walk goes from the sum to the UAND, through the STDOT and ends at s.
        // Only the left side of a sum is followed; any other shape gives null, meaning that the
        // object is not known.
        while (a) {
            std::uint8_t op = a->node.op;
            if (op == PLUS && is_pointer_type(a->node.type)) a = a->left.get();
            else if (op == PCONV || op == ISP2CHAR) a = a->left.get();
            else break;
        }
        if (!a || a->node.op != UAND) return nullptr;
        const Tree* x = a->left.get();
        while (x && x->node.op == STDOT) x = x->left.get();
        return x && x->node.op == NAME ? x : nullptr;
    }

    // The object an assignment stores into: the target, member selections
    // peeled, when it is a variable; else the base of the address it
    // stores through.
    static const Tree* assigned_base(const Tree* target) {
        while (target && target->node.op == STDOT) target = target->left.get();
        if (!target) return nullptr;
        if (target->node.op == NAME) return target;
        if (target->node.op == UMULT || target->node.op == STREF) return address_base(target->left.get());
        return nullptr;
    }

    void register_call(FunctionRecord& g, const Tree* args, bool at_root) {
        // A callee is listed once, while call_count rises for each call site and stops at 0xFFFF.
        if (std::find(f.callees.begin(), f.callees.end(), &g) == f.callees.end()) f.callees.push_back(&g);
        g.flags |= FUN_is_called;
        if (g.call_count < 0xFFFF) ++g.call_count;
        // A call that is the whole statement drops its result; one inside a larger tree has it
        // used.
        if (!at_root) g.flags |= FUN_value_needed;
        if (ctx.opt.switches[6]) note_arguments(g, args);
        if (one_block && (g.flags & FUN_never_returns)) f.flags |= FUN_never_returns;
    }

    void merge(const FunctionRecord* g) {
        // A recursive call adds no effect that the scan of the body does not find itself. For any
        // other callee a missing flag counts as a possible effect, so one whose record has no
        // facts yet clears all three.
        if (g == &f) return;
        std::uint32_t have = g ? g->flags : 0;
        if (!(have & FUN_no_ind_asg)) clear(FUN_no_ind_asg);
        if (!(have & FUN_no_global_asg)) clear(FUN_no_global_asg);
        if (!(have & FUN_is_pure_fun)) clear(FUN_is_pure_fun);
    }

    // An argument the alternative analysis can keep: of pointer or
    // arithmetic type, naming no local and without effects. Its value is
    // read again on the callee's entry, so one that reads memory that may
    // change is kept only when no other argument of the call has an effect
    // (`site_effects`) that could come between.
    bool keepable(const Tree* arg, bool site_effects) const {
        if (type_bits(arg->node.type) == 0 || !is_pure_value(*arg)) return false;
        std::vector<const Tree*> stack{arg};
        while (!stack.empty()) {
            const Tree* t = stack.back();
            stack.pop_back();
            if (!t) continue;
            const Symbol* s = symbol(t);
            if (s && s->level != 0) return false;
            if (site_effects) {
                // Another argument of this call may store to memory before the callee is entered,
                // so a value loaded through a pointer could differ by then. For the same reason a
                // variable is accepted here only if it is const and not volatile.
                if (t->node.op == UMULT || t->node.op == STREF) return false;
                if (s && !((qualifier(t, s) & Q_CONST) && !(qualifier(t, s) & Q_VOLATILE))) return false;
                if (t->node.op == UAND && t->left && t->left->node.op == NAME) continue;  // an address, no read
            }
            stack.push_back(t->left.get());
            stack.push_back(t->right.get());
        }
        return true;
    }

    void note_arguments(FunctionRecord& g, const Tree* args) {
        std::vector<const Tree*> list;
        // The list is a chain of COMMA nodes down the left, the last argument on the right.
        const Tree* a = args;
        // f(a, b, c) arrives as ((a, b), c), so the loop collects c, b, a and the reversal
        // restores the order of the parameters.
        while (a && a->node.op == COMMA) {
            list.push_back(a->right.get());
            a = a->left.get();
        }
        if (a) list.push_back(a);
        std::reverse(list.begin(), list.end());
        for (const Tree*& t : list)
            if (t && t->node.op == ACONV && t->left) t = t->left.get();
        // With a single argument there is no other that could disturb it, and its own effects are
        // checked by keepable.
        bool effects = list.size() > 1 &&
                       std::any_of(list.begin(), list.end(), [](const Tree* t) { return !t || !is_pure_value(*t); });
        const std::uint32_t closed = FUN_is_SYSTEM | FUN_cannot_beta | FUN_is_suppressed;
        // Once a function is closed, its facts are dropped and it stays closed. The flag also
        // keeps a later call from being taken for the first one, since 255 with an empty list is
        // the starting state as well.
        if (g.flags & closed) {
            g.arg_count = 255;
            g.arg_facts.clear();
            g.flags |= FUN_cannot_beta;
            return;
        }
        std::size_t count = list.size();
        // Tells a function not yet called from one called without arguments, which has an empty
        // list too but a count of 0.
        if (g.arg_count == 255 && g.arg_facts.empty()) {
            // Limited to 254, because 255 is the mark for an unknown count.
            g.arg_count = static_cast<std::uint8_t>(std::min<std::size_t>(count, 254));
            for (const Tree* t : list) {
                ArgFact fact;
                // The record owns a copy, so the fact does not depend on the life of the caller's
                // tree.
                if (t && keepable(t, effects)) fact.value = std::shared_ptr<const Tree>(copy_tree(*t));
                else fact.varying = true;
                g.arg_facts.push_back(std::move(fact));
            }
            return;
        }
        // Compared with the list rather than arg_count, which is cut off at 254. Calls that
        // disagree in number leave no usable parameter facts, so the function is closed.
        if (count != g.arg_facts.size()) {
            g.arg_count = 255;
            g.arg_facts.clear();
            g.flags |= FUN_cannot_beta;
            return;
        }
        // A fact goes from a known value to varying and not back: after f(1, 2) and f(1, 3) the
        // first argument is still known to be 1, while the second varies.
        for (std::size_t k = 0; k < count; ++k) {
            ArgFact& fact = g.arg_facts[k];
            if (fact.varying) continue;
            if (!list[k] || !keepable(list[k], effects) || !same_tree(fact.value.get(), list[k])) {
                fact.value.reset();
                fact.varying = true;
            }
        }
    }

    void name(const Tree* t) {
        Symbol* s = symbol(t);
        if (!s) {
            grow();
            return;
        }
        // A function name gets here when it is not the callee of a call by name, whose left side
        // is skipped, so it is a use of the address.
        if (is_function_type(s->rec.stype)) {
            grow();
            address_of_function(ctx, *s);
            return;
        }
        std::uint8_t q = qualifier(t, s);
        std::uint8_t cls = s->rec.storage_class;
        if (s->level == 0) s->rec.scqual |= CQ_REFERENCED;
        // Reading a constant cannot make the result depend on when the function runs. Other
        // file-level, static or volatile objects may change between calls, so reading them ends
        // purity.
        bool constant = (q & Q_CONST) && !(q & Q_VOLATILE);
        if (!constant && (s->level == 0 || cls == C_STAT || cls == C_EXTREF || (q & Q_VOLATILE)))
            clear(FUN_is_pure_fun);
        // Variables marked for a register, and automatic ones whose address is not taken, add
        // nothing to the size. The search compares symbol ids with the values of NAME nodes, so
        // the two numberings must agree.
        bool free_name = (s->rec.scqual & (SCQ_cregister | SCQ_register)) ||
                         (cls == C_AUTO && !std::binary_search(addressed.begin(), addressed.end(), s->id));
        if (!free_name) grow();
    }

    void assignment(const Tree* t) {
        const Tree* base = assigned_base(t->left.get());
        Symbol* s = symbol(base);
        // Without a known object the store goes through some pointer and may hit anything, so both
        // facts are given up.
        if (!s) {
            clear(FUN_no_ind_asg | FUN_is_pure_fun);
            return;
        }
        if (s->level == 0 || s->rec.storage_class == C_EXTREF) {
            if (s->level == 0) s->rec.scqual |= CQ_WRITTEN | CQ_REFERENCED;
            clear(FUN_is_pure_fun | FUN_no_global_asg);
        }
        // A static or volatile object outlives or escapes the call, so storing to it ends purity
        // even where the flag for global stores remains set.
        if (s->rec.storage_class == C_STAT || (qualifier(base, s) & Q_VOLATILE)) clear(FUN_is_pure_fun);
    }

    void dereference(const Tree* t) {
        // Memory marked const on the node may be read without losing purity.
        if (t->node.qual & Q_CONST) return;
        const Tree* base = address_base(t->left.get());
        if (base) return;  // the variable itself is scanned below
        const Symbol* p = symbol(t->left.get());
        // No C identifier can start with a dot, so such a pointer does not come from a declaration
        // in the source; loads through it leave the purity flag alone.
        if (p && !p->rec.name.empty() && p->rec.name[0] == '.') return;
        clear(FUN_is_pure_fun);
    }

    void address(const Tree* t) {
        const Tree* x = t->left.get();
        while (x && x->node.op == STDOT) x = x->left.get();
        Symbol* s = symbol(x);
        // Taking the address of a member marks the whole variable: &s.m marks s. Functions are
        // left to name(), which meets them when the operand is scanned.
        if (s && s->level == 0 && !is_function_type(s->rec.stype)) s->rec.scqual |= CQ_REFERENCED | CQ_ALIASED;
    }

    void statement(const Stmt& st) {
        if (!st.tree) return;
        if (st.tree->node.op == ASM) {
            // A comment kept as an ASM statement has no effect. Real assembler text cannot be
            // examined, so it clears all effect facts and rules out inlining unless the function
            // was declared inline.
            if (st.kind == kComment) return;
            if (!(ctx.fn.symbol->rec.scqual & SCQ_inline)) f.flags |= FUN_cannot_inline;
            clear(FUN_no_ind_asg | FUN_is_pure_fun | FUN_no_global_asg);
            return;
        }
        struct Item {
            const Tree* t;
            bool root;
        };
        // An explicit stack replaces recursion, so deep trees do not use up the call stack. The
        // right operand is pushed first, which makes the left one come off first; `root` is true
        // for the statement's top node alone.
        std::vector<Item> stack{{st.tree.get(), true}};
        while (!stack.empty()) {
            Item it = stack.back();
            stack.pop_back();
            const Tree* t = it.t;
            if (!t) continue;
            const Tree* l = t->left.get();
            const Tree* r = t->right.get();
            std::uint8_t op = t->node.op;
            bool scan_left = true, scan_right = true;
            switch (op) {
                case NAME:
                    name(t);
                    break;
                case PLUS:
                    // An address plus a constant, such as &s + 4, is still a single address, so
                    // the sum is not counted on top of its UAND.
                    if (!(l && l->node.op == UAND && r && r->node.op == ICON)) grow();
                    break;
                case UMULT: case STREF:
                    grow();
                    dereference(t);
                    break;
                case UAND: case ARGREF:
                    grow();
                    address(t);
                    break;
                case RETURN: case URETURN:
                    grow();
                    scan_left = false;  // the function's own name
                    break;
                case COMMA: case PCOMMA: case COMMAOP: case PCONV:
                    break;
                case CALL: case UCALL: case STCALL: case USTCALL: {
                    grow();
                    FunctionRecord* g = callee_record(ctx.functions, *t,
                                                      [this](const Node& n) { return name_of(ctx, n); });
                    if (g) {
                        // The callee's name must not be scanned, or each direct call would mark
                        // the function as having its address taken.
                        scan_left = false;
                        register_call(*g, r, it.root);
                        merge(g);
                    } else {
                        // A call through a pointer is charged to the shared record for outside
                        // functions, and the facts of that record are merged. The left side is
                        // still scanned, since the pointer has to be computed.
                        f.flags |= FUN_calls_INDIRECT | FUN_calls_OUTSIDE;
                        ctx.functions.file_facts |= FILE_calls_outside;
                        FunctionRecord& out = ctx.functions.outside();
                        register_call(out, r, it.root);
                        merge(&out);
                    }
                    break;
                }
                case XCALL: case UXCALL: {
                    grow();
                    // These calls carry the callee's name as text in the node, which leaves the
                    // left side for the arguments; a UXCALL has none.
                    FunctionRecord& g = ctx.functions.find_or_make(without_underscore(t->node.text));
                    register_call(g, op == XCALL ? l : nullptr, it.root);
                    merge(&g);
                    g.flags |= FUN_is_XCALLed;
                    break;
                }
                default:
                    grow();
                    // Only the effect of the store is noted here; both operands are still scanned
                    // afterwards, so the target is counted like any other expression.
                    if (is_assignment(op)) assignment(t);
                    break;
            }
            if (scan_right && r) stack.push_back({r, false});
            if (scan_left && l) stack.push_back({l, false});
        }
    }
};

// Locals whose address some statement takes.
std::vector<std::uint32_t> addressed_locals(const FlowGraph& g) {
    std::vector<std::uint32_t> ids;
    for (const Block* b = g.entry; b; b = b->next)
        for (const Stmt& s : b->stmts) {
            std::vector<const Tree*> stack{s.tree.get()};
            while (!stack.empty()) {
                const Tree* t = stack.back();
                stack.pop_back();
                if (!t) continue;
                if (t->node.op == UAND || t->node.op == ARGREF) {
                    const Tree* x = t->left.get();
                    while (x && x->node.op == STDOT) x = x->left.get();
                    // The numbers of file-level variables come in as well. They do no harm,
                    // because the list is consulted only for C_AUTO symbols.
                    if (x && x->node.op == NAME) ids.push_back(x->node.value);
                }
                stack.push_back(t->left.get());
                stack.push_back(t->right.get());
            }
        }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace

// Covers function addresses alone and leaves sizes, call counts and effect flags untouched, unlike
// the full scan.
void note_function_addresses(Context& ctx, const FlowGraph& g) {
    for (const Block* b = g.entry; b; b = b->next)
        for (const Stmt& st : b->stmts) {
            std::vector<const Tree*> stack{st.tree.get()};
            while (!stack.empty()) {
                const Tree* t = stack.back();
                stack.pop_back();
                if (!t) continue;
                std::uint8_t op = t->node.op;
                // The left side of a call is skipped only in the form &name. A call through any
                // other expression is searched, since that expression may itself mention a
                // function.
                bool named_call = (op == CALL || op == UCALL || op == STCALL || op == USTCALL) && t->left &&
                                  t->left->node.op == UAND && t->left->left && t->left->left->node.op == NAME;
                if (op == NAME && t->node.value != 0 && t->node.value <= ctx.symbols.size()) {
                    const Symbol& s = ctx.symbols[t->node.value - 1];
                    if (is_function_type(s.rec.stype)) address_of_function(ctx, s);
                }
                // The callee of a call by name, and the function named by
                // its own returns, are no addresses taken.
                if (!named_call && op != RETURN && op != URETURN) stack.push_back(t->left.get());
                stack.push_back(t->right.get());
            }
        }
}

void scan_function_calls(Context& ctx, const FlowGraph& g) {
    const Symbol& fs = *ctx.fn.symbol;
    FunctionRecord& f = ctx.functions.find_or_make(without_underscore(fs.rec.name));
    auto& defined = ctx.functions.defined;
    // The list of defined functions keeps one entry per record, so a repeated scan does not add a
    // second.
    if (std::find(defined.begin(), defined.end(), &f) == defined.end()) defined.push_back(&f);
    f.flags |= FUN_is_defined;
    // These functions can be entered without a call in the program text, so they are starting
    // points of the call graph.
    if (f.flags & (FUN_is_main | FUN_is_interrupt | FUN_is_pragma_EXT)) {
        f.flags |= FUN_is_cg_root;
        ctx.functions.file_facts |= FILE_has_entry;
        if (f.flags & FUN_is_main) ctx.functions.file_facts |= FILE_defines_main;
    }
    if (fs.rec.storage_class == C_EXT || fs.rec.storage_class == C_EXTREF) {
        f.flags |= FUN_is_extern;
        ctx.functions.file_facts |= FILE_defines_extern;
    }
    bool one_block = g.count == 1;
    if (one_block) f.flags |= FUN_has_1_BB;
    // The size and the three facts are reset together before the walk: the size only grows from
    // here and the facts are only cleared, so values from an earlier scan would falsify both.
    f.size = 0;
    f.flags |= FUN_no_ind_asg | FUN_is_pure_fun | FUN_no_global_asg;
    // The addresses are collected from the whole graph beforehand, because a variable may be used
    // in an earlier statement than the one that takes its address.
    Scan scan{ctx, f, one_block, addressed_locals(g)};
    for (const Block* b = g.entry; b; b = b->next)
        for (const Stmt& s : b->stmts) scan.statement(s);
}

void scan_initializer(Context& ctx, Symbol& var, const Tree& root, bool first) {
    // A constant is remembered just for a file-level variable of basic or pointer type, from the
    // first piece of its initializer: int a = 5 keeps 5. A later piece or a nonconstant value
    // drops it again.
    if (var.level == 0) {
        bool scalar = var.rec.stype < 16 || is_pointer_type(var.rec.stype);
        if (first && scalar && (root.node.op == ICON || root.node.op == FCON))
            var.init = std::shared_ptr<const Tree>(copy_tree(root));
        else
            var.init.reset();
    }
    std::vector<const Tree*> stack{&root};
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        if (!t) continue;
        if (t->node.op == NAME && t->node.value != 0 && t->node.value <= ctx.symbols.size()) {
            Symbol& s = ctx.symbols[t->node.value - 1];
            // An address stored in data can be used by any code that reads the data, so a function
            // counts as called from anywhere and a file-level variable as aliased. This holds for
            // the initializers of local variables too, since the walk does not depend on
            // var.level.
            if (is_function_type(s.rec.stype)) {
                address_of_function(ctx, s);
            } else if (s.level == 0) {
                s.rec.scqual |= CQ_REFERENCED | CQ_ALIASED;
            }
        }
        stack.push_back(t->left.get());
        stack.push_back(t->right.get());
    }
}

}  // namespace kv::refine
