/*
 * Matches the values of an initializer, as they are parsed, to the elements of the object.
 * begin_initializer() declares the symbol and pushes a root cursor; open_brace(),
 * initializer_expression() and close_brace() then move a stack of cursors in ctx.sem->init, one
 * per nesting level, and end_initializer() settles open array sizes and clears that state. Values
 * of static objects go straight to the icode as constant trees, with gaps gathered into SKIP
 * nodes. Automatic objects become deferred assignments, and a braced automatic aggregate is
 * assigned from a hidden static copy.
 */
#include "parse/context.hpp"
#include "parse/decl_tables.hpp"
#include "parse/control_stack.hpp"
#include "parse/diag.hpp"
#include "parse/expressions.hpp"
#include "parse/fold.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/semantics.hpp"

namespace kv::parse {

using namespace kv::icode;

namespace {

constexpr unsigned kConstQualifier = 1;

// The classes whose values become assignments instead of data; store_value() splits on this.
bool is_auto_class(int c) { return c == C_AUTO || c == C_REG || c == C_VREG; }
bool is_struct_or_union(const TypeDesc& t) { return t.type_word == T_STRUCT || t.type_word == T_UNION; }
bool is_aggregate(const TypeDesc& t) { return is_array(t) || is_struct_or_union(t); }
bool is_char_word(std::uint32_t w) { return w == T_CHAR || w == T_SCHAR || w == T_UCHAR; }
bool is_char_array(const TypeDesc& t) {
    if (!is_array(t)) return false;
    // A copy, because dereference() changes the type it is given.
    TypeDesc e = t;
    dereference(e);
    return e.type_word < 16 && is_char_word(e.type_word);
}


// 0 also stands for an array whose size is not known yet; the cursor code takes that as having no
// end.
std::uint32_t array_dim(const TypeDesc& t) { return t.ndims > 0 ? t.dims[0] : 0; }

// The number of scalars that an element takes up in the data, which is the unit of SKIP. A struct
// with an int and a char[3] counts 1 + 3 = 4, so an array of two counts 8. A union counts its
// first member only, the one an initializer fills.
std::uint32_t count_scalars(const TypeDesc& t) {
    if (is_array(t)) {
        TypeDesc e = t;
        dereference(e);
        return array_dim(t) * count_scalars(e);
    }
    if (is_struct_or_union(t)) {
        const ParserSymbol* tag = t.tag;
        if (!tag) return 1;
        std::uint32_t n = 0;
        for (const ParserSymbol* m = tag->members; m; m = m->next) {
            n += count_scalars(m->type);
            if (t.type_word == T_UNION) break;
        }
        return n;
    }
    return 1;
}

// The reference numbers come from the symbol's icode record. If that record is not written yet,
// patch_names() has to set them later.
ExprNode* name_of(ParserContext& ctx, ParserSymbol* s) {
    ExprNode* n = build_name(ctx, s, false);
    if (n && n->op == NAME) {
        n->type = s->type;
        n->ref_level = static_cast<std::uint16_t>(s->icode_level);
        n->ref_index = static_cast<std::uint16_t>(s->icode_index);
        n->ref_name = s->name;
    }
    return n;
}

void report_too_many(ParserContext& ctx) {
    InitState& st = ctx.sem->init;
    // One message per initializer: with {1, 2, 3, 4} for an int[2], the 4 adds none.
    if (st.reported) return;
    st.reported = true;
    diag(ctx, kError, 148, {plain_name(st.sym)});
}

// The value checked against the element's type and converted to it.
ExprNode* check_value(ParserContext& ctx, ExprNode* v, const TypeDesc& element) {
    // A value or element already of error type passes through, so it causes no second message.
    if (!v || is_error(v->type) || is_error(element)) return v;
    v = decay_operand(ctx, v);
    int r = assign_check(ctx.opt, v->type, is_null_pointer_constant(v), element);
    InitState& st = ctx.sem->init;
    if (r == 124) diag(ctx, ctx.opt.kr_mode ? kWarning : kError, 153, {plain_name(st.sym)});
    else if (r == 111) diag(ctx, kError, 152, {plain_name(st.sym)});
    // Conversion goes ahead even after a message.
    return convert(ctx, v, element);
}

// Declared early because this test and is_static_lvalue() call each other.
bool is_address_constant(const ExprNode* v);

// Tells whether the object e denotes has an address fixed before the program runs. A member
// follows its structure, while an indirection needs an address constant as its pointer.
bool is_static_lvalue(const ExprNode* e) {
    if (!e) return false;
    switch (e->op) {
        case NAME: {
            const ParserSymbol* s = e->sym;
            if (!s) return false;
            switch (s->sclass) {
                case 2: case 3: case 5: case 14: case 19: case 21: case 23: case 24: case 25: case 26:
                case 28:
                    return !(s->attr & SCQ_CREGISTER);
                default: return false;
            }
        }
        case STDOT: return is_static_lvalue(e->left);
        case UMULT: case STREF: return is_address_constant(e->left);
        case SCON: return true;
        default: return false;
    }
}

bool is_integral_constant(const ExprNode* v) { return v && v->op == ICON; }

bool is_address_constant(const ExprNode* v) {
    if (!v) return false;
    switch (v->op) {
        case SCON: return true;
        case PLUS: case MINUS:
            // The address must be the left operand and the offset the right one. For &s.m + 2 with
            // a static s, the left side passes through UAND, STDOT and NAME, and the right side is
            // an ICON.
            if (!is_pointer(v->type) || !is_address_constant(v->left)) return false;
            return v->right && (v->right->op == ICON ||
                                (v->right->op == PMCONV && is_integral_constant(v->right->left)));
        case UAND: return is_static_lvalue(v->left);
        case PCONV:
            // An integer cast to a pointer is accepted whatever its value. A pointer cast must
            // keep the size, so that no address bits are lost.
            if (is_integral_constant(v->left)) return true;
            return v->left && is_pointer(v->left->type) && v->left->type.size_bits == v->type.size_bits &&
                   is_address_constant(v->left);
        default: return false;
    }
}

bool is_constant_initializer(const ExprNode* v) {
    if (!v) return false;
    if (v->op == ICON || is_float_constant(v)) return true;
    if (is_address_constant(v)) return true;
    // An address cast to a type of the pointer's own size still fits whole in the data; a narrower
    // one would need cutting, so it is refused.
    if (v->op == SCONV && v->type.type_word < 16 && v->left && is_pointer(v->left->type) &&
        v->left->type.size_bits == v->type.size_bits)
        return is_address_constant(v->left);
    return false;
}

// Takes over both trees: they end up in the deferred assignment or, if either is missing, are
// freed. The opcode follows the target's type.
void defer_assignment(ParserContext& ctx, ExprNode* target, ExprNode* value) {
    if (!target || !value) {
        free_tree(ctx, target);
        free_tree(ctx, value);
        return;
    }
    std::uint8_t op = is_struct_or_union(target->type) ? STASG : is_array(target->type) ? ARASG : ASG;
    ExprNode* a = make_node(ctx, op, target, value);
    a->type = target->type;
    // The copy's size in bits: the code generator takes it from the node.
    if (op == ARASG) a->value = static_cast<std::int32_t>(target->type.size_bits);
    // A structure assignment names its tag's record, so that record's numbers go into the node.
    if (op == STASG && target->type.tag) {
        const ParserSymbol* tag = alias_first(ctx, target->type.tag);
        a->ref_level = static_cast<std::uint16_t>(tag->icode_level);
        a->ref_index = static_cast<std::uint16_t>(tag->icode_index);
        a->ref_name = tag->name;
    }
    defer_tree(ctx, a);
}

InitCursor& top_cursor(InitState& st) { return st.cursors.back(); }

// Goes down one level, to the first element of the top cursor's type: an array's element or a
// structure's first member. A structure with no members gives a closed cursor without an element.
void push_cursor(ParserContext& ctx) {
    InitState& st = ctx.sem->init;
    InitCursor next;
    const TypeDesc parent = top_cursor(st).type;
    if (is_array(parent)) {
        next.type = parent;
        dereference(next.type);
        next.has_element = true;
    } else if (is_struct_or_union(parent)) {
        ParserSymbol* first = parent.tag ? parent.tag->members : nullptr;
        if (first) {
            next.member = first;
            next.type = first->type;
            next.has_element = true;
        } else {
            next.closed = true;
        }
    }
    if (static_cast<int>(st.cursors.size()) >= kMaxCursors) {
        diag(ctx, kLimit, 14);
        // At the limit the top entry is replaced, so the stack grows no further.
        st.cursors.back() = next;
        return;
    }
    st.cursors.push_back(next);
}

void reset_entry(InitCursor& e) {
    e.done = 0;
    e.braces = 0;
    e.closed = false;
}

// Steps past the element just filled. If its parent has room, the same cursor serves the next
// element; if not, it is popped and the parent's level is stepped in turn. With int a[2][2] = {1,
// 2, 3, 4}, the 2 fills row 0 and moves on to row 1, and the 4 fills the array, leaving the root
// closed.
void advance(ParserContext& ctx) {
    InitState& st = ctx.sem->init;
    for (;;) {
        InitCursor& e = top_cursor(st);
        // An element in its own braces is left only by its closing brace, so until then further
        // values in it are too many.
        if (e.braces > 0) {
            e.closed = true;
            return;
        }
        std::size_t k = st.cursors.size() - 1;
        if (k == 0) return;
        InitCursor& parent = st.cursors[k - 1];
        if (is_array(parent.type)) {
            ++parent.done;
            std::uint32_t dim = array_dim(parent.type);
            // An array of unknown size never fills; done goes on counting and becomes its size.
            if (dim == 0 || parent.done < dim) {
                reset_entry(e);
                return;
            }
        } else if (parent.type.type_word == T_STRUCT && e.member && e.member->next) {
            // Only a structure goes on to a next member; a union is finished after its first.
            e.member = e.member->next;
            e.type = e.member->type;
            reset_entry(e);
            return;
        }
        st.cursors.pop_back();
    }
}

// Names of an automatic object built before its record was written.
void patch_names(ExprNode* e, const ParserSymbol* s) {
    for (; e; e = e->right) {
        if (e->op == NAME && e->sym == s) {
            e->ref_level = static_cast<std::uint16_t>(s->icode_level);
            e->ref_index = static_cast<std::uint16_t>(s->icode_index);
            e->type = s->type;
        }
        // Left links recurse while the loop follows right links, so a long right chain needs no
        // stack.
        patch_names(e->left, s);
    }
}

// Takes over the tree: the caller must not use it afterwards.
void write_bare(ParserContext& ctx, ExprNode* tree) {
    ctx.icode.init_tree(ctx, tree);
    free_tree(ctx, tree);
}

// Writes the gathered gap as one SKIP node. It must come before the next value, or that value
// would land on an element already passed over. In int a[2][3] = {{1}, {2}} the first inner brace
// leaves a gap of 2, written just before the 2.
void write_pending_skip(ParserContext& ctx) {
    InitState& st = ctx.sem->init;
    if (st.pending_skip == 0) return;
    ExprNode* skip = make_node(ctx, SKIP, nullptr, nullptr);
    skip->type = StandardTypes::void_type();
    skip->value = static_cast<std::int32_t>(st.pending_skip);
    st.pending_skip = 0;
    write_bare(ctx, skip);
}

void store_value(ParserContext& ctx, ExprNode* v) {
    InitState& st = ctx.sem->init;
    const TypeDesc element = top_cursor(st).type;
    if (!is_auto_class(st.sclass)) {
        v = check_value(ctx, v, element);
        // Folding is tried only when the converted value is not yet a constant; what still is not
        // one afterwards is an error.
        if (!is_constant_initializer(v)) v = fold_for_data(ctx, v);
        if (!is_constant_initializer(v)) {
            diag(ctx, kFatal, 151, {plain_name(st.sym)});
            free_tree(ctx, v);
            return;
        }
        if (is_negative_zero(v)) {
            // Data holds a constant: the zero with its sign in the text.
            ExprNode* z = v->left;
            // The zero is unhooked first, because its parent node is freed and the zero lives on
            // as the value.
            v->left = nullptr;
            free_expr_node(ctx, v);
            z->text = "-" + format_float(0.0);
            v = z;
        }
        write_bare(ctx, v);
        return;
    }
    // Builds the access path from the cursors: an index under an array, a member under a
    // structure. For the third character of a local char s[3] = "ab" this gives s[2].
    ExprNode* target = name_of(ctx, st.sym);
    for (std::size_t k = 1; k < st.cursors.size() && target; ++k) {
        const InitCursor& parent = st.cursors[k - 1];
        if (is_array(parent.type)) {
            target = build_index(ctx, target, make_integer(ctx, static_cast<long>(parent.done), T_INT));
        } else if (st.cursors[k].member) {
            target = begin_member_reference(ctx, target, STDOT);
            target = build_member(ctx, target, st.cursors[k].member);
        }
    }
    if (target) target->type = element;
    // Inside an aggregate each value must be constant, even for an automatic object; a value for
    // the whole object may be any expression.
    if (st.cursors.size() > 1 && !is_constant_initializer(v)) {
        diag(ctx, kFatal, 151, {plain_name(st.sym)});
        free_tree(ctx, v);
        free_tree(ctx, target);
        return;
    }
    defer_assignment(ctx, target, check_value(ctx, v, element));
}

// A string constant's characters with its terminating NUL (the text
// usually ends in it already).
std::string string_with_nul(const ExprNode* s) {
    std::string bytes = s->text;
    if (bytes.empty() || bytes.back() != '\0') bytes.push_back('\0');
    return bytes;
}

// The characters of a string, with its NUL, into a char array.
void string_into_char_array(ParserContext& ctx, ExprNode* s) {
    InitState& st = ctx.sem->init;
    std::size_t k = st.cursors.size() - 1;
    // Acts as a brace around the string. It keeps advance() inside this array and lets the
    // close_brace() call below account for unfilled elements.
    if (k > 0) ++st.cursors[k - 1].braces;
    std::string bytes = string_with_nul(s);
    // Saved now because the string is freed before its characters are made.
    int line = s->line;
    free_tree(ctx, s);
    bool cut = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (st.cursors.size() - 1 != k || top_cursor(st).closed) {
            if (i + 1 < bytes.size()) cut = true;
            break;
        }
        ExprNode* c = make_integer(ctx, static_cast<unsigned char>(bytes[i]), T_INT);
        c->line = line;
        store_value(ctx, c);
        advance(ctx);
        // The array is full. Only the final NUL may be dropped silently: for char s[2], "ab" stops
        // at i = 1 and 3 < 3 is false, while "abc" gives 3 < 4 and is reported.
        if (k > 0 && st.cursors.size() - 1 < k) {
            if (i + 2 < bytes.size()) cut = true;
            break;
        }
    }
    if (cut) report_too_many(ctx);
    // Ends the implied brace: "ab" in a static char[5] stores 3 characters and adds 2 to the
    // pending skip.
    close_brace(ctx);
}

}  // namespace

