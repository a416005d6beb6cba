/*
 * Replaces calls of small enough functions with copies of their bodies, and holds back the
 * compiled output of static inline functions until it is known whether anything still names them.
 * A function that passes the checks gets an InlineBody in its FunctionRecord; integrate_calls
 * later looks callees up by record name and splices renamed copies of that body in front of the
 * calling statement. Output records are gathered in the segments of ctx.inline_state, with
 * ctx.hold pointing at the one being filled. For each function begin_function_output has to run
 * before prepare_function, which works on the last segment, and finish_output comes once at the
 * end. Names noted by note_written_name in between decide which held functions are compiled after
 * all.
 */
#include "optimize/integrate.hpp"

#include <cstdio>
#include <deque>
#include <functional>

#include "optimize/cfgedit.hpp"
#include "optimize/dumps.hpp"
#include "optimize/fold.hpp"
#include "optimize/ops.hpp"
#include "optimize/passes.hpp"
#include "optimize/temps.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

constexpr int kDepthLimit = 10;

// The key of a function record is the symbol name less one leading underscore: "_main" gives
// "main", "main" stays as it is and "__x" gives "_x".
std::string record_name(const Symbol& s) {
    const std::string& n = s.rec.name;
    return !n.empty() && n[0] == '_' ? n.substr(1) : n;
}

// Bits 4 and 5 of a type hold its outermost derivation, below them lies the basic type; hence also
// the tests of t against 16, which tell an underived type from a derived one.
bool is_function_symbol(const Symbol& s) { return (s.rec.stype >> 4 & 3) == D_FCN; }

bool arithmetic_basic(std::uint32_t t) {
    if (t >= 16) return false;
    switch (t) {
        case T_VOID: case T_STRUCT: case T_UNION:
            return false;
        default:
            return true;
    }
}

bool integral_basic(std::uint32_t t) {
    if (t >= 16) return false;
    switch (t) {
        case T_CHAR: case T_SCHAR: case T_SHORT: case T_INT: case T_ENUM: case T_LONG:
        case T_UCHAR: case T_USHORT: case T_UINT: case T_ULONG:
            return true;
        default:
            return false;
    }
}

// Looks one derivation deeper than is_pointer: bits 6 and 7 say what the pointer points to.
bool function_pointer(std::uint32_t t) { return is_pointer(t) && (t >> 6 & 3) == D_FCN; }

// A static inline function qualifies at any optimization level, a plain inline one only above
// level 0.
bool declared_inline(const Context& ctx, const Symbol& f) {
    std::uint16_t q = f.rec.scqual;
    return (q & SCQ_inline) && ((q & SCQ_static_inline) || ctx.opt.level > 0);
}

bool static_inline(const Symbol& f) {
    std::uint16_t q = f.rec.scqual;
    return (q & SCQ_inline) && (q & SCQ_static_inline);
}

