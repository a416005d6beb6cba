// Structures and sequencing. A structure is always moved through addresses
// held in auxiliary registers: member access leaves a memory operand with a
// pending word offset (VARDATA or ARIND), a whole-structure copy writes a
// block move, load/store pairs, a BANZ loop or (on 70) a repeat block, and
// a call returning a structure gets its result address pushed after its
// arguments. The comma operator runs its left side as a statement of its
// own and becomes its right side.
#include "codegen/structs.hpp"

#include <string>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/operator_table.hpp"
#include "codegen/xlate.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

std::string op_name(int op) { return std::string(operator_name(op)); }

// Variables at a fixed address, which a block move may name directly.
bool is_fixed_class(int cls) {
    switch (cls) {
        case C_EXT: case C_STAT: case C_EXTREF: case C_USTATIC: case C_UEXT: case C_EXTLOADLABEL:
        case C_TASKENTRY: case 24: case C_EXTREGSYM: case 26: case C_EXTDEF:
            return true;
        default:
            return false;
    }
}

bool is_frame_class(int cls) {
    return cls == C_AUTO || cls == C_ARG || cls == C_VARARG || cls == kCoveringClass || cls == kParamCopyClass;
}

long words_of(long bits) { return bits > 0 ? (bits + 15) / 16 : 0; }

[[noreturn]] void too_complex() { throw FinishRun{true, 1, false}; }

int take_ar(EmitContext& ctx, int preferred) {
    int r = alloc_ar(ctx, kKindExpression, preferred);
    if (r < 0) too_complex();
    return r;
}

void forget_reg(EmitContext& ctx, int r) {
    if (r >= 0 && r < 10) ctx.regs[static_cast<std::size_t>(r)].contents.clear();
}

bool holds_variable(const EmitContext& ctx, int r) {
    return r >= 0 && r < 10 && (ctx.regs[static_cast<std::size_t>(r)].flags & kHoldsVariable) != 0;
}

void code_written(EmitContext& ctx) {
    if (ctx.labels) ctx.labels->code_written();
}

bool is_struct_type(std::uint32_t t) { return t <= kBasicMask && basic_type(t) == T_STRUCT; }

void st_quest(EmitContext& ctx, GenNode* n);

// A leaf the handlers read where it is; anything else runs its handler.
void prepare(EmitContext& ctx, GenNode* c, GenNode* parent) {
    if (!c) return;
    c->parent = parent;
    if (c->op == NAME) {
        set_op(c, op::VARDATA);
        return;
    }
    if (c->op == ICON) return;
    if (c->op == QUEST && is_struct_type(c->type)) {
        st_quest(ctx, c);
        return;
    }
    dispatch(ctx, c);
    if (c->op == op::ARIND + op::kSpillStep || c->op == op::ARX + op::kSpillStep) reload_ar(ctx, c);
}

// A register variable's pointer (a NAME of a variable held in an AR) as
// the operand ARX of that register.
bool register_pointer(EmitContext& ctx, GenNode* p) {
    if (p->op != NAME || !p->symbol) return false;
    const GenSymbol* s = p->symbol;
    if (s->storage_class != C_REG || s->reg < 3 || s->reg > 7) return false;
    set_op(p, op::ARX);
    p->ar = s->reg;
    p->offset = 0;
    ++ctx.regs[static_cast<std::size_t>(s->reg)].uses;
    return true;
}

// An AR shared with a register variable gets a private copy before an
// offset is added to it or a copy steps it.
int private_ar(EmitContext& ctx, int old) {
    if (!holds_variable(ctx, old) && ctx.regs[static_cast<std::size_t>(old)].uses < 2) return old;
    int r = take_ar(ctx, -1);
    set_arp(ctx, 0);
    write_tagged(ctx, strf("W%d\tSAR\tAR%d,* \n", old, old));
    write_tagged(ctx, strf("u%d\tLAR\tAR%d,* \n", r, r));
    code_written(ctx);
    release_ar(ctx, old);
    return r;
}

// A value in the accumulator into a fresh AR through the frame's scratch
// word.
int acc_to_ar(EmitContext& ctx, GenNode* x, int preferred) {
    set_arp(ctx, 0);
    write_tagged(ctx, x->op == op::ACCH ? "U\tSACH\t* ,1\n" : "U\tSACL\t* \n");
    if (ctx.acc_owner == x) ctx.acc_owner = nullptr;
    int r = take_ar(ctx, preferred);
    write_tagged(ctx, strf("u%d\tLAR\tAR%d,* \n", r, r));
    code_written(ctx);
    forget_reg(ctx, r);
    return r;
}

