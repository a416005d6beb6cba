#include "optimize/ipconst.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "optimize/callscan.hpp"
#include "optimize/fold.hpp"
#include "optimize/ops.hpp"
#include "optimize/printer.hpp"
#include "optimize/rules.hpp"
#include "optimize/temps.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

std::string without_underscore(const std::string& s) {
    return !s.empty() && s[0] == '_' ? s.substr(1) : s;
}

bool pointer_type(std::uint32_t t) { return t >= 16 && (t >> 4 & 3) == D_PTR; }

IpcpState& state(Context& ctx) {
    if (!ctx.ipcp) ctx.ipcp = std::make_shared<IpcpState>();
    return *ctx.ipcp;
}

Symbol* symbol_of(Context& ctx, const Tree* t) {
    if (!t || t->node.op != NAME || t->node.value == 0 || t->node.value > ctx.symbols.size()) return nullptr;
    return &ctx.symbols[t->node.value - 1];
}

const Tree* strip_conversions(const Tree* t) {
    while (t && (t->node.op == SCONV || t->node.op == PCONV)) t = t->left.get();
    return t;
}

bool volatile_symbol(const Symbol& s) { return node_qualifier(s.rec.stype, s.rec.squal) & Q_VOLATILE; }
bool const_symbol(const Symbol& s) {
    std::uint8_t q = node_qualifier(s.rec.stype, s.rec.squal);
    return (q & Q_CONST) && !(q & Q_VOLATILE);
}

// One assignment of a parameter (through conversions) to the body-level
// local of its name: the local.
Symbol* copied_local(Context& ctx, const Tree* t) {
    if (!t || t->node.op != ASG) return nullptr;
    Symbol* local = symbol_of(ctx, t->left.get());
    const Symbol* param = symbol_of(ctx, strip_conversions(t->right.get()));
    if (!local || !param || local->level != 2 || param->level != 1 || local->rec.name != param->rec.name)
        return nullptr;
    return local;
}

// The copy-in of the parameters into their body-level locals: a PCOMMA
// chain of such assignments, or one of them. Its assignments, or none.
std::vector<const Tree*> copy_ins(Context& ctx, const Tree* root) {
    std::vector<const Tree*> out;
    if (!root) return out;
    std::vector<const Tree*> stack{root};
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        if (t && t->node.op == PCOMMA) {
            stack.push_back(t->right.get());
            stack.push_back(t->left.get());
        } else if (copied_local(ctx, t)) {
            out.push_back(t);
        } else {
            return {};
        }
    }
    return out;
}

// The first statement of the function that is not a comment.
const Tree* first_statement(const FlowGraph& g) {
    if (!g.entry) return nullptr;
    for (const Stmt& s : g.entry->stmts) {
        if (s.tree && s.tree->node.op == ASM && s.kind == kComment) continue;
        return s.tree.get();
    }
    return nullptr;
}

// The arguments of a call, left to right (a chain of COMMA nodes down the left).
std::vector<Tree*> argument_list(Tree* args) {
    std::vector<Tree*> list;
    Tree* a = args;
    while (a && a->node.op == COMMA) {
        list.push_back(a->right.get());
        a = a->left.get();
    }
    if (a) list.push_back(a);
    std::reverse(list.begin(), list.end());
    return list;
}

Tree* call_arguments(Tree* call) {
    switch (call->node.op) {
        case CALL: case STCALL: return call->right.get();
        case XCALL: return call->left.get();
        default: return nullptr;
    }
}

// The named function a call calls, or null (a call through a pointer).
FunctionRecord* named_callee(Context& ctx, const Tree& call) {
    std::uint8_t op = call.node.op;
    if (op == XCALL || op == UXCALL) return &ctx.functions.find_or_make(without_underscore(call.node.text));
    if (op != CALL && op != UCALL && op != STCALL && op != USTCALL) return nullptr;
    const Tree* c = call.left.get();
    if (!c || c->node.op != UAND || !c->left) return nullptr;
    Symbol* s = symbol_of(ctx, c->left.get());
    if (!s || !(s->rec.stype >= 16 && (s->rec.stype >> 4 & 3) == D_FCN)) return nullptr;
    return &ctx.functions.find_or_make(without_underscore(s->rec.name));
}

bool pure_argument(const Tree* a) {
    if (a && a->node.op == ACONV) a = a->left.get();
    return a && is_pure_value(*a);
}

struct Collector {
    Context& ctx;
    FunctionRecord& f;
    // Body-level locals that stand for one of f's tracked parameters.
    std::map<const Symbol*, Symbol*> stands_for;

