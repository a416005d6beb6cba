/*
 * Builds the records of structures, unions and enumerations and lays out members in bits.
 * declare_tag finds or creates the tag, a begin_ function pushes a frame whose body_tag points to
 * it, members or enumerators are chained to the tag, and the end_ function sets its size and
 * returns to the enclosing frame. While a body is open the tag's value is working storage: the
 * running offset of a structure, the widest member so far of a union, or the last enumerator. In
 * program mode, level 0 tags of equal layout are finally grouped to share intermediate-code
 * coordinates.
 */
#include <cstdio>

#include "parse/context.hpp"
#include "parse/decl_tables.hpp"
#include "parse/diag.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/semantics.hpp"
#include "parse/type_text.hpp"

namespace kv::parse {

namespace {

// Anything that is neither a structure nor a union is classed as an enumeration, so callers must
// narrow the kind first, as declare_tag does.
int tag_class(std::uint32_t kind) { return kind == T_STRUCT ? C_STRTAG : kind == T_UNION ? C_UNTAG : C_ENTAG; }

// Level 1 and the block at depth 2 count as one scope, so a tag from level 1 can be completed or
// clash there.
bool current_scope(Semantics& s, const ParserSymbol* t) {
    return t->level == s.syms.level() || (t->level == 1 && s.syms.depth == 2);
}

}  // namespace

// The result is name itself when it is free or already the right tag, and otherwise a new record
// at the current level. It is also stored in the top frame, so a body's frame must be pushed after
// this call, not before.
ParserSymbol* declare_tag(ParserContext& ctx, ParserSymbol* name, bool body) {
    Semantics& s = *ctx.sem;
    DeclFrame& f = s.top();
    std::uint32_t kind = f.basic_slot;
    if (kind != T_STRUCT && kind != T_UNION && kind != T_ENUM) kind = T_STRUCT;
    int cls = tag_class(kind);
    s.syms.select(NS_ORDINARY);
    ParserSymbol* t = nullptr;
    if (!name) {
        t = s.syms.new_entry(s.syms.level());
        // The leading dot cannot occur in a C identifier, so these names never clash with a source
        // name, and later code uses it to recognise unnamed tags.
        t->name = ".fake" + std::to_string(s.fake_tags++);
        t->space = NS_TAG;
    } else if (name->sclass != 0 && name->linked && (current_scope(s, name) || (!body && (name->flags & SF_BODY)))) {
        if (name->sclass == cls) {
            t = name;
            if (!body) {
                // A level 1 tag mentioned at depth 2 moves to level 2 and so belongs to the block
                // from then on.
                if (t->level == 1 && s.syms.depth == 2) s.syms.relink(t, 2);
            } else if (t->type.size_bits == 0 && !(kind == T_ENUM && (t->flags & SF_BODY) && t->members)) {
                // Size zero means an earlier mention without a body, which this body completes. An
                // enumeration that already has members is excluded, because its size stays zero
                // until its body ends and a nested redefinition would otherwise pass as a
                // completion.
                t->flags |= SF_BODY;
            } else {
                diag_earlier(ctx, kFatal, t->pos, 85, {plain_name(name)});
                t = s.syms.shadow(name, s.syms.level());
            }
        } else {
            diag_earlier(ctx, kFatal, name->pos, 84, {plain_name(name)});
            t = s.syms.shadow(name, s.syms.level());
        }
    } else if (name->sclass != 0 || name->linked || name->level != s.syms.level()) {
        t = s.syms.shadow(name, s.syms.level());
    } else {
        t = name;
    }
    if (body) {
        t->flags |= SF_BODY;
        if (s.inline_definition) diag(ctx, kWarning, 60);
    }
    // A tag that was found and kept skips this setup, which preserves its type and members. For a
    // new one, the type points back to its own record, so that types copied from it can reach the
    // members and the size.
    if (t->sclass == 0 || t != name || !t->linked) {
        bool fresh = !t->linked;
        t->sclass = cls;
        t->space = NS_TAG;
        if (fresh) {
            t->type = StandardTypes::void_type();
            t->type.type_word = kind;
            t->type.tag = t;
            t->align = 16;
            // Until the body ends the layout is unknown, so the tag starts out in the
            // placeholder's alias class.
            if (ctx.opt.program_mode && t->level == 0) t->alias = s.syms.placeholder()->alias;
            if (t->bucket >= 0 && t->bucket < kHashChains) s.syms.relink(t, t->level);
            char buf[32];
            if (ctx.opt.trace_scopes) {
                std::snprintf(buf, sizeof buf, "\tTAG @%d\n", t->level);
                strace(ctx, t->name + buf);
            }
        }
    }
    f.tag = t;
    return t;
}

void begin_struct_body(ParserContext& ctx, ParserSymbol* name) {
    ParserSymbol* t = declare_tag(ctx, name, true);
    // A body starts at offset 0 with no members, and the zero size marks the type as incomplete
    // until end_struct_body.
    t->value = 0;
    t->members = nullptr;
    t->type.size_bits = 0;
    if (ctx.opt.trace_scopes) strace(ctx, "STRUCTURE DEF: " + t->name + "\n");
    push_decl_frame(ctx);
    ctx.sem->top().body_tag = t;
}

void declare_member(ParserContext& ctx, ExprNode* width, bool has_width) {
    Semantics& s = *ctx.sem;
    DeclFrame& f = s.top();
    ParserSymbol* tag = f.body_tag;
    if (!tag) {
        // Without a tag there is nothing to add to, but the width must still be freed and the
        // declarator reset for the next one.
        if (width) free_expr_node(ctx, width);
        reset_declarator(f);
        return;
    }
    bool is_union = tag->sclass == C_UNTAG;
    ParserSymbol* m = f.name;
    if (!m) {
        m = s.syms.new_entry(s.syms.level());
    } else {
        m = s.syms.shadow(m, s.syms.level());
        // The member keeps its name but gets no hash bucket; it is reached through the tag's
        // chain.
        m->bucket = kNoIndex;
    }
    m->space = NS_MEMBER;
    std::string name = plain_name(m);
    if (f.sclass != 0 || f.attr != 0) diag(ctx, kFatal, 57, {name});
    long running = tag->value;
    std::uint32_t saved_size = tag->type.size_bits;
    // The tag's size is held at zero while the member's type is completed, so a structure that
    // contains itself gets a member of size zero and meets the diagnostic below.
    tag->type.size_bits = 0;
    finish_basic_type(ctx, f);
    tag->type.size_bits = saved_size;
    m->type = f.type;
    m->flags |= f.decl_flags & DF_BODY;
    if (f.type.size_bits == 0 && !is_error(f.type)) diag(ctx, kError, 102, {name});
    if (is_function(f.type)) diag(ctx, kFatal, 78, {name});
    if (f.flags & FF_IDENT_LIST) diag(ctx, kFatal, 95, {name});
    if (!has_width) {
        std::uint32_t a = type_align(m->type);
        m->align = a;
        if (is_union) {
            m->sclass = C_MOU;
            m->value = 0;
            if (m->type.size_bits > running) running = m->type.size_bits;
        } else {
            m->sclass = C_MOS;
            // The offset is rounded up to the member's alignment: after 8 bits, a 16-bit member
            // aligned to 16 goes to (8 + 15) / 16 * 16 = 16, and the next offset is 32. The check
            // on a avoids a division by zero.
            long off = running;
            if (a) off = (off + a - 1) / a * a;
            m->value = off;
            running = off + m->type.size_bits;
        }
    } else {
        // A width that is missing, not constant or outside 0 to 16 is reported and replaced by 1,
        // so layout can go on.
        long w = 1;
        if (width && width->op == icode::ICON && width->value >= 0 && width->value <= 16) {
            w = width->value;
        } else {
            diag(ctx, kFatal, 104, {name});
        }
        if (width) free_expr_node(ctx, width);
        std::uint32_t t = m->type.type_word;
        if (!is_error(m->type)) {
            if (!ctx.opt.kr_mode) {
                if (t != T_INT && t != T_UNSIGNED) diag(ctx, kFatal, 80, {name});
            } else {
                bool integral = t < 16 && (type_class(m->type) & TC_INTEGRAL);
                if (!integral) diag(ctx, kFatal, 80, {name});
                // In this mode other integral types are accepted, but the field is stored as int
                // or unsigned according to the sign of the declared type.
                std::uint32_t nt = (t >= T_UCHAR && t <= T_ULONG) ? T_UNSIGNED : T_INT;
                m->type = StandardTypes::basic(nt);
            }
        }
        m->sclass = C_FIELD;
        // A zero width only closes the current 16-bit word: at offset 19 the next member starts at
        // 32.
        if (w == 0) {
            if (f.name) diag(ctx, kError, 105, {name});
            running = (running + 15) / 16 * 16;
            m->value = is_union ? 0 : running;
            m->align = 16;
        } else if (is_union) {
            m->value = 0;
            if (w > running) running = w;
            m->align = 16;
        } else {
            long off = running;
            // A field may not straddle a word boundary. At offset 14 a width of 3 would cover bits
            // 14 to 16, and 14 / 16 differs from 16 / 16, so it moves to 16 and the next offset is
            // 19.
            if (off / 16 != (off + w - 1) / 16) off = (off + 15) / 16 * 16;
            m->value = off;
            running = off + w;
            m->align = 16;
        }
        // The size becomes the field's width, replacing that of its declared type.
        m->type.size_bits = static_cast<std::uint32_t>(w);
    }
    if (running > 0xFFFFFFFFL) {
        diag(ctx, kFatal, 77);
        running = 0;
    }
    tag->value = running;
    if (m->align > tag->align) tag->align = m->align;
    // Unnamed fields take up space but are not chained. A duplicate name is reported and left out
    // of the chain too, although its space has already been counted.
    if (f.name) {
        ParserSymbol** tail = &tag->members;
        bool dup = false;
        for (; *tail; tail = &(*tail)->next)
            if ((*tail)->name == m->name) dup = true;
        if (dup) diag(ctx, kFatal, 84, {name});
        else *tail = m;
    }
    char buf[48];
    if (ctx.opt.trace_scopes) {
        std::snprintf(buf, sizeof buf, "\tmember (%ld):\t\t", m->value);
        strace(ctx, m->name + buf + class_name(m->sclass) + "\t" + type_text(m) + "\n");
    }
    reset_declarator(f);
}

void end_struct_body(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    ParserSymbol* tag = s.top().body_tag;
    if (tag) {
        long size = tag->value;
        // A fake tag is reported with an empty name, since its internal one means nothing to the
        // user.
        if (size == 0 && !ctx.opt.kr_mode) {
            diag(ctx, kError, 102, {tag->name[0] == '.' ? std::string() : plain_name(tag)});
        } else if (tag->align) {
            // The size is padded to the alignment so that array elements stay aligned: 19 bits at
            // alignment 16 become 32.
            size = (size + tag->align - 1) / tag->align * tag->align;
        }
        // Members that fit on their own may together take more words than
        // the 16-bit size_t counts.
        if (static_cast<std::uint64_t>(size) > kMaxObjectBits) diag(ctx, kError, 163);
        tag->type.size_bits = static_cast<std::uint32_t>(size);
        tag->value = 0;
        char buf[96];
        if (ctx.opt.trace_scopes) {
            std::snprintf(buf, sizeof buf, ", size = %ld, align = %ld\n", size, static_cast<long>(tag->align));
            strace(ctx, "END STRUCT " + tag->name + buf);
        }
    }
    pop_decl_frame(ctx);
    // After the pop, top is the frame of the declaration that contains the body, and that is where
    // the flag has to go.
    s.top().decl_flags |= DF_BODY;
    // Grouping waits until the size is final, because same_layout compares it.
    if (tag && ctx.opt.program_mode && tag->level == 0) alias_tag(ctx, tag);
}

void begin_enum_body(ParserContext& ctx, ParserSymbol* name) {
    ParserSymbol* t = declare_tag(ctx, name, true);
    // The last value starts at -1, so a first enumerator without a value gets 0.
    t->value = -1;
    t->members = nullptr;
    if (ctx.opt.trace_scopes) strace(ctx, "ENUMERATION: " + t->name + "\n");
    push_decl_frame(ctx);
    ctx.sem->top().body_tag = t;
}

void declare_enumerator(ParserContext& ctx, ParserSymbol* name, ExprNode* value, bool has_value) {
    Semantics& s = *ctx.sem;
    ParserSymbol* tag = s.top().body_tag;
    std::string plain = plain_name(name);
    if (name->sclass != 0 && name->linked && name->level == s.syms.level()) diag_earlier(ctx, kFatal, name->pos, 84, {plain});
    // The name's own record is used only when it is unused and at this level; otherwise a new one
    // hides it, even after a clash was reported.
    ParserSymbol* e = (name->sclass != 0 || name->linked || name->level != s.syms.level()) ? s.syms.shadow(name, s.syms.level()) : name;
    long v = 0;
    long last = tag ? tag->value : -1;
    if (has_value) {
        if (value && value->op == icode::ICON) {
            long raw = value->value;
            // The value is cut to 16 bits and sign-extended, then compared with what the
            // constant's own type says. An unsigned 16-bit 65535 becomes -1, differs from 65535
            // and is reported; a signed 16-bit constant always agrees.
            v = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw & 0xFFFF));
            bool wide = value->type.size_bits > 16;
            bool is_unsigned = value->type.type_word >= T_UCHAR && value->type.type_word <= T_ULONG;
            long full = wide ? (is_unsigned ? static_cast<long>(static_cast<std::uint32_t>(raw)) : raw)
                             : (is_unsigned ? (raw & 0xFFFF) : v);
            if (full != v) diag(ctx, kError, 107, {plain});
        } else {
            diag(ctx, kFatal, 106, {plain});
            v = 0;
        }
        if (value) free_expr_node(ctx, value);
    } else if (last == 32767) {
        diag(ctx, kError, 107, {plain});
        v = 32768;
    } else {
        v = last + 1;
    }
    if (tag) tag->value = v;
    e->sclass = C_MOE;
    e->space = NS_ORDINARY;
    e->type = StandardTypes::int_type();
    e->align = 16;
    e->value = v;
    // An enumerator is entered at the current level like an ordinary name and is also chained to
    // its tag, so it can be found without knowing the enumeration.
    s.syms.relink(e, s.syms.level());
    if (tag) {
        ParserSymbol** tail = &tag->members;
        while (*tail) tail = &(*tail)->next;
        *tail = e;
    }
    if (ctx.opt.trace_scopes) strace(ctx, e->name + "\tenumerator = " + std::to_string(v) + "\n");
}