// The locals check: true when the function cannot be integrated. Body-level
// external declarations are taken as the file-level symbols of their names;
// one that has none fails.
bool locals_fail(Context& ctx, bool mark, std::map<std::uint32_t, std::uint32_t>& externs) {
    // Symbol ids count from 1, so index f.id is the symbol just after the function's own, and
    // everything from there to the end of the table is taken as the function's parameters and
    // locals.
    const Symbol& f = *ctx.fn.symbol;
    long total = 0;
    for (std::size_t i = f.id; i < ctx.symbols.size(); ++i) {
        const Symbol& s = ctx.symbols[i];
        if (node_qualifier(s.rec.stype, s.rec.squal) & Q_VOLATILE) return true;
        if (s.level == 1) {
            if (s.read_as_vararg) return true;
            // Parameters must be pointers or arithmetic values, because an expansion passes them
            // by plain assignment and conversion.
            if (!is_pointer(s.rec.stype) && !arithmetic_basic(s.rec.stype)) return true;
        }
        // An ioport or global register variable is passed over.
        if (s.rec.scqual & (SCQ_cregister | SCQ_register)) continue;
        std::uint8_t cls = s.rec.storage_class;
        if (cls < 1 || cls > 22) return true;
        switch (cls) {
            case C_AUTO: case C_REG: case C_ARG: case C_REGPARM: case C_VREG:
                // Only aggregates above 16 bits count here. Two of 64 bits reach 128 and still
                // pass; one more of 32 makes 160 and the function fails. With the mark set there
                // is no such limit.
                if (!mark && s.rec.size > 16 && !is_pointer(s.rec.stype) && !arithmetic_basic(s.rec.stype)) {
                    total += s.rec.size;
                    if (total > 128) return true;
                }
                break;
            case C_EXTREF: {
                if (s.level == 0) break;
                const Symbol* file = nullptr;
                // The range ends with the function's own symbol, so a body may redeclare the
                // function itself. The loop runs on after a match, so the latest file-level
                // declaration of the name wins.
                for (std::size_t j = 0; j < f.id; ++j) {
                    const Symbol& g = ctx.symbols[j];
                    if (g.level == 0 && g.rec.name == s.rec.name && g.rec.storage_class != C_LABEL) file = &g;
                }
                if (!file) return true;
                externs[s.id] = file->id;
                break;
            }
            case C_LABEL: case C_TPDEF:
                break;
            // make_definition copies only the automatic, register and parameter classes. A local
            // of another class, such as a C_STAT one, would have no counterpart in an expansion,
            // so it rules the function out.
            default:
                return true;
        }
    }
    return false;
}

// Visits a node before its children, left before right. The children are read after the visit, so
// the visitor may rewrite the node in place; null children are skipped.
void for_each_node(Tree* root, const std::function<void(Tree&)>& visit) {
    std::vector<Tree*> stack{root};
    while (!stack.empty()) {
        Tree* t = stack.back();
        stack.pop_back();
        if (!t) continue;
        visit(*t);
        stack.push_back(t->right.get());
        stack.push_back(t->left.get());
    }
}

// The operators whose value field can hold a symbol id, which an expansion then has to translate.
bool names_symbol(std::uint8_t op) {
    return op == NAME || op == STASG || op == STARG || op == STCALL || op == USTCALL;
}

// Copies symbols and trees instead of referring to them, so the definition stays usable after the
// function's own statements have been compiled or moved into a held segment.
std::shared_ptr<InlineBody> make_definition(Context& ctx, const std::map<std::uint32_t, std::uint32_t>& externs) {
    const Symbol& f = *ctx.fn.symbol;
    auto def = std::make_shared<InlineBody>();
    std::uint32_t t = f.rec.stype;
    // Drops the outermost derivation, the "function returning" part: the derivation in bits 6 and
    // 7 moves down to bits 4 and 5 while the basic type stays. A function returning a pointer to
    // char thus yields pointer to char.
    def->result_type = static_cast<std::uint16_t>((t & kBasicMask) | ((t >> 2) & ~kBasicMask));
    def->symbol_id = f.id;
    for (std::size_t i = f.id; i < ctx.symbols.size(); ++i) {
        const Symbol& s = ctx.symbols[i];
        std::uint8_t cls = s.rec.storage_class;
        if (cls != C_AUTO && cls != C_REG && cls != C_ARG && cls != C_REGPARM && cls != C_VREG) continue;
        Symbol copy = s;
        // Each expansion assigns the copy afresh: it is no constant.
        if (copy.rec.stype < 16) copy.rec.squal &= ~Q_CONST;
        else copy.rec.squal &= ~(Q_CONST << 4);
        // Level 1 marks a parameter. Positions are recorded in table order, and arguments are
        // later paired with them by index.
        if (s.level == 1) def->params.push_back(def->locals.size());
        def->by_id[s.id] = def->locals.size();
        def->locals.push_back(std::move(copy));
    }
    def->externs = externs;
    for (const Stmt& s : ctx.fn.stmts) {
        // Statements without a tree are dropped here, which lets the expansion dereference the
        // tree of every body statement without a test.
        if (!s.tree) continue;
        if (s.tree->node.op == PCOMMA) {
            // A chain of parameter copies: one statement each.
            std::vector<const Tree*> parts;
            std::vector<const Tree*> stack{s.tree.get()};
            while (!stack.empty()) {
                const Tree* x = stack.back();
                stack.pop_back();
                if (!x) continue;
                if (x->node.op == PCOMMA) {
                    // The right operand goes on the stack first, so the left one is taken off
                    // first and the copies keep their left to right order.
                    stack.push_back(x->right.get());
                    stack.push_back(x->left.get());
                } else {
                    parts.push_back(x);
                }
            }
            for (const Tree* p : parts) {
                Stmt c;
                c.tree = copy_tree(*p);
                c.line = s.line;
                c.rline = s.rline;
                def->body.push_back(std::move(c));
            }
            continue;
        }
        Stmt c;
        c.tree = copy_tree(*s.tree);
        c.line = s.line;
        c.rline = s.rline;
        c.text = s.text;
        c.kind = s.kind;
        def->body.push_back(std::move(c));
    }
    // A body whose end can be reached gets an explicit URETURN. In an expansion that becomes a
    // branch to the exit label, just like a return written in the source. A final BRANCH needs
    // none, since control does not run past it.
    std::uint8_t last = def->body.empty() ? NOP : def->body.back().tree->node.op;
    if (last != RETURN && last != URETURN && last != BRANCH) {
        Stmt u;
        u.tree = make_node(URETURN, 0);
        def->body.push_back(std::move(u));
    }
    return def;
}

