// Whole kvemit runs over icode modules of initialized data, sound and
// damaged: initializers that never end, name symbols that do not exist,
// skip counts past any object, structures that contain themselves,
// operators no initializer has, and seeded mutations of a data module. Every
// run ends with status 0 or 1 and leaves no output behind on failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/context.hpp"
#include "codegen/driver.hpp"
#include "codegen/tests/icode_builder.hpp"
#include "parse/icode/records.hpp"
#include "tests/support/mutate.hpp"

namespace kv::codegen {
namespace {

using namespace icode;
using namespace icode_builder;

// A node whose value comes before its symbol reference.
void put_value(Bytes& b, std::uint8_t op, std::uint16_t type, std::uint32_t value = 0, std::uint16_t level = 0,
               std::uint16_t index = 0) {
    // The parameter order lets calls leave off level and index, which only symbol references need;
    // a constant gives just its type and value.
    Node n;
    n.op = op;
    n.type = type;
    n.value = value;
    n.level = level;
    n.index = index;
    encode_node(b, n);
}

// Closes an initializer with the object's total size in bits and its array dimensions. These count
// even when the symbol was declared with size 0 and dimension 0, as an array of open length is.
void put_endinit(Bytes& b, std::uint32_t bits, std::vector<std::uint32_t> dims = {}) {
    Node n;
    n.op = ENDINIT;
    n.value = bits;
    n.dims = std::move(dims);
    encode_node(b, n);
}

// Gives the header and file name that every module here begins with. The caller appends its
// records and then kEndOfStream.
Bytes start() {
    Bytes b(kHeader.begin(), kHeader.end());
    encode_file_name(b, "d.c");
    return b;
}

// struct T { int a; long b; } s[2] = {{1, 2}, {3}}; int x = 5; int *p = &x + 1;
// char *q = "hi"; const int c[3] = {7};
Bytes data_module() {
    // Symbols are numbered from 0 in the order they are put, and later records refer to them by
    // that number. The 0 passed for .eos and _s is the tag _T, so inserting a symbol earlier
    // shifts every reference.
    Bytes b = start();
    put_symbol(b, "_T", C_STRTAG, T_STRUCT, 48, false, {}, 0);
    put_symbol(b, "_a", C_MOS, T_INT, 16);
    // The last argument is the member's offset in bits: _b follows the 16 bits of _a, and 16 + 32
    // gives the tag's 48.
    put_symbol(b, "_b", C_MOS, T_LONG, 32, false, {}, kNoRef, 16);
    put_symbol(b, ".eos", C_EOS, T_STRUCT, 48, false, {}, 0);
    put_symbol(b, "_s", C_EXT, T_STRUCT | D_ARY << 4, 96, true, {2}, 0);
    put_value(b, ICON, T_INT, 1);
    put_value(b, ICON, T_LONG, 2);
    // The third value fills s[1].a and nothing is given for s[1].b, so the data is 1 + 2 + 1 = 4
    // words, the value expected for IS1.
    put_value(b, ICON, T_INT, 3);
    put_endinit(b, 96, {2});
    put_symbol(b, "_x", C_EXT, T_INT, 16, true);
    put_value(b, ICON, T_INT, 5);
    put_endinit(b, 16);
    put_symbol(b, "_p", C_EXT, T_INT | D_PTR << 4, 16, true);
    // Expressions are written operator first, then operands: PLUS takes the UAND subtree and the
    // ICON, and UAND takes the NAME. Index 5 in that NAME is _x, after _T, _a, _b, .eos and _s.
    put_value(b, PLUS, T_INT | D_PTR << 4);
    put_value(b, UAND, T_INT | D_PTR << 4);
    put_value(b, NAME, T_INT, 0, 0, 5);
    put_value(b, ICON, T_INT, 1);
    put_endinit(b, 16);
    put_symbol(b, "_q", C_EXT, T_CHAR | D_PTR << 4, 16, true);
    Node scon;
    scon.op = SCON;
    scon.type = T_CHAR | D_PTR << 4;
    // The explicit length 3 keeps the terminating zero in the text; built from the literal alone,
    // the string would stop before it and the zero would be lost.
    scon.text = std::string("hi\0", 3);
    encode_node(b, scon);
    put_endinit(b, 16);
    SymbolRecord c;
    c.initialized = true;
    c.name = "_c";
    c.storage_class = C_EXT;
    c.stype = T_INT | D_ARY << 4;
    // The const array is expected under its own label instead of in a count-and-address record.
    // One of its three words has a value, so the other two become 32 bits of .space.
    c.squal = Q_CONST;
    c.size = 48;
    c.dims = {3};
    encode_symbol(b, c);
    put_value(b, ICON, T_INT, 7);
    put_endinit(b, 48, {3});
    b.push_back(kEndOfStream);
    return b;
}

// The status starts at -1, which no test accepts, so a run that never set it cannot pass. An empty
// output stands for a missing file as well as an empty one.
struct Outcome {
    int status = -1;
    std::string output;  // the assembly file, when one is left
    bool temp_left = false;
};

class DataInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests running at the same time out of each
        // other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("kvemit_data_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Outcome run(const Bytes& b, const std::string& options = "-q") {
        std::string in = (dir_ / "m.if").string(), out = (dir_ / "m.asm").string(),
                    tmp = (dir_ / "m.tmp").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before run_codegen reads the file.
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        Outcome r;
        {
            // The block ends the context's life before the files are examined, and a new context
            // for each run keeps state from passing between runs.
            Quiet q;
            EmitContext ctx;
            r.status = run_codegen(ctx, {"kvemit", options, "-z", in, out, tmp});
        }
        std::ifstream f(out);
        if (f) {
            std::stringstream ss;
            ss << f.rdbuf();
            r.output = ss.str();
        }
        r.temp_left = std::filesystem::exists(tmp);
        // Tests call run repeatedly in one directory, so an output left here could be mistaken for
        // that of a later, failing run. Removing a file that does not exist is no error.
        std::filesystem::remove(out);
        std::filesystem::remove(dir_ / "m.bug");
        return r;
    }

