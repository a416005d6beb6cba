// Mutated corpus programs through the whole parser: no crash, no sanitizer
// report, every run ends, and no expression node is left over.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "parse/context.hpp"
#include "parse/front_end.hpp"
#include "parse/semantics.hpp"

using namespace kv::parse;

namespace {

// Climbs from this source file through parse/tests and parse to the root of the tree. If the
// compiler was given a relative path, the result depends on the working directory.
const std::filesystem::path kCorpus =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "tests" / "data" / "c89";

const char* const kInserts[] = {
    "{", "}", ";", "case 1:", "default:", "break;", "continue;", "= {", "{ 1, 2 }", ",", "\"abc\"",
    "while (1)", "for (;;)", "do", "if (0)", "else", "switch (2) {", "return", "goto l;", "l:",
    "asm(\" NOP\");", "static int t[] = {", "char s[] = \"", "abs(", "_assert(0, \"x\")", ")", "(",
};

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Applies one to four edits to its own copy. The position range is rebuilt for each edit because
// the length changes, and the loop stops on an empty string, where size() - 1 would wrap around.
std::string mutate(std::string s, std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> edits(1, 4);
    int n = edits(rng);
    for (int k = 0; k < n && !s.empty(); ++k) {
        std::uniform_int_distribution<std::size_t> at(0, s.size() - 1);
        std::size_t p = at(rng);
        switch (kind(rng)) {
            // The length is cut to what remains: at p = 90 of 100 characters, at most 10 are
            // erased.
            case 0: s.erase(p, std::min<std::size_t>(s.size() - p, 1 + at(rng) % 40)); break;
            case 1: s.insert(p, std::string(" ") + kInserts[rng() % std::size(kInserts)] + " "); break;
            case 2: s.insert(p, s.substr(at(rng), 1 + at(rng) % 60)); break;
            // Truncates the program at p, which leaves constructs open at the end of the file; p =
            // 0 empties it and ends the loop.
            default: s.resize(p); break;
        }
    }
    return s;
}

// Returns what the run printed to standard output, including when EndRun cuts it short, so callers
// can search it for reports.
std::string run_once(const std::string& source) {
    ParserContext ctx;
    ctx.opt.warning_threshold = -1;
    ctx.opt.quiet = 1;
    ctx.opt.includes.push_back((kCorpus / "include").string());
    ctx.source = std::tmpfile();
    std::fwrite(source.data(), 1, source.size(), ctx.source);
    std::rewind(ctx.source);
    ctx.source_name = "fuzz.c";
    ctx.pos = {"fuzz.c", 0};
    ctx.icode.attach(std::tmpfile(), "");
    testing::internal::CaptureStdout();
    try {
        init_front_end(ctx);
        ctx.icode.header(ctx);
        // The end-of-file work is done only when parse_file returns true; after EndRun it is
        // skipped as well.
        if (parse_file(ctx)) end_of_file(ctx);
    } catch (const EndRun&) {
    }
    ctx.icode.discard();
    return testing::internal::GetCapturedStdout();
}

TEST(StmtFuzz, MutatedProgramsEnd) {
    std::vector<std::string> corpus;
    for (const char* name : {"sort.c", "queens.c", "interp.c", "records.c", "tables.c"})
        if (std::filesystem::exists(kCorpus / name)) corpus.push_back(read_file(kCorpus / name));
    if (corpus.empty()) GTEST_SKIP() << "corpus not found at " << kCorpus;
    // The programs themselves leave nothing over.
    for (const auto& text : corpus) EXPECT_EQ(run_once(text), "");
    // The fixed seed makes one generator drive all the mutations, so changing the loop or the
    // draws in mutate changes every later input.
    std::mt19937 rng(20261214u);
    for (int i = 0; i < 120; ++i) {
        // The programs are taken in turn; with all five present, each is mutated 24 times.
        std::string out = run_once(mutate(corpus[static_cast<std::size_t>(i) % corpus.size()], rng));
        // A damaged program may print other text, so this looks just for the leftover-node report,
        // while the unmodified programs above must print nothing.
        EXPECT_EQ(out.find("NOT FREE"), std::string::npos) << out;
    }
}

}  // namespace