// The address of a structure operand into an AR: X becomes ARX with no
// pending offset. A register variable's AR is copied first, so the copy's
// steps leave the variable alone.
void st_gen_address(EmitContext& ctx, GenNode* x, int preferred) {
    if (x->op == op::ARIND + op::kSpillStep || x->op == op::ARX + op::kSpillStep) reload_ar(ctx, x);
    switch (x->op) {
        case op::VARDATA: {
            GenSymbol* s = x->symbol;
            if (!s) break;
            int r = take_ar(ctx, preferred);
            if (is_frame_class(s->storage_class)) {
                if (s->storage_class == kCoveringClass && s->reg >= 0 && x->offset == 0) {
                    // The covering register points at the variable already.
                    release_ar(ctx, r);
                    int c = private_ar(ctx, s->reg);
                    if (c == s->reg) ++ctx.regs[static_cast<std::size_t>(c)].uses;
                    x->ar = c;
                    set_op(x, op::ARX);
                    x->offset = 0;
                    return;
                }
                x->ar = r;
                load_address(ctx, x, r, -1);
                set_op(x, op::ARX);
            } else {
                write_tagged(ctx, strf("K%d\tLRLK\tAR%d,%s+%ld\n", r, r, s->name.c_str(), x->offset));
                code_written(ctx);
                x->ar = r;
                x->offset = 0;
                set_op(x, op::ARX);
            }
            forget_reg(ctx, r);
            return;
        }
        case op::VARADDR:
            load_varaddr(ctx, x);
            if (x->op == op::ARX && x->offset != 0) {
                adjust_register(ctx, x->offset, x->ar);
                forget_reg(ctx, x->ar);
                x->offset = 0;
            }
            return;
        case op::ARIND: case op::ARX:
            // The copy steps the register: one that a variable or another
            // operand holds too is copied first.
            x->ar = private_ar(ctx, x->ar);
            if (x->offset != 0) {
                adjust_register(ctx, x->offset, x->ar);
                forget_reg(ctx, x->ar);
                x->offset = 0;
            }
            set_op(x, op::ARX);
            return;
        case op::ACC: case op::ACCL: case op::ACCH:
            add_offset(ctx, x);
            x->ar = acc_to_ar(ctx, x, preferred);
            set_op(x, op::ARX);
            x->offset = 0;
            return;
        case op::PREG:
            free_acc(ctx, x);
            write_tagged(ctx, "\tPAC\n");
            ctx.regs[kAccRow].contents.clear();
            x->offset += 0;
            set_op(x, op::ACC);
            x->ar = acc_to_ar(ctx, x, preferred);
            set_op(x, op::ARX);
            return;
        case op::TMP: case op::TOP: {
            int r = take_ar(ctx, preferred);
            set_arp(ctx, x->op == op::TMP ? 0 : 1);
            write_tagged(ctx, strf("u%d\tLAR\tAR%d,* \n", r, r));
            code_written(ctx);
            forget_reg(ctx, r);
            x->ar = r;
            x->offset = 0;
            set_op(x, op::ARX);
            return;
        }
        default:
            break;
    }
    compiler_error(ctx, strf("unexpected op %s in st_gen_address\n", op_name(x->op).c_str()));
    too_complex();
}

// The member named by m: its offset in bits and its width.
long member_bits(const GenNode* m) { return m && m->symbol ? m->symbol->offset : 0; }
long member_width(const GenNode* m) { return m ? m->size_bits : 16; }

// Replaces n by its child c in place: n takes c's operator, operands and
// state, keeping its parent and its truth-value labels.
void become(GenNode* n, GenNode* c) {
    n->op = c->op;
    n->op_class = c->op_class;
    n->su_need = c->su_need;
    n->flags = c->flags;
    n->ar = c->ar;
    n->type = c->type;
    n->result_type = c->result_type;
    n->qual = c->qual;
    n->left = c->left;
    n->right = c->right;
    if (n->left) n->left->parent = n;
    if (n->right) n->right->parent = n;
    n->text = c->text;
    n->offset = c->offset;
    n->bit_offset = c->bit_offset;
    n->size_bits = c->size_bits;
    n->value = c->value;
    n->symbol = c->symbol;
    n->owned = std::move(c->owned);
    if (c->true_label || c->false_label) {
        n->true_label = c->true_label;
        n->false_label = c->false_label;
    }
    c->left = c->right = nullptr;
    c->op = 0;
}

// The callee of a call node when it is named.
const GenSymbol* callee_symbol(const GenNode* call) {
    const GenNode* f = call->left;
    if (f && f->op == UAND) f = f->left;
    return f && f->op == NAME ? f->symbol : nullptr;
}

