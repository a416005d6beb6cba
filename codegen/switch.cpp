// SWITCH: the value brought into ACC (extended, ACCL) and then a jump table
// in section ".switch", read with TBLR and entered with BACC, or a chain of
// compares, chosen by the number of cases and of holes. A constant value
// jumps straight to its case.
#include <vector>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/long_ops.hpp"
#include "codegen/operator_table.hpp"
#include "codegen/switch.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

struct SwitchItem {
    bool is_default = false;
    long value = 0;
    int label = 0;
};

// The case list (a left-nested COMMA chain) in source order; false when an
// item is not a CASE of a constant and a label or a final DEFAULT.
bool collect_items(const GenNode* list, std::vector<SwitchItem>& items) {
    std::vector<const GenNode*> rev;
    const GenNode* l = list;
    while (l && l->op == COMMA) {
        rev.push_back(l->right);
        l = l->left;
    }
    if (l) rev.push_back(l);
    for (auto it = rev.rbegin(); it != rev.rend(); ++it) {
        const GenNode* c = *it;
        SwitchItem s;
        if (c && c->op == CASE && !c->left && !c->right) {
            // As the tree rewrite leaves it: the value and the label in the node.
            s.value = static_cast<long>(c->value);
            s.label = c->true_label;
        } else if (c && c->op == CASE && c->left && c->left->op == ICON && c->right && c->right->op == LABELREF) {
            s.value = static_cast<long>(c->left->value);
            s.label = static_cast<int>(c->right->value);
        } else if (c && c->op == DEFAULT && c->left && c->left->op == LABELREF && it + 1 == rev.rend()) {
            s.is_default = true;
            s.label = static_cast<int>(c->left->value);
        } else {
            return false;
        }
        items.push_back(s);
    }
    return true;
}

}  // namespace

bool use_jump_table(long cases, long range) {
    return cases > 6 && (range - cases <= 10 || range - cases <= range / 3);
}

void n_switch(EmitContext& ctx, GenNode* n) {
    GenNode* v = n->left;
    std::vector<SwitchItem> items;
    if (!v || !collect_items(n->right, items)) {
        compiler_error(ctx, "malformed switch");
        return;
    }
    // A long value is compared and indexed as 32 bits (long_ops.cpp).
    bool is_long = is_long_type(v->type);
    if (is_32bit_type(v->type) && !is_long) {
        compiler_error(ctx, "error traversing tree, node SWITCH, 40\n");
        return;
    }
    v->parent = n;

    bool has_default = !items.empty() && items.back().is_default;
    std::size_t case_count = items.size() - (has_default ? 1 : 0);
    if (case_count == 0) {
        // Only DEFAULT (or nothing): the value is still evaluated.
        if (v->op != ICON && v->op != NAME) dispatch(ctx, v);
        if (has_default) ctx.labels->jump(cond::kAlways, items.back().label, -1);
        return;
    }
    int deflt = has_default ? items.back().label : ctx.labels->new_internal_label();
    ctx.labels->mark_case_label(deflt);
    for (const SwitchItem& s : items)
        if (!s.is_default) ctx.labels->mark_case_label(s.label);

    // The case values as the switch's type gives them.
    bool is_unsigned = v->type > kBasicMask || basic_type(v->type) == T_UCHAR ||
                       basic_type(v->type) == T_USHORT || basic_type(v->type) == T_UINT;
    auto widen = [&](long x) -> long {
        if (is_long)
            return basic_type(v->type) == T_ULONG ? static_cast<long>(static_cast<std::uint32_t>(x))
                                                   : static_cast<long>(static_cast<std::int32_t>(x));
        return is_unsigned ? static_cast<long>(x & 0xFFFF) : static_cast<long>(static_cast<std::int16_t>(x & 0xFFFF));
    };

    if (v->op == ICON) {
        long x = widen(static_cast<long>(v->value));
        int target = deflt;
        for (const SwitchItem& s : items)
            if (!s.is_default && widen(s.value) == x) target = s.label;
        ctx.labels->jump(cond::kAlways, target, -1);
        if (!has_default) ctx.labels->define_label(deflt);
        return;
    }

    // The value into ACC, extended to 32 bits.
    push_extension_tracking(ctx, true);
    if (v->op == NAME)
        v->op = op::VARDATA, v->op_class = operator_row(op::VARDATA).op_class;
    else
        dispatch(ctx, v);
    if (v->op == op::VARADDR) load_varaddr(ctx, v);
    if (is_long) {
        load_acc32(ctx, v);
    } else {
        CoreMachine m(ctx);
        xlate::Engine engine(m);
        engine.translate_unary(n, xlate::to_accl, 1);
    }
    pop_extension_tracking(ctx);

    long low = widen(items.front().value);
    long high = widen(items[case_count - 1].value);
    long range = high - low;
    if (use_jump_table(static_cast<long>(case_count), range)) {
        int table = ctx.labels->new_internal_label();
        set_arp(ctx, 0);
        // The bounds are tested on the value less a constant: what ACC was
        // known to hold is gone before the first jump.
        add_constant(ctx, static_cast<std::int32_t>(-(low + range)), true);
        if (low + range != 0) ctx.regs[kAccRow].contents.clear();
        ctx.labels->jump(cond::GT, deflt, -1);
        add_constant(ctx, static_cast<std::int32_t>(range), true);
        if (range != 0) ctx.regs[kAccRow].contents.clear();
        ctx.labels->jump(cond::LT, deflt, -1);
        write_tagged(ctx, "\tADLK\t" + ctx.labels->name(table) + "\n");
        write_tagged(ctx, "T0\tTBLR\t*\nT0\tLAC\t*\nN\tBACC\n");
        if (ctx.labels) ctx.labels->code_written();
        ctx.regs[kAccRow].contents.clear();
        write_tagged(ctx, "C\t.sect\t\".switch\"\n");
        ctx.labels->define_label(table);
        // Its one reference is the ADLK (counted once the label has flags,
        // which a first look-up would otherwise clear).
        ctx.labels->get(table).references++;
        std::size_t next = 0;
        for (long x = low; x <= high; ++x) {
            int target = deflt;
            while (next < case_count && widen(items[next].value) < x) ++next;
            if (next < case_count && widen(items[next].value) == x) target = items[next].label;
            ctx.labels->jump(cond::kTableEntry, ctx.labels->resolve_alias(target), -1);
        }
        const GenSymbol* f = ctx.fn.symbol;
        if (f && !f->section.empty())
            write_tagged(ctx, "C\t.sect\t" + f->section + "\n");
        else
            write_tagged(ctx, "C\t.text\n");
        write_tagged(ctx, "X\n");
    } else {
        long previous = 0;
        for (const SwitchItem& s : items) {
            if (s.is_default) {
                ctx.labels->jump(cond::kAlways, deflt, -1);
                break;
            }
            long x = widen(s.value);
            add_constant(ctx, static_cast<std::int32_t>(previous - x), true);
            // ACC now holds the value less the case's: neither the value
            // nor a constant it was known to be is there any more, on the
            // jump to the case or on any later path.
            if (previous != x) ctx.regs[kAccRow].contents.clear();
            ctx.labels->jump(cond::EQ, s.label, -1);
            previous = x;
        }
    }
    ctx.acc_owner = nullptr;
    if (!has_default) ctx.labels->define_label(deflt);
}

}  // namespace kv::codegen
