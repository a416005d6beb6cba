// Seeded mutation runs of whole kvemit runs over a valid icode module: every
// run must end with status 0 or 1 and leave no output behind on failure;
// the test build's sanitizers catch what the reader or the generator would
// do wrong with the damaged input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codegen/context.hpp"
#include "codegen/driver.hpp"
#include "parse/icode/block_writer.hpp"
#include "codegen/tests/icode_builder.hpp"
#include "parse/icode/records.hpp"
#include "tests/support/mutate.hpp"

namespace kv::codegen {
namespace {

using namespace icode;
using namespace icode_builder;

// int f(int a, long b) { register int i; int x[3]; a = a; L1: return a; }
// long g(void) { goto L1; L1: return 74565; }  and assembly text.
Bytes module() {
    Bytes b(kHeader.begin(), kHeader.end());
    encode_comment(b, ";\tkvparse -q f.c ");
    encode_file_name(b, "f.c");
    put_symbol(b, "_f", C_EXT, 0x24, 16);
    encode_control(b, {kBF, 1});
    put_symbol(b, "_a", C_REGPARM, T_INT, 16);
    put_symbol(b, "_b", C_REGPARM, T_LONG, 32);
    encode_control(b, {kEA, 1});
    put_symbol(b, "_a", C_AUTO, T_INT, 16);
    put_symbol(b, "_i", C_VREG, T_INT, 16);
    put_symbol(b, "_x", C_AUTO, 0x34, 48);
    encode_control(b, {kEL, 1});
    encode_statement_head(b, {1, 1});
    put_node(b, ASG, T_INT);
    put_node(b, NAME, T_INT, 2, 0);
    put_node(b, NAME, T_INT, 1, 0);
    encode_live_regs(b, {1, 2});
    encode_asm_text(b, {2, 2, "\tNOP"});
    encode_comment(b, "* note");
    encode_label(b, {kLabel, 1});
    encode_statement_head(b, {3, 3});
    put_node(b, RETURN, T_INT);
    put_node(b, NAME, T_INT, 0, 0);
    put_node(b, NAME, T_INT, 2, 0);
    encode_control(b, {kEF, 4});
    put_symbol(b, "_g", C_EXT, 0x25, 32);
    encode_control(b, {kBF, 5});
    encode_control(b, {kEA, 5});
    encode_statement_head(b, {5, 1});
    put_node(b, BRANCH, T_VOID);
    put_node(b, LABELREF, T_VOID, 0, 0, 1);
    encode_label(b, {icode::kCaseLabel, 1});
    encode_statement_head(b, {6, 2});
    put_node(b, RETURN, T_LONG);
    put_node(b, NAME, T_LONG, 0, 1);
    put_node(b, ICON, T_LONG, 0, 0, 74565);
    encode_control(b, {kEF, 7});
    b.push_back(kEndOfStream);
    return b;
}

TEST(Fuzz, TheModuleItselfCompiles) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kvemit_fuzz_" + std::to_string(getpid()));
    fs::create_directories(dir);
    Bytes b = module();
    std::string in = (dir / "m.if").string(), out = (dir / "m.asm").string(), tmp = (dir / "m.tmp").string();
    for (const char* version : {"-v45", "-v4xx", "-v70"}) {
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                  static_cast<std::streamsize>(b.size()));
        int status;
        {
            Quiet q;
            status = run({"kvemit", "-q", "-z", "-l", version, in, out, tmp});
        }
        EXPECT_EQ(status, 0) << version;
        EXPECT_TRUE(fs::exists(out));
        EXPECT_FALSE(fs::exists(tmp));
    }
    fs::remove_all(dir);
}

TEST(Fuzz, MutatedModulesEndCleanly) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kvemit_fuzz_m_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const Bytes base = module();
    kv::testing::MutationSet set;
    set.big = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x8000u, 0xFFFFu, 1000, 65535};
    set.marks = {kBlockFiller, kEndOfStream, kControl, kSymbol, kStatement, kLabel, icode::kCaseLabel,
                 kAttribute, kPragma, kFileName, ICALL, NAME, ICON, RETURN, 200};
    std::mt19937 rng(20261214);
    std::string in = (dir / "m.if").string(), out = (dir / "m.asm").string(), tmp = (dir / "m.tmp").string();
    const char* options[] = {"-q", "-qv70", "-qo", "-q#", "-qr", "-ql"};
    for (int i = 0; i < 400; ++i) {
        Bytes b = kv::testing::mutate(base, rng, set);
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                  static_cast<std::streamsize>(b.size()));
        int status;
        {
            Quiet q;
            status = run({"kvemit", options[i % 6], "-z", in, out, tmp});
        }
        ASSERT_TRUE(status == 0 || status == 1) << "run " << i << " status " << status;
        EXPECT_FALSE(fs::exists(tmp)) << "run " << i;
        if (status != 0) EXPECT_FALSE(fs::exists(out)) << "run " << i;
        fs::remove(out);
        fs::remove(dir / "m.bug");
    }
    fs::remove_all(dir);
}

