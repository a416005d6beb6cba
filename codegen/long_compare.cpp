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

enum Step : std::uint8_t {
    kError,      // no operand pair of this kind can be compared
    kDone,       // ACC holds the left operand, P or ACCB the right one
    kSwap,       // the operands change places, the relation is reversed
    kPRight,     // the right operand into P
    kAccLeft,    // the left operand into ACC
    kAccRight,   // the right operand into ACC
    kSpillRight  // the right operand (in ACC) to a frame temporary
};

// Operand classes: 0 ACCL, 1 PREG, 2 ICON, 3 memory, 4 ACCB.
constexpr int kClasses = 5;

// The step for (left class, right class).
constexpr Step kCompareSteps[kClasses][kClasses] = {
    /* ACCL   */ {kError, kDone, kSwap, kPRight, kDone},
    /* PREG   */ {kSwap, kError, kSwap, kSwap, kAccLeft},
    /* ICON   */ {kSpillRight, kAccLeft, kError, kPRight, kAccLeft},
    /* memory */ {kSwap, kAccLeft, kSwap, kPRight, kAccLeft},
    /* ACCB   */ {kSwap, kAccLeft, kAccRight, kAccRight, kError},
};

constexpr int kMaxSteps = 7;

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
    for (int step = 0; step < kMaxSteps && !done; ++step) {
        GenNode* l = n->left;
        GenNode* r = n->right;
        switch (kCompareSteps[operand_class(ctx, l)][operand_class(ctx, r)]) {
            case kError:
                compiler_error(ctx, strf("unexpected combination %s,%s in long_cmp", name_of(l->op).c_str(),
                                         name_of(r->op).c_str()));
                return;
            case kDone:
                done = true;
                break;
            case kSwap:
                std::swap(n->left, n->right);
                relation = swap_condition(relation);
                break;
            case kPRight: load_preg32(ctx, r); break;
            case kAccLeft: load_acc32(ctx, l); break;
            case kAccRight: load_acc32(ctx, r); break;
            case kSpillRight: spill_long(ctx, r); break;
        }
    }
    if (!done) compiler_error(ctx, "too many transitions in long_cmp");
    write_tagged(ctx, n->right->op == op::ACCB ? "\tSBB\n" : "\tSPAC\n");
    if (ctx.labels) ctx.labels->code_written();
    ctx.regs[kAccRow].contents.clear();
    if (ctx.acc_owner == n->left || ctx.acc_owner == n->right) ctx.acc_owner = nullptr;
}

}  // namespace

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
