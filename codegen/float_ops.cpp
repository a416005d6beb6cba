// Floating point: float and double are both IEEE single, two words with the
// low word at the lower address. Every operation is a call of an F$$
// routine of the run-time library; the operands go on the software stack
// and most results come back there (state STKVAL, two words).
//
// The routine contracts (rts/README.md), which the calls here must match:
// - F$$ADD, F$$SUB, F$$MUL, F$$DIV: the right operand pushed first, the
//   left on top; two words popped, the result in the lower two.
// - F$$EQ, F$$NE, F$$LT, F$$LE, F$$GT, F$$GE: as F$$ADD; four words popped;
//   ACC exactly 0 or 1.
// - F$$NEG: the operand on top negated in place.
// - F$$ZERO: the operand on top popped; ACC 0 for +-0.0, else 1.
// - F$$ITOF, F$$UTOF (ACC low half), F$$LTOF, F$$ULTOF (ACC): the float
//   pushed (two words).
// - F$$FTOI, F$$FTOU, F$$FTOL: the operand on top popped into ACC
//   (FTOL modulo 2^32, so it serves unsigned long too).
// - F$$INCR, F$$DECR: the operand stays; ACC = operand +- 1.0.
// All keep AR0, AR2-AR7 and DP and return with ARP = AR1; ACC, P, T and
// the sign mode are theirs.
//
// A float constant is an entry of the module's pool (FL n, in ".text"),
// copied from program memory with TBLR.
#include "codegen/float_ops.hpp"

#include <cstdlib>

#include "codegen/calls.hpp"
#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/long_ops.hpp"
#include "codegen/operator_table.hpp"
#include "codegen/static_init.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

void set_state(GenNode* n, int op) {
    n->op = op;
    n->op_class = operator_row(op).op_class;
}

std::string name_of(int op) { return std::string(operator_name(op)); }

void code_written(EmitContext& ctx) {
    if (ctx.labels) ctx.labels->code_written();
}

void line(EmitContext& ctx, const std::string& text) {
    write_tagged(ctx, text);
    code_written(ctx);
}

void forget_acc(EmitContext& ctx) { ctx.regs[kAccRow].contents.clear(); }

bool is_signed_integer(std::uint32_t t) {
    if (t > kBasicMask) return false;
    switch (basic_type(t)) {
        case T_SCHAR: case T_CHAR: case T_SHORT: case T_INT: case T_LONG: case T_ENUM: return true;
        default: return false;
    }
}

// A generated memory operand. UMULTINC is also the operator of an
// indirection that steps its pointer: before its handler ran it holds no
// register.
bool is_memory(const GenNode* n) {
    return n->op == op::VARDATA || n->op == op::ARIND || (n->op == op::UMULTINC && n->ar >= 0);
}

bool is_static(const GenNode* n) {
    if (n->op != op::VARDATA || !n->symbol) return false;
    int cls = n->symbol->storage_class;
    return cls == C_EXT || cls == C_STAT || cls == C_EXTREF || cls == C_USTATIC;
}

// One instruction on a word of a memory operand (0 low, 1 high). Through a
// register the high word is reached by stepping it; the step back is left
// pending on the node, so the high word goes first and the low word after
// it leaves the register on the low word again.
void on_word(EmitContext& ctx, const char* mnemonic, GenNode* m, int word, const char* suffix = "") {
    m->offset += word;
    std::string text = gen_var(ctx, m, false);
    m->offset -= word;
    line(ctx, strf("%s\t%s\t%s%s\n", text == "* " ? "U" : "", mnemonic, text.c_str(), suffix));
}

// A routine call; `popped` words leave the software stack (negative: the
// routine pushes).
void call_routine(EmitContext& ctx, const char* name, int popped) {
    call_runtime(ctx, name, false);
    ctx.fn.push_depth -= popped;
}

// The value of a floating operand is the top two words of the stack: no
// other value may sit in ACC, which would have to be pushed above it.
bool acc_free_for(EmitContext& ctx, GenNode* n, const char* where) {
    if (ctx.acc_owner && ctx.acc_owner != n) {
        compiler_error(ctx, strf("stack/accumulator collision in %s\n", where));
        return false;
    }
    return true;
}