// One branch of a conditional structure: its address into AR r.
void quest_branch(EmitContext& ctx, GenNode* x, GenNode* parent, int r) {
    prepare(ctx, x, parent);
    st_gen_address(ctx, x, r);
    if (x->ar != r) {
        set_arp(ctx, 0);
        write_tagged(ctx, strf("W%d\tSAR\tAR%d,* \n", x->ar, x->ar));
        release_ar(ctx, x->ar);
        take_ar(ctx, r);
        write_tagged(ctx, strf("u%d\tLAR\tAR%d,* \n", r, r));
        code_written(ctx);
    }
    forget_reg(ctx, r);
    if (ctx.acc_owner == x) ctx.acc_owner = nullptr;
}

// c ? a : b of structures: both branches leave the chosen structure's
// address in the same AR; the node becomes the structure through it.
void st_quest(EmitContext& ctx, GenNode* n) {
    GenNode* c = n->left;
    GenNode* colon = n->right;
    if (!c || !colon || colon->op != COLON || !colon->left || !colon->right) {
        compiler_error(ctx, strf("unexpected op %s in st_gen_address\n", op_name(n->op).c_str()));
        too_complex();
    }
    free_acc(ctx, nullptr);
    int r = take_ar(ctx, -1);
    release_ar(ctx, r);
    int other = ctx.labels->new_internal_label();
    GenNode* target = new_node(ctx, LABELREF, nullptr, nullptr, T_INT);
    target->value = other;
    GenNode* branch = new_node(ctx, CBRANCH, c, target, T_INT);
    dispatch(ctx, branch);
    quest_branch(ctx, colon->left, colon, r);
    release_ar(ctx, r);
    int end = ctx.labels->new_internal_label();
    ctx.labels->jump(cond::kAlways, end, -1);
    ctx.labels->define_label(other);
    ctx.acc_owner = nullptr;
    quest_branch(ctx, colon->right, colon, r);
    ctx.labels->define_label(end);
    forget_reg(ctx, r);
    set_op(n, op::ARIND);
    n->ar = r;
    n->offset = 0;
    n->left = n->right = nullptr;
}

}  // namespace

void n_stdot(EmitContext& ctx, GenNode* n) {
    GenNode* s = n->left;
    GenNode* m = n->right;
    if (!s) {
        compiler_error(ctx, "unexpected op NULL in n_stdot");
        return;
    }
    prepare(ctx, s, n);
    long bits = member_bits(m);
    if (s->op == op::VARDATA) {
        set_op(n, op::VARDATA);
        n->symbol = s->symbol;
    } else if (s->op == op::ARIND) {
        set_op(n, op::ARIND);
        n->ar = s->ar;
        if (is_32bit_type(n->type)) ++ctx.regs[static_cast<std::size_t>(n->ar)].uses;
    } else {
        compiler_error(ctx, strf("unexpected op %s in n_stdot", op_name(s->op).c_str()));
        return;
    }
    n->size_bits = member_width(m);
    n->bit_offset = static_cast<int>(bits % 16);
    n->offset = s->offset + bits / 16 + n->offset;
    // A temporary the structure lives in stays with the member.
    if (s->owned) n->owned = std::move(s->owned);
    if (ctx.acc_owner == s) ctx.acc_owner = nullptr;
    n->left = n->right = nullptr;
}

