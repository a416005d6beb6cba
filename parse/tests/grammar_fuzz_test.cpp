// Random token sequences through the grammar, the declarations and the
// icode writer: no crash, no sanitizer report, every run ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "parse/context.hpp"
#include "parse/front_end.hpp"
#include "parse/semantics.hpp"

using namespace kv::parse;

namespace {

// Whole declarations stand beside single tokens so that random text also reaches member lists,
// old-style parameters and bodies; the entry for g opens a body and leaves it open.
const char* const kWords[] = {
    "int", "char", "long", "short", "unsigned", "signed", "void", "float", "double", "struct", "union",
    "enum", "typedef", "static", "extern", "auto", "register", "const", "volatile", "interrupt", "inline",
    "ioport", "x", "y", "T", "s", "f", "c_int2", "AR6", "port3", "(", ")", "[", "]", "{", "}", ";", ",", "*",
    "=", "1", "0", "32767", "40000", "-", "+", ":", "...", "?", ".", "->", "&", "sizeof", "if", "else",
    "while", "for", "return", "goto", "case", "default", "switch", "\"s\"", "3.5", "\n", "typedef int T;",
    "struct s { int a:3; long b; };", "int f(int a, ...);", "int g(a, b) char a; {", "enum e { A = 1, B };",
};

std::string random_source(std::mt19937& rng) {
    std::uniform_int_distribution<int> count(1, 250);
    // Both bounds of the distribution are inclusive, hence the size minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    std::string s;
    int n = count(rng);
    for (int i = 0; i < n; ++i) {
        s += kWords[pick(rng)];
        s += ' ';
    }
    return s;
}

// Parses one source; in program mode the same file is rewound and parsed a second time after
// restart_front_end.
void run_once(const std::string& source, bool program_mode) {
    ParserContext ctx;
    ctx.opt.warning_threshold = -1;
    ctx.opt.trace_scopes = program_mode;
    ctx.opt.program_mode = program_mode;
    ctx.source = std::tmpfile();
    std::fwrite(source.data(), 1, source.size(), ctx.source);
    std::rewind(ctx.source);
    ctx.source_name = "fuzz.c";
    ctx.pos = {"fuzz.c", 0};
    ctx.icode.attach(std::tmpfile(), "");
    // EndRun is an accepted ending, since too many errors throw it. Another exception would leave
    // this function and fail the test.
    try {
        init_front_end(ctx);
        ctx.icode.header(ctx);
        if (parse_file(ctx)) end_of_file(ctx);
        if (program_mode) {
            std::rewind(ctx.source);
            restart_front_end(ctx);
            if (parse_file(ctx)) end_of_file(ctx);
        }
    } catch (const EndRun&) {
    }
    // Reached after a normal end and after EndRun alike, so the output is dropped in both cases.
    ctx.icode.discard();
}

TEST(ParseGrammarFuzz, RandomTokensEnd) {
    // The fixed seed lets a failing sequence be produced again with the same standard library.
    std::mt19937 rng(20261214u);
    testing::internal::CaptureStdout();
    // Every fifth source, 120 of the 600, runs in program mode.
    for (int i = 0; i < 600; ++i) run_once(random_source(rng), i % 5 == 0);
    testing::internal::GetCapturedStdout();
}

}  // namespace