// Two words from the top of the stack into ACC.
void pop_to_acc(EmitContext& ctx) {
    adjust_register(ctx, -1, 1);
    line(ctx, "U\tZALH\t* \n");
    adjust_register(ctx, -1, 1);
    line(ctx, "U\tADDS\t* \n");
}

// A register reached through a pointer serves each word access once. A
// 32-bit value through a register holds it twice (one two-word access),
// as a member reached through a pointer comes; an indirection's handler
// gives one use, so its 32-bit result takes the second here.
void add_uses(EmitContext& ctx, GenNode* n, int extra) {
    if ((n->op == op::ARIND || n->op == op::UMULTINC) && n->ar >= 0 && n->ar < 10)
        ctx.regs[static_cast<std::size_t>(n->ar)].uses += extra;
}

void run_handler(EmitContext& ctx, GenNode* n) {
    bool indirection = n->op == UMULT || n->op == op::UMULTINC;
    dispatch(ctx, n);
    if (indirection && is_32bit_type(n->type)) add_uses(ctx, n, 1);
}

// A memory destination, kept for the store after its value was read: the
// register's pending offset is applied first, so both copies agree. An
// indirection that steps its pointer is read as a plain one; the copy
// keeps the step, done after the store.
GenNode* destination_copy(EmitContext& ctx, GenNode* d) {
    if ((d->op == op::ARIND || d->op == op::UMULTINC) && d->offset != 0) {
        adjust_register(ctx, d->offset, d->ar);
        ctx.regs[static_cast<std::size_t>(d->ar)].contents.clear();
        d->offset = 0;
    }
    GenNode* c = new_node(ctx, d->op, nullptr, nullptr, d->type);
    c->op_class = d->op_class;
    c->symbol = d->symbol;
    c->offset = d->offset;
    c->ar = d->ar;
    c->qual = d->qual;
    c->size_bits = d->size_bits;
    c->value = d->value;
    if (d->op == op::UMULTINC) {
        c->left = d->left;
        d->left = nullptr;
        set_state(d, op::ARIND);
    }
    return c;
}

// A destination's handler: a variable stays in memory, an indirection or
// a member gives its operand.
bool destination(EmitContext& ctx, GenNode* d, const char* where) {
    if (d->op == NAME)
        set_state(d, op::VARDATA);
    else if (!is_memory(d))
        dispatch(ctx, d);
    bool ok = d->op == op::VARDATA || d->op == op::ARIND || (d->op == op::UMULTINC && d->ar >= 0);
    if (!ok || (d->size_bits > 0 && d->size_bits < 16) ||
        (d->op == op::VARDATA && d->symbol &&
         (d->symbol->storage_class == C_REG || d->symbol->storage_class == C_REGPARM))) {
        compiler_error(ctx, strf("unexpected op %s in %s", name_of(d->op).c_str(), where));
        return false;
    }
    return true;
}

// ACC (32 bits) into a memory destination of type `t`: two words for a
// floating or 32-bit type, the low word otherwise.
void store_acc(EmitContext& ctx, GenNode* d) {
    if (is_32bit_type(d->type)) {
        on_word(ctx, "SACH", d, 1);
        on_word(ctx, "SACL", d, 0);
    } else {
        on_word(ctx, "SACL", d, 0);
    }
    forget_stored(ctx, d);
    forget_acc(ctx);
}

// A 16-bit operand into ACC with its low half valid.
void int16_to_acc(EmitContext& ctx, GenNode* c) {
    if (c->op == ICON) {
        free_acc(ctx, c);
        load_constant(ctx, static_cast<std::int16_t>(static_cast<std::uint16_t>(c->value & 0xFFFF)), false);
        set_state(c, op::ACCL);
        ctx.acc_owner = c;
        return;
    }
    if (c->op == op::VARADDR) load_varaddr(ctx, c);
    GenNode* holder = new_node(ctx, op::ACCL, c, nullptr, c->type);
    c->parent = holder;
    push_extension_tracking(ctx, true);
    CoreMachine m(ctx);
    xlate::Engine engine(m);
    engine.translate_unary(holder, xlate::to_accl, 1);
    pop_extension_tracking(ctx);
    GenNode* v = holder->left;
    if (!v || (v->op != op::ACC && v->op != op::ACCL)) {
        compiler_error(ctx, strf("unexpected op %s in conv", name_of(v ? v->op : 0).c_str()));
        return;
    }
    if (v != c) {
        set_state(c, v->op);
        if (ctx.acc_owner == v) ctx.acc_owner = c;
    }
}

