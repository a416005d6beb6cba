// The 16-bit operators that do not end in one plain translation: division
// and remainder through the I$$ routines, the right shift, negation and the
// one's complement. 32-bit and floating forms go on to n_arith16, which
// hands them to their own paths.
//
// Division and remainder: the divisor (right operand) is generated first and
// pushed on the software stack, the dividend is brought into ACC with a
// valid high word, and the routine is called; it pops the divisor and
// leaves the result in ACC, extended (I$$DIV/I$$MOD signed, I$$UDIV/I$$UMOD
// unsigned, both truncating toward zero).
//
// The right shift: the computation type is the left operand's. A constant
// count on a value in ACCL is one BSAR (70) or SFR (a count of 1); any other
// constant count c loads the value shifted left by 15 - c, so that the result
// sits in ACCH. A computed count on 70 goes through T and SATL; on the other
// targets the count is complemented in ACC (its low four bits then are
// 15 - count) and the value is loaded with LACT, the result again in ACCH.
#include <string>

#include "codegen/calls.hpp"
#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

// char, short, int, enum, their unsigned forms and pointers.
// Signed (char, short, int) or enum: the signed routines and SXM on.
bool is_signed_word(std::uint32_t t) {
    if (t > kBasicMask) return false;
    switch (basic_type(t)) {
        case T_SCHAR: case T_CHAR: case T_SHORT: case T_INT: case T_ENUM: return true;
        default: return false;
    }
}

bool in_acc(const GenNode* n) { return n->op == op::ACC || n->op == op::ACCL || n->op == op::ACCH; }

// A leaf becomes an operand read where it is; any other node runs its
// handler.
void prepare(EmitContext& ctx, GenNode* c, GenNode* parent) {
    if (!c) return;
    c->parent = parent;
    if (c->op == NAME) {
        set_op(c, op::VARDATA);
        return;
    }
    if (c->op == ICON) {
        if (!is_signed_word(c->type)) c->value &= 0xFFFF;
        return;
    }
    dispatch(ctx, c);
}

// The node owns the accumulator in the state `op`; what ACC held is gone.
void result_in_acc(EmitContext& ctx, GenNode* n, int op) {
    set_op(n, op);
    n->left = n->right = nullptr;
    n->offset = 0;
    ctx.acc_owner = n;
    ctx.regs[kAccRow].contents.clear();
}

void divmod(EmitContext& ctx, GenNode* n) {
    GenNode* l = n->left;
    GenNode* r = n->right;
    bool is_signed = is_signed_word(n->type);
    const char* routine = n->op == DIV ? (is_signed ? "I$$DIV" : "I$$UDIV") : (is_signed ? "I$$MOD" : "I$$UMOD");
    push_extension_tracking(ctx, true);
    // A value waiting in ACC goes to the stack before the divisor, which the
    // routine pops: the dividend's load would push it above the divisor.
    free_acc(ctx, n);
    // The divisor first, onto the stack; then the dividend into ACCL.
    prepare(ctx, r, n);
    push_value(ctx, r);
    if (r->op != op::STKVAL) {
        pop_extension_tracking(ctx);
        return;  // reported by push_value
    }
    prepare(ctx, l, n);
    CoreMachine m(ctx);
    xlate::Engine engine(m);
    engine.translate_unary(n, xlate::to_accl, 1);
    pop_extension_tracking(ctx);
    if (!n->left || n->left->op != op::ACCL) {
        compiler_error(ctx, strf("unexpected op %s in int_divmod",
                                 std::string(operator_name(n->left ? n->left->op : 0)).c_str()));
        return;
    }
    call_runtime(ctx, routine, false);
    // The routine popped the divisor.
    ctx.fn.push_depth -= 1;
    result_in_acc(ctx, n, op::ACCL);
}

