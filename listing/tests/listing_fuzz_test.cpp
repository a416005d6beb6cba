// Seeded mutation runs over the listers' readers: a linked file with a
// ".xref" section in every version and byte order, changed at random, is
// refused or listed, never a crash or a read outside its bytes; the same for
// the ".xref" records alone and for generated assembly fed to the
// interlister.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "asm/coff/coff.hpp"
#include "listing/coff_input.hpp"
#include "listing/fixlist/abs_files.hpp"
#include "listing/symmap/report.hpp"
#include "listing/symmap/xref_store.hpp"
#include "listing/weave/weaver.hpp"
#include "tests/support/mutate.hpp"

namespace {

using namespace kv::coff;
using Bytes = std::vector<std::uint8_t>;

// High byte first, the order in which read_xref_section reads, whatever byte order the object
// around the section has. Bits above the low 16 are dropped.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void put_text(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

// Records of two files: a global with three references, a text value, and
// a local of the second file.
Bytes xref_records() {
    // The records come to 124 bytes: the first file record takes 15, _global_symbol ends at 57 and
    // is padded to 60, _f ends at 84, the second file record at 94, and _local at 122, padded to
    // 124.
    Bytes b;
    put16(b, 0xFFFF);
    put_text(b, "src/main.asm");
    auto sym = [&](const std::string& name, std::uint8_t syk, const std::string& text, int refs) {
        put16(b, static_cast<std::uint32_t>(refs));
        b.push_back(syk);
        b.push_back(1);
        // An empty text stands for a numeric value, here 0x20 written as two 16-bit halves.
        b.push_back(text.empty() ? 0 : 1);
        if (text.empty()) {
            put16(b, 0);
            put16(b, 0x20);
        } else {
            put_text(b, text);
        }
        put_text(b, name);
        for (int i = 0; i < refs; ++i) {
            b.push_back('A');
            put16(b, 0);
            put16(b, static_cast<std::uint32_t>(3 + i));
            // The first reference is the definition and the others carry the marker, so both paths
            // of the report's reference columns are used.
            b.push_back(i == 0 ? 2 : 1);
        }
        while (b.size() % 4 != 0) b.push_back(0);
    };
    sym("_global_symbol", 6, "", 3);
    sym("_f", 6, "1.50e+00", 1);
    put16(b, 0xFFFF);
    put_text(b, "lib.asm");
    sym("_local", 2, "", 2);
    return b;
}

// Builds a whole linked file in memory. Its symbol table names the same files and symbols as
// xref_records, so that values can be matched, and adds a third file without symbols.
Bytes sample(CoffVersion version, ByteOrder order) {
    CoffObject obj;
    obj.version = version;
    obj.order = order;
    obj.optional = CoffOptionalHeader{};
    CoffSection text;
    set_section_name(obj, text, ".text");
    // The size counts 16-bit units, 4 for the 8 bytes of data below. The .xref section follows the
    // same rule: its 124 bytes give 62.
    text.header.s_size = 4;
    text.data.assign(8, 0);
    obj.sections.push_back(text);
    CoffSection xref;
    set_section_name(obj, xref, ".xref");
    xref.data = xref_records();
    xref.header.s_size = static_cast<std::uint32_t>(xref.data.size() / 2);
    obj.sections.push_back(xref);
    auto add = [&](const std::string& name, std::uint8_t sclass, std::int16_t scnum, std::uint32_t value,
                   std::uint16_t type = 0) {
        CoffSymbolEntry e;
        set_symbol_name(obj, e, name);
        e.sym.n_sclass = sclass;
        e.sym.n_scnum = scnum;
        e.sym.n_value = value;
        e.sym.n_type = type;
        obj.symbols.push_back(e);
        // The pointer is good until the next symbol is added, as push_back may move the vector;
        // file uses it at once.
        return &obj.symbols.back();
    };
    auto file = [&](const std::string& name) {
        // COFF2 carries the file name as the symbol's own name, while the other versions use
        // ".file" with the name in an auxiliary entry.
        if (version == CoffVersion::COFF2) {
            add(name, C_FILE, N_DEBUG, 0);
        } else {
            CoffSymbolEntry* e = add(".file", C_FILE, N_DEBUG, 0);
            CoffAuxEntry a;
            a.set_file_name(name);
            e->aux.push_back(a);
        }
    };
    file("src/main.asm");
    add(".text", C_STAT, 1, 0x800);
    // Differs from the 0x20 in the .xref record, so a test can tell whether the link value was
    // taken from the table.
    add("_global_symbol", C_EXT, 1, 0x8010, 4);
    file("lib.asm");
    add("_local", C_STAT, 1, 0x8020, 4);
    file("defs.h");
    layout_object(obj);
    Bytes out;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
    EXPECT_TRUE(write_object(obj, out, error)) << error;
    return out;
}

// Takes its bytes by value, so the caller's base stays intact for the next round. The generator is
// shared by reference, so successive calls differ.
Bytes mutate(Bytes b, std::mt19937& rng) {
    static const kv::testing::MutationSet kSet{
        {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x0000FFFFu, 0x00000100u, 0x00000004u, 0, 0xFFFFFFFEu},
        kv::testing::FieldOrder::Either,
        {},
        {}};
    return kv::testing::mutate(std::move(b), rng, kSet);
}

// What the two listers do with a file, in process.
void list(const Bytes& bytes) {
    CoffObject obj;
    if (kv::listing::load_coff(bytes, obj, true) == kv::listing::CoffFault::None) {
        // A mutation may rename or repeat sections, so each .xref section found is read into a
        // store of its own.
        for (const CoffSection& s : obj.sections) {
            if (s.name != ".xref") continue;
            kv::symmap::SymbolStore store;
            if (kv::symmap::read_xref_section(s.data, store, nullptr)) {
                kv::symmap::apply_symbol_table(obj, store, nullptr);
                kv::symmap::ReportSettings settings;
                // Low enough to force a page break: the unmutated records leave the count at 11
                // after _f and 19 after _global_symbol, and _local, with an estimate of 8, then
                // exceeds 20.
                settings.lines_per_page = 20;
                // Even an empty store gives a page heading and a closing rule, so an empty string
                // would mean a failure.
                EXPECT_FALSE(kv::symmap::make_report(store, settings).empty());
            }
        }
    }
    if (kv::listing::load_coff(bytes, obj, false) == kv::listing::CoffFault::None) {
        const kv::fixlist::LinkedProgram p = kv::fixlist::collect(obj);
        const kv::fixlist::Extensions ext;
        for (const auto& r : p.sources) {
            EXPECT_FALSE(kv::fixlist::abs_text(p, r, kv::fixlist::classify(r.name, ext), ext).empty());
        }
    }
}

// Shows that the unchanged sample is accepted in all six combinations. Without this the mutation
// runs could pass by having their inputs refused from the start.
TEST(ListingFuzz, SampleFilesListInEveryVersionAndOrder) {
    for (CoffVersion v : {CoffVersion::COFF0, CoffVersion::COFF1, CoffVersion::COFF2}) {
        for (ByteOrder o : {ByteOrder::Little, ByteOrder::Big}) {
            const Bytes b = sample(v, o);
            CoffObject obj;
            ASSERT_EQ(kv::listing::load_coff(b, obj, true), kv::listing::CoffFault::None);
            kv::symmap::SymbolStore store;
            // Section 1 is .xref, the second one that sample adds.
            ASSERT_TRUE(kv::symmap::read_xref_section(obj.sections.at(1).data, store, nullptr));
            kv::symmap::apply_symbol_table(obj, store, nullptr);
            EXPECT_EQ(store.find("_global_symbol")->occurrences.at(0).link_value, 0x8010u);
            // A local is matched by file as well, so this also shows that the file symbol
            // "lib.asm" and the file record agree in each version.
            EXPECT_EQ(store.find("_local")->occurrences.at(0).link_value, 0x8020u);
            const kv::fixlist::LinkedProgram p = kv::fixlist::collect(obj);
            // defs.h has no symbols and is still expected as a source of its own.
            ASSERT_EQ(p.sources.size(), 3u);
            EXPECT_EQ(p.sources[0].name, "src/main.asm");
            EXPECT_EQ(p.sources[2].name, "defs.h");
        }
    }
}

TEST(ListingFuzz, MutatedFilesAreRefusedOrListed) {
    // A fixed seed makes the generator give the same numbers on each run, so a failure can be
    // repeated.
    std::mt19937 rng(2511);
    for (CoffVersion v : {CoffVersion::COFF0, CoffVersion::COFF1, CoffVersion::COFF2}) {
        for (ByteOrder o : {ByteOrder::Little, ByteOrder::Big}) {
            const Bytes base = sample(v, o);
            // Six samples of 1500 mutations each make 9000 files.
            for (int i = 0; i < 1500; ++i) list(mutate(base, rng));
        }
    }
}

// Feeds the records straight to the reader, so no mutation is spent on headers that load_coff
// would refuse. No symbol table is applied, and link values stay as assembled.
TEST(ListingFuzz, MutatedXrefRecordsAreRefusedOrRead) {
    std::mt19937 rng(77);
    const Bytes base = xref_records();
    for (int i = 0; i < 5000; ++i) {
        const Bytes b = mutate(base, rng);
        kv::symmap::SymbolStore store;
        if (kv::symmap::read_xref_section(b, store, nullptr)) {
            kv::symmap::ReportSettings settings;
            kv::symmap::make_report(store, settings);
        }
    }
}

TEST(ListingFuzz, RandomAssemblyEndsOnEveryInput) {
    // Directives with numbers of every size, in any order, over a short C
    // source: the interlister always reaches the end of its input.
    static const char* const kLines[] = {
        "\t.file\t\"a.c\"\n", "\t.file\t\"b.c\"\n", "\t.file\t\"a.c\n", "\t.func\t1\n", "\t.func\t4000000000\n",
        "\t.func\t-5\n", "\t.line\t1\n", "\t.line\t3\n", "\t.line\t-2000000000\n", "\t.endfunc\t2,0,0\n",
        "\t.endfunc\t99999999999\n",
        "\t.func\t99999999999999999999999\n", "\t.line\t9223372036854775807\n", "\t.line\t-9223372036854775808\n", "\t.sym\t_x,_x,4,2,0\n", "\t.sym\t\n", "code\r\n", "\n", "\t.eos", "x"};
    // Has a comment across two lines, a line of 500 characters and a last line without a newline.
    const std::string source = "int a;\n/* c\n */\n{\n" + std::string(500, 'y') + "\nlast";
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> lines;
        const int n = static_cast<int>(rng() % 40);
        // Zero to 39 lines are drawn independently, so directives repeat, come out of order or
        // lack their partners.
        for (int i = 0; i < n; ++i) lines.push_back(kLines[rng() % std::size(kLines)]);
        kv::weave::Options options;
        options.drop_useless = rng() % 2 != 0;
        options.remove_debug = rng() % 2 != 0;
        options.quiet = true;
        std::string out;
        // Each call gives a new stream placed at the start of the same text, so opening a file
        // again begins from its first line.
        auto open = [&](const std::string& name) -> std::FILE* {
            if (name != "a.c" && name != "b.c") return nullptr;
            std::FILE* f = std::tmpfile();
            std::fputs(source.c_str(), f);
            std::rewind(f);
            return f;
        };
        kv::weave::Weaver w(options, lines, open, [&](std::string_view t) { out += t; }, nullptr);
        // The output is collected but not compared: the test passes when run returns, or throws
        // the one error allowed below.
        try {
            w.run();
        } catch (const kv::weave::WeaveError& e) {
            // Only a function before any ".file" has no source to open.
            EXPECT_EQ(e.text, "\n>> Cannot open C file : , Aborting\n");
        }
    }
}

}  // namespace
