// Dispatch through the operator table, the default handler, and the
// handlers this stage of the generator carries: constants and variables of
// the frame as return values, returns, branches, the parameter-copy
// assignment and PCOMMA. Every other row reports through the default
// handler until its handler is built.
#include <vector>

#include "codegen/calls.hpp"
#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/float_ops.hpp"
#include "codegen/long_ops.hpp"
#include "codegen/operator_table.hpp"
#include "codegen/structs.hpp"
#include "codegen/switch.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

void default_handler(EmitContext& ctx, GenNode* n) { traversal_error(ctx, n); }

bool is_frame_class(int cls) {
    return cls == C_AUTO || cls == C_ARG || cls == kCoveringClass || cls == kParamCopyClass;
}

bool is_unsigned_type(std::uint32_t t) {
    if (t > kBasicMask) return true;  // pointers
    switch (basic_type(t)) {
        case T_UCHAR: case T_USHORT: case T_UINT: case T_ULONG: return true;
        default: return false;
    }
}

// Leaves: a constant is loaded into ACC; a variable stays in memory. With
// `wide` the high word counts too: a one-word constant gets its type's
// extension (an unsigned one with bit 15 set is not sign-extended).
void leaf(EmitContext& ctx, GenNode* n, bool wide) {
    switch (n->op) {
        case ICON: {
            auto value = static_cast<std::int32_t>(n->value);
            bool is32 = is_32bit_type(n->type);
            if (wide && !is32)
                value = is_unsigned_type(n->type) ? (value & 0xFFFF)
                                                  : static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
            load_constant(ctx, value, wide || is32);
            n->op = op::ACCL;
            ctx.acc_owner = n;
            return;
        }
        case NAME:
            n->op = op::VARDATA;
            return;
        default:
            default_handler(ctx, n);
    }
}

// A frame variable's word at `extra` words past it, as an indirect operand
// through AR2 (or the covering register).
void frame_operand(EmitContext& ctx, const GenSymbol* s, long extra) {
    if ((s->storage_class == kCoveringClass || s->storage_class == kParamCopyClass) && s->reg >= 0 &&
        extra == 0) {
        set_arp(ctx, s->reg);
        return;
    }
    point_ar2(ctx, static_cast<int>(s->offset + extra));
}

// The value of a generated operand into ACC with a valid high word.
void to_accl(EmitContext& ctx, GenNode* v, bool is32) {
    if (v->op == op::ACCL || v->op == op::ACC) {
        v->op = op::ACCL;
        return;
    }
    if (v->op == op::VARDATA && v->symbol && is_frame_class(v->symbol->storage_class)) {
        const GenSymbol* s = v->symbol;
        if (is32) {
            frame_operand(ctx, s, v->offset + 1);
            write_tagged(ctx, "U\tZALH\t* \n");
            frame_operand(ctx, s, v->offset);
            write_tagged(ctx, "U\tADDS\t* \n");
        } else {
            sign_mode(ctx, !is_unsigned_type(v->type));
            frame_operand(ctx, s, v->offset);
            write_tagged(ctx, "U\tLAC\t* \n");
        }
        if (ctx.labels) ctx.labels->code_written();
        v->op = op::ACCL;
        ctx.acc_owner = v;
        return;
    }
    default_handler(ctx, v);
}

void n_return(EmitContext& ctx, GenNode* n) {
    if (ctx.fn.symbol && returns_struct(ctx.fn.symbol->type)) {
        st_return(ctx, n);
        return;
    }
    GenNode* v = n->right;
    bool is32 = ctx.fn.symbol && is_32bit_type(ctx.fn.symbol->type);
    if (!is32) {
        n_return16(ctx, n);
        return;
    }
    if (v) {
        if (v->op == ICON || v->op == NAME)
            leaf(ctx, v, true);
        else
            dispatch(ctx, v);
        if (is_long_type(v->type))
            load_acc32(ctx, v);
        else
            to_accl(ctx, v, is32);
    }
    ctx.labels->jump(cond::kAlways, kEpilogueLabel, -1);
}

void n_asg(EmitContext& ctx, GenNode* n) {
    const GenNode* d = n->left;
    const GenNode* s = n->right;
    if (d && s && d->op == NAME && s->op == NAME && d->symbol && s->symbol) {
        int dc = d->symbol->storage_class;
        if ((dc == C_ARG || dc == C_REGPARM || dc == kParamCopyClass) &&
            s->symbol->storage_class == C_ARG && d->symbol->offset == s->symbol->offset) {
            // The parameter's copy is the parameter itself: nothing is
            // stored, and a value that is used is the variable's (r = (p = p)).
            if (n->parent && n->parent->op != PCOMMA) {
                n->op = op::VARDATA;
                n->op_class = operator_row(op::VARDATA).op_class;
                n->symbol = d->symbol;
                n->offset = d->offset;
                n->size_bits = d->size_bits;
                n->text = d->text;
                n->qual = d->qual;
                n->left = n->right = nullptr;
            }
            return;
        }
    }
    n_asg16(ctx, n);
}