// Holds back a tag that turns up while data is being written, so that its record does not fall
// among the data nodes; end_initializer() writes it after ENDINIT. False means that the tag was
// not taken.
bool defer_initializer_tag(ParserContext& ctx, ParserSymbol* tag) {
    InitState& st = ctx.sem->init;
    if (!st.sym || st.cursors.empty() || is_auto_class(st.sclass)) return false;
    st.tags.push_back(tag);
    return true;
}

void begin_initializer(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    s.top().decl_flags |= DF_DEFINED | DF_INIT;
    ParserSymbol* sym = declare(ctx);
    // Pushed even if the symbol is refused below, so that end_initializer() has its entry to pop.
    s.initialized.push_back(sym);
    InitState& st = s.init;
    st = InitState{};
    InitCursor root;
    root.has_element = true;
    root.type = StandardTypes::error_type();
    if (sym) {
        int c = sym->sclass;
        // An array of unknown size has size 0 itself, so its element decides whether it can be
        // initialized.
        bool sized_element = false;
        if (is_array(sym->type)) {
            TypeDesc e = sym->type;
            dereference(e);
            sized_element = e.size_bits > 0;
        }
        // A refused symbol leaves st.sym null: later values are then freed unused.
        if (c == C_ARG || c == C_REGPARM || c == C_VARARG || c == C_TPDEF || c == C_EXTREF || c == C_USTATIC) {
            diag(ctx, kFatal, 150, {plain_name(sym)});
            sym = nullptr;
        } else if (is_function(sym->type) || (sym->type.size_bits == 0 && !sized_element && !is_error(sym->type))) {
            diag(ctx, kFatal, 149, {plain_name(sym)});
            sym = nullptr;
        }
    }
    st.sym = sym;
    // Marks where this object's deferred trees begin, for patch_names() at the end.
    st.deferred_mark = s.deferred.size();
    if (sym) {
        st.sclass = sym->sclass;
        root.type = sym->type;
        // A static object's record must come before its data. An automatic one waits for
        // end_initializer(), when an open array's size is known.
        if (!is_auto_class(st.sclass) && !(sym->flags & SF_COPY)) {
            sym->initialized = true;
            ifile_symbol(ctx, sym);
        }
    }
    st.cursors.push_back(root);
}

