// Auxiliary register allocation: expression registers AR3-AR5 (then AR6 and
// AR7), register variables and covering registers in AR6/AR7, the module's
// global register, and the save and set-up lines of the prologue and
// epilogue.
#include <cstdio>
#include <vector>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

void reset_registers(EmitContext& ctx) {
    for (int r = 0; r < 10; ++r) {
        ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
        if (d.flags & kGlobalRegister) continue;
        d = ArDescriptor{};
    }
    for (int r = 0; r <= 2; ++r) ctx.regs[static_cast<std::size_t>(r)].uses = 1;
}

namespace {

// The register of a variable that lives in it is never handed out for an
// expression value while it holds the variable (regvars_lend takes it from
// the variable first).
bool is_free_register(const EmitContext& ctx, int r) {
    const ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
    return d.uses == 0 && (d.flags & (kHoldsVariable | kValueInRegister)) != (kHoldsVariable | kValueInRegister);
}

}  // namespace

int free_expression_registers(const EmitContext& ctx) {
    int n = 0;
    for (int r = 3; r <= 7; ++r)
        if (is_free_register(ctx, r)) ++n;
    return n;
}

bool expression_ar_available(const EmitContext& ctx) {
    for (int r = 3; r <= 7; ++r)
        if (is_free_register(ctx, r)) return true;
    return regvars_can_lend(ctx);
}

// Loading a pointer through the register that addresses it (LAR ARn,* with
// ARP on ARn) leaves the register holding the loaded value, so a chain of
// indirections needs one register however long it is.
int reuse_addressing_ar(EmitContext& ctx, const GenNode* from) {
    if (!from || from->op != op::ARIND || is_32bit_type(from->type) || expression_ar_available(ctx)) return -1;
    int r = from->ar;
    if (r < 3 || r > 7) return -1;
    ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
    if (d.uses != 1 || (d.flags & (kHoldsVariable | kValueInRegister | kGlobalRegister))) return -1;
    if (ctx.labels) ctx.labels->set_suppressed(false);
    ++d.uses;  // the operand's use goes when its text is written
    d.flags |= kUsedInFunction;
    return r;
}

int alloc_ar(EmitContext& ctx, int kind, int preferred) {
    if (ctx.labels) ctx.labels->set_suppressed(false);
    auto take = [&](int r) {
        ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
        d.uses = 1;
        d.flags |= kUsedInFunction;
        return r;
    };
    auto is_free = [&](int r) { return is_free_register(ctx, r); };
    // A register handed out for an expression value is loaded anew: what it
    // was known to hold is forgotten (a caller that reuses a known content
    // asks the tracker instead).
    auto fresh = [&](int r) {
        if (kind == kKindExpression || kind == 64) ctx.regs[static_cast<std::size_t>(r)].contents.clear();
        return take(r);
    };
    if (preferred >= 0 && preferred < 10 && is_free(preferred)) return fresh(preferred);
    if (kind == kKindRegisterVariable) {
        for (int r : {6, 7})
            if (is_free(r)) {
                ctx.regs[static_cast<std::size_t>(r)].flags |= kHoldsVariable;
                return take(r);
            }
        return -1;
    }
    if (kind == kKindExpression || kind == 64) {
        for (auto group : {std::pair{3, 5}, std::pair{6, 7}}) {
            for (int r = group.first; r <= group.second; ++r)
                if (is_free(r) && ctx.regs[static_cast<std::size_t>(r)].contents.empty()) return fresh(r);
            for (int r = group.second; r >= group.first; --r)
                if (is_free(r)) return fresh(r);
        }
        // Last: the register of a variable dead after this statement, or
        // one that a waiting operand gives up.
        if (int r = regvars_lend(ctx); r >= 0) return fresh(r);
        if (spill_waiting_operand(ctx)) return alloc_ar(ctx, kind, -1);
        std::printf("\n>> EXPRESSION TOO COMPLEX : line %ld\n", ctx.current_line);
        if (ctx.opt.trace && ctx.bug) std::fputs("\n>> RAN OUT OF AR REGISTERS\n", ctx.bug);
        return -1;
    }
    if (preferred < 0 || preferred >= 10) return -1;
    return take(preferred);
}

