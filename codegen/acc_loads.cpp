// Accumulator loads of bit-fields: the field of a word brought into ACC,
// sign-extended through the scratch word for a signed field, masked for an
// unsigned one, or tested in place with BIT under a test.
#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

bool is_signed_field(std::uint32_t t) {
    if (t > kBasicMask) return false;
    int b = basic_type(t);
    return (b >= T_SCHAR && b <= T_LONG) || b == T_ENUM;
}

bool is_test_parent(const GenNode* p) { return p && (p->op_class == -7 || p->op_class == -8 || p->op == EXCLAIM); }

}  // namespace

void load_bitfield(EmitContext& ctx, GenNode* n) {
    int width = static_cast<int>(n->size_bits);
    int bo = n->bit_offset;
    if (width <= 0 || width > 16 || bo < 0 || bo + width > 16) {
        compiler_error(ctx, strf("unexpected op %s in load_bitfield", std::string(operator_name(n->op)).c_str()));
        return;
    }
    unsigned mask = ((1u << width) - 1) & 0xFFFF;
    bool test = is_test_parent(n->parent);
    bool bbnz = false;
    if (is_signed_field(n->type) && !test) {
        std::string text = gen_var(ctx, n);
        write_tagged(ctx, strf("\tLAC\t%s,%d\n", text.c_str(), 16 - bo - width));
        // The fields below it go: read back shifted, they would stand in
        // ACC's low bits under the value, which a comparison subtracting
        // from ACC would see.
        if (bo > 0) write_tagged(ctx, strf("\tANDK\t0%04xH\n", (mask << (16 - width)) & 0xFFFF));
        set_arp(ctx, 0);
        write_tagged(ctx, "U\tSACL\t* \n");
        push_extension_tracking(ctx, true);
        set_sign_mode(ctx, n, false);
        pop_extension_tracking(ctx);
        write_tagged(ctx, strf("U\tLAC\t* ,%d\n", width - 1));
        set_op(n, op::ACCH);
    } else if (width == 1 && test) {
        std::string text = gen_var(ctx, n);
        write_tagged(ctx, strf("\tBIT\t%s,%d\n", text.c_str(), 15 - bo));
        set_op(n, op::BBNZ);
        n->op_class = -3;
        bbnz = true;
    } else if (bo == 0 || test) {
        write_tagged(ctx, strf("\tLACK\t%u\n", (mask << bo) & 0xFFFF));
        std::string text = gen_var(ctx, n);
        write_tagged(ctx, strf("\tAND\t%s\n", text.c_str()));
        set_op(n, op::ACCL);
    } else {
        std::string text = gen_var(ctx, n);
        write_tagged(ctx, strf("\tLAC\t%s,%d\n", text.c_str(), 15 - bo));
        write_tagged(ctx, strf("\tANDK\t0%04xH,15\n", mask));
        set_op(n, op::ACCH);
    }
    if (ctx.labels) ctx.labels->code_written();
    ctx.regs[kAccRow].contents.clear();
    // The field's word offset was its address; in ACC an offset is a
    // constant still to be added.
    if (!bbnz) n->offset = 0;
    if (!bbnz) ctx.acc_owner = n;
}

}  // namespace kv::codegen
