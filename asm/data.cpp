// Data directives: bytes, strings, words, 32-bit values, floating values,
// bit fields, reserved space, alignment and memory-mapped register names.
#include <algorithm>

#include "asm/context.hpp"
#include "asm/directive_table.hpp"
#include "asm/directives.hpp"
#include "asm/expr.hpp"
#include "asm/mmregs_table.hpp"
#include "asm/symbol_ops.hpp"
#include "asm/versions.hpp"

namespace kvasm {

namespace {

// One item of a data list: a value, or a quoted string's characters.
struct Item {
    ExprValue value;
};

// Reads a comma-separated list of items; quoted strings give one absolute
// item per character. A '#' before an item is ignored when `hash_ok`.
std::vector<Item> read_items(AsmContext& ctx, bool hash_ok) {
    std::vector<Item> items;
    // An empty operand field is reported and gives no items, so h_byte and h_word then emit
    // nothing.
    if (ctx.scan.tok.kind == Tok::End) {
        ctx.report(msg::OperandMissing);
        return items;
    }
    while (true) {
        if (hash_ok && ctx.scan.tok.kind == Tok::Hash) next_token(ctx);
        if (ctx.scan.tok.kind == Tok::String) {
            std::string s = ctx.scan.tok.str;
            next_token(ctx);
            for (unsigned char c : s) {
                Item it;
                it.value.value = wide_from_u32(c);
                it.value.v32 = c;
                items.push_back(std::move(it));
            }
        } else {
            Item it;
            // An expression that fails still adds an item, with value 0, so the items after it
            // keep their places.
            if (!evaluate_expression(ctx, it.value, false, kModeInt)) {
                it.value = ExprValue{};
                it.value.value = wide_from_i64(0);
            }
            items.push_back(std::move(it));
        }
        if (ctx.scan.tok.kind != Tok::Comma) break;
        next_token(ctx);
        // A comma with nothing after it is reported, but the items read so far are kept.
        if (ctx.scan.tok.kind == Tok::End) {
            ctx.report(msg::OperandMissing);
            break;
        }
    }
    return items;
}

bool is_relocatable(const ExprValue& v) {
    return !v.absolute() && !v.floating();
}

// The low 8 bits of a byte item, with its checks and relocation at `bit`.
std::uint32_t byte_value(AsmContext& ctx, const ExprValue& v, int bit) {
    std::uint32_t low = wide_low32(v.value) & 0xFF;
    if (v.absolute()) {
        // Signed and unsigned bytes both pass, so the range is -128 to 255. A value outside it is
        // reported and still cut to its low 8 bits: 300 gives a message and 0x2C.
        bool out = v.sign ? static_cast<std::int32_t>(v.v32) < -128 : v.v32 > 255;
        if (out) ctx.report(msg::ByteTruncated);
    } else if (is_relocatable(v)) {
        add_relocation(ctx, v, 15, 8, bit);
    } else {
        ctx.report(msg::AbsoluteRequired);
    }
    return low;
}

}  // namespace

void h_even(AsmContext& ctx, int) {
    next_token(ctx);
    complete_partial(ctx);
}

void h_align(AsmContext& ctx, int) {
    next_token(ctx);
    complete_partial(ctx);
    SectionRecord& s = ctx.cur();
    s.flags = (s.flags & ~0x0F00u) | kStypAlign128;
    // With s.lc at 130, rest is 2 and 126 fill words move it to 256. A location already on a
    // multiple of 128 gets none.
    std::uint32_t rest = s.lc % 128;
    if (rest == 0) return;
    std::uint16_t fill = nop_word(ctx);
    for (std::uint32_t i = rest; i < 128; ++i) emit_word(ctx, fill);
}

void h_byte(AsmContext& ctx, int code) {
    next_token(ctx);
    complete_partial(ctx);
    // The label comes after complete_partial, so it names the first word of this data and not one
    // that an earlier field left partly filled.
    define_label(ctx);
    std::vector<Item> items = read_items(ctx, false);
    if (code == D_BYTE) {
        for (const Item& it : items) emit_word(ctx, byte_value(ctx, it.value, 0));
        return;
    }
    // The first item of a pair takes the high half: "AB" gives 0x4142. An odd last item leaves the
    // low half 0, so "ABC" ends with 0x4300.
    for (std::size_t i = 0; i < items.size(); i += 2) {
        std::uint32_t hi = byte_value(ctx, items[i].value, 8);
        std::uint32_t lo = i + 1 < items.size() ? byte_value(ctx, items[i + 1].value, 0) : 0;
        emit_word(ctx, hi << 8 | lo);
    }
}

void h_word(AsmContext& ctx, int code) {
    next_token(ctx);
    complete_partial(ctx);
    define_label(ctx);
    std::vector<Item> items = read_items(ctx, true);
    for (const Item& it : items) {
        const ExprValue& v = it.value;
        if (code == D_WORD) {
            if (v.absolute() && width_class(v.sign, v.v32, false) > 16)
                ctx.report(msg::ValueTruncatedWarning);
            add_relocation(ctx, v, 16, 16, 0);
            emit_word(ctx, wide_low32(v.value) & 0xFFFF);
            continue;
        }
        SectionRecord& s = ctx.cur();
        if (code == D_BLONG) {
            s.flags |= kStypBlock;
            // A two-word value must not lie across a 128-word boundary, so a 0 fills the last word
            // of a block: at s.lc 127 the value goes to 128 and 129. The test runs for each item,
            // since each one moves s.lc.
            if (s.lc % 128 == 127) emit_word(ctx, 0);
        }
        std::uint32_t low = wide_low32(v.value);
        if (v.absolute()) {
            if (wide_bit_count(v.value) > 32) ctx.report(msg::ValueTruncatedWarning);
            // Low word first: 0x12345678 is written as 0x5678, then 0x1234.
            emit_word(ctx, low & 0xFFFF);
            emit_word(ctx, low >> 16);
        } else {
            // A relocatable value gets a 16-bit relocation, and its high word is written as 0.
            add_relocation(ctx, v, 16, 16, 0);
            emit_word(ctx, low & 0xFFFF);
            emit_word(ctx, 0);
        }
    }
}

void h_float(AsmContext& ctx, int code) {
    next_token(ctx);
    complete_partial(ctx);
    SectionRecord& s = ctx.cur();
    if (code == D_BFLOAT || code == D_BDOUBLE) {
        s.flags |= kStypBlock;
        if (s.lc % 128 == 127) emit_word(ctx, 0);
    }
    define_label(ctx);
    std::uint32_t bits = 0;
    // The operand is evaluated in pass 2 only. Pass 1 moves over it and emits two zero words, so
    // both passes advance s.lc alike; an operand that fails also takes two words.
    if (ctx.pass == 2) {
        if (ctx.scan.tok.kind == Tok::End) {
            ctx.report(msg::OperandMissing);
        } else {
            ExprValue v;
            bool ok = evaluate_expression(ctx, v, false, kModeAny);
            Real r{};
            if (ok && v.floating()) {
                r = v.fvalue;
            } else if (ok && v.absolute()) {
                r = v.sign ? real_from_int(static_cast<std::int32_t>(v.v32)) : real_from_uint(v.v32);
            } else {
                ok = false;
                ctx.report(msg::InvalidFloat);
            }
            if (ok) {
                unsigned status = 0;
                // The double codes are converted to an IEEE single here too. A nonzero status
                // picks the message by its offset from FpInvalid, and the converted bits are still
                // written.
                bits = real_to_ieee_single(r, status);
                if (status) {
                    ctx.report(static_cast<std::uint16_t>(msg::FpInvalid + real_status_index(status)));
                }
            }
        }
    } else {
        while (ctx.scan.tok.kind != Tok::End && ctx.scan.tok.kind != Tok::Comma) next_token(ctx);
    }
    // Low word first, as in h_word: 1.0 is 0x3F800000 and comes out as 0x0000, then 0x3F80.
    emit_word(ctx, bits & 0xFFFF);
    emit_word(ctx, bits >> 16);
}

void h_field(AsmContext& ctx, int) {
    next_token(ctx);
    ExprValue v;
    bool have_value = ctx.scan.tok.kind != Tok::End;
    if (!have_value) {
        ctx.report(msg::OperandMissing);
    } else if (!evaluate_expression(ctx, v, false, kModeInt)) {
        v = ExprValue{};
    }
    // This stays the width when the operand is left out or fails.
    int width = 16;
    if (ctx.scan.tok.kind == Tok::Comma) {
        next_token(ctx);
        ExprValue w;
        if (evaluate_expression(ctx, w, false, kModeInt)) {
            if (!w.absolute()) ctx.report(msg::InvalidExpression);
            else width = w.sign ? -1 : static_cast<int>(w.v32 > 4096 ? 4096 : w.v32);
        }
    }
    // Widths of 1 to 16 and multiples of 16 are accepted; 24, for example, is reported and
    // replaced by 16.
    bool bad = width < 1 || (width > 16 && width % 16 != 0) ||
               (width != 16 && !v.absolute() && !is_relocatable(v));
    if (bad) {
        ctx.report(msg::BadFieldWidth);
        width = 16;
    }
    SectionRecord& s = ctx.cur();
    // A field of up to 16 bits is not split over two words: with 10 bits used, one of 6 still fits
    // but one of 8 starts a new word. The label is defined after this step, so it names the word
    // that holds the field.
    if (s.partial_bits + width > 16) complete_partial(ctx);
    define_label(ctx);
    std::uint32_t low = wide_low32(v.value);
    if (v.absolute()) {
        if (wide_bit_count(v.value) > width) {
            ctx.report(msg::ValueTruncatedWarning);
        }
    } else if (is_relocatable(v)) {
        ExprValue r = v;
        if (r.relocs.empty() && ctx.pass == 2) {
            // A plain symbol plus constant becomes a program that stores it.
            RelocEntry push;
            // An external or load label is pushed by its symbol, other values by their section. A
            // nonzero r.value is then pushed and added: 5 gives the first push, kRelopPushU with
            // 5, and kRelopAdd, while 0 leaves the first push alone.
            if (r.kind & (kValExternal | kValLoadLabel)) {
                push.type = kRelopPushSym;
                push.symbol = r.symbol;
            } else {
                push.type = kRelopPushSym | kRelocSectionRef;
                push.section = r.section;
            }
            r.relocs.push_back(push);
            if (!wide_is_zero(r.value)) {
                RelocEntry c;
                c.type = wide_is_neg(r.value) ? kRelopPushS : kRelopPushU;
                c.symndx = wide_low32(r.value);
                r.relocs.push_back(c);
                RelocEntry add;
                add.type = kRelopAdd;
                r.relocs.push_back(add);
            }
        }
        // partial_bits is the field's start within the word, so it must be read before pack_bits
        // adds the field.
        add_relocation(ctx, r, 16, width, width > 16 ? 0 : s.partial_bits);
    }
    if (width <= 16) {
        pack_bits(ctx, low, width);
        return;
    }
    // Words go low first and, past 32 bits, repeat the sign: -2 in 48 bits gives 0xFFFE, 0xFFFF,
    // 0xFFFF.
    for (int piece = 0; piece < width / 16; ++piece) {
        std::uint32_t w = piece == 0 ? low & 0xFFFF : piece == 1 ? low >> 16
                          : (v.sign ? 0xFFFF : 0);
        emit_word(ctx, w);
    }
}

void h_space(AsmContext& ctx, int code) {
    next_token(ctx);
    ExprValue v;
    bool ok = evaluate_expression(ctx, v, false, kModeInt);
    std::int64_t bits = 0;
    SectionRecord& s = ctx.cur();
    // The 15ull makes the rounding 64-bit; in 32 bits a count near the limit would wrap to a small
    // one and pass the test.
    if (ok && v.absolute() && !v.floating() && v.known && !v.sign &&
        location_fits(s, (v.v32 + 15ull) / 16)) {
        bits = v.v32;
    } else {
        ctx.report(msg::InvalidExpression);
        ok = false;
    }
    // Sizes are recorded in pass 1 and replayed in pass 2.
    bits = replay_value(ctx, bits);
    if (code == D_SPACE) define_label(ctx);
    // The zero bits fill a partly filled word first (a field of 2 bits and
    // a space of 14 take one word), and that word is completed even for a
    // count of 0; then whole words follow.
    bool reserved = s.partial_bits > 0;
    if (s.partial_bits > 0 && bits > 0) {
        // With 2 bits used, a count of 30 puts 14 bits in this word and leaves 16 for one whole
        // word.
        int take = static_cast<int>(std::min<std::int64_t>(bits, 16 - s.partial_bits));
        pack_bits(ctx, 0, take);
        bits -= take;
    }
    complete_partial(ctx);
    std::uint64_t words = (static_cast<std::uint64_t>(bits) + 15) / 16;
    for (std::uint64_t i = 0; i < words; ++i) emit_word(ctx, 0);
    // D_BES labels the last reserved word, not the first. From s.lc 100, 40 bits take words 100 to
    // 102, so the label gets 102 and s.lc goes back to 103. If nothing was reserved, the label
    // gets s.lc itself.
    if (code == D_BES && !ctx.label.empty() && !ctx.label_consumed) {
        std::uint32_t keep = s.lc;
        if (words || reserved) s.lc -= 1;
        define_label(ctx);
        s.lc = keep;
    }
}

void h_mmregs(AsmContext& ctx, int) {
    next_token(ctx);
    for (const MmReg& r : mmregs_for(ctx.ver.code))
        enter_predefined(ctx, std::string(r.name), r.value, 2);
}

}  // namespace kvasm