void release_ar(EmitContext& ctx, int r) {
    if (r < 0 || r >= 10) return;
    ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
    if (d.uses > 0) --d.uses;
}

bool all_ars_busy(const EmitContext& ctx) {
    for (int r = 3; r <= 7; ++r)
        if (ctx.regs[static_cast<std::size_t>(r)].uses == 0) return false;
    return true;
}

void assign_register_variable(EmitContext& ctx, GenSymbol* sym) {
    if (is_32bit_type(sym->type)) {
        sym->storage_class = icode::C_AUTO;
        return;
    }
    int r;
    if (sym->storage_class == icode::C_REG) {
        r = static_cast<int>(sym->offset);
        if (r < 0 || r >= 10) {
            sym->storage_class = icode::C_AUTO;
            return;
        }
        ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
        d.flags |= kHoldsVariable | kUsedInFunction | kValueInRegister;
        d.uses = 1;
    } else {
        r = alloc_ar(ctx, kKindRegisterVariable, -1);
        if (r < 0) {
            sym->storage_class = icode::C_AUTO;
            return;
        }
    }
    sym->reg = r;
    ctx.regs[static_cast<std::size_t>(r)].variable = sym;
    if (sym->storage_class != icode::C_REG && sym->storage_class != kParamCopyClass)
        sym->storage_class = kCoveringClass;
}

void global_register_option(EmitContext& ctx, const std::string& text) {
    int r = text == "AR6" ? 6 : text == "AR7" ? 7 : -1;
    if (r < 0) {
        std::printf("Ignored invalid global register option: %s\n", text.c_str());
        return;
    }
    ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
    d.uses = 1;
    d.flags |= kHoldsVariable | kGlobalRegister;
}

void global_register_symbol(EmitContext& ctx, GenSymbol* sym) {
    if (is_32bit_type(sym->type)) return;
    int r = sym->name == "_AR6" ? 6 : sym->name == "_AR7" ? 7 : -1;
    if (r < 0) {
        compiler_error(ctx, strf("Invalid global register name %s\n", sym->name.c_str()));
        return;
    }
    ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
    d.uses = 1;
    d.flags |= kHoldsVariable | kUsedInFunction | kGlobalRegister;
    d.variable = sym;
    sym->reg = r;
}

namespace {

bool is_covering(const EmitContext& ctx, int r) {
    const ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
    return !(d.flags & kGlobalRegister) && (d.flags & kHoldsVariable) && d.variable &&
           (d.variable->storage_class == kCoveringClass ||
            d.variable->storage_class == kParamCopyClass) &&
           !(d.flags & kValueInRegister);
}

bool saved(const EmitContext& ctx, int r) {
    const ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
    return !(d.flags & kGlobalRegister) && (d.flags & kUsedInFunction);
}

}  // namespace

int arp_after_entry(const EmitContext& ctx) {
    int arp = 1;
    for (int r : {6, 7})
        if (is_covering(ctx, r)) arp = r;
    return arp;
}

void regvars_entry(EmitContext& ctx, PostPass& pass) {
    ctx.fn.saved_mask = 0;
    if (!ctx.fn.interrupt && (saved(ctx, 6) || saved(ctx, 7))) {
        pass.post_line("C;\t<save register vars>\n");
        for (int r : {6, 7}) {
            if (!saved(ctx, r)) continue;
            pass.post_line(strf("W%d\tSAR\tAR%d,* \n", r, r));
            pass.post_line("M\tADRK\t1\n");
            ctx.fn.saved_mask |= 1u << r;
        }
    }
    bool any = false;
    for (int r : {6, 7}) {
        if (!is_covering(ctx, r)) continue;
        const GenSymbol* v = ctx.regs[static_cast<std::size_t>(r)].variable;
        if (v->offset < 0)
            pass.post_line(strf("\tLARK\tAR%d,%ld+LF%d\n", r, v->offset, ctx.fn.number));
        else
            pass.post_line(strf("\tLARK\tAR%d,%ld\n", r, v->offset));
        any = true;
    }
    for (int r : {6, 7}) {
        if (!is_covering(ctx, r)) continue;
        pass.post_line(strf("R%c\n", '0' + r));
        pass.post_line("U\tMAR\t*0+\n");
    }
    if (any) pass.post_line("\n");
}