    // A copy of the argument when it is invariant, null otherwise: it
    // computes a value without effects from constants, file-level variables
    // that are not volatile (their addresses or their values), memory read
    // through pointers that are not volatile, and locals that stand for
    // parameters; the address of no local. In the copy the locals are their
    // parameters, an argument conversion a plain one and ARGREF an address.
    std::shared_ptr<Tree> invariant(const Tree* arg) {
        if (!arg) return nullptr;
        std::vector<const Tree*> stack{arg};
        while (!stack.empty()) {
            const Tree* t = stack.back();
            stack.pop_back();
            if (!t) continue;
            switch (t->node.op) {
                case ICON: case FCON: case SCONV: case PCONV: case PMCONV: case PVCONV: case ACONV:
                case PLUS: case MINUS: case MULT: case DIV: case MOD: case UMINUS:
                case ANDB: case ORB: case XORB: case NOTB: case SLL: case SRL: case EXCLAIM:
                case EQ: case NEQ: case LT: case LE: case GT: case GE: case ULT: case ULE: case UGT: case UGE:
                case QUEST: case COLON: case ANDAND: case OROR: case ABS:
                    break;
                case UMULT: case STREF: case STDOT:
                    if (t->node.qual & Q_VOLATILE) return nullptr;
                    break;
                case UAND: case ARGREF: {
                    const Tree* x = t->left.get();
                    while (x && x->node.op == STDOT) x = x->left.get();
                    if (x && x->node.op == NAME) {
                        const Symbol* s = symbol_of(ctx, x);
                        if (!s || s->level != 0 || volatile_symbol(*s)) return nullptr;
                        continue;  // the address only: the variable is not read
                    }
                    break;
                }
                case NAME: {
                    const Symbol* s = symbol_of(ctx, t);
                    if (!s || (t->node.qual & Q_VOLATILE)) return nullptr;
                    if (s->level == 0 && !volatile_symbol(*s)) continue;
                    if (!stands_for.count(s)) return nullptr;
                    continue;
                }
                default:
                    return nullptr;
            }
            stack.push_back(t->left.get());
            stack.push_back(t->right.get());
        }
        TreePtr copy = copy_tree(*arg);
        std::vector<TreePtr*> walk{&copy};
        while (!walk.empty()) {
            TreePtr* slot = walk.back();
            walk.pop_back();
            Tree* t = slot->get();
            if (!t) continue;
            // An argument conversion to the type the value has is none.
            if (t->node.op == ACONV && t->left && t->left->node.type == t->node.type) {
                TreePtr inner = std::move(t->left);
                *slot = std::move(inner);
                walk.push_back(slot);
                continue;
            }
            // The code generator knows no conversion to a character
            // pointer of its own: a word pointer is every pointer here.
            if (t->node.op == ACONV) t->node.op = pointer_type(t->node.type) ? PCONV : SCONV;
            if (t->node.op == ARGREF) t->node.op = UAND;
            if (t->node.op == NAME) {
                const Symbol* s = symbol_of(ctx, t);
                if (s && stands_for.count(s)) t->node.value = stands_for[s]->id;
                continue;
            }
            walk.push_back(&t->left);
            walk.push_back(&t->right);
        }
        return std::shared_ptr<Tree>(simplify(std::move(copy)).release());
    }
};

// Every reference of the symbol `param` in the statements: only as the
// right side (through conversions) of an assignment to a body-level local
// of the same name. Returns that local, or null when it is read or written
// anywhere else or when its local is assigned elsewhere or has its address
// taken.
Symbol* only_copied(Context& ctx, const FlowGraph& g, const Symbol& param) {
    Symbol* local = nullptr;
    int copies = 0;
    for (const Block* b = g.entry; b; b = b->next)
        for (const Stmt& st : b->stmts) {
            std::vector<const Tree*> stack{st.tree.get()};
            while (!stack.empty()) {
                const Tree* t = stack.back();
                stack.pop_back();
                if (!t) continue;
                if (t->node.op == ASG && t->left && t->left->node.op == NAME) {
                    const Tree* r = strip_conversions(t->right.get());
                    Symbol* to = symbol_of(ctx, t->left.get());
                    Symbol* from = symbol_of(ctx, r);
                    if (from == &param && to && to->level == 2 && to->rec.name == param.rec.name) {
                        if (local && local != to) return nullptr;
                        local = to;
                        ++copies;
                        continue;
                    }
                }
                if (t->node.op == NAME && symbol_of(ctx, t) == &param) return nullptr;
                stack.push_back(t->left.get());
                stack.push_back(t->right.get());
            }
        }
    if (copies != 1) return nullptr;
    // The local keeps the parameter's value: never stored to elsewhere, its address never taken.
    for (const Block* b = g.entry; b; b = b->next)
        for (const Stmt& st : b->stmts) {
            std::vector<const Tree*> stack{st.tree.get()};
            while (!stack.empty()) {
                const Tree* t = stack.back();
                stack.pop_back();
                if (!t) continue;
                if (is_assignment(t->node.op) && symbol_of(ctx, t->left.get()) == local) {
                    const Symbol* from = symbol_of(ctx, strip_conversions(t->right.get()));
                    if (t->node.op != ASG || from != &param) return nullptr;
                }
                if ((t->node.op == UAND || t->node.op == ARGREF) && symbol_of(ctx, t->left.get()) == local)
                    return nullptr;
                stack.push_back(t->left.get());
                stack.push_back(t->right.get());
            }
        }
    return local;
}

