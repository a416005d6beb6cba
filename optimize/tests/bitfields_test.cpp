// Bit-field expansion on trees written as text: reads in value and test
// context, statement stores, compound stores, relations, and the accesses
// that stay as they are. Expected trees are the word operations before the
// simplifier runs over them (t30 is a pointer to the unsigned word).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimize/bitfields.hpp"
#include "optimize/fold.hpp"
#include "optimize/rules.hpp"
#include "optimize/tests/tree_text.hpp"

using namespace kv::refine;
using namespace kv::refine::testing;
using namespace kv::icode;

namespace {

// Symbols by letter: s a structure variable, p a pointer to one, x a
// variable, f and g functions; members a (signed, 3 bits at bit 5), b
// (unsigned, 5 bits at bit 19), w (signed, 16 bits at bit 32), o
// (unsigned, 1 bit at bit 48), m (a structure member at bit 64) and k
// (unsigned, 4 bits at bit 4 of m).
struct Fixture {
    Context ctx;
    Fixture() {
        for (int i = 1; i <= 'z'; ++i) {
            Symbol& s = ctx.symbols.emplace_back();
            s.id = static_cast<std::uint32_t>(i);
            s.rec.name = std::string("_") + static_cast<char>(i);
            s.rec.storage_class = C_EXT;
        }
        field('a', 3, 5, T_INT);
        field('b', 5, 19, T_UINT);
        field('w', 16, 32, T_INT);
        field('o', 1, 48, T_UINT);
        field('k', 4, 4, T_UINT);
        Symbol& m = sym('m');
        m.rec.storage_class = C_MOS;
        m.rec.offset = 64;
        ctx.opt.level = 1;
    }
    Symbol& sym(char c) { return ctx.symbols[static_cast<std::size_t>(c) - 1]; }
    void field(char c, std::uint32_t size, std::uint32_t offset, std::uint16_t type) {
        Symbol& s = sym(c);
        s.rec.storage_class = C_FIELD;
        s.rec.size = size;
        s.rec.offset = offset;
        s.rec.stype = type;
    }
    std::string expand(const std::string& text, int context, bool simplified = false) {
        bool changed = false;
        auto t = expand_bitfield_tree(ctx, parse_tree(text), context, changed);
        if (simplified) t = simplify(std::move(t));
        return tree_text(t.get());
    }
};

struct Row {
    const char* in;
    int context;  // 0 value, 1 test, 2 statement
    const char* out;
};

#define W(n) "(deref u (+ t30 (pconv t30 (addr sp s:s)) " #n ":i))"
#define WP(n) "(deref u (+ t30 (pconv t30 p:sp) " #n ":i))"

}  // namespace

