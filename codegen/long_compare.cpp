// Relations and tests of 32-bit values. A relation leaves ACC = left -
// right as 32 bits and becomes its 32-bit relation code; the branch writer
// then tests the overflow flag (signed relations: the flag is cleared by
// "BNV $+2" before the subtraction, and a set flag reverses the sign of
// the difference) or the carry (unsigned relations). EQ and NEQ test ACC
// against 0 as the 16-bit relations do.
//
// The subtraction comes from a small machine over the operands' places:
// ACC := an operand, P := the right one, a spill of the right one to a
// frame temporary or an exchange of the operands, until one operand is in
// ACC and the other in P (SPAC) or in ACCB (SBB). Every reachable pair ends
// within a few steps; seven is the limit.
#include <cstdint>
#include <utility>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/long_ops.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

using S = LongCmpStep;

// The step for (left class, right class): P := right is PRight, ACC := an
// operand AccLeft or AccRight, a spill of the right operand (in ACC) to a
// frame temporary SpillRight.
constexpr LongCmpStep kCompareSteps[kLongCmpClasses][kLongCmpClasses] = {
    //            ACCL           PREG         ICON          memory       ACCB
    /* ACCL   */ {S::Error,      S::Done,     S::Swap,      S::PRight,   S::Done},
    /* PREG   */ {S::Swap,       S::Error,    S::Swap,      S::Swap,     S::AccLeft},
    /* ICON   */ {S::SpillRight, S::AccLeft,  S::Error,     S::PRight,   S::AccLeft},
    /* memory */ {S::Swap,       S::AccLeft,  S::Swap,      S::PRight,   S::AccLeft},
    /* ACCB   */ {S::Swap,       S::AccLeft,  S::AccRight,  S::AccRight, S::Error},
};

std::string name_of(int op) { return std::string(operator_name(op)); }

int operand_class(EmitContext& ctx, const GenNode* x) {
    switch (x->op) {
        case op::ACCL: return 0;
        case op::PREG: return 1;
        case ICON: return 2;
        case op::VARDATA: case op::ARIND: case op::UMULTINC: return 3;
        case op::ACCB: return 4;
        default:
            compiler_error(ctx, strf("unexpected op %s in long_cmp_idx", name_of(x->op).c_str()));
            return 0;
    }
}

// The 32-bit form of a relation after the subtraction.
int wide_relation(int r) {
    switch (r) {
        case LE: return op::LLE;
        case LT: return op::LLT;
        case GE: return op::LGE;
        case GT: return op::LGT;
        case ULE: return op::LULE;
        case ULT: return op::LULT;
        case UGE: return op::LUGE;
        case UGT: return op::LUGT;
        default: return r;  // EQ, NEQ
    }
}

bool is_signed_order(int r) { return r == LE || r == LT || r == GE || r == GT; }

// ACC := left - right; the relation follows the operands when they are
// exchanged.
void long_cmp(EmitContext& ctx, GenNode* n, int& relation) {
    bool done = false;
    for (int step = 0; step < kLongCmpMaxSteps && !done; ++step) {
        GenNode* l = n->left;
        GenNode* r = n->right;
        switch (long_cmp_step(operand_class(ctx, l), operand_class(ctx, r))) {
            case S::Error:
                compiler_error(ctx, strf("unexpected combination %s,%s in long_cmp", name_of(l->op).c_str(),
                                         name_of(r->op).c_str()));
                return;
            case S::Done:
                done = true;
                break;
            case S::Swap:
                std::swap(n->left, n->right);
                relation = swap_condition(relation);
                break;
            case S::PRight: load_preg32(ctx, r); break;
            case S::AccLeft: load_acc32(ctx, l); break;
            case S::AccRight: load_acc32(ctx, r); break;
            case S::SpillRight: spill_long(ctx, r); break;
        }
    }
    if (!done) compiler_error(ctx, "too many transitions in long_cmp");
    write_tagged(ctx, n->right->op == op::ACCB ? "\tSBB\n" : "\tSPAC\n");
    if (ctx.labels) ctx.labels->code_written();
    ctx.regs[kAccRow].contents.clear();
    if (ctx.acc_owner == n->left || ctx.acc_owner == n->right) ctx.acc_owner = nullptr;
}

}  // namespace

LongCmpStep long_cmp_step(int left_class, int right_class) {
    if (left_class < 0 || left_class >= kLongCmpClasses || right_class < 0 || right_class >= kLongCmpClasses)
        return S::Error;
    return kCompareSteps[left_class][right_class];
}

void n_long_compare(EmitContext& ctx, GenNode* n) {
    int relation = n->op;
    push_extension_tracking(ctx, true);
    long_gen_operands(ctx, n);
    GenNode* l = n->left;
    GenNode* r = n->right;
    if (l->op == ICON && r->op == ICON) {
        // Two constants: the relation's value.
        std::int32_t a = static_cast<std::int32_t>(l->value);
        std::int32_t b = static_cast<std::int32_t>(r->value);
        auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
        bool v = false;
        switch (relation) {
            case EQ: v = a == b; break;
            case NEQ: v = a != b; break;
            case LE: v = a <= b; break;
            case LT: v = a < b; break;
            case GE: v = a >= b; break;
            case GT: v = a > b; break;
            case ULE: v = ua <= ub; break;
            case ULT: v = ua < ub; break;
            case UGE: v = ua >= ub; break;
            case UGT: v = ua > ub; break;
            default: break;
        }
        pop_extension_tracking(ctx);
        n->op = ICON;
        n->op_class = operator_row(ICON).op_class;
        n->value = v ? 1 : 0;
        n->type = T_INT;
        n->left = n->right = nullptr;
        return;
    }
    // The overflow flag is cleared before the subtraction of a signed
    // relation.
    if (is_signed_order(relation)) write_tagged(ctx, "A\tBNV\t$+2\n");
    long_cmp(ctx, n, relation);
    pop_extension_tracking(ctx);
    n->op = wide_relation(relation);
    n->op_class = -3;
    n->type = T_INT;
    n->left = n->right = nullptr;
}

void long_test_value(EmitContext& ctx, GenNode* x) {
    push_extension_tracking(ctx, true);
    load_acc32(ctx, x);
    pop_extension_tracking(ctx);
    if (ctx.acc_owner == x) ctx.acc_owner = nullptr;
}

}  // namespace kv::codegen
