// Compound assignments (+=, -=, *=, /=, %=, <<=, >>=, &=, |=, ^=), ++ and
// -- of long and unsigned long destinations. A destination without side
// effects (a variable, a word through a pointer expression, a member) is
// read twice; any other has its address evaluated once into an auxiliary
// register (assign16.cpp). So `a op= b` is generated as `a = a op b` through the
// 32-bit operators (&=, |=, ^= of a variable build the result in the
// variable itself); the value of the whole is the stored value in ACC, and
// for a postfix ++ or -- whose value is used the step is taken back from it.
#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/long_ops.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

bool long_opasg_node(EmitContext& ctx, GenNode* n) {
    int bop = compound_binary_op(n->op);
    GenNode* d = n->left;
    GenNode* s = n->right;
    if (bop == 0 || !d || !is_long_type(d->type)) return false;
    GenNode* read = s ? copy_lvalue(ctx, d) : nullptr;
    long post_step = 0;
    if (s && !read) {
        // A destination with a side effect (*q++, a[i++]): the address once
        // in an auxiliary register, which serves the read and the store.
        d->parent = n;
        read = address_once_for(ctx, d, &post_step);
    }
    const int post_ar = read ? read->ar : -1;
    if (!read || (d->op == NAME && !d->symbol)) {
        compiler_error(ctx, strf("unexpected op %s in long_opasg", std::string(operator_name(n->op)).c_str()));
        return true;
    }
    if (d->op == NAME && (bop == ANDB || bop == ORB || bop == XORB)) {
        n_long_bitasg(ctx, n);
        return true;
    }
    bool postfix = n->op == PLUSPLUS || n->op == MINMIN;
    bool used = n->parent && n->parent->op != PCOMMA;
    long step = s->op == ICON ? s->value : 0;
    GenNode* value = new_node(ctx, bop, read, s, d->type);
    read->parent = value;
    s->parent = value;
    value->parent = n;
    d->parent = n;
    n->op = ASG;
    n->op_class = operator_row(ASG).op_class;
    n->right = value;
    n_long_asg(ctx, n);
    step_after_store(ctx, post_ar, post_step);
    if (postfix && used && n->op == op::ACCL) {
        // The value before the step.
        add_constant(ctx, static_cast<std::int32_t>(bop == PLUS ? -step : step), true);
        ctx.regs[kAccRow].contents.clear();
    }
    return true;
}

}  // namespace kv::codegen
