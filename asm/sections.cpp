/*
 * Keeps the assembler's sections and places words, packed bit fields and relocation entries in the
 * current one. select_section finds or makes a record and makes it current; the emitting functions
 * then work on that record through ctx.cur(). The location counter advances in every pass, while
 * contents and relocations are stored in pass 2. finish_sections writes out words still partly
 * filled at the end.
 */
#include "asm/sections.hpp"

#include <cstdio>

#include "asm/context.hpp"
#include "asm/expr.hpp"
#include "common/alloc.hpp"

namespace kvasm {

std::uint32_t flags_for_kind(int kind) {
    switch (kind) {
    case kKindText: return kStypText;
    case kKindData: case kKindNamed: case kKindAbsolute: return kStypData;
    case kKindUninit: case 5: return kStypBss;
    case kKindXref: return kStypCopy;
    case 7: return kStypDsect;
    default: return 0;
    }
}

// index_ and current point into list_, so they are reset together with it.
void SectionList::clear() {
    list_.clear();
    index_.clear();
    holes.clear();
    current = nullptr;
}

SectionRecord* SectionList::find(const std::string& name) {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

SectionRecord* SectionList::make(int kind, const std::string& name) {
    if (list_.size() >= kMaxSections) {
        std::printf(">> More than %zu sections, Aborting\n", kMaxSections);
        throw kv::ProgramExit{1};
    }
    // A deque leaves its elements in place when it grows at the end, so the pointers kept in
    // index_ and current stay good.
    SectionRecord& s = list_.emplace_back();
    index_.emplace(name, &s);
    s.kind = kind;
    s.name = name;
    s.number = static_cast<int>(list_.size());
    s.flags = flags_for_kind(kind);
    return &s;
}

bool select_section(AsmContext& ctx, int kind, const std::string& name) {
    if (kind == kKindNamed && name == ".text") kind = kKindText;
    if (kind == kKindNamed && name == ".data") kind = kKindData;
    SectionRecord* s = ctx.sections.find(name);
    bool fresh = false;
    if (s) {
        // A named request may return to an absolute section. On a conflict the section found still
        // becomes current and keeps its old kind.
        bool accept = s->kind == kind || (kind == kKindNamed && s->kind == kKindAbsolute);
        if (!accept) ctx.report(msg::SectionConflict);
        fresh = !s->used;
    } else {
        s = ctx.sections.make(kind, name);
        if (ctx.opt.absolute) {
            for (const NamedValue& nv : ctx.setsects)
                if (nv.name == name) s->start = nv.value;
            s->lc = s->start;
        }
        fresh = true;
    }
    s->used = true;
    ctx.sections.current = s;
    return fresh;
}

void emit_word(AsmContext& ctx, std::uint32_t value) {
    SectionRecord& s = ctx.cur();
    // An uninitialised section just moves its counter. Elsewhere a word is stored low byte first:
    // 0x1234 becomes 34 12.
    if (ctx.pass == 2 && s.kind != kKindUninit) {
        s.data.push_back(static_cast<std::uint8_t>(value & 0xFF));
        s.data.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
    ++s.lc;
}

void complete_partial(AsmContext& ctx) {
    SectionRecord& s = ctx.cur();
    if (s.partial_bits == 0) return;
    std::uint16_t w = s.partial;
    s.partial = 0;
    s.partial_bits = 0;
    emit_word(ctx, w);
}

void pack_bits(AsmContext& ctx, std::uint32_t value, int width) {
    SectionRecord& s = ctx.cur();
    std::uint32_t mask = width >= 16 ? 0xFFFFu : ((1u << width) - 1);
    // Fields fill the word from bit 0 up: 0xA in 4 bits, then 0x3C in 8 bits, give 0x3CA with 12
    // bits used. The cast drops what lies above bit 15, so the caller must make sure that the
    // field fits.
    s.partial = static_cast<std::uint16_t>(s.partial | ((value & mask) << s.partial_bits));
    s.partial_bits += width;
    if (s.partial_bits >= 16) complete_partial(ctx);
}

namespace {

bool signed_type(int t) {
    return (t >= 18 && t <= 23) || t == 32 || t == 40 || t == 44 || (t >= 56 && t <= 71) ||
           (t >= 79 && t <= 82) || t == 93 || t == 98 || t == 99;
}

int container_width(int t, int w) {
    if (t == 22 || t == 23 || (t >= 80 && t <= 82) || t == 84 || t == 85) return 32;
    if (t == 52 || t == 53 || (t >= 56 && t <= 71)) return 64;
    return w < 16 ? 16 : w;
}

}  // namespace

void add_relocation(AsmContext& ctx, const ExprValue& v, std::uint16_t type, int width,
                    int bit_offset) {
    if (ctx.pass != 2) return;
    SectionRecord& s = ctx.cur();
    std::uint32_t at = s.lc;
    if (!v.relocs.empty()) {
        // The expression brings its own entries. Each copy gets this field's address, and the
        // operators that cut and store the result follow.
        for (RelocEntry e : v.relocs) {
            e.vaddr = at;
            s.relocs.push_back(e);
        }
        auto push = [&](std::uint16_t t, std::uint32_t operand) {
            RelocEntry e;
            e.vaddr = at;
            e.type = t;
            e.symndx = operand;
            s.relocs.push_back(e);
        };
        if (type == 40) {
            push(kRelopPushU, 127);
            push(kRelopAnd, 0);
        } else if (type == 41) {
            push(kRelopPushU, 7);
            push(kRelopShr, 0);
            push(kRelopPushU, 511);
            push(kRelopAnd, 0);
        } else if (type == 42) {
            push(kRelopPushU, 8191);
            push(kRelopAnd, 0);
        }
        // Operand bytes in file order: bit offset, width, container width, 0.
        std::uint32_t operand = static_cast<std::uint32_t>(bit_offset & 0xFF) |
                                static_cast<std::uint32_t>(width & 0xFF) << 8 |
                                static_cast<std::uint32_t>(container_width(type, width) & 0xFF) << 16;
        // For the call from emit_value (type 16, width 16, offset 0) the operand is 0x101000.
        push(signed_type(type) ? kRelopStoreS : kRelopStoreU, operand);
        return;
    }
    if (v.kind & kValAbsolute) return;
    if (v.kind & kValFloat) return;
    if (v.section && v.section->kind == kKindAbsolute && v.symbol &&
        (v.symbol->flags & kFlAbsolute))
        return;
    RelocEntry e;
    e.vaddr = at;
    e.extra = type == 16 ? 0 : static_cast<std::uint16_t>(wide_low32(v.value) & 0xFFFF);
    e.type = type;
    if (v.kind & (kValExternal | kValLoadLabel)) {
        e.symbol = v.symbol;
    } else {
        e.section = v.section;
        e.type = static_cast<std::uint16_t>(e.type | kRelocSectionRef);
    }
    s.relocs.push_back(e);
}

void emit_value(AsmContext& ctx, const ExprValue& v) {
    // Must come before emit_word, which moves the location counter that gives the entry its
    // address. The low word goes first: 0x12345678 with width 32 is emitted as 0x5678, then
    // 0x1234.
    add_relocation(ctx, v, 16, 16, 0);
    std::uint32_t low = wide_low32(v.value);
    emit_word(ctx, low & 0xFFFF);
    if (v.width == 32) emit_word(ctx, low >> 16);
}

void finish_sections(AsmContext& ctx) {
    if (ctx.opt.source_debug) add_assembly_function_entries(ctx);
    SectionRecord* keep = ctx.sections.current;
    for (SectionRecord& s : ctx.sections.all()) {
        if (s.kind == kKindUninit) continue;
        // complete_partial works on the current section, so each one is made current in turn and
        // the former one is put back after the loop.
        ctx.sections.current = &s;
        complete_partial(ctx);
    }
    ctx.sections.current = keep;
}

}  // namespace kvasm