std::string value_text(Context& ctx, const Tree* v) {
    if (!v) return "(nil)";
    std::string s = tree2infix(*v, [&ctx](const Node& n) { return name_of(ctx, n); });
    if (!s.empty() && s.back() == ';') s.pop_back();
    return s;
}

std::shared_ptr<Tree> share(TreePtr t) { return std::shared_ptr<Tree>(t.release()); }

// Whether a value may read memory that changes: a file-level variable that
// is not const (its address is no read), or anything through a pointer.
bool reads_memory(Context& ctx, const Tree* v) {
    std::vector<const Tree*> stack{v};
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        if (!t) continue;
        std::uint8_t op = t->node.op;
        if (op == UAND) {
            const Tree* x = t->left.get();
            while (x && x->node.op == STDOT) x = x->left.get();
            if (x && x->node.op == NAME) continue;
        }
        if (op == UMULT || op == STREF) return true;
        if (op == NAME) {
            const Symbol* s = symbol_of(ctx, t);
            if (!s || !const_symbol(*s)) return true;
            continue;
        }
        stack.push_back(t->left.get());
        stack.push_back(t->right.get());
    }
    return false;
}

IpcpParam* param_of(IpcpState& st, const FunctionRecord* f, const Symbol* s) {
    auto it = st.params.find(f);
    if (it == st.params.end()) return nullptr;
    for (IpcpParam& p : it->second)
        if (p.symbol == s) return &p;
    return nullptr;
}

void make_varying(ValueSummary& s) {
    s.value.reset();
    s.upper = s.lower = 0;
    s.flags = 0;
    s.level = 0;
}

// The argument's value from its source and the values of the caller's
// parameters it names: known (1), waiting for one of them (2) or varying (0).
void evaluate_argument(Context& ctx, IpcpState& st, IpcpArg& a) {
    if (a.sum.level == 0) return;
    if (!a.source) {
        make_varying(a.sum);
        return;
    }
    bool caller_closed = a.caller->flags & FUN_cannot_beta;
    int level = 1;
    TreePtr v = copy_tree(*a.source);
    std::vector<TreePtr*> walk{&v};
    while (!walk.empty() && level != 0) {
        TreePtr* slot = walk.back();
        walk.pop_back();
        Tree* t = slot->get();
        if (!t) continue;
        if (t->node.op == NAME) {
            const Symbol* s = symbol_of(ctx, t);
            if (!s || s->level != 1) continue;  // a file-level variable
            const IpcpParam* q = param_of(st, a.caller, s);
            if (!q || caller_closed || q->sum.level == 0) level = 0;
            else if (q->sum.level == 2) level = 2;
            else if (!q->sum.value || !(q->sum.flags & kValueClean)) level = 0;  // read again here, it may differ
            else *slot = copy_tree(*q->sum.value);
            continue;
        }
        walk.push_back(&t->left);
        walk.push_back(&t->right);
    }
    if (level == 0) {
        free_tree(std::move(v));
        make_varying(a.sum);
        return;
    }
    if (level == 2) {
        free_tree(std::move(v));
        a.sum.level = 2;
        a.sum.value.reset();
        return;
    }
    v = simplify(std::move(v));
    a.sum.level = 1;
    a.sum.flags |= kValueClean;
    if (reads_memory(ctx, v.get()) || !is_pure_value(*v)) {
        a.sum.flags &= static_cast<std::uint16_t>(~kValueClean);
        // Read on entry instead of at the call, the value must be read
        // with nothing in between: no other argument with an effect, no
        // way back into the callee's first block.
        auto re = st.entry_reentered.find(a.callee);
        if (a.site_has_effects || !is_pure_value(*v) || re == st.entry_reentered.end() || re->second) {
            free_tree(std::move(v));
            make_varying(a.sum);
            return;
        }
    }
    a.sum.known = must_bits(v.get());
    a.sum.mask = may_bits(v.get());
    a.sum.value = share(std::move(v));
}