void end_enum_body(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    ParserSymbol* tag = s.top().body_tag;
    if (tag) {
        tag->type.size_bits = 16;
        tag->align = 16;
        tag->value = 0;
        if (ctx.opt.trace_scopes) strace(ctx, "END ENUM " + tag->name + ", size = 16\n");
    }
    pop_decl_frame(ctx);
    s.top().decl_flags |= DF_BODY;
    if (tag && ctx.opt.program_mode && tag->level == 0) alias_tag(ctx, tag);
}

void declare_tag_only(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    DeclFrame& f = s.top();
    ParserSymbol* t = f.tag;
    if (t) {
        if (t->sclass == C_ENTAG) {
            // An enumeration needs a body here, and an unnamed structure or union declares nothing
            // usable even with one.
            if (!(f.decl_flags & DF_BODY)) diag(ctx, kError, 99);
        } else if (t->name.compare(0, 5, ".fake") == 0) {
            diag(ctx, kError, 99);
        } else if (f.decl_flags & DF_BODY) {
            ifile_tag(ctx, t);
        } else if (!(current_scope(s, t) && (t->flags & SF_BODY) && t->linked && t->level == s.syms.level())) {
            // Passing true for body stops declare_tag from reusing an outer tag, so struct s;
            // inside a block makes a new tag that hides the outer one. At the same level it only
            // marks the existing tag, which a later body can still complete.
            declare_tag(ctx, t, true);
        }
    }
    reset_decl_frames(ctx);
}