void n_stref(EmitContext& ctx, GenNode* n) {
    GenNode* p = n->left;
    GenNode* m = n->right;
    if (!p) {
        compiler_error(ctx, "unexpected op NULL in n_stref");
        return;
    }
    push_extension_tracking(ctx, false);
    p->parent = n;
    if (!register_pointer(ctx, p)) {
        prepare(ctx, p, n);
        if (p->op_class == -8) condition_value(ctx, p);
    }
    long bits = member_bits(m);
    long w = bits / 16 + n->offset;
    int r = -1;
    long pending = 0;
    switch (p->op) {
        case ICON: {
            long address = (p->value + w) & 0xFFFF;
            r = take_ar(ctx, -1);
            if (address <= 255)
                write_tagged(ctx, strf("K%d\tLARK\tAR%d,%ld\n", r, r, address));
            else
                write_tagged(ctx, strf("K%d\tLRLK\tAR%d,%ld\n", r, r, address));
            code_written(ctx);
            track_ar_constant(ctx, r, address);
            break;
        }
        case op::VARDATA: case op::ARIND: case op::UMULTINC: case op::TMP: case op::TOP: case op::STKVAL: {
            if ((w > 765 || w < -765) && !ctx.acc_owner) {
                free_acc(ctx, p);
                std::string text = gen_var(ctx, p);
                write_tagged(ctx, strf("\tLAC\t%s\n", text.c_str()));
                code_written(ctx);
                after_indirect_use(ctx, p);
                ctx.regs[kAccRow].contents.clear();
                add_constant(ctx, static_cast<std::int32_t>(w), false);
                set_op(p, op::ACC);
                r = acc_to_ar(ctx, p, -1);
                break;
            }
            int own = (p->op == op::ARIND || p->op == op::UMULTINC) ? p->ar : -1;
            std::string text = gen_var(ctx, p, false);
            r = take_ar(ctx, own);
            write_tagged(ctx, strf("%c%d\tLAR\tAR%d,%s\n", text == "* " ? 'u' : 'K', r, r, text.c_str()));
            code_written(ctx);
            forget_reg(ctx, r);
            if (p->op == op::UMULTINC) after_indirect_use(ctx, p);
            pending = w;
            break;
        }
        case op::VARADDR:
            // A register that holds a nearby address may serve, the
            // difference left pending.
            p->offset += w;
            load_varaddr(ctx, p);
            r = p->ar;
            pending = p->offset;
            break;
        case op::ARX:
            r = p->ar;
            pending = w + p->offset;
            if (pending != 0 && holds_variable(ctx, r)) r = private_ar(ctx, r);
            break;
        case op::ACCB:
            accb_to_acc(ctx, p, false);
            [[fallthrough]];
        case op::ACC: case op::ACCL: case op::ACCH:
            pending = w + p->offset;
            p->offset = 0;
            r = acc_to_ar(ctx, p, -1);
            break;
        default:
            compiler_error(ctx, strf("unexpected op %s in n_stref", op_name(p->op).c_str()));
            pop_extension_tracking(ctx);
            return;
    }
    set_op(n, op::ARIND);
    n->ar = r;
    n->offset = pending;
    n->bit_offset = static_cast<int>((bits % 16 + 16) % 16);
    n->size_bits = member_width(m);
    n->symbol = nullptr;
    if (is_32bit_type(n->type)) ++ctx.regs[static_cast<std::size_t>(r)].uses;
    if (ctx.acc_owner == p) ctx.acc_owner = nullptr;
    pop_extension_tracking(ctx);
    n->left = n->right = nullptr;
}

bool st_member_address(EmitContext& ctx, GenNode* n) {
    GenNode* c = n->left;
    if (!c || (c->op != STDOT && c->op != STREF)) return false;
    c->parent = n;
    dispatch(ctx, c);
    if (c->op == op::VARDATA) {
        set_op(n, op::VARADDR);
        n->symbol = c->symbol;
        n->offset = c->offset;
    } else if (c->op == op::ARIND) {
        if (is_32bit_type(c->type)) release_ar(ctx, c->ar);
        set_op(n, op::ARX);
        n->ar = c->ar;
        n->offset = c->offset;
    } else {
        compiler_error(ctx, strf("unexpected op %s in n_uand", op_name(c->op).c_str()));
        return true;
    }
    if (c->owned) n->owned = std::move(c->owned);
    n->left = nullptr;
    return true;
}

// An address reached without the accumulator or TMP: a variable, a
// constant, a variable's address, a pointer variable, each maybe plus a
// constant, and members and words reached through them.
static bool address_without_acc(const GenNode* x) {
    if (!x) return false;
    switch (x->op) {
        case NAME: case ICON: return true;
        case UAND: return x->left && x->left->op == NAME;
        case PLUS: case MINUS: return address_without_acc(x->left) && x->right && x->right->op == ICON;
        case UMULT: case STDOT: case STREF: return address_without_acc(x->left);
        default: return false;
    }
}

