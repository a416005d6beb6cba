// Floating point in the code generator: the pool of float constants, a
// module of float statements through whole runs, and the same module
// damaged at random (every run ends with status 0 or 1 and leaves no
// output behind on failure; the sanitizers watch the float paths).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codegen/context.hpp"
#include "codegen/driver.hpp"
#include "codegen/float_ops.hpp"
#include "codegen/tests/icode_builder.hpp"
#include "parse/icode/records.hpp"
#include "tests/support/mutate.hpp"

namespace kv::codegen {
namespace {

using namespace icode;
using namespace icode_builder;

// A value gets its index when it is first met, so the rows depend on their order: "1.5" opens
// entry 0, and "1.50", "1.5e0" and "15e-1" then find it. A plus sign is dropped ("+2.5" shares
// entry 5 with "2.5"), while "-1.5" has an entry of its own.
TEST(FloatPool, EntriesAreSharedByTheirNormalisedText) {
    EmitContext ctx;
    struct Row {
        const char* text;
        int index;
    } rows[] = {
        {"1.5", 0}, {"1.50", 0}, {"123.45", 1}, {"0.0", 2}, {"0.000", 2}, {"1.5e0", 0},
        {"15e-1", 0}, {"100", 3}, {"1e2", 3}, {"-1.5", 4}, {"2.5", 5}, {"+2.5", 5},
    };
    for (const Row& r : rows) EXPECT_EQ(float_pool_index(ctx, r.text), r.index) << r.text;
    ASSERT_EQ(ctx.data_state.floats.size(), 6u);
    // The stored text has one digit before the point and the rest as a power of ten, so 123.45
    // becomes 1.2345e2. Trailing zeros go, which leaves the bare point in "1.e2", and zero carries
    // no exponent.
    EXPECT_EQ(ctx.data_state.floats[1], "1.2345e2");
    EXPECT_EQ(ctx.data_state.floats[2], "0.");
    EXPECT_EQ(ctx.data_state.floats[3], "1.e2");
}

// 0x16 is the pointer bit 0x10 over the float type 6; a check of the low bits alone would take the
// pointer for a float.
TEST(FloatTypes, FloatDoubleAndLongDoubleOnly) {
    EXPECT_TRUE(is_float_type(T_FLOAT));
    EXPECT_TRUE(is_float_type(T_DOUBLE));
    EXPECT_TRUE(is_float_type(T_LDOUBLE));
    EXPECT_FALSE(is_float_type(T_LONG));
    EXPECT_FALSE(is_float_type(T_INT));
    EXPECT_FALSE(is_float_type(0x16));  // pointer to float
}

// float g; int i;
// float f(float a) { g = a * 2.5; if (g < a) g = -g; g += i; g++;
//                    i = g; return fabs(g); }
Bytes module() {
    Bytes b(kHeader.begin(), kHeader.end());
    encode_file_name(b, "fl.c");
    // NAME nodes refer to a symbol by level and by its position within that level, so these three
    // are 0,0 for g, 0,1 for i and 0,2 for f. Reordering them means renumbering the nodes below.
    put_symbol(b, "_g", C_EXT, T_FLOAT, 32);
    put_symbol(b, "_i", C_EXT, T_INT, 16);
    put_symbol(b, "_f", C_EXT, 0x26, 32);
    encode_control(b, {kBF, 1});
    put_symbol(b, "_a", C_REGPARM, T_FLOAT, 32);
    encode_control(b, {kEA, 1});
    put_symbol(b, "_a", C_AUTO, T_FLOAT, 32);
    encode_control(b, {kEL, 1});
    encode_statement_head(b, {1, 1});
    // Nodes are written operator first, then the left operand, then the right. This statement
    // copies the incoming parameter (level 1) to its automatic (level 2), which the later
    // statements read.
    put_node(b, ASG, T_FLOAT);
    put_node(b, NAME, T_FLOAT, 2, 0);
    put_node(b, NAME, T_FLOAT, 1, 0);
    encode_statement_head(b, {2, 1});
    put_node(b, ASG, T_FLOAT);
    put_node(b, NAME, T_FLOAT, 0, 0);
    put_node(b, MULT, T_FLOAT);
    put_node(b, NAME, T_FLOAT, 2, 0);
    put_node(b, FCON, T_FLOAT, 0, 0, 0, "2.5");
    encode_statement_head(b, {3, 1});
    put_node(b, CBRANCH, T_VOID);
    put_node(b, LT, T_INT);
    put_node(b, NAME, T_FLOAT, 0, 0);
    put_node(b, NAME, T_FLOAT, 2, 0);
    // Label 1 is placed after statement 4, so the branch skips the negation.
    put_node(b, LABELREF, T_VOID, 0, 0, 1);
    encode_statement_head(b, {4, 1});
    put_node(b, ASG, T_FLOAT);
    put_node(b, NAME, T_FLOAT, 0, 0);
    put_node(b, UMINUS, T_FLOAT);
    put_node(b, NAME, T_FLOAT, 0, 0);
    encode_label(b, {kLabel, 1});
    encode_statement_head(b, {5, 1});
    put_node(b, PLUSASG, T_FLOAT);
    put_node(b, NAME, T_FLOAT, 0, 0);
    put_node(b, SCONV, T_FLOAT);
    put_node(b, NAME, T_INT, 0, 1);
    encode_statement_head(b, {6, 1});
    put_node(b, PLUSPLUS, T_FLOAT);
    put_node(b, NAME, T_FLOAT, 0, 0);
    put_node(b, FCON, T_FLOAT, 0, 0, 0, "1.0");
    encode_statement_head(b, {7, 1});
    put_node(b, ASG, T_INT);
    put_node(b, NAME, T_INT, 0, 1);
    put_node(b, SCONV, T_INT);
    put_node(b, NAME, T_FLOAT, 0, 0);
    encode_statement_head(b, {8, 1});
    put_node(b, RETURN, T_FLOAT);
    // The left operand of RETURN is the function's own symbol, the right one the value.
    put_node(b, NAME, T_FLOAT, 0, 2);
    put_node(b, ABS, T_FLOAT);
    put_node(b, NAME, T_FLOAT, 0, 0);
    encode_control(b, {kEF, 9});
    b.push_back(kEndOfStream);
    return b;
}

// The stream is a temporary that ends with the statement, so the file is closed before a run opens
// it.
void write_file(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
}

TEST(FloatModule, CompilesToTheRoutineCalls) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running side by side out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("kvemit_float_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string in = (dir / "m.if").string(), out = (dir / "m.asm").string();
    for (const char* version : {"-v45", "-v4xx", "-v70"}) {
        write_file(in, module());
        int status;
        {
            // The inner block ends the redirection before the checks, so that their messages reach
            // the real standard output.
            Quiet q;
            status = run({"kvemit", "-q", "-z", version, in, out});
        }
        ASSERT_EQ(status, 0) << version;
        std::ifstream f(out);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The names follow the statements: MUL from 2, LT from 3, NEG from 4, ITOF and ADD from 5,
        // INCR from 6 and FTOI from 7.
        for (const char* routine : {"F$$MUL", "F$$LT", "F$$NEG", "F$$ITOF", "F$$ADD", "F$$INCR", "F$$FTOI"})
            EXPECT_NE(text.find(std::string("\t.global\t") + routine + "\n"), std::string::npos)
                << version << " " << routine;
        // This is the fabs of statement 8, done in line: 0FFFEh shifted left by 15 is 7FFF0000h, a
        // mask whose top bit, the sign, is clear.
        EXPECT_NE(text.find("\tANDK\t0FFFEh,15\n"), std::string::npos) << version;
        // The step of ++ is not a pool entry: F$$INCR adds 1.0 itself.
        EXPECT_NE(text.find("FL0:\t.float\t2.5\n"), std::string::npos) << version;
        EXPECT_EQ(text.find("FL1:"), std::string::npos) << version;
        EXPECT_EQ(text.find("COMPILER ERROR"), std::string::npos) << version;
    }
    fs::remove_all(dir);
}

// float g; void h(void) { <one statement> } where the statement's tree is
// damaged: each is a counted compiler error naming what was met, the module
// has no output and the run ends with status 1, never a dropped store.
TEST(FloatModule, DamagedStatementsAreCountedErrors) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kvemit_float_e_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // A tree function appends just the nodes of the one statement; the loop below writes the same
    // module around it for each row.
    struct Row {
        const char* what;
        void (*tree)(Bytes&);
        const char* message;
    } rows[] = {
        {"g = g & g (no float value left)",
         [](Bytes& b) {
             put_node(b, ASG, T_FLOAT);
             put_node(b, NAME, T_FLOAT, 0, 0);
             put_node(b, ANDB, T_FLOAT);
             put_node(b, NAME, T_FLOAT, 0, 0);
             put_node(b, NAME, T_FLOAT, 0, 0);
         },
         "Cannot FASG op = 14, line 3"},
        {"g++ by a step of 2.0",
         [](Bytes& b) {
             // The increment routine adds 1.0 itself, so a step of 2.0 has no translation and must
             // be reported.
             put_node(b, PLUSPLUS, T_FLOAT);
             put_node(b, NAME, T_FLOAT, 0, 0);
             put_node(b, FCON, T_FLOAT, 0, 0, 0, "2.0");
         },
         "unexpected op FCON on rhs of PLUSPLUS/MINMIN"},
        {"a constant as the destination",
         [](Bytes& b) {
             put_node(b, ASG, T_FLOAT);
             put_node(b, ICON, T_FLOAT, 0, 0, 5);
             put_node(b, NAME, T_FLOAT, 0, 0);
         },
         "unexpected op ACCL in n_fasg"},
        {"a constant as the destination of +=",
         [](Bytes& b) {
             put_node(b, PLUSASG, T_FLOAT);
             put_node(b, ICON, T_FLOAT, 0, 0, 5);
             put_node(b, NAME, T_FLOAT, 0, 0);
         },
         "unexpected op ACCL in float_opasg"},
    };
    for (const Row& r : rows) {
        Bytes b(kHeader.begin(), kHeader.end());
        encode_file_name(b, "e.c");
        put_symbol(b, "_g", C_EXT, T_FLOAT, 32);
        put_symbol(b, "_h", C_EXT, 0x20, 16);
        encode_control(b, {kBF, 1});
        encode_control(b, {kEA, 1});
        encode_control(b, {kEL, 1});
        // The 3 given here is the line number that the expected messages repeat.
        encode_statement_head(b, {3, 1});
        r.tree(b);
        encode_control(b, {kEF, 4});
        b.push_back(kEndOfStream);
        std::string in = (dir / "e.if").string(), out = (dir / "e.asm").string(), log = (dir / "e.log").string();
        write_file(in, b);
        int status;
        {
            // Text still buffered must go to the old standard output before descriptor 1 is
            // switched, or it would land in the log. The log is kept, where Quiet would discard
            // it, because the message is checked below.
            std::fflush(stdout);
            int saved = dup(1);
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            close(fd);
            status = run({"kvemit", "-q", "-z", in, out});
            // The run's own messages may still be in the buffer; flushing after the next line
            // would send them past the log.
            std::fflush(stdout);
            dup2(saved, 1);
            close(saved);
        }
        EXPECT_EQ(status, 1) << r.what;
        EXPECT_FALSE(fs::exists(out)) << r.what;
        std::ifstream f(log);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The prefix and the closing newline are part of the search, so file name, line and the
        // full message must match.
        EXPECT_NE(text.find(std::string(">> \"e.c\", line 3: COMPILER ERROR: ") + r.message + "\n"),
                  std::string::npos)
            << r.what << "\n" << text;
    }
    fs::remove_all(dir);
}

TEST(FloatModule, MutatedModulesEndCleanly) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kvemit_float_m_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Each run damages this same valid module afresh; damage does not pile up from run to run.
    const Bytes base = module();
    kv::testing::MutationSet set;
    set.big = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x8000u, 0xFFFFu, 1000, 65535};
    set.marks = {kStatement, kLabel, NAME, ICON, FCON, MULT, PLUS, ASG, PLUSASG, PLUSPLUS, SCONV, UMINUS,
                 ABS, LT, RETURN, UMULT, CALL, COMMA, QUEST, COLON, EXCLAIM, DIV, 200};
    // With a fixed seed the random sequence is the same in each execution, so a run number in a
    // failure message can be found again.
    std::mt19937 rng(7102026);
    std::string in = (dir / "m.if").string(), out = (dir / "m.asm").string(), tmp = (dir / "m.tmp").string();
    const char* options[] = {"-q", "-qv70", "-qv4xx", "-q#"};
    for (int i = 0; i < 400; ++i) {
        write_file(in, kv::testing::mutate(base, rng, set));
        int status;
        {
            Quiet q;
            // The four option strings take turns, 100 runs each.
            status = run({"kvemit", options[i % 4], "-z", in, out, tmp});
        }
        ASSERT_TRUE(status == 0 || status == 1) << "run " << i << " status " << status;
        EXPECT_FALSE(fs::exists(tmp)) << "run " << i;
        if (status != 0) EXPECT_FALSE(fs::exists(out)) << "run " << i;
        // The name is reused, so an output left by a successful run would make a later failing run
        // look as if it had written one.
        fs::remove(out);
        fs::remove(dir / "m.bug");
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kv::codegen
