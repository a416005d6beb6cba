// A fuzz run of the line scanner and the expression evaluator: random lines
// built from the assembler's own token vocabulary must never crash, hang or
// trip the sanitizers, in either pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "asm/context.hpp"
#include "asm/directive_table.hpp"
#include "asm/directives.hpp"
#include "asm/expr.hpp"
#include "asm/statement.hpp"
#include "asm/symbol_ops.hpp"
#include "asm/versions.hpp"
#include "asm/xref.hpp"
#include "common/alloc.hpp"

namespace kvasm {
namespace {

// Both tests feed generated text to the assembler inside the test process. The first glues pieces
// from this table into one line and alternates evaluate_expression with next_token until the end
// token. The second builds whole sources, runs them twice through the next_line and finish_line
// hooks, and writes an object file if no error was counted. The generators start from a fixed
// seed, so a run repeats the same input, and adding a table entry or a draw changes the rounds
// after it. A fresh AsmContext per round keeps symbols and sections from carrying over.
const char* const kPieces[] = {
    "1", "0FFh", "377q", "101b", "12a", "09q", "1.5", "2.0e3", "1e", "'ab'", "'a''b'", "'",
    "\"str\"", "\"", "$", "$1", "x?", "lab", "ext", "k", ".tag", "$CVI", "(", ")", "[", "]",
    ",", "+", "-", "*", "/", "%", "&", "|", "^", "~", "<<", ">>", "<", "<=", ">", ">=", "=",
    "==", "!=", "<>", "!", "#", "@", "||", ";", " ", "\t", "99999999999999999999999999999999999999999",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFh", "\x01", "\xff", ":", "{", ".", "0", "-2147483648",
};

// A 64-bit xorshift generator. A zero state would stay zero for good, so the seed must not be 0.
// The result is bits 11 to 42 of the state.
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
        // No statement runs here, so the symbols are entered by hand: lab sits at 7 in the current
        // section, which is why select_section has to come first.
        SymbolEntry* lab = ctx.syms.make("lab");
        lab->state = kStDefined;
        lab->value = 7;
        lab->section = ctx.sections.current;
        SymbolEntry* ext = ctx.syms.make("ext");
        ext->state = kStGlobal | kStUndefined;
        std::string line;
        int n = 1 + static_cast<int>(rng.next() % 24);
        // Pieces are joined without separators, so neighbours can fuse into new tokens: "1"
        // followed by "0FFh" reads as 10FFh, and a lone quote can swallow what follows it.
        for (int i = 0; i < n; ++i)
            line += kPieces[rng.next() % (sizeof kPieces / sizeof kPieces[0])];
        ctx.line = line;
        ctx.scan.start_line(line);
        next_token(ctx);
        int guard = 0;
        // The evaluator may stop at a token it cannot use. The next_token call below steps past
        // it, so the loop advances even when evaluation consumed nothing.
        while (ctx.scan.tok.kind != Tok::End && guard++ < 200) {
            ExprValue v;
            // This draw happens once per turn, so a change in how many turns a line takes also
            // changes the lines of later rounds.
            evaluate_expression(ctx, v, false, static_cast<int>(rng.next() % 3));
            if (ctx.scan.tok.kind != Tok::End) next_token(ctx);
        }
        ASSERT_LT(guard, 200) << line;
    }
}

// Whole sources of random statements (directives with random operands,
// labels, structures) through both passes and the object writer.
TEST(StatementFuzz, RandomSources) {
    Rng rng;
    const char* const kOperands[] = {
        "1", "-1", "0FFFFh", "1234h", "lab", "ext", "lab+1", "ext>>3", "$", "\"s\"", "'c'",
        "1.5", "2.0e3", "\".x\"", "x", "st", "st.m", "p.m", "3", "0", "-5", "200", "#2", "lab-lab2",
        "[1,2]", "(", ")", "", "17", "40000", "16*200",
    };
    // Several of these names also occur in kOperands, so references sometimes resolve, and
    // repeated labels and a locally defined ext come up too.
    const char* const kLabels[] = {"lab", "lab2", "x", "st", "p", "$1", "q?", "ext", "u"};
    const auto tmp = std::filesystem::temp_directory_path() / "kvasm_fuzz.obj";
    testing::internal::CaptureStdout();
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> lines;
        int n = 1 + static_cast<int>(rng.next() % 30);
        for (int i = 0; i < n; ++i) {
            std::string line;
            if (rng.next() % 3 == 0) line += kLabels[rng.next() % (sizeof kLabels / sizeof kLabels[0])];
            line += "\t";
            const auto& d = kDirectiveNames[rng.next() % (sizeof kDirectiveNames / sizeof kDirectiveNames[0])];
            line += std::string(d.name);
            line += " ";
            int ops = static_cast<int>(rng.next() % 4);
            for (int k = 0; k < ops; ++k) {
                if (k) line += ",";
                line += kOperands[rng.next() % (sizeof kOperands / sizeof kOperands[0])];
            }
            lines.push_back(line);
        }
        AsmContext ctx;
        ctx.source_name = "fuzz.asm";
        ctx.file_name = ctx.source_name;
        ctx.object_name = tmp.string();
        ctx.opt.keep_labels = rng.next() % 2;
        ctx.opt.xref = rng.next() % 2;
        enter_directives(ctx);
        enter_builtins(ctx);
        predefine_registers(ctx);
        std::size_t at = 0;
        // True while no line is open. next_line clears it and finish_line sets it, so
        // end_statement runs at most once per line read, however often finish_line is called.
        bool finished = true;
        ctx.next_line = [&](AsmContext& c) {
            if (c.source_ended || at >= lines.size()) return false;
            c.line = lines[at++];
            ++c.line_number;
            finished = false;
            return true;
        };
        ctx.finish_line = [&](AsmContext& c) {
            if (finished) return;
            finished = true;
            end_statement(c);
        };
        for (int pass = 1; pass <= 2; ++pass) {
            // Rewinds the source so that pass 2 reads the same lines as pass 1.
            at = 0;
            begin_pass(ctx, pass);
            while (ctx.next_line(ctx)) {
                process_statement(ctx);
                ctx.finish_line(ctx);
            }
            if (pass == 1) new_block(ctx);
        }
        finish_sections(ctx);
        if (!ctx.messages.errors) {
            try {
                write_object_file(ctx);
            } catch (const kv::ProgramExit&) {
                // A relocation program beyond its limit ends a run; not a crash.
            }
        }
    }
    testing::internal::GetCapturedStdout();
    // The rounds share one path, so one removal is enough; remove just returns false if no round
    // got as far as writing.
    std::filesystem::remove(tmp);
}

}  // namespace
}  // namespace kvasm