// The register that holds a loop counter: BRCR (8) or an AR, for a
// register variable whose value lives in the register; -1 otherwise.
int counter_register(const EmitContext& ctx, const GenNode* counter) {
    if (!counter || counter->op != NAME || !counter->symbol) return -1;
    const GenSymbol* s = counter->symbol;
    if (s->storage_class != C_REG || s->reg < 3 || s->reg > kBrcr) return -1;
    if (s->reg == kBrcr && !ctx.facts->brcr_register_variable) return -1;
    return s->reg;
}

// LOOP (counter, end label): with the counter in BRCR a hardware repeat
// block opens; otherwise the end label is an ordinary loop head.
void n_loop(EmitContext& ctx, GenNode* n) {
    int label = n->right ? static_cast<int>(n->right->value) : 0;
    int reg = counter_register(ctx, n->left);
    if (reg == kBrcr)
        ctx.labels->begin_repeat_block(label);
    else
        ctx.labels->define_label(label);
}

// ENDLOOP (counter, end label): the repeat block closes, or the counter's
// AR is decremented and tested by BANZ. A counter in memory needs the
// arithmetic handlers and is reported until they exist.
void n_endloop(EmitContext& ctx, GenNode* n) {
    int label = n->right ? static_cast<int>(n->right->value) : 0;
    int reg = counter_register(ctx, n->left);
    if (reg == kBrcr) {
        // A label at the block's end must stay inside it: a jump to the
        // address after the last instruction leaves the repeat block
        // instead of repeating it. A NOP carries such a label.
        if (ctx.labels->last_defined() != 0) {
            write_tagged(ctx, "\tNOP\n");
            ctx.labels->code_written();
        }
        ctx.labels->end_repeat_block(label);
    } else if (reg >= 0) {
        if (n->left->offset != 0) compiler_error(ctx, "unexpected offset on AR in n_endloop");
        ctx.labels->jump(cond::BANZDEC, label, reg);
    } else {
        default_handler(ctx, n);
    }
}

}  // namespace

// Compound assignments, ++ and -- as statements (assign16.cpp).
void n_opasg16(EmitContext& ctx, GenNode* n);

void dispatch(EmitContext& ctx, GenNode* n) {
    if (!n) return;
    // Handlers call one another down the tree; a tree deeper than any the
    // parser writes (a long right chain, say) is refused, not followed.
    if (ctx.dispatch_depth >= kMaxDispatchDepth) {
        compiler_error(ctx, "expression nested too deeply", true);
        return;
    }
    struct Depth {
        int& d;
        explicit Depth(int& v) : d(v) { ++d; }
        ~Depth() { --d; }
    } depth(ctx.dispatch_depth);
    // Floating operands or results: the F$$ routines (float_ops.cpp).
    if (float_node(ctx, n)) return;
    // Compound assignments, ++ and -- of longs (long_assign.cpp).
    if (long_opasg_node(ctx, n)) return;
    switch (n->op) {
        case ICON: case NAME: leaf(ctx, n, ctx.ext_tracking); return;
        case op::ARX: return;  // a register variable's value: nothing to generate
        case op::BRCRNODE: return;  // BRCR read: the translation engine loads it (LAMM BRCR)
        case op::ARIND: return;  // a word through a register, generated already
        case op::ARIND + op::kSpillStep: reload_ar(ctx, n); return;  // and put aside by a call
        case op::PORT: n_port_read(ctx, n); return;
        case RETURN: n_return(ctx, n); return;
        case URETURN: ctx.labels->jump(cond::kAlways, kEpilogueLabel, -1); return;
        case BRANCH:
            if (n->left) ctx.labels->jump(cond::kAlways, static_cast<int>(n->left->value), -1);
            return;
        case ASG:
            if (n_regvar_asg(ctx, n) || n_brcr_asg(ctx, n) || n_port_asg(ctx, n)) return;
            n_asg(ctx, n);
            return;
        case PLUSASG: case MINUSASG: case ANDBASG: case ORBASG: case XORBASG: case SLLASG: case MULTASG:
        case DIVASG: case MODASG: case SRLASG:
        case PLUSPLUS: case MINMIN:
            if (n_regvar_opasg(ctx, n) || n_brcr_opasg(ctx, n)) return;
            n_opasg16(ctx, n);
            return;
        case CALL: case UCALL: case XCALL: case UXCALL: case STCALL: case USTCALL: n_call(ctx, n); return;
        case PLUS: case MINUS: case MULT: case ANDB: case ORB: case XORB: case SLL: n_arith16(ctx, n); return;
        case SRL: case UMINUS: case DIV: case MOD: case NOTB: case ABS: n_int16(ctx, n); return;
        case op::AND3: case op::OR3: case op::XOR3: n_long_bitwise3(ctx, n); return;
        case SCONV: case PCONV: n_sconv16(ctx, n); return;
        case UAND: n_uand16(ctx, n); return;
        case SCON: n_scon16(ctx, n); return;
        case UMULT: case op::UMULTINC: n_umult16(ctx, n); return;
        case SWITCH: n_switch(ctx, n); return;
        case EQ: case NEQ: case LE: case LT: case GE: case GT: case ULE: case ULT: case UGE: case UGT:
        case ANDAND: case OROR: case EXCLAIM: case CBRANCH: case QUEST: n_condition_value(ctx, n); return;
        case LOOP: n_loop(ctx, n); return;
        case ENDLOOP: n_endloop(ctx, n); return;
        case STDOT: n_stdot(ctx, n); return;
        case STREF: n_stref(ctx, n); return;
        case STASG: case ARASG: n_stasg(ctx, n); return;
        case STARG: n_starg(ctx, n); return;
        case COMMAOP: n_commaop(ctx, n); return;
        case PCOMMA: {
            // Both sides in order, each as a statement; chains of PCOMMA are
            // walked without recursion.
            std::vector<GenNode*> todo{n->right, n->left};
            while (!todo.empty()) {
                GenNode* t = todo.back();
                todo.pop_back();
                if (t && t->op == PCOMMA) {
                    todo.push_back(t->right);
                    todo.push_back(t->left);
                } else {
                    generate_statement(ctx, t);
                }
            }
            return;
        }
        default:
            default_handler(ctx, n);
    }
}