// ---------------------------------------------------------------- aliases

namespace {

// Adding the name hashes makes the result independent of member order, so enumerations and unions
// that list the same names differently land in the same chain.
unsigned member_hash(const ParserSymbol* tag) {
    unsigned h = 0;
    for (const ParserSymbol* m = tag->members; m; m = m->next) h += name_hash(m->name);
    return h % kHashChains;
}

int count(const ParserSymbol* m) {
    int n = 0;
    for (; m; m = m->next) ++n;
    return n;
}

const ParserSymbol* find_member(const ParserSymbol* tag, const std::string& name) {
    for (const ParserSymbol* m = tag->members; m; m = m->next)
        if (m->name == name) return m;
    return nullptr;
}

// Enumerations and unions are matched by member name in any order, structures position by
// position. Tag names are not compared. A nonzero result from compatible counts as a mismatch.
bool same_layout(const Options& o, const ParserSymbol* a, const ParserSymbol* b) {
    if (a->sclass != b->sclass) return false;
    // With equal counts and distinct names, looking up the members of one side in the other is
    // enough; no second pass is needed.
    if (count(a->members) != count(b->members)) return false;
    if (a->sclass == C_ENTAG) {
        for (const ParserSymbol* m = a->members; m; m = m->next) {
            const ParserSymbol* x = find_member(b, m->name);
            if (!x || x->value != m->value) return false;
        }
        return true;
    }
    if (a->type.size_bits != b->type.size_bits) return false;
    if (a->sclass == C_UNTAG) {
        for (const ParserSymbol* m = a->members; m; m = m->next) {
            const ParserSymbol* x = find_member(b, m->name);
            if (!x || x->type.size_bits != m->type.size_bits || compatible(o, m->type, x->type, 0)) return false;
        }
        return true;
    }
    for (const ParserSymbol *m = a->members, *x = b->members; m && x; m = m->next, x = x->next)
        if (m->sclass != x->sclass || m->value != x->value || m->align != x->align ||
            m->type.size_bits != x->type.size_bits || m->name != x->name || compatible(o, m->type, x->type, 0))
            return false;
    return true;
}

}  // namespace

