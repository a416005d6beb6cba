// Calls: the argument list pushed right to left, the call itself (a named
// function, a run-time routine or an address in ACC through CALA), the
// caller's pop of the argument words and the machine state after the call,
// taken from the callee's CallSummary when the callee was generated earlier
// in this module.
#include "codegen/calls.hpp"

#include "codegen/core.hpp"
#include "codegen/data_layout.hpp"
#include "codegen/expr.hpp"
#include "codegen/float_ops.hpp"
#include "codegen/long_ops.hpp"
#include "codegen/operator_table.hpp"
#include "codegen/structs.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

// Everything a call may change, for a callee we know nothing about.
void forget_after_unknown_call(EmitContext& ctx) {
    ctx.tracked.sign = kUnknown;
    ctx.tracked.ar2 = 0;
    forget_page(ctx);
    if (ctx.fn.summary) {
        ctx.fn.summary->changes_page = true;
        ctx.fn.summary->uses_ar2 = true;
    }
}

// The state every call leaves: ARP = AR1, no accumulator owner, nothing
// known about AR3-AR7, BRCR and ACC.
void forget_registers(EmitContext& ctx) {
    ctx.tracked.arp = 1;
    if (ctx.labels) ctx.labels->note_arp(1);
    ctx.acc_owner = nullptr;
    for (int r = 3; r <= kAccRow; ++r) ctx.regs[static_cast<std::size_t>(r)].contents.clear();
}

// One argument: its value generated and pushed on the software stack.
void push_argument(EmitContext& ctx, GenNode* a) {
    if (!a) return;
    if (is_float_type(a->type)) {
        float_operand(ctx, a);
        float_push(ctx, a);
        return;
    }
    if (is_long_type(a->type)) {
        // Two words, low word first.
        if (a->op != ICON) dispatch(ctx, a);
        long_push(ctx, a);
        return;
    }
    if (is_32bit_type(a->type)) {
        compiler_error(ctx, "Unable to push a 32-bit argument");
        return;
    }
    if (a->op != ICON) dispatch(ctx, a);
    push_value(ctx, a);
}

}  // namespace

void call_runtime(EmitContext& ctx, std::string_view name, bool written_call) {
    set_arp(ctx, 1);
    write_tagged(ctx, std::string(written_call ? "F" : "f") + "\tCALL\t" + std::string(name) + "\n");
    if (ctx.labels) ctx.labels->code_written();
    add_undefined(ctx, name);
    note_call_name(ctx, name);
    ctx.tracked.sign = kUnknown;
    ctx.regs[kAccRow].contents.clear();
}

void n_arglist(EmitContext& ctx, GenNode* list) {
    // The last argument first; a nested list is walked down its left side.
    GenNode* n = list;
    while (n && n->op == COMMA) {
        push_argument(ctx, n->right);
        n = n->left;
    }
    push_argument(ctx, n);
}

void n_call(EmitContext& ctx, GenNode* n) {
    n->offset = 0;
    // The callee may use AR3-AR5: operands of the statement that still hold
    // one of them go to frame temporaries first.
    spill_ars(ctx, ctx.statement, n);
    // A value in ACC that the statement still needs goes to the stack
    // before the arguments, whose words alone the call pops; so does one
    // waiting in ACCB.
    save_accb_for_call(ctx);
    free_acc(ctx, n);
    int d0 = ctx.fn.push_depth;
    GenNode* args = nullptr;
    if (n->op == CALL || n->op == STCALL) args = n->right;
    if (n->op == XCALL) args = n->left;
    bool struct_call = n->op == STCALL || n->op == USTCALL;
    if (args) {
        if (args->op == COMMA)
            n_arglist(ctx, args);
        else
            push_argument(ctx, args);
    }
    // A structure's result address follows the arguments (structs.cpp).
    if (struct_call) st_call_ptr(ctx, n, ctx.fn.push_depth - d0);
    int words = ctx.fn.push_depth - d0;

    std::shared_ptr<CallSummary> callee;
    if (n->op == XCALL || n->op == UXCALL) {
        call_runtime(ctx, "_" + n->text, true);
    } else {
        GenNode* f = n->left;
        if (!f) {
            compiler_error(ctx, "call without a function");
            return;
        }
        // A function's name, or its address (UAND of the name, typed pointer
        // to function), is a named call.
        std::uint32_t t = f->type;
        bool named = false;
        if (f->op == NAME && f->symbol && f->offset == 0)
            named = ((t >> 4) & 3u) == D_FCN;
        else if (f->op == UAND && f->left && f->left->op == NAME && f->left->symbol && f->left->offset == 0)
            named = ((t >> 4) & 3u) == D_PTR && ((t >> 6) & 3u) == D_FCN;
        if (named && f->op == UAND) f = f->left;
        if (named) {
            // A named function.
            set_arp(ctx, 1);
            // Its own symbol record declares it (".globl" for an external
            // one); a static function must not become global here.
            write_tagged(ctx, "F\tCALL\t" + f->symbol->name + "\n");
            note_call_name(ctx, f->symbol->name);
            callee = f->symbol->summary;
        } else if (f->op == ICON) {
            set_arp(ctx, 1);
            write_tagged(ctx, strf("F\tCALL\t0%04lxh\n", static_cast<unsigned long>(f->value) & 0xFFFFUL));
            ctx.fn.lf = false;
        } else {
            // An address computed into ACC.
            if (f->op == NAME)
                f->op = op::VARDATA, f->op_class = operator_row(op::VARDATA).op_class;
            else
                dispatch(ctx, f);
            if (f->op == op::VARADDR) load_varaddr(ctx, f);
            if (f->op == op::ACC || f->op == op::ACCL) {
                add_offset(ctx, f);
            } else {
                f->parent = n;
                CoreMachine m(ctx);
                xlate::Engine engine(m);
                engine.translate_unary(n, xlate::to_acc, 1);
            }
            set_arp(ctx, 1);
            write_tagged(ctx, "F\tCALA\n");
            ctx.fn.lf = false;
        }
        if (ctx.labels) ctx.labels->code_written();
    }

    if (callee && callee != ctx.fn.summary) {
        if (callee->changes_page) {
            forget_page(ctx);
            if (ctx.fn.summary) ctx.fn.summary->changes_page = true;
        }
        if (callee->uses_ar2) {
            ctx.tracked.ar2 = 0;
            if (ctx.fn.summary) ctx.fn.summary->uses_ar2 = true;
        }
        ctx.tracked.sign = callee->exit_sign == 0xFF ? kUnknown : callee->exit_sign;
    } else {
        forget_after_unknown_call(ctx);
    }
    forget_registers(ctx);
    if (words > 0) adjust_register(ctx, -words, 1);
    if (!struct_call && (basic_type(n->type) != T_VOID || n->type > kBasicMask)) {
        n->op = op::ACCL;
        ctx.acc_owner = n;
    }
}

}  // namespace kv::codegen