// Only direct calls can be resolved: the address of a file-level function name, or a call node
// that carries the name as text. A call through a pointer gives null and is left alone.
FunctionRecord* callee_of(Context& ctx, const Tree& call) {
    switch (call.node.op) {
        case CALL: case UCALL: {
            const Tree* c = call.left.get();
            if (!c || c->node.op != UAND || !c->left || c->left->node.op != NAME) return nullptr;
            const Symbol* s = symbol_of(ctx, c->left->node);
            if (!s || s->level != 0) return nullptr;
            return ctx.functions.find(record_name(*s));
        }
        case XCALL: case UXCALL: {
            const std::string& n = call.node.text;
            return ctx.functions.find(!n.empty() && n[0] == '_' ? n.substr(1) : n);
        }
        default:
            return nullptr;
    }
}

// The arguments of a call, left to right.
std::vector<const Tree*> arguments(const Tree& call) {
    // UCALL and UXCALL carry no argument list, so for them the result is empty and matches only a
    // definition without parameters.
    const Tree* list = nullptr;
    if (call.node.op == CALL) list = call.right.get();
    else if (call.node.op == XCALL) list = call.left.get();
    std::vector<const Tree*> out;
    std::vector<const Tree*> stack;
    if (list) stack.push_back(list);
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        if (t->node.op == COMMA) {
            if (t->right) stack.push_back(t->right.get());
            if (t->left) stack.push_back(t->left.get());
        } else {
            out.push_back(t);
        }
    }
    return out;
}

// Accepts equal types, any mix of integral types, any mix of pointers to data, and a constant 0
// for a pointer parameter. An int passed for a long is accepted and converted; a float passed for
// an int is refused, and that call stays a real call.
bool arguments_match(const std::vector<const Tree*>& args, const InlineBody& def) {
    if (args.size() != def.params.size()) return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::uint32_t a = args[i]->node.type;
        std::uint32_t p = def.locals[def.params[i]].rec.stype;
        if (a == p) continue;
        if (integral_basic(a) && integral_basic(p)) continue;
        if (is_pointer(a) && is_pointer(p) && !function_pointer(a) && !function_pointer(p)) continue;
        const Tree* v = args[i];
        while (v->node.op == ACONV && v->left) v = v->left.get();
        if (is_pointer(p) && v->node.op == ICON && v->node.value == 0) continue;
        return false;
    }
    return true;
}

// Takes over the tree and returns it unchanged when the type already fits; otherwise the
// conversion is simplified at once, so that constants can fold.
TreePtr convert(TreePtr v, std::uint16_t type) {
    if (v->node.type == type) return v;
    std::uint8_t op = is_pointer(type) ? PCONV : SCONV;
    return simplify(make_node(op, type, std::move(v)));
}

