// The 16-bit paths of the handlers that hand their node to the translation
// engine: the arithmetic and bitwise operators, the left shift, assignment
// into memory and return. Both operands are generated first, in the order
// of their needs, with the first value saved when the second needs the
// accumulator or the multiplier.
#include <optional>
#include <vector>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/long_ops.hpp"
#include "codegen/operator_table.hpp"
#include "codegen/rewrite.hpp"
#include "codegen/static_init.hpp"
#include "codegen/structs.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

bool is_leaf(const GenNode* n) { return n && (n->op == NAME || n->op == ICON); }

bool is_wide_or_float(std::uint32_t t) {
    if (t > kBasicMask) return false;
    switch (basic_type(t)) {
        case T_LONG: case T_ULONG: case T_FLOAT: case T_DOUBLE: case T_LDOUBLE: return true;
        default: return false;
    }
}

// long and unsigned long: the 32-bit paths of long_ops.cpp.
bool is_wide_integer(std::uint32_t t) {
    return t <= kBasicMask && (basic_type(t) == T_LONG || basic_type(t) == T_ULONG);
}

// The registers a subtree needs (the common rule of the numbering), worked
// out without recursion.
int need(const GenNode* root) {
    struct Item {
        const GenNode* n;
        bool left_child;
        bool done;
    };
    std::vector<Item> todo{{root, true, false}};
    std::vector<int> values;
    while (!todo.empty()) {
        Item it = todo.back();
        todo.pop_back();
        const GenNode* n = it.n;
        if (!n) {
            values.push_back(0);
            continue;
        }
        if (n->op == NAME || n->op == op::VARDATA) {
            values.push_back(it.left_child ? 1 : 0);
            continue;
        }
        if (!n->left && !n->right) {
            values.push_back(0);
            continue;
        }
        if (!it.done) {
            todo.push_back({n, it.left_child, true});
            todo.push_back({n->right, false, false});
            todo.push_back({n->left, true, false});
            continue;
        }
        int r = values.back();
        values.pop_back();
        int l = values.back();
        values.pop_back();
        int v;
        if (!n->right || !n->left) v = l > r ? l : r;
        else if (l == 0 && r == 0) v = 1;
        else if (l == r) v = l + 1;
        else v = l > r ? l : r;
        values.push_back(v);
    }
    return values.empty() ? 0 : values.back();
}

bool contains_op(const GenNode* root, int op) {
    std::vector<const GenNode*> todo{root};
    while (!todo.empty()) {
        const GenNode* n = todo.back();
        todo.pop_back();
        if (!n) continue;
        if (n->op == op) return true;
        todo.push_back(n->left);
        todo.push_back(n->right);
    }
    return false;
}

// The subtree calls a function (a run-time routine keeps AR3-AR5).
bool makes_call(const GenNode* root) {
    std::vector<const GenNode*> todo{root};
    while (!todo.empty()) {
        const GenNode* n = todo.back();
        todo.pop_back();
        if (!n) continue;
        switch (n->op) {
            case CALL: case UCALL: case STCALL: case USTCALL: case XCALL: case UXCALL: return true;
            default: break;
        }
        todo.push_back(n->left);
        todo.push_back(n->right);
    }
    return false;
}

bool is_multiply(const GenNode* n) { return (n->op == MULT || n->op == MULTASG) && is_word_type(n->type); }

// The subtree compares 32-bit values: such a comparison may read an
// operand through P (LT, MPYK 1, LPH).
bool compares_wide(const GenNode* root) {
    std::vector<const GenNode*> todo{root};
    while (!todo.empty()) {
        const GenNode* n = todo.back();
        todo.pop_back();
        if (!n) continue;
        if (n->op >= EQ && n->op <= UGT &&
            ((n->left && is_32bit_type(n->left->type)) || (n->right && is_32bit_type(n->right->type))))
            return true;
        todo.push_back(n->left);
        todo.push_back(n->right);
    }
    return false;
}

// The subtree changes P or T: a product, a call, a division routine, or a
// comparison of 32-bit values.
bool uses_multiplier(const GenNode* root) {
    return contains_op(root, MULT) || contains_op(root, MULTASG) || makes_call(root) || contains_op(root, DIV) ||
           contains_op(root, MOD) || contains_op(root, DIVASG) || contains_op(root, MODASG) || compares_wide(root);
}