void shift_right(EmitContext& ctx, GenNode* n) {
    const bool v70 = ctx.opt.target == Target::V70;
    push_extension_tracking(ctx, true);
    gen_operands(ctx, n);
    GenNode* l = n->left;
    GenNode* r = n->right;
    if (!l || !r) {
        pop_extension_tracking(ctx);
        traversal_error(ctx, n);
        return;
    }
    bool is_signed = is_signed_word(l->type);
    n->result_type = l->type;
    CoreMachine m(ctx);
    xlate::Engine engine(m);
    if (r->op == ICON) {
        long c = r->value & 0xFFFF;
        if (c > 15) c = 15;  // shifts by 16 or more are undefined in C
        if (l->op == op::ACCL && (v70 || c == 1)) {
            m.set_sxm(is_signed);
            if (v70)
                write_tagged(ctx, strf("\tBSAR\t%ld\n", c));
            else
                write_tagged(ctx, "\tSFR\n");
            if (ctx.labels) ctx.labels->code_written();
            pop_extension_tracking(ctx);
            result_in_acc(ctx, n, op::ACCL);
            return;
        }
        r->value = 15 - c;
        engine.translate_binary(n, xlate::xlate_lact, xlate::G_LACT, true);
        pop_extension_tracking(ctx);
        result_in_acc(ctx, n, op::ACCH);
        return;
    }
    if (v70) {
        engine.translate_binary(n, xlate::xlate_satl, xlate::G_SATL, true);
        pop_extension_tracking(ctx);
        ctx.acc_owner = n;
        ctx.regs[kAccRow].contents.clear();
        return;
    }
    // The value leaves the accumulator for a scratch word the count does
    // not use; the count goes into ACC and is complemented.
    engine.normalize_operand(l);
    if (in_acc(l)) {
        bool to_tmp = r->op == op::TOP || r->op == op::STKVAL;
        add_offset(ctx, l);
        set_arp(ctx, to_tmp ? 0 : 1);
        write_tagged(ctx, l->op == op::ACCH ? "U\tSACH\t* ,1\n" : "U\tSACL\t* \n");
        if (ctx.labels) ctx.labels->code_written();
        if (ctx.acc_owner == l) ctx.acc_owner = nullptr;
        set_op(l, to_tmp ? op::TMP : op::TOP);
    }
    engine.translate_unary(n, xlate::to_acc_any, 2);
    r = n->right;
    if (!r || !in_acc(r)) {
        pop_extension_tracking(ctx);
        compiler_error(ctx, strf("unexpected op %s in shift_right16",
                                 std::string(operator_name(r ? r->op : 0)).c_str()));
        return;
    }
    add_offset(ctx, r);
    if (r->op == op::ACCH) {
        // A count still in the upper half (another shift's result) comes
        // down through the scratch word the value does not hold.
        set_arp(ctx, l->op == op::TOP ? 0 : 1);
        write_tagged(ctx, "U\tSACH\t* ,1\n");
        write_tagged(ctx, "U\tLAC\t* \n");
        if (ctx.labels) ctx.labels->code_written();
    }
    write_tagged(ctx, "\tCMPL\n");
    if (ctx.labels) ctx.labels->code_written();
    set_op(r, op::ACC);
    ctx.acc_owner = r;
    ctx.regs[kAccRow].contents.clear();
    engine.translate_binary(n, xlate::xlate_lact, xlate::G_LACT, true);
    pop_extension_tracking(ctx);
    result_in_acc(ctx, n, op::ACCH);
}

// UMINUS, NOTB and ABS: the operand into the accumulator (ABS wants it
// extended), then NEG, CMPL or ABS. An unsigned value extended with zeros
// is no longer extended after NEG or CMPL, and neither is an unsigned
// result of a signed operand (~(unsigned)(x < y): the upper half after
// CMPL is ones, not the zeros an unsigned value extends with).
void unary(EmitContext& ctx, GenNode* n) {
    GenNode* c = n->left;
    bool abs = n->op == ABS;
    if (abs) push_extension_tracking(ctx, true);
    prepare(ctx, c, n);
    CoreMachine m(ctx);
    xlate::Engine engine(m);
    engine.translate_unary(n, n->op == UMINUS ? xlate::to_acc : abs ? xlate::to_accl : xlate::to_acc_any, 1);
    c = n->left;
    if (!c || !in_acc(c)) {
        compiler_error(ctx, strf("unexpected op %s in n_unary", std::string(operator_name(c ? c->op : 0)).c_str()));
        if (abs) pop_extension_tracking(ctx);
        return;
    }
    add_offset(ctx, c);
    int state = c->op;
    if (state == op::ACCL && (!is_signed_word(c->type) || !is_signed_word(n->type)) && !abs) state = op::ACC;
    write_tagged(ctx, n->op == UMINUS ? "\tNEG\n" : abs ? "\tABS\n" : "\tCMPL\n");
    if (ctx.labels) ctx.labels->code_written();
    if (ctx.acc_owner == c) ctx.acc_owner = nullptr;
    result_in_acc(ctx, n, state);
    if (abs) pop_extension_tracking(ctx);
}

}  // namespace

void n_int16(EmitContext& ctx, GenNode* n) {
    bool unary_op = n->op == UMINUS || n->op == NOTB || n->op == ABS;
    bool word = is_word_type(n->type) && n->left && is_word_type(n->left->type) &&
                (unary_op ? !n->right : n->right && is_word_type(n->right->type));
    if (!word) {
        // 32-bit and floating forms, and malformed nodes.
        n_arith16(ctx, n);
        return;
    }
    switch (n->op) {
        case DIV: case MOD: divmod(ctx, n); return;
        case SRL: shift_right(ctx, n); return;
        case UMINUS: case NOTB: case ABS: unary(ctx, n); return;
        default: traversal_error(ctx, n); return;
    }
}

}  // namespace kv::codegen