TreePtr make_labelref(int n) {
    auto t = make_node(LABELREF, T_INT);
    t->node.value = static_cast<std::uint32_t>(n);
    return t;
}

Stmt make_stmt(TreePtr t, std::uint16_t line, std::uint16_t rline) {
    Stmt s;
    s.tree = std::move(t);
    s.line = line;
    s.rline = rline;
    return s;
}

// A statement still to be searched for calls, with the number of nested expansions it came out of.
struct Work {
    Stmt stmt;
    int depth = 0;
};

[[noreturn]] void procint_error(std::uint32_t index) {
    throw Stop("\n!!! COMPILER (OPTIMIZER) ERROR IN PROCINT, INDEX=" + std::to_string(index) + " !!!\n", true);
}

class Integrator {
public:
    explicit Integrator(Context& ctx) : ctx_(ctx) {}

    void run() {
        // Nothing to expand: the statements stay where they are.
        bool any = false;
        for (Stmt& s : ctx_.fn.stmts) any = any || find_call(s);
        if (!any) return;
        // Statements are taken from the front, and what an expansion makes goes back to the front,
        // so calls inside an integrated body are expanded before the next original statement is
        // looked at.
        std::deque<Work> work;
        for (Stmt& s : ctx_.fn.stmts) work.push_back({std::move(s), 0});
        std::vector<Stmt> out;
        while (!work.empty()) {
            Work w = std::move(work.front());
            work.pop_front();
            TreePtr* slot = find_call(w.stmt);
            if (!slot) {
                out.push_back(std::move(w.stmt));
                continue;
            }
            // The calling statement goes back first and the new statements on top of it in
            // reverse, so they run in order and ahead of it. It is then searched again for further
            // calls. A statement whose tree is gone is dropped.
            std::vector<Work> made = expand(w, *slot);
            if (w.stmt.tree) work.push_front(std::move(w));
            for (auto it = made.rbegin(); it != made.rend(); ++it) work.push_front(std::move(*it));
        }
        ctx_.fn.stmts = std::move(out);
    }

private:
    Context& ctx_;
    // Call nodes whose arguments did not match. Such a call stays in its statement, which is
    // searched again; without this set the same call would be found forever.
    std::set<const Tree*> refused_;

    bool integrable(const Tree& call) {
        if (refused_.count(&call)) return false;
        FunctionRecord* f = callee_of(ctx_, call);
        return f && f->inline_body;
    }

    // The first call of an integrable function that the statement evaluates
    // for certain and before anything that could change what it reads: not
    // inside the later operands of &&, ||, ?: or a comma.
    TreePtr* find_call(Stmt& s) {
        // Searches from the root down, left operand first, so an outer call is found before the
        // calls in its arguments. With f(g(x)), f is expanded first, and g(x) moves into the
        // assignment to f's parameter, where it is found next.
        if (!s.tree) return nullptr;
        std::uint8_t op = s.tree->node.op;
        if (op == ASM || op == LABELDEF || op == BRANCH || op == URETURN) return nullptr;
        std::vector<TreePtr*> stack{&s.tree};
        while (!stack.empty()) {
            TreePtr* slot = stack.back();
            stack.pop_back();
            Tree* t = slot->get();
            if (!t) continue;
            switch (t->node.op) {
                case ANDAND: case OROR: case QUEST: case COMMAOP:
                    stack.push_back(&t->left);
                    continue;
                default:
                    break;
            }
            if (is_call_op(t->node.op) && integrable(*t)) return slot;
            stack.push_back(&t->right);
            stack.push_back(&t->left);
        }
        return nullptr;
    }