// The work ring of parameters whose values changed.
struct Ring {
    std::deque<IpcpParam*> cells;
    void put(IpcpParam* p, bool at_end) {
        if (p->on_ring || p->supports.empty()) return;
        p->on_ring = true;
        if (at_end) cells.push_back(p);
        else cells.push_front(p);
    }
    IpcpParam* take() {
        IpcpParam* p = cells.front();
        cells.pop_front();
        p->on_ring = false;
        return p;
    }
};

}  // namespace

ValueSummary summary_of_type(std::uint16_t type) {
    ValueSummary s;
    s.mask = 0xFFFFFFFFu;
    if (pointer_type(type)) {
        s.upper = 32767;
        s.lower = -32768;
        s.flags = 0x00FF;
        s.level = 2;
    } else if (type < 16 && is_integral_type(type)) {
        int bits = type_bits(type);
        std::uint32_t all = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        if (is_unsigned_type(type)) {
            s.upper = static_cast<std::int32_t>(all);
            s.lower = 0;
            s.mask = all;
        } else {
            s.upper = static_cast<std::int32_t>(all >> 1);
            s.lower = -static_cast<std::int32_t>(all >> 1) - 1;
        }
        s.flags = 0xFF0F;
        s.level = 2;
    } else if (type < 16 && is_float_type(type)) {
        s.flags = 0x000E;
        s.level = 2;
    }
    return s;
}

bool meet_argument(IpcpParam& p, const IpcpArg& a) {
    if (p.sum.level == 0 || a.sum.level == 2) return false;
    if (p.sum.level == 1 && a.sum.level == 1) {
        const ValueSummary& x = p.sum;
        const ValueSummary& y = a.sum;
        bool same = x.flags == y.flags && x.upper == y.upper && x.lower == y.lower &&
                    (x.value ? y.value && same_tree(x.value.get(), y.value.get()) : !y.value);
        if (same) {
            p.sum.known |= y.known;
            p.sum.mask &= y.mask;
            return false;
        }
        make_varying(p.sum);
        return true;
    }
    p.sum = a.sum;
    if (a.sum.value) p.sum.value = share(copy_tree(*a.sum.value));
    return true;
}