// A leaf becomes an operand the engine reads where it is; any other node
// runs its handler.
void prepare(EmitContext& ctx, GenNode* c) {
    if (!c) return;
    if (c->op == NAME) {
        set_op(c, op::VARDATA);
        return;
    }
    if (c->op == ICON) {
        if (is_unsigned16(c->type)) c->value &= 0xFFFF;
        return;
    }
    dispatch(ctx, c);
}

// Both operands in the order of their needs (left first when both are
// leaves, right first on a tie).
void gen_binary(EmitContext& ctx, GenNode* n) {
    GenNode* l = n->left;
    GenNode* r = n->right;
    if (l) l->parent = n;
    if (r) r->parent = n;
    GenNode* first = l;
    GenNode* second = r;
    int nl = need(l), nr = need(r);
    if (n->op == ASG || nr > nl || (nr == nl && nr != 0)) std::swap(first, second);
    // A call goes first: the callee may change P, T and AR3-AR5, which
    // would hold the value of the other operand.
    if (n->op != ASG && second && makes_call(second) && !(first && makes_call(first))) std::swap(first, second);
    // A 16-bit product goes first when the other operand leaves the
    // multiplier alone: it waits in P while the other is made in ACC.
    else if (n->op != ASG && first && second && is_multiply(second) && !uses_multiplier(first))
        std::swap(first, second);
    bool second_aside = false;
    {
        // A second operand generated already (the address of a compound
        // assignment's destination, read and then written) waits too.
        std::optional<WaitingOperand> early;
        if (second && (second->op == op::ARIND || second->op == op::ARX)) early.emplace(ctx, second);
        prepare(ctx, first);
        second_aside = early && early->spilled();
    }
    if (second_aside && is_spilled(second)) reload_ar(ctx, second);
    if (first && first->op == op::PREG && second && !is_leaf(second) &&
        (contains_op(second, MULT) || compares_wide(second))) {
        // The multiplier is needed again: the product moves to ACC.
        free_acc(ctx, first);
        write_tagged(ctx, "\tPAC\n");
        ctx.regs[kAccRow].contents.clear();
        set_op(first, op::ACC);
        ctx.acc_owner = first;
    }
    // A product waiting in P while the second operand calls a function or a
    // division routine is pushed (neither keeps P); registers are spilled by
    // the call.
    if (first && first->op == op::PREG && second &&
        (makes_call(second) || contains_op(second, DIV) || contains_op(second, MOD))) {
        // A value waiting in ACC is older than the product and is used
        // after it: it goes to the stack first, or the call or division
        // would push it above the product.
        free_acc(ctx, first);
        push_value(ctx, first);
    }
    bool put_aside = false;
    {
        WaitingOperand waiting(ctx, first);
        prepare(ctx, second);
        put_aside = waiting.spilled();
    }
    // A first operand put aside for want of registers comes back now.
    if (put_aside && is_spilled(first)) reload_ar(ctx, first);
}

// The node takes the place (state, register, offsets) of its operand,
// which has been generated; the node keeps its own type.
void take_place(EmitContext& ctx, GenNode* n, GenNode* c) {
    n->op = c->op;
    n->op_class = c->op_class;
    n->symbol = c->symbol;
    n->offset = c->offset;
    n->bit_offset = c->bit_offset;
    n->size_bits = c->size_bits;
    n->ar = c->ar;
    n->flags = c->flags;
    n->su_need = c->su_need;
    n->value = c->value;
    n->left = c->left;
    n->right = c->right;
    if (ctx.acc_owner == c) ctx.acc_owner = n;
}

}  // namespace

void gen_operands(EmitContext& ctx, GenNode* n) { gen_binary(ctx, n); }

namespace {

// A factor of a 32-bit product that qualified (see `mult_16x16`) as its
// one-word self: the widened word, or the constant as a one-word constant.
GenNode* narrow_factor(GenNode* c, bool want_signed) {
    if (c->op != ICON) return c->left;
    c->type = c->result_type = want_signed ? T_INT : T_UINT;
    return c;
}

}  // namespace

