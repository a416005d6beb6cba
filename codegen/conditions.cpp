// Conditions by label passing: the relational operators, ANDAND, OROR,
// EXCLAIM, CBRANCH and QUEST/COLON of 16-bit operands. A condition's node
// carries a true and a false label (0: fall through); its handler computes
// the value and `gen_test` writes at most one branch. A condition used as a
// value becomes 0 or 1: a comparison in an auxiliary register, ANDAND and
// OROR in the accumulator.
//
// 32-bit and floating operands are reported through the error handler until
// the 32-bit code exists.
#include <cstdint>
#include <utility>
#include <vector>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/float_ops.hpp"
#include "codegen/long_ops.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

// A call inside && , || or ?: may run on one path only. The registers of
// the statement's waiting operands go to the frame before the first test,
// so that every path reaches their reload with them stored there (the call's
// own spill would store them on its path alone).
void spill_before_branches(EmitContext& ctx, GenNode* n) {
    if (!ctx.statement || n == ctx.statement) return;
    std::vector<const GenNode*> todo{n};
    while (!todo.empty()) {
        const GenNode* x = todo.back();
        todo.pop_back();
        if (!x) continue;
        switch (x->op) {
            case CALL: case UCALL: case STCALL: case USTCALL: case XCALL: case UXCALL:
                spill_ars(ctx, ctx.statement, n);
                return;
            default:
                break;
        }
        todo.push_back(x->left);
        todo.push_back(x->right);
    }
    // A waiting operand cannot go to the frame once a test has jumped past
    // that point: with fewer than two registers left for the tests'
    // operands it goes now.
    spill_while_short(ctx);
}

bool is_relation(int op) { return (op >= EQ && op <= UGT) || (op >= op::LLE && op <= op::LUGT); }
bool is_logical(int op) { return op == ANDAND || op == OROR; }

bool is_pointer(std::uint32_t t) { return t > kBasicMask; }

// 32-bit and floating values are not handled here.
bool wide(const GenNode* n) {
    if (!n || is_pointer(n->type)) return false;
    switch (basic_type(n->type)) {
        case T_LONG: case T_ULONG: case T_FLOAT: case T_DOUBLE: case T_LDOUBLE: return true;
        default: return false;
    }
}

// The value can be tested without tracking the accumulator's upper half.
bool is_simple(const EmitContext& ctx, const GenNode* x) {
    for (int guard = 0; x && guard < kMaxDispatchDepth; ++guard) {
        if (x->op == ICON)
            return x->value >= 0 && x->value < 0x8000 && !(ctx.acc_owner && ctx.acc_owner == x);
        if (x->op == NAME || x->op == op::VARDATA) return true;
        if (x->op_class == -9 || x->op == UMULT || x->op == op::UMULTINC) return true;
        if (x->op == ASG && !is_32bit_type(x->type)) {
            x = x->right;
            continue;
        }
        return false;
    }
    return false;
}

void run_condition(EmitContext& ctx, GenNode* x);
void gen_test(EmitContext& ctx, GenNode* x);

// One operand of a condition: tracking by `is_simple`, its handler and the
// branch on its value.
void test_operand(EmitContext& ctx, GenNode* x, int t, int f) {
    x->true_label = t;
    x->false_label = f;
    push_extension_tracking(ctx, !is_simple(ctx, x));
    run_condition(ctx, x);
    gen_test(ctx, x);
    pop_extension_tracking(ctx);
}

// A moved operand: the engine's vector applied to x, under a holder node.
GenNode* bring(EmitContext& ctx, GenNode* x, const xlate::Vector& v) {
    GenNode* holder = new_node(ctx, op::ACCL, x, nullptr, x->type);
    x->parent = holder;
    CoreMachine m(ctx);
    xlate::Engine engine(m);
    engine.translate_unary(holder, v, 1);
    return holder->left;
}