    // Returns the statements that must run before w and rewrites the call in w. With int sq(int a)
    // { return a * a; } the statement y = sq(3) + 1 gives a' = 3; S = a' * a'; a branch to L; the
    // label L; and leaves y = S + 1. An argument mismatch returns an empty list and leaves w
    // unchanged.
    std::vector<Work> expand(Work& w, TreePtr& slot) {
        Tree& call = *slot;
        FunctionRecord& rec = *callee_of(ctx_, call);
        std::shared_ptr<InlineBody> def = rec.inline_body;
        std::uint16_t line = w.stmt.line, rline = w.stmt.rline;
        std::string name = rec.name;
        std::vector<const Tree*> args = arguments(call);
        std::vector<Work> made;
        if (!arguments_match(args, *def)) {
            ctx_.debug("\n\t>>>>> (" + std::to_string(line) + "," + std::to_string(rline) +
                       ") Can't integrate call to " + name + "(): argument mismatch\n");
            // The call remains a real one, so the callee must not be suppressed from the output.
            rec.flags &= ~FUN_is_suppressed;
            refused_.insert(&call);
            return made;
        }
        // Statements start at depth 0 and those copied from a body are one deeper than their call.
        // A definition that calls itself therefore reaches depth 10 after ten expansions, and the
        // next call found there ends the run.
        if (w.depth >= kDepthLimit)
            throw Stop("\n>>>> ERROR: INLINE recursion limit exceeded on line " + std::to_string(line) + ".\n",
                       true);
        ctx_.debug("\n\t>>>>> (" + std::to_string(line) + "," + std::to_string(rline) +
                   ") Integrating procedure " + name + "() <<<<<\n");
        // The count is lowered only in pass 2 and not below zero.
        if (ctx_.pass == 2 && rec.call_count > 0) --rec.call_count;
        // When the call is the whole statement its value is unused, so no result temporary is made
        // and the statement itself disappears.
        bool whole = &slot == &w.stmt.tree;
        bool value = !whole && def->result_type != T_VOID;
        // The parameters and locals as new locals of this function.
        std::map<std::uint32_t, std::uint32_t> map = def->externs;
        std::vector<Symbol*> fresh;
        for (const Symbol& l : def->locals) {
            // The fresh pointers are used after more symbols have been added, here and by
            // new_temp, so the symbol table must not move its elements as it grows.
            ctx_.symbols.push_back(l);
            Symbol& s = ctx_.symbols.back();
            // Taken after the push: the id equals the new size, which keeps the rule that symbol
            // id n sits at index n - 1.
            s.id = static_cast<std::uint32_t>(ctx_.symbols.size());
            s.rec.storage_class = C_AUTO;
            // Level 2 makes the copy an ordinary local; at level 1 it would count as a parameter
            // of the calling function.
            s.level = 2;
            s.index = 0;
            s.written = false;
            s.read_as_vararg = false;
            ctx_.fn.locals.push_back(&s);
            fresh.push_back(&s);
        }
        // Added after the externs, so the one map translates both locals and body-level external
        // declarations.
        for (const auto& [id, pos] : def->by_id) map[id] = fresh[pos]->id;
        // The arguments, each assigned to its parameter's copy.
        for (std::size_t i = 0; i < args.size(); ++i) {
            Symbol& p = *fresh[def->params[i]];
            std::uint16_t ptype = static_cast<std::uint16_t>(p.rec.stype);
            TreePtr v = copy_tree(*args[i]);
            while (v->node.op == ACONV && v->left) {
                // An argument conversion at the top is rebuilt as an ordinary conversion to the
                // same type, since the value is now assigned and not passed. It is kept and not
                // dropped because it can change the value before the parameter's own conversion.
                std::uint16_t at = v->node.type;
                TreePtr inner = std::move(v->left);
                free_tree(std::move(v));
                v = make_node(is_pointer(at) ? PCONV : SCONV, at, std::move(inner));
            }
            v = convert(simplify(std::move(v)), ptype);
            TreePtr asg = simplify(make_node(ASG, ptype, make_name(p, ptype), std::move(v)));
            // Argument assignments keep the caller's depth: calls nested in arguments, as in
            // f(f(1)), are not recursion and do not use up the limit.
            made.push_back({make_stmt(std::move(asg), line, rline), w.depth});
        }
        // The result.
        Symbol* result = nullptr;
        std::uint16_t rtype = call.node.type;
        if (value) result = &new_temp(ctx_, 'S', rtype, 0);
        int exit = ++ctx_.fn.next_label;
        // Each expansion gets its own label numbers, otherwise two expansions of one function
        // would define the same label twice. All are assigned before the copying starts, so
        // forward branches find theirs.
        std::map<std::uint32_t, int> labels;
        for (const Stmt& s : def->body)
            if (s.tree->node.op == LABELDEF) labels[s.tree->node.value] = ++ctx_.fn.next_label;
        for (const Stmt& s : def->body) {
            Stmt c;
            c.tree = copy_tree(*s.tree);
            c.line = s.line;
            c.rline = s.rline;
            c.text = s.text;
            c.kind = s.kind;
            for_each_node(c.tree.get(), [&](Tree& t) {
                Node& n = t.node;
                if (n.op == LABELREF || n.op == LABELDEF) {
                    auto it = labels.find(n.value);
                    if (it == labels.end()) procint_error(n.value);
                    n.value = static_cast<std::uint32_t>(it->second);
                } else if (names_symbol(n.op) && n.value != 0 && n.value <= ctx_.symbols.size()) {
                    // For operators other than NAME, an index of kNoRef means that the value is no
                    // symbol id, so it must not be translated.
                    if (n.op != NAME && n.index == kNoRef) return;
                    auto it = map.find(n.value);
                    if (it != map.end()) {
                        n.value = it->second;
                        // The copy may have lost the const of the original, so the qualifiers kept
                        // in the node are worked out again from the new symbol.
                        if (n.op == NAME) {
                            const Symbol& s2 = ctx_.symbols[it->second - 1];
                            n.qual = node_qualifier(s2.rec.stype, s2.rec.squal);
                        }
                    } else if (ctx_.symbols[n.value - 1].level != 0 && n.value != def->symbol_id) {
                        // Without a mapping only a file-level symbol or the function itself may be
                        // named. A block-level id would refer to a local of the callee that means
                        // nothing in the caller, so the run stops.
                        procint_error(n.value);
                    }
                }
            });
            std::uint8_t op = c.tree->node.op;
            // A return becomes an assignment to the result temporary, in the type of the call,
            // followed by a branch to the exit label. When the result is unused, only the side
            // effects of the returned expression are kept.
            if (op == RETURN) {
                TreePtr v = std::move(c.tree->right);
                free_tree(std::move(c.tree));
                if (value && v) {
                    TreePtr asg = make_node(ASG, rtype, make_name(*result, rtype), convert(std::move(v), rtype));
                    made.push_back({make_stmt(simplify(std::move(asg)), c.line, c.rline), w.depth + 1});
                } else if (v) {
                    TreePtr e = keep_side_effects(std::move(v));
                    if (e) made.push_back({make_stmt(std::move(e), c.line, c.rline), w.depth + 1});
                }
                made.push_back({make_stmt(make_node(BRANCH, T_INT, make_labelref(exit)), c.line, c.rline),
                                w.depth + 1});
                continue;
            }
            if (op == URETURN) {
                free_tree(std::move(c.tree));
                made.push_back({make_stmt(make_node(BRANCH, T_INT, make_labelref(exit)), c.line, c.rline),
                                w.depth + 1});
                continue;
            }
            made.push_back({std::move(c), w.depth + 1});
        }
        // The target of all the returns, placed after the body, so the calling statement resumes
        // from here.
        auto def_exit = make_node(LABELDEF, 0);
        def_exit->node.value = static_cast<std::uint32_t>(exit);
        made.push_back({make_stmt(std::move(def_exit), line, rline), w.depth});
        // The call itself gives way to its result.
        // Nothing is left of a statement that was the call alone.
        TreePtr old = std::move(slot);
        // A void call inside a larger expression, for instance left of a comma operator, still
        // needs an operand in its place and gets the constant 0. For a call that was the whole
        // statement the slot stays null, which tells run() to drop the statement.
        if (value) slot = make_name(*result, rtype);
        else if (!whole) slot = make_icon(T_INT, 0);
        // The argument pointers in args point into this tree, so it can be freed only after the
        // arguments have been copied.
        free_tree(std::move(old));
        return made;
    }
};

