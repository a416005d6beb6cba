// 32-bit operations: loads of long and unsigned long values into ACC,
// assignment into memory, conversions to and from the 16-bit types, add,
// subtract, the bitwise operators and shifts by constants. A 32-bit value
// lives low word first; the high word is the operand at offset + 1. AR0
// points at the scratch word that the two-half sequences pass through.
//
// The routine calls keep the contracts of the run-time library
// (rts/README.md): L$$MPY takes one operand pushed low, high, low with AR1
// stepped back one word and the other in ACC; L$$DIVS, L$$DIVU, L$$MODS and
// L$$MODU take the divisor pushed low word first and the dividend in ACC;
// each pops two words and leaves its result in ACC.
#include <cstdint>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/long_ops.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

bool is_signed_type(std::uint32_t t) {
    if (t > kBasicMask) return false;
    switch (basic_type(t)) {
        case T_SCHAR: case T_CHAR: case T_SHORT: case T_INT: case T_LONG: case T_ENUM: return true;
        default: return false;
    }
}

bool is_int_type(std::uint32_t t) {
    if (t > kBasicMask) return true;  // pointers
    switch (basic_type(t)) {
        case T_FLOAT: case T_DOUBLE: case T_LDOUBLE: return false;
        default: return true;
    }
}

bool is_memory(const GenNode* n) {
    return n->op == op::VARDATA || n->op == op::ARIND || n->op == op::UMULTINC;
}

void set_state(GenNode* n, int op) {
    n->op = op;
    n->op_class = operator_row(op).op_class;
}

void code_written(EmitContext& ctx) {
    if (ctx.labels) ctx.labels->code_written();
}

// One instruction on a word of a memory operand (0 low, 1 high).
// A word reached through an auxiliary register: the register moves to it
// and, after the high word, back to the low word.
void on_word(EmitContext& ctx, const char* mnemonic, GenNode* m, int word, const char* suffix = "") {
    bool through_ar = m->op == op::ARIND || m->op == op::UMULTINC;
    m->offset += word;
    std::string text = gen_var(ctx, m, false);
    if (!through_ar) m->offset -= word;
    bool indirect = text == "* ";
    write_tagged(ctx, strf("%s\t%s\t%s%s\n", indirect ? "U" : "", mnemonic, text.c_str(), suffix));
    code_written(ctx);
    if (through_ar && word != 0) {
        adjust_register(ctx, -word, m->ar);
        ctx.regs[static_cast<std::size_t>(m->ar)].contents.clear();
    }
}

// A long reached through an AR holds the register once for each of its
// words, and each word read gives one hold back. An operation that reads
// only some of the words gives back the holds of the words it never read,
// or the register stays taken to the end of the function.
void release_unread_words(EmitContext& ctx, GenNode* m, int words_read) {
    if (m->op != op::ARIND && m->op != op::UMULTINC) return;
    for (int word = words_read; word < 2; ++word) release_ar(ctx, m->ar);
}

// One instruction on the scratch word through AR0.
void on_scratch(EmitContext& ctx, const char* line) {
    set_arp(ctx, 0);
    write_tagged(ctx, line);
    code_written(ctx);
}

void forget_acc(EmitContext& ctx) { ctx.regs[kAccRow].contents.clear(); }

void become_acc(EmitContext& ctx, GenNode* n) {
    set_state(n, op::ACCL);
    n->offset = 0;
    ctx.acc_owner = n;
}

// A leaf becomes an operand read where it is; any other node runs its
// handler.
void prepare(EmitContext& ctx, GenNode* c) {
    if (!c) return;
    if (c->op == NAME) {
        set_state(c, op::VARDATA);
        return;
    }
    if (c->op == ICON) return;
    dispatch(ctx, c);
}

bool is_leaf(const GenNode* n) { return n->op == NAME || n->op == ICON; }

// A call of a run-time routine with ARP = AR1. The routines keep AR0,
// AR2-AR7 and DP; ACC, the sign mode and the flags are theirs.
void call_routine(EmitContext& ctx, const char* name) {
    set_arp(ctx, 1);
    write_tagged(ctx, std::string("f\tCALL\t") + name + "\n");
    code_written(ctx);
    add_undefined(ctx, name);
    note_call_name(ctx, name);
    ctx.tracked.sign = -1;
    forget_acc(ctx);
}

// The value pushed on the software stack: low word, high word, and for
// the multiply routine the low word once more.
void push_long(EmitContext& ctx, GenNode* n, bool for_mpy) {
    load_acc32(ctx, n);
    if (ctx.acc_owner == n) ctx.acc_owner = nullptr;
    set_arp(ctx, 1);
    write_tagged(ctx, "U\tSACL\t*+\n");
    write_tagged(ctx, "U\tSACH\t*+\n");
    if (for_mpy) write_tagged(ctx, "U\tSACL\t*+\n");
    code_written(ctx);
    ctx.fn.push_depth += for_mpy ? 3 : 2;
    set_state(n, op::STKVAL);
}

}  // namespace


