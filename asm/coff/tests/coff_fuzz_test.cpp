// Seeded mutation runs over the whole-object reader in every version and
// byte order: malformed input gives false and an error text, never a crash
// or a read outside the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "asm/coff/coff.hpp"

#include "tests/support/mutate.hpp"

using namespace kv::coff;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Plain byte mutations and large counts or offsets in either byte order.
Bytes mutate(Bytes b, std::mt19937& rng) {
    // The values sit at the edges the reader tests: the extremes of 16-bit and 32-bit fields, 0
    // for an absent part, and 4, the smallest string-table length it accepts.
    static const kv::testing::MutationSet kSet{
        {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x0000FFFFu, 0x00000100u, 0x00000004u, 0, 0xFFFFFFFEu},
        kv::testing::FieldOrder::Either,
        {},
        {}};
    return kv::testing::mutate(std::move(b), rng, kSet);
}

CoffAuxEntry aux_section(std::uint32_t len, std::uint16_t nreloc, std::uint16_t nlinno) {
    CoffAuxEntry a;
    a.set_u32(0, len);
    a.set_u16(4, nreloc);
    a.set_u16(6, nlinno);
    return a;
}

// Two sections (one with data, relocation and line entries), a file symbol,
// section symbols, a function with its auxiliary entry and a long name.
Bytes sample(CoffVersion version, ByteOrder order) {
    CoffObject obj;
    obj.version = version;
    obj.order = order;
    obj.header.f_flags = F_BYTES_LE;
    obj.optional = CoffOptionalHeader{};
    obj.sections.resize(2);
    CoffSection& text = obj.sections[0];
    set_section_name(obj, text, ".text");
    // Counted in 16-bit words, so 3 matches the six data bytes below; write_object refuses any
    // other value.
    text.header.s_size = 3;
    text.header.s_flags = STYP_TEXT;
    text.data = {0x34, 0x12, 0xCD, 0xAB, 0x01, 0x00};
    // The 8 is a table index that includes auxiliary entries. The four symbols before _x have one
    // each and take up 0 to 7. It must be changed whenever symbols are added or removed.
    text.relocs.push_back({1, 8, 0, R_WORD16});  // _x
    // Line number 0 makes the 6 a symbol index, that of a_long_function_name, while the next entry
    // holds an ordinary address.
    text.lines.push_back({6, 0});  // the function
    text.lines.push_back({2, 3});
    CoffSection& bss = obj.sections[1];
    // The long name sends a section name through the string table. Other versions would cut it, so
    // they get one that fits inline.
    set_section_name(obj, bss, version == CoffVersion::COFF2 ? "uninitialized" : ".bss");
    bss.header.s_size = 5;
    bss.header.s_flags = STYP_BSS;

    std::vector<CoffSymbolEntry> syms(5);
    set_symbol_name(obj, syms[0], ".file");
    syms[0].sym.n_scnum = -2;
    syms[0].sym.n_sclass = C_FILE;
    syms[0].aux.emplace_back();
    syms[0].aux.back().set_file_name("main.c");
    set_symbol_name(obj, syms[1], ".text");
    syms[1].sym.n_scnum = 1;
    syms[1].sym.n_sclass = C_STAT;
    syms[1].aux.push_back(aux_section(3, 1, 2));
    // Copying the section's name record makes both refer to the same string, and the equal name is
    // what marks this symbol as a section symbol when its auxiliary form is chosen.
    syms[2].name = bss.name;
    syms[2].sym.n_name = bss.header.s_name;
    syms[2].sym.n_scnum = 2;
    syms[2].sym.n_sclass = C_STAT;
    syms[2].aux.push_back(aux_section(5, 0, 0));
    set_symbol_name(obj, syms[3], "a_long_function_name");
    syms[3].sym.n_scnum = 1;
    syms[3].sym.n_type = 0x20;
    syms[3].sym.n_sclass = C_EXT;
    syms[3].aux.emplace_back();
    syms[3].aux.back().set_u32(4, 3);
    set_symbol_name(obj, syms[4], "_x");
    syms[4].sym.n_scnum = 2;
    syms[4].sym.n_sclass = C_EXT;
    obj.symbols = syms;
    // Has to follow the assignment of the symbols, since it fills in the counts, offsets and
    // indexes that write_object verifies.
    layout_object(obj);
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(write_object(obj, bytes, error)) << error;
    return bytes;
}

