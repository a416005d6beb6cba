/*
 * Turns the symbolic-debug directives into COFF symbol entries, auxiliary data and line entries.
 * Entries are written in pass 2; pass 1 follows the function number and block level and collects
 * the tags, so that a symbol in pass 2 can refer to a tag whose entry comes later. Both passes
 * start with reset_debug, because find_tag compares the pass-2 counters with those stored in pass
 * 1. A tag directive sets in_tag, members may follow while it is set, and h_debug_eos clears it.
 */
#include "asm/debug_directives.hpp"

#include "asm/context.hpp"
#include "asm/directive_table.hpp"
#include "asm/directives.hpp"
#include "asm/expr.hpp"
#include "asm/lang_messages.hpp"
#include "asm/symbol_ops.hpp"

namespace kvasm {

namespace {

void skip_operands(AsmContext& ctx) {
    while (ctx.scan.tok.kind != Tok::End) next_token(ctx);
}

// An optional expression operand; false when it is empty.
bool operand(AsmContext& ctx, ExprValue& v) {
    // An empty operand leaves its comma for next_operand to pass. A failed expression gives false
    // as well, so a caller cannot tell the two apart.
    Tok k = ctx.scan.tok.kind;
    if (k == Tok::End || k == Tok::Comma) return false;
    return evaluate_expression(ctx, v, false, kModeInt);
}

// Moves past the comma before the next operand; false at the end.
bool next_operand(AsmContext& ctx) {
    if (ctx.scan.tok.kind == Tok::End) return false;
    // The false returned here also ends the caller's operand loop, so the rest of a malformed list
    // is not evaluated.
    if (ctx.scan.tok.kind != Tok::Comma) {
        ctx.report(msg::CommaMissing);
        return false;
    }
    next_token(ctx);
    return true;
}

DebugTag* find_tag(AsmContext& ctx, const std::string& name) {
    LangState& L = ctx.lang;
    // The search runs backwards, so of several matching tags the one declared last is taken. A tag
    // matches when it has the current function number or 0, and a block level no deeper than the
    // current one: level 0 is found from level 2, but not the reverse.
    for (auto it = L.tags.rbegin(); it != L.tags.rend(); ++it)
        if (it->name == name && (it->function == L.function_number || it->function == 0) &&
            it->level <= L.block_level)
            return &*it;
    return nullptr;
}

std::int16_t section_number(const ExprValue& v) {
    // These are COFF section numbers: -1 for absolute, 0 for undefined, otherwise the section's
    // own number.
    if (v.absolute()) return -1;
    if ((v.kind & kValRelocatable) && v.section) return static_cast<std::int16_t>(v.section->number);
    return 0;
}

}  // namespace

void reset_debug(AsmContext& ctx) {
    LangState& L = ctx.lang;
    L.function_number = 0;
    L.block_level = 0;
    L.in_tag = false;
    // Pass 2 keeps the tags, because it looks them up and fills in their indexes.
    if (ctx.pass == 1) L.tags.clear();
}

void h_debug_file(AsmContext& ctx, int) {
    next_token(ctx);
    if (ctx.pass == 1) {
        ctx.file_symbol_seen = true;
        skip_operands(ctx);
        return;
    }
    if (ctx.lang.in_tag) {
        ctx.report(msg::IllegalStructDef);
        skip_operands(ctx);
        return;
    }
    if (ctx.scan.tok.kind != Tok::String) {
        ctx.report(msg::StringRequired);
        skip_operands(ctx);
        return;
    }
    std::string name = ctx.scan.tok.str;
    next_token(ctx);
    add_file_symbol(ctx, name);
}

void h_debug_function(AsmContext& ctx, int code) {
    LangState& L = ctx.lang;
    next_token(ctx);
    // No entries are written in pass 1, but the counters must move, since h_debug_tag stores them
    // with each tag.
    if (ctx.pass == 1) {
        switch (code) {
        case D_FUNC: ++L.function_number; L.block_level = 0; break;
        case D_ENDFUNC: L.function_number = 0; break;
        case D_BLOCK: ++L.block_level; break;
        default: --L.block_level; break;
        }
        skip_operands(ctx);
        return;
    }
    if (L.in_tag) {
        ctx.report(msg::IllegalStructDef);
        skip_operands(ctx);
        return;
    }
    // Operands that are empty or missing stay 0. Only .endfunc reads three, and its second and
    // third go to the object table instead of the entry.
    std::uint32_t values[3] = {0, 0, 0};
    for (int i = 0; i < (code == D_ENDFUNC ? 3 : 1); ++i) {
        if (i > 0 && !next_operand(ctx)) break;
        ExprValue v;
        if (operand(ctx, v)) values[i] = v.v32;
    }
    ObjEntry e;
    switch (code) {
    case D_FUNC:
        ++L.function_number;
        L.block_level = 0;
        e.name = ".bf";
        e.sclass = kClassFcn;
        break;
    case D_ENDFUNC:
        e.name = ".ef";
        e.sclass = kClassFcn;
        ctx.obj.endfunc_mask = values[1];
        ctx.obj.endfunc_frame = values[2];
        L.function_number = 0;
        break;
    case D_BLOCK:
        ++L.block_level;
        e.name = ".bb";
        e.sclass = kClassBlock;
        break;
    default:
        --L.block_level;
        e.name = ".eb";
        e.sclass = kClassBlock;
        break;
    }
    // The first operand is the line number, at offset 4 of the auxiliary entry. When it is 0, no
    // auxiliary entry is asked for.
    if (values[0]) {
        e.numaux = 1;
        set_aux_u16(e.aux, 4, static_cast<std::uint16_t>(values[0]));
    }
    append_entry(ctx, std::move(e));
}

void h_debug_line(AsmContext& ctx, int) {
    next_token(ctx);
    if (ctx.pass == 1) {
        skip_operands(ctx);
        return;
    }
    ExprValue v;
    if (!operand(ctx, v)) {
        ctx.report(msg::OperandMissing);
        return;
    }
    if (!v.absolute() || !v.known) {
        ctx.report(msg::AbsoluteRequired);
        return;
    }
    if (v.sign) {
        ctx.report(msg::PositiveRequired);
        return;
    }
    // Without a second operand the line belongs to the current location.
    std::uint32_t addr = ctx.cur().lc;
    if (ctx.scan.tok.kind == Tok::Comma) {
        next_token(ctx);
        ExprValue a;
        if (operand(ctx, a)) addr = a.v32;
    }
    add_line_entry(ctx, addr, static_cast<std::uint16_t>(v.v32), false);
}

void h_debug_sym(AsmContext& ctx, int code) {
    LangState& L = ctx.lang;
    next_token(ctx);
    if (ctx.pass == 1) {
        skip_operands(ctx);
        return;
    }
    // True for a .sym inside an open tag and for a .member outside one; both are rejected.
    if ((code == D_SYM) == L.in_tag) {
        ctx.report(msg::IllegalStructDef);
        skip_operands(ctx);
        return;
    }
    if (ctx.scan.tok.kind != Tok::Name) {
        ctx.report(msg::SymbolRequired);
        skip_operands(ctx);
        return;
    }
    ObjEntry e;
    e.name = ctx.scan.tok.text;
    next_token(ctx);
    DebugTag* tag = nullptr;
    bool tag_given = false;
    // The position decides the meaning, and an empty operand still counts: in "name,5,,2" the 2 is
    // operand 3, the storage class, and the type keeps its default.
    for (int pos = 1; pos <= 9 && next_operand(ctx); ++pos) {
        if (pos == 5) {
            Tok k = ctx.scan.tok.kind;
            if (k == Tok::Comma || k == Tok::End) continue;
            if (k != Tok::Name) {
                // Moving on to the next comma keeps the later operands at their own positions.
                ctx.report(msg::IllegalTag);
                while (ctx.scan.tok.kind != Tok::Comma && ctx.scan.tok.kind != Tok::End) next_token(ctx);
                continue;
            }
            tag_given = true;
            tag = find_tag(ctx, ctx.scan.tok.text);
            next_token(ctx);
            continue;
        }
        ExprValue v;
        if (!operand(ctx, v)) continue;
        switch (pos) {
        case 1:
            e.value = v.v32;
            e.scnum = section_number(v);
            break;
        case 2: e.type = static_cast<std::uint16_t>(v.v32); break;
        case 3: e.sclass = static_cast<std::uint8_t>(v.v32); break;
        case 4:
            if (v.v32) {
                e.numaux = 1;
                set_aux_u32(e.aux, 4, v.v32);
            }
            break;
        default:
            // Operands 6 to 9 go to offsets 8, 10, 12 and 14 of the auxiliary entry. A zero is not
            // stored and does not ask for the entry.
            if (v.v32 & 0xFFFF) {
                e.numaux = 1;
                set_aux_u16(e.aux, 8 + 2 * (pos - 6), static_cast<std::uint16_t>(v.v32));
            }
            break;
        }
    }
    // A tag name needs the auxiliary entry even when find_tag did not know it.
    if (tag_given) e.numaux = 1;
    bool second = false;
    SymbolEntry* sym = nullptr;
    std::uint8_t c = e.sclass;
    if (code == D_SYM && (c == 2 || c == 5 || c == 20 || c == 21 || c == 25)) {
        sym = find_symbol(ctx, e.name, true);
        if (sym) {
            if (sym->flags & kFlBitDef) ctx.report(msg::BitDefs);
            sym->flags |= kFlDebug;
            // The assembler symbol's own section replaces the one taken from operand 1; without a
            // section it is -1 if defined and 0 if not.
            e.scnum = sym->section ? static_cast<std::int16_t>(sym->section->number)
                                   : sym->defined() ? -1 : 0;
            // Bits 4 and 5 of the type hold the first derivation, where 2 is a function: 0x24 is a
            // function, 0x14 is not.
            bool function = ((e.type >> 4) & 3) == 2;
            second = (c == 2 && !function) || c == 25;
        }
    }
    // The index is passed by address because h_debug_tag may fill it in later in pass 2. Tags are
    // added in pass 1 only; adding one in pass 2 could move the vector and leave such addresses
    // dangling.
    if (tag) add_tag_fixup(ctx, &tag->index, second);
    if (second) {
        ctx.obj.append_second(std::move(e), sym);
        return;
    }
    std::uint32_t index = append_entry(ctx, std::move(e));
    // The symbol remembers its index and is marked as entered. Entries given to append_second
    // return before this step.
    if (sym) {
        sym->coff_index = static_cast<std::int32_t>(index);
        sym->flags |= kFlEntered;
    }
}

void h_debug_tag(AsmContext& ctx, int code) {
    LangState& L = ctx.lang;
    next_token(ctx);
    if (ctx.scan.tok.kind != Tok::Name) {
        if (ctx.pass == 2) ctx.report(msg::SymbolRequired);
        skip_operands(ctx);
        return;
    }
    std::string name = ctx.scan.tok.text;
    next_token(ctx);
    // The tag is stored with the function number and block level in force here, and with index 0
    // until pass 2 writes its entry.
    if (ctx.pass == 1) {
        L.tags.push_back(DebugTag{name, L.function_number, L.block_level, 0});
        L.in_tag = true;
        skip_operands(ctx);
        return;
    }
    if (L.in_tag) {
        ctx.report(msg::IllegalStructDef);
        skip_operands(ctx);
        return;
    }
    L.in_tag = true;
    std::uint32_t size = 0;
    if (ctx.scan.tok.kind != Tok::Comma) {
        // A missing size is reported, yet the entry is still written with size 0 and the tag stays
        // open for its members.
        ctx.report(msg::OperandMissing);
    } else {
        next_token(ctx);
        ExprValue v;
        if (operand(ctx, v)) size = v.v32;
    }
    ObjEntry e;
    e.name = name;
    e.sclass = code == D_STAG ? kClassStrTag : code == D_UTAG ? kClassUnTag : kClassEnTag;
    e.type = code == D_STAG ? 8 : code == D_UTAG ? 9 : 10;
    set_aux_u32(e.aux, 4, size);
    // Finds the record made in pass 1 and gives it the index of the entry just written.
    DebugTag* tag = find_tag(ctx, name);
    std::uint32_t index = append_entry(ctx, std::move(e));
    if (tag) tag->index = static_cast<std::int32_t>(index);
}

void h_debug_eos(AsmContext& ctx, int) {
    LangState& L = ctx.lang;
    next_token(ctx);
    if (ctx.pass == 1) {
        L.in_tag = false;
        return;
    }
    // An .eos without an open tag is reported here, in pass 2; pass 1 accepts it silently.
    if (!L.in_tag) {
        ctx.report(msg::IllegalStructDef);
        return;
    }
    L.in_tag = false;
    ObjEntry e;
    e.name = ".eos";
    e.sclass = kClassEos;
    append_entry(ctx, std::move(e));
}

}  // namespace kvasm
