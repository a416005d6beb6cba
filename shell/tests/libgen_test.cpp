/*
 * Tests the library builder's option parser, its output naming and its scan of source archives.
 * Option cases go through parse(), which collects the settings and the message text of one run.
 * Archive cases build their bytes in memory with archive_of() and hand them to scan_members(),
 * whole, with single header fields overwritten, or mutated at random from a fixed seed. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <random>

#include "archive/archive.hpp"
#include "shell/kvlibgen/builder.hpp"
#include "shell/kvlibgen/options.hpp"
#include "tests/support/mutate.hpp"

namespace {

using namespace kv::libgen;

struct Parsed {
    LibgenSettings settings;
    std::string messages;
};

// Puts a program name in slot 0, as a real command line has; it is not taken for an input, since
// SwitchesAndOutputs counts just its two archives. The vector is a copy, so the caller's list
// stays unchanged, and it is complete before the cursor is made.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "kvlibgen");
    Parsed p;
    kv::ArgCursor cursor(args);
    parse_libgen_options(cursor, p.settings, p.messages);
    return p;
}

using Strings = std::vector<std::string>;

// One option can bring others with it: -o3 is followed by -ol0 and -op0, and a first -x without -o
// adds -o2 once, while -x after -o adds nothing. In a group of letters an unknown one is reported
// and the rest still count: -pk?q passes on -pk and -p? and complains about q.
TEST(LibgenOptions, WhatTheShellReceives) {
    struct Case {
        Strings args;
        Strings options;  // behind "-q" and "-I."
        std::string messages;
    } cases[] = {
        {{"-o2", "-v4xx"}, {"-o2", "-v4xx"}, ""},
        {{"-o3", "-x", "--q", "-pw2", "-ms", "-ap", "-ea", ".s"},
         {"-o3", "-ol0", "-op0", "-x", "-q", "-pw2", "-ms", "-ap", "-ea", ".s"}, ""},
        {{"-x"}, {"-x", "-o2"}, ""},
        {{"-o", "-x"}, {"-O2", "-x"}, ""},
        {{"-x", "-x"}, {"-x", "-o2", "-x"}, ""},
        {{"-x12", "-x3"}, {"-ox2"}, ">> Invalid option -x3 (ignored)\n"},
        {{"-gO"}, {"-g", "-O2"}, ""},
        {{"-o0e1mxz"}, {"-o0", "-oe", "-o1", "-ox", "-ox"}, ">> Invalid option -oz (ignored)\n"},
        {{"-pk?q", "-pw", "-pw1", "-pw7"}, {"-pk", "-p?", "-pw0", "-pw1"},
         ">> Invalid option -pq (ignored)\n>> invalid option -pw7\n"},
        {{"-tfpq", "-mablnsxq", "-apsq"},
         {"-tf", "-tp", "-ma", "-mb", "-ml", "-mn", "-ms", "-mx", "-ap", "-as"},
         ">> Invalid option -tq (ignored)\n>> Invalid option -mq (ignored)\n>> Invalid option -aq (ignored)\n"},
        {{"-rAR7", "-V70x"}, {"-rAR7", "-V70x"}, ""},
        {{"-eoo24", "-e", "-ez", "-ea"}, {"-eo", "o24"},
         ">> missing parameter for -e (ignored)\n>> invalid option -ez (ignored)\n"
         ">> missing parameter for -e (ignored)\n"},
        {{"-jg", "--vz"}, {"-g"}, ">> Invalid option -j (ignored)\n>> Invalid option --z (ignored)\n"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        Strings expected{"-q", "-I."};
        expected.insert(expected.end(), c.options.begin(), c.options.end());
        // The label is the first argument only, and two cases start with -x, so compare the
        // printed lists to tell them apart.
        EXPECT_EQ(p.settings.shell_options, expected) << c.args[0];
        EXPECT_EQ(p.messages, c.messages) << c.args[0];
    }
}

// The dot is added only where it is missing: o24 becomes .o24, .s stays. The shell still gets the
// extension as typed, as the -eoo24 case above shows.
TEST(LibgenOptions, ExtensionsGetADotForTheBuilder) {
    Parsed p = parse({"-eo", "o24", "-ea.s"});
    EXPECT_EQ(p.settings.obj_ext, ".o24");
    EXPECT_EQ(p.settings.asm_ext, ".s");
}

TEST(LibgenOptions, SwitchesAndOutputs) {
    // The first -l comes before any input and is refused. The next one names the output of a.src,
    // so -lother is one too many and x stays. The last -l has no value left, and b.src keeps no
    // output name.
    Parsed p = parse({"-lfoo", "a.src", "-l", "x", "-lother", "b.src", "--vchuk", "-l"});
    EXPECT_EQ(p.messages, ">> Must specify input before -l (ignored)\n"
                          ">> Multiple outputs specified (ignored)\n"
                          ">> Missing parameter for -l (ignored)\n");
    ASSERT_EQ(p.settings.archives.size(), 2u);
    EXPECT_EQ(p.settings.archives[0].output, "x");
    EXPECT_FALSE(p.settings.archives[1].output);
    EXPECT_TRUE(p.settings.verbose);
    EXPECT_TRUE(p.settings.keep_sources && p.settings.keep_headers);
    // Both flags have to be false for this to pass, just as both have to be true in the line
    // above.
    EXPECT_FALSE(p.settings.extract_headers || p.settings.check_overwrite);

    Parsed q = parse({"--vq"});
    EXPECT_TRUE(q.settings.quiet);
    // The q that follows v in the same group switches verbose off again.
    EXPECT_FALSE(q.settings.verbose);
    // The dot in the directory does not count as an extension. An archive's .src gives way to
    // .lib, while a name given with -l gets .lib only when it has no extension.
    EXPECT_EQ(output_name({"dir.v/rts.src", std::nullopt}), "dir.v/rts.lib");
    EXPECT_EQ(output_name({"rts", std::nullopt}), "rts.lib");
    EXPECT_EQ(output_name({"a.src", "out"}), "out.lib");
    EXPECT_EQ(output_name({"a.src", "out.a"}), "out.a");
    EXPECT_EQ(output_name({"RTS.SRC", std::nullopt}), "RTS.lib");
}

// The fixed -q and -I. take up room in the list: with -v0 to -v46 that makes 49 entries, and -v47
// is refused. Of the inputs, a0 to a31 fit and a32 is refused.
TEST(LibgenOptions, Limits) {
    Strings args;
    for (int i = 0; i < 48; ++i) args.push_back("-v" + std::to_string(i));
    for (int i = 0; i < 33; ++i) args.push_back("a" + std::to_string(i));
    Parsed p = parse(args);
    EXPECT_EQ(p.settings.shell_options.size(), kMaxShellOptions);
    EXPECT_EQ(p.settings.archives.size(), kMaxArchives);
    EXPECT_EQ(p.messages, ">> Too many options, -v47 ignored\n>> too many filenames, a32 ignored\n");
}

// From the first dot a.b.c has the extension .b.c, which is no known kind, so the result is 0. The
// .s extension counts as assembler beside the chosen one, but .a51 only when it is chosen.
TEST(MemberKind, ExtensionFromTheFirstDotComparedExactly) {
    struct Case {
        const char* name;
        const char* asm_ext;
        int kind;
    } cases[] = {
        {"x.c", ".asm", kC},     {"x.h", ".asm", kHeader}, {"x.inc", ".asm", kInclude},
        {"x.asm", ".asm", kAsm}, {"x.s", ".asm", kAsm},    {"x.a51", ".a51", kAsm},
        {"x.a51", ".asm", 0},    {"INIT.C", ".asm", 0},    {"boot.S", ".asm", 0},
        {"a.b.c", ".asm", 0},    {"xc", ".asm", 0},        {"", ".asm", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(member_kind(c.name, c.asm_ext), c.kind) << c.name;
}

// Starts with the magic and appends the members in the order given. The header size is taken from
// the text, so the result is consistent until a test damages it.
std::vector<std::uint8_t> archive_of(const std::vector<std::pair<std::string, std::string>>& members) {
    kv::ar::Bytes bytes(kv::ar::kArchiveMagic.begin(), kv::ar::kArchiveMagic.end());
    for (const auto& [name, text] : members) {
        kv::ar::MemberHeader h;
        h.name = name;
        h.size = static_cast<std::int64_t>(text.size());
        kv::ar::append_member(bytes, h,
                              kv::ar::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    return bytes;
}

TEST(ScanMembers, EntersTheKindsItBuildsWithTheirData) {
    auto bytes = archive_of({{"x.c", "abc"}, {"README", "r"}, {"y.h", "hh"}, {"z.asm", "z"}});
    ScanResult r = scan_members(bytes, ".asm");
    ASSERT_EQ(r.status, ScanStatus::Ok);
    ASSERT_EQ(r.members.size(), 3u);
    EXPECT_EQ(r.members[0].name, "x.c");
    // The offset counts from the start of the archive: 8 bytes of magic and a 60-byte header put
    // the first data at 68.
    EXPECT_EQ(std::string(bytes.begin() + r.members[0].offset, bytes.begin() + r.members[0].offset + 3), "abc");
    // README is of no known kind and leaves no gap in the list.
    EXPECT_EQ(r.members[1].name, "y.h");
    EXPECT_EQ(r.members[2].kind, kAsm);

    bytes.pop_back();  // the last pad byte may be missing
    EXPECT_EQ(scan_members(bytes, ".asm").status, ScanStatus::Ok);
}

TEST(ScanMembers, Faults) {
    auto good = archive_of({{"x.c", "abcd"}});
    // Overwrites bytes in a fresh copy and never lengthens it. The size texts are padded to the
    // field's ten characters so that no old digit stays behind.
    auto with = [&](std::size_t at, std::string text) {
        auto b = good;
        std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // The end mark is the last two bytes of the header, at 58, behind the 8 bytes of magic.
    EXPECT_EQ(scan_members(with(8 + 58, "  "), ".asm").status, ScanStatus::NotArchive);
    EXPECT_EQ(scan_members(with(8 + 48, "-4        "), ".asm").status, ScanStatus::ReadError);
    // Only four data bytes follow, so a size of 5 reaches one byte past the end.
    EXPECT_EQ(scan_members(with(8 + 48, "5         "), ".asm").status, ScanStatus::ReadError);
    EXPECT_EQ(scan_members(with(8 + 48, "          "), ".asm").status, ScanStatus::ReadError);
    EXPECT_EQ(scan_members(with(8 + 48, "9999999999"), ".asm").status, ScanStatus::ReadError);
    auto cut = good;
    // Leaves 30 of the header's 60 bytes.
    cut.resize(8 + 30);
    EXPECT_EQ(scan_members(cut, ".asm").status, ScanStatus::ReadError);

    ScanResult unsafe = scan_members(archive_of({{"sub/x.c", "x"}}), ".asm");
    EXPECT_EQ(unsafe.status, ScanStatus::UnsafeName);
    EXPECT_EQ(unsafe.bad_name, "sub/x.c");
    // Its extension starts at the first '.': not a member the builder takes.
    ScanResult up = scan_members(archive_of({{"../x.c", "x"}}), ".asm");
    EXPECT_EQ(up.status, ScanStatus::Ok);
    EXPECT_TRUE(up.members.empty());
    EXPECT_EQ(scan_members(archive_of({{"a:b.c", "x"}}), ".asm").status, ScanStatus::UnsafeName);

    std::vector<std::pair<std::string, std::string>> many;
    // One member above the limit; taking the last away leaves exactly 250, which is accepted.
    for (int i = 0; i < 251; ++i) many.push_back({"m" + std::to_string(i) + ".c", "x"});
    EXPECT_EQ(scan_members(archive_of(many), ".asm").status, ScanStatus::TooMany);
    many.pop_back();
    EXPECT_EQ(scan_members(archive_of(many), ".asm").members.size(), 250u);
}

}  // namespace

namespace {

// Damaged archives: the scan never reads outside the bytes, and every
// member it enters lies inside them with a plain name.
TEST(ScanMembers, SurvivesMutatedArchives) {
    auto good = archive_of({{"a.c", "int a;\n"}, {"b.h", "h"}, {"c.inc", "inc\n"}, {"d.asm", "nop"}});
    kv::testing::MutationSet set;
    set.texts = {"`\n", "-1        ", "999999    ", "x.c/", "../", "/", "!<arch>\n"};
    // The fixed seed makes each run try the same sequence, so a failure can be repeated.
    std::mt19937 rng(2026);
    for (int i = 0; i < 3000; ++i) {
        auto bytes = kv::testing::mutate(good, rng, set);
        if (bytes.size() < 8) continue;
        ScanResult r = scan_members(bytes, ".asm");
        // The status is left open, since a mutation may do no harm; members entered before a fault
        // are checked too.
        for (const SourceMember& m : r.members) {
            // Equality is allowed: the data may end with the archive's last byte.
            ASSERT_LE(m.offset + m.size, bytes.size());
            ASSERT_EQ(m.name.find_first_of("/\\:"), std::string::npos);
            ASSERT_NE(member_kind(m.name, ".asm"), 0);
        }
    }
}

}  // namespace