namespace {

// The scratch word (through AR0) into ACC, extended by the signedness of
// `type`.
void scratch_extended(EmitContext& ctx, std::uint32_t type) {
    if (is_signed_type(type)) {
        if (ctx.tracked.sign != 1) sign_mode(ctx, true);
        on_scratch(ctx, "U\tLAC\t* \n");
    } else {
        on_scratch(ctx, "U\tZALS\t* \n");
    }
}

// A 16-bit value made exact in 32 bits takes the 32-bit type of its
// signedness.
void widen_type(GenNode* n) {
    if (is_32bit_type(n->type)) return;
    n->type = is_signed_type(n->type) ? static_cast<std::uint32_t>(T_LONG) : static_cast<std::uint32_t>(T_ULONG);
}

}  // namespace

void load_acc32(EmitContext& ctx, GenNode* n) {
    if (n->op == op::ACCL) {
        widen_type(n);
        return;
    }
    bool wide = is_32bit_type(n->type);
    if (is_memory(n) && wide) {
        free_acc(ctx, n);
        on_word(ctx, "ZALS", n, 0);
        on_word(ctx, "ADDH", n, 1);
        if (n->op == op::UMULTINC) after_indirect_use(ctx, n);
    } else if (is_memory(n) && n->size_bits > 0 && n->size_bits < 16) {
        // A bit-field: extracted, then extended by its own signedness.
        free_acc(ctx, n);
        load_bitfield(ctx, n);
        n->offset = 0;
        n->bit_offset = 0;
        n->size_bits = 16;
        if (n->op == op::ACCH) {
            on_scratch(ctx, "U\tSACH\t* ,1\n");
            scratch_extended(ctx, n->type);
        } else if (n->op != op::ACCL) {
            compiler_error(ctx, strf("unexpected op %s in load_acc32", std::string(operator_name(n->op)).c_str()));
            return;
        }
    } else if (is_memory(n)) {
        // A 16-bit word widened: a signed type becomes long, an unsigned
        // one unsigned long.
        free_acc(ctx, n);
        bool is_signed = is_signed_type(n->type);
        if (is_signed && ctx.tracked.sign != 1) sign_mode(ctx, true);
        on_word(ctx, is_signed ? "LAC" : "ZALS", n, 0);
        if (n->op == op::UMULTINC) after_indirect_use(ctx, n);
        n->type = is_signed ? static_cast<std::uint32_t>(T_LONG) : static_cast<std::uint32_t>(T_ULONG);
    } else if (n->op == ICON) {
        free_acc(ctx, n);
        load_constant(ctx, static_cast<std::int32_t>(n->value), true);
    } else if (n->op == op::PREG) {
        free_acc(ctx, n);
        write_tagged(ctx, "\tPAC\n");
        code_written(ctx);
    } else if (n->op == op::ACC && !wide) {
        // A 16-bit value whose upper half is not its extension.
        if (n->offset != 0) add_offset(ctx, n);
        if (is_signed_type(n->type)) {
            on_scratch(ctx, "U\tSACL\t* \n");
            scratch_extended(ctx, n->type);
        } else {
            mask_acc(ctx, n, false);
        }
    } else if (n->op == op::ACC) {
        if (n->offset != 0) add_offset(ctx, n);
    } else if (n->op == op::ACCH) {
        if (n->offset != 0) add_offset(ctx, n);
        on_scratch(ctx, "U\tSACH\t* ,1\n");
        scratch_extended(ctx, n->type);
    } else if (n->op == op::ARX) {
        // The register through the scratch word.
        if (n->offset != 0) add_offset(ctx, n);
        free_acc(ctx, n);
        set_arp(ctx, 0);
        write_tagged(ctx, strf("W%d\tSAR\tAR%d,* \n", n->ar, n->ar));
        code_written(ctx);
        release_ar(ctx, n->ar);
        n->ar = -1;
        scratch_extended(ctx, n->type);
    } else if (n->op == op::TMP) {
        free_acc(ctx, n);
        scratch_extended(ctx, n->type);
    } else if (n->op == op::STKVAL && !wide) {
        // A word on the stack (the old value of a register variable's x++
        // or x--): popped and read extended.
        int depth = ctx.fn.push_depth;
        free_acc(ctx, n);
        if (ctx.fn.push_depth != depth) {
            compiler_error(ctx, "unexpected op STKVAL in load_acc32");
            return;
        }
        adjust_register(ctx, -1, 1);
        set_state(n, op::TOP);
        bool is_signed = is_signed_type(n->type);
        if (is_signed && ctx.tracked.sign != 1) sign_mode(ctx, true);
        set_arp(ctx, 1);
        write_tagged(ctx, is_signed ? "U\tLAC\t* \n" : "U\tZALS\t* \n");
        code_written(ctx);
    } else {
        compiler_error(ctx, strf("unexpected op %s in load_acc32", std::string(operator_name(n->op)).c_str()));
        return;
    }
    widen_type(n);
    forget_acc(ctx);
    become_acc(ctx, n);
}

void load_preg32(EmitContext& ctx, GenNode* n) {
    if (!is_memory(n)) {
        compiler_error(ctx, strf("unexpected op %s in load_preg32", std::string(operator_name(n->op)).c_str()));
        return;
    }
    if (!is_32bit_type(n->type)) {
        compiler_error(ctx, "unexpected type in load_preg32");
        return;
    }
    on_word(ctx, "LT", n, 0);
    write_tagged(ctx, "\tMPYK\t1\n");
    code_written(ctx);
    on_word(ctx, "LPH", n, 1);
    if (n->op == op::UMULTINC) after_indirect_use(ctx, n);
    set_state(n, op::PREG);
    n->offset = 0;
}