void regvars_exit(EmitContext& ctx) {
    if (ctx.fn.interrupt) return;
    bool s6 = saved(ctx, 6), s7 = saved(ctx, 7);
    if (!s6 && !s7) return;
    write_tagged(ctx, "C;\t<restore register vars>\n");
    write_tagged(ctx, "M\tSBRK\t1\n");
    if (s7) write_tagged(ctx, s6 ? "u7\tLAR\tAR7,*-\n" : "u7\tLAR\tAR7,*\n");
    if (s6) write_tagged(ctx, "u6\tLAR\tAR6,*\n");
}

void copy_shared_ar(EmitContext& ctx, GenNode* node) {
    if (!node || node->op == op::ARIND || node->op == op::UMULTINC) return;
    int old = node->ar;
    if (old < 0 || old >= 10 || ctx.regs[static_cast<std::size_t>(old)].uses < 2) return;
    int r = alloc_ar(ctx, kKindExpression, -1);
    if (r < 0) return;
    set_arp(ctx, 0);
    write_tagged(ctx, strf("W%d\tSAR\tAR%d,*\n", old, old));
    write_tagged(ctx, strf("u%d\tLAR\tAR%d,*\n", r, r));
    ctx.regs[static_cast<std::size_t>(r)].contents = ctx.regs[static_cast<std::size_t>(old)].contents;
    release_ar(ctx, old);
    node->ar = r;
    if (ctx.labels) ctx.labels->code_written();
}

namespace {

bool is_32bit_node(const GenNode* n) { return is_32bit_type(n->type); }

bool holds_ar(const GenNode* n) {
    return n->op == op::ARIND || n->op == op::ARX || n->op == op::ARINC || n->op == op::UMULTINC;
}

// A generated value (in ACC, a frame word, a register, ...): what is left
// below it was consumed in making it, and a register named there may long
// have gone to another operand.
bool generated_value(const GenNode* n) {
    return (n->op >= op::ACC && n->op <= op::PORT) || n->op == op::ARX + op::kSpillStep ||
           n->op == op::ARIND + op::kSpillStep;
}

}  // namespace

// The register of a generated operand (ARX, ARIND) goes to a fresh frame
// temporary with the operand's pending offset; the operand is marked
// spilled until reload_ar.
void spill_node(EmitContext& ctx, GenNode* n, int r) {
    long pending = n->offset;
    alloc_temp(ctx, n, 16);
    n->owned->kept_offset = pending;
    point_ar2(ctx, static_cast<int>(n->owned->offset));
    write_tagged(ctx, strf("W%d\tSAR\tAR%d,* \n", r, r));
    if (ctx.labels) ctx.labels->code_written();
    release_ar(ctx, r);
    if ((n->op == op::ARIND || n->op == op::UMULTINC) && is_32bit_node(n)) release_ar(ctx, r);
    if (n->op == op::UMULTINC) n->op = op::ARIND;
    n->ar = -1;
    n->op += op::kSpillStep;
}