InlineState& state(Context& ctx) {
    if (!ctx.inline_state) ctx.inline_state = std::make_shared<InlineState>();
    return *ctx.inline_state;
}

// Opens a segment and directs the following records into it. Segments are held by pointer because
// ctx.hold keeps the address of one's record list while the vector of segments grows.
Segment& new_segment(Context& ctx, bool held) {
    InlineState& st = state(ctx);
    st.segments.push_back(std::make_unique<Segment>());
    Segment& seg = *st.segments.back();
    if (held) seg.held = std::make_unique<HeldFunction>();
    ctx.hold = &seg.records;
    return seg;
}

}  // namespace

bool check_integrable(Context& ctx, bool mark) {
    Symbol& f = *ctx.fn.symbol;
    FunctionRecord& rec = ctx.functions.find_or_make(record_name(f));
    std::uint32_t t = f.rec.stype;
    std::uint32_t r = (t & kBasicMask) | ((t >> 2) & ~kBasicMask);
    bool fail = !(r == T_VOID || is_pointer(r) || arithmetic_basic(r));
    std::map<std::uint32_t, std::uint32_t> externs;
    if (!fail) fail = locals_fail(ctx, mark, externs);
    if (!fail) {
        rec.inline_body = make_definition(ctx, externs);
        rec.flags |= FUN_is_inlined;
        if (ctx.opt.debug >= 3) {
            std::string text = "\nINTEGRABLE DEFINITION FOR FUNCTION " + record_name(f) + "()\n\n";
            for (const Symbol& l : rec.inline_body->locals)
                text += "         LOCAL SYMBOL (LEVEL " + std::to_string(l.level) + "):  " + l.rec.name + "\n";
            ctx.debug(text);
            dump_stmts(ctx, rec.inline_body->body);
        }
        return true;
    }
    // The mark stays on the function record, but a message appears only for functions declared
    // inline: worded as an error for static inline, as a warning otherwise. Neither ends the run
    // here; the caller just gets false.
    rec.flags |= FUN_cannot_inline;
    if (f.rec.scqual & SCQ_inline) {
        std::string text = (f.rec.scqual & SCQ_static_inline) ? "\n>>> ERROR!" : "\n>>> Warning:";
        text += " Function " + record_name(f) + "() cannot be inlined.\n\n";
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        ctx.debug("\n\t!!! " + record_name(f) + " is not integrable.\n");
    }
    return false;
}