// What a successful read promises about the object.
void check_object(const CoffObject& obj, const ReadOptions& options) {
    // With read_sections off, f_nscns keeps the count from the file while the list is empty, so
    // the two are compared only when sections were read.
    if (options.read_sections) {
        ASSERT_EQ(obj.sections.size(), obj.header.f_nscns);
    }
    for (const CoffSection& s : obj.sections) {
        if (s.header.s_scnptr != 0) {
            EXPECT_EQ(s.data.size(), 2 * std::uint64_t{s.header.s_size});
        }
        if (s.header.s_relptr != 0) {
            EXPECT_EQ(s.relocs.size(), s.header.s_nreloc);
        }
        if (s.header.s_lnnoptr != 0) {
            EXPECT_EQ(s.lines.size(), s.header.s_nlnno);
        }
    }
    // Each symbol must start right where the previous one's auxiliary entries end. Together with
    // the final comparison this shows that the walk covered the whole table without gaps.
    std::uint64_t next = 0;
    for (const CoffSymbolEntry& e : obj.symbols) {
        EXPECT_EQ(e.index, next);
        EXPECT_EQ(e.aux.size(), e.sym.n_numaux);
        next = e.index + 1 + e.aux.size();
        ASSERT_TRUE(obj.find_symbol(e.index));
        (void)obj.aux_form(e);
    }
    EXPECT_EQ(next, obj.header.f_nsyms);
}

}  // namespace

TEST(CoffFuzz, MutatedObjectsAreRefusedWithAnError) {
    struct Case {
        CoffVersion version;
        ByteOrder order;
        unsigned seed;
    };
    const Case cases[] = {
        {CoffVersion::COFF2, ByteOrder::Little, 1}, {CoffVersion::COFF2, ByteOrder::Big, 2},
        {CoffVersion::COFF1, ByteOrder::Little, 3}, {CoffVersion::COFF1, ByteOrder::Big, 4},
        {CoffVersion::COFF0, ByteOrder::Little, 5}, {CoffVersion::COFF0, ByteOrder::Big, 6},
    };
    ReadOptions lenient;
    lenient.check_symbol_indexes = false;
    ReadOptions symbols_only;
    symbols_only.read_sections = false;
    // The null entry stands for default options. Taking the mutation number modulo 3 gives each
    // setting 1000 of the 3000 runs.
    const ReadOptions* options[] = {nullptr, &lenient, &symbols_only};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        const Bytes good = sample(c.version, c.order);
        CoffObject obj;
        std::string error;
        // The unmutated sample has to be readable, or the refusals counted below would prove
        // nothing about the mutations.
        ASSERT_TRUE(read_object(good, obj, error)) << error;
        check_object(obj, {});
        std::mt19937 rng(c.seed);
        int refused = 0;
        for (int i = 0; i < 3000; ++i) {
            Bytes bytes = mutate(good, rng);
            // An exact-size copy lets the sanitizer see any read past the end.
            std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
            std::copy(bytes.begin(), bytes.end(), exact.get());
            std::span<const std::uint8_t> view(exact.get(), bytes.size());
            // Binding to a const reference keeps the temporary ReadOptions alive for the rest of
            // the iteration.
            const ReadOptions& opt = options[i % 3] ? *options[i % 3] : ReadOptions{};
            error.clear();
            // The same obj is reused in every round, which also exercises the reset at the start
            // of read_object after a partly completed read.
            if (read_object(view, obj, error, opt)) {
                check_object(obj, opt);
                if (opt.read_sections) {
                    // The writer may refuse a mutated object, so its result is ignored; the call
                    // is there to run it on unusual offsets and counts.
                    Bytes again;
                    std::string werror;
                    (void)write_object(obj, again, werror);
                }
            } else {
                ++refused;
                EXPECT_FALSE(error.empty()) << i;
            }
            // Stops at the first bad mutation. Its number and the traced seed are enough to repeat
            // the case, since the generator is seeded afresh for each one.
            if (HasFailure()) {
                ADD_FAILURE() << "mutation " << i;
                return;
            }
        }
        // Guards against a mutator that hardly changes anything: more than 100 of the 3000 inputs
        // must be refused for each case.
        EXPECT_GT(refused, 100);
    }
}