// An integer operand (generated) converted to a float on the stack.
void integer_to_float(EmitContext& ctx, GenNode* c) {
    bool is_signed = is_signed_integer(c->type);
    if (is_32bit_type(c->type)) {
        load_acc32(ctx, c);
        if (c->op != op::ACCL) return;
        call_routine(ctx, is_signed ? "F$$LTOF" : "F$$ULTOF", -2);
    } else {
        int16_to_acc(ctx, c);
        if (c->op != op::ACC && c->op != op::ACCL) return;
        call_routine(ctx, is_signed ? "F$$ITOF" : "F$$UTOF", -2);
    }
    if (ctx.acc_owner == c) ctx.acc_owner = nullptr;
    set_state(c, op::STKVAL);
    c->offset = 0;
    c->ar = -1;
}

// An integer operand generated: a variable stays in memory.
void integer_operand(EmitContext& ctx, GenNode* c) {
    if (c->op == NAME)
        set_state(c, op::VARDATA);
    else if (c->op != ICON)
        dispatch(ctx, c);
}

// Any operand onto the stack as a float: a floating one as it is, an
// integer one converted.
void push_as_float(EmitContext& ctx, GenNode* c) {
    if (is_float_type(c->type)) {
        float_operand(ctx, c);
        float_push(ctx, c);
    } else {
        integer_operand(ctx, c);
        integer_to_float(ctx, c);
    }
}

// The float on top of the stack into ACC as the integer type `t`.
void float_to_integer(EmitContext& ctx, std::uint32_t t) {
    const char* routine = is_32bit_type(t) ? "F$$FTOL" : is_signed_integer(t) ? "F$$FTOI" : "F$$FTOU";
    call_routine(ctx, routine, 2);
}

// ---- handlers ----

// PLUS, MINUS, MULT, DIV: right pushed, left on top, the result in the
// lower two words.
void float_binary(EmitContext& ctx, GenNode* n) {
    const char* routine = n->op == PLUS ? "F$$ADD" : n->op == MINUS ? "F$$SUB" : n->op == MULT ? "F$$MUL" : "F$$DIV";
    free_acc(ctx, nullptr);
    n->left->parent = n;
    n->right->parent = n;
    push_as_float(ctx, n->right);
    push_as_float(ctx, n->left);
    if (n->left->op != op::STKVAL || n->right->op != op::STKVAL) return;
    call_routine(ctx, routine, 2);
    set_state(n, op::STKVAL);
    n->offset = 0;
    n->left = n->right = nullptr;
}

void float_negate(EmitContext& ctx, GenNode* n) {
    free_acc(ctx, nullptr);
    n->left->parent = n;
    push_as_float(ctx, n->left);
    if (n->left->op != op::STKVAL) return;
    call_routine(ctx, "F$$NEG", 0);
    set_state(n, op::STKVAL);
    n->offset = 0;
    n->left = nullptr;
}

// The absolute value clears bit 31 where the value lies.
void float_abs(EmitContext& ctx, GenNode* n) {
    GenNode* c = n->left;
    c->parent = n;
    float_operand(ctx, c);
    if (c->op == FCON) float_push(ctx, c);
    if (is_memory(c)) {
        free_acc(ctx, n);
        on_word(ctx, "ZALH", c, 1);
        line(ctx, "\tANDK\t0FFFEh,15\n");
        on_word(ctx, "OR", c, 0);
        after_indirect_use(ctx, c);
        forget_acc(ctx);
        set_state(n, op::ACCL);
        ctx.acc_owner = n;
    } else if (c->op == op::STKVAL) {
        if (!acc_free_for(ctx, c, "gen_fabs")) return;
        adjust_register(ctx, -1, 1);
        line(ctx, "U\tZALS\t* \n");
        line(ctx, "\tANDK\t07FFFh\n");
        line(ctx, "U\tSACL\t* \n");
        adjust_register(ctx, 1, 1);
        forget_acc(ctx);
        set_state(n, op::STKVAL);
    } else if (c->op == op::ACCL) {
        set_arp(ctx, 1);
        line(ctx, "U\tSACL\t* \n");
        adjust_register(ctx, 1, 1);
        line(ctx, "\tANDK\t0FFFEh,15\n");
        line(ctx, "U\tSACH\t* \n");
        adjust_register(ctx, 1, 1);
        if (ctx.acc_owner == c) ctx.acc_owner = nullptr;
        forget_acc(ctx);
        set_state(n, op::STKVAL);
    } else {
        compiler_error(ctx, strf("unexpected op %s in gen_fabs", name_of(c->op).c_str()));
        return;
    }
    n->offset = 0;
    n->left = nullptr;
}