// A post-stepped access whose address is still needed: the stepped pointer
// is written back into its variable and the register stepped back, so that
// it addresses the element again; the node becomes ARIND.
void write_back_keeping(EmitContext& ctx, GenNode* n) {
    GenNode* p = n->left;
    int r = n->ar;
    if (n->op != op::UMULTINC || !p || r < 0) return;
    adjust_register(ctx, n->value, r);
    std::string text = gen_var(ctx, p, false);
    write_tagged(ctx, strf("%s%d\tSAR\tAR%d,%s\n", text == "* " ? "W" : "K", r, r, text.c_str()));
    if (ctx.labels) ctx.labels->code_written();
    forget_stored(ctx, p);
    adjust_register(ctx, -n->value, r);
    ctx.regs[static_cast<std::size_t>(r)].contents.clear();
    release_ar(ctx, r);
    n->left = nullptr;
    n->op = op::ARIND;
    n->op_class = operator_row(n->op).op_class;
}

// Every operand of the statement that a register of AR3-AR5 still holds
// (a generated node waiting for its operator) goes to a frame temporary:
// the callee may use those registers. AR6 and AR7 are kept by every
// function that uses them, and a register variable keeps its register.
// The whole statement is walked (an operand generated first may stand on
// either side of the call), except the call's own subtree.
void spill_ars(EmitContext& ctx, GenNode* tree, const GenNode* stop, int last) {
    std::vector<GenNode*> todo;
    if (tree) todo.push_back(tree);
    while (!todo.empty()) {
        GenNode* n = todo.back();
        todo.pop_back();
        if (n == stop) continue;
        int r = n->ar;
        if (!holds_ar(n)) {
            if (generated_value(n)) continue;
            if (n->right) todo.push_back(n->right);
            if (n->left) todo.push_back(n->left);
            continue;
        }
        if (r < 3 || r > last) continue;
        ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
        if ((d.flags & (kValueInRegister | kHoldsVariable)) || d.uses <= 0) continue;
        if (n->op == op::UMULTINC && n->left) write_back_keeping(ctx, n);
        if (n->op == op::ARINC) continue;
        spill_node(ctx, n, r);
    }
}