void collect_ipcp_facts(Context& ctx, const FlowGraph& g) {
    if (!ctx.fn.symbol) return;
    bool facts_of_scan = ctx.opt.switches[6];  // the simpler analysis: the call scan's facts
    IpcpState& st = state(ctx);
    FunctionRecord& f = ctx.functions.find_or_make(without_underscore(ctx.fn.symbol->rec.name));
    // The parameters: level-1 symbols of the function, in order.
    std::vector<Symbol*> parameters;
    for (auto& [key, s] : ctx.by_key)
        if ((key >> 20) == 1 && s->rec.storage_class != C_LABEL && s->rec.storage_class != C_TPDEF)
            parameters.push_back(s);
    // The copy-in must come first: nothing runs before the values arrive.
    std::vector<const Tree*> copies = copy_ins(ctx, first_statement(g));
    bool entry_alone = g.entry && g.entry->preds.empty();
    st.entry_reentered[&f] = !entry_alone;
    Collector c{ctx, f, {}};
    constexpr std::uint32_t closed =
        FUN_is_SYSTEM | FUN_is_cg_root | FUN_cannot_beta | FUN_is_anonymous | FUN_is_suppressed;
    std::vector<IpcpParam> cells;
    bool any_tracked = false;
    if (!(f.flags & closed) && !parameters.empty() && !st.params.count(&f) && !copies.empty()) {
        for (std::size_t k = 0; k < parameters.size(); ++k) {
            Symbol* p = parameters[k];
            IpcpParam cell;
            cell.function = &f;
            cell.symbol = p;
            cell.number = static_cast<int>(k);
            bool fits = p->rec.storage_class == C_REGPARM && !p->read_as_vararg && !volatile_symbol(*p);
            if (fits) cell.sum = summary_of_type(static_cast<std::uint16_t>(p->rec.stype));
            // The parameter is read only by the copy-in, into a local that
            // nothing else stores to.
            Symbol* local = fits && cell.sum.level == 2 ? only_copied(ctx, g, *p) : nullptr;
            if (local && std::none_of(copies.begin(), copies.end(), [&](const Tree* t) {
                    return copied_local(ctx, t) == local;
                }))
                local = nullptr;
            if (local) {
                any_tracked = true;
                if (entry_alone) c.stands_for[local] = p;
            } else {
                cell.sum = ValueSummary{};
            }
            cells.push_back(std::move(cell));
        }
        if (f.arg_count == 255 && !facts_of_scan)
            f.arg_count = static_cast<std::uint8_t>(std::min<std::size_t>(cells.size(), 254));
    }
    if (facts_of_scan) {
        // The call sites' facts are matched with the parameters once every
        // function has been scanned.
        if (any_tracked) st.params[&f] = std::move(cells);
        return;
    }
    if (any_tracked && f.arg_count == cells.size()) st.params[&f] = std::move(cells);
    else f.flags |= FUN_cannot_beta;
    // The call sites.
    for (const Block* b = g.entry; b; b = b->next)
        for (const Stmt& s : b->stmts) {
            std::vector<Tree*> stack{s.tree.get()};
            while (!stack.empty()) {
                Tree* t = stack.back();
                stack.pop_back();
                if (!t) continue;
                stack.push_back(t->left.get());
                stack.push_back(t->right.get());
                if (!is_call_op(t->node.op)) continue;
                FunctionRecord* callee = named_callee(ctx, *t);
                if (!callee) continue;
                std::vector<Tree*> list = argument_list(call_arguments(t));
                if (list.empty()) {
                    callee->flags |= FUN_cannot_beta;
                    continue;
                }
                if (callee->arg_count == 255)
                    callee->arg_count = static_cast<std::uint8_t>(std::min<std::size_t>(list.size(), 254));
                if (callee->arg_count != list.size()) {
                    callee->flags |= FUN_cannot_beta;
                    continue;
                }
                bool effects = std::any_of(list.begin(), list.end(), [](const Tree* a) { return !pure_argument(a); });
                bool any = false;
                std::vector<IpcpArg> site;
                for (std::size_t k = list.size(); k-- > 0;) {
                    IpcpArg a;
                    a.caller = &f;
                    a.callee = callee;
                    a.number = static_cast<int>(k);
                    a.sum = summary_of_type(list[k]->node.type);
                    if (a.sum.level != 0) a.source = c.invariant(list[k]);
                    if (!a.source) make_varying(a.sum);
                    // An effect of another argument may come before this one's reads.
                    a.site_has_effects = effects && !(list.size() == 1);
                    any = any || a.source != nullptr;
                    site.push_back(std::move(a));
                }
                if (!any) callee->flags |= FUN_cannot_beta;
                for (IpcpArg& a : site) st.args.push_back(std::move(a));
            }
        }
}