// Appends one record or node, starting a new block (filler first) when it
// would not fit the current one.
void put_item(Bytes& out, const Bytes& item) {
    std::size_t used = out.size() % kBlockSize;
    if (used + item.size() > kMaxRecordLength) {
        out.push_back(kBlockFiller);
        out.resize((out.size() + kBlockSize - 1) / kBlockSize * kBlockSize, 0);
    }
    out.insert(out.end(), item.begin(), item.end());
}

// int f(int a) with one statement: `count` nodes of `op` down the right
// side, each with a parameter copy a = a on its left, ending in a = a.
Bytes chain_module(std::uint8_t op, int count) {
    Bytes b(kHeader.begin(), kHeader.end());
    auto item = [&](auto&& make) {
        Bytes one;
        make(one);
        put_item(b, one);
    };
    item([](Bytes& o) { encode_file_name(o, "c.c"); });
    item([](Bytes& o) { put_symbol(o, "_f", C_EXT, 0x24, 16); });
    item([](Bytes& o) { encode_control(o, {kBF, 1}); });
    item([](Bytes& o) { put_symbol(o, "_a", C_REGPARM, T_INT, 16); });
    item([](Bytes& o) { encode_control(o, {kEA, 1}); });
    item([](Bytes& o) { put_symbol(o, "_a", C_AUTO, T_INT, 16); });
    item([](Bytes& o) { encode_control(o, {kEL, 1}); });
    item([](Bytes& o) { encode_statement_head(o, {1, 1}); });
    auto copy = [&] {
        item([](Bytes& o) { put_node(o, ASG, T_INT); });
        item([](Bytes& o) { put_node(o, NAME, T_INT, 2, 0); });
        item([](Bytes& o) { put_node(o, NAME, T_INT, 1, 0); });
    };
    for (int i = 0; i < count; ++i) {
        item([&](Bytes& o) { put_node(o, op, T_INT); });
        copy();
    }
    copy();
    item([](Bytes& o) { encode_control(o, {kEF, 2}); });
    b.push_back(kEndOfStream);
    return b;
}

TEST(Fuzz, LongRightChains) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kvemit_chain_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string in = (dir / "c.if").string(), out = (dir / "c.asm").string(), tmp = (dir / "c.tmp").string();
    struct Case {
        std::uint8_t op;
        int count;
        int status;
    };
    // PCOMMA lists of any length are statements one after another; a chain
    // of RETURN nodes nests the handlers (its odd operands are errors) and
    // past their limit is refused rather than followed.
    const Case cases[] = {{PCOMMA, 20000, 0}, {RETURN, 500, 1}, {RETURN, 20000, 1}};
    for (const auto& c : cases) {
        Bytes b = chain_module(c.op, c.count);
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                  static_cast<std::streamsize>(b.size()));
        int status;
        {
            Quiet q;
            status = run({"kvemit", "-q", "-z", "-l", in, out, tmp});
        }
        EXPECT_EQ(status, c.status) << static_cast<int>(c.op) << " x " << c.count;
        EXPECT_EQ(fs::exists(out), c.status == 0);
        fs::remove(out);
    }
    fs::remove_all(dir);
}

// Devices met through names that look like files: an endless input is
// refused on its first block, a full disk ends the run with the output's
// name removed and the device left alone.
TEST(Fuzz, DevicesBehindFileNames) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kvemit_dev_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::error_code ec;
    fs::create_symlink("/dev/zero", dir / "z.if", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here";
    int status;
    {
        Quiet q;
        status = run({"kvemit", "-q", "-z", (dir / "z.if").string(), (dir / "z.asm").string(),
                      (dir / "z.tmp").string()});
    }
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(fs::exists(dir / "z.asm"));
    EXPECT_FALSE(fs::exists(dir / "z.tmp"));

    Bytes b = module();
    std::ofstream((dir / "m.if").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    fs::create_symlink("/dev/full", dir / "full.asm", ec);
    ASSERT_FALSE(ec);
    {
        Quiet q;
        status = run({"kvemit", "-q", "-z", "-l", (dir / "m.if").string(), (dir / "full.asm").string(),
                      (dir / "m.tmp").string()});
    }
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "full.asm")));
    EXPECT_FALSE(fs::exists(dir / "m.tmp"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kv::codegen