// A long product of two widened words of the computation's signedness is
// one 16 x 16 multiply: one factor to T, then MPY, MPYU or MPYK; the whole
// 32-bit product is in P. False (nothing generated) for any other product.
static bool mult_16x16(EmitContext& ctx, GenNode* n) {
    if (n->op != MULT || !n->left || !n->right || !is_wide_integer(n->type)) return false;
    bool want_signed = basic_type(n->type) == T_LONG;
    if (n->left->op == ICON && n->right->op == ICON) return false;
    GenNode* l = n->left;
    GenNode* r = n->right;
    // A constant is retyped only once both factors qualify.
    auto qualifies = [&](GenNode* c) {
        if (!c || !is_wide_integer(c->type) || (basic_type(c->type) == T_LONG) != want_signed) return false;
        if (c->op == ICON)
            return want_signed ? (c->value >= -32768 && c->value <= 32767) : (c->value >= 0 && c->value <= 65535);
        return c->op == SCONV && c->left && is_word_type(c->left->type) && !is_unsigned16(c->left->type) == want_signed;
    };
    if (!qualifies(l) || !qualifies(r)) return false;
    l = narrow_factor(l, want_signed);
    r = narrow_factor(r, want_signed);
    if (!l || !r) return false;
    n->left = l;
    n->right = r;
    n->result_type = n->type;
    push_extension_tracking(ctx, true);
    gen_binary(ctx, n);
    CoreMachine m(ctx);
    xlate::Engine engine(m);
    engine.translate_binary(n, xlate::xlate_mpy, xlate::G_MPY, true);
    pop_extension_tracking(ctx);
    set_op(n, op::PREG);
    return true;
}

void n_arith16(EmitContext& ctx, GenNode* n) {
    if ((n->op == UMINUS || n->op == NOTB || n->op == ABS) && is_wide_integer(n->type) && n->left) {
        n_long_neg(ctx, n);
        return;
    }
    if (is_wide_integer(n->type) && n->left && n->right) {
        if (mult_16x16(ctx, n)) return;
        n_long_arith(ctx, n);
        return;
    }
    if (is_wide_or_float(n->type) || (n->left && is_wide_or_float(n->left->type)) || !n->left || !n->right) {
        traversal_error(ctx, n);
        return;
    }
    gen_binary(ctx, n);
    // Two constants that generating the operands left (a choice or a test
    // decided then) are folded: the node becomes their result.
    if (fold_integer_pair(ctx, n)) return;
    CoreMachine m(ctx);
    xlate::Engine engine(m);
    switch (n->op) {
        case PLUS: engine.translate_binary(n, xlate::xlate_add, xlate::G_ADD, true); break;
        case MINUS: engine.translate_binary(n, xlate::xlate_sub, xlate::G_ADD, true); break;
        case ANDB: case ORB: case XORB:
            n->text = n->op == ANDB ? "AND" : n->op == ORB ? "OR" : "XOR";
            engine.translate_binary(n, xlate::xlate_logic, xlate::G_LOGIC, true);
            break;
        case MULT:
            engine.translate_binary(n, xlate::xlate_mpy, xlate::G_MPY, true);
            set_op(n, op::PREG);
            break;
        case SLL: engine.translate_binary(n, xlate::xlate_lact, xlate::G_LACT, true); break;
        default:
            traversal_error(ctx, n);
    }
}

// A conversion between two 16-bit integer types changes no bit: the node
// takes its operand's place. A value in ACC whose signedness changes keeps
// its low word only.
void n_sconv16(EmitContext& ctx, GenNode* n) {
    GenNode* c = n->left;
    if (c && (is_wide_integer(n->type) || is_wide_integer(c->type))) {
        n_long_conv(ctx, n);
        return;
    }
    if (!c || is_wide_or_float(n->type) || is_wide_or_float(c->type)) {
        traversal_error(ctx, n);
        return;
    }
    c->parent = n;
    prepare(ctx, c);
    bool same_sign = is_unsigned16(c->type) == is_unsigned16(n->type);
    if (!same_sign && c->size_bits > 0 && c->size_bits < 16 &&
        (c->op == op::VARDATA || c->op == op::ARIND || c->op == op::UMULTINC)) {
        // A bit-field is extracted by its own type (an unsigned field is
        // never sign-extended, a signed one always) before the conversion
        // gives the value its new type.
        free_acc(ctx, c);
        load_bitfield(ctx, c);
        c->offset = 0;
        c->bit_offset = 0;
        c->size_bits = 16;
    }
    take_place(ctx, n, c);
    if (n->op == ICON)
        n->value = is_unsigned16(n->type) ? (n->value & 0xFFFF)
                                           : static_cast<std::int16_t>(static_cast<std::uint16_t>(n->value & 0xFFFF));
    if (n->op == op::ACCL && !same_sign) set_op(n, op::ACC);
}

