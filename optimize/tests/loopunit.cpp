// refine-loopunit OUT REG: writes an optimized icode unit of one function
// through kvrefine's own output preparation and block writer, for the code
// generator and the simulator to run. Nothing makes counted loops from C
// yet, so the function is built here as the loop passes leave one:
//
//   int loopsum(void)
//   {
//       m = 5; s = 0; i = 1;                 m: the counter "L$1", class C_REG
//       INITLOOP(m, m = m - 1);                 in REG, its constant moved down
//                                            i: class C_REG in AR5
//   head:
//       LOOP(m);
//       s = s + i++;                         split: s += i; i += 1
//       if (ENDLOOP(m = m - 1)) goto head; else goto out;
//   out:
//       x = 7;                               merged: return ... + (x = 7)
//       return s * 10 + i + x;
//   }
//
// The loop runs 5 times: s = 1 + 2 + 3 + 4 + 5 = 15, i = 6, and the
// function returns 15 * 10 + 6 + 7 = 163.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"
#include "optimize/fold.hpp"
#include "optimize/outforms.hpp"
#include "optimize/writer.hpp"

using namespace kv::refine;
using namespace kv::icode;

namespace {

Symbol& add_symbol(Context& ctx, const char* name, std::uint8_t cls, std::uint32_t type, int level, int index,
                   std::uint32_t offset = 0) {
    Symbol& s = ctx.symbols.emplace_back();
    s.id = static_cast<std::uint32_t>(ctx.symbols.size());
    s.rec.name = name;
    s.rec.storage_class = cls;
    s.rec.stype = type;
    s.rec.size = 16;
    s.rec.align = 16;
    s.rec.offset = offset;
    s.level = level;
    s.index = index;
    return s;
}

TreePtr var(const Symbol& s) {
    auto t = make_node(NAME, T_INT);
    t->node.value = s.id;
    return t;
}

TreePtr icon(int v) { return make_icon(T_INT, v); }

TreePtr asg(const Symbol& s, TreePtr value) { return make_node(ASG, T_INT, var(s), std::move(value)); }

// m = m - 1 as the simplifier keeps it: m = m + -1.
TreePtr decrement(const Symbol& m) { return asg(m, make_node(PLUS, T_INT, var(m), icon(-1))); }

TreePtr labelref(int n) {
    auto t = make_node(LABELREF, T_INT);
    t->node.value = static_cast<std::uint32_t>(n);
    return t;
}

void add(Context& ctx, TreePtr t, std::uint16_t line) {
    Stmt s;
    s.tree = std::move(t);
    s.line = s.rline = line;
    ctx.fn.stmts.push_back(std::move(s));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: refine-loopunit OUT REG\n", stderr);
        return 2;
    }
    char* end = nullptr;
    long reg = std::strtol(argv[2], &end, 10);
    if (!end || *end != '\0' || reg < 3 || reg > 8) {
        std::fputs("refine-loopunit: the counter's register is 3 to 8\n", stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "refine-loopunit: cannot open %s\n", argv[1]);
        return 1;
    }
    Context ctx;
    ctx.argv = {"kvrefine", "-q", "loop"};
    FileSink sink(out);
    ctx.writer = std::make_unique<BlockWriter>(&sink);
    try {
        write_header(ctx);
        write_stamp(ctx);
        write_file_name(ctx, "loop.c");
        Symbol& f = add_symbol(ctx, "_loopsum", C_EXT, 0x24, 0, 0);
        write_symbol(ctx, f, false);
        write_control(ctx, kBF, 1);
        write_control(ctx, kEA, 1);
        Symbol& m = add_symbol(ctx, "L$1", C_REG, T_INT, 2, 0, static_cast<std::uint32_t>(reg));
        Symbol& i = add_symbol(ctx, "_i", C_REG, T_INT, 2, 1, 5);
        Symbol& s = add_symbol(ctx, "_s", C_AUTO, T_INT, 2, 2);
        Symbol& x = add_symbol(ctx, "_x", C_AUTO, T_INT, 2, 3);
        for (Symbol* l : {&m, &i, &s, &x}) {
            write_symbol(ctx, *l, false);
            ctx.fn.locals.push_back(l);
        }
        write_control(ctx, kEL, 1);
        ctx.fn.symbol = &f;
        ctx.fn.next_label = 10;
        add(ctx, asg(m, icon(5)), 2);
        add(ctx, asg(s, icon(0)), 3);
        add(ctx, asg(i, icon(1)), 4);
        add(ctx, make_node(kInitLoop, T_INT, var(m), decrement(m)), 0);
        auto head = make_node(LABELDEF, 0);
        head->node.value = 1;
        add(ctx, std::move(head), 5);
        auto loop = make_node(LOOP, T_INT, var(m));
        loop->node.value = 2;
        add(ctx, std::move(loop), 0);
        add(ctx, asg(s, make_node(PLUS, T_INT, var(s), make_node(PLUSPLUS, T_INT, var(i), icon(1)))), 6);
        auto endloop = make_node(ENDLOOP, T_INT, decrement(m));
        endloop->node.value = 2;
        add(ctx, make_node(IF, T_INT, std::move(endloop), make_node(COMMA, T_INT, labelref(1), labelref(2))), 7);
        auto exit = make_node(LABELDEF, 0);
        exit->node.value = 2;
        add(ctx, std::move(exit), 8);
        add(ctx, asg(x, icon(7)), 8);
        TreePtr sum = make_node(PLUS, T_INT, make_node(MULT, T_INT, var(s), icon(10)), var(i));
        auto fname = make_node(NAME, 0x24);
        fname->node.value = f.id;
        add(ctx, make_node(RETURN, T_INT, std::move(fname), make_node(PLUS, T_INT, std::move(sum), var(x))), 9);
        FlowGraph g;
        sequence_statements(ctx);
        build_cfg(ctx, g);
        prepare_output(ctx, g);
        write_blocks(ctx, g);
        write_control(ctx, kEF, 10);
        bool ok = ctx.writer->finish();
        if (!ok) {
            std::fprintf(stderr, "refine-loopunit: cannot write %s\n", argv[1]);
            std::remove(argv[1]);
            return 1;
        }
    } catch (const Stop& stop) {
        std::fprintf(stderr, "%s", stop.what());
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