void st_asg_field(EmitContext& ctx, GenNode* n) {
    GenNode* d = n->left;
    GenNode* s = n->right;
    d->parent = n;
    s->parent = n;
    bool constant = s->op == ICON;
    // A member whose address takes arithmetic (gb[i & 1].f) would
    // overwrite the value in the accumulator and TMP: the value waits on
    // the stack meanwhile. An address already in an AR takes no code.
    const bool on_stack =
        !constant && (d->op == STDOT || d->op == STREF) && !address_without_acc(d->left);
    if (!constant) {
        // The source's value, masked to the field's width, waits in TMP.
        if (s->op == NAME) set_op(s, op::VARDATA);
        else dispatch(ctx, s);
        GenNode* holder = new_node(ctx, op::ACCL, s, nullptr, s->type);
        CoreMachine m(ctx);
        xlate::Engine engine(m);
        engine.translate_unary(holder, xlate::to_accl, 1);
        s = holder->left ? holder->left : s;
        ctx.acc_owner = nullptr;
        if (on_stack) {
            set_arp(ctx, 1);
            write_tagged(ctx, "U\tSACL\t* \n");
            code_written(ctx);
            adjust_register(ctx, 1, 1);
            ctx.regs[kAccRow].contents.clear();
        }
    }
    dispatch(ctx, d);
    long width = d->size_bits;
    int bo = d->bit_offset;
    if ((d->op != op::VARDATA && d->op != op::ARIND) || width <= 0 || width >= 16 || bo < 0 || bo + width > 16) {
        compiler_error(ctx, strf("unexpected op %s in bit-field assignment", op_name(d->op).c_str()));
        return;
    }
    unsigned mask = (1u << width) - 1;
    if (on_stack) {
        free_acc(ctx, nullptr);
        adjust_register(ctx, -1, 1);
        set_arp(ctx, 1);
        write_tagged(ctx, "U\tLAC\t* \n");
        code_written(ctx);
        ctx.regs[kAccRow].contents.clear();
        write_tagged(ctx, strf("\tANDK\t0%04xH\n", mask));
        set_arp(ctx, 0);
        write_tagged(ctx, "U\tSACL\t* \n");
    } else if (!constant) {
        write_tagged(ctx, strf("\tANDK\t0%04xH\n", mask));
        set_arp(ctx, 0);
        write_tagged(ctx, "U\tSACL\t* \n");
    }
    free_acc(ctx, nullptr);
    // The destination word is read and written through the same operand;
    // its register stays for the store (and for the value, when used).
    int uses = d->op == op::ARIND ? (n->parent ? 2 : 1) : 0;
    if (d->op == op::ARIND) ctx.regs[static_cast<std::size_t>(d->ar)].uses += uses;
    std::string text = gen_var(ctx, d);
    write_tagged(ctx, strf("\tLAC\t%s\n", text.c_str()));
    write_tagged(ctx, strf("\tANDK\t0%04xH\n", ~(mask << bo) & 0xFFFFu));
    unsigned value = 0;
    if (constant) {
        value = static_cast<unsigned>(s->value) & mask;
        if (value != 0) write_tagged(ctx, strf("\tADDK\t%u\n", value << bo));
    } else {
        set_arp(ctx, 0);
        write_tagged(ctx, strf("U\tADD\t* ,%d\n", bo));
    }
    text = gen_var(ctx, d);
    write_tagged(ctx, strf("\tSACL\t%s\n", text.c_str()));
    code_written(ctx);
    ctx.regs[kAccRow].contents.clear();
    forget_stored(ctx, d);
    // A used value is the field read back, from the word it was stored in
    // (a field of a structure member lies past the variable's first word).
    set_op(n, d->op);
    n->symbol = d->symbol;
    n->ar = d->ar;
    n->offset = d->op == op::VARDATA ? d->offset : 0;
    n->bit_offset = bo;
    n->size_bits = width;
    n->type = d->type;
    n->left = n->right = nullptr;
}

