// The relocation core: bit fields in both container orders, the plain
// types with their range checks, the expression stack, and the helpers of
// section placement.
#include <gtest/gtest.h>

#include <vector>

#include "link/reloc.hpp"
#include "link/sections.hpp"
#include "link/tags.hpp"
#include "link/templates.hpp"

namespace {

using namespace kv::link;
using kv::Int128;

// Each case reads the field, writes a new one and compares the whole container afterwards, so a
// write that disturbs neighbouring bits fails as surely as one that stores a wrong value.
TEST(Field, ReadAndWriteBothOrders) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        // The three numbers are width, bit offset and container size in bits. The offset counts
        // from the low end of the assembled number: bytes 80 FF 7F 00, low first, make 0x007FFF80,
        // and shifting right by 7 gives 0xFFFF.
        FieldSpec f;
        bool high_first;
        std::uint64_t value;      // read
        std::uint64_t write;      // then written
        std::vector<std::uint8_t> after;
    };
    const Case cases[] = {
        {{0x34, 0x12}, {16, 0, 16}, false, 0x1234, 0xBEEF, {0xEF, 0xBE}},
        {{0x12, 0x34}, {16, 0, 16}, true, 0x1234, 0xBEEF, {0xBE, 0xEF}},
        // 7 bits at offset 0 keep bit 7 and the high byte.
        {{0xFF, 0xAB}, {7, 0, 16}, false, 0x7F, 0x05, {0x85, 0xAB}},
        // 16 bits at offset 7 of a 32-bit container.
        {{0x80, 0xFF, 0x7F, 0x00}, {16, 7, 32}, false, 0xFFFF, 0x0000, {0x00, 0x00, 0x00, 0x00}},
        {{0x00, 0x7F, 0xFF, 0x80}, {16, 7, 32}, true, 0xFFFF, 0x1, {0x00, 0x00, 0x00, 0x80}},
        // A one-bit field at bit 22 of 64.
        {{0, 0, 0x40, 0, 0, 0, 0, 0}, {1, 22, 64}, false, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b = c.bytes;
        EXPECT_EQ(read_field(b, c.f, c.high_first), c.value);
        write_field(b, c.f, c.high_first, c.write);
        EXPECT_EQ(b, c.after);
    }
}

TEST(PlainTypes, FieldsAndRanges) {
    struct Case {
        std::uint16_t type;
        std::uint16_t word;
        std::int32_t amount;
        // The second word of the relocation, passed by reference. Types 40 and 41 update it:
        // 0x1234 + 0x80 = 0x12B4, whose low 7 bits are 0x34 and whose remaining bits are 0x25.
        std::uint16_t extra;
        std::uint16_t result;
        std::uint16_t extra_after;
        bool in_range;
    };
    const Case cases[] = {
        {16, 0xFFF0, 0x20, 0, 0x0010, 0, true},           // modulo 2^16
        {15, 0xAAF0, 0x20, 0, 0xAA10, 0, true},           // -16 + 32 = 16
        {15, 0x00F0, 0x200, 0, 0x00F0, 0, false},         // out of range, low 8 bits kept
        {15, 0x007F, 0x80, 0, 0x00FF, 0, true},           // 255 is the top
        {15, 0x0080, -0x80, 0, 0x0000, 0, true},          // -256 is the bottom
        {15, 0x0080, -0x81, 0, 0x00FF, 0, false},
        {40, 0xAB80, 0x80, 0x1234, 0xABB4, 0x12B4, true},  // bit 7 kept
        {41, 0xFE00, 0x80, 0x1234, 0xFE25, 0x12B4, true},  // page 0x25 in bits 0-8
        {42, 0xE001, 0x2000, 0, 0xE001, 0, true},         // 13 bits wrap
        {42, 0xFFFF, 1, 0, 0xE000, 0, true},
        {5, 0x0000, 1, 0, 0x0001, 0, true},               // 24-bit field
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b{static_cast<std::uint8_t>(c.word), static_cast<std::uint8_t>(c.word >> 8), 0, 0};
        std::uint16_t extra = c.extra;
        // The span has to match the type's own container, since the buffer is four bytes long
        // while the type may cover only one or two of them.
        std::span<std::uint8_t> container(b.data(), plain_field(c.type).container / 8);
        EXPECT_EQ(apply_plain(c.type, container, false, c.amount, extra), c.in_range) << c.type;
        // Only the low word is compared, which is enough for the 24-bit case because its sum does
        // not carry past bit 15.
        EXPECT_EQ(b[0] | b[1] << 8, c.result) << c.type;
        EXPECT_EQ(extra, c.extra_after) << c.type;
    }
    // A width of zero is how plain_field reports a type it has no field for; the writer turns that
    // into an error message.
    EXPECT_EQ(plain_field(7).width, 0u);
    EXPECT_EQ(plain_field(0).width, 0u);
    EXPECT_EQ(plain_field(82).width, 21u);
}

Int128 from(std::int32_t v) {
    Int128 r;
    kv::int128_from_i32(v, r);
    return r;
}

