// icode-dump FILE: prints an icode file's records and trees in the forms of
// the writer's trace.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/args.hpp"
#include "parse/icode/block_reader.hpp"
#include "parse/icode/symbol_levels.hpp"
#include "parse/icode/trace.hpp"

namespace {

using namespace kv::icode;

// Walks the records in file order and prints each as it is decoded. Symbols and control records
// also update levels_, which later lets a tree node's level and index be shown as a name. The
// reader is held by reference and must outlive the dumper.
class Dumper {
public:
    explicit Dumper(BlockReader& in) : in_(in) {}

    void run() {
        out(trace_header());
        for (;;) {
            std::uint8_t kind = start();
            if (kind == kEndOfStream) {
                if (in_.truncated()) in_.fail("file ends without its end mark");
                out(std::string(kTraceEndOfFile));
                return;
            }
            record(kind);
        }
    }

private:
    static void out(const std::string& s) { std::fputs(s.c_str(), stdout); }

    // The next start byte; a block boundary on the way shows as <EOB>.
    std::uint8_t start() {
        std::size_t before = in_.block();
        std::uint8_t b = in_.next_start();
        if (in_.truncated()) return b;
        // The start byte is already consumed, so its own position is offset() - 1. A record
        // starting at 4096 leaves the offset at 4097 and shows one boundary; one starting at 4095
        // leaves it at 4096 and shows none.
        for (std::size_t k = before; k < (in_.offset() - 1) / kBlockSize; ++k)
            out(std::string(kTraceEndOfBlock));
        return b;
    }

    void record(std::uint8_t kind) {
        switch (kind) {
            case kControl: {
                ControlRecord r = decode_control(in_);
                levels_.control(r.sub);
                out(trace_control(r.sub, r.line));
                break;
            }
            case kSymbol:
            case kInitSymbol: symbol(kind == kInitSymbol); break;
            case kStatement: {
                StatementHead h = decode_statement_head(in_);
                out(trace_statement(h.line, h.relative));
                tree(0);
                break;
            }
            case kAsmText: {
                LineTextRecord r = decode_asm_text(in_);
                out(trace_asm_text(r.line, r.relative, r.text));
                break;
            }
            case kComment: out(trace_comment(decode_text(in_))); break;
            case kLabel:
            case kCaseLabel: {
                LabelRecord r = decode_label(in_, kind);
                out(trace_label(r.kind, r.number));
                break;
            }
            case kLiveRegs: out(trace_live_regs(decode_live_regs(in_))); break;
            case kAttribute: out(trace_attribute(in_.u8())); break;
            case kPragma: out(trace_pragma(decode_pragma(in_))); break;
            case kFileName: out(trace_file_name(decode_file_name(in_))); break;
            default: in_.fail("unknown record kind " + std::to_string(kind));
        }
    }

    void symbol(bool initialized) {
        SymbolRecord r = decode_symbol(in_, initialized);
        // The symbol is entered before its initializer is read, so trees that refer to it can
        // already find its name.
        int index = levels_.add(r.storage_class, r.name);
        out(trace_symbol(r, levels_.level(), index));
        for (int i = 0; i < r.pragma_count; ++i) {
            if (start() != kPragma) in_.fail("pragma record missing after a symbol");
            out(trace_pragma(decode_pragma(in_)));
        }
        if (!initialized) return;
        // An initializer is a run of trees closed by one whose root is ENDINIT; that last tree is
        // printed too.
        while (tree(0) != ENDINIT) {
        }
    }

    // The opcode of the next node, printing file-name records on the way.
    std::uint8_t next_opcode() {
        std::uint8_t op = start();
        while (op == kFileName && !in_.truncated()) {
            out(trace_file_name(decode_file_name(in_)));
            op = start();
        }
        // Checked ahead of the opcode, because at the end of the data start() returns kEndOfStream
        // without having read such a byte.
        if (in_.truncated()) in_.fail("file ends inside a tree");
        if (op >= kOpcodeCount) in_.fail("unknown opcode " + std::to_string(op));
        return op;
    }

    // Prints one tree in prefix order and returns its root opcode.
    std::uint8_t tree(int depth) {
        if (depth > kMaxTreeDepth) in_.fail("tree nested too deeply");
        return tree_from(depth, next_opcode());
    }

    // Recurses for the left operand and loops for the right one, so a long chain of right operands
    // uses no extra stack. For `a + b` it prints PLUS, recurses for `a`, then goes round again for
    // `b`. The root is saved first because op changes on the way.
    std::uint8_t tree_from(int depth, std::uint8_t op) {
        std::uint8_t root = op;
        for (;;) {
            Node n = decode_node(in_, op);
            out(trace_node(n, name_of(n)));
            int arity = opcode_arity(op);
            if (arity >= 1) tree(depth + 1);
            if (arity < 2) return root;
            // Noted now, since the next line replaces op with the right operand's opcode.
            bool case_list = op == SWITCH;
            op = next_opcode();
            if (case_list && op == COMMA) {
                case_list_from(depth);
                return root;
            }
        }
    }

    // A switch's case list: its COMMA headers, the first item, then the
    // right item of each header; one level of nesting however long.
    void case_list_from(int depth) {
        std::size_t headers = 0;
        std::uint8_t op = COMMA;
        do {
            Node n = decode_node(in_, op);
            out(trace_node(n, name_of(n)));
            ++headers;
        } while ((op = next_opcode()) == COMMA);
        // The loop above has already read the first item's opcode, so tree_from() continues from
        // it. With three cases the file holds COMMA, COMMA, item 1, item 2, item 3: two headers,
        // this item, then two more trees. Plain recursion would go one level deeper per case and
        // could reach kMaxTreeDepth.
        tree_from(depth, op);
        for (std::size_t i = 0; i < headers; ++i) tree(depth);
    }

    std::string name_of(const Node& n) const {
        switch (n.op) {
            case NAME: case STASG: case STARG: case STCALL: case USTCALL: {
                const std::string* s = levels_.name(n.level, n.index);
                // A reference to a symbol that levels_ does not know prints as "?" and does not
                // stop the dump.
                return s ? *s : "?";
            }
            default: return "";
        }
    }

    BlockReader& in_;
    SymbolLevels levels_;
};

}  // namespace

int main(int argc, char** argv) {
    return kv::run_program(argc, argv, [](std::vector<std::string>& args) {
        if (args.size() != 2) {
            std::fputs("usage: icode-dump FILE\n", stdout);
            return 1;
        }
        std::ifstream f(args[1], std::ios::binary);
        if (!f) {
            std::printf(">> Cannot open icode file '%s'\n", args[1].c_str());
            return 1;
        }
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        BlockReader in(std::move(data));
        // Besides checking the file, this moves the reader past the header, where the first record
        // starts.
        if (!in.check_header()) {
            std::fputs(">> Invalid icode file, Aborting\n", stdout);
            return 1;
        }
        try {
            // Records print as they are decoded, so a damaged file still shows all that came
            // before the fault, followed by the message with its offset and exit status 1.
            Dumper(in).run();
        } catch (const FormatError& e) {
            std::fflush(stdout);
            std::printf(">> Invalid icode file: %s at offset %zu\n", e.what(), e.offset);
            return 1;
        }
        return 0;
    });
}