// The value moves from ACC to a two-word frame temporary that the node
// owns; the node becomes that variable.
void spill_long(EmitContext& ctx, GenNode* n) {
    load_acc32(ctx, n);
    alloc_temp(ctx, n, 32);
    set_state(n, op::VARDATA);
    if (ctx.acc_owner == n) ctx.acc_owner = nullptr;
    on_word(ctx, "SACL", n, 0);
    on_word(ctx, "SACH", n, 1);
}

void long_push(EmitContext& ctx, GenNode* n) {
    if (n->op == op::STKVAL) return;
    push_long(ctx, n, false);
}

bool is_long_type(std::uint32_t t) {
    return t <= kBasicMask && (basic_type(t) == T_LONG || basic_type(t) == T_ULONG);
}

namespace {

// The two operands: a node that needs code runs first; when both do, the
// first result is spilled before the second is generated.
// A generated operand becomes a constant, a 32-bit value in memory or a
// value in ACC (a 16-bit one widened there).
void settle(EmitContext& ctx, GenNode* c) {
    if (c->op == ICON || c->op == op::ACCL || c->op == op::STKVAL) return;
    // A word reached through a pointer that steps is read once, into ACC.
    if (c->op != op::UMULTINC && is_memory(c) && (is_32bit_type(c->type) || c->op == op::VARDATA)) return;
    load_acc32(ctx, c);
}

void long_operands(EmitContext& ctx, GenNode* n) {
    GenNode* l = n->left;
    GenNode* r = n->right;
    l->parent = n;
    r->parent = n;
    bool ll = is_leaf(l), rl = is_leaf(r);
    if (!ll && !rl) {
        prepare(ctx, l);
        settle(ctx, l);
        if (l->op == op::ACCL) spill_long(ctx, l);
        WaitingOperand waiting(ctx, l);
        prepare(ctx, r);
        settle(ctx, r);
    } else if (!rl) {
        prepare(ctx, r);
        settle(ctx, r);
        WaitingOperand waiting(ctx, r);
        prepare(ctx, l);
        settle(ctx, l);
    } else {
        prepare(ctx, l);
        settle(ctx, l);
        prepare(ctx, r);
        settle(ctx, r);
    }
    // An operand held in AR3-AR5 while the other one called a function
    // went to a frame temporary: its register comes back now.
    for (GenNode* c : {l, r})
        if (is_spilled(c)) reload_ar(ctx, c);
    // A 16-bit word in memory is widened in ACC, where only one can be.
    for (GenNode* c : {l, r}) {
        GenNode* other = c == l ? r : l;
        if (is_memory(c) && !is_32bit_type(c->type)) {
            if (other->op == op::ACCL) spill_long(ctx, other);
            load_acc32(ctx, c);
        }
    }
}

}  // namespace

void long_gen_operands(EmitContext& ctx, GenNode* n) { long_operands(ctx, n); }