void struct_copy(EmitContext& ctx, int d, GenNode* src, long bits, bool no_block_move) {
    long n = words_of(bits);
    if (n <= 0) {
        compiler_error(ctx, "structure copy of 0 words");
        return;
    }
    if (src->op == NAME) set_op(src, op::VARDATA);
    if (src->op == op::ARIND + op::kSpillStep || src->op == op::ARX + op::kSpillStep) reload_ar(ctx, src);
    // The copy writes through a register: any remembered variable value may
    // be stale afterwards.
    forget_variable_values(ctx);
    free_acc(ctx, nullptr);
    const GenSymbol* sym = src->symbol;
    if (src->op == op::VARDATA && sym && is_fixed_class(sym->storage_class) && n <= 256 && !no_block_move &&
        !ctx.opt.straight_shifts) {
        set_arp(ctx, d);
        std::string blkd = strf("\tBLKD\t%s+%u,*+\n", sym->name.c_str(), static_cast<unsigned>(src->offset & 0xFFFF));
        if (n == 1)
            write_tagged(ctx, "U" + blkd);
        else
            write_tagged(ctx, strf("n\tRPTK\t%ld\nn", n - 1) + blkd);
        code_written(ctx);
        forget_reg(ctx, d);
        return;
    }
    // The destination's register stays taken while the source's address
    // and the counter are found.
    ++ctx.regs[static_cast<std::size_t>(d)].uses;
    st_gen_address(ctx, src, -1);
    int s = src->ar;
    if (n < 4) {
        for (long i = 0; i < n; ++i) {
            set_arp(ctx, s);
            write_tagged(ctx, "U\tLAC\t*+\n");
            set_arp(ctx, d);
            write_tagged(ctx, "U\tSACL\t*+\n");
        }
        code_written(ctx);
    } else if (ctx.opt.target == Target::V70 && !holds_variable(ctx, kBrcr)) {
        // A repeat block of two words per pass; an odd word after it.
        int label = ctx.labels->new_internal_label();
        std::string name = ctx.labels->name_written(label);
        long count = n / 2 - 1;
        if (count <= 255)
            write_tagged(ctx, strf("\tLACK\t%ld\n", count));
        else
            write_tagged(ctx, strf("\tLALK\t%ld\n", count));
        write_tagged(ctx, "\tSAMM\tBRCR\n");
        set_arp(ctx, s);
        write_tagged(ctx, "N\tRPTB\t" + name + "-1\n");
        for (int i = 0; i < 2; ++i) {
            write_tagged(ctx, strf("N\tLAC\t*+,AR%d\n", d));
            write_tagged(ctx, strf("N\tSACL\t*+,AR%d\n", s));
        }
        if (ctx.opt.silicon_bug) write_tagged(ctx, "N\tNOP\nN\tNOP\nN\tNOP\n");
        write_tagged(ctx, "N" + name + ":\n");
        if (n % 2 != 0) {
            write_tagged(ctx, "U\tLAC\t*+\n");
            set_arp(ctx, d);
            write_tagged(ctx, "U\tSACL\t*+\n");
        }
        code_written(ctx);
        forget_reg(ctx, kBrcr);
    } else {
        // A loop counted down by BANZ in a third AR.
        int label = ctx.labels->new_internal_label();
        std::string name = ctx.labels->name_written(label);
        int c = -1;
        int saved = -1;
        bool loaded = false;
        if (all_ars_busy(ctx) || !expression_ar_available(ctx)) {
            // No AR is free (the others in use or holding variables): one
            // that is neither source nor destination (AR5 first) keeps its
            // value in the frame's scratch word.
            for (int r : {5, 4, 3})
                if (r != s && r != d) {
                    saved = r;
                    break;
                }
            set_arp(ctx, 0);
            write_tagged(ctx, strf("W%d\tSAR\tAR%d,* \n", saved, saved));
            c = saved;
        } else {
            // A register that holds the count already, else a fresh one.
            long diff = 1;
            int held = ar_holding_constant(ctx, n - 1, &diff);
            if (held >= 0 && diff == 0) {
                c = held;
                loaded = true;
            } else {
                if (held >= 0) release_ar(ctx, held);
                c = take_ar(ctx, -1);
            }
        }
        set_arp(ctx, s);
        if (!loaded)
            write_tagged(ctx, strf(n - 1 <= 255 ? "K%d\tLARK\tAR%d,%ld\n" : "K%d\tLRLK\tAR%d,%ld\n", c, c, n - 1));
        write_tagged(ctx, "N" + name + ":\n");
        write_tagged(ctx, strf("N\tLAC\t*+,AR%d\n", d));
        write_tagged(ctx, strf("N\tSACL\t*+,AR%d\n", c));
        write_tagged(ctx, strf("N\tBANZ\t%s,*-,AR%d\n", name.c_str(), s));
        code_written(ctx);
        forget_reg(ctx, c);
        if (saved >= 0) {
            set_arp(ctx, 0);
            write_tagged(ctx, strf("u%d\tLAR\tAR%d,* \n", saved, saved));
            code_written(ctx);
        } else {
            release_ar(ctx, c);
        }
    }
    --ctx.regs[static_cast<std::size_t>(d)].uses;
    ctx.regs[kAccRow].contents.clear();
    forget_reg(ctx, d);
    forget_reg(ctx, s);
}

void struct_result_copy(EmitContext& ctx, int dest) {
    if (!ctx.fn.symbol) return;
    GenNode src;
    src.op = op::ARX;
    src.op_class = operator_row(op::ARX).op_class;
    src.ar = 3;
    ++ctx.regs[3].uses;
    ctx.acc_owner = nullptr;
    struct_copy(ctx, dest, &src, type_bits(*ctx.fn.symbol), false);
    release_ar(ctx, 3);
    forget_reg(ctx, 3);
}