void check_integrable(Context& ctx) {
    Symbol& f = *ctx.fn.symbol;
    std::uint32_t t = f.rec.stype;
    std::uint32_t r = (t & kBasicMask) | ((t >> 2) & ~kBasicMask);
    std::map<std::uint32_t, std::uint32_t> externs;
    // The result type is tested first and the locals only if it passes. The externs collected on
    // the way are thrown away, since no definition is built.
    bool fail = !(r == T_VOID || is_pointer(r) || arithmetic_basic(r)) || locals_fail(ctx, false, externs);
    if (fail) ctx.functions.find_or_make(record_name(f)).flags |= FUN_cannot_inline;
}

bool make_integrable_definition(Context& ctx) { return check_integrable(ctx, true); }

void integrate_calls(Context& ctx) {
    Integrator(ctx).run();
}

// Opens a held segment so that the symbol record written next becomes its first record. left_out
// is kept as the replacement in case the body is omitted. Nothing is held at level 3, in pass 1,
// or for symbols that are not file-level functions.
void begin_symbol_output(Context& ctx, const Symbol& s, Bytes left_out) {
    if (s.level != 0 || ctx.level != 0 || !is_function_symbol(s) || ctx.opt.level >= 3 || ctx.pass == 1)
        return;
    Segment& seg = new_segment(ctx, true);
    seg.held->left_out = std::move(left_out);
}