namespace {

bool operand_ok(const GenNode* c) {
    return c->op == op::ACCL || c->op == ICON || (is_memory(c) && is_32bit_type(c->type));
}

const char* stem_of(int op) { return op == ANDB ? "AND" : op == ORB ? "OR" : "XOR"; }

bool same_word(const GenNode* a, const GenNode* b) {
    return a->op == op::VARDATA && b->op == op::VARDATA && a->symbol == b->symbol && a->offset == b->offset;
}

void op_constant(EmitContext& ctx, const char* stem, long half) {
    write_tagged(ctx, strf("\t%sK\t%ld\n", stem, half));
    code_written(ctx);
}

// A bitwise operator whose result is stored into the memory operand d.
// `a` may be in ACC; `b` is a constant or in memory (or both a and b in
// memory, or a constant b with a memory a).
void bitwise_into_dest(EmitContext& ctx, const char* stem, GenNode* d, GenNode* a, GenNode* b) {
    bool is_and = std::string(stem) == "AND";
    if (a->op == ICON || (b->op == op::ACCL)) std::swap(a, b);
    if (a->op == op::ACCL && b->op == ICON) {
        long hi = (b->value >> 16) & 0xFFFF;
        long lo = b->value & 0xFFFF;
        if (!(is_and && hi == 0)) on_word(ctx, "SACH", d, 1);
        if (lo != 0) op_constant(ctx, stem, lo);
        if (!(is_and && lo == 0)) on_word(ctx, "SACL", d, 0);
        if (hi != 0) {
            on_word(ctx, "ZALS", d, 1);
            op_constant(ctx, stem, hi);
            on_word(ctx, "SACL", d, 1);
        }
        if (is_and && (hi == 0 || lo == 0)) {
            write_tagged(ctx, "\tZAC\n");
            code_written(ctx);
            if (lo == 0) on_word(ctx, "SACL", d, 0);
            if (hi == 0) on_word(ctx, "SACL", d, 1);
        }
    } else if (a->op == op::ACCL) {
        on_scratch(ctx, "U\tSACH\t* \n");
        on_word(ctx, stem, b, 0);
        on_word(ctx, "SACL", d, 0);
        on_scratch(ctx, "U\tZALS\t* \n");
        on_word(ctx, stem, b, 1);
        on_word(ctx, "SACL", d, 1);
    } else if (b->op == ICON) {
        free_acc(ctx, nullptr);
        for (int word = 0; word < 2; ++word) {
            long h = word == 0 ? (b->value & 0xFFFF) : ((b->value >> 16) & 0xFFFF);
            if (h == 0 && is_and) {
                write_tagged(ctx, "\tZAC\n");
                code_written(ctx);
                on_word(ctx, "SACL", d, word);
            } else if (h == 0) {
                if (!same_word(a, d)) {
                    on_word(ctx, "ZALS", a, word);
                    on_word(ctx, "SACL", d, word);
                }
            } else {
                on_word(ctx, "ZALS", a, word);
                op_constant(ctx, stem, h);
                on_word(ctx, "SACL", d, word);
            }
        }
        if (is_and) release_unread_words(ctx, a, ((b->value & 0xFFFF) != 0) + (((b->value >> 16) & 0xFFFF) != 0));
    } else {
        free_acc(ctx, nullptr);
        for (int word = 0; word < 2; ++word) {
            on_word(ctx, "ZALS", a, word);
            on_word(ctx, stem, b, word);
            on_word(ctx, "SACL", d, word);
        }
    }
    forget_acc(ctx);
    if (ctx.acc_owner == a || ctx.acc_owner == b) ctx.acc_owner = nullptr;
    forget_stored(ctx, d);
}

// A bitwise operator with one operand in ACC: the result is built in a new
// frame temporary, which the node becomes.
void bitwise_into(EmitContext& ctx, GenNode* n, const char* stem, GenNode* acc, GenNode* other) {
    GenNode d;
    d.type = n->type;
    alloc_temp(ctx, &d, 32);
    set_state(&d, op::VARDATA);
    bitwise_into_dest(ctx, stem, &d, acc, other);
    set_state(n, op::VARDATA);
    n->symbol = d.symbol;
    n->owned = std::move(d.owned);
    n->offset = 0;
}

// A bitwise operator on two memory operands or a constant and a memory
// operand, built in ACC.
void bitwise_acc(EmitContext& ctx, GenNode* n, const char* stem, GenNode* a, GenNode* b) {
    bool is_and = std::string(stem) == "AND";
    if (a->op == ICON) std::swap(a, b);
    free_acc(ctx, n);
    if (b->op == ICON) {
        long hi = (b->value >> 16) & 0xFFFF;
        long lo = b->value & 0xFFFF;
        if (is_and && hi == 0 && lo == 0) {
            load_constant(ctx, 0, true);
        } else {
            if (hi != 0) {
                on_word(ctx, "ZALS", a, 1);
                write_tagged(ctx, strf("\t%sK\t%ld\n", stem, hi));
                code_written(ctx);
                on_scratch(ctx, "U\tSACL\t* \n");
            }
            if (!(is_and && lo == 0)) {
                on_word(ctx, "ZALS", a, 0);
                if (lo != 0) {
                    write_tagged(ctx, strf("\t%sK\t%ld\n", stem, lo));
                    code_written(ctx);
                }
            }
            if (is_and && lo == 0)
                on_scratch(ctx, "U\tZALH\t* \n");
            else if (hi == 0) {
                if (!is_and) on_word(ctx, "ADDH", a, 1);
            } else
                on_scratch(ctx, "U\tADDH\t* \n");
        }
        if (is_and) release_unread_words(ctx, a, (lo != 0) + (hi != 0));
    } else {
        on_word(ctx, "ZALS", a, 1);
        on_word(ctx, stem, b, 1);
        on_scratch(ctx, "U\tSACL\t* \n");
        on_word(ctx, "ZALS", a, 0);
        on_word(ctx, stem, b, 0);
        on_scratch(ctx, "U\tADDH\t* \n");
    }
    forget_acc(ctx);
    become_acc(ctx, n);
}

// Right shift by a constant of a value in memory (loads into ACC).
void shift_right_memory(EmitContext& ctx, GenNode* n, GenNode* v, long count) {
    bool is_signed = is_signed_type(v->type);
    free_acc(ctx, n);
    int back = static_cast<int>((-count) & 15);
    if (count > 16) {
        sign_mode(ctx, is_signed);
        on_word(ctx, "LAC", v, 1, strf(",%d", back).c_str());
        on_scratch(ctx, "U\tSACH\t* \n");
        on_scratch(ctx, "U\tLAC\t* \n");
        release_unread_words(ctx, v, 1);
    } else if (count == 16) {
        if (is_signed) {
            sign_mode(ctx, true);
            on_word(ctx, "LAC", v, 1);
        } else {
            on_word(ctx, "ZALS", v, 1);
        }
        release_unread_words(ctx, v, 1);
    } else if (count != 1 && (ctx.opt.straight_shifts || (!ctx.opt.plain_single && count > 4))) {
        sign_mode(ctx, false);
        on_word(ctx, "LAC", v, 0, strf(",%d", back).c_str());
        on_scratch(ctx, "U\tSACH\t* \n");
        sign_mode(ctx, is_signed);
        on_word(ctx, "LAC", v, 1, strf(",%d", back).c_str());
        on_scratch(ctx, "U\tOR\t* \n");
    } else {
        load_acc32(ctx, v);
        sign_mode(ctx, is_signed);
        if (count != 1) {
            write_tagged(ctx, strf("n\tRPTK\t%ld\n", count - 1));
            code_written(ctx);
        }
        write_tagged(ctx, "\tSFR\n");
        code_written(ctx);
    }
    if (ctx.acc_owner == v) ctx.acc_owner = nullptr;
}

void shift_right(EmitContext& ctx, GenNode* n, GenNode* v, long count) {
    bool is_signed = is_signed_type(v->type);
    if (v->op == ICON) {
        load_acc32(ctx, v);
    }
    if (ctx.opt.target == Target::V70 && !(count >= 16 && v->op != op::ACCL)) {
        // The barrel shifter: at most 16 places per instruction.
        load_acc32(ctx, v);
        sign_mode(ctx, is_signed);
        if (count > 16) {
            write_tagged(ctx, "\tBSAR\t16\n");
            code_written(ctx);
            count -= 16;
        }
        write_tagged(ctx, strf("\tBSAR\t%ld\n", count));
        code_written(ctx);
        if (ctx.acc_owner == v) ctx.acc_owner = nullptr;
        return;
    }
    if (v->op == op::ACCL) {
        bool straight = count != 1 && (ctx.opt.straight_shifts || (!ctx.opt.plain_single && count > 8));
        if (straight && count > 15) {
            on_scratch(ctx, "U\tSACH\t* \n");
            sign_mode(ctx, is_signed);
            if (count == 16) {
                on_scratch(ctx, "U\tLAC\t* \n");
            } else {
                on_scratch(ctx, strf("U\tLAC\t* ,%d\n", static_cast<int>((-count) & 15)).c_str());
                on_scratch(ctx, "U\tSACH\t* \n");
                on_scratch(ctx, "U\tLAC\t* \n");
            }
        } else if (straight) {
            spill_long(ctx, v);
            shift_right_memory(ctx, n, v, count);
        } else {
            sign_mode(ctx, is_signed);
            if (count != 1) {
                write_tagged(ctx, strf("n\tRPTK\t%ld\n", count - 1));
                code_written(ctx);
            }
            write_tagged(ctx, "\tSFR\n");
            code_written(ctx);
        }
        if (ctx.acc_owner == v) ctx.acc_owner = nullptr;
    } else {
        shift_right_memory(ctx, n, v, count);
    }
}

void shift_left(EmitContext& ctx, GenNode* n, GenNode* v, long count) {
    if (v->op == ICON) load_acc32(ctx, v);
    if (v->op == op::ACCL && count != 1) spill_long(ctx, v);
    if (count == 1) {
        load_acc32(ctx, v);
        write_tagged(ctx, "\tSFL\n");
        code_written(ctx);
    } else {
        free_acc(ctx, n);
        if (count > 16) {
            on_word(ctx, "LAC", v, 0, strf(",%ld", count - 16).c_str());
            on_scratch(ctx, "U\tSACL\t* \n");
            on_scratch(ctx, "U\tZALH\t* \n");
            release_unread_words(ctx, v, 1);
        } else if (count == 16) {
            on_word(ctx, "ZALH", v, 0);
            release_unread_words(ctx, v, 1);
        } else {
            on_word(ctx, "LAC", v, 1, strf(",%ld", count).c_str());
            on_scratch(ctx, "U\tSACL\t* \n");
            on_scratch(ctx, "U\tZALH\t* \n");
            sign_mode(ctx, false);
            on_word(ctx, "ADD", v, 0, strf(",%ld", count).c_str());
        }
    }
    if (ctx.acc_owner == v) ctx.acc_owner = nullptr;
}

}  // namespace