void n_stasg(EmitContext& ctx, GenNode* n) {
    GenNode* d = n->left;
    GenNode* s = n->right;
    if (!d || !s) {
        traversal_error(ctx, n);
        return;
    }
    long bits = n->size_bits;
    // A comma's left sides are statements of their own; the structure
    // assigned is the value on its right (a call there takes d's address
    // as its result address like any other).
    while (s->op == COMMAOP && s->right) {
        if (s->left) {
            free_acc(ctx, nullptr);
            spill_before_inner_statement(ctx, s, s->left);
            bool ext = ctx.ext_tracking;
            std::vector<bool> ext_stack = ctx.ext_stack;
            GenNode* a = s->left;
            a->parent = nullptr;
            s->left = nullptr;
            generate_statement(ctx, a);
            ctx.ext_tracking = ext;
            ctx.ext_stack = std::move(ext_stack);
        }
        GenNode* b = s->right;
        b->parent = n;
        n->right = b;
        s->right = nullptr;
        s = b;
    }
    if (n->op == ARASG) s->size_bits = n->size_bits;
    d->parent = n;
    s->parent = n;
    if (s->op_class == -6) {
        // The call was handed d's address as its result address.
        const GenSymbol* dsym = d->op == NAME ? d->symbol : nullptr;
        long doff = d->offset;
        dispatch(ctx, s);
        if (n->parent && n->op == STASG && dsym) {
            set_op(n, op::VARDATA);
            n->symbol = const_cast<GenSymbol*>(dsym);
            n->offset = doff;
        } else if (n->op == STASG && n->owned && n->parent) {
            set_op(n, op::ARIND + op::kSpillStep);  // the address kept by st_call_ptr
        } else {
            set_op(n, ICON);
            n->value = 0;
        }
        n->left = n->right = nullptr;
        return;
    }
    if (s->op == QUEST && is_struct_type(s->type)) {
        prepare(ctx, d, n);
        prepare(ctx, s, n);
    } else {
        gen_operands(ctx, n);
    }
    if (d->op == op::ARIND + op::kSpillStep || d->op == op::ARX + op::kSpillStep) reload_ar(ctx, d);
    bool no_block = (d->flags & 0x40u) != 0;
    if (s->op == op::ARIND || s->op == op::ARX) ++ctx.regs[static_cast<std::size_t>(s->ar)].uses;
    st_gen_address(ctx, d, -1);
    if (s->op == op::ARIND || s->op == op::ARX) --ctx.regs[static_cast<std::size_t>(s->ar)].uses;
    int dr = d->ar;
    struct_copy(ctx, dr, s, bits, no_block);
    release_ar(ctx, dr);
    long words = words_of(bits);
    // The node stands for the structure copied: its source.
    if (s->op == op::ARX) {
        if (n->parent) {
            adjust_register(ctx, -words, s->ar);
            forget_reg(ctx, s->ar);
            set_op(n, op::ARIND);
            n->ar = s->ar;
            n->offset = 0;
        } else {
            release_ar(ctx, s->ar);
            set_op(n, ICON);
            n->value = 0;
        }
    } else if (s->op == op::VARDATA) {
        set_op(n, op::VARDATA);
        n->symbol = s->symbol;
        n->offset = s->offset;
        if (s->owned) n->owned = std::move(s->owned);
    } else {
        set_op(n, ICON);
        n->value = 0;
    }
    n->left = n->right = nullptr;
}

void n_starg(EmitContext& ctx, GenNode* n) {
    GenNode* s = n->left;
    if (!s) {
        traversal_error(ctx, n);
        return;
    }
    s->parent = n;
    long bits = n->size_bits;
    long words = words_of(bits);
    if (s->op == STCALL || s->op == USTCALL) {
        if (words <= 0) {
            compiler_error(ctx, "structure copy of 0 words");
            return;
        }
        free_acc(ctx, nullptr);
        // The words the callee returns into, below its arguments; they stay
        // on the stack as this argument when the call pops its own words.
        adjust_register(ctx, words, 1);
        dispatch(ctx, s);
    } else {
        prepare(ctx, s, n);
        if (s->op != op::STKVAL) {
            free_acc(ctx, nullptr);
            ++ctx.regs[1].uses;
            struct_copy(ctx, 1, s, bits, false);
            --ctx.regs[1].uses;
            // The copy stepped AR1 past the words it pushed.
            ctx.fn.push_depth += static_cast<int>(words);
            if (s->op == op::ARX) release_ar(ctx, s->ar);
        }
    }
    set_op(n, op::STKVAL);
    n->offset = 0;
    n->left = nullptr;
}

