/*
 * Collects the parts of a C declaration in a stack of frames and turns finished declarators into
 * symbol table entries. The set and add functions fill the top frame; declare then builds the
 * type, settles storage class and attributes, and has redeclare match the result against earlier
 * declarations through kLinkageTable before a new entry is made. Specifiers stay in the frame
 * between declarators, so a whole declarator list shares them. Type names work in a frame of their
 * own, which has to be popped again. Scope depth steers many decisions: 0 is file level, 1 the
 * parameters, 2 and up the blocks.
 */
#include <cstdio>

#include "parse/context.hpp"
#include "parse/control_stack.hpp"
#include "parse/decl_tables.hpp"
#include "parse/diag.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/lexer.hpp"
#include "parse/preprocessor.hpp"
#include "parse/semantics.hpp"
#include "parse/target.hpp"
#include "parse/type_text.hpp"

namespace kv::parse {

Semantics::Semantics(ParserContext& c) : ctx(c), syms(c) {
    // The bottom frame exists from the start, so top() has a frame to return before any push.
    frames.emplace_back();
    // The callback keeps a reference to the context, which therefore has to outlive this object.
    syms.trace = [&c](const std::string& text) { strace(c, text); };
    syms.describe = [](const ParserSymbol* s) { return type_text(s); };
    // With tracing off the callback is emptied again, so the symbol table must test it before
    // calling.
    if (!c.opt.trace_scopes) syms.trace = nullptr;
}

// Indents by nesting: frames beyond the bottom one plus scope and prototype depth. Two frames at
// depth 1 outside a prototype give level 2. Does nothing while the context has no Semantics yet.
void strace(ParserContext& ctx, const std::string& text) {
    if (!ctx.opt.trace_scopes || !ctx.sem) return;
    Semantics& s = *ctx.sem;
    int levels = static_cast<int>(s.frames.size()) - 1 + s.syms.depth + s.syms.proto_depth;
    std::fputs(trace_line_text(ctx.pos.line, levels, text).c_str(), stdout);
}

namespace {

void note_line(DeclFrame& f, ParserContext& ctx) {
    if (f.line == 0) f.line = ctx.pos.line;
}

}  // namespace

// ---------------------------------------------------------------- frames

void push_decl_frame(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    // The limit is tested before the push, so the stack holds at most kMaxDeclFrames frames, the
    // bottom one included.
    if (static_cast<int>(s.frames.size()) >= kMaxDeclFrames) {
        diag(ctx, kLimit, 10);
        throw EndRun{};
    }
    s.frames.emplace_back();
}

void pop_decl_frame(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    // The bottom frame is cleared instead of removed, since the rest of the code relies on the
    // stack not being empty.
    if (s.frames.size() > 1) s.frames.pop_back();
    else s.frames[0] = DeclFrame{};
}

// Prepares the frame for the next declarator of the same list. Storage class, specifier slots,
// qualifiers, tag and typedef stay, so in "int a, *b;" the second name still finds int; the type
// is emptied because finish_basic_type merges the specifiers in anew for each declarator.
void reset_declarator(DeclFrame& f) {
    f.name = nullptr;
    f.type = TypeDesc{};
    f.proto = nullptr;
    f.proto_tail = nullptr;
    // Only DF_BODY belongs to the specifiers; the other bits, such as DF_INIT, describe the one
    // declarator just finished.
    f.decl_flags &= DF_BODY;
    f.pending.clear();
    f.flags = 0;
}

// Unlike reset_declarator this drops the specifiers too. What survives are the four fields that
// say what the frame was opened for, not what was declared in it.
void reset_member_frame(DeclFrame& f) {
    DeclFrame fresh;
    fresh.body_tag = f.body_tag;
    fresh.owner_proto = f.owner_proto;
    fresh.is_type_name = f.is_type_name;
    fresh.counts_level = f.counts_level;
    f = fresh;
}

void reset_decl_frames(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    while (s.frames.size() > 1) {
        // end_prototype has to remove the frame or clear its owner_proto, otherwise this loop
        // would not end.
        if (s.top().owner_proto) end_prototype(ctx);
        else s.frames.pop_back();
    }
    s.syms.proto_depth = 0;
    s.frames[0] = DeclFrame{};
}

// ---------------------------------------------------------------- specifiers

void set_storage_class(ParserContext& ctx, int sclass) {
    DeclFrame& f = ctx.sem->top();
    note_line(f, ctx);
    // The first storage class wins; a second one, even the same, is reported and ignored.
    if (f.sclass != 0) {
        diag(ctx, kFatal, 53);
        return;
    }
    f.sclass = sclass;
}

void set_storage_qualifier(ParserContext& ctx, unsigned bit) {
    DeclFrame& f = ctx.sem->top();
    note_line(f, ctx);
    // The test is for any bit, not for this one, so two different qualifiers are refused just like
    // a repeated one.
    if (f.attr != 0) {
        diag(ctx, kError, 82);
        return;
    }
    f.attr = bit;
}

// Sorts a specifier into one of three slots, each filled at most once. "unsigned long int" uses
// sign, size and basic and may come in any order, while "long long" hits the size slot twice and
// gives message 77. Whether the slots fit together is decided later, in finish_basic_type.
void set_type_specifier(ParserContext& ctx, std::uint32_t value) {
    DeclFrame& f = ctx.sem->top();
    note_line(f, ctx);
    std::uint32_t* slot = &f.basic_slot;
    if (value == kSpecShort || value == kSpecLong) slot = &f.size_slot;
    else if (value == kSpecSigned || value == kSpecUnsigned) slot = &f.sign_slot;
    if (*slot != kEmptySlot) {
        diag(ctx, kFatal, 77);
        // Makes finish_basic_type produce the error type, whatever the slots hold.
        f.type_error = true;
        return;
    }
    *slot = value;
}

void set_type_qualifier(ParserContext& ctx, unsigned bit) {
    DeclFrame& f = ctx.sem->top();
    note_line(f, ctx);
    // A repeated qualifier is reported but harmless to the result, as the bits are combined with
    // OR.
    if (f.tquals & bit) diag(ctx, kError, 82);
    f.tquals |= bit;
}

void set_typedef_name(ParserContext& ctx, ParserSymbol* sym) {
    DeclFrame& f = ctx.sem->top();
    note_line(f, ctx);
    if (f.typedef_sym) {
        diag(ctx, kFatal, 77);
        f.type_error = true;
        return;
    }
    f.typedef_sym = sym;
}

void set_declarator_name(ParserContext& ctx, ParserSymbol* sym) { ctx.sem->top().name = sym; }

namespace {

// The codes 12 and 77 from add_derivation are message numbers as well; 0 means the level was
// added.
void report_derivation(ParserContext& ctx, int r) {
    if (r == 12) diag(ctx, kLimit, 12);
    else if (r == 77) diag(ctx, kFatal, 77);
}

}  // namespace

void add_declarator_derivation(ParserContext& ctx, std::uint32_t code, unsigned quals) {
    report_derivation(ctx, add_derivation(ctx.sem->top().type, code, quals));
}

// Takes ownership of dim and frees it. A null dim, a non-constant one and a size that is not
// positive all leave the dimension at 0, which stands for an open size.
void add_array_declarator(ParserContext& ctx, ExprNode* dim) {
    std::uint32_t value = 0;
    if (dim) {
        if (dim->op != icode::ICON) {
            diag(ctx, kFatal, 100);
        } else {
            std::uint32_t b = basic_of(dim->type.type_word);
            // The basic type sits in the low four bits and derivation levels above them, so a word
            // below 16 has no levels.
            bool is_unsigned = dim->type.type_word < 16 && b >= T_UCHAR;
            long v = dim->value;
            // Unsigned constants are widened from their own width before the sign test. A 16-bit
            // unsigned value stored as -1 becomes 65535 and is accepted, while a signed -1 gives
            // message 101.
            if (is_unsigned) v = dim->type.size_bits > 16 ? static_cast<long>(static_cast<std::uint32_t>(dim->value))
                                                          : static_cast<long>(dim->value & 0xFFFF);
            if (v <= 0) diag(ctx, kError, 101);
            else value = static_cast<std::uint32_t>(v);
        }
        free_expr_node(ctx, dim);
    }
    TypeDesc& t = ctx.sem->top().type;
    int r = add_derivation(t, D_ARRAY, 0);
    report_derivation(ctx, r);
    // A dimension is stored only if its array level was added, so that dims stays in step with the
    // array levels of the type word.
    if (r == 0 && !is_error(t)) {
        if (t.ndims >= kMaxDerivations) {
            diag(ctx, kLimit, 12);
            t = StandardTypes::error_type();
        } else {
            t.dims[t.ndims++] = value;
        }
    }
}

unsigned combine_pointer_qualifiers(ParserContext& ctx, unsigned a, unsigned b) {
    if (a & b) diag(ctx, kError, 82);
    return a | b;
}

// ---------------------------------------------------------------- types

namespace {

// Appends the typedef's levels inside the declarator's own.
void apply_typedef(ParserContext& ctx, DeclFrame& f, TypeDesc& t) {
    // A typedef name fills the role of the basic type, so it cannot stand beside "short",
    // "unsigned" or "int".
    if (f.size_slot != kEmptySlot || f.sign_slot != kEmptySlot || f.basic_slot != kEmptySlot) {
        diag(ctx, kFatal, 77);
        t = StandardTypes::error_type();
        return;
    }
    TypeDesc q = f.typedef_sym->type;
    if (is_error(q)) {
        t = q;
        return;
    }
    // The qualifiers go onto the typedef's type as a whole, before its levels are merged. q is a
    // copy, so the type word of the typedef's own symbol does not change.
    if (f.tquals && !qualify(q, f.tquals)) diag(ctx, kError, 82);
    t.type_word |= basic_of(q.type_word);
    t.qual_word |= q.qual_word & 0xF;
    std::uint8_t own_dims = t.ndims;
    for (int k = 0; k < q.levels; ++k) {
        // The qualifiers of level k are the two bits from 4 + 2 * k, so level 1 uses bits 6 and 7.
        // With "typedef int *P; P a[3];" the array level is already in t and the pointer level
        // follows it: an array of pointers.
        int r = add_derivation(t, derivation(q.type_word, k), (q.qual_word >> (4 + 2 * k)) & 3);
        report_derivation(ctx, r);
        if (r) return;
    }
    // Dimensions follow the same order as the levels: "typedef int R[4]; R m[3];" starts with 3
    // and ends with 3, 4.
    for (int i = 0; i < q.ndims; ++i) {
        if (t.ndims >= kMaxDerivations) {
            diag(ctx, kLimit, 12);
            t = StandardTypes::error_type();
            return;
        }
        t.dims[t.ndims++] = q.dims[static_cast<std::size_t>(i)];
    }
    (void)own_dims;
    // The declarator's own prototypes come first in the chain, then those of the typedef, matching
    // the order of the function levels.
    if (q.protos) {
        if (f.proto_tail) {
            f.proto_tail->next_proto = q.protos;
        } else {
            t.protos = q.protos;
        }
    }
    t.tag = q.tag;
    t.typedef_sym = f.typedef_sym;
}

}  // namespace

// Merges the specifiers into the declarator's derivations and leaves the complete type in f.type.
// Combinations that make no sense end in the error type, so callers can carry on without a
// separate failure result.
void finish_basic_type(ParserContext& ctx, DeclFrame& f) {
    Semantics& s = *ctx.sem;
    TypeDesc t = f.type;
    if (f.type_error || is_error(t)) {
        f.type = StandardTypes::error_type();
        return;
    }
    if (f.typedef_sym) {
        apply_typedef(ctx, f, t);
    } else {
        // A missing basic type means int, which is what makes "unsigned x" and "long x" work.
        std::uint32_t b = f.basic_slot == kEmptySlot ? T_INT : f.basic_slot;
        bool bad = false;
        if (f.size_slot == kSpecShort) {
            if (b == T_INT) b = T_SHORT;
            else bad = true;
        } else if (f.size_slot == kSpecLong) {
            if (b == T_INT) b = T_LONG;
            else if (b == T_DOUBLE) b = T_LDOUBLE;
            else bad = true;
        }
        // Runs after the size has been applied, so b is already T_LONG or T_LDOUBLE here:
        // "unsigned long" passes and "unsigned long double" is refused. Unsigned kinds lie 10
        // above their signed ones; "signed" changes only char, which has a separate signed kind.
        if (!bad && f.sign_slot != kEmptySlot) {
            if (b != T_CHAR && b != T_SHORT && b != T_INT && b != T_LONG) bad = true;
            else if (f.sign_slot == kSpecUnsigned) b += 10;
            else if (b == T_CHAR) b = T_SCHAR;
        }
        if (bad) {
            diag(ctx, kFatal, 77);
            f.type = StandardTypes::error_type();
            return;
        }
        t.type_word |= b;
        t.qual_word |= f.tquals & 3;
        if (b == T_STRUCT || b == T_UNION || b == T_ENUM) t.tag = f.tag;
    }
    if (is_error(t)) {
        f.type = t;
        return;
    }
    // Equal counts mean that the declarator added no dimension to those of the typedef, so they
    // need not be stored again. An open first dimension is excluded and goes through store_dims.
    bool reused = f.typedef_sym && t.ndims == f.typedef_sym->type.ndims && t.ndims > 0 && t.dims[0] != 0;
    if (!reused) s.syms.store_dims(s.syms.level(), t.ndims);
    // Parameters of array or function type become pointers. The frame count keeps this from
    // touching members and type names nested inside a parameter declaration. It must precede
    // recompute_size, which has to see the pointer.
    if (s.syms.depth == 1 && s.frames.size() == 1) decay(t);
    if (!recompute_size(t)) {
        diag(ctx, kFatal, 77);
        t = StandardTypes::error_type();
    } else if (has_oversized_array(t)) {
        diag(ctx, kError, 163);
        t = StandardTypes::error_type();
    }
    f.type = t;
}

// ---------------------------------------------------------------- declare

namespace {

bool is_register_class(int c) { return c == 4 || c == 17 || c == 22 || c == 24 || c == 25 || c == 26; }

// Works in stages: first it replaces classes not allowed at this depth or fills in a default, then
// handles registers, and last turns a reference into a definition where the declarator defines
// something. May also change attr.
int resolve_storage_class(ParserContext& ctx, DeclFrame& f, const TypeDesc& t, int depth, unsigned& attr,
                          const std::string& name) {
    Semantics& s = *ctx.sem;
    int sc = f.sclass;
    bool func = is_function(t);
    // A function declared inside a block or among parameters can only be external; kr_mode also
    // lets static through.
    if (func && depth >= 1 && sc != 0 && sc != C_EXTREF && !(ctx.opt.kr_mode && sc == C_USTATIC)) {
        diag(ctx, kError, 55, {name});
        sc = C_EXTREF;
    } else if (depth == 0 && sc == C_AUTO) {
        diag(ctx, kError, 54, {name});
        sc = C_EXTREF;
    } else if (depth == 1 && sc != 0 && sc != C_VREG && !func) {
        diag(ctx, kError, 56, {name});
        sc = C_ARG;
    } else if (sc == 0) {
        // Without a class, "int x;" becomes C_UEXT at file level, C_ARG among parameters and
        // C_AUTO in a block, while a function is C_EXTREF at every depth.
        sc = func ? C_EXTREF : depth == 0 ? C_UEXT : depth == 1 ? C_ARG : C_AUTO;
    }
    if (attr & SCQ_CREGISTER) {
        if (!(depth == 0 && (sc == C_EXTREF || sc == C_UEXT))) diag(ctx, kError, 71, {"ioport", name});
        sc = C_EXTREF;
    } else if (is_register_class(sc)) {
        // A file-level register variable becomes an external with SCQ_REGISTER, and resolve_scqual
        // then checks its name and type. At inner levels a type that does not fit a register
        // quietly falls back to ordinary storage.
        if (depth == 0) {
            sc = C_EXTREF;
            attr = SCQ_REGISTER;
        } else if (!is_register_type(t.type_word, t.size_bits)) {
            sc = depth == 1 ? C_ARG : C_AUTO;
        }
    }
    if (sc == C_EXTREF && (f.decl_flags & DF_DEFINED) && depth == 0) sc = C_EXT;
    if (sc == C_UEXT && ((f.decl_flags & DF_DEFINED) || ctx.opt.kr_mode)) sc = C_EXT;
    // A static variable in a block is its own definition, so it turns into C_STAT even without
    // DF_DEFINED.
    if (sc == C_USTATIC && ((f.decl_flags & DF_DEFINED) || (!func && (ctx.opt.kr_mode || depth >= 1)))) sc = C_STAT;
    if (s.inline_definition && sc != C_AUTO && sc != C_VREG && sc != C_ARG && sc != C_REGPARM && sc != C_TPDEF &&
        sc != C_EXTREF)
        diag(ctx, kWarning, 58, {name});
    return sc;
}

unsigned resolve_scqual(ParserContext& ctx, unsigned attr, const TypeDesc& t, const std::string& name,
                        const std::vector<PragmaUse>& pending) {
    // Runs ahead of the checks, so whatever it changes in attr goes through them as well.
    pragma_scqual(ctx, pending, attr);
    if ((attr & SCQ_INLINE) && !is_function(t)) {
        diag(ctx, kError, 63, {name});
        attr &= ~static_cast<unsigned>(SCQ_INLINE);
    }
    // Functions named c_int0 to c_int9 are interrupt functions by name alone. Exactly one digit is
    // accepted, so c_int10 is an ordinary name. An attribute other than SCQ_INTERRUPT conflicts.
    if (is_function(t) && name.size() == 6 && name.compare(0, 5, "c_int") == 0 && name[5] >= '0' && name[5] <= '9') {
        if (attr == 0) attr = SCQ_INTERRUPT;
        else if (attr != SCQ_INTERRUPT) diag(ctx, kError, 82);
    }
    // Compares the whole word: a single function level with all four basic type bits zero. Any
    // other return type loses the attribute.
    if ((attr & SCQ_INTERRUPT) && t.type_word != (D_FUNCTION << 4)) {
        diag(ctx, kError, 64, {name});
        attr &= ~static_cast<unsigned>(SCQ_INTERRUPT);
    }
    if (attr & SCQ_CREGISTER) {
        // The name and the type are two checks; both report.
        if (!is_port_name(ctx, name)) diag(ctx, kFatal, 69, {"ioport", name});
        if (!is_port_type(t.type_word)) diag(ctx, kFatal, 70, {"ioport", name});
    }
    if (attr & SCQ_REGISTER) {
        if (!is_register_name(name)) diag(ctx, kFatal, 72, {name});
        if (!is_register_type(t.type_word, t.size_bits)) diag(ctx, kFatal, 73, {name});
    }
    return attr;
}

// These indices are positions in the order given for kLinkageTable, not storage classes.
bool is_static_index(int i) { return i == 5 || i == 6; }
bool is_external_index(int i) { return i >= 1 && i <= 4; }

// A static inside a block has no linkage, although its class alone would give it a linkage index.
bool block_static(const ParserSymbol* e) { return e->sclass == C_STAT && e->level > 0; }

// Finds the earlier declaration that a new one with this linkage index refers to, or null if it
// stands alone.
ParserSymbol* find_linked_declaration(ParserContext& ctx, ParserSymbol* n, int new_index) {
    Semantics& s = *ctx.sem;
    if (n->bucket < 0 || n->bucket >= kHashChains) return nullptr;
    bool hidden = false;
    for (ParserSymbol* e : s.syms.named_in_chain(NS_ORDINARY, n->bucket, n->name)) {
        int ei = linkage_index(e->sclass);
        if (ei == 0 || block_static(e)) {
            // Remembers that an entry without linkage came first in the chain. An external
            // declaration then no longer links to a file-level static behind it, but still finds
            // an external one.
            hidden = true;
            continue;
        }
        if (is_static_index(new_index)) {
            // A new static matches another static or any entry really declared in its place.
            // Copies are skipped, except those left by copy_to_file_level, so that "extern" in a
            // block followed by a file-level static is noticed.
            if (is_static_index(ei) || !(e->flags & SF_COPY) || e->block_extern_copy) return e;
        } else if (is_external_index(new_index)) {
            if (is_external_index(ei) || (is_static_index(ei) && !hidden)) return e;
        }
    }
    return nullptr;
}

// Differences to an outer scope or a copied entry are only warnings; within one scope message 88
// is fatal and the others are errors.
void report_type_difference(ParserContext& ctx, int msg, ParserSymbol* e, const std::string& name, bool outer) {
    int sev = (outer || (e->flags & SF_COPY)) ? kWarning : msg == 88 ? kFatal : kError;
    diag_earlier(ctx, sev, e->pos, msg, {name});
}

// When a symbol already written takes on one of these classes, redeclare writes it again.
bool defining_class(int c) { return c == 2 || c == 3 || c == 24 || c == 25 || c == 28; }

// 0: a new declaration; 1: a new entry was made (returned in `n`); 2: the
// earlier declaration was updated.
int redeclare(ParserContext& ctx, ParserSymbol*& n, int& cls, unsigned& attr, DeclFrame& f,
              std::vector<PragmaUse>& pending) {
    Semantics& s = *ctx.sem;
    int depth = s.syms.depth;
    int ni = linkage_index(cls);
    // Block statics and names without linkage cannot refer to an earlier declaration, so declare
    // treats them as new.
    if (depth >= 1 && (cls == C_STAT || ni == 0)) return 0;
    if (ni == 0) return 0;
    ParserSymbol* e = find_linked_declaration(ctx, n, ni);
    if (!e) return 0;
    std::string name = plain_name(n);
    int row = block_static(e) ? 0 : linkage_index(e->sclass);
    // For example, an earlier C_EXTREF (row 2) and a new C_STAT (column 5) give -3: warning 86
    // unless kr_mode is set, then class 3.
    int result = kLinkageTable[static_cast<std::size_t>(row)][static_cast<std::size_t>(ni)];
    // Inline on either declaration counts for both. Copying the bit to each side also keeps the
    // attribute comparison below from reporting the difference.
    if ((attr & SCQ_INLINE) || (e->attr & SCQ_INLINE)) {
        attr |= SCQ_INLINE;
        e->attr |= SCQ_INLINE;
        if (is_static_index(ni) && e->sclass == C_EXTREF) result = cls == C_STAT ? C_EXT : C_EXTREF;
    }
    if ((attr & SCQ_STATIC_INLINE) || (e->attr & SCQ_STATIC_INLINE)) {
        attr |= SCQ_STATIC_INLINE;
        e->attr |= SCQ_STATIC_INLINE;
    }
    if (result == 0) {
        diag_earlier(ctx, kFatal, e->pos, 85, {name});
        // After the message the new class is used, so the entry still ends up with a usable one.
        result = cls;
    } else if (result < 0) {
        if (!ctx.opt.kr_mode) diag_earlier(ctx, kWarning, e->pos, is_external_index(ni) ? 87 : 86, {name});
        result = -result;
    }
    if (attr != e->attr) diag_earlier(ctx, kFatal, e->pos, 91, {name});
    TypeDesc t = f.type;
    if (e->level == s.syms.level()) {
        f.name = e;
        int msg = compatible(ctx.opt, t, e->type, 0);
        // Matching types are combined, so details known from only one of the declarations are
        // kept; otherwise the new type replaces the old.
        if (msg == 0) composite(ctx.opt, e->type, t);
        else report_type_difference(ctx, msg, e, name, false);
        int old_class = e->sclass;
        e->sclass = result;
        e->type = t;
        e->flags = (e->flags & ~static_cast<unsigned>(DF_BODY | DF_PROTO_DEF)) | (f.decl_flags & (DF_BODY | DF_PROTO_DEF));
        // Declared at this scope now, no longer only a copy from elsewhere.
        e->flags &= ~static_cast<unsigned>(SF_COPY);
        e->decl_flags = f.decl_flags;
        for (auto& p : pending) e->pending.push_back(std::move(p));
        e->align = type_align(t);
        // An object with an initializer is not written here. Others are written if they have no
        // index yet or have just become a definition; failing that, a tag whose body came with
        // this declaration still has to be written.
        bool skip_write = (f.decl_flags & DF_INIT) && !is_function(t);
        if (!skip_write && (e->icode_index == kNoIndex || (old_class != result && defining_class(result))))
            ifile_symbol(ctx, e);
        else if ((f.decl_flags & DF_BODY) && t.tag)
            ifile_tag(ctx, t.tag);
        // The recorded position moves only if the types differed or the old entry was a mere
        // reference, so later notes point at the more telling declaration.
        if (msg || old_class == C_EXTREF || old_class == C_USTATIC) {
            e->pos.line = ctx.pos.line;
            e->pos.source_file = ctx.source_name;
            e->pos.include_file = ctx.pos.file != ctx.source_name ? ctx.pos.file : std::string();
        }
        char buf[32];
        if (ctx.opt.trace_scopes) {
            std::snprintf(buf, sizeof buf, "\tREDECLARE @%d:\t", e->level);
            strace(ctx, e->name + buf + class_name(e->sclass) + "\t" + type_text(e) + "\n");
        }
        n = e;
        return 2;
    }
    int msg = compatible(ctx.opt, t, e->type, 0);
    if (msg) report_type_difference(ctx, msg, e, name, true);
    ParserSymbol* fresh = s.syms.shadow(n, s.syms.level());
    // An extern in a block that refers to a static outside shares its index, level and number, so
    // both names mean the same object.
    if (is_static_index(linkage_index(e->sclass)) && cls == C_EXTREF) {
        fresh->icode_index = e->icode_index;
        fresh->icode_level = e->icode_level;
        fresh->static_number = e->static_number;
        result = C_USTATIC;
    }
    // Class and entry go back through the reference parameters; declare fills in the remaining
    // fields.
    cls = result;
    n = fresh;
    f.name = fresh;
    return 1;
}

void copy_to_file_level(ParserContext& ctx, ParserSymbol* e) {
    Semantics& s = *ctx.sem;
    // An entry with linkage at an outer level already serves later declarations, so no copy is
    // needed.
    for (ParserSymbol* o : s.syms.named_in_chain(NS_ORDINARY, e->bucket, e->name))
        if (o != e && linkage_index(o->sclass) != 0 && !block_static(o) && o->level < e->level)
            return;
    ParserSymbol* c = s.syms.elevate(e, 0);
    // The copy counts as not yet written, so a later file-level declaration that updates it will
    // write it.
    c->icode_index = kNoIndex;
    c->block_extern_copy = true;
    s.syms.insert_before_file_level(c);
}

}  // namespace

// Enters the top frame's declarator and returns its entry, or null if it has no name. The order
// matters: the storage class depends on the finished type, the attributes on the storage class,
// and redeclare needs all three.
ParserSymbol* declare(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    DeclFrame& f = s.top();
    ParserSymbol* n = f.name;
    if (!n) return nullptr;
    std::string name = plain_name(n);
    int depth = s.syms.depth;
    std::vector<PragmaUse> pending = ctx.prep ? ctx.prep->pragmas().take(name, s.syms.level()) : std::vector<PragmaUse>{};
    finish_basic_type(ctx, f);
    unsigned attr = f.attr;
    int cls = resolve_storage_class(ctx, f, f.type, depth, attr, name);
    attr = resolve_scqual(ctx, attr, f.type, name, pending);
    bool func = is_function(f.type);
    // A list of bare names, as in "int f(a, b);", is allowed only when the function is being
    // defined.
    if ((f.flags & FF_IDENT_LIST) && !((f.decl_flags & DF_DEFINED) && func)) diag(ctx, kFatal, 95, {name});
    if (f.type.size_bits == 0 && !((is_array(f.type) && (f.decl_flags & DF_INIT)) || func || is_error(f.type) ||
                                   cls == C_TPDEF)) {
        // An incomplete type is an error where storage is needed now. A C_UEXT object may still be
        // completed later and gets a minor warning; other externals pass silently.
        if ((depth >= 1 && cls == C_STAT) || linkage_index(cls) == 0 || cls == C_USTATIC) diag(ctx, kError, 102, {name});
        else if (cls == C_UEXT) diag(ctx, kMinorWarning, 102, {name});
    }
    int r = redeclare(ctx, n, cls, attr, f, pending);
    // The existing entry has been updated completely, so only the frame is left to reset.
    if (r == 2) {
        reset_declarator(f);
        return n;
    }
    if (r == 0) {
        // Level 1 against depth 2 catches a variable in the outermost block of a function that
        // reuses a parameter's name.
        if (n->sclass != 0 && !(n->flags & SF_COPY) &&
            (n->level == s.syms.level() || (n->level == 1 && depth == 2)) && n->linked)
            diag_earlier(ctx, kError, n->pos, 84, {name});
        // An entry is reused only if it is still blank and at this level; otherwise a new one
        // shadows it and the outer meaning survives.
        if (n->sclass != 0 || n->linked || n->level != s.syms.level()) n = s.syms.shadow(n, s.syms.level());
    }
    n->sclass = cls;
    n->attr = attr;
    n->type = f.type;
    n->flags |= f.decl_flags & (DF_BODY | DF_PROTO_DEF);
    n->decl_flags = f.decl_flags;
    n->has_ident_list = (f.flags & FF_IDENT_LIST) != 0;
    for (auto& p : pending) n->pending.push_back(std::move(p));
    n->align = type_align(n->type);
    n->space = NS_ORDINARY;
    n->pos.line = ctx.pos.line;
    s.syms.relink(n, s.syms.level());
    if (!(n->flags & SF_COPY)) {
        // Outside a prototype, depth 1 holds the declarations between an old-style parameter list
        // and the body, which must match names already listed.
        if (depth == 1 && s.syms.proto_depth == 0) {
            declare_old_style_parameter(ctx, n);
        } else {
            bool local_init = (f.decl_flags & DF_INIT) && (cls == C_AUTO || cls == C_VREG || cls == C_REG);
            bool static_init = (f.decl_flags & DF_INIT) && !local_init;
            if (!local_init && !static_init) ifile_symbol(ctx, n);
            else if ((f.decl_flags & DF_BODY) && n->type.tag) ifile_tag(ctx, n->type.tag);
        }
    }
    // A block-scope external also leaves a copy at file level, so later declarations outside the
    // block can be checked against it.
    if (depth >= 2 && linkage_index(cls) != 0 && cls != C_STAT) copy_to_file_level(ctx, n);
    char buf[32];
    if (ctx.opt.trace_scopes) {
        std::snprintf(buf, sizeof buf, "\tDECLARE @%d:\t", n->level);
        strace(ctx, n->name + buf + class_name(n->sclass) + "\t" + type_text(n) + "\n");
    }
    f.name = n;
    reset_declarator(f);
    return n;
}

// Serves both uses and definitions of a label; C_LABEL marks a definition. Whichever comes first
// creates the entry and its number, so a forward goto and the label share one value.
ParserSymbol* declare_label(ParserContext& ctx, ParserSymbol* name, int sclass) {
    Semantics& s = *ctx.sem;
    std::string plain = plain_name(name);
    ParserSymbol* l = s.syms.lookup_in(NS_LABEL, plain, identifier_hash(plain));
    if (l->linked) {
        char buf[48];
        if (ctx.opt.trace_scopes) {
            std::snprintf(buf, sizeof buf, "FOUND [%d,%d]: L%ld\n", l->level, l->icode_index, l->value);
            strace(ctx, buf);
        }
        if (sclass == C_LABEL) {
            // Only a second definition is an error; a definition after mere uses just upgrades the
            // class.
            if (l->sclass == C_LABEL) diag_earlier(ctx, kFatal, l->pos, 85, {plain});
            l->sclass = C_LABEL;
            l->pos.line = ctx.pos.line;
        }
        return l;
    }
    // Labels belong to the whole function, so they are placed at level 2 however deep the block
    // is.
    if (l->level != 2) {
        ParserSymbol* n = s.syms.shadow(l, 2);
        l->level = kUnlinked;
        l = n;
    }
    l->space = NS_LABEL;
    l->sclass = sclass;
    l->type = StandardTypes::void_type();
    l->value = ++s.label_number;
    s.syms.relink(l, 2);
    ifile_symbol(ctx, l);
    char buf[48];
    if (ctx.opt.trace_scopes) {
        std::snprintf(buf, sizeof buf, "\tDEFINE @%d:\t", l->level);
        strace(ctx, l->name + buf + class_name(l->sclass) + "\t" + std::to_string(l->value) + "\n");
    }
    return l;
}

// Opens a frame so that the type name does not disturb the declaration around it; end_type_name
// has to close it.
void begin_type_name(ParserContext& ctx) {
    push_decl_frame(ctx);
    ctx.sem->top().is_type_name = true;
    if (ctx.opt.trace_scopes) strace(ctx, "TYPE NAME\n");
}

ExprNode* end_type_name(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    DeclFrame& f = s.top();
    if (f.sclass != 0) diag(ctx, kError, 52);
    // The tag is written here unless defer_initializer_tag takes it over.
    if ((f.decl_flags & DF_BODY) && f.tag && !defer_initializer_tag(ctx, f.tag)) ifile_tag(ctx, f.tag);
    finish_basic_type(ctx, f);
    ExprNode* node = new_expr_node(ctx, icode::NAME, nullptr, nullptr);
    node->type = f.type;
    // Without any specifier no line was noted, so the current one is used.
    node->line = f.line ? f.line : ctx.pos.line;
    ParserSymbol tmp;
    tmp.type = f.type;
    if (ctx.opt.trace_scopes) strace(ctx, "END TYPE NAME:\t\t" + type_text(&tmp) + "\n");
    // f refers into the popped frame, so everything needed from it must be copied before this
    // point.
    pop_decl_frame(ctx);
    return node;
}

void missing_type(ParserContext& ctx) {
    if (!ctx.opt.kr_mode) diag(ctx, kFatal, 98);
}

}  // namespace kv::parse