// UAND of a variable: its address, loaded where its user wants it.
// &*p is p itself.
void n_uand16(EmitContext& ctx, GenNode* n) {
    GenNode* c = n->left;
    if (st_member_address(ctx, n)) return;
    if (c && c->op == NAME && c->symbol) {
        set_op(n, op::VARADDR);
        n->symbol = c->symbol;
        n->offset = c->offset;
        n->left = nullptr;
        return;
    }
    if (c && c->op == UMULT && c->left) {
        GenNode* p = c->left;
        p->parent = n;
        prepare(ctx, p);
        take_place(ctx, n, p);
        return;
    }
    traversal_error(ctx, n);
}

// UMULT: the pointer into an auxiliary register; the node becomes the word
// it points at (ARIND, with the pointer's pending offset). The address of a
// variable gives the variable itself. UMULTINC (the step in `value`) keeps
// a copy of the pointer variable, into which the stepped register is
// written back after the access (a second use of the register).
void n_umult16(EmitContext& ctx, GenNode* n) {
    GenNode* c = n->left;
    if (!c) {
        traversal_error(ctx, n);
        return;
    }
    bool inc = n->op == op::UMULTINC;
    push_extension_tracking(ctx, false);
    c->parent = n;
    prepare(ctx, c);
    if (c->op == op::VARADDR && !inc) {
        set_op(n, op::VARDATA);
        n->symbol = c->symbol;
        n->offset = c->offset;
        n->left = nullptr;
        pop_extension_tracking(ctx);
        return;
    }
    if (c->op == ICON && !inc) {
        // A constant address: a register that holds it (or a near one), else
        // a fresh one loaded with it.
        long diff = 0;
        int r = ar_holding_constant(ctx, c->value, &diff);
        if (r < 0) {
            r = alloc_ar(ctx, kKindExpression, -1);
            if (r < 0) throw FinishRun{true, 1, false};
            write_tagged(ctx, strf("K%d\tLARK\tAR%d,%ld\n", r, r, c->value));
            if (ctx.labels) ctx.labels->code_written();
            track_ar_constant(ctx, r, c->value);
        }
        set_op(n, op::ARIND);
        n->ar = r;
        n->offset = diff;
        n->left = nullptr;
        pop_extension_tracking(ctx);
        return;
    }
    GenNode* copy = nullptr;
    if (is_register_variable_node(ctx, c) && c->offset == 0) {
        // The pointer lives in the register: it addresses the word as it
        // is (a post-step steps it, nothing is written back).
        if (!inc) set_op(n, op::ARIND);
        n->ar = c->ar;
        n->offset = 0;
        n->left = nullptr;
        pop_extension_tracking(ctx);
        return;
    }
    if (inc && c->op == op::UMULTINC && c->ar >= 0 && c->left) {
        // The pointer is itself reached through a stepped pointer (*p++):
        // that one is stepped and stored back now, its register kept on the
        // word it addressed before the step.
        write_back_keeping(ctx, c);
    }
    if (inc && c->op == op::ARIND && c->ar >= 0 && c->ar < 10) {
        // The pointer is a word reached through another pointer: its
        // address stays in that register (one more use), through which
        // the stepped value is stored back after the access.
        if (c->offset != 0) {
            adjust_register(ctx, c->offset, c->ar);
            ctx.regs[static_cast<std::size_t>(c->ar)].contents.clear();
            c->offset = 0;
        }
        copy = new_node(ctx, op::ARIND, nullptr, nullptr, c->type);
        copy->ar = c->ar;
        copy->offset = 0;
        copy->size_bits = c->size_bits;
        copy->qual = c->qual;
        ++ctx.regs[static_cast<std::size_t>(c->ar)].uses;
    } else if (inc) {
        if (c->op != op::VARDATA) {
            compiler_error(ctx, strf("unexpected op %s in n_umult", std::string(operator_name(c->op)).c_str()));
            pop_extension_tracking(ctx);
            return;
        }
        copy = new_node(ctx, op::VARDATA, nullptr, nullptr, c->type);
        copy->symbol = c->symbol;
        copy->offset = c->offset;
        copy->qual = c->qual;
    }
    int saved_op = n->op;
    CoreMachine m(ctx);
    xlate::Engine engine(m);
    engine.translate_unary(n, xlate::to_ar, 1);
    c = n->left;
    pop_extension_tracking(ctx);
    if (!c || c->op != op::ARX) {
        compiler_error(ctx, strf("unexpected op %s in n_umult", std::string(operator_name(c ? c->op : 0)).c_str()));
        return;
    }
    set_op(n, inc ? saved_op : op::ARIND);
    n->ar = c->ar;
    n->offset = c->offset;
    n->left = copy;
    if (copy) ++ctx.regs[static_cast<std::size_t>(n->ar)].uses;
    if (ctx.acc_owner == c) ctx.acc_owner = nullptr;
}