// The tag joins the first class in its hash chain whose first member has the same layout, or
// starts a class of its own.
void alias_tag(ParserContext& ctx, ParserSymbol* tag) {
    Semantics& s = *ctx.sem;
    unsigned h = member_hash(tag);
    for (AliasClass* a = s.syms.alias_chains[h]; a; a = a->next) {
        ParserSymbol* first = a->first;
        if (!first || first == tag || !same_layout(ctx.opt, first, tag)) continue;
        tag->icode_index = first->icode_index;
        tag->icode_level = first->icode_level;
        for (ParserSymbol* m = tag->members; m; m = m->next) {
            const ParserSymbol* x = find_member(first, m->name);
            if (!x) continue;
            m->icode_index = x->icode_index;
            m->icode_level = x->icode_level;
            // A member type that still points to a placeholder tag takes over the tag its
            // counterpart refers to.
            if (m->type.tag && (m->type.tag->flags & SF_PLACEHOLDER)) m->type.tag = x->type.tag;
        }
        tag->alias = a;
        char buf[64];
        if (ctx.opt.trace_scopes) {
            std::snprintf(buf, sizeof buf, " [%d %d]\n", first->icode_level, first->icode_index);
            strace(ctx, "tag " + tag->name + " aliases " + first->name + buf);
        }
        return;
    }
    auto a = std::make_unique<AliasClass>();
    a->first = tag;
    a->next = s.syms.alias_chains[h];
    s.syms.alias_chains[h] = a.get();
    tag->alias = a.get();
    // alias_store owns the class, while the chain and the tag hold plain pointers. Moving the
    // unique_ptr leaves the object where it is, so they stay valid.
    s.syms.alias_store.push_back(std::move(a));
}

}  // namespace kv::parse