namespace {

// An automatic aggregate is filled from a hidden constant copy of its
// whole value, the elements no value reaches being zero there: entry 0
// fills the copy, which the end of the initializer assigns to the object.
void make_hidden_copy(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    InitState& st = s.init;
    std::string name = IcodeOut::init_name(ctx.icode.take_init_number());
    ParserSymbol* c = s.syms.new_entry(s.syms.level(), name.size());
    c->name = name;
    c->sclass = C_STAT;
    c->type = st.sym->type;
    qualify(c->type, kConstQualifier);
    c->align = st.sym->align;
    c->space = NS_ORDINARY;
    c->initialized = true;
    c->pos.line = ctx.pos.line;
    // The copy's record goes out now, ahead of the values that fill it.
    ifile_symbol(ctx, c);
    st.copy = c;
    // From here on the initializer counts as static, so store_value() demands constants and writes
    // data.
    st.sclass = C_STAT;
}

}  // namespace

void open_brace(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    InitState& st = s.init;
    if (st.cursors.empty()) return;
    if (top_cursor(st).closed) report_too_many(ctx);
    // Tested before the brace is counted, so only the outermost brace makes a copy.
    if (st.sym && st.cursors.size() == 1 && top_cursor(st).braces == 0 && is_auto_class(st.sclass) &&
        is_aggregate(st.sym->type))
        make_hidden_copy(ctx);
    InitCursor& e = top_cursor(st);
    ++e.braces;
    // Before an aggregate a brace goes down to the first element; before a scalar, as in int x =
    // {1}, it is merely counted.
    if (e.has_element && is_aggregate(e.type)) push_cursor(ctx);
}

