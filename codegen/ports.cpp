// I/O ports: a NAME of an ioport variable (its assembly name "_port"
// followed by the port number in hexadecimal) becomes PORT before the
// statement is generated. A port read where a value is wanted goes through
// the frame scratch word (IN) into the accumulator; an assignment to a port
// writes the value from an addressable place (OUT).
#include <cstdlib>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

void read_port_into_tmp(EmitContext& ctx, GenNode* n) {
    set_arp(ctx, 0);
    write_tagged(ctx, strf("U\tIN\t* ,0%lxh\n", static_cast<unsigned long>(n->value) & 0xFFFFUL));
    if (ctx.labels) ctx.labels->code_written();
    set_op(n, op::TMP);
    n->offset = 0;
}

namespace {

// The scratch word into ACC, extended by the node's type.
void tmp_to_acc(EmitContext& ctx, GenNode* n) {
    free_acc(ctx, n);
    bool uns = is_unsigned16(n->type);
    set_arp(ctx, 0);
    if (uns) {
        write_tagged(ctx, "U\tZALS\t* \n");
    } else {
        if (ctx.tracked.sign != 1) sign_mode(ctx, true);
        write_tagged(ctx, "U\tLAC\t* \n");
    }
    ctx.regs[kAccRow].contents.clear();
    set_op(n, op::ACCL);
    ctx.acc_owner = n;
}

}  // namespace

bool mark_port(GenNode* n) {
    if (!n || n->op != NAME || !n->symbol || !(n->symbol->scqual & SCQ_cregister)) return false;
    const std::string& name = n->symbol->name;
    if (name.size() <= 5) return false;
    char* end = nullptr;
    unsigned long number = std::strtoul(name.c_str() + 5, &end, 16);
    if (!end || *end != '\0' || number > 0xFFFF) return false;
    set_op(n, op::PORT);
    n->value = static_cast<long>(number);
    n->offset = 0;
    return true;
}

void n_port_read(EmitContext& ctx, GenNode* n) {
    read_port_into_tmp(ctx, n);
    // An expression statement of its own reads the port and keeps nothing.
    if (n->parent && n->parent->op != PCOMMA) tmp_to_acc(ctx, n);
}

bool n_port_asg(EmitContext& ctx, GenNode* n) {
    GenNode* d = n->left;
    GenNode* s = n->right;
    if (!d || !s || d->op != op::PORT) return false;
    s->parent = n;
    if (s->op == op::PORT) {
        read_port_into_tmp(ctx, s);
    } else if (s->op == NAME) {
        set_op(s, op::VARDATA);
    } else if (s->op != ICON) {
        dispatch(ctx, s);
    }
    // The value where OUT can read it: memory, the scratch word or the
    // stack top.
    if (s->op != op::TMP) {
        if (s->op == op::STKVAL) {
            adjust_register(ctx, -1, 1);
            set_op(s, op::TOP);
        }
        GenNode* holder = new_node(ctx, op::ACCL, s, nullptr, s->type);
        s->parent = holder;
        CoreMachine m(ctx);
        xlate::Engine engine(m);
        engine.translate_unary(holder, xlate::to_addressable, 1);
        s = holder->left;
        s->parent = n;
        n->right = s;
    }
    if ((s->op == op::VARDATA || s->op == op::ARIND || s->op == op::UMULTINC) && s->size_bits > 0 &&
        s->size_bits < 16) {
        load_bitfield(ctx, s);
        set_arp(ctx, 0);
        write_tagged(ctx, "U\tSACL\t* \n");
        if (ctx.acc_owner == s) ctx.acc_owner = nullptr;
        set_op(s, op::TMP);
    }
    std::string text;
    switch (s->op) {
        case op::VARDATA: case op::ARIND: case op::UMULTINC: text = gen_var(ctx, s); break;
        case op::TMP: case op::TOP: text = gen_var(ctx, s); break;
        default:
            compiler_error(ctx, "something wrong in port_asg!!!\n");
            return true;
    }
    write_tagged(ctx, strf("\tOUT\t%s,0%lxh\n", text.c_str(), static_cast<unsigned long>(d->value) & 0xFFFFUL));
    if (ctx.labels) ctx.labels->code_written();
    after_indirect_use(ctx, s);
    // A used value: the source's value, in ACC when it went through TMP.
    if (n->parent && n->parent->op != PCOMMA) {
        if (s->op == op::TMP) {
            tmp_to_acc(ctx, s);
        }
        n->op = s->op;
        n->op_class = s->op_class;
        n->symbol = s->symbol;
        n->offset = s->offset;
        n->ar = s->ar;
        if (ctx.acc_owner == s) ctx.acc_owner = n;
    }
    n->left = n->right = nullptr;
    return true;
}

}  // namespace kv::codegen
