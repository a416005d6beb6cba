// Random inputs through the lexer and the preprocessor: no crash, no
// sanitizer report, every run ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "parse/context.hpp"
#include "parse/preprocessor.hpp"

using namespace kv::parse;

namespace {

const char* const kPieces[] = {
    "#define ", "#undef ", "#if ", "#ifdef ", "#ifndef ", "#elif ", "#else", "#endif", "#include ",
    "#line ", "#pragma ", "#warn ", "#", "##", "f", "g", "x", "y", "(", ")", ",", "\n", " ", "\\\n",
    "/*", "*/", "//", "\"", "'", "\\", "1", "0x", "07", "9e", ".", "L'", "defined", "__LINE__",
    "__FILE__", "+", "-", "/", "%", "?", ":", "<<", ">>", "&&", "||", "!", "~", "\t", "\r",
    "#define f(a,b) a ## b #a\n", "#define g(x) f(x, g)\n", "#define x y x\n", "?\?=", "\x01", "\xff",
};

std::string random_source(std::mt19937& rng) {
    std::string s;
    std::uniform_int_distribution<int> count(1, 200);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    int n = count(rng);
    for (int i = 0; i < n; ++i) s += kPieces[pick(rng)];
    return s;
}

// PP_FUZZ_SEED and PP_FUZZ_RUNS widen a local search; the tests use fixed values.
unsigned seed() {
    const char* s = std::getenv("PP_FUZZ_SEED");
    return s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 20261214u;
}

int iterations(int fallback) {
    const char* s = std::getenv("PP_FUZZ_RUNS");
    // Text that is not a number gives 0: RandomInputsEnd then makes no runs, while LongLinesEnd
    // still makes 0 / 10 + 1 = 1.
    return s ? std::atoi(s) : fallback;
}

// Runs one input with a fresh context. EndRun counts as a normal end; another exception type would
// escape and fail the test.
void run_once(const std::string& source, bool preprocess_only) {
    ParserContext ctx;
    ctx.opt.preprocess_only = preprocess_only;
    ctx.opt.trigraphs = true;
    ctx.pp = std::tmpfile();
    ctx.source = std::tmpfile();
    std::fwrite(source.data(), 1, source.size(), ctx.source);
    // The stream was just written, so it must be repositioned before it is read; otherwise reading
    // would begin at the end of the data.
    std::rewind(ctx.source);
    ctx.pos = {"fuzz.c", 0};
    Preprocessor pp(ctx);
    try {
        pp.start_file(ctx.source);
        pp.run_to_end();
    } catch (const EndRun&) {
    }
}

}  // namespace

TEST(ParsePreprocessorFuzz, RandomInputsEnd) {
    std::mt19937 rng(seed());
    testing::internal::CaptureStdout();
    for (int i = 0; i < iterations(1500); ++i) {
        std::string src = random_source(rng);
        run_once(src, i % 2 == 0);
    }
    testing::internal::GetCapturedStdout();
}

TEST(ParsePreprocessorFuzz, RandomBytesEnd) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255), len(0, 400);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 500; ++i) {
        std::string src;
        int n = len(rng);
        // Zero bytes occur too, and they reach the lexer because run_once writes by size and not
        // up to a terminator.
        for (int k = 0; k < n; ++k) src += static_cast<char>(byte(rng));
        run_once(src, false);
    }
    testing::internal::GetCapturedStdout();
}

TEST(ParsePreprocessorFuzz, LongLinesEnd) {
    std::mt19937 rng(seed() + 1);
    std::uniform_int_distribution<int> count(1, 40), width(1000, 9000);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    testing::internal::CaptureStdout();
    // By default this makes 150 / 10 + 1 = 16 inputs, since each can be over 100,000 characters
    // long.
    for (int i = 0; i < iterations(150) / 10 + 1; ++i) {
        std::string src;
        int n = count(rng);
        for (int k = 0; k < n; ++k) {
            src += kPieces[pick(rng)];
            // Every third piece is followed by a run of 1000 to 8999 or 9000 equal characters. As
            // 3 and 8 share no factor, k = 0, 3, 6, 9 picks a, comma, slash, b, and all eight
            // characters have been used by k = 21.
            if (k % 3 == 0) src += std::string(static_cast<std::size_t>(width(rng)), "ab(,)\"/*"[k % 8]);
        }
        run_once(src, i % 2 == 1);
    }
    testing::internal::GetCapturedStdout();
}
