/*
 * Builds function types and their parameters while declarators are parsed, then turns the
 * collected parameters into symbols for a function body. begin_prototype opens a frame and a
 * prototype record, declare_parameter or add_identifier fills them, and end_prototype closes them.
 * The parameters of the outermost function are also kept as rows in s.params, which the definition
 * steps share. begin_function_definition sets s.function, old-style declarations then fill in
 * rows, and complete_parameters must run before make_definition_prototype and
 * copy_converted_parameters, which pass over rows that have no entry.
 */
#include <cstdio>

#include "parse/context.hpp"
#include "parse/decl_tables.hpp"
#include "parse/diag.hpp"
#include "parse/driver.hpp"
#include "parse/semantics.hpp"
#include "parse/type_text.hpp"

namespace kv::parse {

namespace {

// Counts the function derivations in a type: a function returning a pointer to a function has two.
int function_levels(const TypeDesc& t) {
    int n = 0;
    for (int k = 0; k < t.levels; ++k)
        if (derivation(t.type_word, k) == D_FUNCTION) ++n;
    return n;
}

// While a parameter list is open, the top frame belongs to the parameter and the one below it to
// the declarator that owns the list. Null when there is no such frame.
DeclFrame* enclosing(Semantics& s) {
    return s.frames.size() >= 2 ? &s.frames[s.frames.size() - 2] : nullptr;
}

// A row past kMaxParams is reported and dropped; the parameter's symbol and its place in the
// prototype are not affected.
bool add_row(ParserContext& ctx, ParamRow row) {
    Semantics& s = *ctx.sem;
    if (static_cast<int>(s.params.size()) >= kMaxParams) {
        diag(ctx, kLimit, 13);
        return false;
    }
    s.params.push_back(std::move(row));
    return true;
}

}  // namespace

void begin_prototype(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    DeclFrame& f = s.top();
    int r = add_derivation(f.type, D_FUNCTION, 0);
    if (r == 12) diag(ctx, kLimit, 12);
    else if (r == 77) diag(ctx, kFatal, 77);
    // One record is made per function derivation and chained in the order the lists are met. Its
    // members list will hold the parameters; the record itself is not a parameter.
    ParserSymbol* rec = s.syms.new_entry(s.syms.level());
    rec->sclass = C_ARG;
    rec->type = StandardTypes::error_type();
    if (f.proto_tail) f.proto_tail->next_proto = rec;
    else f.type.protos = rec;
    f.proto_tail = rec;
    f.proto = rec;
    // Only the first list of a file-level declarator supplies the rows. In int (*f(int a))(int b)
    // the list with a comes first and sets the flag; the second list raises the count to 2 and
    // clears it, so b gets no row and the row for a stays.
    int levels = function_levels(f.type);
    if (levels <= 1 && s.syms.depth == 0 && s.frames.size() == 1) {
        f.flags |= FF_OUTER_FUNCTION;
        s.params.clear();
        s.params_ident_list = false;
    } else if (levels > 1) {
        f.flags &= ~static_cast<unsigned>(FF_OUTER_FUNCTION);
    }
    if (ctx.opt.trace_scopes) strace(ctx, "FUNCTION PROTOTYPE: " + (f.name ? f.name->name : std::string()) + "\n");
    push_decl_frame(ctx);
    s.top().owner_proto = rec;
    // The frame is already pushed at this point, so the pop in end_prototype stays balanced.
    // counts_level is left unset, which keeps end_prototype from lowering a proto_depth that was
    // never raised.
    if (s.syms.level() + 1 >= kMaxLevels) {
        diag(ctx, kLimit, 11);
        return;
    }
    s.top().counts_level = true;
    ++s.syms.proto_depth;
}

// Parameter names leave the symbol table here but stay in the record's members list, where later
// type checks and definitions find them. The owner and the level flag are read before the pop
// because they belong to the frame being removed.
void end_prototype(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    ParserSymbol* rec = s.top().owner_proto;
    bool counted = s.top().counts_level;
    if (rec)
        for (ParserSymbol* p = rec->members; p; p = p->next)
            if (p->linked) s.syms.unlink(p);
    pop_decl_frame(ctx);
    if (counted && s.syms.proto_depth > 0) --s.syms.proto_depth;
    if (ctx.opt.trace_scopes) strace(ctx, "END PROTOTYPE\n");
}

// Turns the finished declarator in the top frame into a parameter symbol, appends it to the
// prototype record and, for the outermost function, adds a row. An unnamed parameter gets an entry
// too, but is not linked into the symbol table.
void declare_parameter(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    DeclFrame& f = s.top();
    DeclFrame* outer = enclosing(s);
    ParserSymbol* n = f.name;
    std::string name = plain_name(n);
    ParserSymbol* e;
    if (!n) {
        e = s.syms.new_entry(s.syms.level());
    } else {
        if (n->sclass != 0 && n->linked && n->level == s.syms.level()) diag_earlier(ctx, kError, n->pos, 84, {name});
        e = s.syms.shadow(n, s.syms.level());
        e->space = NS_ORDINARY;
    }
    // The enclosing function already has a plain identifier list, which cannot be mixed with typed
    // parameters.
    if (outer && (outer->flags & FF_IDENT_LIST)) diag(ctx, kFatal, 95, {name});
    finish_basic_type(ctx, f);
    TypeDesc t = f.type;
    decay(t);
    int cls = f.sclass;
    unsigned attr = f.attr;
    // C_VREG is the one storage class a parameter may name; another one is reported and replaced,
    // so declared_class is either C_VREG or C_ARG.
    if (cls != 0 && cls != C_VREG) {
        diag(ctx, kError, 56, {name});
        cls = C_ARG;
    } else if (cls == 0) {
        cls = C_ARG;
    }
    if (attr & SCQ_INLINE) {
        diag(ctx, kError, 63, {name});
        attr &= ~static_cast<unsigned>(SCQ_INLINE);
    }
    e->type = t;
    e->attr = attr;
    e->align = type_align(t);
    e->flags |= f.decl_flags & DF_BODY;
    e->declared_class = cls;
    e->declared_type = t;
    e->sclass = cls;
    if (n) s.syms.relink(e, s.syms.level());
    ParserSymbol* rec = f.owner_proto;
    if (rec) {
        ParserSymbol** tail = &rec->members;
        while (*tail) tail = &(*tail)->next;
        *tail = e;
    }
    if (outer && (outer->flags & FF_OUTER_FUNCTION)) add_row(ctx, {e->name, e->bucket, e, t, cls});
    // The symbol goes back to C_ARG whatever was written; declared_class keeps a C_VREG request
    // for copy_converted_parameters.
    e->sclass = C_ARG;
    reset_member_frame(f);
    if (ctx.opt.trace_scopes) strace(ctx, e->name + "\tPARAMETER:\t" + class_name(e->sclass) + "\t" + type_text(e) + "\n");
}

void mark_ellipsis(ParserContext& ctx) {
    ParserSymbol* rec = ctx.sem->top().owner_proto;
    if (rec) rec->flags |= SF_ELLIPSIS;
    if (ctx.opt.trace_scopes) strace(ctx, "...\tELLIPSIS\n");
}

// Records one name of an old-style list. The row has no entry and a provisional int type until a
// declaration fills it in, or complete_parameters supplies the int default. A repeated name is
// reported and gets no second row.
void add_identifier(ParserContext& ctx, ParserSymbol* name) {
    Semantics& s = *ctx.sem;
    std::string plain = plain_name(name);
    if (ctx.opt.trace_scopes) strace(ctx, name->name + "\tPARAMETER ID [" + std::to_string(s.params.size()) + "]\n");
    if (name->sclass == C_TPDEF) diag(ctx, kError, 96, {plain});
    DeclFrame* outer = enclosing(s);
    if (!outer) return;
    if (outer->flags & FF_OUTER_FUNCTION) {
        bool dup = false;
        for (const auto& r : s.params)
            if (r.name == name->name) dup = true;
        if (dup) diag(ctx, kError, 84, {plain});
        else add_row(ctx, {name->name, name->bucket, nullptr, StandardTypes::int_type(), C_ARG});
        s.params_ident_list = true;
    }
    outer->flags |= FF_IDENT_LIST;
}

void begin_function_definition(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    DeclFrame& f = s.top();
    if (!f.name) return;
    f.decl_flags |= DF_DEFINED;
    // A list of typed parameters marks a prototype definition, and so does (void), which leaves
    // one unnamed row. Empty parentheses leave no row, so that definition is handled as old-style.
    if (!(f.flags & FF_IDENT_LIST) && !s.params.empty()) f.decl_flags |= DF_PROTO_DEF;
    std::string name = plain_name(f.name);
    // The function type may be written in the declarator or come whole from a typedef, in which
    // case the frame has no derivations of its own.
    bool func_type = top_derivation(f.type.type_word) == D_FUNCTION ||
                     (f.type.levels == 0 && f.typedef_sym && is_function(f.typedef_sym->type));
    if (!func_type) diag(ctx, kFatal, 79, {name});
    int line = f.line ? f.line : ctx.pos.line;
    // declare may give no symbol; s.function is then null, and the later steps test for that.
    ParserSymbol* fn = declare(ctx);
    s.function = fn;
    s.function_line = line;
    // Only a static inline function counts as an inline definition; the warnings below apply to
    // the inline attribute alone.
    s.inline_definition = fn && fn->sclass == C_STAT && (fn->attr & SCQ_INLINE);
    if (fn) {
        function_progress(ctx, name, s.inline_definition);
        if (fn->type.size_bits == 0 && fn->type.type_word != (D_FUNCTION << 4)) {
            diag(ctx, kFatal, 79, {name});
        } else if (fn->sclass != C_STAT && fn->sclass != C_EXT && fn->sclass != C_EXTDEF && fn->sclass != 24 &&
                   fn->sclass != 25) {
            diag(ctx, kFatal, 55, {name});
        }
        if (fn->attr & SCQ_INLINE) {
            if (fn->type.protos && (fn->type.protos->flags & SF_ELLIPSIS)) {
                diag(ctx, kWarning, 62, {name});
            } else {
                // Dereferencing the function type leaves its return type, which is tested for a
                // structure or union; derivation 1 is the one just inside the function, so D_ARRAY
                // there means an array is returned.
                TypeDesc r = fn->type;
                dereference(r);
                if (r.type_word == T_STRUCT || r.type_word == T_UNION || derivation(fn->type.type_word, 1) == D_ARRAY)
                    diag(ctx, kWarning, 59, {name});
            }
        }
    }
    reset_decl_frames(ctx);
    open_block(ctx);
}

// Attaches a declaration written between the parameter list and the body to the row of the same
// name. A name outside the list, or a list that was not made of identifiers, is reported and the
// row is left alone.
void declare_old_style_parameter(ParserContext& ctx, ParserSymbol* p) {
    Semantics& s = *ctx.sem;
    std::string name = plain_name(p);
    ParamRow* row = nullptr;
    for (auto& r : s.params)
        if (r.name == p->name) row = &r;
    if (!row) {
        diag(ctx, kError, 94, {name});
        return;
    }
    if (!s.params_ident_list) {
        diag(ctx, kError, 97, {name});
        return;
    }
    row->entry = p;
    row->type = p->type;
    row->sclass = p->sclass;
    // The declared class and type are saved before the promotion below, since
    // copy_converted_parameters compares them with the passed type to find parameters that need
    // converting back.
    p->declared_class = p->sclass;
    p->declared_type = p->type;
    p->sclass = C_ARG;
    if (p->type.type_word < 16) {
        std::uint32_t pr = arg_promote(ctx.opt, p->type.type_word, p->type.size_bits);
        if (pr != p->type.type_word) {
            // Replacing the type loses its tag, so a tag whose body was given in this declaration
            // is handed to ifile_tag first.
            if ((p->flags & DF_BODY) && p->type.tag) ifile_tag(ctx, p->type.tag);
            p->type = StandardTypes::basic(pr);
            p->align = 16;
        }
    }
}

void complete_parameters(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    ParserSymbol* fn = s.function;
    bool prototype_list = fn && (fn->flags & SF_PROTO_DEF);
    // A single unnamed void is the (void) list and declares no parameters.
    if (prototype_list && s.params.size() == 1 && !s.params[0].entry->name.size() &&
        s.params[0].type.type_word == T_VOID)
        return;
    bool ellipsis = fn && fn->type.protos && (fn->type.protos->flags & SF_ELLIPSIS);
    for (std::size_t i = 0; i < s.params.size(); ++i) {
        ParamRow& row = s.params[i];
        std::string fname = plain_name(fn);
        if (prototype_list) {
            if (!row.entry || row.entry->name.empty()) {
                diag(ctx, kError, 93, {fname});
                continue;
            }
            if (row.entry->type.size_bits == 0 && !is_function(row.entry->type) && !is_error(row.entry->type))
                diag(ctx, kError, 102, {plain_name(row.entry)});
        } else if (!row.entry) {
            // An old-style parameter that was listed but never declared is an int.
            ParserSymbol* e = s.syms.new_entry(1);
            e->name = row.name;
            e->bucket = row.bucket;
            e->type = StandardTypes::int_type();
            e->declared_type = e->type;
            e->align = 16;
            e->sclass = C_ARG;
            e->declared_class = C_ARG;
            row.entry = e;
            row.type = e->type;
            row.sclass = C_ARG;
        }
        ParserSymbol* e = row.entry;
        e->space = NS_ORDINARY;
        if (!e->name.empty()) s.syms.relink(e, 1);
        else e->level = 1;
        char buf[32];
        if (ctx.opt.trace_scopes) {
            std::snprintf(buf, sizeof buf, "\tPARM DECL @%d:\t", e->level);
            strace(ctx, e->name + buf + class_name(e->sclass) + "\t" + type_text(e) + "\n");
        }
        std::uint32_t tw = e->type.type_word;
        bool aggregate = is_array(e->type) || tw == T_STRUCT || tw == T_UNION;
        // With an ellipsis the last named parameter is C_VARARG even if it is an aggregate. For
        // (int a, struct s b, char *c, ...) the classes are C_REGPARM, C_ARG and C_VARARG.
        if (ellipsis && i + 1 == s.params.size()) e->sclass = C_VARARG;
        else if (aggregate) e->sclass = C_ARG;
        else e->sclass = C_REGPARM;
        if (s.inline_definition && aggregate) diag(ctx, kWarning, 61, {plain_name(e)});
        if (i == 0 && fn && (fn->attr & SCQ_INTERRUPT)) diag(ctx, kFatal, 66, {fname});
        ifile_symbol(ctx, e);
    }
}

// Gives an old-style definition a parameter list built from its rows, so that later calls and
// declarations can be checked against it. Definitions with a prototype already have one and return
// at once.
void make_definition_prototype(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    ParserSymbol* fn = s.function;
    if (!fn || (fn->flags & SF_PROTO_DEF) || !fn->type.protos) return;
    ParserSymbol* rec = fn->type.protos;
    ParserSymbol* head = nullptr;
    ParserSymbol** tail = &head;
    for (auto& row : s.params) {
        if (!row.entry) continue;
        ParserSymbol* c = s.syms.elevate(row.entry, 0);
        TypeDesc& t = c->type;
        if (t.type_word < 16) {
            std::uint32_t pr = arg_promote(ctx.opt, t.type_word, t.size_bits);
            t = StandardTypes::basic(pr);
        }
        // Qualifiers of the parameter itself are dropped and those further in are kept: the low
        // two bits belong to a basic type, bits 0x30 to the outermost derivation. A const pointer
        // to const char becomes a pointer to const char.
        t.qual_word &= t.type_word < 16 ? ~3u : ~0x30u;
        c->attr = 0;
        c->next = nullptr;
        *tail = c;
        tail = &c->next;
    }
    // No parameters are written as a single void, which sets the list apart from one that says
    // nothing.
    if (!head) {
        head = s.syms.new_entry(0);
        head->type = StandardTypes::void_type();
        head->sclass = C_ARG;
    }
    // An earlier prototype is compared pair by pair, where a nonzero result from compatible means
    // a mismatch. A list that runs out first also differs: two parameters against one leave a
    // non-null. The definition's list replaces the earlier one either way.
    if (rec->members) {
        const ParserSymbol* a = rec->members;
        const ParserSymbol* b = head;
        bool differ = false;
        for (; a && b; a = a->next, b = b->next)
            if (compatible(ctx.opt, a->type, b->type, 0)) differ = true;
        if (a || b) differ = true;
        if (differ) diag_earlier(ctx, kError, fn->pos, 90, {plain_name(fn)});
    }
    rec->members = head;
    if (!s.inline_definition) rec->flags |= kProtoFromDefinition;
}

// Gives the body a level 2 local of the declared type when the parameter arrives in another type
// or as C_REGPARM, and queues the copy into it. An old-style char passed as int thus becomes a
// char again. Other parameters are used where they were passed.
void copy_converted_parameters(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    for (auto& row : s.params) {
        ParserSymbol* p = row.entry;
        if (!p || p->name.empty()) continue;
        bool converted = p->type.type_word != p->declared_type.type_word || p->type.size_bits != p->declared_type.size_bits;
        if (!converted && p->sclass != C_REGPARM) continue;
        ParserSymbol* local = s.syms.shadow(p, 2);
        local->type = p->declared_type;
        local->align = type_align(local->type);
        local->sclass = p->declared_class == C_VREG ? C_VREG : C_AUTO;
        local->space = NS_ORDINARY;
        s.syms.relink(local, 2);
        ifile_symbol(ctx, local);
        queue_parameter_copy(ctx, local, p);
    }
}

}  // namespace kv::parse