void n_compare(EmitContext& ctx, GenNode* n) {
    int r = n->op;
    GenNode* l = n->left;
    GenNode* rt = n->right;
    if (l && rt && (is_float_type(l->type) || is_float_type(rt->type))) {
        float_compare(ctx, n);
        return;
    }
    if (l && rt && (is_long_type(l->type) || is_long_type(rt->type))) {
        n_long_compare(ctx, n);
        return;
    }
    if (!l || !rt || wide(l) || wide(rt)) {
        traversal_error(ctx, n);
        return;
    }
    bool track = !((r == EQ || r == NEQ) && is_simple(ctx, l) && is_simple(ctx, rt));
    push_extension_tracking(ctx, track);
    gen_operands(ctx, n);
    l = n->left;
    rt = n->right;
    bool uns = r >= ULE || is_pointer(l->type) || is_pointer(rt->type) ||
               ((r == EQ || r == NEQ) && (is_unsigned16(l->type) || is_unsigned16(rt->type)));
    // A constant operand takes the comparison's 16-bit view: 0..65535 when
    // the comparison is unsigned, -32768..32767 otherwise.
    for (GenNode* c : {l, rt}) {
        if (c->op != ICON) continue;
        long v = c->value & 0xFFFF;
        c->value = uns ? v : static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
    }
    if ((ctx.acc_owner && ctx.acc_owner == rt) || l->op == op::ACCB) {
        std::swap(n->left, n->right);
        r = swap_condition(r);
    }
    set_op(n, MINUS);
    n->type = uns ? static_cast<std::uint32_t>(T_UINT) : static_cast<std::uint32_t>(T_INT);
    CoreMachine m(ctx);
    xlate::Engine engine(m);
    engine.translate_binary(n, track ? xlate::xlate_cmpx : xlate::xlate_cmp, xlate::G_ADD, true);
    pop_extension_tracking(ctx);
    if (n->op == op::ARX) {
        // The difference is in a register: through the scratch word into ACC.
        GenNode* v = new_node(ctx, n->op, nullptr, nullptr, n->type);
        v->ar = n->ar;
        v->offset = n->offset;
        v = bring(ctx, v, xlate::to_acc_any);
        (void)v;
    } else if (n->op != op::ACC && n->op != op::ACCL && n->op != op::ACCH) {
        compiler_error(ctx, strf("unexpected op %s in n_compare\n", std::string(operator_name(n->op)).c_str()));
    }
    if (ctx.acc_owner == n) ctx.acc_owner = nullptr;
    n->type = T_INT;
    n->op = r;
    n->op_class = -3;
    n->left = n->right = nullptr;
}

void n_andand(EmitContext& ctx, GenNode* n) {
    int f = n->false_label ? n->false_label : ctx.labels->new_internal_label();
    if (n->left) test_operand(ctx, n->left, 0, f);
    if (n->right) test_operand(ctx, n->right, n->true_label, n->false_label);
    if (!n->false_label) ctx.labels->define_label(f);
}

void n_oror(EmitContext& ctx, GenNode* n) {
    int t = n->true_label ? n->true_label : ctx.labels->new_internal_label();
    if (n->left) test_operand(ctx, n->left, t, 0);
    if (n->right) test_operand(ctx, n->right, n->true_label, n->false_label);
    if (!n->true_label) ctx.labels->define_label(t);
}

