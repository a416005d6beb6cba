// .struct / .endstruct / .tag: structure layouts read member line by line.
#include <cctype>

#include "asm/context.hpp"
#include "asm/directive_table.hpp"
#include "asm/directives.hpp"
#include "asm/expr.hpp"
#include "asm/symbol_ops.hpp"
#include "asm/xref.hpp"

namespace kvasm {

namespace {

// Position of the next member. Between members bits stays below 16; a full word is carried into
// offset.
struct Layout {
    std::uint32_t offset = 0;  // words
    int bits = 0;              // bits used in the word at offset

    // Moves to the next whole word if the current one is partly used: offset 3 with 5 bits becomes
    // offset 4 with 0 bits. A second call changes nothing.
    void complete() {
        if (bits) {
            ++offset;
            bits = 0;
        }
    }
};

// Optional count operand: absolute and not negative, else reported and 1.
std::uint32_t member_count(AsmContext& ctx) {
    if (ctx.scan.tok.kind == Tok::End) return 1;
    ExprValue v;
    if (!evaluate_expression(ctx, v, false, kModeInt)) return 1;
    if (!v.absolute()) {
        ctx.report(msg::AbsoluteRequired);
        return 1;
    }
    if (v.sign) {
        ctx.report(msg::PositiveRequired);
        return 1;
    }
    return v.v32;
}

// With a tag, the member goes into the tag's own list; without one, its name becomes an ordinary
// absolute symbol holding the offset. Unnamed members only take up room, which the caller accounts
// for.
void add_member(AsmContext& ctx, SymbolEntry* tag, const std::string& name, std::uint32_t offset,
                SymbolEntry* type) {
    if (name.empty()) return;
    if (tag) {
        std::string n = name;
        // Stored names are normalized too, so the comparison below follows the symbol table's idea
        // of equal names.
        ctx.syms.normalize(n);
        for (const StructMember& m : tag->members)
            if (m.name == n) {
                ctx.report(msg::DuplicateMember);
                return;
            }
        tag->members.push_back({n, offset, type});
        return;
    }
    SymbolEntry* s = define_absolute(ctx, name, offset);
    s->state |= kStDefined;
    s->flags |= kFlAbsolute;
    s->struct_type = type;
    if (ctx.pass == 2 && ctx.opt.keep_labels && !s->global() && !(s->flags & (kFlEntered | kFlDebug)))
        ctx.obj.append_symbol(*s, s->value, -1, kClassStat);
}

}  // namespace

// Reads the structure's lines itself, through next_line, until .endstruct, .end or the end of the
// source. Member lines therefore never reach process_statement.
void h_struct(AsmContext& ctx, int) {
    next_token(ctx);
    Layout lay;
    // The optional operand is the offset of the first member; a bad one is reported and the layout
    // starts at 0.
    if (ctx.scan.tok.kind != Tok::End) {
        ExprValue v;
        if (evaluate_expression(ctx, v, false, kModeInt)) {
            if (!v.absolute()) ctx.report(msg::ImmediateNotAbsolute);
            else if (v.sign) ctx.report(msg::PositiveRequired);
            else lay.offset = v.v32;
        }
    }
    SymbolEntry* tag = nullptr;
    if (!ctx.label.empty()) {
        tag = ctx.syms.find(ctx.label);
        if (!tag) tag = ctx.syms.make(ctx.label);
        ctx.label_consumed = true;
        // Pass 2 reads the same structure again; with the old list kept, every member would be
        // reported as a duplicate.
        tag->members.clear();
    }
    bool any_member = false;
    ctx.in_struct = true;
    while (!ctx.source_ended) {
        // Finishes the line in hand, at first the .struct line itself, before next_line replaces
        // it.
        ctx.finish_line(ctx);
        if (!ctx.next_line(ctx)) break;
        const std::string& line = ctx.line;
        ctx.scan.start_line(line);
        if (!line.empty() && line[0] == '*') continue;
        next_token(ctx);
        std::string label;
        if (ctx.scan.tok.kind == Tok::Name && ctx.scan.tok.column1) {
            label = ctx.scan.tok.text;
            if (ctx.scan.peek_char() == ':') ctx.scan.skip_char();
            next_token(ctx);
        }
        if (ctx.scan.tok.kind == Tok::End && label.empty()) continue;
        const ReservedEntry* r = ctx.scan.tok.kind == Tok::Name ? ctx.reserved.find(ctx.scan.tok.text) : nullptr;
        // A label alone on a line also ends up here, because no directive follows it.
        if (!r || r->kind != kRwDirective) {
            ctx.report(msg::IllegalMember);
            continue;
        }
        int code = r->code;
        next_token(ctx);
        if (code == D_ENDSTRUCT) {
            lay.complete();
            if (!any_member) ctx.report(msg::EmptyStructure);
            if (!label.empty()) {
                // A label on .endstruct gets the final offset, rounded up to a whole word. With a
                // start of 2 and three one-word members that is 5.
                SymbolEntry* s = define_absolute(ctx, label, lay.offset);
                s->state |= kStDefined;
            }
            if (tag) {
                // Only the global bit of the old state is kept. kFlStructTag is what later lets
                // .tag accept this name.
                tag->state = (tag->state & kStGlobal) | kStDefined;
                tag->flags |= kFlStructTag | kFlAbsolute | kFlThisPass;
                tag->value = lay.offset;
                tag->section = nullptr;
            }
            ctx.in_struct = false;
            return;
        }
        if (code == D_END) {
            ctx.source_ended = true;
            break;
        }
        if (code == D_FIELD) {
            std::uint32_t n = member_count(ctx);
            // A field that does not fit in the rest of the word starts a new one. With 12 bits
            // used, a 4-bit field fills the word and moves offset on by one, while a 5-bit field
            // goes to the next word and leaves 5 bits used there.
            if (lay.bits + static_cast<int>(n) > 16) lay.complete();
            add_member(ctx, tag, label, lay.offset, nullptr);
            lay.bits += static_cast<int>(n);
            lay.offset += static_cast<std::uint32_t>(lay.bits / 16);
            lay.bits %= 16;
            any_member = true;
            continue;
        }
        // All other members start on a whole word, so open bit fields are closed first. For .even
        // this is the entire effect.
        lay.complete();
        std::uint32_t words = 0;
        SymbolEntry* type = nullptr;
        switch (code) {
        case D_BYTE: case D_WORD: words = member_count(ctx); break;
        case D_LONG: case D_FLOAT: case D_DOUBLE: words = 2 * member_count(ctx); break;
        // Two characters share a word, rounded up: a count of 5 gives (5 + 1) / 2 = 3 words.
        case D_SPACE: case D_STRING: words = (member_count(ctx) + 1) / 2; break;
        case D_EVEN: break;
        case D_TAG: {
            if (ctx.scan.tok.kind != Tok::Name) {
                ctx.report(msg::IllegalMember);
                // Inside the switch, continue goes on to the next source line, so a rejected
                // member is not added and takes no room.
                continue;
            }
            type = ctx.syms.find(ctx.scan.tok.text);
            next_token(ctx);
            if (!type || !(type->flags & kFlStructTag)) {
                ctx.report(msg::IllegalMember);
                continue;
            }
            std::uint32_t n = 1;
            if (ctx.scan.tok.kind == Tok::Comma) {
                next_token(ctx);
                n = member_count(ctx);
            } else if (ctx.scan.tok.kind != Tok::End) {
                ctx.report(msg::SyntaxError);
            }
            // Four copies of a structure whose value is 3 take 12 words.
            words = n * type->value;
            break;
        }
        default:
            ctx.report(msg::IllegalMember);
            continue;
        }
        // Added before the offset moves, so the name stands for the member's first word.
        add_member(ctx, tag, label, lay.offset, type);
        lay.offset += words;
        any_member = true;
    }
    // Reached when .end or the end of the source comes before .endstruct; the tag has then not
    // been given its value and flags.
    ctx.in_struct = false;
}

// h_struct consumes the .endstruct that closes it, so this handler sees only one without an open
// structure.
void h_endstruct(AsmContext& ctx, int) {
    next_token(ctx);
    ctx.report(msg::UnexpectedEndstruct);
}

// Ties the label's symbol to a structure type without defining the label at the current location;
// that is why label_consumed is set.
void h_tag(AsmContext& ctx, int) {
    next_token(ctx);
    if (ctx.scan.tok.kind != Tok::Name) {
        ctx.report(msg::MissingTag);
        ctx.label_consumed = true;
        return;
    }
    SymbolEntry* type = ctx.syms.find(ctx.scan.tok.text);
    next_token(ctx);
    if (!type || !(type->flags & kFlStructTag)) {
        ctx.report(msg::UndefinedTag);
        ctx.label_consumed = true;
        return;
    }
    if (ctx.label.empty()) {
        ctx.report(msg::LabelRequired);
        return;
    }
    ctx.label_consumed = true;
    SymbolEntry* s = ctx.syms.find(ctx.label);
    if (!s) s = ctx.syms.make(ctx.label);
    note_reference(ctx, *s, false);
    // The label may be defined further down, so pass 1 only marks it. Pass 2 reports it if it is
    // still neither defined nor global.
    if (ctx.pass == 1 && !s->defined()) s->state |= kStUndefined;
    s->struct_type = type;
    if (ctx.pass == 2 && !s->defined() && !s->global()) ctx.report(msg::UndefinedSymbol);
}

}  // namespace kvasm