// SCONV with a floating side.
void float_conv(EmitContext& ctx, GenNode* n) {
    GenNode* c = n->left;
    c->parent = n;
    bool to_float = is_float_type(n->type);
    bool from_float = is_float_type(c->type);
    if (to_float && from_float) {
        float_operand(ctx, c);
    } else if (to_float) {
        free_acc(ctx, nullptr);
        integer_operand(ctx, c);
        integer_to_float(ctx, c);
    } else {
        free_acc(ctx, nullptr);
        float_operand(ctx, c);
        float_push(ctx, c);
        if (c->op != op::STKVAL) return;
        float_to_integer(ctx, n->type);
        set_state(c, op::ACCL);
        ctx.acc_owner = c;
    }
    // The node takes its operand's place.
    n->op = c->op;
    n->op_class = c->op_class;
    n->symbol = c->symbol;
    n->offset = c->offset;
    n->ar = c->ar;
    n->value = c->value;
    n->text = c->text;
    n->size_bits = c->size_bits;
    n->left = c->left;
    n->right = nullptr;
    if (ctx.acc_owner == c) ctx.acc_owner = n;
}

// A plain statement `x = constant` into a static variable copies the two
// words from the pool with TBLR.
bool constant_to_static(EmitContext& ctx, GenNode* n) {
    GenNode* d = n->left;
    GenNode* s = n->right;
    if (n->parent || s->op != FCON || d->op != NAME || !d->symbol) return false;
    int cls = d->symbol->storage_class;
    if (cls != C_EXT && cls != C_STAT && cls != C_EXTREF && cls != C_USTATIC) return false;
    set_state(d, op::VARDATA);
    int index = float_pool_index(ctx, s->text);
    free_acc(ctx, nullptr);
    line(ctx, strf("\tLALK\tFL%d\n", index));
    int r = alloc_ar(ctx, kKindExpression, -1);
    if (r < 0) throw FinishRun{true, 1, false};
    line(ctx, strf("K%d\tLRLK\tAR%d,%s+%ld\n", r, r, d->symbol->name.c_str(), d->offset));
    set_arp(ctx, r);
    line(ctx, "n\tRPTK\t1\n");
    line(ctx, "n\tTBLR\t*+\n");
    ctx.regs[static_cast<std::size_t>(r)].contents.clear();
    release_ar(ctx, r);
    forget_acc(ctx);
    forget_stored(ctx, d);
    set_state(n, op::VARDATA);
    n->symbol = d->symbol;
    n->offset = d->offset;
    return true;
}

// A plain statement `*p = constant`: the two words are copied from the pool
// through the register that holds the address, which comes back to the low
// word (a stepping pointer is then stepped and stored back).
bool constant_through_register(EmitContext& ctx, GenNode* n, GenNode* d, GenNode* s) {
    if (n->parent || s->op != FCON || (d->op != op::ARIND && d->op != op::UMULTINC) || d->ar < 3 || d->ar > 7)
        return false;
    free_acc(ctx, nullptr);
    line(ctx, strf("\tLALK\tFL%d\n", static_cast<int>(s->value)));
    if (d->offset != 0) {
        adjust_register(ctx, d->offset, d->ar);
        d->offset = 0;
    }
    set_arp(ctx, d->ar);
    line(ctx, "n\tRPTK\t1\n");
    line(ctx, "n\tTBLR\t*+\n");
    adjust_register(ctx, -2, d->ar);
    ctx.regs[static_cast<std::size_t>(d->ar)].contents.clear();
    forget_acc(ctx);
    forget_stored(ctx, d);
    // The two word accesses.
    release_ar(ctx, d->ar);
    release_ar(ctx, d->ar);
    after_indirect_use(ctx, d);
    set_state(n, FCON);
    n->value = s->value;
    n->left = n->right = nullptr;
    return true;
}