void n_exclaim(EmitContext& ctx, GenNode* n) {
    GenNode* x = n->left;
    if (x && is_float_type(x->type)) {
        // F$$ZERO leaves 0 in ACC for +-0.0: tested as EQ.
        x->parent = n;
        float_test_zero(ctx, x);
        ctx.acc_owner = nullptr;
        n->op = EXCLAIM;
        n->op_class = -3;
        n->left = nullptr;
        return;
    }
    if (x && is_long_type(x->type)) {
        // A long is tested whole: ACC = x, 0 or not.
        x->parent = n;
        run_condition(ctx, x);
        if (x->op == ICON) {
            set_op(n, ICON);
            n->value = static_cast<std::int32_t>(x->value) == 0 ? 1 : 0;
        } else {
            long_test_value(ctx, x);
            n->op = EXCLAIM;
            n->op_class = -3;
        }
        n->left = nullptr;
        return;
    }
    if (!x || wide(x)) {
        traversal_error(ctx, n);
        return;
    }
    push_extension_tracking(ctx, !is_simple(ctx, x));
    x->parent = n;
    if (is_relation(x->op) || is_logical(x->op) || x->op == EXCLAIM) {
        // A condition under `!`: its value, then tested against 0.
        x->true_label = ctx.labels->new_internal_label();
        x->false_label = 0;
        run_condition(ctx, x);
        condition_value(ctx, x);
    } else {
        run_condition(ctx, x);
    }
    if (x->op == ICON || x->op == op::VARADDR) {
        set_op(n, ICON);
        n->value = x->op == ICON && x->value == 0 ? 1 : 0;
    } else if (x->op == op::ARINC && (x->value == 1 || x->value == -1)) {
        set_op(n, x->value == 1 ? op::BAZINC : op::BAZDEC);
        n->ar = x->ar;
    } else if (x->op == op::ARX && x->offset == 0) {
        set_op(n, op::BAZNORM);
        n->ar = x->ar;
    } else if (x->op == op::BBZ || x->op == op::BBNZ) {
        set_op(n, x->op == op::BBZ ? op::BBNZ : op::BBZ);
        n->text = x->text;
    } else {
        bool had_acc = ctx.acc_owner == x;
        x = bring(ctx, x, xlate::to_acc_any);
        mask_acc(ctx, x, false);
        if (ctx.labels) ctx.labels->code_written();
        (void)had_acc;
        ctx.acc_owner = nullptr;
        n->op = EXCLAIM;
        n->op_class = -3;
    }
    n->left = nullptr;
    pop_extension_tracking(ctx);
}

int bit_number(long v) {
    unsigned long u = static_cast<unsigned long>(v) & 0xFFFFu;
    if (u == 0 || (u & (u - 1)) != 0) return -1;
    int b = 0;
    while ((u >>= 1) != 0) ++b;
    return b;
}

// A single-bit test of a word in memory (x & 2^b under a test): BIT puts
// the bit into TC and the node becomes the test of that bit.
bool bit_test(EmitContext& ctx, GenNode* x) {
    if (x->op != ANDB || wide(x) || !x->left || !x->right) return false;
    if (x->left->op == ICON && x->right->op != ICON) std::swap(x->left, x->right);
    GenNode* l = x->left;
    int b = x->right->op == ICON ? bit_number(x->right->value) : -1;
    if (b < 0 || l->op != NAME || !l->symbol || wide(l) || l->bit_offset != 0 ||
        (l->size_bits > 0 && l->size_bits < 16))
        return false;
    int cls = l->symbol->storage_class;
    if (cls == C_REG || cls == C_REGPARM) return false;
    set_op(l, op::VARDATA);
    std::string text = gen_var(ctx, l);
    write_tagged(ctx, strf("\tBIT\t%s,%d\n", text.c_str(), 15 - b));
    if (ctx.labels) ctx.labels->code_written();
    set_op(x, op::BBNZ);
    x->op_class = -3;
    x->left = x->right = nullptr;
    return true;
}

