// Trace output: expression trees and frames into the ".bug" file, symbols on
// standard output, register-state boxes through the temporary file.
#include <cinttypes>
#include <cstdio>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

// The walk keeps its own stack of nodes instead of recursing, so the depth of the tree costs heap
// memory and not call stack. A null tree or a run without a ".bug" file prints nothing.
void trace_tree(EmitContext& ctx, const GenNode* tree) {
    if (!ctx.bug || !tree) return;
    std::vector<const GenNode*> todo{tree};
    while (!todo.empty()) {
        const GenNode* n = todo.back();
        todo.pop_back();
        std::string name(operator_name(n->op));
        std::fprintf(ctx.bug, " %-8s\tcl:%2d\tty:%4x\tsu:%2d\tpsu:%2x\trn:%2d\tsz:%2ld\t", name.c_str(),
                     n->op_class, static_cast<unsigned>(n->type), n->su_need, n->flags, n->ar, n->size_bits);
        // The last column depends on the operator: a number, a symbol's name or quoted text. Other
        // operators leave it empty, and so does a name node without a symbol.
        switch (n->op) {
            case LABELREF: case ICON: case 110: case SKIP:
                std::fprintf(ctx.bug, "%ld", n->value);
                break;
            case NAME: case op::VARDATA:
                if (n->symbol) std::fputs(n->symbol->name.c_str(), ctx.bug);
                break;
            case SCON: case FCON: case XCALL: case UXCALL:
                std::fprintf(ctx.bug, "'%s'", n->text.c_str());
                break;
            default:
                break;
        }
        std::fputc('\n', ctx.bug);
        // The right child is pushed first so that the left one is popped first: a node is printed,
        // then its whole left subtree, then its right one.
        if (n->right) todo.push_back(n->right);
        if (n->left) todo.push_back(n->left);
    }
    // Flushing after each tree keeps the trace on disk even if the run ends abruptly later.
    std::fflush(ctx.bug);
}

void dump_symbol(const GenSymbol& s) {
    std::printf("<><><> %s, cs:%d, ty:%ld, q:0x%lx, off:%ld, sz:%ld", s.name.c_str(), s.storage_class,
                static_cast<long>(s.type), static_cast<unsigned long>(s.qual), s.offset, s.size);
    // Each dimension brings its own comma, so a 3 by 4 array ends in ", ra:,3,4".
    if (!s.dims.empty()) {
        std::fputs(", ra:", stdout);
        for (auto d : s.dims) std::printf(",%ld", static_cast<long>(d));
    }
    std::fputc('\n', stdout);
}

void dump_registers(EmitContext& ctx) {
    const char* star = "C***************************************************\n";
    bool opened = false;
    for (int r : {3, 4, 5, 6, 7, 8, 9}) {
        const ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
        // A row that is in use but has neither a variable nor known contents passes this test and
        // is shown as "--EMPTY--" below.
        if (!d.variable && d.contents.empty() && d.uses == 0) continue;
        // The opening row of stars waits for the first register worth showing, and `opened`
        // remembers that a closing row is owed.
        if (!opened) write_tagged(ctx, star);
        opened = true;
        std::string line = r == kAccRow ? "C*  ACC      : " : strf("C*  AR%d (%2d) : ", r, d.uses);
        if (d.variable) {
            line += "REGISTER VARIABLE- " + d.variable->name;
        } else if (!d.contents.empty()) {
            for (std::size_t i = 0; i < d.contents.size(); ++i) {
                // Every physical line needs its own "C*" prefix, because one register's record may
                // span several lines of the temporary file.
                if (i) line += "\nC*           : ";
                line += content_dump_text(d.contents[i]);
            }
        } else {
            line += "--EMPTY--";
        }
        write_tagged(ctx, line + "\n");
    }
    // A negative `arp` or `sign` and an empty data page name stand for "not known".
    bool known = ctx.tracked.arp >= 0 || ctx.tracked.sign >= 0 || !ctx.data_page.empty();
    if (known && !opened) {
        write_tagged(ctx, star);
        opened = true;
    }
    if (ctx.tracked.arp >= 0 || ctx.tracked.sign >= 0)
        write_tagged(ctx, strf("C*  ARP/SGN = %d/%d\n", ctx.tracked.arp, ctx.tracked.sign));
    if (!ctx.data_page.empty()) write_tagged(ctx, "C*  DP PTR  = " + ctx.data_page + "\n");
    write_tagged(ctx, strf("C*  AR2 ==> %d\n", ctx.tracked.ar2));
    if (opened) write_tagged(ctx, star);
}

void dump_frame(EmitContext& ctx) {
    if (!ctx.bug) return;
    const std::string stars(50, '*');
    std::fprintf(ctx.bug, "%s\n* LOCAL FRAME FOR %s\n%s\n\n", stars.c_str(),
                 ctx.fn.symbol ? ctx.fn.symbol->name.c_str() : "", stars.c_str());
    std::fprintf(ctx.bug, "%8lu| tmp\n\t+-----------------\n", 0UL);
    // Locals are listed from the first one of scope 1; with fewer than two scopes open the list
    // starts at index 0.
    std::size_t first = ctx.scopes.size() > 1 ? ctx.scopes[1].first_local : 0;
    for (std::size_t i = first; i < ctx.locals.size(); ++i) {
        const GenSymbol& s = *ctx.locals[i];
        if (s.storage_class != C_AUTO && s.storage_class != kCoveringClass) continue;
        unsigned long off = static_cast<unsigned long>(s.offset);
        // Sizes are in bits and round up to 16-bit words: 16 gives 1, 17 gives 2 and 40 gives 3.
        // Two words get a row each, and more are shortened to a count and dots.
        long words = (s.size + 15) / 16;
        std::fprintf(ctx.bug, "%8lu| %s\n", off, s.name.c_str());
        if (words == 2) {
            std::fprintf(ctx.bug, "%8lu| %s+1\n", off + 1, s.name.c_str());
        } else if (words > 2) {
            std::fprintf(ctx.bug, "%8s|                 %lu\n", "", static_cast<unsigned long>(words));
            std::fprintf(ctx.bug, "%8s| ...\n", "");
        }
        std::fprintf(ctx.bug, "%8s+-----------------\n", "");
    }
    std::fprintf(ctx.bug, "\n%s\n\n", stars.c_str());
}

}  // namespace kv::codegen
