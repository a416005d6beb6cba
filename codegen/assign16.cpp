// The 16-bit compound assignments (+=, -=, &=, |=, ^=, <<=, *=) and the
// increments and decrements met as statements. The destination has no side
// effect (a variable, or a word reached through a pointer expression of
// variables and constants), so `a op= b` is generated as `a = a op b`: the
// destination's tree is copied for the read. A pointer in an auxiliary
// register is read and written in the register itself, so the register is
// stepped. Long, floating, bit-field and DIV/MOD forms, and these operators
// where their value is used, are reported.
#include <string>
#include <vector>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

constexpr int kMaxCopyNodes = 64;

void report(EmitContext& ctx, const GenNode* n) {
    compiler_error(ctx, strf("error traversing tree, node %s, %d\n",
                             std::string(operator_name(n->op)).c_str(), n->op));
}

bool is_16bit_integer(std::uint32_t t) {
    // Derivation bits 4-5 hold the outermost one: a pointer is one word.
    if (t > kBasicMask) return ((t >> 4) & 3) == D_PTR;
    switch (basic_type(t)) {
        case T_SCHAR: case T_CHAR: case T_SHORT: case T_INT: case T_ENUM:
        case T_UCHAR: case T_USHORT: case T_UINT: return true;
        default: return false;
    }
}

// The destination's tree copied without recursion; nullptr when it holds a
// node that could have a side effect or is too large to read twice.
GenNode* copy_lvalue(EmitContext& ctx, const GenNode* src) {
    struct Item {
        const GenNode* from;
        GenNode** slot;
        GenNode* parent;
    };
    GenNode* root = nullptr;
    std::vector<Item> todo{{src, &root, nullptr}};
    int count = 0;
    while (!todo.empty()) {
        Item it = todo.back();
        todo.pop_back();
        if (!it.from) continue;
        switch (it.from->op) {
            case NAME: case ICON: case UMULT: case PLUS: case MINUS: case MULT: case SLL:
            case SCONV: case PCONV: case UAND: case ANDB: case ORB: case XORB:
                break;
            default:
                return nullptr;
        }
        if (++count > kMaxCopyNodes) return nullptr;
        GenNode* c = ctx.nodes.make();
        const GenNode* f = it.from;
        c->op = f->op;
        c->op_class = f->op_class;
        c->su_need = f->su_need;
        c->flags = f->flags;
        c->ar = f->ar;
        c->type = f->type;
        c->result_type = f->result_type;
        c->qual = f->qual;
        c->symbol = f->symbol;
        c->text = f->text;
        c->offset = f->offset;
        c->bit_offset = f->bit_offset;
        c->size_bits = f->size_bits;
        c->value = f->value;
        c->parent = it.parent;
        *it.slot = c;
        todo.push_back({f->right, &c->right, c});
        todo.push_back({f->left, &c->left, c});
    }
    return root;
}

int binary_of(int op) {
    switch (op) {
        case PLUSASG: case PLUSPLUS: return PLUS;
        case MINUSASG: case MINMIN: return MINUS;
        case ANDBASG: return ANDB;
        case ORBASG: return ORB;
        case XORBASG: return XORB;
        case SLLASG: return SLL;
        case MULTASG: return MULT;
        default: return 0;
    }
}

}  // namespace

void n_opasg16(EmitContext& ctx, GenNode* n) {
    GenNode* d = n->left;
    GenNode* s = n->right;
    int bop = binary_of(n->op);
    bool statement = !n->parent || n->parent->op == PCOMMA;
    if (!d || !s || bop == 0 || !statement || !is_16bit_integer(d->type) || !is_16bit_integer(n->type) ||
        (d->op != NAME && d->op != UMULT) || (d->size_bits > 0 && d->size_bits < 16)) {
        report(ctx, n);
        return;
    }
    GenNode* read = copy_lvalue(ctx, d);
    if (!read) {
        report(ctx, n);
        return;
    }
    GenNode* value = new_node(ctx, bop, read, s, d->type);
    n->op = ASG;
    n->op_class = operator_row(ASG).op_class;
    n->right = value;
    value->parent = n;
    d->parent = n;
    n_asg16(ctx, n);
}

}  // namespace kv::codegen
