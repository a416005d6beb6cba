// The object's symbol-table entries: the class rules that give debug
// entries their aux entries and cross indexes, line entries of functions,
// the second array, and the "$ASM$" entries of -g.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "asm/context.hpp"
#include "asm/expr.hpp"
#include "asm/object_writer.hpp"

namespace kvasm {
namespace {

struct Fixture {
    AsmContext ctx;
    Fixture() {
        select_section(ctx, kKindText, ".text");
        ctx.pass = 2;
    }
    std::uint32_t add(const char* name, std::uint8_t sclass, std::uint16_t type = 0) {
        ObjEntry e;
        e.name = name;
        e.sclass = sclass;
        e.type = type;
        return append_entry(ctx, e);
    }
    std::uint32_t aux32(std::uint32_t aux_index, int offset) {
        return aux_u32(ctx.obj.aux_at(aux_index), offset);
    }
    std::uint32_t aux16(std::uint32_t aux_index, int offset) {
        const auto& a = ctx.obj.aux_at(aux_index);
        return a[offset] | a[offset + 1] << 8;
    }
};

TEST(ObjectTable, FunctionAndBlocks) {
    Fixture f;
    SectionRecord& text = f.ctx.cur();
    text.lc = 0x10;
    EXPECT_EQ(f.add("fn", 2, 0x24), 0u);  // int function: opens a function
    ASSERT_EQ(text.lines.size(), 1u);
    EXPECT_EQ(text.lines[0].addr, 0u);  // the function's symbol index
    EXPECT_EQ(text.lines[0].line, 0u);
    EXPECT_EQ(f.add(".bf", kClassFcn), 2u);
    text.lc = 0x12;
    EXPECT_EQ(f.add(".bb", kClassBlock), 4u);
    add_line_entry(f.ctx, 0x13, 7, false);
    EXPECT_EQ(f.add(".eb", kClassBlock), 6u);
    text.lc = 0x20;
    f.ctx.obj.endfunc_mask = 0x3;
    f.ctx.obj.endfunc_frame = 5;
    EXPECT_EQ(f.add(".ef", kClassFcn), 8u);
    EXPECT_EQ(f.ctx.obj.main_count, 10u);
    EXPECT_FALSE(f.ctx.messages.pending());

    EXPECT_EQ(f.aux32(1, 4), 0x10u);   // x_fsize: end - start
    EXPECT_EQ(f.aux32(1, 8), 0u);      // line entries before the function
    EXPECT_EQ(f.aux32(1, 12), 10u);    // x_endndx: after .ef and its aux
    EXPECT_EQ(f.aux32(3, 0), 0x3u);    // .bf: saved registers
    EXPECT_EQ(f.aux16(3, 6), 1u);      // line entries of the function
    EXPECT_EQ(f.aux32(3, 8), 5u);      // frame size
    EXPECT_EQ(f.aux32(3, 12), 10u);
    EXPECT_EQ(f.aux32(5, 12), 8u);     // .bb: after .eb and its aux
    EXPECT_EQ(f.ctx.obj.entry_at(4).value, 0x12u);
    EXPECT_EQ(f.ctx.obj.entry_at(4).scnum, 1);
    ASSERT_EQ(f.ctx.obj.function_fixups.size(), 1u);
    EXPECT_EQ(f.ctx.obj.function_fixups[0].aux_index, 1u);
}

TEST(ObjectTable, UnbalancedEntries) {
    struct C {
        const char* first;
        std::uint8_t first_class;
        std::uint16_t code;
    };
    const C cases[] = {
        {".eb", kClassBlock, 0x0801},  // no open block
        {".ef", kClassFcn, 0x0801},    // no open .bf
        {".bf", kClassFcn, 0x000d},    // no function symbol before it
    };
    for (const C& c : cases) {
        Fixture f;
        f.add(c.first, c.first_class);
        EXPECT_TRUE(f.ctx.messages.pending()) << c.first;
        EXPECT_EQ(f.ctx.messages.pending_code(), c.code) << c.first;
        EXPECT_EQ(f.ctx.obj.main_count, 2u) << c.first;  // still appended, with its aux
    }
}

TEST(ObjectTable, TagAndEos) {
    Fixture f;
    ObjEntry tag;
    tag.name = "pt";
    tag.sclass = kClassStrTag;
    tag.type = 8;
    set_aux_u32(tag.aux, 4, 3);  // size of the structure
    EXPECT_EQ(append_entry(f.ctx, tag), 0u);
    EXPECT_EQ(f.ctx.obj.entry_at(0).scnum, -2);
    EXPECT_EQ(f.add("x", 8, 4), 2u);
    EXPECT_EQ(f.add(".eos", kClassEos), 3u);
    const ObjEntry& eos = f.ctx.obj.entry_at(3);
    EXPECT_EQ(eos.scnum, -2);
    EXPECT_EQ(eos.type, 8);
    EXPECT_EQ(f.aux32(4, 0), 0u);  // x_tagndx
    EXPECT_EQ(f.aux32(4, 4), 3u);  // x_size from the tag
    EXPECT_EQ(f.aux32(1, 12), 5u);  // the tag's x_endndx: after .eos and its aux
}

TEST(ObjectTable, SecondArrayAndFileSymbol) {
    Fixture f;
    add_file_symbol(f.ctx, "dir/long_source_name.asm");
    const ObjEntry& file = f.ctx.obj.entry_at(0);
    EXPECT_EQ(file.name, "long_source_name.asm");
    EXPECT_EQ(file.scnum, -2);
    EXPECT_EQ(file.name_offset, 4u);
    SymbolEntry* g = f.ctx.syms.make("g");
    ObjEntry e;
    e.name = "g";
    e.sclass = 2;
    f.ctx.obj.append_second(e, g);
    EXPECT_TRUE(g->flags & kFlEntered);
    ASSERT_EQ(f.ctx.obj.second_symbols.size(), 1u);
    EXPECT_EQ(f.ctx.obj.second_symbols[0].second, 0u);
    EXPECT_EQ(f.ctx.obj.second_count, 1u);
}

TEST(ObjectTable, AssemblySourceFunctions) {
    Fixture f;
    SectionRecord& text = f.ctx.cur();
    text.first_line_addr = 0x40;
    text.lc = 0x0C;
    text.lines = {{0, 0}, {0x40, 2}, {0x44, 5}};
    f.ctx.obj.function_fixups.push_back({&text, 99});
    add_file_symbol(f.ctx, "a.asm");
    add_assembly_function_entries(f.ctx);
    EXPECT_EQ(f.ctx.obj.main_count, 7u);
    const ObjEntry& fn = f.ctx.obj.entry_at(1);
    EXPECT_EQ(fn.name, "$ASM$");
    EXPECT_EQ(fn.type, 0x20);
    EXPECT_EQ(fn.value, 0x40u);
    EXPECT_EQ(f.aux32(2, 4), 0x0Cu);
    EXPECT_EQ(f.aux32(2, 12), 7u);
    EXPECT_EQ(text.lines[0].addr, 1u);  // the first line entry names $ASM$
    EXPECT_EQ(f.ctx.obj.function_fixups[0].aux_index, 2u);
    EXPECT_EQ(f.ctx.obj.entry_at(3).name, ".bf");
    EXPECT_EQ(f.aux16(4, 4), 1u);
    EXPECT_EQ(f.aux16(4, 6), 2u);
    EXPECT_EQ(f.aux32(4, 12), 7u);
    const ObjEntry& ef = f.ctx.obj.entry_at(5);
    EXPECT_EQ(ef.name, ".ef");
    EXPECT_EQ(ef.value, 0x4Cu);
    EXPECT_EQ(f.aux16(6, 4), 5u);  // last source line
    EXPECT_EQ(f.aux32(6, 12), 7u);
}

}  // namespace
}  // namespace kvasm

