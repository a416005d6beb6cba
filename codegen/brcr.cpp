// BRCR as a register variable (version 70 only): the counter of a counted
// loop that the optimizer placed in register 8. Before a statement every
// use of the variable becomes BRCRNODE; a read loads ACC with LAMM BRCR
// (the translation engine), a store goes through ACC with SAMM BRCR, and
// += or -= by a constant reads, adds and writes the register back. LOOP
// and ENDLOOP over such a counter make a hardware repeat block, which
// runs BRCR + 1 times: the counter holds the count less one.
#include <string>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/operator_table.hpp"
#include "codegen/xlate_tables.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

bool is_brcr_variable(const EmitContext& ctx, const GenNode* n) {
    if (!n || n->op != NAME || !n->symbol || is_32bit_type(n->type) || n->offset != 0) return false;
    if (!ctx.facts->brcr_register_variable) return false;
    const GenSymbol* s = n->symbol;
    bool in_register = s->storage_class == C_REG ||
                       (s->storage_class == C_EXTREF && (s->scqual & SCQ_register) != 0);
    return in_register && s->reg == kBrcr;
}

namespace {

void after_brcr_store(EmitContext& ctx, GenNode* n) {
    write_tagged(ctx, "\tSAMM\tBRCR\n");
    ctx.regs[kBrcr].contents.clear();
    if (ctx.labels) ctx.labels->code_written();
    set_op(n, op::ACCL);
    n->left = n->right = nullptr;
    ctx.acc_owner = n;
}

}  // namespace

// An assignment into BRCR: the value into ACC, then SAMM BRCR. The node
// keeps the value in ACC.
bool n_brcr_asg(EmitContext& ctx, GenNode* n) {
    if (!n->left || !n->right || n->left->op != op::BRCRNODE) return false;
    if (is_32bit_type(n->right->type)) {
        compiler_error(ctx, "unexpected lhs op BRCRNODE in n_asg");
        return true;
    }
    GenNode* v = n->right;
    v->parent = n;
    if (v->op == NAME)
        set_op(v, op::VARDATA);
    else if (v->op != ICON)
        dispatch(ctx, v);
    CoreMachine m(ctx);
    xlate::Engine engine(m);
    engine.translate_unary(n, xlate::to_accl, 2);
    after_brcr_store(ctx, n);
    return true;
}

// BRCR += or -= a constant (and ++ or -- whose old value is not used):
// LAMM BRCR, the constant added to ACC, SAMM BRCR.
bool n_brcr_opasg(EmitContext& ctx, GenNode* n) {
    if (!n->left || n->left->op != op::BRCRNODE) return false;
    GenNode* c = n->right;
    while (c && (c->op == SCONV || c->op == PCONV) && c->left && !is_32bit_type(c->type) &&
           !is_32bit_type(c->left->type))
        c = c->left;
    bool old_value_used = (n->op == PLUSPLUS || n->op == MINMIN) && n->parent && n->parent->op != PCOMMA;
    if ((n->op != PLUSASG && n->op != MINUSASG && n->op != PLUSPLUS && n->op != MINMIN) || !c || c->op != ICON ||
        old_value_used) {
        compiler_error(ctx, "unexpected lhs op BRCRNODE in n_opasg");
        return true;
    }
    long step = c->value & 0xFFFF;
    if (step > 32767) step -= 65536;
    if (n->op == MINMIN || n->op == MINUSASG) step = -step;
    free_acc(ctx, n);
    write_tagged(ctx, "\tLAMM\tBRCR\n");
    ctx.regs[kAccRow].contents.clear();
    if (step != 0) add_constant(ctx, static_cast<std::int32_t>(step), false);
    after_brcr_store(ctx, n);
    return true;
}

}  // namespace kv::codegen