void analyze_cg_for_ipcp(Context& ctx, const std::vector<FunctionRecord*>& ordered) {
    IpcpState& st = state(ctx);
    if (ctx.opt.switches[6]) {
        // The simpler analysis: the argument every call site passed, when
        // the function's parameters match the facts one for one.
        for (std::size_t k = 1; k < ordered.size(); ++k) {
            FunctionRecord* f = ordered[k];
            auto it = st.params.find(f);
            if ((f->flags & FUN_cannot_beta) || it == st.params.end() ||
                f->arg_facts.size() != it->second.size()) {
                f->flags |= FUN_cannot_beta;
                f->arg_facts.clear();
                if (it != st.params.end()) st.params.erase(it);
                continue;
            }
            for (IpcpParam& p : it->second) {
                const ArgFact& fact = f->arg_facts[static_cast<std::size_t>(p.number)];
                // A value read again on entry: not where the entry can be reached again.
                bool moves = !fact.value || !reads_memory(ctx, fact.value.get()) || !st.entry_reentered[f];
                if (p.sum.level != 0 && !fact.varying && fact.value && moves) {
                    p.sum.level = 1;
                    p.sum.value = share(copy_tree(*fact.value));
                } else {
                    make_varying(p.sum);
                }
            }
        }
        return;
    }
    ctx.debug("\n\n\t\t\t---------- ENTERING 'analyze_cg_for_ipcp' ---------\n");
    // Match each argument with its parameter, meet it in, and let the
    // caller's parameters it names support it.
    for (IpcpArg& a : st.args) {
        if (!(a.callee->flags & FUN_is_defined)) a.callee->flags |= FUN_cannot_beta;
        if (a.callee->flags & FUN_cannot_beta) continue;
        auto it = st.params.find(a.callee);
        if (it == st.params.end() || a.number >= static_cast<int>(it->second.size())) {
            a.callee->flags |= FUN_cannot_beta;
            continue;
        }
        a.param = &it->second[static_cast<std::size_t>(a.number)];
        evaluate_argument(ctx, st, a);
        meet_argument(*a.param, a);
        if (a.param->sum.level == 0 || !a.source) continue;
        std::vector<const Tree*> walk{a.source.get()};
        while (!walk.empty()) {
            const Tree* t = walk.back();
            walk.pop_back();
            if (!t) continue;
            if (t->node.op == NAME) {
                const Symbol* s = symbol_of(ctx, t);
                IpcpParam* q = s && s->level == 1 ? param_of(st, a.caller, s) : nullptr;
                if (q && std::find(q->supports.begin(), q->supports.end(), &a) == q->supports.end())
                    q->supports.push_back(&a);
                continue;
            }
            walk.push_back(t->left.get());
            walk.push_back(t->right.get());
        }
    }
    // Seed the ring with every parameter that has met something.
    Ring ring;
    for (std::size_t k = 1; k < ordered.size(); ++k) {
        auto it = st.params.find(ordered[k]);
        if (it == st.params.end()) continue;
        for (IpcpParam& p : it->second) {
            if (ordered[k]->flags & FUN_cannot_beta) make_varying(p.sum);
            if (p.sum.level != 2) ring.put(&p, true);
        }
    }
    // Pass each change on to the arguments that rest on it.
    while (!ring.cells.empty()) {
        IpcpParam* q = ring.take();
        for (IpcpArg* a : q->supports) {
            if (a->callee->flags & FUN_cannot_beta) continue;
            evaluate_argument(ctx, st, *a);
            if (meet_argument(*a->param, *a)) ring.put(a->param, false);
        }
    }
    for (auto& [f, cells] : st.params)
        for (IpcpParam& p : cells) {
            if (f->flags & FUN_cannot_beta) make_varying(p.sum);
            else if (p.sum.level != 1) p.sum.value.reset();
        }
    // The reports.
    for (std::size_t k = 1; k < ordered.size(); ++k) {
        const FunctionRecord* f = ordered[k];
        auto it = st.params.find(f);
        if (ctx.odb) {
            ctx.debug("\n\tParameters for function " + f->name + "() [IPCP?=" +
                      std::to_string((f->flags & FUN_cannot_beta) ? 0 : 1) + "]\n");
            if (it != st.params.end())
                for (const IpcpParam& p : it->second) {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "\tflags=0x%04x\ttree: ", p.sum.flags);
                    ctx.debug("\t\t#" + std::to_string(p.number) + " " + p.symbol->rec.name +
                              "\tlevel=" + std::to_string(p.sum.level) + buf + value_text(ctx, p.sum.value.get()) +
                              "\n");
                    for (const IpcpArg* a : p.supports)
                        ctx.debug("\t\t\tSupports arg #" + std::to_string(a->number) + " of call to " +
                                  a->callee->name + "(): " + value_text(ctx, a->sum.value.get()) + "\n");
                }
        }
        if (ctx.nfo && it != st.params.end() && !(f->flags & FUN_cannot_beta)) {
            bool titled = false;
            for (const IpcpParam& p : it->second) {
                if (!p.sum.value) continue;
                if (!titled)
                    std::fputs(("\nFunction " + f->name + "() will be specialized on these parameters:\n").c_str(),
                               ctx.nfo);
                titled = true;
                std::string name = p.symbol->rec.name;
                std::string shown = !name.empty() && name[0] == '.' ? "&" + name.substr(1) : display_name(name, true);
                std::fputs(("\t[" + std::to_string(p.number + 1) + "] " + shown + " == " +
                            value_text(ctx, p.sum.value.get()) + "\n")
                               .c_str(),
                           ctx.nfo);
            }
        }
    }
}

bool renumber_parameter(Context& ctx, Symbol& s) {
    if (ctx.pass != 2 || !ctx.fn.symbol || !ctx.ipcp) return true;
    IpcpState& st = *ctx.ipcp;
    FunctionRecord* f = ctx.functions.find(without_underscore(ctx.fn.symbol->rec.name));
    int k = st.parameter_seen++;
    if (k == 0) st.next_parameter = 0;
    auto it = f ? st.params.find(f) : st.params.end();
    if (it != st.params.end() && !(f->flags & FUN_cannot_beta) && k < static_cast<int>(it->second.size()) &&
        it->second[static_cast<std::size_t>(k)].sum.value)
        return false;
    s.index = st.next_parameter++;
    return true;
}

void begin_parameters(Context& ctx) {
    if (ctx.ipcp) ctx.ipcp->parameter_seen = 0;
}