// The handler of a node in a test: conditions generate their jumps, a
// variable stays in memory (a register variable in its AR), a constant
// stays a constant.
void run_condition(EmitContext& ctx, GenNode* x) {
    if (bit_test(ctx, x)) return;
    if (x->op == NAME && x->symbol && (x->symbol->storage_class == C_REG ||
                                       x->symbol->storage_class == C_REGPARM) &&
        x->symbol->reg >= 3 && x->symbol->reg <= 7 && !wide(x)) {
        // The test releases the register once: the variable keeps it.
        set_op(x, op::ARX);
        x->ar = x->symbol->reg;
        x->offset = 0;
        ++ctx.regs[static_cast<std::size_t>(x->ar)].uses;
        return;
    }
    switch (x->op) {
        case EQ: case NEQ: case LE: case LT: case GE: case GT:
        case ULE: case ULT: case UGE: case UGT: n_compare(ctx, x); return;
        case ANDAND: n_andand(ctx, x); return;
        case OROR: n_oror(ctx, x); return;
        case EXCLAIM: n_exclaim(ctx, x); return;
        case NAME: set_op(x, op::VARDATA); return;
        case ICON: return;
        default: dispatch(ctx, x);
    }
}

void gen_test(EmitContext& ctx, GenNode* x) {
    int relation = 0;
    int reg = -1;
    switch (x->op) {
        case ICON:
            if (x->value != 0 && x->true_label)
                ctx.labels->jump(cond::kAlways, x->true_label, -1);
            else if (x->value == 0 && x->false_label)
                ctx.labels->jump(cond::kAlways, x->false_label, -1);
            return;
        case ANDAND: case OROR: return;
        case EXCLAIM: relation = cond::EQ; break;
        case op::BAZNORM: case op::BAZDEC: case op::BAZINC:
        case op::BANZNORM: case op::BANZDEC: case op::BANZINC:
            relation = x->op;
            reg = x->ar;
            break;
        case op::BBZ: case op::BBNZ:
            relation = x->op;
            break;
        case op::ARX:
            if (x->offset != 0) add_offset(ctx, x);
            relation = cond::BANZNORM;
            reg = x->ar;
            break;
        case op::ARINC:
            // A register variable tested, then stepped by 1 (BANZ with *+ or
            // *-); other steps are brought to ACC below.
            if (x->value != 1 && x->value != -1) goto other;
            relation = x->value == 1 ? cond::BANZINC : cond::BANZDEC;
            reg = x->ar;
            break;
        case op::VARADDR:
            // An address is never 0.
            if (x->true_label) ctx.labels->jump(cond::kAlways, x->true_label, -1);
            return;
        default:
        other:
            if (is_float_type(x->type)) {
                float_test_zero(ctx, x);
                relation = cond::NEQ;
                break;
            }
            if (is_relation(x->op)) {
                relation = x->op;
                break;
            }
            if (x->op == op::VARDATA || x->op == op::ARIND || x->op == op::ACC || x->op == op::ACCL ||
                x->op == op::ACCH || x->op == op::PREG || x->op == op::TMP || x->op == op::TOP ||
                x->op == op::ACCB || x->op == op::ARINC || x->op == op::UMULTINC) {
                if (is_long_type(x->type)) {
                    long_test_value(ctx, x);
                    relation = cond::NEQ;
                    break;
                }
                if (wide(x)) {
                    traversal_error(ctx, x);
                    return;
                }
                push_extension_tracking(ctx, false);
                GenNode* v = bring(ctx, x, xlate::to_acc_any);
                pop_extension_tracking(ctx);
                if ((v->op == op::ACC && !is_32bit_type(x->type)) || v->op == op::ACCH) mask_acc(ctx, v, false);
                if (ctx.labels) ctx.labels->code_written();
                if (v->ar >= 0 && (v->op == op::ARX)) release_ar(ctx, v->ar);
                relation = cond::NEQ;
                break;
            }
            compiler_error(ctx, "weird compare");
            return;
    }
    if (ctx.acc_owner == x) ctx.acc_owner = nullptr;
    if (x->true_label)
        ctx.labels->jump(relation, x->true_label, reg);
    else if (x->false_label)
        ctx.labels->jump(invert_condition(relation), x->false_label, reg);
    if (reg >= 0) release_ar(ctx, reg);
}