namespace kvasm {
namespace {

// A field whose value is a relocation program: the program, the mask of
// the field's type, and the store with its operand bytes.
TEST(Relocation, ProgramMaskAndStore) {
    struct C {
        std::uint16_t type;
        int width;
        std::vector<std::pair<std::uint16_t, std::uint32_t>> tail;  // after the program
    };
    const std::uint32_t w9 = 0 | 9 << 8 | 16 << 16;
    const std::uint32_t w7 = 0 | 7 << 8 | 16 << 16;
    const std::uint32_t w13 = 0 | 13 << 8 | 16 << 16;
    const std::uint32_t w16 = 0 | 16 << 8 | 16 << 16;
    const C cases[] = {
        {16, 16, {{kRelopStoreU, w16}}},
        {40, 7, {{kRelopPushU, 127}, {kRelopAnd, 0}, {kRelopStoreS, w7}}},
        {41, 9, {{kRelopPushU, 7}, {kRelopShr, 0}, {kRelopPushU, 511}, {kRelopAnd, 0}, {kRelopStoreU, w9}}},
        {42, 13, {{kRelopPushU, 8191}, {kRelopAnd, 0}, {kRelopStoreU, w13}}},
    };
    for (const C& c : cases) {
        Fixture f;
        f.ctx.cur().lc = 5;
        ExprValue v;
        v.kind = kValExternal;
        RelocEntry push;
        push.type = kRelopPushSym;
        v.relocs.push_back(push);
        add_relocation(f.ctx, v, c.type, c.width, 0);
        const auto& r = f.ctx.cur().relocs;
        ASSERT_EQ(r.size(), 1 + c.tail.size()) << c.type;
        EXPECT_EQ(r[0].type, kRelopPushSym);
        for (std::size_t i = 0; i < c.tail.size(); ++i) {
            EXPECT_EQ(r[i + 1].type, c.tail[i].first) << c.type << " #" << i;
            EXPECT_EQ(r[i + 1].symndx, c.tail[i].second) << c.type << " #" << i;
            EXPECT_EQ(r[i + 1].vaddr, 5u);
        }
    }
}

// Plain entries: the uncut value for partial fields, none for absolute
// values; section-relative values name their section.
TEST(Relocation, PlainEntries) {
    Fixture f;
    SectionRecord* data = f.ctx.sections.find(".text");
    ExprValue v;
    v.kind = kValRelocatable;
    v.section = data;
    v.value = wide_from_u32(0x1234);
    add_relocation(f.ctx, v, 42, 13, 0);
    add_relocation(f.ctx, v, 16, 16, 0);
    ExprValue a;
    add_relocation(f.ctx, a, 16, 16, 0);
    const auto& r = f.ctx.cur().relocs;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].type, 42 | kRelocSectionRef);
    EXPECT_EQ(r[0].extra, 0x1234);
    EXPECT_EQ(r[0].section, data);
    EXPECT_EQ(r[1].extra, 0);
}

}  // namespace
}  // namespace kvasm