namespace {

// The other nodes of the statement that hold register r.
std::vector<GenNode*> register_sharers(const EmitContext& ctx, const GenNode* n, int r) {
    std::vector<GenNode*> found;
    std::vector<GenNode*> todo;
    if (ctx.statement) todo.push_back(ctx.statement);
    while (!todo.empty()) {
        GenNode* x = todo.back();
        todo.pop_back();
        if (x != n && holds_ar(x) && x->ar == r) found.push_back(x);
        if (generated_value(x)) continue;
        if (x->right) todo.push_back(x->right);
        if (x->left) todo.push_back(x->left);
    }
    return found;
}

bool within(const GenNode* x, const GenNode* root) {
    for (; x; x = x->parent)
        if (x == root) return true;
    return false;
}

// A register shared with the destination of an assignment whose value the
// operand helps to compute (the address of `*p op= v`, read and then
// written): the destination is used only by the store, after the operand
// has been read, so it can follow the operand into the frame and back.
bool sharers_follow(const GenNode* n, const std::vector<GenNode*>& sharers) {
    for (const GenNode* x : sharers) {
        bool ok = false;
        for (const GenNode* c = n; c->parent && !ok; c = c->parent) {
            const GenNode* a = c->parent;
            ok = a->op == icode::ASG && a->right == c && within(x, a->left);
        }
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// No expression register is left: an operand that waits for its operator
// while the other operand is generated goes to a frame temporary; its
// operator reloads it. The register must be the operand's alone, or shared
// only with the destination it is stored to. The oldest goes first (it is
// used last). ARP and AR2 are put back where they were, as the caller may
// have chosen them before asking for the register.
bool spill_waiting_operand(EmitContext& ctx) {
    long flow = ctx.labels ? ctx.labels->flow_mark() : 0;
    for (EmitContext::WaitingOperand& w : ctx.waiting) {
        GenNode* n = w.node;
        if (!n || (n->op != op::ARIND && n->op != op::ARX)) continue;
        if (w.flow != flow && !(ctx.labels && ctx.labels->joined_since(w.jumps))) continue;
        int r = n->ar;
        if (r < 3 || r > 7) continue;
        ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
        if (d.flags & (kValueInRegister | kHoldsVariable)) continue;
        // A 32-bit word counts once or twice.
        int uses = d.uses;
        std::vector<GenNode*> sharers = register_sharers(ctx, n, r);
        if (uses < 1) continue;
        if (sharers.empty() ? uses > (n->op == op::ARIND && is_32bit_node(n) ? 2 : 1)
                            : !sharers_follow(n, sharers))
            continue;
        int arp = ctx.tracked.arp;
        int ar2 = ctx.tracked.ar2;
        spill_node(ctx, n, r);
        d.uses = 0;
        n->owned->kept_uses = uses;
        // The destination waits without a register until the operand is back.
        for (GenNode* x : sharers) x->ar = -1;
        n->owned->kept_sharers = std::move(sharers);
        w.spilled = true;
        if (ar2 != 0) point_ar2(ctx, ar2);
        if (arp >= 0) set_arp(ctx, arp);
        return true;
    }
    return false;
}

void spill_while_short(EmitContext& ctx) {
    while (free_expression_registers(ctx) < 2 && spill_waiting_operand(ctx)) {
    }
}

// A comma's left side is generated through generate_statement, whose
// calls see only that side: the registers of the enclosing statement are
// put aside here, at its level, so their temporaries outlive the inner
// statement.
void spill_before_inner_statement(EmitContext& ctx, const GenNode* stop, const GenNode* inner) {
    if (!ctx.statement || !inner) return;
    // The inner statement cannot put aside what waits out here: with fewer
    // than two registers left it goes now.
    spill_while_short(ctx);
    std::vector<const GenNode*> todo{inner};
    while (!todo.empty()) {
        const GenNode* n = todo.back();
        todo.pop_back();
        if (!n) continue;
        switch (n->op) {
            case icode::CALL: case icode::UCALL: case icode::STCALL: case icode::USTCALL: case icode::XCALL:
            case icode::UXCALL:
                spill_ars(ctx, ctx.statement, stop);
                return;
            default: break;
        }
        todo.push_back(n->left);
        todo.push_back(n->right);
    }
}

bool is_spilled(const GenNode* n) {
    return n && (n->op == op::ARX + op::kSpillStep || n->op == op::ARIND + op::kSpillStep) && n->owned;
}

void reload_ar(EmitContext& ctx, GenNode* node) {
    if (!node || !node->owned) return;
    int was = node->op - op::kSpillStep;
    if (was != op::ARX && was != op::ARIND && was != op::ARINC && was != op::UMULTINC) return;
    node->op -= op::kSpillStep;
    int r = alloc_ar(ctx, kKindExpression, -1);
    if (r < 0) return;
    if (node->owned->kept_uses > 0)
        ctx.regs[static_cast<std::size_t>(r)].uses = node->owned->kept_uses;
    else if (node->op == op::ARIND && is_32bit_node(node))
        ++ctx.regs[static_cast<std::size_t>(r)].uses;
    point_ar2(ctx, static_cast<int>(node->owned->offset));
    write_tagged(ctx, strf("u%d\tLAR\tAR%d,* \n", r, r));
    node->offset = node->owned->kept_offset;
    node->symbol = nullptr;
    node->ar = r;
    for (GenNode* x : node->owned->kept_sharers) x->ar = r;
    node->owned.reset();
    ctx.regs[static_cast<std::size_t>(r)].contents.clear();
}

void CoreMachine::reload_spilled(GenNode* n) { reload_ar(ctx_, n); }

// With `#` every table or vector entry the engine reads goes to the trace
// file, followed by the node it translates.
bool CoreMachine::tracing() const { return ctx_.opt.trace && ctx_.bug; }

void CoreMachine::trace(int entry, const GenNode* node) {
    if (!ctx_.bug) return;
    std::fprintf(ctx_.bug, xlate::kTraceFormat, entry);
    trace_tree(ctx_, node);
}

}  // namespace kv::codegen