// One branch of a conditional expression into ACCL.
void colon_branch(EmitContext& ctx, GenNode* x) {
    if (is_relation(x->op) || is_logical(x->op) || x->op == EXCLAIM) {
        x->true_label = ctx.labels->new_internal_label();
        x->false_label = 0;
        run_condition(ctx, x);
        condition_value(ctx, x);
    } else if (x->op == NAME) {
        set_op(x, op::VARDATA);
    } else if (x->op != ICON) {
        dispatch(ctx, x);
    }
    push_extension_tracking(ctx, true);
    if (is_long_type(x->type)) {
        load_acc32(ctx, x);
    } else {
        GenNode* v = bring(ctx, x, xlate::to_accl);
        (void)v;
    }
    pop_extension_tracking(ctx);
    ctx.acc_owner = nullptr;
}

// CBRANCH (condition, label): to the label when the condition is 0.
// QUEST (condition, COLON (a, b)): the value of a or b in the accumulator.
void n_quest(EmitContext& ctx, GenNode* n) {
    GenNode* c = n->left;
    if (!c || !n->right) {
        traversal_error(ctx, n);
        return;
    }
    bool quest = n->op == QUEST;
    GenNode* colon = n->right;
    if (quest && is_float_type(n->type) && colon->op == COLON && colon->left && colon->right) {
        // Both branches leave their float in the same two words of the stack.
        int fl = ctx.labels->new_internal_label();
        c->parent = n;
        // A value waiting in ACC is saved before the test: after a test
        // that always jumps, code written there is never reached.
        free_acc(ctx, nullptr);
        test_operand(ctx, c, 0, fl);
        free_acc(ctx, nullptr);
        float_push_value(ctx, colon->left);
        ctx.fn.push_depth -= 2;
        int fe = ctx.labels->new_internal_label();
        ctx.labels->jump(cond::kAlways, fe, -1);
        ctx.labels->define_label(fl);
        ctx.acc_owner = nullptr;
        float_push_value(ctx, colon->right);
        ctx.labels->define_label(fe);
        ctx.regs[kAccRow].contents.clear();
        set_op(n, op::STKVAL);
        n->left = n->right = nullptr;
        return;
    }
    auto other_wide = [](const GenNode* x) { return wide(x) && !is_long_type(x->type); };
    if (quest && (colon->op != COLON || !colon->left || !colon->right || other_wide(n) ||
                  other_wide(colon->left) || other_wide(colon->right))) {
        traversal_error(ctx, n);
        return;
    }
    int l = quest ? ctx.labels->new_internal_label() : static_cast<int>(n->right->value);
    c->parent = n;
    if (quest) free_acc(ctx, nullptr);  // before a test that may always jump
    test_operand(ctx, c, 0, l);
    if (!quest) return;
    free_acc(ctx, nullptr);
    colon_branch(ctx, colon->left);
    int e = ctx.labels->new_internal_label();
    ctx.labels->jump(cond::kAlways, e, -1);
    ctx.labels->define_label(l);
    ctx.acc_owner = nullptr;
    colon_branch(ctx, colon->right);
    ctx.labels->define_label(e);
    ctx.regs[kAccRow].contents.clear();
    set_op(n, op::ACCL);
    n->left = n->right = nullptr;
    ctx.acc_owner = n;
}

}  // namespace

