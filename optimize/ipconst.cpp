#include "optimize/ipconst.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "optimize/callscan.hpp"
#include "optimize/fold.hpp"
#include "optimize/ops.hpp"
#include "optimize/printer.hpp"
#include "optimize/temps.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

// One parameter of a function whose call sites are all known: the value
// every site passes (level 1), none known yet (2) or varying (0).
struct IpcpParam {
    Symbol* symbol = nullptr;  // the parameter as read in the first pass
    int number = 0;            // from 0, in parameter order
    bool tracked = false;
    int level = 2;
    std::shared_ptr<Tree> value;
};

// One argument of one call site of a function named in the file.
struct IpcpArg {
    FunctionRecord* caller = nullptr;
    FunctionRecord* callee = nullptr;
    int number = 0;
    // The argument with every local that stands for a caller's parameter
    // replaced by a NAME of that parameter; null when it is not invariant.
    std::shared_ptr<Tree> source;
};

struct IpcpState {
    std::map<const FunctionRecord*, std::vector<IpcpParam>> params;
    std::vector<IpcpArg> args;
    // Second pass: the parameters of the function being read, in order.
    int next_parameter = 0;
    int parameter_seen = 0;
};

namespace {

std::string without_underscore(const std::string& s) {
    return !s.empty() && s[0] == '_' ? s.substr(1) : s;
}

bool pointer_type(std::uint32_t t) { return t >= 16 && (t >> 4 & 3) == D_PTR; }
bool arithmetic_basic(std::uint32_t t) { return t < 16 && t != T_VOID && t != T_STRUCT && t != T_UNION; }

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

// The copy-in assignments of parameters into their body-level locals: a
// PCOMMA chain of them or one of them.
void copy_ins(const Tree* t, std::vector<const Tree*>& out) {
    if (!t) return;
    if (t->node.op == PCOMMA) {
        copy_ins(t->left.get(), out);
        copy_ins(t->right.get(), out);
    } else if (t->node.op == ASG) {
        out.push_back(t);
    }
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

struct Collector {
    Context& ctx;
    FunctionRecord& f;
    // Body-level locals that stand for one of f's tracked parameters.
    std::map<const Symbol*, Symbol*> stands_for;

    // A copy of the argument when it is invariant: constants, conversions,
    // sums, addresses of file-level variables and locals standing for
    // parameters; null otherwise.
    std::shared_ptr<Tree> invariant(const Tree* arg) {
        if (!arg) return nullptr;
        std::vector<const Tree*> stack{arg};
        while (!stack.empty()) {
            const Tree* t = stack.back();
            stack.pop_back();
            if (!t) continue;
            switch (t->node.op) {
                case ICON: case FCON: case SCONV: case PCONV: case ACONV:
                case PLUS: case MINUS: case MULT: case UMINUS:
                case ANDB: case ORB: case XORB:
                    break;
                case UAND: {
                    const Symbol* s = symbol_of(ctx, t->left.get());
                    if (!s || s->level != 0) return nullptr;
                    if (node_qualifier(s->rec.stype, s->rec.squal) & Q_VOLATILE) return nullptr;
                    continue;  // the address only: the variable is not read
                }
                case NAME: {
                    const Symbol* s = symbol_of(ctx, t);
                    if (!s || !stands_for.count(s)) return nullptr;
                    continue;
                }
                default:
                    return nullptr;
            }
            stack.push_back(t->left.get());
            stack.push_back(t->right.get());
        }
        std::shared_ptr<Tree> copy(copy_tree(*arg).release());
        // Locals standing for parameters become the parameters; ACONV its conversion.
        std::vector<Tree*> walk{copy.get()};
        while (!walk.empty()) {
            Tree* t = walk.back();
            walk.pop_back();
            if (!t) continue;
            if (t->node.op == ACONV) t->node.op = pointer_type(t->node.type) ? PCONV : SCONV;
            if (t->node.op == NAME) {
                const Symbol* s = symbol_of(ctx, t);
                if (s && stands_for.count(s)) t->node.value = stands_for[s]->id;
                continue;
            }
            walk.push_back(t->left.get());
            walk.push_back(t->right.get());
        }
        return copy;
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

}  // namespace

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
    Collector c{ctx, f, {}};
    constexpr std::uint32_t closed =
        FUN_is_SYSTEM | FUN_is_cg_root | FUN_cannot_beta | FUN_is_anonymous | FUN_is_suppressed;
    std::vector<IpcpParam> cells;
    bool any_tracked = false;
    if (!(f.flags & closed) && !parameters.empty() && !st.params.count(&f)) {
        for (std::size_t k = 0; k < parameters.size(); ++k) {
            Symbol* p = parameters[k];
            IpcpParam cell;
            cell.symbol = p;
            cell.number = static_cast<int>(k);
            bool fits = p->rec.storage_class == C_REGPARM && !p->read_as_vararg &&
                        !(node_qualifier(p->rec.stype, p->rec.squal) & Q_VOLATILE) &&
                        (pointer_type(p->rec.stype) || arithmetic_basic(p->rec.stype));
            Symbol* local = fits ? only_copied(ctx, g, *p) : nullptr;
            if (local) {
                cell.tracked = true;
                any_tracked = true;
                c.stands_for[local] = p;
            } else {
                cell.level = 0;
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
                bool any = false;
                std::vector<IpcpArg> site;
                for (std::size_t k = list.size(); k-- > 0;) {
                    IpcpArg a;
                    a.caller = &f;
                    a.callee = callee;
                    a.number = static_cast<int>(k);
                    a.source = c.invariant(list[k]);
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
                if (p.tracked && !fact.varying && fact.value) {
                    p.level = 1;
                    p.value = share(copy_tree(*fact.value));
                } else {
                    p.level = 0;
                    p.value.reset();
                }
            }
        }
        return;
    }
    ctx.debug("\n\n\t\t\t---------- ENTERING 'analyze_cg_for_ipcp' ---------\n");
    for (const IpcpArg& a : st.args) {
        if (!(a.callee->flags & FUN_is_defined)) a.callee->flags |= FUN_cannot_beta;
        if (a.callee->flags & FUN_cannot_beta) continue;
        auto it = st.params.find(a.callee);
        if (it == st.params.end() || a.number >= static_cast<int>(it->second.size()))
            a.callee->flags |= FUN_cannot_beta;
    }
    for (auto& [f, cells] : st.params)
        if (f->flags & FUN_cannot_beta)
            for (IpcpParam& p : cells) {
                p.level = 0;
                p.value.reset();
            }
    auto param_of = [&st](const FunctionRecord* f, const Symbol* s) -> IpcpParam* {
        auto it = st.params.find(f);
        if (it == st.params.end()) return nullptr;
        for (IpcpParam& p : it->second)
            if (p.symbol == s) return &p;
        return nullptr;
    };
    // Values only fall from "none yet" to one value to varying, so sweeps
    // over every argument end once a sweep changes nothing.
    for (bool changed = true; changed;) {
        changed = false;
        for (const IpcpArg& a : st.args) {
            if (a.callee->flags & FUN_cannot_beta) continue;
            IpcpParam& p = st.params[a.callee][static_cast<std::size_t>(a.number)];
            if (p.level == 0) continue;
            // The argument's value: varying, waiting for a caller's parameter, or known.
            int state_of = a.source ? 1 : 0;
            std::shared_ptr<Tree> value;
            if (state_of == 1) {
                TreePtr v = copy_tree(*a.source);
                std::vector<TreePtr*> walk{&v};
                while (!walk.empty() && state_of == 1) {
                    TreePtr* slot = walk.back();
                    walk.pop_back();
                    Tree* t = slot->get();
                    if (!t) continue;
                    if (t->node.op == NAME) {
                        const Symbol* s = symbol_of(ctx, t);
                        if (!s || s->level != 1) continue;  // a file-level variable under &
                        IpcpParam* q = param_of(a.caller, s);
                        if (!q || q->level == 0 || (a.caller->flags & FUN_cannot_beta)) state_of = 0;
                        else if (q->level == 2) state_of = 2;
                        else *slot = copy_tree(*q->value);
                        continue;
                    }
                    walk.push_back(&t->left);
                    walk.push_back(&t->right);
                }
                if (state_of == 1) value = share(simplify(std::move(v)));
            }
            if (state_of == 2) continue;
            if (state_of == 0) {
                p.level = 0;
                p.value.reset();
                changed = true;
                continue;
            }
            if (p.level == 2) {
                p.level = 1;
                p.value = value;
                changed = true;
            } else if (!same_tree(p.value.get(), value.get()) || p.value->node.type != value->node.type) {
                p.level = 0;
                p.value.reset();
                changed = true;
            }
        }
    }
    for (auto& [f, cells] : st.params)
        for (IpcpParam& p : cells)
            if ((f->flags & FUN_cannot_beta) || p.level != 1) {
                if (p.level != 0 && (f->flags & FUN_cannot_beta)) p.level = 0;
                p.value.reset();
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
                    std::snprintf(buf, sizeof buf, "\tflags=0x%04x\ttree: ", p.level == 1 ? 0xFF0F : 0);
                    ctx.debug("\t\t#" + std::to_string(p.number) + " " + p.symbol->rec.name +
                              "\tlevel=" + std::to_string(p.level) + buf + value_text(ctx, p.value.get()) + "\n");
                }
        }
        if (ctx.nfo && it != st.params.end() && !(f->flags & FUN_cannot_beta)) {
            bool titled = false;
            for (const IpcpParam& p : it->second) {
                if (!p.value) continue;
                if (!titled)
                    std::fputs(("\nFunction " + f->name + "() will be specialized on these parameters:\n").c_str(),
                               ctx.nfo);
                titled = true;
                std::string name = p.symbol->rec.name;
                std::string shown = !name.empty() && name[0] == '.' ? "&" + name.substr(1) : display_name(name, true);
                std::fputs(("\t[" + std::to_string(p.number + 1) + "] " + shown + " == " +
                            value_text(ctx, p.value.get()) + "\n")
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
        it->second[static_cast<std::size_t>(k)].value)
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
            if (p.value) return &it->second;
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
                    b->stmts.insert(b->stmts.begin() + static_cast<std::ptrdiff_t>(i), std::move(kept));
                    ++i;
                } else {
                    free_tree(std::move(v));
                }
            }
            std::vector<TreePtr> before;  // removed arguments with effects
            std::vector<Tree*> stack{b->stmts[i].tree.get()};
            while (!stack.empty()) {
                Tree* t = stack.back();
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
                    for (std::size_t k = 0; k < args.size(); ++k) {
                        if (k < cells->size() && (*cells)[k].value) {
                            const Tree* a = args[k].get();
                            if (a->node.op == ACONV && a->left) a = a->left.get();
                            if (is_pure_value(*a)) free_tree(std::move(args[k]));
                            else before.push_back(std::move(args[k]));
                        } else {
                            kept.push_back(std::move(args[k]));
                        }
                    }
                    TreePtr list;
                    for (TreePtr& a : kept)
                        list = list ? make_node(COMMA, 0, std::move(list), std::move(a)) : std::move(a);
                    if (!list) t->node.op = op == CALL ? UCALL : op == STCALL ? USTCALL : UXCALL;
                    list_slot = std::move(list);
                }
                stack.push_back(t->left.get());
                stack.push_back(t->right.get());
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
        if (!p.value) continue;
        // The parameter of this reading with the same number.
        Symbol* param = nullptr;
        for (auto& [key, s] : ctx.by_key)
            if ((key >> 20) == 1 && static_cast<int>(key & 0xFFFFF) == p.number) param = s;
        if (!param) throw Stop("\n!!! Opt error in beta_convert() !!!\n", true);
        std::string name = param->rec.name;
        std::string shown = !name.empty() && name[0] == '.' ? "&" + name.substr(1) : display_name(name, true);
        std::string value = value_text(ctx, p.value.get());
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
                        *slot = make_node(pointer_type(param->rec.stype) ? PCONV : SCONV, type, copy_tree(*p.value));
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