void begin_function_output(Context& ctx, bool is_static_inline) {
    InlineState* st = ctx.inline_state.get();
    Segment* last = st && !st->segments.empty() ? st->segments.back().get() : nullptr;
    // The last segment was opened for a symbol record and no function has started in it yet; a
    // static inline function starting now takes it over.
    bool waiting = last && last->held && !last->held->begun;
    if (!is_static_inline) {
        // A held segment that no body of its own follows keeps its records.
        if (waiting) last->held.reset();
        return;
    }
    // Without a waiting segment a new one is opened, so the function's records can be left out or
    // written independently of what came before.
    if (!waiting) last = &new_segment(ctx, true);
    last->held->begun = true;
}

bool prepare_function(Context& ctx) {
    Symbol& f = *ctx.fn.symbol;
    // The check runs for every function declared inline, since it also builds the definition; only
    // static inline functions can go on to be held back.
    bool ok = declared_inline(ctx, f) && check_integrable(ctx, true);
    if (!static_inline(f) || !ctx.inline_state) return true;
    InlineState& st = state(ctx);
    Segment& seg = *st.segments.back();
    if (!seg.held) return true;
    std::string name = record_name(f);
    // A function that cannot be integrated needs a real body for its calls, and one already named
    // in written output must exist, so neither can wait.
    if (!ok || st.needed.count(name)) {
        // Compiled here and now; its records stay.
        seg.held->compiled = true;
        if (FunctionRecord* r = ctx.functions.find(name)) r->flags &= ~FUN_is_suppressed;
        return true;
    }
    // The function moves out of the context whole, together with its body index, so that
    // finish_output can put both back and compile it as if it had just been read.
    seg.held->fn = std::move(ctx.fn);
    seg.held->body_index = ctx.body_index;
    seg.held->name = name;
    seg.held->deferred = true;
    ctx.fn = Function{};
    // What follows must go elsewhere: the held segment may be left out, or may later receive this
    // function's own compiled records.
    new_segment(ctx, false);
    return false;
}

void note_written_name(Context& ctx, const Symbol& s) {
    // By name: a declaration before the definition is a symbol of its own,
    // and so is a declaration of the function inside a block.
    if (!is_function_symbol(s)) return;
    // Inside a block only external and static declarations stand for a real function; other
    // symbols of function type are ignored.
    if (s.level != 0) {
        std::uint8_t c = s.rec.storage_class;
        if (c != C_EXT && c != C_EXTREF && c != C_STAT && c != C_USTATIC) return;
    }
    state(ctx).needed.insert(record_name(s));
}

void finish_output(Context& ctx) {
    if (!ctx.inline_state) return;
    InlineState& st = *ctx.inline_state;
    // Repeats until nothing changes, because compiling one held function can write the name of
    // another. If a is needed and its output calls b, which stands earlier in the list, b is
    // picked up in the next round. The compiled flag keeps a function from being compiled twice.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto& seg : st.segments) {
            HeldFunction* h = seg->held.get();
            if (!h || !h->deferred || h->compiled || !st.needed.count(h->name)) continue;
            h->compiled = true;
            changed = true;
            if (FunctionRecord* r = ctx.functions.find(h->name)) r->flags &= ~FUN_is_suppressed;
            ctx.fn = std::move(h->fn);
            ctx.body_index = h->body_index;
            // The records go into the function's own segment, so they come out at its place in the
            // source order although it is compiled last.
            ctx.hold = &seg->records;
            compile_function(ctx);
            ctx.fn = Function{};
        }
    }
    // Cleared before the segments are written out, so that records are no longer collected in one
    // of them.
    ctx.hold = nullptr;
    for (auto& seg : st.segments) {
        const HeldFunction* h = seg->held.get();
        // Only a function that was deferred and not needed by the end is omitted. Other held
        // segments, compiled at once or in the loop above, are written in full.
        if (h && h->deferred && !h->compiled) {
            // Left out: only its symbol record, when it opened the segment.
            if (!h->left_out.empty()) put_record(ctx, h->left_out);
            continue;
        }
        for (const Bytes& b : seg->records) put_record(ctx, b);
    }
    st.segments.clear();
}

}  // namespace kv::refine
