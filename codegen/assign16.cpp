// The 16-bit compound assignments (+=, -=, *=, /=, %=, &=, |=, ^=, <<=, >>=)
// and the increments and decrements. A destination without side effects (a
// variable, a word reached through a pointer expression of variables and
// constants, or a whole-word member of either) makes `a op= b` into
// `a = a op b`: the destination's tree is copied for the read. Any other
// word or bit-field (`*p++`, `a[i++]`, `(q++)->f`) has its address
// evaluated once into an auxiliary register, which serves the read and the
// store. A pointer
// in an auxiliary register is read and written in the register itself, so
// the register is stepped. The value of the assignment is the value stored;
// the value of `x++` and `x--` is the stored value with the step taken back
// in the accumulator. A bit-field member goes through the bit-field load and
// store, and its value is read from the field (the old value kept on the
// stack for ++ and --). Long and floating forms are reported.
#include <string>
#include <vector>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/long_ops.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

constexpr int kMaxCopyNodes = 64;

bool is_unsigned_word(std::uint32_t t) {
    if (t > kBasicMask) return false;
    switch (basic_type(t)) {
        case T_UCHAR: case T_USHORT: case T_UINT: return true;
        default: return false;
    }
}

// A structure member of one word or more (not a bit-field).
bool whole_member(const GenNode* d) {
    return (d->op == STDOT || d->op == STREF) && d->right && d->right->size_bits >= 16;
}

// A bit-field member: read, operated on and stored back through the
// bit-field load and store, as a statement only.
bool field_member(const GenNode* d) {
    return (d->op == STDOT || d->op == STREF) && d->right && d->right->size_bits > 0 && d->right->size_bits < 16;
}

// The type the operation is done in: the destination's promoted type with
// the right operand's. An int divided by an unsigned value (the conversion
// to the destination's type put on the right changes no bit) is an unsigned
// division, as in `a = a / b`; a bit-field narrower than a word, unsigned
// or not, promotes to int, so it divides unsigned only by an unsigned value.
// Only that added conversion is looked through: a user's cast, to the
// destination's type or another, gives the right operand its type.
std::uint32_t division_type(const GenNode* d, const GenNode* s, int bop) {
    const bool narrow = field_member(d);
    if ((bop != DIV && bop != MOD) || (is_unsigned_word(d->type) && !narrow)) return d->type;
    const GenNode* x = s;
    if (x && x->op == SCONV && (x->flags & kOperandConversion) && x->left && is_word_type(x->left->type)) x = x->left;
    if (x && is_unsigned_word(x->type)) return T_UINT;
    return narrow && is_unsigned_word(d->type) ? T_INT : d->type;
}

// The copy of a bit-field destination generated and its field loaded into
// the accumulator.
bool load_field(EmitContext& ctx, GenNode* f) {
    dispatch(ctx, f);
    if ((f->op != op::VARDATA && f->op != op::ARIND) || f->size_bits <= 0 || f->size_bits >= 16) {
        compiler_error(ctx, strf("unexpected lhs op %s in n_postincr", std::string(operator_name(f->op)).c_str()));
        return false;
    }
    free_acc(ctx, f);
    load_bitfield(ctx, f);
    return true;
}

// A destination with a side effect (*p++, a[i++], (p++)->m): its address
// is evaluated once into an auxiliary register, through which the value is
// read and stored. `*p++` steps p in memory at once and keeps the register
// on the word. Returns the node of the read (nullptr: not such a place).
GenNode* address_once(EmitContext& ctx, GenNode* d, long* post_step) {
    if (!(d->op == UMULT || d->op == op::UMULTINC || (d->op == STDOT || d->op == STREF))) return nullptr;
    // Addresses of enclosing destinations wait in registers while this one
    // is made: with fewer than two registers left they go to frame
    // temporaries (reloaded at their use), so nesting never runs out.
    int free_regs = 0;
    for (int r = 3; r <= 7; ++r)
        if (ctx.regs[static_cast<std::size_t>(r)].uses == 0) ++free_regs;
    if (free_regs < 2 && ctx.statement) spill_ars(ctx, ctx.statement, d, 7);
    dispatch(ctx, d);
    if (d->op == op::UMULTINC && d->ar >= 3 && d->ar <= 7 && !d->left && post_step) {
        // A register variable stepped by the access (*p++ with p in the
        // register): the register addresses the word for the read and the
        // store, and the caller steps it after the store.
        *post_step = d->value;
        d->op = op::ARIND;
        d->op_class = operator_row(d->op).op_class;
    } else if (d->op == op::UMULTINC && d->ar >= 3 && d->ar <= 7) {
        long step = d->value;
        after_indirect_use(ctx, d);
        adjust_register(ctx, -step, d->ar);
        ctx.regs[static_cast<std::size_t>(d->ar)].contents.clear();
    }
    if (d->op != op::ARIND || d->ar < 3 || d->ar > 7) return nullptr;
    if (d->offset != 0) {
        adjust_register(ctx, d->offset, d->ar);
        ctx.regs[static_cast<std::size_t>(d->ar)].contents.clear();
        d->offset = 0;
    }
    GenNode* c = new_node(ctx, op::ARIND, nullptr, nullptr, d->type);
    c->ar = d->ar;
    c->offset = 0;
    c->qual = d->qual;
    c->size_bits = d->size_bits;
    c->bit_offset = d->bit_offset;
    // A 32-bit word pair is reached through the register twice.
    ctx.regs[static_cast<std::size_t>(d->ar)].uses += is_32bit_type(d->type) ? 2 : 1;
    return c;
}

}  // namespace

GenNode* address_once_for(EmitContext& ctx, GenNode* d, long* post_step) { return address_once(ctx, d, post_step); }