    std::filesystem::path dir_;
};

TEST_F(DataInput, TheSoundModuleGivesItsData) {
    Outcome r = run(data_module());
    ASSERT_EQ(r.status, 0);
    for (const char* line : {"\t.word\tIS1,_s\n\t.word\t1\n\t.long\t2\n\t.word\t3\nIS1\t.set\t4\n",
                             "\t.word\t1,_p\n\t.word\t_x+1\n", "\t.word\t1,_q\n\t.word\tSL0\n",
                             "_c:\n\t.word\t7\n\t.space\t32\n", "SL0:\t.byte\t\"hi\",0\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    EXPECT_FALSE(r.temp_left);
}

TEST_F(DataInput, DamagedInitializersEndCleanly) {
    struct Case {
        const char* what;
        Bytes bytes;
        int status;
        // -1 means that the status under -l is the same as the others.
        int status_l = -1;  // under -l, when it differs
    };
    std::vector<Case> cases;
    {
        Bytes b = start();  // the stream ends inside the initializer
        put_symbol(b, "_x", C_EXT, T_INT, 16, true);
        put_value(b, ICON, T_INT, 5);
        b.push_back(kEndOfStream);
        cases.push_back({"no ENDINIT", b, 1});
    }
    {
        Bytes b = start();  // a NAME of a symbol that does not exist
        put_symbol(b, "_p", C_EXT, T_INT | D_PTR << 4, 16, true);
        put_value(b, UAND, T_INT | D_PTR << 4);
        // Only symbol 0 exists in this module, so index 40 refers to nothing.
        put_value(b, NAME, T_INT, 0, 0, 40);
        put_endinit(b, 16);
        b.push_back(kEndOfStream);
        cases.push_back({"bad NAME", b, 1});
    }
    {
        Bytes b = start();  // an operator no initializer has
        put_symbol(b, "_x", C_EXT, T_INT, 16, true);
        put_value(b, MULT, T_INT);
        put_value(b, ICON, T_INT, 2);
        put_value(b, ICON, T_INT, 3);
        put_endinit(b, 16);
        b.push_back(kEndOfStream);
        cases.push_back({"MULT", b, 1});
    }
    {
        Bytes b = start();  // a skip count past any object, then a value
        put_symbol(b, "_T", C_STRTAG, T_STRUCT, 32, false, {}, 0);
        put_symbol(b, "_a", C_MOS, T_INT, 16);
        put_symbol(b, "_b", C_MOS, T_INT, 16, false, {}, kNoRef, 16);
        put_symbol(b, ".eos", C_EOS, T_STRUCT, 32, false, {}, 0);
        put_symbol(b, "_s", C_EXT, T_STRUCT | D_ARY << 4, 0, true, {0}, 0);
        put_value(b, SKIP, T_INT, 0xFFFFFFFFu);
        put_value(b, ICON, T_INT, 1);
        put_value(b, SKIP, T_INT, 0x7FFFFFFFu);
        put_endinit(b, 64, {2});
        b.push_back(kEndOfStream);
        cases.push_back({"huge SKIP", b, 0});
    }
    {
        Bytes b = start();  // a structure whose member is the structure itself
        put_symbol(b, "_T", C_STRTAG, T_STRUCT, 32, false, {}, 0);
        // The final 0 refers to _T itself, so following the member's type leads back to the same
        // structure without end.
        put_symbol(b, "_m", C_MOS, T_STRUCT, 32, false, {}, 0);
        put_symbol(b, ".eos", C_EOS, T_STRUCT, 32, false, {}, 0);
        put_symbol(b, "_s", C_EXT, T_STRUCT, 32, true, {}, 0);
        put_value(b, ICON, T_INT, 1);
        put_endinit(b, 32);
        b.push_back(kEndOfStream);
        cases.push_back({"self-containing structure", b, 1});
    }
    {
        Bytes b = start();  // a void element: "illegal init size"
        put_symbol(b, "_v", C_EXT, T_VOID | D_ARY << 4, 32, true, {2});
        put_value(b, ICON, T_INT, 1);
        put_endinit(b, 32, {2});
        b.push_back(kEndOfStream);
        cases.push_back({"void element", b, 1});
    }
    {
        Bytes b = start();  // an array larger than data memory
        put_symbol(b, "_a", C_EXT, T_INT | D_ARY << 4, 0, true, {0x7FFFFFFFu});
        put_value(b, SKIP, T_INT, 0x7FFFFFF0u);
        put_value(b, ICON, T_INT, 1);
        // The size is 0x7FFFFFFF elements times 16 bits, cut to 32 bits: 0x7FFFFFFF0 becomes
        // 0xFFFFFFF0.
        put_endinit(b, 0xFFFFFFF0u, {0x7FFFFFFFu});
        b.push_back(kEndOfStream);
        cases.push_back({"huge array", b, 0});
    }
    {
        Bytes b = start();  // the prescan meets a statement naming nothing
        put_symbol(b, "_f", C_EXT, T_INT | D_FCN << 4, 16);
        encode_control(b, {kBF, 1});
        encode_control(b, {kEA, 1});
        encode_control(b, {kEL, 1});
        encode_statement_head(b, {1, 1});
        put_value(b, NAME, T_INT, 0, 0, 9);
        encode_control(b, {kEF, 1});
        b.push_back(kEndOfStream);
        cases.push_back({"statement NAME", b, 1});
    }
    {
        Bytes b = start();  // an attribute record of another kind
        put_symbol(b, "_x", C_EXT, T_INT, 16);
        encode_attribute(b, 'Z');
        b.push_back(kEndOfStream);
        cases.push_back({"attribute", b, 1, 0});  // -l: no prescan, the record is passed over
    }
    for (const Case& c : cases)
        for (const char* options : {"-q", "-ql", "-qo"}) {
            Outcome r = run(c.bytes, options);
            // Only the exact option string -ql selects status_l, and only when the case sets it;
            // the attribute case thus wants 1, 0 and 1 over the three option strings.
            int want = c.status_l >= 0 && std::string(options) == "-ql" ? c.status_l : c.status;
            EXPECT_EQ(r.status, want) << c.what << " " << options;
            // Output is checked only for failed runs, which must leave none; the temporary file
            // must be gone either way.
            if (r.status != 0) EXPECT_TRUE(r.output.empty()) << c.what << " " << options;
            EXPECT_FALSE(r.temp_left) << c.what;
        }
}

TEST_F(DataInput, TheHugeSkipEndsTheRecordAndOpensAnother) {
    Bytes b = start();
    put_symbol(b, "_a", C_EXT, T_INT | D_ARY << 4, 0, true, {0});
    put_value(b, ICON, T_INT, 1);
    put_value(b, SKIP, T_INT, 1000);
    // One word, then 1000 skipped, puts this value at word 1001, hence _a+1001 in the second
    // record. The object is 1002 words long, which is also the .bss size.
    put_value(b, ICON, T_INT, 2);
    put_endinit(b, 1002 * 16, {1002});
    b.push_back(kEndOfStream);
    Outcome r = run(b);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("\t.word\tIS1,_a\n\t.word\t1\nIS1\t.set\t1\n\t.word\tIS2,_a+1001\n\t.word\t2\n"
                            "IS2\t.set\t1\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("\t.bss\t_a,1002,1\n"), std::string::npos) << r.output;
}

TEST_F(DataInput, MutatedDataModulesEndCleanly) {
    const Bytes base = data_module();
    kv::testing::MutationSet set;
    set.big = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x8000u, 0xFFFFu, 1000, 65535};
    set.marks = {kBlockFiller, kEndOfStream, kSymbol, kInitSymbol, SKIP, ENDINIT, NAME, ICON, FCON, SCON, PLUS, 200};
    // The fixed seed repeats the same sequence of mutations, so the run number in a failure
    // message is enough to find the module again.
    std::mt19937 rng(20261215);
    const char* options[] = {"-q", "-ql", "-qo"};
    for (int i = 0; i < 300; ++i) {
        // Each mutation starts from the sound module, so damage does not build up, and i % 3 gives
        // each option string 100 of the 300 runs.
        Outcome r = run(kv::testing::mutate(base, rng, set), options[i % 3]);
        // Both statuses are accepted because a mutation may leave a module that is still valid.
        ASSERT_TRUE(r.status == 0 || r.status == 1) << "run " << i << " status " << r.status;
        if (r.status != 0) EXPECT_TRUE(r.output.empty()) << "run " << i;
        EXPECT_FALSE(r.temp_left) << "run " << i;
    }
}

}  // namespace
}  // namespace kv::codegen