namespace {

// A 16-bit count into ACC (the low word of a 32-bit one).
void load_count(EmitContext& ctx, GenNode* c) {
    push_extension_tracking(ctx, false);
    prepare(ctx, c);
    if (c->op == ICON) {
        free_acc(ctx, c);
        load_constant(ctx, static_cast<std::int32_t>(c->value & 0xFFFF), false);
        forget_acc(ctx);
    } else if (is_32bit_type(c->type)) {
        load_acc32(ctx, c);
    } else if (c->op != op::ACC && c->op != op::ACCL) {
        GenNode* holder = new_node(ctx, op::ACCL, c, nullptr, c->type);
        c->parent = holder;
        CoreMachine m(ctx);
        xlate::Engine engine(m);
        engine.translate_unary(holder, xlate::to_acc_any, 1);
        c = holder->left;
        if (c && c->op == op::ACCH) {
            // The value at bit 15: through the scratch word.
            on_scratch(ctx, "U\tSACH\t* ,1\n");
            on_scratch(ctx, "U\tLAC\t* \n");
        }
    } else if (c->offset != 0) {
        add_offset(ctx, c);
    }
    ctx.acc_owner = nullptr;
    pop_extension_tracking(ctx);
}

// A shift by a computed count through the run-time routines: L$$SL takes
// the value pushed low word first and the count on top of the stack;
// L$$SRS and L$$SRU take the value pushed high word first and the count
// in ACC. Each pops the two words of the value.
void shift_computed(EmitContext& ctx, GenNode* n) {
    GenNode* v = n->left;
    GenNode* c = n->right;
    v->parent = n;
    c->parent = n;
    bool right = n->op == SRL;
    // The shifted operand's type decides: a conversion between long and
    // unsigned long may have been folded into the node's type.
    bool is_signed = is_signed_type(v->type);
    push_extension_tracking(ctx, true);
    prepare(ctx, v);
    pop_extension_tracking(ctx);
    if (right && ctx.opt.target == Target::V70) {
        // The count into T, then SATH (16 places when its bit 4 is set) and
        // SATL (its low 4 bits), signed or not by the sign mode.
        settle(ctx, v);
        if (is_memory(c) || c->op == NAME) {
            if (c->op == NAME) set_state(c, op::VARDATA);
        } else {
            if (v->op == op::ACCL) spill_long(ctx, v);
            load_count(ctx, c);
            on_scratch(ctx, "U\tSACL\t* \n");
            set_state(c, op::TMP);
        }
        load_acc32(ctx, v);
        if (c->op == op::TMP)
            on_scratch(ctx, "U\tLT\t* \n");
        else
            on_word(ctx, "LT", c, 0);
        if (c->op == op::UMULTINC) after_indirect_use(ctx, c);
        if (ctx.tracked.sign != (is_signed ? 1 : 0)) sign_mode(ctx, is_signed);
        write_tagged(ctx, "\tSATH\n\tSATL\n");
        code_written(ctx);
        if (ctx.acc_owner == v) ctx.acc_owner = nullptr;
        forget_acc(ctx);
        become_acc(ctx, n);
        return;
    }
    load_acc32(ctx, v);
    if (ctx.acc_owner == v) ctx.acc_owner = nullptr;
    set_arp(ctx, 1);
    write_tagged(ctx, right ? "U\tSACH\t*+\n" : "U\tSACL\t*+\n");
    write_tagged(ctx, right ? "U\tSACL\t*+\n" : "U\tSACH\t*+\n");
    code_written(ctx);
    ctx.fn.push_depth += 2;
    set_state(v, op::STKVAL);
    load_count(ctx, c);
    if (!right) {
        set_arp(ctx, 1);
        write_tagged(ctx, "U\tSACL\t* \n");
        code_written(ctx);
    }
    call_routine(ctx, right ? (is_signed ? "L$$SRS" : "L$$SRU") : "L$$SL");
    ctx.fn.push_depth -= 2;
    become_acc(ctx, n);
}

}  // namespace