// Programs are in postfix order with all operands pushed first, so operators work from the top
// down: 2, 3, 4 becomes 2, 12 and then 14. The cases with -7 pin division that truncates toward
// zero, giving -3 with remainder -1.
TEST(RelocStack, Programs) {
    struct Case {
        std::vector<std::int32_t> pushes;
        std::vector<std::uint16_t> ops;
        std::int32_t result;
    };
    const Case cases[] = {
        {{0xFC, 3}, {0x4000}, 0xFF},
        {{10, 3}, {0x4001}, 7},
        {{5}, {0x4002}, -5},
        {{6, 7}, {0x4003}, 42},
        {{-7, 2}, {0x4004}, -3},
        {{-7, 2}, {0x4005}, -1},
        {{-8, 1}, {0x4006}, -4},
        {{-8, 1}, {0x4007}, -4},
        {{1, 4}, {0x4008}, 16},
        {{0xF0, 0x3C}, {0x4009}, 0x30},
        {{0xF0, 0x0F}, {0x400A}, 0xFF},
        {{0xFF, 0x0F}, {0x400B}, 0xF0},
        {{0}, {0x400C}, -1},
        {{0x1234, 7}, {0x4006}, 0x24},
        {{2, 3, 4}, {0x4003, 0x4000}, 14},  // 2 + 3 * 4
    };
    for (const Case& c : cases) {
        RelocStack s;
        for (std::int32_t v : c.pushes) s.push(from(v));
        for (std::uint16_t op : c.ops) EXPECT_EQ(s.apply(op), RelocStack::Status::Ok);
        Int128 out;
        // Asserted rather than expected, because the comparison below means nothing if no value
        // came out.
        ASSERT_EQ(s.pop_for_store(out), RelocStack::Status::Ok);
        EXPECT_EQ(out, from(c.result));
    }
    RelocStack s;
    EXPECT_EQ(s.apply(0x4002), RelocStack::Status::NoValue);
    s.push(from(1));
    // A failed operator must leave its operand in place. The value 1 is still there when 2 is
    // pushed, and that is why the store below finds one value too many.
    EXPECT_EQ(s.apply(0x4000), RelocStack::Status::LackValues);
    EXPECT_EQ(s.apply(0x400D), RelocStack::Status::BadOperator);
    s.push(from(2));
    Int128 out;
    EXPECT_EQ(s.pop_for_store(out), RelocStack::Status::NotEmpty);
    // The store that reports leftovers also clears them.
    EXPECT_TRUE(s.empty());
}

// A value fits when it can be read as either a signed or an unsigned number of that width. For 8
// bits this admits -128 and 255 alike, but not 0x100.
TEST(RelocStack, StoreWidth) {
    EXPECT_TRUE(store_fits(from(0xFF), 8));
    EXPECT_TRUE(store_fits(from(-1), 8));
    EXPECT_TRUE(store_fits(from(-128), 8));
    EXPECT_FALSE(store_fits(from(0x1FF), 8));
    EXPECT_FALSE(store_fits(from(0x100), 8));
}

// Alignments 0 and 1 ask for nothing. A block of one word ending exactly on the boundary, or one
// that starts on it, needs no padding, and a block size of zero turns blocking off.
TEST(Placement, Padding) {
    EXPECT_EQ(pad_to_align(0, 5), 0u);
    EXPECT_EQ(pad_to_align(1, 5), 0u);
    EXPECT_EQ(pad_to_align(64, 0x10), 0x30u);
    EXPECT_EQ(pad_to_align(4, 8), 0u);
    // 100 words from 60 cross a 128-word boundary: moved to 128.
    EXPECT_EQ(block_pad(128, 100, 60), 68u);
    EXPECT_EQ(block_pad(128, 1, 127), 0u);
    EXPECT_EQ(block_pad(128, 100, 0x200), 0u);
    EXPECT_EQ(block_pad(0, 100, 60), 0u);
}

// The first argument is the pattern. Without a colon it also takes in subsections; with one it
// must match in full. A mere prefix such as ".tex" does not count.
TEST(Placement, SectionNames) {
    EXPECT_TRUE(section_name_matches(".text", ".text:sub"));
    EXPECT_TRUE(section_name_matches(".text", ".text"));
    EXPECT_FALSE(section_name_matches(".text:sub", ".text"));
    EXPECT_TRUE(section_name_matches(".text:sub", ".text:sub"));
    EXPECT_FALSE(section_name_matches(".tex", ".text:sub"));
    EXPECT_EQ(strip_subsection(".text:sub:x"), ".text");
    EXPECT_EQ(strip_subsection(".data"), ".data");
}

// The expected values spell out the recurrences: multiply by 10 modulo 53 for tags, by 73 modulo
// 127 for instantiations.
TEST(Hashes, TagAndInstantiationChains) {
    EXPECT_EQ(tag_hash(""), 0u);
    EXPECT_EQ(tag_hash("a"), 97u % 53);
    EXPECT_EQ(tag_hash("ab"), (97u * 10 + 98) % 53);
    EXPECT_EQ(instantiation_hash("ab"), (97u * 73 + 98) % 127);
    // Longer than 5: first, last and the three middle characters.
    std::uint32_t h = (((std::uint32_t{'a'} * 73 + 'g') * 73 + 'c') * 73 + 'd') * 73 + 'e';
    // The characters enter in the order a, g, c, d, e. The sum passes 2^31, so the unsigned first
    // term is what keeps the arithmetic from overflowing a signed int.
    EXPECT_EQ(instantiation_hash("abcdefg"), h % 127);
}

}  // namespace