// A string constant: its pool entry's address, in ACC under a RETURN,
// else in an auxiliary register.
void n_scon16(EmitContext& ctx, GenNode* n) {
    int index = string_pool_index(ctx, n->text);
    n->text.clear();
    if (n->parent && n->parent->op == RETURN) {
        free_acc(ctx, n);
        write_tagged(ctx, strf("\tLALK\tSL%d\n", index));
        ctx.regs[kAccRow].contents.clear();
        set_op(n, op::ACCL);
        ctx.acc_owner = n;
    } else {
        int r = alloc_ar(ctx, kKindExpression, -1);
        if (r < 0) throw FinishRun{true, 1, false};
        write_tagged(ctx, strf("K%d\tLRLK\tAR%d,SL%d\n", r, r, index));
        ctx.regs[static_cast<std::size_t>(r)].contents.clear();
        set_op(n, op::ARX);
        n->ar = r;
    }
    if (ctx.labels) ctx.labels->code_written();
    n->size_bits = 16;
    n->offset = 0;
}

// A member of a structure that fills its words (a bit-field is stored by
// the field handlers).
bool is_word_member(const GenNode* d) {
    return (d->op == STDOT || d->op == STREF) && d->right && d->right->size_bits >= 16;
}

void n_asg16(EmitContext& ctx, GenNode* n) {
    // A bit-field member, or one whose address a compound assignment has
    // already put into an AR.
    GenNode* d = n->left;
    if (d && n->right &&
        (((d->op == STDOT || d->op == STREF) && d->right && d->right->size_bits > 0 && d->right->size_bits < 16) ||
         (d->op == op::ARIND && d->size_bits > 0 && d->size_bits < 16))) {
        st_asg_field(ctx, n);
        return;
    }
    if (n->left && n->right && is_wide_integer(n->left->type)) {
        n_long_asg(ctx, n);
        return;
    }
    if (!n->left || !n->right || (n->left->op != NAME && n->left->op != UMULT && n->left->op != op::UMULTINC &&
                                     n->left->op != op::ARIND &&
                                     !is_word_member(n->left)) || is_wide_or_float(n->left->type)) {
        traversal_error(ctx, n);
        return;
    }
    gen_binary(ctx, n);
    CoreMachine m(ctx);
    xlate::Engine engine(m);
    engine.translate_binary(n, xlate::xlate_store, xlate::G_STORE, true);
}

void n_return16(EmitContext& ctx, GenNode* n) {
    GenNode* v = n->right;
    if (v) {
        push_extension_tracking(ctx, true);
        v->parent = n;
        prepare(ctx, v);
        if (v->op == op::VARADDR) load_varaddr(ctx, v);
        CoreMachine m(ctx);
        xlate::Engine engine(m);
        engine.translate_unary(n, xlate::to_accl, 2);
        pop_extension_tracking(ctx);
    }
    ctx.labels->jump(cond::kAlways, kEpilogueLabel, -1);
}

}  // namespace kv::codegen