// ASG of a floating value: the value into ACC, then both words stored.
void float_asg(EmitContext& ctx, GenNode* n) {
    GenNode* d = n->left;
    GenNode* s = n->right;
    d->parent = n;
    s->parent = n;
    if (d->op == NAME && s->op == NAME && d->symbol && s->symbol) {
        // A parameter's copy into its own slot.
        int dc = d->symbol->storage_class;
        if ((dc == C_ARG || dc == C_REGPARM || dc == kParamCopyClass) && s->symbol->storage_class == C_ARG &&
            d->symbol->offset == s->symbol->offset)
            return;
    }
    if (constant_to_static(ctx, n)) return;
    if (is_float_type(s->type)) {
        float_operand(ctx, s);
    } else {
        push_as_float(ctx, s);
    }
    if (s->op != FCON && s->op != op::STKVAL && s->op != op::ACCL && !is_memory(s)) {
        // Never a dropped assignment: the module has an error.
        compiler_error(ctx, strf("Cannot FASG op = %d, line %ld", s->op, ctx.current_line));
        return;
    }
    if (d->op != NAME && s->op == op::ACCL) float_push(ctx, s);
    if (!destination(ctx, d, "n_fasg")) return;
    if (constant_through_register(ctx, n, d, s)) return;
    float_load_acc(ctx, s);
    if (s->op != op::ACCL) return;
    if (ctx.acc_owner == s) ctx.acc_owner = nullptr;
    store_acc(ctx, d);
    after_indirect_use(ctx, d);
    set_state(n, op::ACCL);
    n->offset = 0;
    n->left = n->right = nullptr;
    ctx.acc_owner = n;
}

// x op= y with a floating computation type: y pushed, x read and pushed,
// the routine, the result converted to x's type and stored into x.
void float_opasg(EmitContext& ctx, GenNode* n) {
    GenNode* d = n->left;
    GenNode* r = n->right;
    d->parent = n;
    r->parent = n;
    const char* routine = n->op == PLUSASG    ? "F$$ADD"
                          : n->op == MINUSASG ? "F$$SUB"
                          : n->op == MULTASG  ? "F$$MUL"
                                              : "F$$DIV";
    free_acc(ctx, nullptr);
    push_as_float(ctx, r);
    if (r->op != op::STKVAL) return;
    if (!destination(ctx, d, "float_opasg")) return;
    // The register serves the read (one or two words) and the store.
    add_uses(ctx, d, is_32bit_type(d->type) ? 2 : 1);
    GenNode* copy = destination_copy(ctx, d);
    if (is_float_type(d->type)) {
        float_push(ctx, d);
    } else {
        integer_to_float(ctx, d);
    }
    if (d->op != op::STKVAL) return;
    call_routine(ctx, routine, 2);
    if (is_float_type(copy->type)) {
        pop_to_acc(ctx);
    } else {
        float_to_integer(ctx, copy->type);
    }
    store_acc(ctx, copy);
    after_indirect_use(ctx, copy);
    set_state(n, op::ACCL);
    n->type = copy->type;
    n->offset = 0;
    n->left = n->right = nullptr;
    ctx.acc_owner = n;
}

