// Register variables whose value lives in an auxiliary register: locals the
// optimizer placed in a register (class C_REG, the register number in the
// offset field) and the module's global register variable. Before a
// statement every use of such a variable becomes ARX on its register, one
// more use of the register each (an operator that would change the value
// copies the register first); after it the register is reserved again.
// Stores into the variable load the register (the engine's AR destination);
// ++, --, += and -= by a constant step the register itself.
#include <vector>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

}  // namespace

int register_of_variable(const GenNode* n) {
    if (!n || n->op != NAME || !n->symbol || is_32bit_type(n->type)) return -1;
    const GenSymbol* s = n->symbol;
    bool in_register = s->storage_class == C_REG ||
                       (s->storage_class == C_EXTREF && (s->scqual & SCQ_register) != 0);
    if (!in_register || s->reg < 3 || s->reg > 7 || n->offset != 0) return -1;
    return s->reg;
}

void regvars_before_statement(EmitContext& ctx, GenNode* tree) {
    // LOOP and ENDLOOP name their counter's register themselves.
    if (!tree || tree->op == LOOP || tree->op == ENDLOOP) return;
    std::vector<GenNode*> todo{tree};
    while (!todo.empty()) {
        GenNode* n = todo.back();
        todo.pop_back();
        if (n->op == NAME) {
            if (mark_port(n)) continue;
            if (is_brcr_variable(ctx, n)) {
                set_op(n, op::BRCRNODE);
                continue;
            }
            int r = register_of_variable(n);
            if (r < 0) continue;
            set_op(n, op::ARX);
            n->ar = r;
            n->offset = 0;
            ++ctx.regs[static_cast<std::size_t>(r)].uses;
            continue;
        }
        if (n->right) todo.push_back(n->right);
        if (n->left) todo.push_back(n->left);
    }
}

void regvars_after_statement(EmitContext& ctx) {
    for (int r = 3; r <= 7; ++r) {
        ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
        if ((d.flags & kHoldsVariable) && ((d.flags & (kValueInRegister | kGlobalRegister)) != 0)) d.uses = 1;
    }
}

void regvars_find_spare(EmitContext& ctx, const GenNode* tree) {
    ctx.regvars_spare = 0;
    ctx.regvars_lent = 0;
    unsigned spare = 0;
    for (int r = 5; r <= 7; ++r) {
        const ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
        if (!(d.flags & kHoldsVariable) || !(d.flags & kValueInRegister) || (d.flags & kGlobalRegister)) continue;
        if (ctx.live_after[0] >> r & 1u) continue;
        spare |= 1u << r;
    }
    if (!spare || !tree) return;
    // A register whose variable the statement reads or writes is not lent.
    std::vector<const GenNode*> todo{tree};
    while (!todo.empty()) {
        const GenNode* n = todo.back();
        todo.pop_back();
        if ((n->op == NAME && n->symbol && n->symbol->storage_class == C_REG) || n->op == op::ARX) {
            int r = n->op == NAME ? n->symbol->reg : n->ar;
            if (r >= 0 && r < 32) spare &= ~(1u << r);
        }
        if (n->right) todo.push_back(n->right);
        if (n->left) todo.push_back(n->left);
    }
    ctx.regvars_spare = spare;
}

namespace {

bool lendable(const EmitContext& ctx, int r) {
    unsigned bit = 1u << r;
    if (!(ctx.regvars_spare & bit) || (ctx.regvars_lent & bit)) return false;
    const ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
    return d.uses <= 1 && (d.flags & kValueInRegister);
}

}  // namespace

bool regvars_can_lend(const EmitContext& ctx) {
    for (int r = 5; r <= 7; ++r)
        if (lendable(ctx, r)) return true;
    return false;
}

int regvars_lend(EmitContext& ctx) {
    for (int r = 5; r <= 7; ++r) {
        unsigned bit = 1u << r;
        if (!lendable(ctx, r)) continue;
        ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
        // For the rest of the statement an ordinary expression register:
        // spilled before calls, tracked, released when consumed.
        d.flags &= ~(kHoldsVariable | kValueInRegister);
        d.contents.clear();
        d.uses = 0;
        ctx.regvars_lent |= bit;
        return r;
    }
    return -1;
}

void regvars_give_back(EmitContext& ctx) {
    for (int r = 5; r <= 7; ++r) {
        if (!(ctx.regvars_lent >> r & 1u)) continue;
        ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
        d.flags |= kHoldsVariable | kValueInRegister;
        d.uses = 1;
        d.contents.clear();
    }
    ctx.regvars_lent = 0;
    ctx.regvars_spare = 0;
}

bool is_register_variable_node(const EmitContext& ctx, const GenNode* n) {
    if (!n || n->op != op::ARX || n->ar < 3 || n->ar > 7) return false;
    const ArDescriptor& d = ctx.regs[static_cast<std::size_t>(n->ar)];
    return (d.flags & kHoldsVariable) && (d.flags & (kValueInRegister | kGlobalRegister));
}

bool n_regvar_opasg(EmitContext& ctx, GenNode* n) {
    GenNode* d = n->left;
    GenNode* c = n->right;
    if (!is_register_variable_node(ctx, d)) return false;
    if (n->op != PLUSPLUS && n->op != MINMIN && n->op != PLUSASG && n->op != MINUSASG) return false;
    // A conversion of a constant between 16-bit types keeps its bits.
    while (c && (c->op == SCONV || c->op == PCONV) && c->left && !is_32bit_type(c->type) &&
           !is_32bit_type(c->left->type))
        c = c->left;
    if (!c || c->op != ICON) return false;
    long step = c->value & 0xFFFF;
    if (step > 32767) step -= 65536;
    if (n->op == MINMIN || n->op == MINUSASG) step = -step;
    if ((n->op == PLUSPLUS || n->op == MINMIN) && n->parent && n->parent->op != PCOMMA) {
        // The old value is used. Tested by a branch, a step of 1 is the
        // branch's own (BANZ with *+ or *-); otherwise the old value is
        // pushed before the register steps.
        const GenNode* p = n->parent;
        bool test = p->op_class == -7 || p->op_class == -8 || p->op == EXCLAIM;
        set_op(n, op::ARX);
        n->ar = d->ar;
        n->offset = 0;
        n->left = n->right = nullptr;
        if (test && (step == 1 || step == -1)) {
            set_op(n, op::ARINC);
            n->value = step;
            return true;
        }
        ++ctx.regs[static_cast<std::size_t>(n->ar)].uses;  // the push releases one use
        push_value(ctx, n);
        adjust_register(ctx, step, d->ar);
        ctx.regs[static_cast<std::size_t>(d->ar)].contents.clear();
        if (ctx.labels) ctx.labels->code_written();
        return true;
    }
    adjust_register(ctx, step, d->ar);
    ctx.regs[static_cast<std::size_t>(d->ar)].contents.clear();
    if (ctx.labels) ctx.labels->code_written();
    set_op(n, op::ARX);
    n->ar = d->ar;
    n->offset = 0;
    n->left = n->right = nullptr;
    return true;
}

// An assignment into the variable: the value is loaded into its register
// (LARK, LAR, or through the scratch word for a value in ACC or P).
bool n_regvar_asg(EmitContext& ctx, GenNode* n) {
    if (!n->left || !n->right || !is_register_variable_node(ctx, n->left) || is_32bit_type(n->right->type))
        return false;
    gen_operands(ctx, n);
    CoreMachine m(ctx);
    xlate::Engine engine(m);
    engine.translate_binary(n, xlate::xlate_store, xlate::G_STORE, true);
    return true;
}

}  // namespace kv::codegen
