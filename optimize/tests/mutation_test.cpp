// Damaged icode through the whole run: every byte change of a small valid
// file must end in exit status 0 or 1, never in a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "optimize/driver.hpp"
#include "parse/icode/block_writer.hpp"

using namespace kv::icode;

namespace {

// Encodes one small function record by record, in memory. In C it reads: int f(int a) { int b = a;
// if (b > 2) b = 2; return b + 2; }, except that the local is also called "_a". Each extra
// statement adds a store of 2 to the parameter before the label.
Bytes valid_unit(int extra_statements = 0);

Bytes valid_unit(int extra_statements) {
    MemorySink sink;
    BlockWriter w(&sink);
    Bytes b(kHeader.begin(), kHeader.end());
    w.put(b);
    // Every record is encoded into a fresh buffer and handed to the writer in one put.
    auto put = [&w](auto encode) {
        Bytes r;
        encode(r);
        w.put(r);
    };
    put([](Bytes& r) { encode_comment(r, ";\tkvparse t.c t.if "); });
    put([](Bytes& r) { encode_file_name(r, "t.c"); });
    SymbolRecord f;
    f.name = "_f";
    f.storage_class = C_EXT;
    f.stype = 0x24;
    f.size = 16;
    f.align = 16;
    put([&](Bytes& r) { encode_symbol(r, f); });
    put([](Bytes& r) { encode_control(r, ControlRecord{kBF, 1}); });
    // Copying the function's record carries over size and align, so only name, class and type
    // change.
    SymbolRecord a = f;
    a.name = "_a";
    a.storage_class = C_ARG;
    a.stype = T_INT;
    // With extra stores the parameter is volatile, so that no pass may drop them.
    if (extra_statements > 0) a.squal = Q_VOLATILE;
    put([&](Bytes& r) { encode_symbol(r, a); });
    // The same record is written again as the local, so the qualifier set for the parameter must
    // be cleared first.
    a.squal = 0;
    put([](Bytes& r) { encode_control(r, ControlRecord{kEA, 1}); });
    a.storage_class = C_AUTO;
    put([&](Bytes& r) { encode_symbol(r, a); });
    put([](Bytes& r) { encode_control(r, ControlRecord{kEL, 1}); });
    // The level alone selects the symbol, as each level has just one: 0 the function, 1 the
    // parameter, 2 the local.
    auto name = [](std::uint16_t level) {
        Node n;
        n.op = NAME;
        n.type = T_INT;
        n.level = level;
        return n;
    };
    // The nodes follow their statement head in prefix order, an operator before its operands: ASG,
    // NAME, NAME is one assignment.
    auto stmt = [&](std::vector<Node> nodes) {
        put([](Bytes& r) { encode_statement_head(r, StatementHead{2, 2}); });
        for (const Node& n : nodes) put([&](Bytes& r) { encode_node(r, n); });
    };
    Node asg;
    asg.op = ASG;
    asg.type = T_INT;
    stmt({asg, name(2), name(1)});
    Node cb;
    cb.op = CBRANCH;
    Node gt;
    gt.op = GT;
    gt.type = T_INT;
    Node two;
    two.op = ICON;
    two.type = T_INT;
    two.value = 2;
    Node ref;
    ref.op = LABELREF;
    ref.value = 1;
    // CBRANCH jumps when its test is zero, so a local of 2 or less skips the next store.
    stmt({cb, gt, name(2), two, ref});
    stmt({asg, name(2), two});
    // Stores to the volatile parameter: no pass may drop them as dead.
    Node vol = name(1);
    vol.qual = Q_VOLATILE;
    for (int i = 0; i < extra_statements; ++i) stmt({asg, vol, two});
    put([](Bytes& r) { encode_label(r, LabelRecord{kLabel, 1}); });
    Node ret;
    ret.op = RETURN;
    ret.type = T_INT;
    Node fn = name(0);
    fn.type = 0x24;
    Node plus;
    plus.op = PLUS;
    plus.type = T_INT;
    // RETURN takes the function's name as left operand and the value as right one.
    stmt({ret, fn, plus, name(2), two});
    put([](Bytes& r) { encode_control(r, ControlRecord{kEF, 3}); });
    w.finish();
    return sink.bytes;
}

}  // namespace

// Round 0 runs the undamaged unit and must succeed; the others run damaged copies. The fixed seed
// makes a failing round repeatable.
TEST(MutatedIcode, EndsInStatusZeroOrOne) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kvrefine_mut_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string base = (dir / "m").string();
    Bytes good = valid_unit();
    std::mt19937 rng(12345);
    int ok_runs = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes b = good;
        if (round > 0) {
            int changes = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < changes; ++i) {
                // Offsets start after the header, which therefore stays intact in every round.
                std::size_t at = kHeader.size() + rng() % (b.size() - kHeader.size());
                static const std::uint8_t picks[] = {0, 1, 2, 0x25, 0x2e, 0x2a, 0xfe, 0xff, 0x1c, 0x80};
                b[at] = rng() % 2 ? picks[rng() % sizeof picks] : static_cast<std::uint8_t>(rng());
            }
            // About one damaged round in five is also cut short, at the extreme to the header
            // alone.
            if (rng() % 5 == 0) b.resize(kHeader.size() + rng() % (b.size() - kHeader.size()));
        }
        std::FILE* f = std::fopen((base + ".if").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        int status = kv::refine::run({"kvrefine", "-q", "-s", "-o2", base});
        // A failure here leaves the test at once, so the directory with the failing m.if stays on
        // disk.
        ASSERT_TRUE(status == 0 || status == 1) << "round " << round;
        if (round == 0) EXPECT_EQ(status, 0);
        if (status == 0) ++ok_runs;
        // A failed run leaves no output behind.
        if (status == 1) EXPECT_FALSE(fs::exists(base + ".opt")) << "round " << round;
        // Without this, a later failing round would find the output of an earlier successful one.
        fs::remove(base + ".opt");
    }
    EXPECT_GT(ok_runs, 0);
    fs::remove_all(dir);
}

TEST(FailedWrites, EndTheRunAndRemoveTheOutput) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kvrefine_full_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string base = (dir / "w").string();
    Bytes unit = valid_unit(2000);  // an output of several blocks
    std::FILE* f = std::fopen((base + ".if").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The input must be complete before the limit is lowered, because the limit applies to every
    // file this process writes.
    std::fwrite(unit.data(), 1, unit.size(), f);
    std::fclose(f);
    // Files may not grow past 1000 bytes: the first full block fails.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process; ignored, the write past the limit returns an error
    // that the run can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit drops. The hard limit stays, so the old value can be put back without
    // privileges.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStdout();
    int status = kv::refine::run({"kvrefine", "-q", base});
    std::string out = testing::internal::GetCapturedStdout();
    // Limit and handler are restored before the checks, so a failed expectation does not leave
    // them changed for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("Cannot write output icode file : " + base + ".opt"), std::string::npos) << out;
    EXPECT_NE(out.find("\n>>>> Optimizer terminated abnormally.\n"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(base + ".opt"));
    EXPECT_TRUE(fs::exists(base + ".if"));  // the input stays
    fs::remove_all(dir);
}
