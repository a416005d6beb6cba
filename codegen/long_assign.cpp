// Compound assignments (+=, -=, *=, /=, %=, <<=, >>=, &=, |=, ^=), ++ and
// -- of long and unsigned long variables. The destination is read twice, so
// `a op= b` is generated as `a = a op b` through the 32-bit operators; the
// value of the whole is the stored value in ACC, and for a postfix ++ or --
// whose value is used the step is taken back from it.
#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/long_ops.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

int binary_of(int op) {
    switch (op) {
        case PLUSASG: case PLUSPLUS: return PLUS;
        case MINUSASG: case MINMIN: return MINUS;
        case MULTASG: return MULT;
        case DIVASG: return DIV;
        case MODASG: return MOD;
        case ANDBASG: return ANDB;
        case ORBASG: return ORB;
        case XORBASG: return XORB;
        case SLLASG: return SLL;
        case SRLASG: return SRL;
        default: return 0;
    }
}

}  // namespace

bool long_opasg_node(EmitContext& ctx, GenNode* n) {
    int bop = binary_of(n->op);
    GenNode* d = n->left;
    GenNode* s = n->right;
    if (bop == 0 || !d || !is_long_type(d->type)) return false;
    if (!s || d->op != NAME || !d->symbol) {
        compiler_error(ctx, strf("unexpected op %s in long_opasg", std::string(operator_name(n->op)).c_str()));
        return true;
    }
    if (bop == ANDB || bop == ORB || bop == XORB) {
        n_long_bitasg(ctx, n);
        return true;
    }
    bool postfix = n->op == PLUSPLUS || n->op == MINMIN;
    bool used = n->parent && n->parent->op != PCOMMA;
    long step = s->op == ICON ? s->value : 0;
    GenNode* read = new_node(ctx, NAME, nullptr, nullptr, d->type);
    read->symbol = d->symbol;
    read->offset = d->offset;
    read->qual = d->qual;
    GenNode* value = new_node(ctx, bop, read, s, d->type);
    read->parent = value;
    s->parent = value;
    value->parent = n;
    d->parent = n;
    n->op = ASG;
    n->op_class = operator_row(ASG).op_class;
    n->right = value;
    n_long_asg(ctx, n);
    if (postfix && used && n->op == op::ACCL) {
        // The value before the step.
        add_constant(ctx, static_cast<std::int32_t>(bop == PLUS ? -step : step), true);
        ctx.regs[kAccRow].contents.clear();
    }
    return true;
}

}  // namespace kv::codegen