void st_call_ptr(EmitContext& ctx, GenNode* call, int words) {
    GenNode* parent = call->parent;
    long w = words_of(call->size_bits);
    int pop = parent ? parent->op : 0;
    if (!parent) {
        free_acc(ctx, nullptr);
        set_arp(ctx, 1);
        write_tagged(ctx, "\tZAC\nU\tSACL\t* \n");
        ctx.regs[kAccRow].contents.clear();
        track_acc_constant(ctx, 0);
        code_written(ctx);
        adjust_register(ctx, 1, 1);
        ctx.acc_owner = nullptr;
    } else if (pop == COLON || pop == STDOT) {
        alloc_temp(ctx, call, w * 16);
        set_op(call, op::VARDATA);
        GenNode home;
        home.op = op::VARDATA;
        home.symbol = call->symbol;
        int r = take_ar(ctx, -1);
        home.ar = r;
        load_address(ctx, &home, r, -1);
        forget_reg(ctx, r);
        set_arp(ctx, 1);
        write_tagged(ctx, strf("W%d\tSAR\tAR%d,* \n", r, r));
        code_written(ctx);
        adjust_register(ctx, 1, 1);
        release_ar(ctx, r);
    } else if (pop == RETURN) {
        int r = take_ar(ctx, -1);
        set_arp(ctx, r);
        // The function's own result address. A callee that is a known
        // run-time routine may leave the LF symbol at 1.
        const GenSymbol* f = callee_symbol(call);
        if (f && is_known_runtime_routine(f->name))
            write_tagged(ctx, strf("K%d\tLARK\tAR%d,-3+LF%d\n", r, r, ctx.fn.number));
        else
            write_tagged(ctx, strf("K%d\tLARK\tAR%d,-3\n", r, r));
        write_tagged(ctx, "U\tMAR\t*0+\n");
        write_tagged(ctx, strf("u%d\tLAR\tAR%d,* \n", r, r));
        ctx.fn.ar0_used = true;
        forget_reg(ctx, r);
        set_arp(ctx, 1);
        write_tagged(ctx, strf("W%d\tSAR\tAR%d,* \n", r, r));
        code_written(ctx);
        adjust_register(ctx, 1, 1);
        release_ar(ctx, r);
    } else if (pop == STARG) {
        int r = take_ar(ctx, -1);
        set_arp(ctx, 0);
        write_tagged(ctx, "W1\tSAR\tAR1,* \n");
        write_tagged(ctx, strf("u%d\tLAR\tAR%d,* \n", r, r));
        forget_reg(ctx, r);
        adjust_register(ctx, -(w + words), r);
        set_arp(ctx, 1);
        write_tagged(ctx, strf("W%d\tSAR\tAR%d,* \n", r, r));
        code_written(ctx);
        adjust_register(ctx, 1, 1);
        release_ar(ctx, r);
    } else if (pop == STASG) {
        GenNode* d = parent->left;
        if (!d) {
            compiler_error(ctx, "unexpected op NULL in st_call_ptr");
            return;
        }
        bool named = d->op == NAME;
        prepare(ctx, d, parent);
        st_gen_address(ctx, d, -1);
        if (d->op != op::ARX) {
            compiler_error(ctx, strf("unexpected op %s in st_call_ptr", op_name(d->op).c_str()));
            return;
        }
        if (parent->parent && !named) {
            // The assignment's value is used: its address is kept in a
            // one-word temporary and reloaded when it is needed.
            alloc_temp(ctx, parent, 16);
            parent->owned->kept_offset = 0;
            point_ar2(ctx, static_cast<int>(parent->owned->offset));
            write_tagged(ctx, strf("W%d\tSAR\tAR%d,* \n", d->ar, d->ar));
            code_written(ctx);
        }
        push_value(ctx, d);
    }
    if (ctx.labels) ctx.labels->code_written();
}

void st_return(EmitContext& ctx, GenNode* n) {
    GenNode* v = n->right;
    if (!v) {
        compiler_error(ctx, "unexpected op NULL in st_return");
        return;
    }
    v->parent = n;
    if (v->op_class == -6) {
        dispatch(ctx, v);
        ctx.labels->jump(cond::kAlways, kEpilogueLabel, -1);
        return;
    }
    prepare(ctx, v, n);
    st_gen_address(ctx, v, 3);
    if (v->op != op::ARX) {
        compiler_error(ctx, strf("unexpected op %s in st_return", op_name(v->op).c_str()));
        return;
    }
    if (v->ar != 3) {
        int r = alloc_ar(ctx, kKindExpression, 3);
        if (r != 3) {
            if (r >= 0) release_ar(ctx, r);
            compiler_error(ctx, "unable to allocate registers to return structures");
            return;
        }
        set_arp(ctx, 0);
        write_tagged(ctx, strf("W%d\tSAR\tAR%d,* \n", v->ar, v->ar));
        release_ar(ctx, v->ar);
        write_tagged(ctx, "u3\tLAR\tAR3,* \n");
        code_written(ctx);
        v->ar = 3;
    }
    ctx.labels->jump(cond::kAlways, kStructResultLabel, -1);
    release_ar(ctx, 3);
    forget_reg(ctx, 3);
}

void n_commaop(EmitContext& ctx, GenNode* n) {
    GenNode* a = n->left;
    GenNode* b = n->right;
    if (!b) {
        traversal_error(ctx, n);
        return;
    }
    if (a) {
        // The left side is a statement of its own: what the enclosing
        // expression holds in ACC is saved first, and its tracking state
        // comes back afterwards.
        free_acc(ctx, nullptr);
        spill_before_inner_statement(ctx, n, a);
        bool ext = ctx.ext_tracking;
        std::vector<bool> ext_stack = ctx.ext_stack;
        a->parent = nullptr;
        n->left = nullptr;
        generate_statement(ctx, a);
        ctx.ext_tracking = ext;
        ctx.ext_stack = std::move(ext_stack);
    }
    become(n, b);
    dispatch(ctx, n);
}

}  // namespace kv::codegen