// The value of an expression statement that must still be read (a
// volatile access): a word or long in memory is loaded, a port is read
// into the scratch word.
void read_statement_value(EmitContext& ctx, GenNode* n) {
    if (n->op == op::PORT) {
        read_port_into_tmp(ctx, n);
        return;
    }
    if (n->op != op::VARDATA && n->op != op::ARIND && n->op != op::UMULTINC) return;
    if (is_32bit_type(n->type) || is_float_type(n->type)) {
        load_acc32(ctx, n);
        return;
    }
    if (n->size_bits > 0 && n->size_bits < 16) {
        free_acc(ctx, n);
        load_bitfield(ctx, n);
    } else {
        load_memory_word(ctx, n);
    }
    if (ctx.labels) ctx.labels->code_written();
}

void generate_statement(EmitContext& ctx, GenNode* tree) {
    if (!tree) return;
    int saved_next_free = ctx.fn.next_free;
    ctx.acc_owner = nullptr;
    ctx.accb_owner = nullptr;
    ctx.ext_tracking = false;
    ctx.ext_stack.clear();
    int saved_depth = ctx.fn.push_depth;
    ctx.fn.push_depth = 0;
    GenNode* saved_statement = ctx.statement;
    ctx.statement = tree;
    // The operands waiting in an enclosing statement keep their registers:
    // temporaries taken here end with this statement.
    std::vector<EmitContext::WaitingOperand> outer_waiting;
    outer_waiting.swap(ctx.waiting);
    if (ctx.opt.trace) {
        std::fputs("OPT, SU, PRINT, ", stdout);
        trace_tree(ctx, tree);
        std::fputs("GEN CODE...", stdout);
    }
    if (!saved_statement) regvars_find_spare(ctx, tree);
    regvars_before_statement(ctx, tree);
    dispatch(ctx, tree);
    if (ctx.opt.trace) std::fputs("DONE", stdout);
    ctx.fn.next_free = saved_next_free;
    if (ctx.fn.push_depth != 0) adjust_register(ctx, -ctx.fn.push_depth, 1);
    // A volatile access is read although nobody takes its value.
    if (tree->qual & Q_VOLATILE) read_statement_value(ctx, tree);
    // A word read through a stepped pointer (*p++ as a statement) whose
    // value nobody takes: the pointer is stepped and stored back now.
    if (tree->op == op::UMULTINC) after_indirect_use(ctx, tree);
    if ((tree->op == op::ARX || tree->op == op::ARIND) && tree->ar >= 0) {
        release_ar(ctx, tree->ar);
        // A 32-bit value reached through the register holds it twice.
        if (tree->op == op::ARIND && is_32bit_type(tree->type)) release_ar(ctx, tree->ar);
    }
    // After the root's register is released: a register variable's
    // register is reserved again, once the outermost statement is done (the
    // uses that the rest of an enclosing statement holds still count after
    // the left side of a comma or a part of a sequence).
    if (!saved_statement) {
        regvars_after_statement(ctx);
        regvars_give_back(ctx);
    }
    ctx.acc_owner = nullptr;
    clear_offset_marks(ctx);
    ctx.fn.push_depth = saved_depth;
    ctx.statement = saved_statement;
    ctx.waiting.swap(outer_waiting);
}

}  // namespace kv::codegen
