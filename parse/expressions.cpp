/*
 * Builds typed expression trees from operands the caller has already built, checking, converting
 * and folding as it goes. A typical builder makes the node first, lets a check routine work on the
 * operands in place, reads them back through the node, sets the result type and passes the node to
 * a fold routine. The caller must therefore go on with the returned pointer, since the node it
 * stands for may have been replaced or freed. Operands of error type mostly pass without further
 * messages, so one mistake is not reported again at each level above it.
 */
#include "parse/expressions.hpp"

#include <vector>

#include "parse/context.hpp"
#include "parse/diag.hpp"
#include "parse/fold.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/lexer.hpp"
#include "parse/operator_flags.hpp"
#include "parse/semantics.hpp"
#include "parse/token_table.hpp"

namespace kv::parse {

using namespace kv::icode;

namespace {

std::string op_text(int op) { return std::string(kOpcodeTable[static_cast<std::size_t>(op)].text); }
// Relies on the unsigned type words being consecutive, from T_UCHAR to T_ULONG.
bool unsigned_word(std::uint32_t t) { return t >= T_UCHAR && t <= T_ULONG; }

// The name a symbol record carries in the icode file.
std::string written_name(const ParserSymbol* s) {
    return s->static_number ? IcodeOut::static_name(s->name, s->static_number) : s->name;
}

// Points the node at the tag's icode record, going through alias_first. Without a tag the operands
// stay as they are.
void set_tag_operands(ParserContext& ctx, ExprNode* n, ParserSymbol* tag) {
    tag = alias_first(ctx, tag);
    if (!tag) return;
    n->ref_level = static_cast<std::uint16_t>(tag->icode_level);
    n->ref_index = static_cast<std::uint16_t>(tag->icode_index);
    n->ref_name = tag->name;
}

// Used by build_address to refuse the address of such a symbol with message 135. An external
// reference counts when attribute bit 0x80 is set and its level is 0.
bool is_register_symbol(const ParserSymbol* s) {
    switch (s->sclass) {
        case C_REG: case C_REGPARM: case C_FIELD: case C_VREG: case 24: case 25: case 26: return true;
        case C_EXTREF: return (s->attr & 0x80) != 0 && s->level == 0;
        default: return false;
    }
}

// The bit-field is the member on the right of the reference, so the storage class is read there
// and not from the reference itself.
bool is_bit_field_reference(const ExprNode* e) {
    return e && (e->op == STDOT || e->op == STREF) && e->right && e->right->sym && e->right->sym->sclass == C_FIELD;
}

// Declares an undeclared name: `int name()` when called, else the error type
// after message 108.
ParserSymbol* declare_implicitly(ParserContext& ctx, ParserSymbol* s, bool called) {
    Semantics& sem = *ctx.sem;
    // The declaration gets a frame of its own, so that one in progress is not disturbed. The push
    // and the pop at the end must stay paired.
    push_decl_frame(ctx);
    DeclFrame& f = sem.top();
    f.name = s;
    f.sclass = C_EXTREF;
    f.decl_flags |= 0x80 | 0x1;
    ParserSymbol* n = nullptr;
    if (called) {
        // An empty parameter list makes the name a function. The flag set on it below makes
        // build_call treat the function as unprototyped, so argument counts are not checked.
        begin_prototype(ctx);
        end_prototype(ctx);
        n = declare(ctx);
        if (n && n->type.protos) n->type.protos->flags |= kProtoFromDefinition;
    } else {
        diag(ctx, kFatal, 108, {plain_name(s)});
        n = declare(ctx);
        // The error type keeps later uses of the name from adding messages of their own.
        if (n) n->type = StandardTypes::error_type();
    }
    pop_decl_frame(ctx);
    return n ? n : s;
}

}  // namespace

void free_tree(ParserContext& ctx, ExprNode* node) {
    // Left subtree, right subtree, then the node: the order the pool's free
    // list shows. Walked with a stack of its own (trees can be deep); the
    // stack keeps its room from one call to the next.
    struct Step {
        ExprNode* node;
        bool children_done;
    };
    // One stack serves the whole thread, so nothing called in the loop may enter free_tree again.
    static thread_local std::vector<Step> stack;
    if (!node) return;
    stack.clear();
    stack.push_back({node, false});
    while (!stack.empty()) {
        // Copied out, because the pushes below may move the vector's storage.
        Step step = stack.back();
        stack.pop_back();
        ExprNode* n = step.node;
        // On the first visit the node goes back marked done, then right, then left, so left is
        // popped first. For a + b the stack holds +, b, a and the nodes are freed as a, b, +.
        if (!step.children_done) {
            stack.push_back({n, true});
            if (n->right) stack.push_back({n->right, false});
            if (n->left) stack.push_back({n->left, false});
            continue;
        }
        n->left = n->right = nullptr;
        free_expr_node(ctx, n);
    }
}

ExprNode* make_integer(ParserContext& ctx, long value, std::uint32_t type_word) {
    ExprNode* n = make_node(ctx, ICON, nullptr, nullptr);
    n->type = StandardTypes::basic(type_word);
    // The value is reduced for its type before it is stored, so a node made here does not hold
    // more than the type's width allows.
    n->value = reduce_constant(value, type_word, n->type.size_bits);
    return n;
}

ExprNode* make_labelref(ParserContext& ctx, int number) {
    ExprNode* n = make_node(ctx, LABELREF, nullptr, nullptr);
    n->type = StandardTypes::int_type();
    n->value = number;
    return n;
}

// Turns a number token into an FCON or ICON node. Floating constants stay text, with the token
// number choosing the type; integers take their value from the token and end in make_integer.
ExprNode* build_constant(ParserContext& ctx, const TokenValue& t, bool floating) {
    if (floating) {
        ExprNode* n = make_node(ctx, FCON, nullptr, nullptr);
        n->type = StandardTypes::basic(t.number == TK_FCON ? T_FLOAT : t.number == TK_LDCON ? T_LDOUBLE : T_DOUBLE);
        std::string text = t.text;
        // The suffix has already chosen the type through the token number, so it is stripped: 1.5f
        // leaves 1.5.
        while (!text.empty() && (text.back() == 'F' || text.back() == 'f' || text.back() == 'L' || text.back() == 'l'))
            text.pop_back();
        n->text = constant_text(text);
        return n;
    }
    std::uint32_t type = T_INT;
    switch (t.number) {
        case TK_PPNUM: diag(ctx, kFatal, 22); break;
        case TK_UCON: type = T_UNSIGNED; break;
        case TK_LCON: type = T_LONG; break;
        case TK_ULCON: type = T_ULONG; break;
        case TK_WCON: type = T_CHAR; break;
        default: break;
    }
    return make_integer(ctx, static_cast<long>(t.value), type);
}

// Decodes one literal and either starts an SCON node or appends to list, so adjacent literals end
// up in a single node. The node's type is a char pointer; the length is known from the text, which
// includes the terminating zero.
ExprNode* build_string(ParserContext& ctx, ExprNode* list, const TokenValue& t) {
    std::string_view body = t.text;
    if (!body.empty() && body[0] == 'L') body.remove_prefix(1);
    // The length test keeps a lone quote from being taken as both the opening and the closing one.
    if (body.size() >= 2 && body.front() == '"' && body.back() == '"') body = body.substr(1, body.size() - 2);
    std::string bytes;
    for (std::size_t i = 0; i < body.size();) {
        if (body[i] == '\\') {
            ++i;
            bool overflow = false, undefined = false;
            // The loop has no step of its own here: decode_escape has to move i past the escape.
            // Just the low eight bits are kept, so 0x141 is stored as 0x41.
            std::uint32_t v = decode_escape(body, i, overflow, undefined);
            bytes += static_cast<char>(static_cast<unsigned char>(v & 0xFF));
        } else {
            bytes += body[i++];
        }
    }
    if (list) {
        // The old terminator goes before the new bytes are added: "ab" followed by "cd" gives a,
        // b, c, d and one zero, five bytes in all.
        if (!list->text.empty()) list->text.pop_back();
        list->text += bytes;
        list->text += '\0';
        return list;
    }
    ExprNode* n = make_node(ctx, SCON, nullptr, nullptr);
    n->type = StandardTypes::basic(T_CHAR);
    add_pointer(n->type);
    n->text = bytes;
    n->text += '\0';
    return n;
}

// Makes the node for an identifier. A null symbol gives a NAME of error type, an unknown name is
// declared on the spot, and an enumerator becomes an integer constant without being marked as
// referenced.
ExprNode* build_name(ParserContext& ctx, ParserSymbol* sym, bool called) {
    if (!sym) {
        ExprNode* n = make_node(ctx, NAME, nullptr, nullptr);
        n->type = StandardTypes::error_type();
        return n;
    }
    if (sym->sclass == C_NULL || (sym->flags & SF_COPY)) {
        sym = declare_implicitly(ctx, sym, called);
    } else if (sym->sclass == C_MOE) {
        return make_integer(ctx, sym->value, T_INT);
    } else if (!called && is_function(sym->type) && sym->sclass == C_EXTREF && sym->icode_index == kNoIndex) {
        // Has to run before ref_index is read below. A function that is called is left without an
        // index, which build_call takes as the sign to call it by name.
        ifile_symbol(ctx, sym);
    }
    sym->flags |= SF_REFERENCED;
    ExprNode* n = make_node(ctx, NAME, nullptr, nullptr);
    n->type = sym->type;
    n->sym = sym;
    n->ref_level = static_cast<std::uint16_t>(sym->icode_level);
    n->ref_index = static_cast<std::uint16_t>(sym->icode_index);
    n->ref_name = written_name(sym);
    return n;
}

ExprNode* build_unary(ParserContext& ctx, int op, ExprNode* e) {
    ExprNode* n = make_node(ctx, static_cast<std::uint8_t>(op), e, nullptr);
    check_unary_operand(ctx, n);
    // Unary plus leaves no node behind, but its operand has been through the check. The link is
    // cut before the node is freed, so the operand survives.
    if (op == UPLUS) {
        ExprNode* x = n->left;
        n->left = nullptr;
        free_expr_node(ctx, n);
        return x;
    }
    n->type = (operator_flags(op) & OF_INT_RESULT) ? StandardTypes::int_type() : n->left->type;
    return fold(ctx, n);
}

ExprNode* build_binary(ParserContext& ctx, ExprNode* a, int op, ExprNode* b) {
    ExprNode* n = make_node(ctx, static_cast<std::uint8_t>(op), a, b);
    check_binary_operands(ctx, n);
    unsigned f = operator_flags(op);
    // Taken after the check, because it may put other operands in the node.
    const TypeDesc& lt = n->left->type;
    const TypeDesc& rt = n->right->type;
    // The unsigned form of an operator lies exactly 4 opcodes above the signed one, so the opcode
    // order must keep that distance. Pointers use the unsigned form too.
    if ((f & OF_UNSIGNED_TWIN) &&
        (unsigned_word(lt.type_word) || unsigned_word(rt.type_word) || is_pointer(lt) || is_pointer(rt)))
        n->op = static_cast<std::uint8_t>(n->op + 4);
    n->type = (f & OF_INT_RESULT) ? StandardTypes::int_type() : n->left->type;
    // Pointer minus pointer and pointer plus or minus an integer have their own routines; the rest
    // goes to the general fold.
    if (n->op == MINUS && is_pointer(lt) && is_pointer(rt)) return pointer_difference(ctx, n);
    if ((n->op == PLUS || n->op == MINUS) && is_pointer(n->type)) return fold_pointer_constant(ctx, n);
    return fold(ctx, n);
}

// The two branches hang under a COLON node, which is the right child of QUEST. The condition is
// checked as a unary operand and the branches as a binary pair, and both nodes end up with the
// same type.
ExprNode* build_conditional(ParserContext& ctx, ExprNode* c, ExprNode* a, ExprNode* b) {
    ExprNode* colon = make_node(ctx, COLON, a, b);
    ExprNode* q = make_node(ctx, QUEST, c, colon);
    check_unary_operand(ctx, q);
    check_binary_operands(ctx, colon);
    const TypeDesc& l = colon->left->type;
    const TypeDesc& r = colon->right->type;
    TypeDesc t;
    if (!is_pointer(l) && !is_pointer(r)) {
        t = l;
    } else if ((type_class(l) & TC_INTEGRAL) && is_null_pointer_constant(colon->right)) {
        t = l;
    } else if ((type_class(r) & TC_INTEGRAL) && is_null_pointer_constant(colon->left)) {
        t = r;
    } else {
        const std::uint32_t void_ptr = T_VOID | (D_POINTER << 4);
        // A void pointer on either side decides the type; otherwise composite merges the left type
        // into a copy of the right. The qualifiers of both sides are then combined, so neither
        // side's are lost.
        if (l.type_word == void_ptr) t = l;
        else if (r.type_word == void_ptr) t = r;
        else {
            t = r;
            composite(ctx.opt, l, t);
        }
        t.qual_word = l.qual_word | r.qual_word;
    }
    colon->type = t;
    q->type = t;
    return fold(ctx, q);
}

ExprNode* build_comma(ParserContext& ctx, ExprNode* a, ExprNode* b) {
    ExprNode* n = make_node(ctx, COMMAOP, decay_operand(ctx, a), decay_operand(ctx, b));
    n->type = n->right->type;
    return fold(ctx, n);
}

ExprNode* build_assignment(ParserContext& ctx, ExprNode* a, int op, ExprNode* b) {
    ExprNode* n = make_node(ctx, static_cast<std::uint8_t>(op), a, b);
    // Set first so that the early returns below hand back a node that already has a type.
    n->type = a->type;
    if (!is_lvalue(ctx, a) || a->op == SCON) {
        diag(ctx, kFatal, 138, {op_text(op)});
        return n;
    }
    if (is_error(a->type)) return n;
    if (is_array(a->type) || type_size(a->type) == 0) {
        diag(ctx, kFatal, 113, {op_text(op)});
        return n;
    }
    if (is_const_object(a->type)) diag(ctx, kError, 139);
    if (op == ASG) {
        n->right = decay_operand(ctx, n->right);
        // assign_check answers with a message number. 124 is softened to a warning in kr_mode, 111
        // is fatal, and other results are not reported here.
        int r = assign_check(ctx.opt, n->right->type, is_null_pointer_constant(n->right), a->type);
        if (r == 124) diag(ctx, ctx.opt.kr_mode ? kWarning : kError, 124, {op_text(op)});
        else if (r == 111) diag(ctx, kFatal, 111, {op_text(op)});
        n->right = convert(ctx, n->right, a->type);
    } else {
        check_binary_operands(ctx, n);
    }
    n->type = n->left->type;
    std::uint32_t bt = n->type.type_word;
    // Structures and unions are copied by an opcode of their own, which needs the tag's record as
    // operand.
    if (op == ASG && (bt == T_STRUCT || bt == T_UNION)) {
        n->op = STASG;
        set_tag_operands(ctx, n, n->type.tag);
    }
    return n;
}

// Builds a[b] as an addition followed by an indirection. INDEX gets the operands checked by
// build_binary, which does not treat it as pointer arithmetic; hence the change to PLUS and the
// pointer fold here. A result that is not a pointer becomes the error type.
ExprNode* build_index(ParserContext& ctx, ExprNode* a, ExprNode* b) {
    ExprNode* n = build_binary(ctx, a, INDEX, b);
    if (n->op == INDEX) n->op = PLUS;
    n = fold_pointer_constant(ctx, n);
    if (!is_pointer(n->type)) n->type = StandardTypes::error_type();
    return build_indirection(ctx, n);
}

ExprNode* build_call(ParserContext& ctx, ExprNode* f, ExprNode* args) {
    // Read before decay_operand, which may replace the NAME node that holds the symbol.
    bool by_name = f->op == NAME && f->sym && f->sym->icode_index == kNoIndex;
    std::string callee = f->op == NAME && f->sym ? plain_name(f->sym) : std::string();
    // A callee of error type is taken as a function returning int, so message 141 does not follow
    // the first error.
    if (is_error(f->type)) {
        TypeDesc t = StandardTypes::int_type();
        add_derivation(t, D_FUNCTION, 0);
        recompute_size(t);
        f->type = t;
    }
    f = decay_operand(ctx, f);
    ExprNode* n = make_node(ctx, args ? CALL : UCALL, f, args);
    n->type = f->type;
    TypeDesc fn = f->type;
    if (is_pointer(fn)) dereference(fn);
    if (!is_pointer(f->type) || !is_function(fn)) {
        diag(ctx, kFatal, 141);
        return n;
    }
    TypeDesc ret = fn;
    dereference(ret);
    n->type = ret;
    // A size of 0 is accepted for void alone; an incomplete, function or array result gets message
    // 127.
    if ((type_size(ret) == 0 && ret.type_word != T_VOID) || is_function(ret) || is_array(ret))
        diag(ctx, kError, 127);
    Semantics& s = *ctx.sem;
    // Looks beneath the address node for the function being defined, to warn when an inline
    // definition calls itself.
    if (s.function && s.inline_definition && f->op == UAND && f->left && f->left->op == NAME &&
        f->left->sym == s.function)
        diag(ctx, kWarning, 143);
    ParserSymbol* proto = fn.protos;
    ParserSymbol* params = nullptr;
    bool prototyped = proto && proto->members && !(proto->flags & kProtoFromDefinition);
    if (!prototyped) {
        diag(ctx, kMinorWarning, 142);
    } else {
        params = proto->members;
        int np = 0;
        for (ParserSymbol* p = params; p; p = p->next) ++np;
        // A single unnamed void parameter stands for an empty list, so f(void) expects 0
        // arguments.
        if (np == 1 && params->type.type_word == T_VOID && params->name.empty()) {
            np = 0;
            params = nullptr;
        }
        int na = 0;
        if (args) {
            na = 1;
            // Arguments form a chain leaning left, where each COMMA node of void type adds one:
            // f(a, b, c) has two such nodes, so na is 3.
            for (ExprNode* c = args; c->op == COMMA && c->type.type_word == T_VOID; c = c->left) ++na;
        }
        bool ellipsis = (proto->flags & SF_ELLIPSIS) != 0;
        if (na < np || (na > np && !ellipsis)) diag(ctx, kError, 144);
        // 0 means no ellipsis; otherwise it is one more than the number of variable arguments.
        // With one named parameter and three arguments it is 3 - 1 + 1 = 3.
        n->call = ellipsis ? static_cast<std::uint8_t>(na - np + 1) : 0;
    }
    n->right = convert_arguments(ctx, args, params);
    std::uint32_t bt = ret.type_word;
    // A structure result comes before a call by name, because the opcode can show just one of the
    // two.
    if (bt == T_STRUCT || bt == T_UNION) {
        n->op = args ? STCALL : USTCALL;
        set_tag_operands(ctx, n, ret.tag);
    } else if (by_name) {
        n->op = args ? XCALL : UXCALL;
        n->text = callee;
    }
    return n;
}

// A single argument is returned bare. The void type on COMMA is what build_call counts by.
ExprNode* build_argument_list(ParserContext& ctx, ExprNode* list, ExprNode* e) {
    if (!list) return e;
    ExprNode* n = make_node(ctx, COMMA, list, e);
    n->type = StandardTypes::void_type();
    return n;
}

// Starts a member reference that build_member completes. It must run before the member name is
// looked up, since it sets the owner and selects the member name space. A wrong operand gets
// message 109 and the error type, which keeps build_member silent.
ExprNode* begin_member_reference(ParserContext& ctx, ExprNode* e, int op) {
    ExprNode* n = make_node(ctx, static_cast<std::uint8_t>(op), nullptr, nullptr);
    ParserSymbol* owner = nullptr;
    if (!is_error(e->type)) {
        e = decay_operand(ctx, e);
        std::uint32_t t = e->type.type_word;
        bool ok = op == STDOT ? (t == T_STRUCT || t == T_UNION)
                              : (t == (T_STRUCT | (D_POINTER << 4)) || t == (T_UNION | (D_POINTER << 4)));
        if (ok) {
            owner = e->type.tag;
        } else {
            diag(ctx, kFatal, 109);
            e->type = StandardTypes::error_type();
        }
    }
    n->left = e;
    n->line = e->line;
    n->type = e->type;
    ctx.sem->syms.set_member_owner(owner);
    ctx.sem->syms.select(NS_MEMBER);
    return n;
}

ExprNode* build_member(ParserContext& ctx, ExprNode* ref, ParserSymbol* m) {
    bool error_operand = is_error(ref->left->type);
    ExprNode* name = make_node(ctx, NAME, nullptr, nullptr);
    if (m && m->sclass == C_NULL) {
        if (!error_operand) diag(ctx, kFatal, 110, {plain_name(m)});
        m->sclass = C_MOS;
        m->type = StandardTypes::error_type();
        m->space = NS_MEMBER;
        // Kept in the structure so that the next use finds it silently.
        ParserSymbol* tag = error_operand ? nullptr : ref->left->type.tag;
        if (tag) {
            ParserSymbol** tail = &tag->members;
            while (*tail) tail = &(*tail)->next;
            *tail = m;
        }
    }
    if (error_operand || !m) {
        name->type = StandardTypes::error_type();
        ref->type = StandardTypes::error_type();
    } else {
        name->type = m->type;
        name->sym = m;
        name->ref_level = static_cast<std::uint16_t>(m->icode_level);
        name->ref_index = static_cast<std::uint16_t>(m->icode_index);
        name->ref_name = m->name;
        // The operand's two low qualifier bits pass to the member's type, unless that is the error
        // type.
        unsigned q = ref->left->type.qual_word & 3;
        ref->type = m->type;
        if (q && !is_error(ref->type)) qualify(ref->type, q);
    }
    ref->right = name;
    return ref;
}

ExprNode* build_address(ParserContext& ctx, ExprNode* e) {
    ExprNode* n = make_node(ctx, UAND, e, nullptr);
    // A function needs no lvalue test. After a message the node is still built, so the caller gets
    // a pointer type either way.
    if (!is_function(e->type) && !is_lvalue(ctx, e)) {
        diag(ctx, kFatal, 137);
    } else if (e->op == NAME && e->sym && is_register_symbol(e->sym)) {
        diag(ctx, kFatal, 135, {plain_name(e->sym)});
    } else if (is_bit_field_reference(e)) {
        diag(ctx, kFatal, 136, {plain_name(e->right->sym)});
    }
    n->type = e->type;
    add_pointer(n->type);
    return fold_address(ctx, n);
}

ExprNode* build_indirection(ParserContext& ctx, ExprNode* e) {
    ExprNode* n = make_node(ctx, UMULT, e, nullptr);
    check_unary_operand(ctx, n);
    ExprNode* x = n->left;
    if (is_pointer(x->type)) {
        n->type = x->type;
        dereference(n->type);
    } else {
        n->type = StandardTypes::error_type();
    }
    // An indirection of an address gives back the object itself: for int x, *&x returns the node
    // of x. Both wrappers are freed, each unlinked first so that x is not lost. If the type words
    // differ, the indirection stays.
    if (x->op == UAND && x->left && x->left->type.type_word == n->type.type_word) {
        ExprNode* inner = x->left;
        x->left = nullptr;
        free_expr_node(ctx, x);
        n->left = nullptr;
        free_expr_node(ctx, n);
        return inner;
    }
    n->value = static_cast<std::int32_t>(type_size(n->type));
    return n;
}

// Yields a constant and frees the operand, which is not evaluated. For a token other than
// TK_SIZEOF the value is 0 and the type int.
ExprNode* build_sizeof(ParserContext& ctx, ExprNode* e, int token) {
    const char* what = token == TK_SIZEOF ? "sizeof" : "va_arg";
    if (e && !is_error(e->type) && (is_function(e->type) || type_size(e->type) == 0 || is_bit_field_reference(e)))
        diag(ctx, kError, 112, {what});
    long value = 0;
    if (token == TK_SIZEOF && e) {
        if (e->op == SCON) {
            // The text includes its terminator, so "abc" gives 4; the node's pointer type would
            // give the pointer's size.
            value = static_cast<long>(e->text.size());
        } else {
            std::uint32_t bits = type_size(e->type), a = type_align(e->type);
            // Sizes are in bits, rounded up to the alignment and then to units of 16: 40 bits
            // aligned to 16 become 48, which gives 3. An alignment of 0 skips the division.
            if (a) bits = (bits + a - 1) / a * a;
            value = static_cast<long>((static_cast<std::uint64_t>(bits) + 15) / 16);
        }
    }
    free_tree(ctx, e);
    return make_integer(ctx, value, token == TK_SIZEOF ? T_UNSIGNED : T_INT);
}

ExprNode* build_cast(ParserContext& ctx, ExprNode* type_name, ExprNode* e) {
    // Copied before the type name's tree is freed. Without a type name the cast is to int.
    TypeDesc t = type_name ? type_name->type : StandardTypes::int_type();
    free_tree(ctx, type_name);
    e = decay_operand(ctx, e);
    // A cast to void accepts an operand of any type, so the scalar tests are skipped. A failed
    // test returns the operand unconverted, and flag bit 1 is set on each way out.
    if (t.type_word != T_VOID && !is_error(e->type) && !is_error(t)) {
        if (!(type_class(t) & TC_SCALAR)) {
            diag(ctx, kFatal, 120);
            e->flags |= 1;
            return e;
        }
        if (!(type_class(e->type) & TC_SCALAR)) {
            diag(ctx, kFatal, 118, {"cast"});
            e->flags |= 1;
            return e;
        }
    }
    e = convert(ctx, e, t);
    e->flags |= 1;
    return e;
}

}  // namespace kv::parse
