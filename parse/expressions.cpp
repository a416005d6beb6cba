#include "parse/expressions.hpp"

#include "parse/context.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/semantics.hpp"
#include "parse/token_table.hpp"

namespace kv::parse {

using namespace kv::icode;

namespace {

bool is_icon(const ExprNode* e) { return e && e->op == ICON; }

bool is_unsigned_type(std::uint32_t t) { return t >= T_UCHAR && t <= T_ULONG; }

// The value of an ICON in 64 bits, by its type.
long long icon_value(const ExprNode* e) {
    std::uint32_t t = e->type.type_word;
    if (e->type.size_bits > 16) {
        return is_unsigned_type(t) ? static_cast<long long>(static_cast<std::uint32_t>(e->value))
                                   : static_cast<long long>(e->value);
    }
    return is_unsigned_type(t) ? static_cast<long long>(e->value & 0xFFFF)
                               : static_cast<long long>(static_cast<std::int16_t>(e->value & 0xFFFF));
}

ExprNode* non_constant(ParserContext& ctx, ExprNode* a, ExprNode* b = nullptr, ExprNode* c = nullptr) {
    int line = a ? a->line : ctx.pos.line;
    free_tree(ctx, a);
    free_tree(ctx, b);
    free_tree(ctx, c);
    ExprNode* n = new_expr_node(ctx, NAME, nullptr, nullptr);
    n->type = StandardTypes::int_type();
    n->line = line;
    return n;
}

}  // namespace

void free_tree(ParserContext& ctx, ExprNode* node) {
    if (!node) return;
    free_tree(ctx, node->left);
    free_tree(ctx, node->right);
    node->left = node->right = nullptr;
    free_expr_node(ctx, node);
}

ExprNode* make_integer(ParserContext& ctx, long value, std::uint32_t type_word) {
    ExprNode* n = new_expr_node(ctx, ICON, nullptr, nullptr);
    n->type = StandardTypes::basic(type_word);
    n->value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return n;
}

ExprNode* build_constant(ParserContext& ctx, const TokenValue& t, bool floating) {
    if (floating) {
        ExprNode* n = new_expr_node(ctx, FCON, nullptr, nullptr);
        n->type = StandardTypes::basic(t.number == TK_FCON ? T_FLOAT : t.number == TK_LDCON ? T_LDOUBLE : T_DOUBLE);
        n->text = t.text;
        return n;
    }
    std::uint32_t type = T_INT;
    switch (t.number) {
        case TK_UCON: type = T_UNSIGNED; break;
        case TK_LCON: type = T_LONG; break;
        case TK_ULCON: type = T_ULONG; break;
        default: break;
    }
    return make_integer(ctx, static_cast<long>(t.value), type);
}

ExprNode* build_string(ParserContext& ctx, ExprNode* list, const TokenValue& t) {
    std::string body = t.text;
    if (!body.empty() && body[0] == 'L') body.erase(0, 1);
    if (body.size() >= 2 && body.front() == '"' && body.back() == '"') body = body.substr(1, body.size() - 2);
    if (list) {
        list->text += body;
        return list;
    }
    ExprNode* n = new_expr_node(ctx, SCON, nullptr, nullptr);
    n->type = StandardTypes::basic(T_CHAR);
    n->text = body;
    return n;
}

ExprNode* build_name(ParserContext& ctx, ParserSymbol* sym, bool) {
    if (sym && sym->sclass == C_MOE) return make_integer(ctx, sym->value, T_INT);
    if (sym) sym->flags |= SF_REFERENCED;
    ExprNode* n = new_expr_node(ctx, NAME, nullptr, nullptr);
    n->type = sym ? sym->type : StandardTypes::int_type();
    n->line = ctx.pos.line;
    return n;
}

ExprNode* build_unary(ParserContext& ctx, int op, ExprNode* e) {
    if (!is_icon(e)) return non_constant(ctx, e);
    long long v = icon_value(e);
    switch (op) {
        case UMINUS: v = -v; break;
        case NOTB: v = ~v; break;
        case EXCLAIM: v = !v; e->type = StandardTypes::int_type(); break;
        default: break;
    }
    e->value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return e;
}

ExprNode* build_binary(ParserContext& ctx, ExprNode* a, int op, ExprNode* b) {
    if (!is_icon(a) || !is_icon(b)) return non_constant(ctx, a, b);
    Arith c = usual_arithmetic(ctx.opt, a->type.type_word, a->type.size_bits, b->type.type_word, b->type.size_bits);
    long long x = icon_value(a), y = icon_value(b);
    long long r = 0;
    bool compare = false;
    switch (op) {
        case MULT: r = x * y; break;
        case DIV: if (y == 0) { free_tree(ctx, b); return non_constant(ctx, a); } r = x / y; break;
        case MOD: if (y == 0) { free_tree(ctx, b); return non_constant(ctx, a); } r = x % y; break;
        case PLUS: r = x + y; break;
        case MINUS: r = x - y; break;
        case SLL: r = static_cast<long long>(static_cast<unsigned long long>(x) << (y & 31)); break;
        case SRL: r = x >> (y & 31); break;
        case LT: r = x < y; compare = true; break;
        case GT: r = x > y; compare = true; break;
        case LE: r = x <= y; compare = true; break;
        case GE: r = x >= y; compare = true; break;
        case EQ: r = x == y; compare = true; break;
        case NEQ: r = x != y; compare = true; break;
        case ANDB: r = x & y; break;
        case XORB: r = x ^ y; break;
        case ORB: r = x | y; break;
        case ANDAND: r = x && y; compare = true; break;
        case OROR: r = x || y; compare = true; break;
        default: break;
    }
    free_tree(ctx, b);
    a->type = StandardTypes::basic(compare ? T_INT : c.code);
    a->value = static_cast<std::int32_t>(static_cast<std::uint32_t>(r));
    return a;
}

ExprNode* build_conditional(ParserContext& ctx, ExprNode* c, ExprNode* a, ExprNode* b) {
    if (is_icon(c) && is_icon(a) && is_icon(b)) {
        bool take = icon_value(c) != 0;
        free_tree(ctx, c);
        free_tree(ctx, take ? b : a);
        return take ? a : b;
    }
    return non_constant(ctx, c, a, b);
}

ExprNode* build_comma(ParserContext& ctx, ExprNode* a, ExprNode* b) { return non_constant(ctx, a, b); }
ExprNode* build_assignment(ParserContext& ctx, ExprNode* a, int, ExprNode* b) { return non_constant(ctx, a, b); }
ExprNode* build_index(ParserContext& ctx, ExprNode* a, ExprNode* b) { return non_constant(ctx, a, b); }
ExprNode* build_call(ParserContext& ctx, ExprNode* f, ExprNode* args) { return non_constant(ctx, f, args); }

ExprNode* build_argument_list(ParserContext& ctx, ExprNode* list, ExprNode* e) {
    if (!list) return e;
    return non_constant(ctx, list, e);
}

ExprNode* begin_member_reference(ParserContext& ctx, ExprNode* e, int) {
    ctx.sem->syms.set_member_owner(e && e->type.tag ? e->type.tag : nullptr);
    ctx.sem->syms.select(NS_MEMBER);
    return e;
}

ExprNode* build_member(ParserContext& ctx, ExprNode* ref, ParserSymbol*) { return non_constant(ctx, ref); }
ExprNode* build_address(ParserContext& ctx, ExprNode* e) { return non_constant(ctx, e); }
ExprNode* build_indirection(ParserContext& ctx, ExprNode* e) { return non_constant(ctx, e); }

ExprNode* build_sizeof(ParserContext& ctx, ExprNode* e, int token) {
    if (!e || token != TK_SIZEOF) return non_constant(ctx, e);
    long words = static_cast<long>(type_size(e->type) / 16);
    free_tree(ctx, e);
    return make_integer(ctx, words, T_UNSIGNED);
}

ExprNode* build_cast(ParserContext& ctx, ExprNode* type_name, ExprNode* e) {
    if (type_name && is_icon(e) && type_name->type.type_word < 16 && (type_class(type_name->type) & TC_INTEGRAL)) {
        long long v = icon_value(e);
        e->type = type_name->type;
        e->value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        free_tree(ctx, type_name);
        return e;
    }
    return non_constant(ctx, type_name, e);
}

}  // namespace kv::parse