// x++ and x-- of a float: the old value pushed, F$$INCR or F$$DECR gives the
// new one in ACC, which is stored; the old value stays on the stack when it
// is used.
void float_incdec(EmitContext& ctx, GenNode* n) {
    GenNode* d = n->left;
    GenNode* k = n->right;
    d->parent = n;
    bool one = k && ((k->op == FCON && normalize_float_text(k->text) == "1.") || (k->op == ICON && k->value == 1));
    if (k && !one) {
        compiler_error(ctx, strf("unexpected op %s on rhs of PLUSPLUS/MINMIN", name_of(k->op).c_str()));
        return;
    }
    free_acc(ctx, nullptr);
    if (!destination(ctx, d, "n_postincr")) return;
    add_uses(ctx, d, 2);
    GenNode* copy = destination_copy(ctx, d);
    float_push(ctx, d);
    if (d->op != op::STKVAL) return;
    call_routine(ctx, n->op == PLUSPLUS ? "F$$INCR" : "F$$DECR", 0);
    store_acc(ctx, copy);
    after_indirect_use(ctx, copy);
    n->left = n->right = nullptr;
    n->offset = 0;
    if (n->parent) {
        set_state(n, op::STKVAL);
    } else {
        adjust_register(ctx, -2, 1);
        set_state(n, op::ACC);
    }
}

}  // namespace

bool is_float_type(std::uint32_t t) {
    if (t > kBasicMask) return false;
    switch (basic_type(t)) {
        case T_FLOAT: case T_DOUBLE: case T_LDOUBLE: return true;
        default: return false;
    }
}

void float_operand(EmitContext& ctx, GenNode* n) {
    switch (n->op) {
        case NAME:
            set_state(n, op::VARDATA);
            return;
        case FCON:
            n->value = float_pool_index(ctx, n->text);
            return;
        case ICON:
            // An integer constant met as a float.
            n->text = strf("%ld", n->value);
            n->op = FCON;
            n->op_class = operator_row(FCON).op_class;
            n->value = float_pool_index(ctx, n->text);
            return;
        case op::VARDATA: case op::ARIND: case op::STKVAL: case op::ACCL:
            return;
        default:
            if (is_memory(n)) return;
            run_handler(ctx, n);
    }
}

void float_push(EmitContext& ctx, GenNode* n) {
    switch (n->op) {
        case op::STKVAL:
            return;
        case FCON:
            free_acc(ctx, n);
            line(ctx, strf("\tLALK\tFL%d\n", static_cast<int>(n->value)));
            set_arp(ctx, 1);
            line(ctx, "n\tRPTK\t1\n");
            line(ctx, "n\tTBLR\t*+\n");
            forget_acc(ctx);
            break;
        case op::VARDATA:
            if (is_static(n)) {
                set_arp(ctx, 1);
                line(ctx, "n\tRPTK\t1\n");
                line(ctx, strf("n\tBLKD\t%s+%u,*+\n", n->symbol->name.c_str(),
                               static_cast<unsigned>(n->offset & 0xFFFF)));
                break;
            }
            [[fallthrough]];
        case op::ARIND: case op::UMULTINC: case op::ACCL:
            float_load_acc(ctx, n);
            if (n->op != op::ACCL) return;
            set_arp(ctx, 1);
            line(ctx, "U\tSACL\t*+\n");
            line(ctx, "U\tSACH\t*+\n");
            if (ctx.acc_owner == n) ctx.acc_owner = nullptr;
            break;
        default:
            compiler_error(ctx, strf("Unable to push op %s", name_of(n->op).c_str()));
            return;
    }
    ctx.fn.push_depth += 2;
    set_state(n, op::STKVAL);
    n->offset = 0;
    n->ar = -1;
}

void float_load_acc(EmitContext& ctx, GenNode* n) {
    switch (n->op) {
        case op::ACCL:
            return;
        case op::VARDATA: case op::ARIND: case op::UMULTINC:
            free_acc(ctx, n);
            on_word(ctx, "ZALH", n, 1);
            on_word(ctx, "ADDS", n, 0);
            after_indirect_use(ctx, n);
            break;
        case FCON:
            float_push(ctx, n);
            [[fallthrough]];
        case op::STKVAL:
            if (!acc_free_for(ctx, n, "float_load_acc")) return;
            pop_to_acc(ctx);
            break;
        default:
            compiler_error(ctx, strf("unexpected op %s in float_load_acc", name_of(n->op).c_str()));
            return;
    }
    forget_acc(ctx);
    set_state(n, op::ACCL);
    n->offset = 0;
    ctx.acc_owner = n;
}