void close_brace(ParserContext& ctx) {
    InitState& st = ctx.sem->init;
    if (st.cursors.empty()) return;
    std::size_t b = st.cursors.size();
    // Finds the innermost entry with an open brace. If there is none, b wraps past zero to a huge
    // value, which the next test catches.
    while (b-- > 0)
        if (st.cursors[b].braces > 0) break;
    if (b >= st.cursors.size()) return;
    while (st.cursors.size() - 1 > b) {
        InitCursor popped = st.cursors.back();
        st.cursors.pop_back();
        InitCursor& parent = st.cursors.back();
        if (is_array(parent.type)) {
            std::uint32_t dim = array_dim(parent.type);
            if (dim > 0 && parent.done < dim) {
                // Missing elements are counted in scalars, so a missing row of three adds 3.
                st.pending_skip += (dim - parent.done) * count_scalars(popped.type);
                parent.done = dim;
            }
        } else if (is_struct_or_union(parent.type) && popped.member) {
            // The rest of the element: the member the values stopped in and,
            // in a structure, every member after it.
            for (const ParserSymbol* m = popped.member; m; m = m->next) {
                st.pending_skip += count_scalars(m->type);
                if (parent.type.type_word == T_UNION) break;
            }
        }
        // A level completed between the brace and the last value is stepped over, so its parent
        // counts it. For int a[2][3] = {1} the row adds 2, this step counts row 0 as done, and the
        // root then adds 3 for row 1: a gap of 5.
        if (st.cursors.size() - 1 > b) advance(ctx);
    }
    InitCursor& opener = top_cursor(st);
    if (opener.braces > 0) --opener.braces;
    // A nested brace moves on to the next element. The last brace at the root closes it directly,
    // since advance() leaves an unbraced root as it is.
    if (st.cursors.size() > 1 || opener.braces > 0) advance(ctx);
    else opener.closed = true;
}