void step_after_store(EmitContext& ctx, int ar, long step) {
    if (step == 0 || ar < 3 || ar > 7) return;
    adjust_register(ctx, step, ar);
    ctx.regs[static_cast<std::size_t>(ar)].contents.clear();
}

// A compound assignment's destination tree copied without recursion for its second use;
// nullptr when it holds a node that could have a side effect or is too
// large to read twice.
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
            case SCONV: case PCONV: case UAND: case ANDB: case ORB: case XORB: case STDOT: case STREF:
            case DIV: case MOD: case SRL: case UMINUS: case NOTB: case PMCONV:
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

// The plain operator of a compound assignment, ++ or -- (0: none).
int compound_binary_op(int op) {
    switch (op) {
        case PLUSASG: case PLUSPLUS: return PLUS;
        case MINUSASG: case MINMIN: return MINUS;
        case ANDBASG: return ANDB;
        case ORBASG: return ORB;
        case XORBASG: return XORB;
        case SLLASG: return SLL;
        case MULTASG: return MULT;
        case DIVASG: return DIV;
        case MODASG: return MOD;
        case SRLASG: return SRL;
        default: return 0;
    }
}


void n_opasg16(EmitContext& ctx, GenNode* n) {
    GenNode* d = n->left;
    GenNode* s = n->right;
    int bop = compound_binary_op(n->op);
    bool statement = !n->parent || n->parent->op == PCOMMA;
    bool post_step = n->op == PLUSPLUS || n->op == MINMIN;
    if (!d || !s || bop == 0 || !is_word_type(d->type) || !is_word_type(n->type) ||
        !(d->op == NAME || d->op == UMULT || d->op == op::UMULTINC || whole_member(d) || field_member(d)) ||
        (d->size_bits > 0 && d->size_bits < 16)) {
        traversal_error(ctx, n);
        return;
    }
    const bool is_field = field_member(d);
    GenNode* read = copy_lvalue(ctx, d);
    // A bit-field through an address with a side effect ((q++)->f): the
    // address once into an AR, which serves the read, the store and the
    // field's value.
    bool once = false;
    long after_step = 0;
    if (!read) {
        d->parent = n;
        read = address_once(ctx, d, &after_step);
        once = read != nullptr;
    }
    const int post_ar = read ? read->ar : -1;
    if (!read) {
        traversal_error(ctx, n);
        return;
    }
    if (post_step && !statement && s->op != ICON) {
        compiler_error(ctx, strf("unexpected op %s on rhs of PLUSPLUS/MINMIN",
                                 std::string(operator_name(s->op)).c_str()));
        return;
    }
    long step = s->op == ICON ? (n->op == MINMIN ? -s->value : s->value) : 0;
    // A bit-field's value is read from the field: the old one, kept on the
    // stack, for x++ and x--; the stored one after the other forms.
    GenNode* field = nullptr;
    if (is_field && !statement && once && !post_step) {
        // The new value is read back from the field through the register
        // the store keeps for it (below).
    } else if (is_field && !statement && once) {
        field = new_node(ctx, op::ARIND, nullptr, nullptr, read->type);
        field->ar = read->ar;
        field->qual = read->qual;
        field->size_bits = read->size_bits;
        field->bit_offset = read->bit_offset;
        ++ctx.regs[static_cast<std::size_t>(read->ar)].uses;
        field->parent = n;
        if (!load_field(ctx, field)) return;
        push_value(ctx, field);
    } else if (is_field && !statement) {
        field = copy_lvalue(ctx, d);
        if (!field) {
            traversal_error(ctx, n);
            return;
        }
        field->parent = n;
        if (post_step && !load_field(ctx, field)) return;
        if (post_step) push_value(ctx, field);
    }
    GenNode* value;
    if (is_long_type(s->type)) {
        // A long right operand (i /= l, j %= l): the operation is long, on
        // the destination's value widened by its own type, and its result
        // is narrowed back to the destination's type.
        GenNode* wide = new_node(ctx, SCONV, read, nullptr, s->type);
        value = new_node(ctx, SCONV, new_node(ctx, bop, wide, s, s->type), nullptr, d->type);
    } else {
        value = new_node(ctx, bop, read, s, division_type(d, s, bop));
    }
    n->op = ASG;
    n->op_class = operator_row(ASG).op_class;
    n->right = value;
    value->parent = n;
    d->parent = n;
    n_asg16(ctx, n);
    step_after_store(ctx, post_ar, after_step);
    if (field) {
        if (ctx.acc_owner == n) ctx.acc_owner = nullptr;
        // The field store kept the destination's register for a read back
        // that the field's own copy makes instead.
        if (n->op == op::ARIND) release_ar(ctx, n->ar);
        if (!post_step && !load_field(ctx, field)) return;
        n->op = field->op;
        n->op_class = field->op_class;
        n->left = n->right = nullptr;
        n->offset = 0;
        n->bit_offset = 0;
        n->size_bits = 16;
        if (ctx.acc_owner == field) ctx.acc_owner = n;
        return;
    }
    if (!post_step || statement || step == 0) return;
    // x++ and x-- whose value is used: the stored value less the step.
    if (n->op != op::ACC && n->op != op::ACCL) {
        compiler_error(ctx, strf("unexpected lhs op %s in n_postincr", std::string(operator_name(n->op)).c_str()));
        return;
    }
    add_offset(ctx, n);
    add_constant(ctx, static_cast<std::int32_t>(-step), false);
    ctx.regs[kAccRow].contents.clear();
    n->op = op::ACC;
    n->op_class = operator_row(op::ACC).op_class;
    ctx.acc_owner = n;
}

}  // namespace kv::codegen