void float_compare(EmitContext& ctx, GenNode* n) {
    const char* routine = nullptr;
    switch (n->op) {
        case EQ: routine = "F$$EQ"; break;
        case NEQ: routine = "F$$NE"; break;
        case LE: case ULE: routine = "F$$LE"; break;
        case LT: case ULT: routine = "F$$LT"; break;
        case GE: case UGE: routine = "F$$GE"; break;
        default: routine = "F$$GT"; break;
    }
    free_acc(ctx, nullptr);
    n->left->parent = n;
    n->right->parent = n;
    push_as_float(ctx, n->right);
    push_as_float(ctx, n->left);
    if (n->left->op != op::STKVAL || n->right->op != op::STKVAL) return;
    call_routine(ctx, routine, 4);
    set_state(n, op::ACCL);
    n->op_class = 0;
    n->type = T_INT;
    n->left = n->right = nullptr;
    n->offset = 0;
    ctx.acc_owner = n;
}

void float_test_zero(EmitContext& ctx, GenNode* x) {
    float_operand(ctx, x);
    if (x->op == op::STKVAL) {
        if (!acc_free_for(ctx, x, "float_test_zero")) return;
    } else {
        free_acc(ctx, x);
    }
    float_push(ctx, x);
    if (x->op != op::STKVAL) return;
    call_routine(ctx, "F$$ZERO", 2);
    set_state(x, op::ACCL);
    x->type = T_INT;
    x->offset = 0;
    ctx.acc_owner = x;
}

void float_return(EmitContext& ctx, GenNode* v) {
    if (is_float_type(v->type)) {
        float_operand(ctx, v);
    } else {
        push_as_float(ctx, v);
    }
    float_load_acc(ctx, v);
}

void float_push_value(EmitContext& ctx, GenNode* n) { push_as_float(ctx, n); }

bool float_node(EmitContext& ctx, GenNode* n) {
    bool left_float = n->left && is_float_type(n->left->type);
    bool right_float = n->right && is_float_type(n->right->type);
    bool node_float = is_float_type(n->type);
    switch (n->op) {
        case FCON:
            float_operand(ctx, n);
            return true;
        case PLUS: case MINUS: case MULT: case DIV:
            if (!node_float || !n->left || !n->right) return false;
            float_binary(ctx, n);
            return true;
        case UMINUS:
            if (!node_float || !n->left) return false;
            float_negate(ctx, n);
            return true;
        case ABS:
            if (!node_float || !n->left) return false;
            float_abs(ctx, n);
            return true;
        case SCONV:
            if (!n->left || (!node_float && !left_float)) return false;
            float_conv(ctx, n);
            return true;
        case ASG:
            if (!node_float || !n->left || !n->right) return false;
            float_asg(ctx, n);
            return true;
        case PLUSASG: case MINUSASG: case MULTASG: case DIVASG:
            if (!n->left || !n->right || (!left_float && !right_float)) return false;
            float_opasg(ctx, n);
            return true;
        case PLUSPLUS: case MINMIN:
            if (!node_float || !n->left) return false;
            float_incdec(ctx, n);
            return true;
        case RETURN:
            if (!node_float || !n->right || !ctx.labels) return false;
            n->right->parent = n;
            float_return(ctx, n->right);
            ctx.labels->jump(cond::kAlways, kEpilogueLabel, -1);
            return true;
        default:
            return false;
    }
}

int float_pool_index(EmitContext& ctx, std::string_view text) {
    std::string t = normalize_float_text(text);
    auto& pool = ctx.data_state.floats;
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (pool[i] == t) return static_cast<int>(i);
    pool.push_back(std::move(t));
    return static_cast<int>(pool.size() - 1);
}

void write_float_pool(EmitContext& ctx) {
    const auto& pool = ctx.data_state.floats;
    if (pool.empty()) return;
    const std::string stars(49, '*');
    write_output(ctx, stars + "\n* DEFINE FLOATING POINT CONSTANTS               *\n" + stars + "\n");
    write_output(ctx, "\t.text\n");
    for (std::size_t i = 0; i < pool.size(); ++i)
        write_output(ctx, strf("FL%d:\t.float\t%s\n", static_cast<int>(i), pool[i].c_str()));
}

}  // namespace kv::codegen