// Reads: an unsigned field is masked and shifted down; a signed one is
// masked, shifted up to the word's top and down again with its sign; a
// test only masks.
TEST(BitFields, Reads) {
    Fixture f;
    const Row rows[] = {
        {"(. i s:s a:i)", 0, "(>> i (conv i (<< u (& u " W(0) " 224:u) 8:i)) 13:i)"},
        {"(-> u p:sp b:u)", 0, "(>> u (& u " WP(1) " 248:u) 3:i)"},
        {"(. i s:s w:i)", 0, "(conv i (& u " W(2) " 65535:u))"},
        {"(. u (. s s:s m:s) k:u)", 0, "(>> u (& u " W(4) " 240:u) 4:i)"},
        {"(cbranch v (. u s:s b:u) (label v 2))", 2, "(cbranch v (& u " W(1) " 248:u) (label v 2))"},
        {"(&& i (. i s:s a:i) x:i)", 0, "(&& i (& u " W(0) " 224:u) x:i)"},
        {"(+ i (. i s:s w:i) x:i)", 0, "(+ i (conv i (& u " W(2) " 65535:u)) x:i)"},
        // Not a bit field: unchanged.
        {"(. i s:s x:i)", 0, "(. i s:s x:i)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(f.expand(r.in, r.context), r.out);
    }
}

// Statement stores: 0 clears the field's bits with &=, all ones sets them
// with |=, a field that fills its word is stored whole, any other value is
// merged into the word; compound operators other than &=, |=, ^= are
// expanded, a one-bit field stepped flips, a product by 2^k shifts.
TEST(BitFields, Stores) {
    Fixture f;
    const Row rows[] = {
        {"(= i (. i s:s a:i) 0:i)", 2, "(&= u " W(0) " (| u (<< u (& u (conv u 0:i) 7:u) 5:i) 65311:u))"},
        {"(= u (-> u p:sp b:u) 31:u)", 2, "(|= u " WP(1) " (<< u (& u 31:u 31:u) 3:i))"},
        {"(= u (-> u p:sp b:u) 63:u)", 2, "(|= u " WP(1) " (<< u (& u 31:u 31:u) 3:i))"},
        {"(= i (. i s:s w:i) x:i)", 2, "(= u " W(2) " (conv u x:i))"},
        {"(= i (. i s:s a:i) x:i)", 2,
         "(= u " W(0) " (| u (& u " W(0) " 65311:u) (<< u (& u (conv u x:i) 7:u) 5:i)))"},
        {"(&= u (. u s:s b:u) x:u)", 2, "(&= u " W(1) " (| u (<< u (& u x:u 31:u) 3:i) 65287:u))"},
        {"(^= u (. u s:s b:u) x:u)", 2, "(^= u " W(1) " (<< u (& u x:u 31:u) 3:i))"},
        {"(+= u (. u s:s b:u) x:u)", 2,
         "(= u " W(1) " (| u (& u " W(1) " 65287:u) (<< u (& u (+ u (>> u (& u " W(1)
         " 248:u) 3:i) x:u) 31:u) 3:i)))"},
        {"(++ u (. u s:s b:u) 1:u)", 2,
         "(= u " W(1) " (| u (& u " W(1) " 65287:u) (<< u (& u (+ u (>> u (& u " W(1)
         " 248:u) 3:i) 1:u) 31:u) 3:i)))"},
        {"(*= u (. u s:s b:u) 4:u)", 2,
         "(= u " W(1) " (| u (& u " W(1) " 65287:u) (<< u (& u (<< u (>> u (& u " W(1)
         " 248:u) 3:i) 2:i) 31:u) 3:i)))"},
        {"(+= u (. u s:s o:u) x:u)", 2, "(^= u " W(3) " (& u x:u 1:u))"},
        {"(= u (. u s:s b:u) (^ u (. u s:s b:u) x:u))", 2, "(^= u " W(1) " (<< u (& u x:u 31:u) 3:i))"},
        // The word's pointer is computed once by &=: a call may stand there.
        {"(= u (-> u (call sp g:p) b:u) 0:u)", 2,
         "(&= u (deref u (+ t30 (pconv t30 (call sp g:p)) 1:i)) (| u (<< u (& u 0:u 31:u) 3:i) 65287:u))"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(f.expand(r.in, r.context), r.out);
    }
    // Through the simplifier, clearing and setting are one operation each.
    EXPECT_EQ(f.expand("(= i (. i s:s a:i) 0:i)", 2, true),
              "(&= u (deref u (pconv t30 (addr sp s:s))) 65311:u)");
    EXPECT_EQ(f.expand("(= u (-> u p:sp b:u) 31:u)", 2, true),
              "(|= u (deref u (+ t30 (pconv t30 p:sp) 1:i)) 248:u)");
}

// Stores that stay as the code generator knows them: a value with an
// effect stored as a statement (it could change the word between the read
// and the write), a merge that would evaluate a target with an effect
// twice, a floating value.
TEST(BitFields, StoresThatStay) {
    Fixture f;
    const Row rows[] = {
        {"(= i (. i s:s a:i) (call i f:p))", 2, "(= i (. i s:s a:i) (call i f:p))"},
        {"(= u (-> u (call sp g:p) b:u) 5:u)", 2, "(= u (-> u (call sp g:p) b:u) 5:u)"},
        {"(+= u (-> u (call sp g:p) b:u) x:u)", 2, "(+= u (-> u (call sp g:p) b:u) x:u)"},
        {"(= i (. i s:s a:i) +2.5:f)", 2, "(= i (. i s:s a:i) +2.5:f)"},
        // A used store through a target with an effect: its value is still expanded.
        {"(+ i (= u (-> u (call sp g:p) b:u) (. u s:s b:u)) 1:i)", 0,
         "(+ i (= u (-> u (call sp g:p) b:u) (>> u (& u " W(1) " 248:u) 3:i)) 1:i)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(f.expand(r.in, r.context), r.out);
    }
}

// Stores whose value is used: the new value is computed once, into a 'B'
// temporary ({ is the first one's letter here) unless it is a constant or
// an automatic, stored as a statement would store it, and read back as the
// field holds it (cut to its width, a signed field's sign spread). f++
// keeps the old value in the temporary.
TEST(BitFields, StoresWhoseValueIsUsed) {
    const std::string read_a = "(>> i (conv i (<< u (& u " W(0) " 224:u) 8:i)) 13:i)";
    const std::string merge_a = "(| u (& u " W(0) " 65311:u) (<< u (& u (conv u ";
    struct ValueRow {
        const char* in;
        bool automatic_x;
        std::string out;
    };
    const ValueRow rows[] = {
        {"(+ i (= i (. i s:s a:i) x:i) 1:i)", false,
         "(+ i (, i (= i {:i x:i) (, i (= u " W(0) " " + merge_a +
             "{:i) 7:u) 5:i))) (>> i (<< i {:i 13:i) 13:i))) 1:i)"},
        {"(+ i (= i (. i s:s a:i) x:i) 1:i)", true,
         "(+ i (, i (= u " W(0) " " + merge_a + "x:i) 7:u) 5:i))) (>> i (<< i x:i 13:i) 13:i)) 1:i)"},
        {"(+ i (= u (. u s:s b:u) (. u s:s b:u)) 1:i)", false,
         "(+ i (, u (= u {:u (& u (>> u " W(1) " 3:i) 31:u)) (, u (= u " W(1) " (| u (& u " W(1) " 65287:u) "
         "(<< u (& u {:u 31:u) 3:i))) (& u {:u 31:u))) 1:i)"},
        {"(= u (. u s:s b:u) (call u f:p))", false,
         "(, u (= u {:u (call u f:p)) (, u (= u " W(1) " (| u (& u " W(1) " 65287:u) "
         "(<< u (& u {:u 31:u) 3:i))) (& u {:u 31:u)))"},
        // 40 in 5 bits is 8; 5 in a signed 3-bit field is -3.
        {"(= u (. u s:s b:u) 40:u)", false,
         "(, u (= u " W(1) " (| u (& u " W(1) " 65287:u) (<< u (& u 8:u 31:u) 3:i))) 8:u)"},
        {"(= i (. i s:s a:i) 5:i)", false, "(, i (= u " W(0) " " + merge_a + "5:i) 7:u) 5:i))) -3:i)"},
        {"(++ i (. i s:s a:i) 1:i)", false,
         "(, i (, i (= i {:i " + read_a + ") (= u " W(0) " " + merge_a + "(+ i " + read_a +
             " 1:i)) 7:u) 5:i)))) {:i)"},
    };
    for (const ValueRow& r : rows) {
        SCOPED_TRACE(r.in);
        Fixture f;
        if (r.automatic_x) f.sym('x').rec.storage_class = C_AUTO;
        EXPECT_EQ(f.expand(r.in, 0), r.out);
        if (!r.automatic_x && r.out.find('{') != std::string::npos) {
            ASSERT_EQ(f.ctx.symbols.size(), std::size_t{'z' + 1});
            EXPECT_EQ(f.ctx.symbols.back().rec.name, "B$1");
            EXPECT_EQ(f.ctx.symbols.back().rec.storage_class, C_AUTO);
        }
    }
}

// Relations: a field compared with 0 for equality is tested by its mask,
// the sign of a signed field by its top bit; a constant on the left is
// mirrored to the right.
TEST(BitFields, Relations) {
    Fixture f;
    const Row rows[] = {
        {"(== i (. u s:s b:u) 0:u)", 0, "(== i (& u " W(1) " 248:u) 0:u)"},
        {"(!= i (. i s:s a:i) 0:i)", 0, "(!= i (& u " W(0) " 224:u) 0:u)"},
        {"(< i (. i s:s a:i) 0:i)", 0, "(!= i (& u " W(0) " 128:u) 0:u)"},
        {"(>= i (. i s:s a:i) 0:i)", 0, "(== i (& u " W(0) " 128:u) 0:u)"},
        // Orders against a value the field holds: the masked word against
        // the value in the field's place (unsigned), a signed field with
        // its top bit at the top of an int.
        {"(u< i (. u s:s b:u) 0:u)", 0, "(u< i (& u " W(1) " 248:u) 0:u)"},
        {"(> i 3:u (. u s:s b:u))", 0, "(u< i (& u " W(1) " 248:u) 24:u)"},
        {"(>= i (. u s:s b:u) 7:u)", 0, "(u>= i (& u " W(1) " 248:u) 56:u)"},
        {"(< i (. i s:s a:i) 2:i)", 0, "(< i (conv i (<< u (& u " W(0) " 224:u) 8:i)) 16384:i)"},
        // Out of the field's range, or a signed field in an unsigned order: read out.
        {"(< i (. i s:s a:i) 4:i)", 0, "(< i (>> i (conv i (<< u (& u " W(0) " 224:u) 8:i)) 13:i) 4:i)"},
        {"(u> i (. i s:s a:i) 1:u)", 0, "(u> i (>> i (conv i (<< u (& u " W(0) " 224:u) 8:i)) 13:i) 1:u)"},
        {"(== i (. i s:s a:i) x:i)", 0, "(== i (>> i (conv i (<< u (& u " W(0) " 224:u) 8:i)) 13:i) x:i)"},
        // A value the field holds is compared in the field's place.
        {"(== i (. u s:s b:u) 3:u)", 0, "(== i (& u " W(1) " 248:u) 24:u)"},
        {"(!= i (. u s:s b:u) 31:u)", 0, "(!= i (& u " W(1) " 248:u) 248:u)"},
        {"(!= i (. i s:s a:i) 3:i)", 0, "(!= i (& u " W(0) " 224:u) 96:u)"},
        {"(== i 3:i (. i s:s a:i))", 0, "(== i (& u " W(0) " 224:u) 96:u)"},
        // 4 and -1 in a signed 3-bit field: read out and compared whole.
        {"(== i (. i s:s a:i) 4:i)", 0, "(== i (>> i (conv i (<< u (& u " W(0) " 224:u) 8:i)) 13:i) 4:i)"},
        {"(== i (. i s:s a:i) -1:i)", 0, "(== i (>> i (conv i (<< u (& u " W(0) " 224:u) 8:i)) 13:i) -1:i)"},
        {"(== i (. u s:s b:u) 32:u)", 0, "(== i (>> u (& u " W(1) " 248:u) 3:i) 32:u)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(f.expand(r.in, r.context), r.out);
    }
}

// The pass runs at level 1 and above only, over every statement, and a
// volatile access stays volatile in its word.
TEST(BitFields, PassLevelsAndQualifiers) {
    for (int level : {0, 1}) {
        Fixture f;
        f.ctx.opt.level = level;
        FlowGraph g;
        auto block = std::make_unique<Block>();
        Stmt s;
        s.tree = parse_tree("(= i (. i s:s a:i) 0:i)");
        block->stmts.push_back(std::move(s));
        g.entry = block.get();
        g.layout.push_back(std::move(block));
        expand_bitfields(f.ctx, g);
        std::string out = tree_text(g.entry->stmts[0].tree.get());
        EXPECT_EQ(out, level == 0 ? "(= i (. i s:s a:i) 0:i)"
                                  : "(&= u (deref u (pconv t30 (addr sp s:s))) 65311:u)");
    }
    Fixture f;
    auto t = parse_tree("(. u s:s b:u)");
    t->node.qual = Q_VOLATILE;
    bool changed = false;
    t = expand_bitfield_tree(f.ctx, std::move(t), 0, changed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(t->node.op, SRL);
    EXPECT_EQ(t->left->left->node.op, UMULT);
    EXPECT_EQ(t->left->left->node.qual, Q_VOLATILE);
}

// A statement cut at its commas keeps the order of evaluation; the target
// of an assignment is never cut.
TEST(BitFields, CommasSplitIntoStatements) {
    struct SplitRow {
        const char* in;
        std::vector<std::string> out;
    };
    const SplitRow rows[] = {
        {"(, i (call i f:p) (= i x:i 1:i))", {"(call i f:p)", "(= i x:i 1:i)"}},
        {"(cbranch v (, i (call i f:p) x:i) (label v 2))", {"(call i f:p)", "(cbranch v x:i (label v 2))"}},
        {"(= i x:i (, i (call i f:p) y:i))", {"(= i x:i (, i (call i f:p) y:i))"}},
        {"(, i (, i (call i f:p) (call i g:p)) (+ i (, i (call i h:p) x:i) 1:i))",
         {"(, i (call i f:p) (call i g:p))", "(call i h:p)", "(+ i x:i 1:i)"}},
        {"(call i f:p)", {"(call i f:p)"}},
    };
    for (const SplitRow& r : rows) {
        SCOPED_TRACE(r.in);
        std::vector<std::string> got;
        for (auto& part : split_commas(parse_tree(r.in))) got.push_back(tree_text(part.get()));
        EXPECT_EQ(got, r.out);
    }
}