void condition_value(EmitContext& ctx, GenNode* x) {
    if (x->op_class == -3 && x->op != op::BBZ && x->op != op::BBNZ && !is_relation(x->op) &&
        x->op != EXCLAIM && x->op < op::BANZNORM)
        return;
    if (is_relation(x->op) || x->op == EXCLAIM || x->op == op::BBZ || x->op == op::BBNZ ||
        (x->op >= op::BANZNORM && x->op <= op::BAZINC)) {
        int r = alloc_ar(ctx, kKindExpression, -1);
        if (r < 0) throw FinishRun{true, 1, false};
        write_tagged(ctx, strf("K%d\tLARK\tAR%d,%d\n", r, r, 1));
        if (ctx.labels) ctx.labels->code_written();
        if (!x->true_label) x->true_label = ctx.labels->new_internal_label();
        x->false_label = 0;
        int t = x->true_label;
        gen_test(ctx, x);
        if (ctx.tracked.arp == r)
            write_tagged(ctx, "\tSBRK\t1\n");
        else
            write_tagged(ctx, strf("K%d\tLARK\tAR%d,%d\n", r, r, 0));
        if (ctx.labels) ctx.labels->code_written();
        ctx.labels->define_label(t);
        set_op(x, op::ARX);
        x->ar = r;
        x->offset = 0;
        x->type = T_INT;
        ctx.regs[static_cast<std::size_t>(r)].contents.clear();
        return;
    }
    if (is_logical(x->op)) {
        int l = ctx.labels->new_internal_label();
        if (x->false_label) ctx.labels->define_label(x->false_label);
        free_acc(ctx, nullptr);
        write_tagged(ctx, "\tZAC\n");
        // The false label is followed by code: it is no alias of the jump.
        if (ctx.labels) ctx.labels->code_written();
        ctx.acc_owner = nullptr;
        ctx.labels->jump(cond::kAlways, l, -1);
        if (x->true_label) ctx.labels->define_label(x->true_label);
        write_tagged(ctx, "\tLACK\t1\n");
        if (ctx.labels) ctx.labels->code_written();
        ctx.labels->define_label(l);
        ctx.regs[kAccRow].contents.clear();
        set_op(x, op::ACCL);
        x->type = T_INT;
        ctx.acc_owner = x;
    }
}

// A condition met where a value is wanted (an operand of arithmetic, a
// return, an assignment): jumps to fresh labels, then 0 or 1.
void n_condition_value(EmitContext& ctx, GenNode* n) {
    if (n->op == QUEST || is_logical(n->op)) spill_before_branches(ctx, n);
    if (n->op == CBRANCH || n->op == QUEST) {
        n_quest(ctx, n);
        return;
    }
    if (is_logical(n->op) && n == ctx.statement && n->left && n->right) {
        // `a || b` or `a && b` whose value nobody uses (an assertion, say):
        // the left operand is tested, the right one is a statement of its
        // own (it may have no value at all, like a void call).
        int end = ctx.labels->new_internal_label();
        n->left->parent = n;
        if (n->op == OROR)
            test_operand(ctx, n->left, end, 0);
        else
            test_operand(ctx, n->left, 0, end);
        GenNode* r = n->right;
        r->parent = nullptr;
        n->left = n->right = nullptr;
        generate_statement(ctx, r);
        ctx.labels->define_label(end);
        ctx.regs[kAccRow].contents.clear();
        ctx.acc_owner = nullptr;
        set_op(n, ICON);
        n->value = 0;
        return;
    }
    // The node may come here carrying the labels of a test it is the
    // operand of (the value of a comma under && or a CBRANCH): the value is
    // made with a fresh label of its own, and the node takes the test's
    // labels back for the branch on that value. A label of its own left on
    // a constant would name a label that is never written.
    const int test_true = n->true_label;
    const int test_false = n->false_label;
    n->true_label = ctx.labels->new_internal_label();
    n->false_label = 0;
    // && and || leave their value in ACC: a value waiting there is saved
    // before their tests, since code after a test that always jumps is
    // never reached.
    if (is_logical(n->op)) free_acc(ctx, nullptr);
    push_extension_tracking(ctx, !is_simple(ctx, n));
    run_condition(ctx, n);
    pop_extension_tracking(ctx);
    if (n->op != ICON) condition_value(ctx, n);
    n->true_label = test_true;
    n->false_label = test_false;
}

}  // namespace kv::codegen