// Takes over v: each path stores it or frees it.
void initializer_expression(ParserContext& ctx, ExprNode* v) {
    InitState& st = ctx.sem->init;
    if (!st.sym || st.cursors.empty() || !top_cursor(st).has_element) {
        free_tree(ctx, v);
        return;
    }
    if (top_cursor(st).closed) {
        report_too_many(ctx);
        free_tree(ctx, v);
        return;
    }
    if (!v || is_error(v->type)) {
        free_tree(ctx, v);
        // A bad value still uses up its element, so the later ones keep their places.
        advance(ctx);
        return;
    }
    if (!is_auto_class(st.sclass)) write_pending_skip(ctx);
    if (is_aggregate(top_cursor(st).type)) {
        bool at_root = st.cursors.size() == 1;
        // A structure value for an automatic structure is one whole assignment, with no descent
        // into members.
        if (at_root && is_auto_class(st.sclass) && is_struct_or_union(top_cursor(st).type) &&
            is_struct_or_union(v->type)) {
            store_value(ctx, v);
            advance(ctx);
            return;
        }
        bool string_for_chars = v->op == SCON && is_char_array(top_cursor(st).type);
        if (at_root && top_cursor(st).braces == 0 && !string_for_chars)
            diag(ctx, kError, 154, {plain_name(st.sym)});
        // A string shorter than the automatic array it initializes leaves
        // elements that must be zero: the array is filled from a copy, as
        // when the string is braced.
        if (at_root && top_cursor(st).braces == 0 && string_for_chars && is_auto_class(st.sclass)) {
            // char s[5] = "ab" needs the copy, since 5 > 3; char s[3] = "ab" does not, and is
            // stored character by character. An open array has dim 0 and never needs it.
            std::uint32_t dim = array_dim(top_cursor(st).type);
            if (dim > string_with_nul(v).size()) make_hidden_copy(ctx);
        }
        // Where inner braces are left out, goes down to the first scalar. A string stops at the
        // first char array it meets, one level inside it.
        while (top_cursor(st).has_element && is_aggregate(top_cursor(st).type) && !top_cursor(st).closed) {
            if (v->op == SCON && is_char_array(top_cursor(st).type)) {
                push_cursor(ctx);
                break;
            }
            push_cursor(ctx);
        }
        if (!top_cursor(st).has_element || top_cursor(st).closed) {
            free_tree(ctx, v);
            return;
        }
    }
    std::size_t k = st.cursors.size() - 1;
    // Reached by the descent above or through a brace, as in char s[] = {"ab"}; both leave the
    // cursor on the array's first character.
    if (v->op == SCON && k > 0 && is_char_array(st.cursors[k - 1].type) && !is_aggregate(top_cursor(st).type)) {
        string_into_char_array(ctx, v);
        return;
    }
    store_value(ctx, v);
    advance(ctx);
}