void n_long_arith(EmitContext& ctx, GenNode* n) {
    if (!n->left || !n->right || !is_int_type(n->type)) {
        traversal_error(ctx, n);
        return;
    }
    if ((n->op == SRL || n->op == SLL) && n->right->op != ICON) {
        shift_computed(ctx, n);
        return;
    }
    // The computation is unsigned when an operand is: a conversion between
    // long and unsigned long may have been folded into the node's type.
    bool is_signed = is_signed_type(n->left->type) && is_signed_type(n->right->type);
    long_operands(ctx, n);
    GenNode* l = n->left;
    GenNode* r = n->right;
    if (n->op == SRL || n->op == SLL) {
        if (r->op != ICON || !operand_ok(l)) {
            compiler_error(ctx, strf("unexpected shift in long_shift, node %s",
                                     std::string(operator_name(n->op)).c_str()));
            return;
        }
        long count = r->value;
        // A count below 0 or above 31 is undefined only when the shift runs:
        // it is clamped, a negative one to 0, a larger one to a shift by 32
        // (every bit out, the sign's copies in for a signed right shift).
        bool all_out = false;
        if (count < 0) {
            count = 0;
        } else if (count > 31) {
            count = 31;
            all_out = n->op == SLL || !is_signed_type(l->type);
        }
        if (all_out) {
            load_acc32(ctx, l);
            write_tagged(ctx, "\tZAC\n");
            code_written(ctx);
            if (ctx.acc_owner == l) ctx.acc_owner = nullptr;
        } else if (count == 0) {
            load_acc32(ctx, l);
        } else if (n->op == SRL) {
            shift_right(ctx, n, l, count);
        } else {
            shift_left(ctx, n, l, count);
        }
        forget_acc(ctx);
        become_acc(ctx, n);
        return;
    }
    if (operand_ok(l) && operand_ok(r) && (n->op == MULT || n->op == DIV || n->op == MOD)) {
        if (n->op == MULT) {
            // One operand pushed low, high, low (the one in ACC when the
            // other is not), the other in ACC; the routine pops two words.
            GenNode* pushed = r->op == op::ACCL && l->op != op::ACCL ? r : l;
            GenNode* other = pushed == l ? r : l;
            push_long(ctx, pushed, true);
            load_acc32(ctx, other);
            adjust_register(ctx, -1, 1);
            call_routine(ctx, "L$$MPY");
        } else {
            // The divisor pushed low word first, the dividend in ACC.
            if (l->op == op::ACCL) spill_long(ctx, l);
            push_long(ctx, r, false);
            load_acc32(ctx, l);
            call_routine(ctx, n->op == DIV ? (is_signed ? "L$$DIVS" : "L$$DIVU") : (is_signed ? "L$$MODS" : "L$$MODU"));
        }
        ctx.fn.push_depth -= 2;
        if (ctx.acc_owner == l || ctx.acc_owner == r) ctx.acc_owner = nullptr;
        become_acc(ctx, n);
        return;
    }
    if (!operand_ok(l) || !operand_ok(r)) {
        compiler_error(ctx, strf("unexpected combination %s,%s in long_op", std::string(operator_name(l->op)).c_str(),
                                 std::string(operator_name(r->op)).c_str()));
        return;
    }
    switch (n->op) {
        case PLUS: {
            GenNode* a = l;
            GenNode* m = r;
            if (r->op == op::ACCL || (l->op == ICON && r->op != ICON)) std::swap(a, m);
            load_acc32(ctx, a);
            if (m->op == ICON) {
                add_constant(ctx, static_cast<std::int32_t>(m->value), true);
            } else if (m->op == op::ACCL) {
                compiler_error(ctx, "unexpected combination ACCL,ACCL in long_add");
            } else {
                on_word(ctx, "ADDS", m, 0);
                on_word(ctx, "ADDH", m, 1);
            }
            break;
        }
        case MINUS:
            if (r->op == op::ACCL) {
                // ACC = -right + left
                write_tagged(ctx, "\tNEG\n");
                code_written(ctx);
                if (l->op == ICON) {
                    add_constant(ctx, static_cast<std::int32_t>(l->value), true);
                } else {
                    on_word(ctx, "ADDS", l, 0);
                    on_word(ctx, "ADDH", l, 1);
                }
                break;
            }
            load_acc32(ctx, l);
            if (r->op == ICON) {
                auto v = static_cast<std::int32_t>(r->value);
                if (static_cast<std::uint32_t>(v) == 0x80000000u)
                    subtract_constant(ctx, v, true);
                else
                    add_constant(ctx, -v, true);
            } else {
                on_word(ctx, "SUBS", r, 0);
                on_word(ctx, "SUBH", r, 1);
            }
            break;
        case ANDB: case ORB: case XORB: {
            const char* stem = stem_of(n->op);
            if (l->op == op::ACCL)
                bitwise_into(ctx, n, stem, l, r);
            else if (r->op == op::ACCL)
                bitwise_into(ctx, n, stem, r, l);
            else
                bitwise_acc(ctx, n, stem, l, r);
            if (ctx.acc_owner == l || ctx.acc_owner == r) ctx.acc_owner = nullptr;
            return;
        }
        default:
            traversal_error(ctx, n);
            return;
    }
    forget_acc(ctx);
    become_acc(ctx, n);
}

