// A fuzz run of the line scanner and the expression evaluator: random lines
// built from the assembler's own token vocabulary must never crash, hang or
// trip the sanitizers, in either pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "asm/context.hpp"
#include "asm/directives.hpp"
#include "asm/expr.hpp"

namespace kvasm {
namespace {

const char* const kPieces[] = {
    "1", "0FFh", "377q", "101b", "12a", "09q", "1.5", "2.0e3", "1e", "'ab'", "'a''b'", "'",
    "\"str\"", "\"", "$", "$1", "x?", "lab", "ext", "k", ".tag", "$CVI", "(", ")", "[", "]",
    ",", "+", "-", "*", "/", "%", "&", "|", "^", "~", "<<", ">>", "<", "<=", ">", ">=", "=",
    "==", "!=", "<>", "!", "#", "@", "||", ";", " ", "\t", "99999999999999999999999999999999999999999",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFh", "\x01", "\xff", ":", "{", ".", "0", "-2147483648",
};

struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 11);
    }
};

TEST(ScannerExprFuzz, RandomLines) {
    Rng rng;
    for (int round = 0; round < 20000; ++round) {
        AsmContext ctx;
        enter_directives(ctx);
        enter_builtins(ctx);
        select_section(ctx, kKindText, ".text");
        ctx.pass = 1 + round % 2;
        SymbolEntry* lab = ctx.syms.make("lab");
        lab->state = kStDefined;
        lab->value = 7;
        lab->section = ctx.sections.current;
        SymbolEntry* ext = ctx.syms.make("ext");
        ext->state = kStGlobal | kStUndefined;
        std::string line;
        int n = 1 + static_cast<int>(rng.next() % 24);
        for (int i = 0; i < n; ++i)
            line += kPieces[rng.next() % (sizeof kPieces / sizeof kPieces[0])];
        ctx.line = line;
        ctx.scan.start_line(line);
        next_token(ctx);
        int guard = 0;
        while (ctx.scan.tok.kind != Tok::End && guard++ < 200) {
            ExprValue v;
            evaluate_expression(ctx, v, false, static_cast<int>(rng.next() % 3));
            if (ctx.scan.tok.kind != Tok::End) next_token(ctx);
        }
        ASSERT_LT(guard, 200) << line;
    }
}

}  // namespace
}  // namespace kvasm
