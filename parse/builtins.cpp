/*
 * Rewrites a call of a built-in function into that function's own operator node. The callee's name
 * and argument count are checked against the table first, and a call that fails a check is
 * returned untouched. After that the arguments are converted in place and the CALL node is reused.
 */
#include "parse/builtins.hpp"

#include <vector>

#include "parse/builtin_table.hpp"
#include "parse/context.hpp"
#include "parse/expressions.hpp"
#include "parse/semantics.hpp"

namespace kv::parse {

using namespace kv::icode;

namespace {


TypeDesc builtin_type(BuiltinType t) {
    switch (t) {
        case BuiltinType::Int: return StandardTypes::basic(T_INT);
        case BuiltinType::Long: return StandardTypes::basic(T_LONG);
        case BuiltinType::Double: return StandardTypes::basic(T_DOUBLE);
        case BuiltinType::Void: return StandardTypes::void_type();
        case BuiltinType::CharPointer: {
            TypeDesc p = StandardTypes::basic(T_CHAR);
            add_pointer(p);
            recompute_size(p);
            return p;
        }
    }
    return StandardTypes::int_type();
}

const BuiltinRow* find_builtin(std::string_view name) {
    for (const auto& row : kBuiltins)
        if (row.name == name) return &row;
    return nullptr;
}

// The argument slots of a left-nested COMMA list, first argument first.
void argument_slots(ExprNode*& list, std::vector<ExprNode**>& slots) {
    // Only a void COMMA without flag 2 separates arguments; any other comma expression fills a
    // single slot. Slots point at the links in the tree, so a converted argument can replace the
    // old one there.
    if (list && list->op == COMMA && list->type.type_word == T_VOID && !(list->flags & 2)) {
        argument_slots(list->left, slots);
        slots.push_back(&list->right);
        return;
    }
    slots.push_back(&list);
}

// An ACONV is a conversion already made for passing the argument. It is retargeted instead of
// being wrapped in a second conversion.
ExprNode* to_type(ParserContext& ctx, ExprNode* a, const TypeDesc& t) {
    if (a->op == ACONV) {
        a->op = SCONV;
        a->type = t;
        return a;
    }
    return convert(ctx, a, t);
}

}  // namespace

ExprNode* recognize_builtin(ParserContext& ctx, ExprNode* call) {
    if (ctx.opt.no_builtins || !call || call->op != CALL || !call->right) return call;
    ExprNode* callee = call->left;
    if (!callee || callee->op != UAND || !callee->left || callee->left->op != NAME) return call;
    const ParserSymbol* sym = callee->left->sym;
    std::string name = sym ? sym->name : callee->left->ref_name;
    // One underscore is removed, so "_abs" finds abs and "__assert" finds _assert.
    if (!name.empty() && name[0] == '_') name.erase(0, 1);
    const BuiltinRow* row = find_builtin(name);
    if (!row) return call;
    std::vector<ExprNode**> slots;
    argument_slots(call->right, slots);
    if (slots.size() != row->arg_count) return call;
    for (std::size_t i = 0; i < slots.size(); ++i) *slots[i] = to_type(ctx, *slots[i], builtin_type(row->args[i]));
    // The callee must be freed before call->left is overwritten, which drops the last link to it
    // here.
    free_tree(ctx, callee);
    call->left = call->right;
    call->right = nullptr;
    call->op = row->op;
    call->type = builtin_type(row->result);
    return call;
}

}  // namespace kv::parse