void n_long_bitasg(EmitContext& ctx, GenNode* n) {
    GenNode* d = n->left;
    GenNode* r = n->right;
    if (!d || !r || d->op != NAME || !d->symbol) {
        traversal_error(ctx, n);
        return;
    }
    d->parent = n;
    r->parent = n;
    push_extension_tracking(ctx, true);
    prepare(ctx, r);
    pop_extension_tracking(ctx);
    settle(ctx, r);
    if (is_memory(r) && !is_32bit_type(r->type)) load_acc32(ctx, r);
    if (!operand_ok(r)) {
        compiler_error(ctx, strf("unexpected op %s in long_bitasg", std::string(operator_name(r->op)).c_str()));
        return;
    }
    set_state(d, op::VARDATA);
    // The destination is also the left operand, read where it is.
    GenNode* a = new_node(ctx, op::VARDATA, nullptr, nullptr, d->type);
    a->symbol = d->symbol;
    a->offset = d->offset;
    const char* stem = n->op == ANDBASG ? "AND" : n->op == ORBASG ? "OR" : "XOR";
    bitwise_into_dest(ctx, stem, d, a, r);
    set_state(n, op::VARDATA);
    n->symbol = d->symbol;
    n->offset = d->offset;
    n->type = d->type;
    n->left = n->right = nullptr;
}

void n_long_bitwise3(EmitContext& ctx, GenNode* n) {
    GenNode* d = n->left;
    GenNode* r = n->right;
    if (!d || !r || d->op != NAME || !is_32bit_type(d->type) || !is_int_type(d->type) || !r->left || !r->right) {
        traversal_error(ctx, n);
        return;
    }
    const char* stem = n->op == op::AND3 ? "AND" : n->op == op::OR3 ? "OR" : "XOR";
    push_extension_tracking(ctx, true);
    d->parent = n;
    r->parent = n;
    set_state(d, op::VARDATA);
    long_operands(ctx, r);
    pop_extension_tracking(ctx);
    GenNode* a = r->left;
    GenNode* b = r->right;
    if (!operand_ok(a) || !operand_ok(b) || (a->op == op::ACCL && b->op == op::ACCL) ||
        (a->op == ICON && b->op == ICON)) {
        compiler_error(ctx, strf("unexpected combination %s,%s in long_bitwise3",
                                 std::string(operator_name(a->op)).c_str(), std::string(operator_name(b->op)).c_str()));
        return;
    }
    bitwise_into_dest(ctx, stem, d, a, b);
    set_state(n, op::VARDATA);
    n->symbol = d->symbol;
    n->offset = d->offset;
}

void n_long_neg(EmitContext& ctx, GenNode* n) {
    GenNode* c = n->left;
    if (!c) {
        traversal_error(ctx, n);
        return;
    }
    c->parent = n;
    prepare(ctx, c);
    // A 16 x 16 product is taken from P whole.
    if (!operand_ok(c) && c->op != op::PREG) {
        compiler_error(ctx, strf("unexpected op %s in long_neg", std::string(operator_name(c->op)).c_str()));
        return;
    }
    load_acc32(ctx, c);
    write_tagged(ctx, n->op == NOTB ? "\tCMPL\n" : n->op == ABS ? "\tABS\n" : "\tNEG\n");
    code_written(ctx);
    forget_acc(ctx);
    become_acc(ctx, n);
}

