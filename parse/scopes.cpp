/*
 * Turns parsed symbols into icode records and keeps the block depth that decides where a
 * function's block marks go. A symbol's struct, union or enum tag is written before the symbol
 * itself, so the index stored on the tag can go into the later record. Opening a block, ending its
 * declarations and closing it share the depth, an overflow count and one written flag per level,
 * and that flag is set by the first symbol written in the block. Between source files, open
 * definitions are settled and the surviving symbols are copied to a fresh level zero.
 */
#include <cstdio>
#include <vector>

#include "parse/context.hpp"
#include "parse/decl_tables.hpp"
#include "parse/diag.hpp"
#include "parse/icode/icode.hpp"
#include "parse/preprocessor.hpp"
#include "parse/semantics.hpp"
#include "parse/type_text.hpp"

namespace kv::parse {

namespace {

bool is_member_class(int c) { return c == C_MOS || c == C_MOU || c == C_MOE || c == C_FIELD; }

// A symbol of a block nested in the function body opens its block record.
void ensure_block(ParserContext& ctx, const ParserSymbol* s) {
    Semantics& sem = *ctx.sem;
    if (s->level < 2 || s->level >= kMaxLevels || sem.syms.depth < 2) return;
    LevelRecord& rec = sem.syms.level_record(s->level);
    if (rec.block_written) return;
    rec.block_written = true;
    // Level 2 is the function body, whose start open_block marks with kEA, so only the flag is set
    // there. From level 3 on the first symbol brings the kBB, and a block without symbols gets no
    // marks at all.
    if (s->level >= 3) ctx.icode.control(ctx, icode::kBB, ctx.pos.line);
}

// Not a pure conversion: it gives a static its number on first use and takes a new register number
// on each call for a C_VREG symbol, so call it once per record to be written.
icode::SymbolRecord make_record(ParserContext& ctx, ParserSymbol* s) {
    icode::SymbolRecord rec;
    rec.initialized = s->initialized;
    rec.name = s->name;
    // Statics inside functions may share a name, so they are written under a numbered one. In
    // program mode file-level statics are numbered too. The number stays on the symbol, with 0
    // meaning none yet, so that later records repeat the same name.
    bool numbered = (s->sclass == C_STAT && s->level > 0 && s->level != kUnlinked) ||
                    (ctx.opt.program_mode && (s->sclass == C_STAT || s->sclass == C_USTATIC));
    if (numbered) {
        if (s->static_number == 0) s->static_number = ctx.icode.take_static_number();
        rec.name = IcodeOut::static_name(s->name, s->static_number);
    }
    rec.size = s->type.size_bits;
    switch (s->sclass) {
        case C_MOS: case C_MOU: case C_FIELD: case C_MOE: case C_LABEL: case C_ULABEL:
            rec.offset = static_cast<std::uint32_t>(s->value);
            break;
        case C_VREG:
            rec.offset = static_cast<std::uint32_t>(ctx.icode.take_vreg_number());
            break;
        default: break;
    }
    rec.storage_class = static_cast<std::uint8_t>(s->sclass);
    unsigned attr = s->attr;
    if (s->sclass == C_STAT && is_function(s->type) && (attr & SCQ_INLINE)) attr |= SCQ_STATIC_INLINE;
    rec.scqual = static_cast<std::uint16_t>(attr);
    rec.stype = s->type.type_word;
    rec.squal = s->type.qual_word;
    rec.align = s->align;
    std::uint32_t b = basic_of(s->type.type_word);
    if (!is_error(s->type) && (b == T_STRUCT || b == T_UNION || b == T_ENUM)) {
        ParserSymbol* tag = alias_first(ctx, s->type.tag);
        if (tag) {
            rec.tag_name = tag->name;
            // The index is given only for a complete tag that already has its record. Otherwise
            // the record carries the tag's name alone, with tag_level and tag_index left at their
            // defaults.
            if (tag->type.size_bits != 0 && tag->icode_index != kNoIndex) {
                rec.tag_level = static_cast<std::uint16_t>(tag->icode_level);
                rec.tag_index = static_cast<std::uint16_t>(tag->icode_index);
            }
        }
    }
    for (int i = 0; i < s->type.ndims; ++i) rec.dims.push_back(s->type.dims[static_cast<std::size_t>(i)]);
    return rec;
}

void write_record(ParserContext& ctx, ParserSymbol* s, const icode::SymbolRecord& rec) {
    std::vector<icode::PragmaRecord> pragmas;
    for (const auto& use : s->pending) {
        if (!pragma_written(use)) continue;
        icode::PragmaRecord p;
        p.id = static_cast<std::uint8_t>(use.id);
        for (const auto& a : use.args) p.args.push_back(a.text);
        pragmas.push_back(std::move(p));
    }
    int level = ctx.icode.level();
    int index = ctx.icode.symbol(ctx, rec, pragmas);
    // The first record fixes the symbol's index and level. Writing the symbol again leaves them
    // alone, so references already made to the first record still hold.
    if (s->icode_index == kNoIndex && index >= 0) {
        s->icode_index = index;
        s->icode_level = level;
    }
}

}  // namespace

ParserSymbol* alias_first(ParserContext& ctx, ParserSymbol* tag) {
    if (ctx.opt.program_mode && tag && tag->alias && tag->alias->first) return tag->alias->first;
    return tag;
}

// The tag goes first because make_record reads its icode_index. Members are excluded here since
// ifile_tag walks their tags itself, and labels do not open a block record.
void ifile_symbol(ParserContext& ctx, ParserSymbol* s) {
    if (!s) return;
    std::uint32_t b = basic_of(s->type.type_word);
    if (!is_error(s->type) && (b == T_STRUCT || b == T_UNION || b == T_ENUM) && !is_member_class(s->sclass) &&
        s->space != NS_TAG)
        ifile_tag(ctx, alias_first(ctx, s->type.tag));
    if (s->sclass != C_LABEL && s->sclass != C_ULABEL) ensure_block(ctx, s);
    write_record(ctx, s, make_record(ctx, s));
}

namespace {

// A tag that ifile_tag writes now: present, not the placeholder, not yet
// written, complete (an incomplete tag is written once its body is known,
// so every reader meets one complete record), the first of its alias class
// in program mode, and not already waiting for its member tags.
bool tag_to_write(ParserContext& ctx, const ParserSymbol* tag) {
    if (!tag || (tag->flags & (SF_PLACEHOLDER | SF_WRITING)) || tag->icode_index != kNoIndex) return false;
    if (tag->type.size_bits == 0) return false;
    if (ctx.opt.program_mode && tag->alias && tag->alias->first && tag->alias->first != tag) return false;
    return true;
}

// The tag's index is stored before its members are built, so in struct N { struct N *next; } the
// record of next already finds the index of N. ensure_block comes before next_index because it may
// put a kBB record ahead of the tag.
void write_tag_records(ParserContext& ctx, ParserSymbol* tag) {
    ensure_block(ctx, tag);
    tag->icode_index = ctx.icode.next_index();
    tag->icode_level = ctx.icode.level();
    icode::SymbolRecord rec = make_record(ctx, tag);
    rec.tag_level = static_cast<std::uint16_t>(tag->icode_level);
    rec.tag_index = static_cast<std::uint16_t>(tag->icode_index);
    rec.tag_name = tag->name;
    ctx.icode.symbol(ctx, rec, {});
    for (ParserSymbol* m = tag->members; m; m = m->next) write_record(ctx, m, make_record(ctx, m));
    // The closing record repeats the tag's size and type but points back at the opening record
    // through the same level and index.
    icode::SymbolRecord eos = make_record(ctx, tag);
    eos.name = ".eos";
    eos.storage_class = C_EOS;
    eos.offset = 0;
    eos.tag_level = rec.tag_level;
    eos.tag_index = rec.tag_index;
    eos.tag_name = tag->name;
    ctx.icode.symbol(ctx, eos, {});
}

}  // namespace

// The tags of a struct's or union's members come first, each once. Tags
// may refer to each other in any order and nesting, so the walk keeps its
// own stack: a tag is written when the cursor has passed its last member;
// a tag on the stack is not entered again (a member pointing back at it
// gets the tag fields of an unwritten tag).
void ifile_tag(ParserContext& ctx, ParserSymbol* tag) {
    if (!tag_to_write(ctx, tag)) return;
    struct Step {
        ParserSymbol* tag;
        ParserSymbol* member;
    };
    std::vector<Step> stack;
    auto enter = [&](ParserSymbol* t) {
        t->flags |= SF_WRITING;
        bool aggregate = t->sclass == C_STRTAG || t->sclass == C_UNTAG;
        // An enum tag starts with no cursor and is written at once, since its members have no tags
        // to visit. write_tag_records still writes them.
        stack.push_back({t, aggregate ? t->members : nullptr});
    };
    enter(tag);
    // Take struct A { struct B b; } and struct B { struct A *a; }. A is entered, then B through b;
    // A is marked SF_WRITING, so a does not enter it again. B is written first, its member a
    // holding only the name of A, and then A, whose member b has the index of B.
    while (!stack.empty()) {
        Step& top = stack.back();
        if (ParserSymbol* m = top.member) {
            // The cursor must advance before enter() is called: push_back may move the stack's
            // storage, after which top no longer refers to anything valid.
            top.member = m->next;
            std::uint32_t b = basic_of(m->type.type_word);
            if (b != T_STRUCT && b != T_UNION && b != T_ENUM) continue;
            ParserSymbol* mt = alias_first(ctx, m->type.tag);
            if (tag_to_write(ctx, mt)) enter(mt);
            continue;
        }
        ParserSymbol* t = top.tag;
        stack.pop_back();
        t->flags &= ~static_cast<unsigned>(SF_WRITING);
        write_tag_records(ctx, t);
    }
}

// ---------------------------------------------------------------- scopes

void open_block(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    char buf[64];
    if (ctx.opt.trace_scopes) {
        std::snprintf(buf, sizeof buf, "{ -------- OPEN BLOCK (%d) --------\n", s.syms.depth + 1);
        strace(ctx, buf);
    }
    // A block past the limit does not raise the depth; it is only counted. With two such blocks
    // open the count is 2, the next two calls of close_block bring it back to 0, and the one after
    // that closes a real level.
    if (s.syms.depth + 1 >= kMaxLevels || s.syms.level() + 1 >= kMaxLevels) {
        diag(ctx, kLimit, 11);
        ++s.block_overflow;
        reset_decl_frames(ctx);
        return;
    }
    ++s.syms.depth;
    // Blocks that follow each other at one depth use the same level record. A flag left set by the
    // previous block would keep ensure_block from writing this one's kBB.
    s.syms.level_record(s.syms.depth).block_written = false;
    clear_deferred(ctx);
    // Depth 1 holds the parameters and depth 2 the body. Completing the parameters and making the
    // prototype come before kEA, the copies of converted parameters after it.
    if (s.syms.depth == 1) {
        ctx.icode.control(ctx, icode::kBF, s.function_line);
    } else if (s.syms.depth == 2) {
        complete_parameters(ctx);
        make_definition_prototype(ctx);
        if (ctx.pro && s.function) std::fprintf(ctx.pro, "%s\n", declaration_text(s.function).c_str());
        ctx.icode.control(ctx, icode::kEA, ctx.pos.line);
        reset_control_stack(ctx);
        copy_converted_parameters(ctx);
    }
    reset_decl_frames(ctx);
}

void end_block_declarations(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    // In an overflowed block the depth still names the enclosing one, whose flag would produce a
    // second kEL here.
    if (s.block_overflow) return;
    if (s.syms.level_record(s.syms.depth).block_written) ctx.icode.control(ctx, icode::kEL, ctx.pos.line);
    write_deferred(ctx);
}

void close_block(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    char buf[64];
    if (ctx.opt.trace_scopes) {
        std::snprintf(buf, sizeof buf, "} -------- CLOSE BLOCK (%d) --------\n", s.syms.depth);
        strace(ctx, buf);
    }
    if (s.block_overflow > 0) {
        --s.block_overflow;
        reset_decl_frames(ctx);
        return;
    }
    int d = s.syms.depth;
    // A kEB must match a kBB, hence the same flag and the same lower bound of 3 as in
    // ensure_block. The body's own end is marked by kEF below.
    if (d >= 3 && s.syms.level_record(d).block_written) ctx.icode.control(ctx, icode::kEB, ctx.pos.line);
    s.syms.release_level(d);
    // Closing the body also closes the parameter level: depths 1, 2 and 3 take three opens but two
    // closes, going from 3 to 2 and then straight to 0.
    if (d == 2) {
        s.syms.release_level(1);
        s.syms.depth = 0;
        s.function = nullptr;
        s.inline_definition = false;
        s.params.clear();
        reset_control_stack(ctx);
        ctx.icode.control(ctx, icode::kEF, ctx.pos.line);
        check_node_pool(ctx);
    } else if (d > 0) {
        --s.syms.depth;
    }
    reset_decl_frames(ctx);
}

// Drops all open levels, innermost first, without writing any end marks. The overflow count must
// return to 0 too, or close_block would use up the closes of the next function on it.
void recover_file_level(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    reset_decl_frames(ctx);
    for (int d = s.syms.depth; d >= 1; --d) s.syms.release_level(d);
    s.syms.depth = 0;
    s.syms.proto_depth = 0;
    s.block_overflow = 0;
    s.function = nullptr;
    s.inline_definition = false;
    s.params.clear();
    s.initialized.clear();
    reset_control_stack(ctx);
    clear_deferred(ctx);
}

// ---------------------------------------------------------------- end of file

void resolve_tentative(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    for (ParserSymbol* e : s.syms.ordinary_entries()) {
        if (e->flags & SF_COPY) continue;
        bool object = !is_function(e->type);
        if (e->sclass == C_UEXT) {
            e->sclass = C_EXT;
        } else if (e->sclass == C_USTATIC && (e->flags & SF_REFERENCED)) {
            if (!object) {
                diag_earlier(ctx, kFatal, e->pos, 92, {plain_name(e)});
                continue;
            }
            e->sclass = C_STAT;
        } else {
            continue;
        }
        if (!object) continue;
        if (e->type.size_bits == 0) {
            // An array whose first bound is still open gets one element, so int a[][4] is sized as
            // int a[1][4]. A size that stays 0, as with an incomplete element type, is reported,
            // and the record is written all the same.
            if (is_array(e->type) && e->type.ndims > 0 && e->type.dims[0] == 0) {
                e->type.dims[0] = 1;
                recompute_size(e->type);
            }
            if (e->type.size_bits == 0 && !is_error(e->type)) diag(ctx, kError, 103, {plain_name(e)});
        }
        e->align = type_align(e->type);
        if (ctx.opt.trace_scopes) strace(ctx, e->name + "\tRESOLVE TENTATIVE DEF: " + type_text(e) + "\n");
        e->flags = 0;
        ifile_symbol(ctx, e);
    }
}

// Each name still on the waiting list never met its declaration and gets one warning.
void check_pending_pragmas(ParserContext& ctx) {
    if (!ctx.prep) return;
    for (const auto& name : ctx.prep->pragmas().drop(0)) diag(ctx, kMinorWarning, 51, {name});
}

void new_source_file(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    if (ctx.opt.trace_scopes) strace(ctx, "========== NEW SOURCE FILE " + ctx.source_name + " =========\n");
    std::vector<ParserSymbol*> old = s.syms.level_zero();
    std::vector<ParserSymbol*> keep;
    for (ParserSymbol* e : old) {
        if (e->level != 0) continue;
        if (e->space == NS_TAG) {
            // One tag stands for its whole alias class, so only the first is carried over; the
            // others are reached through alias->first.
            if (e->alias && e->alias->first == e) keep.push_back(e);
            continue;
        }
        if (!e->linked || e->space != NS_ORDINARY) continue;
        switch (e->sclass) {
            case 2: case 5: case 19: case 21: case 23: case 25: case 26: case 28: keep.push_back(e); break;
            default: break;
        }
    }
    // The kept symbols are still read by elevate below, so their storage has to outlive the
    // clearing of the chains.
    s.syms.clear_all_chains();
    s.syms.forget_level_zero();
    std::vector<std::pair<ParserSymbol*, ParserSymbol*>> copies;
    for (ParserSymbol* e : keep) {
        ParserSymbol* c = s.syms.elevate(e, 0);
        // With its old index a tag counts as written, so tag_to_write refuses it in the next file,
        // and a static keeps its numbered name.
        c->icode_index = e->icode_index;
        c->icode_level = e->icode_level;
        c->static_number = e->static_number;
        copies.emplace_back(e, c);
        if (c->space == NS_TAG) {
            if (e->alias) e->alias->first = c;
        } else {
            s.syms.relink(c, 0);
        }
    }
    // Needs all copies made first, because only then does every kept alias class lead to its new
    // tag. A variable x of struct S is copied with its type still pointing at the old S; the
    // shared alias record turns it to the copy. The loop after this does the same for members.
    for (auto& [e, c] : copies)
        if (c->type.tag && c->type.tag->alias && c->type.tag->alias->first) c->type.tag = c->type.tag->alias->first;
    for (auto& [e, c] : copies) {
        (void)e;
        for (ParserSymbol* m = c->members; m; m = m->next)
            if (m->type.tag && m->type.tag->alias && m->type.tag->alias->first) m->type.tag = m->type.tag->alias->first;
    }
    s.syms.depth = 0;
    s.syms.proto_depth = 0;
    s.function = nullptr;
    s.inline_definition = false;
    reset_decl_frames(ctx);
}

}  // namespace kv::parse