void beta_convert(Context& ctx, FlowGraph& g) {
    if (ctx.pass != 2 || !ctx.fn.symbol) return;
    ctx.debug("\n\n\t\t\t---------- ENTERING 'beta_convert' ------------\n");
    IpcpState& st = state(ctx);
    FunctionRecord* f = ctx.functions.find(without_underscore(ctx.fn.symbol->rec.name));
    if (!f) return;
    auto values_of = [&st](const FunctionRecord* g) -> const std::vector<IpcpParam>* {
        if (g->flags & FUN_cannot_beta) return nullptr;
        auto it = st.params.find(g);
        if (it == st.params.end()) return nullptr;
        for (const IpcpParam& p : it->second)
            if (p.sum.value) return &it->second;
        return nullptr;
    };
    // Return values nobody uses dropped; arguments of parameters with values dropped.
    for (Block* b = g.entry; b; b = b->next) {
        for (std::size_t i = 0; i < b->stmts.size(); ++i) {
            Tree* root = b->stmts[i].tree.get();
            if (root && root->node.op == RETURN && root->right && !(f->flags & FUN_value_needed)) {
                ctx.debug("\t*** " + f->name + "()'s return value discarded: " +
                          value_text(ctx, root->right.get()) + "\n");
                if (ctx.nfo)
                    std::fputs(("\t*** " + f->name + "()'s return value is not needed:" +
                                value_text(ctx, root->right.get()) + "\n")
                                   .c_str(),
                               ctx.nfo);
                TreePtr v = std::move(root->right);
                root->node.op = URETURN;
                if (!is_pure_value(*v)) {
                    Stmt kept;
                    kept.tree = std::move(v);
                    kept.line = b->stmts[i].line;
                    kept.rline = b->stmts[i].rline;
                    // The kept value is walked next as a statement of its
                    // own (its calls' arguments are fixed too); the URETURN
                    // behind it has nothing left to walk.
                    b->stmts.insert(b->stmts.begin() + static_cast<std::ptrdiff_t>(i), std::move(kept));
                } else {
                    free_tree(std::move(v));
                }
            }
            // A removed argument with effects is kept as a statement in
            // front when its call is evaluated whenever the statement is and
            // nothing of the statement has to happen before it. Under an
            // operand of &&, || or ?: that may not be evaluated, or behind
            // the left operand of a comma, it stays at its call as
            // (effects, call), which keeps whether and when it happens.
            std::vector<TreePtr> before;
            std::vector<std::pair<Tree*, bool>> stack{{b->stmts[i].tree.get(), false}};
            while (!stack.empty()) {
                auto [t, in_place] = stack.back();
                stack.pop_back();
                if (!t) continue;
                std::uint8_t op = t->node.op;
                FunctionRecord* callee = op == CALL || op == STCALL || op == XCALL ? named_callee(ctx, *t) : nullptr;
                const std::vector<IpcpParam>* cells = callee ? values_of(callee) : nullptr;
                if (cells) {
                    TreePtr& list_slot = op == XCALL ? t->left : t->right;
                    std::vector<TreePtr> args;
                    {
                        std::vector<TreePtr> rev;
                        TreePtr a = std::move(list_slot);
                        while (a && a->node.op == COMMA) {
                            rev.push_back(std::move(a->right));
                            TreePtr next = std::move(a->left);
                            a = std::move(next);
                        }
                        if (a) rev.push_back(std::move(a));
                        for (auto it = rev.rbegin(); it != rev.rend(); ++it) args.push_back(std::move(*it));
                    }
                    if (args.size() < cells->size())
                        throw Stop("\n!!! Opt error 1 in fix_call_sites() !!!\n", true);
                    std::vector<TreePtr> kept;
                    std::vector<TreePtr> effects;
                    for (std::size_t k = 0; k < args.size(); ++k) {
                        if (k < cells->size() && (*cells)[k].sum.value) {
                            const Tree* a = args[k].get();
                            if (a->node.op == ACONV && a->left) a = a->left.get();
                            if (is_pure_value(*a)) free_tree(std::move(args[k]));
                            else effects.push_back(std::move(args[k]));
                        } else {
                            kept.push_back(std::move(args[k]));
                        }
                    }
                    TreePtr list;
                    for (TreePtr& a : kept)
                        list = list ? make_node(COMMA, 0, std::move(list), std::move(a)) : std::move(a);
                    if (!list) t->node.op = op == CALL ? UCALL : op == STCALL ? USTCALL : UXCALL;
                    list_slot = std::move(list);
                    if (!effects.empty() && in_place) {
                        // t becomes (e1, (e2, ... call)): the call moves into
                        // a node of its own at the bottom of the chain.
                        auto call = std::make_unique<Tree>();
                        call->node = t->node;
                        call->left = std::move(t->left);
                        call->right = std::move(t->right);
                        std::uint16_t type = call->node.type;
                        stack.push_back({call->left.get(), true});
                        stack.push_back({call->right.get(), true});
                        for (TreePtr& e : effects) stack.push_back({e.get(), true});
                        TreePtr chain = std::move(call);
                        for (auto e = effects.rbegin(); e != effects.rend(); ++e)
                            chain = make_node(COMMAOP, type, std::move(*e), std::move(chain));
                        t->node = chain->node;
                        t->left = std::move(chain->left);
                        t->right = std::move(chain->right);
                        continue;
                    }
                    // The calls inside a removed argument are fixed in place:
                    // their effects come before the argument's own.
                    for (TreePtr& e : effects) {
                        stack.push_back({e.get(), true});
                        before.push_back(std::move(e));
                    }
                }
                // The first operand of &&, ||, ?: and the comma is evaluated
                // first and always; the others may not be, or come after it.
                bool later = op == ANDAND || op == OROR || op == QUEST || op == COLON || op == COMMAOP;
                stack.push_back({t->left.get(), in_place || op == COLON});
                stack.push_back({t->right.get(), in_place || later});
            }
            for (TreePtr& e : before) {
                Stmt kept;
                kept.tree = std::move(e);
                kept.line = b->stmts[i].line;
                kept.rline = b->stmts[i].rline;
                b->stmts.insert(b->stmts.begin() + static_cast<std::ptrdiff_t>(i), std::move(kept));
                ++i;
            }
        }
    }
    // The function's own parameters with values: assigned on entry.
    auto it = st.params.find(f);
    if (it == st.params.end() || (f->flags & FUN_cannot_beta) || !g.entry) return;
    std::vector<Stmt> notes;
    for (const IpcpParam& p : it->second) {
        if (!p.sum.value) continue;
        // The parameter of this reading with the same number.
        Symbol* param = nullptr;
        for (auto& [key, s] : ctx.by_key)
            if ((key >> 20) == 1 && static_cast<int>(key & 0xFFFFF) == p.number) param = s;
        if (!param) throw Stop("\n!!! Opt error in beta_convert() !!!\n", true);
        std::string name = param->rec.name;
        std::string shown = !name.empty() && name[0] == '.' ? "&" + name.substr(1) : display_name(name, true);
        std::string value = value_text(ctx, p.sum.value.get());
        Stmt note;
        note.tree = make_node(ASM, 0);
        note.kind = kComment;
        note.text = "***\tParameter deleted: " + shown + " == " + value;
        notes.push_back(std::move(note));
        if (ctx.opt.switches[6] && ctx.nfo)
            std::fputs(("Specializing " + f->name + "() for parameter " + std::to_string(p.number + 1) + ":" +
                        shown + " == " + value + "\n")
                           .c_str(),
                       ctx.nfo);
        ctx.debug("\n*** Specializing " + f->name + "() for parameter " + std::to_string(p.number + 1) + ": " +
                  shown + " == " + value + "\n");
        std::uint16_t type = static_cast<std::uint16_t>(param->rec.stype);
        for (Block* b = g.entry; b; b = b->next)
            for (Stmt& s : b->stmts) {
                std::vector<TreePtr*> walk{&s.tree};
                bool touched = false;
                while (!walk.empty()) {
                    TreePtr* slot = walk.back();
                    walk.pop_back();
                    Tree* t = slot->get();
                    if (!t) continue;
                    if (t->node.op == NAME && symbol_of(ctx, t) == param) {
                        *slot = make_node(pointer_type(param->rec.stype) ? PCONV : SCONV, type, copy_tree(*p.sum.value));
                        touched = true;
                        continue;
                    }
                    // The parameter is only ever read: never stored to, its
                    // address never taken (the first pass made sure).
                    bool stores = is_assignment(t->node.op) || t->node.op == UAND || t->node.op == ARGREF;
                    if (stores && symbol_of(ctx, t->left.get()) == param)
                        throw Stop("\n!!! Opt error in beta_convert() !!!\n", true);
                    walk.push_back(&t->left);
                    walk.push_back(&t->right);
                }
                if (touched) s.tree = simplify(std::move(s.tree));
            }
    }
    Block* entry = g.entry;
    entry->stmts.insert(entry->stmts.begin(), std::make_move_iterator(notes.begin()),
                        std::make_move_iterator(notes.end()));
}

}  // namespace kv::refine