void n_long_conv(EmitContext& ctx, GenNode* n) {
    GenNode* c = n->left;
    if (!c || !is_int_type(n->type) || !is_int_type(c->type)) {
        traversal_error(ctx, n);
        return;
    }
    c->parent = n;
    bool to32 = is_32bit_type(n->type);
    bool from32 = is_32bit_type(c->type);
    if (!to32) {
        // The low word is the 16-bit value.
        prepare(ctx, c);
        if (c->op == ICON) {
            set_state(n, ICON);
            n->value = is_signed_type(n->type)
                           ? static_cast<std::int16_t>(static_cast<std::uint16_t>(c->value & 0xFFFF))
                           : (c->value & 0xFFFF);
        } else if (c->op == op::VARDATA) {
            set_state(n, op::VARDATA);
            n->symbol = c->symbol;
            n->offset = c->offset;
            n->owned = std::move(c->owned);
        } else if (c->op == op::ARIND || c->op == op::UMULTINC) {
            // The low word where the register points; a register held for
            // both words of the long is held for one.
            if (c->ar >= 0 && c->ar < 10 && ctx.regs[static_cast<std::size_t>(c->ar)].uses > 1)
                release_ar(ctx, c->ar);
            set_state(n, c->op);
            n->ar = c->ar;
            n->offset = c->offset;
            n->value = c->value;
            n->left = c->left;
            n->symbol = nullptr;
        } else if (c->op == op::ACCL) {
            set_state(n, op::ACC);
            n->offset = 0;
            ctx.acc_owner = n;
        } else if (c->op == op::PREG) {
            // A 16 x 16 product: its low word, from P through ACC.
            load_acc32(ctx, c);
            forget_acc(ctx);
            set_state(n, op::ACC);
            n->offset = 0;
            ctx.acc_owner = n;
        } else {
            compiler_error(ctx, strf("unexpected op %s in long_conv", std::string(operator_name(c->op)).c_str()));
        }
        return;
    }
    if (from32) {
        prepare(ctx, c);
        set_state(n, c->op);
        n->symbol = c->symbol;
        n->offset = c->offset;
        n->value = static_cast<std::int32_t>(c->value);
        n->owned = std::move(c->owned);
        if (ctx.acc_owner == c) ctx.acc_owner = n;
        return;
    }
    // A 16-bit value widened: sign-extended from a signed type,
    // zero-extended from an unsigned one.
    bool is_signed = is_signed_type(c->type);
    push_extension_tracking(ctx, true);
    prepare(ctx, c);
    pop_extension_tracking(ctx);
    if (c->op == ICON) {
        set_state(n, ICON);
        n->value = is_signed ? static_cast<std::int16_t>(static_cast<std::uint16_t>(c->value & 0xFFFF))
                             : (c->value & 0xFFFF);
        return;
    }
    if (c->op == op::PREG) {
        // The low word of the product, extended.
        free_acc(ctx, c);
        on_scratch(ctx, "U\tSPL\t* \n");
        scratch_extended(ctx, c->type);
    } else if (c->op == op::ACC || c->op == op::ACCL) {
        // Only the low word is sure: a signed one passes through the
        // scratch word, an unsigned one loses its upper half.
        if (c->offset != 0) add_offset(ctx, c);
        if (is_signed) {
            on_scratch(ctx, "U\tSACL\t* \n");
            scratch_extended(ctx, c->type);
        } else {
            c->op = op::ACC;
            mask_acc(ctx, c, false);
        }
    } else {
        // Memory, a register, the scratch word, a bit field's ACCH.
        load_acc32(ctx, c);
        if (c->op != op::ACCL) return;
    }
    if (ctx.acc_owner == c) ctx.acc_owner = nullptr;
    forget_acc(ctx);
    become_acc(ctx, n);
}

void n_long_asg(EmitContext& ctx, GenNode* n) {
    GenNode* d = n->left;
    GenNode* s = n->right;
    if (!d || !s || !is_int_type(d->type)) {
        traversal_error(ctx, n);
        return;
    }
    d->parent = n;
    s->parent = n;
    push_extension_tracking(ctx, true);
    prepare(ctx, s);
    pop_extension_tracking(ctx);
    settle(ctx, s);
    if (!operand_ok(s)) {
        compiler_error(ctx, strf("unexpected op %s in long_asg", std::string(operator_name(s->op)).c_str()));
        return;
    }
    // The destination: a variable, or a word reached through a pointer or
    // a member (whose address may need ACC: the value is spilled then).
    if (d->op == NAME)
        set_state(d, op::VARDATA);
    else
        dispatch(ctx, d);
    if (is_spilled(s)) reload_ar(ctx, s);
    if (!is_memory(d)) {
        compiler_error(ctx, strf("unexpected op %s in long_asg", std::string(operator_name(d->op)).c_str()));
        return;
    }
    load_acc32(ctx, s);
    on_word(ctx, "SACL", d, 0);
    on_word(ctx, "SACH", d, 1);
    if (d->op == op::UMULTINC) after_indirect_use(ctx, d);
    forget_stored(ctx, d);
    if (ctx.acc_owner == s) ctx.acc_owner = nullptr;
    become_acc(ctx, n);
}

}  // namespace kv::codegen