void end_initializer(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    if (s.initialized.empty()) return;
    ParserSymbol* sym = s.initialized.back();
    s.initialized.pop_back();
    InitState& st = s.init;
    if (!st.sym || st.sym != sym || st.cursors.empty()) {
        // A refused automatic object still gets its symbol record.
        if (sym && sym->sclass != C_TPDEF && !(sym->flags & SF_COPY) && is_auto_class(sym->sclass))
            ifile_symbol(ctx, sym);
        st = InitState{};
        return;
    }
    InitCursor& root = st.cursors.front();
    if (is_array(sym->type) && sym->type.ndims > 0 && sym->type.dims[0] == 0) {
        // The count of elements reached becomes the size: char s[] = "abc" gets 4.
        sym->type.dims[0] = root.done;
        recompute_size(sym->type);
        // The copy must match the object it is assigned to, so it gets the same dimension.
        if (st.copy) {
            st.copy->type.dims[0] = root.done;
            recompute_size(st.copy->type);
        }
        if (has_oversized_array(sym->type)) diag(ctx, kError, 163);
    }
    sym->decl_flags &= ~DF_INIT;
    if (!is_auto_class(st.sclass)) {
        ExprNode* end = make_node(ctx, ENDINIT, nullptr, nullptr);
        end->type = StandardTypes::void_type();
        // The record of an open array went out before its size was known; ENDINIT carries the
        // final size and dimensions.
        end->value = static_cast<std::int32_t>(sym->type.size_bits);
        for (int i = 0; i < sym->type.ndims; ++i) end->dims.push_back(sym->type.dims[static_cast<std::size_t>(i)]);
        // A gap at the end needs no SKIP, because ENDINIT gives the whole size: int a[5] = {1, 2}
        // drops a gap of 3 here.
        st.pending_skip = 0;
        write_bare(ctx, end);
        if (st.copy) {
            // The object's record goes out before name_of() below, which reads its level and
            // index.
            if (!(sym->flags & SF_COPY)) ifile_symbol(ctx, sym);
            ExprNode* target = name_of(ctx, sym);
            ExprNode* value = name_of(ctx, st.copy);
            defer_assignment(ctx, target, value);
        }
        for (ParserSymbol* tag : st.tags) ifile_tag(ctx, tag);
    } else if (!(sym->flags & SF_COPY)) {
        ifile_symbol(ctx, sym);
        // Trees built before the record existed get its numbers and the final type; those deferred
        // before the mark belong to other objects.
        for (std::size_t i = st.deferred_mark; i < s.deferred.size(); ++i) patch_names(s.deferred[i], sym);
    }
    // With no symbol set, defer_initializer_tag() stops holding tags back.
    st = InitState{};
}

}  // namespace kv::parse
