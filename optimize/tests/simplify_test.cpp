// The simplifier's rules on trees written as text, and a property test:
// random typed trees keep their values through the simplifier and the
// output forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "optimize/fold.hpp"
#include "optimize/rules.hpp"
#include "optimize/tests/tree_text.hpp"

using namespace kv::refine;
using namespace kv::refine::testing;
using namespace kv::icode;

namespace {

struct Row {
    const char* in;
    const char* out;
};

void check_rows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        auto t = simplify(parse_tree(r.in));
        EXPECT_EQ(tree_text(t.get()), r.out);
    }
}

}  // namespace

// Worked out from the rules: canonical sums keep constants on the right and
// gathered, subtraction of a signed constant is addition of its negation,
// shifts left are products, divisions and remainders by powers of two are
// shifts and masks only where the dividend cannot be negative.
TEST(Simplifier, ArithmeticAndShifts) {
    check_rows({
        {"(+ i 5:i x:i)", "(+ i x:i 5:i)"},
        {"(+ i (+ i x:i 3:i) 4:i)", "(+ i x:i 7:i)"},
        {"(+ i (+ i x:i 3:i) y:i)", "(+ i (+ i x:i y:i) 3:i)"},
        {"(+ i x:i (neg i y:i))", "(- i x:i y:i)"},
        {"(+ i (- i x:i y:i) y:i)", "x:i"},
        {"(+ i x:i (+ i y:i z:i))", "(+ i (+ i y:i z:i) x:i)"},
        {"(+ i (* i x:i y:i) (+ i a:i b:i))", "(+ i (+ i (* i x:i y:i) a:i) b:i)"},
        {"(+ i (* i a:i 4:i) (* i b:i 2:i))", "(* i (+ i (* i a:i 2:i) b:i) 2:i)"},
        {"(+ i (* i a:i 3:i) (* i a:i 5:i))", "(* i a:i 8:i)"},
        {"(- i (* i a:i 5:i) (* i a:i 3:i))", "(* i a:i 2:i)"},
        {"(+ i (+ i (* i x:i 3:i) y:i) (* i x:i 2:i))", "(+ i (* i x:i 5:i) y:i)"},
        {"(+ i (+ i x:i y:i) x:i)", "(+ i (* i x:i 2:i) y:i)"},
        {"(- i (+ i x:i y:i) x:i)", "y:i"},
        {"(- i (- i (* i x:i 4:i) y:i) x:i)", "(- i (* i x:i 3:i) y:i)"},
        {"(+ i (+ i (call i f:p) y:i) (call i f:p))", "(+ i (+ i (call i f:p) y:i) (call i f:p))"},
        {"(- i x:i 5:i)", "(+ i x:i -5:i)"},
        {"(- i (- i x:i 3:i) -4:i)", "(+ i x:i 1:i)"},
        {"(- u x:u 5:u)", "(- u x:u 5:u)"},
        {"(- i x:i -32768:i)", "(- i x:i -32768:i)"},
        {"(- l x:l 70000:l)", "(+ l x:l -70000:l)"},
        {"(- i x:i x:i)", "0:i"},
        {"(- i 0:i y:i)", "(neg i y:i)"},
        {"(- i x:i (neg i y:i))", "(+ i x:i y:i)"},
        {"(<< i x:i 3:i)", "(* i x:i 8:i)"},
        {"(<< i x:i 15:i)", "(* i x:i -32768:i)"},
        {"(<< i x:i 0:i)", "x:i"},
        {"(<< i x:i 16:i)", "0:i"},
        {"(>> i x:i 20:i)", "(>> i x:i 15:i)"},
        {"(>> u x:u 20:i)", "0:u"},
        {"(>> u x:u 16:i)", "0:u"},
        {"(>> i (>> i x:i 2:i) 3:i)", "(>> i x:i 5:i)"},
        {"(>> u (| u x:u 15:u) 4:i)", "(>> u x:u 4:i)"},
        {"(>> i (+ i x:i 3:i) 2:i)", "(>> i (+ i x:i 3:i) 2:i)"},
        {"(>> i (^ i x:i 3:i) 2:i)", "(>> i x:i 2:i)"},
        {"(>> u (>> u x:u 9:i) 9:i)", "0:u"},
        {"(* i (>> i x:i 4:i) 4:i)", "(& i (>> i x:i 2:i) -4:i)"},
        // (x & ~3) * 2 is (x * 2) & ~7.
        {"(* u (>> u x:u 2:i) 8:u)", "(& u (* u x:u 2:u) 65528:u)"},
        {"(* i (+ i x:i 3:i) 4:i)", "(+ i (* i x:i 4:i) 12:i)"},
        {"(* i (+ i x:i 10000:i) 4:i)", "(* i (+ i x:i 10000:i) 4:i)"},
        {"(* u (| u x:u 3:u) 4:u)", "(| u (* u x:u 4:u) 12:u)"},
        {"(>> u (& u x:u 240:u) 4:i)", "(& u (>> u x:u 4:i) 15:u)"},
        {"(>> i (& i x:i -256:i) 4:i)", "(& i (>> i x:i 4:i) -16:i)"},
        // Two unsigned long constants whose product passes 2^63 keep the low bits.
        {"(* ul 4294934528:ul 4294967259:ul)", "1212416:ul"},
        {"(* i x:i 1:i)", "x:i"},
        {"(* i x:i 0:i)", "0:i"},
        {"(* i 3:i (* i x:i 5:i))", "(* i x:i 15:i)"},
        {"(* i x:i -1:i)", "(neg i x:i)"},
        {"(* i x:i -5:i)", "(neg i (* i x:i 5:i))"},
        {"(* i x:i -32768:i)", "(* i x:i -32768:i)"},
        {"(/ u x:u 4:u)", "(>> u x:u 2:i)"},
        {"(/ i x:i 4:i)", "(/ i x:i 4:i)"},
        // The mask moves behind the shift: 0x7FFF >> 2 is 0x1FFF.
        {"(/ i (& i y:i 32767:i) 4:i)", "(& i (>> i y:i 2:i) 8191:i)"},
        {"(/ i x:i 1:i)", "x:i"},
        {"(/ i x:i -1:i)", "(neg i x:i)"},
        {"(/ i (* i x:i 6:i) 3:i)", "(* i x:i 2:i)"},
        {"(/ i (* i x:i 4:i) 2:i)", "(/ i (* i x:i 4:i) 2:i)"},
        {"(/ i (* i x:i -6:i) 3:i)", "(neg i (* i x:i 2:i))"},
        {"(% u x:u 8:u)", "(& u x:u 7:u)"},
        {"(% i x:i 8:i)", "(% i x:i 8:i)"},
        {"(% i (& i y:i 127:i) 8:i)", "(& i y:i 7:i)"},
        {"(% i (* i y:i 16:i) 8:i)", "0:i"},
        {"(% u (& u y:u 7:u) (| u z:u 8:u))", "(& u y:u 7:u)"},
        {"(~ i x:i)", "(^ i x:i -1:i)"},
        {"(neg i (neg i x:i))", "x:i"},
        {"(/ l (conv l x:i) 40000:l)", "0:l"},
        {"(/ l (conv l x:i) -40000:l)", "0:l"},
        {"(/ l (conv l x:i) 32768:l)", "(/ l (conv l x:i) 32768:l)"},
        {"(/ l (conv l x:u) 40000:l)", "(/ l (conv l x:u) 40000:l)"},
        {"(, i x:i y:i)", "y:i"},
        {"(, i (call i f:p) y:i)", "(, i (call i f:p) y:i)"},
        {"(= i x:i x:i)", "x:i"},
        {"(= i x:i y:i)", "(= i x:i y:i)"},
    });
}

TEST(Simplifier, FloatingArithmetic) {
    check_rows({
        {"(/ f x:f 4.0:f)", "(* f x:f +0.25:f)"},
        {"(/ f x:f 0.5:f)", "(* f x:f +2.0:f)"},
        {"(/ f x:f 3.0:f)", "(/ f x:f +3.0:f)"},
        {"(* f x:f 1.0:f)", "x:f"},
        {"(* f 1.0:f x:f)", "x:f"},
        {"(* f x:f -1.0:f)", "(neg f x:f)"},
        {"(+ f x:f 0.0:f)", "(+ f x:f +0.0:f)"},
    });
}

// Known bits decide masks: an AND that removes nothing goes, bits known to be
// set need no OR, an exclusive or of bits known clear or known set is an OR
// or an AND.
TEST(Simplifier, KnownBitsAndBitwiseOperators) {
    check_rows({
        {"(& u (| u (& u x:u 15:u) 48:u) 63:u)", "(| u (& u x:u 15:u) 48:u)"},
        {"(& u (>> u x:u 12:i) 255:u)", "(>> u x:u 12:i)"},
        {"(& u (>> u x:u 12:i) 12:u)", "(& u (>> u x:u 12:i) 12:u)"},
        {"(& u (& u x:u 60:u) 15:u)", "(& u x:u 12:u)"},
        {"(& i x:i 0:i)", "0:i"},
        {"(| i x:i 0:i)", "x:i"},
        {"(^ i x:i 0:i)", "x:i"},
        {"(^ i x:i x:i)", "0:i"},
        {"(& i x:i x:i)", "x:i"},
        {"(| i (| i x:i 48:i) 16:i)", "(| i x:i 48:i)"},
        {"(| i (& i x:i 15:i) (| i y:i 16:i))", "(| i (| i (& i x:i 15:i) y:i) 16:i)"},
        {"(| i (& i x:i 12:i) (& i y:i 12:i))", "(& i (| i x:i y:i) 12:i)"},
        {"(^ i (* i x:i 8:i) (* i y:i 2:i))", "(* i (^ i (* i x:i 4:i) y:i) 2:i)"},
        {"(| u (| u x:u 255:u) 65280:u)", "65535:u"},
        {"(^ i (& i x:i 15:i) 48:i)", "(| i (& i x:i 15:i) 48:i)"},
        // x ^ 1 with bit 0 of x set clears it; bit 0 of the OR is then unused.
        {"(^ i (| i x:i 3:i) 1:i)", "(& i (| i x:i 2:i) -2:i)"},
        {"(| i (< i x:i y:i) 1:i)", "1:i"},
        {"(| i (& i x:i 5:i) 7:i)", "7:i"},
        // Bits the OR sets are not needed from its operand: 5 & ~6 is 1.
        {"(| i (& i x:i 5:i) 6:i)", "(| i (& i x:i 1:i) 6:i)"},
        // Demanded bits: the mask reaches through sums, products, bitwise
        // operators and conversions.
        {"(& u (| u x:u 15:u) 240:u)", "(& u x:u 240:u)"},
        {"(& i (+ i x:i 256:i) 255:i)", "(& i x:i 255:i)"},
        {"(& i (+ i x:i 4660:i) 255:i)", "(& i (+ i x:i 52:i) 255:i)"},
        {"(& i (- i x:i (& i y:i 3840:i)) 255:i)", "(& i x:i 255:i)"},
        {"(& i (+ i x:i 256:i) 3855:i)", "(& i (+ i x:i 256:i) 3855:i)"},
        {"(& i (* i x:i y:i) 1:i)", "(& i (& i x:i y:i) 1:i)"},
        {"(& i (+ i x:i y:i) 1:i)", "(& i (^ i x:i y:i) 1:i)"},
        {"(& i (neg i x:i) 1:i)", "(& i x:i 1:i)"},
        {"(& l (* l x:l y:l) 255:l)", "(& l (conv l (* i (conv i x:l) (conv i y:l))) 255:l)"},
        {"(& u (* u x:u 16:u) 240:u)", "(& u (* u x:u 16:u) 240:u)"},
        {"(& u (* u (| u x:u 256:u) 16:u) 240:u)", "(& u (* u x:u 16:u) 240:u)"},
        {"(& l (conv l x:i) -65536:l)", "(& l (conv l x:i) -65536:l)"},
        {"(& l (conv l x:u) -65536:l)", "0:l"},
        {"(& l (conv l (| u x:u 1:u)) 65534:l)", "(& l (conv l x:u) 65534:l)"},
        {"(& u (>> u (| u x:u 7:u) 4:i) 15:u)", "(& u (>> u x:u 4:i) 15:u)"},
        {"(& i (>> i (| i x:i 7:i) 4:i) 15:i)", "(& i (>> i x:i 4:i) 15:i)"},
        {"(& i (>> i (| i x:i 16384:i) 4:i) 3840:i)", "(& i (>> i (| i x:i 16384:i) 4:i) 3840:i)"},
        {"(& i (? i z:i (: i (| i x:i 256:i) 257:i)) 255:i)", "(& i (? i z:i (: i x:i 1:i)) 255:i)"},
        {"(& i 12:i x:i)", "(& i x:i 12:i)"},
        {"(^ i (& i x:i 3:i) 3:i)", "(& i (^ i x:i 3:i) 3:i)"},
        {"(* i (< i x:i y:i) (!= i z:i 0:i))", "(& i (< i x:i y:i) (!= i z:i 0:i))"},
    });
}

// The bits a value may have and the bits it surely has, within its width.
TEST(Simplifier, KnownBitsOfTrees) {
    struct BitsRow {
        const char* tree;
        std::uint32_t may, must;
    };
    const BitsRow rows[] = {
        {"(| u (& u x:u 15:u) 48:u)", 0x3F, 0x30},
        {"(< i x:i y:i)", 1, 0},
        {"x:i", 0xFFFF, 0},
        {"x:l", 0xFFFFFFFF, 0},
        {"(% u x:u 10:u)", 0x0F, 0},
        {"(% i (& i x:i 100:i) 10:i)", 0x0F, 0},
        {"(% i x:i 10:i)", 0xFFFF, 0},
        {"(>> u x:u 12:i)", 0x0F, 0},
        {"(>> i (| i x:i -32768:i) 12:i)", 0xFFFF, 0xFFF8},
        {"(* u (| u x:u 1:u) 8:u)", 0xFFF8, 8},
        {"(^ u (| u x:u 3:u) 1:u)", 0xFFFE, 0},  // bit 0 is 1 on both sides
        {"(^ u (& u x:u 3:u) 12:u)", 0x0F, 0},
        {"(conv l (| i x:i -32768:i))", 0xFFFFFFFF, 0xFFFF8000},
        {"(conv l (& i x:i 255:i))", 0xFF, 0},
        {"(conv u (| l x:l 65537:l))", 0xFFFF, 1},
        {"(? u z:i (: u 4:u 6:u))", 6, 4},
        {"(= u y:u 5:u)", 5, 5},
    };
    for (const BitsRow& r : rows) {
        SCOPED_TRACE(r.tree);
        auto t = parse_tree(r.tree);
        EXPECT_EQ(may_bits(t.get()), r.may);
        EXPECT_EQ(must_bits(t.get()), r.must);
    }
}

TEST(Simplifier, RelationsTestsAndConditionals) {
    check_rows({
        {"(u>= i x:u 0:u)", "1:i"},
        {"(u< i x:u 0:u)", "0:i"},
        {"(u< i x:u 1:u)", "(== i x:u 0:u)"},
        {"(u> i x:u 0:u)", "(!= i x:u 0:u)"},
        {"(u<= i x:u 0:u)", "(== i x:u 0:u)"},
        {"(< i x:i 1:i)", "(<= i x:i 0:i)"},
        {"(>= i x:i 1:i)", "(> i x:i 0:i)"},
        {"(<= i x:i 5:i)", "(< i x:i 6:i)"},
        {"(> i x:i 5:i)", "(>= i x:i 6:i)"},
        {"(<= i x:i 32767:i)", "(<= i x:i 32767:i)"},
        {"(== i x:i y:i)", "(== i (- i x:i y:i) 0:i)"},
        {"(!= i x:u y:u)", "(!= i (- u x:u y:u) 0:u)"},
        {"(== i (< i x:i y:i) 0:i)", "(>= i x:i y:i)"},
        {"(!= i (u< i x:u y:u) 0:i)", "(u< i x:u y:u)"},
        {"(! i x:i)", "(== i x:i 0:i)"},
        {"(! i (< i x:i y:i))", "(>= i x:i y:i)"},
        {"(== i x:i x:i)", "1:i"},
        {"(< i x:i x:i)", "0:i"},
        {"(< i (& i x:i 7:i) 8:i)", "1:i"},
        {"(< i (& i x:i 7:i) 0:i)", "0:i"},
        {"(< i x:i 0:i)", "(< i x:i 0:i)"},
        {"(== i (| i x:i 1:i) 0:i)", "0:i"},
        {"(u> i (>> u x:u 8:i) 255:u)", "0:i"},
        {"(&& i 0:i x:i)", "0:i"},
        {"(&& i 1:i x:i)", "(!= i x:i 0:i)"},
        {"(|| i x:i 1:i)", "1:i"},
        {"(|| i 0:i (< i x:i y:i))", "(< i x:i y:i)"},
        {"(&& i (< i x:i y:i) 7:i)", "(< i x:i y:i)"},
        {"(&& i (== i x:i 0:i) (== i y:u 0:u))", "(== i (|| i x:i y:u) 0:i)"},
        {"(|| i (! i x:i) (! i y:i))", "(== i (&& i x:i y:i) 0:i)"},
        {"(|| i (== i x:i 0:i) (== i x:i 4:i))", "(== i (& i x:i -5:i) 0:i)"},
        {"(|| i (== i x:u 8:u) (== i x:u 0:u))", "(== i (& u x:u 65527:u) 0:u)"},
        {"(|| i (== i x:i 0:i) (== i x:i 6:i))", "(|| i (== i x:i 0:i) (== i x:i 6:i))"},
        {"(? i 1:i (: i x:i y:i))", "x:i"},
        {"(? i 0:i (: i x:i y:i))", "y:i"},
        {"(? i z:i (: i x:i x:i))", "x:i"},
        {"(? i z:i (: i (= i x:i 1:i) (= i x:i 2:i)))", "(= i x:i (? i z:i (: i 1:i 2:i)))"},
        {"(? i z:i (: i (+= i x:i y:i) (+= i x:i a:i)))", "(+= i x:i (? i z:i (: i y:i a:i)))"},
        {"(? i z:i (: i (+= i x:i 1:i) (+= i x:i a:i)))", "(? i z:i (: i (+= i x:i 1:i) (+= i x:i a:i)))"},
        {"(? i z:i (: i (= i x:i 1:i) (= i y:i 2:i)))", "(? i z:i (: i (= i x:i 1:i) (= i y:i 2:i)))"},
        {"(< i (conv l x:i) 5:l)", "(< i x:i 5:i)"},
        {"(< i (conv l x:u) 5:l)", "(u< i x:u 5:u)"},
        {"(< i (conv l x:i) 40000:l)", "(< i (conv l x:i) 40000:l)"},
        {"(== i (conv l x:i) (conv l y:i))", "(== i (- i x:i y:i) 0:i)"},
        {"(< i (conv ul x:i) 5:ul)", "(< i (conv ul x:i) 5:ul)"},
        {"(? i (u>= i z:u 0:u) (: i x:i y:i))", "x:i"},
        {"(? i (< i x:i y:i) (: i 1:i 0:i))", "(< i x:i y:i)"},
        {"(? i (< i x:i y:i) (: i 0:i 1:i))", "(>= i x:i y:i)"},
        {"(? i x:i (: i 1:i 0:i))", "(!= i x:i 0:i)"},
        {"(? i x:i (: i 2:i 0:i))", "(? i x:i (: i 2:i 0:i))"},
        {"(< i (* i x:i 3:i) 0:i)", "(< i x:i 0:i)"},
        {"(== i (* i x:i 3:i) 0:i)", "(== i x:i 0:i)"},
        {"(< i (* i x:i 4:i) 0:i)", "(< i (* i x:i 4:i) 0:i)"},
        {"(< u (* u x:u 3:u) 0:u)", "(< u (* u x:u 3:u) 0:u)"},
        {"(< i (+ i x:i 3:i) 10:i)", "(< i x:i 7:i)"},
        {"(< i (+ i x:i 3:i) -32767:i)", "(< i (+ i x:i 3:i) -32767:i)"},
        {"(== i (+ i x:i 3:i) 0:i)", "(== i x:i -3:i)"},
        {"(== i (+ u x:u 3:u) 1:u)", "(== i x:u 65534:u)"},
        {"(u< i (+ u x:u 3:u) 10:u)", "(u< i (+ u x:u 3:u) 10:u)"},
        // Single-bit tests as values are the bit itself.
        {"(== i (& i x:i 4:i) 4:i)", "(& i (>> i x:i 2:i) 1:i)"},
        {"(!= i (& i x:i 4:i) 0:i)", "(& i (>> i x:i 2:i) 1:i)"},
        {"(== i (& i x:i 4:i) 0:i)", "(& i (^ i (>> i x:i 2:i) 1:i) 1:i)"},
        {"(!= i (& i x:i 1:i) 0:i)", "(& i x:i 1:i)"},
        {"(== i (& u x:u 8:u) 0:u)", "(conv i (& u (^ u (>> u x:u 3:i) 1:u) 1:u))"},
        {"(== i (< i x:i y:i) 1:i)", "(< i x:i y:i)"},
        {"(!= i (< i x:i y:i) 1:i)", "(^ i (< i x:i y:i) 1:i)"},
        // Addresses of variables and literals are not null.
        {"(== i (addr p x:i) (pconv p 0:i))", "0:i"},
        {"(!= i \"ab\":p (pconv p 0:i))", "1:i"},
        {"(== i y:p (pconv p 0:i))", "(== i y:p (pconv p 0:i))"},
        {"(!= i (& i x:i 6:i) 6:i)", "(!= i (& i x:i 6:i) 6:i)"},
        {"(< i x:i (+ i y:i 1:i))", "(<= i x:i y:i)"},
        {"(< i (& i x:i -32768:i) 0:i)", "(< i x:i 0:i)"},
        {"(>= i (| i x:i 7:i) 8:i)", "(>= i x:i 8:i)"},
        {"(< i (| i x:i 4:i) 8:i)", "(< i x:i 8:i)"},
        {"(< i (| i x:i 8:i) 12:i)", "(< i (| i x:i 8:i) 12:i)"},
        {"(< i (+ i (* i x:i y:i) 256:i) 0:i)", "(< i (* i x:i y:i) -256:i)"},
        {"(> i x:i (- i y:i 1:i))", "(>= i x:i y:i)"},
        {"(u< i x:u (+ u y:u 1:u))", "(u< i x:u (+ u y:u 1:u))"},
    });
}

TEST(Simplifier, BranchesAndSwitches) {
    check_rows({
        {"(cbranch v (u>= i x:u 0:u) (label v 3))", "0:i"},
        {"(cbranch v (u< i x:u 0:u) (label v 3))", "(branch i (label v 3))"},
        {"(cbranch v (!= i x:i 0:i) (label v 2))", "(cbranch v x:i (label v 2))"},
        {"(cbranch v (neg i x:i) (label v 2))", "(cbranch v x:i (label v 2))"},
        {"(cbranch v (% i x:i 8:i) (label v 2))", "(cbranch v (& i x:i 7:i) (label v 2))"},
        {"(cbranch v (& i (>> i x:i 3:i) 1:i) (label v 2))", "(cbranch v (& i x:i 8:i) (label v 2))"},
        {"(cbranch v (- i x:i y:i) (label v 2))", "(cbranch v (!= i x:i y:i) (label v 2))"},
        {"(cbranch v (!= i x:i y:i) (label v 2))", "(cbranch v (!= i x:i y:i) (label v 2))"},
        {"(cbranch v (== i x:i y:i) (label v 2))", "(cbranch v (== i (- i x:i y:i) 0:i) (label v 2))"},
        {"(cbranch v (^ i x:i 4:i) (label v 2))", "(cbranch v (!= i x:i 4:i) (label v 2))"},
        {"(cbranch v (^ i (& i x:i 4:i) 4:i) (label v 2))",
         "(cbranch v (== i (& i x:i 4:i) 0:i) (label v 2))"},
        {"(cbranch v (!= i (& i x:i 4:i) 0:i) (label v 2))", "(cbranch v (& i x:i 4:i) (label v 2))"},
        {"(cbranch v (>> u x:u 15:i) (label v 2))", "(cbranch v (& u x:u 32768:u) (label v 2))"},
        {"(cbranch v (>> i x:i 3:i) (label v 2))", "(cbranch v (& i x:i -8:i) (label v 2))"},
        {"(cbranch v (>> l x:l 3:i) (label v 2))", "(cbranch v (>> l x:l 3:i) (label v 2))"},
        {"(switch i x:i (list v (case v 1:i (label v 2)) (default v (label v 4))))",
         "(if v (!= i x:i 1:i) (list i (label v 4) (label v 2)))"},
        {"(switch i x:i (list v (list v (case v 1:i (label v 2)) (case v 3:i (label v 3))) "
         "(default v (label v 4))))",
         "(switch i x:i (list v (list v (case v 1:i (label v 2)) (case v 3:i (label v 3))) "
         "(default v (label v 4))))"},
    });
}

// Long chains from the input, of every shape the rules reassociate or look
// into, are simplified without a deep stack.
TEST(Simplifier, LongChainsNeedNoDeepStack) {
    const char* shapes[] = {"(+ i %s y:i)", "(& u %s (| u y:u 16:u))", "(^ i %s 1:i)",
                            "(< i %s y:i)", "(* i (+ i %s 3:i) y:i)", "(- i %s (* i y:i 2:i))",
                            "(| u (& u %s 255:u) 256:u)", "(^ u (* u %s 2:u) 8:u)"};
    for (const char* shape : shapes) {
        SCOPED_TRACE(shape);
        std::string text = "x:i";
        if (std::string(shape).find(" u ") != std::string::npos) text = "x:u";
        // Built as trees rather than text: the text reader recurses.
        auto seed = parse_tree(text);
        std::string one(shape);
        auto hole = one.find("%s");
        auto node = parse_tree(one.replace(hole, 2, text));
        std::unique_ptr<Tree> chain = std::move(seed);
        for (int i = 0; i < 40000; ++i) {
            auto step = copy_tree(node.get());
            Tree* slot = step.get();
            while (slot->left && slot->left->node.op != NAME) slot = slot->left.get();
            slot->left = std::move(chain);
            chain = std::move(step);
        }
        chain = simplify(std::move(chain));
        chain = unsimplify(std::move(chain));
        ASSERT_TRUE(chain);
        free_tree(std::move(chain));
    }
}

// Effects survive: a call's value may be dropped, the call may not.
TEST(Simplifier, EffectsStay) {
    check_rows({
        {"(* i (call i f:p) 0:i)", "(* i (call i f:p) 0:i)"},
        {"(- i (call i f:p) (call i f:p))", "(- i (call i f:p) (call i f:p))"},
        {"(u>= i (= u x:u y:u) 0:u)", "(u>= i (= u x:u y:u) 0:u)"},
        {"(&& i (= i x:i 0:i) 0:i)", "(&& i (= i x:i 0:i) 0:i)"},
        {"(>> u (= u x:u y:u) 16:i)", "(>> u (= u x:u y:u) 16:i)"},
    });
}

// The absolute value and the square ignore the operand's sign: an inner
// negation or absolute value goes, 1 - x turns into x - 1, a value without
// a sign bit and a square are their own absolute values. Unsigned values
// have no sign to drop.
TEST(Simplifier, AbsoluteValuesAndSquares) {
    check_rows({
        {"(abs i (neg i x:i))", "(abs i x:i)"},
        {"(abs i (abs i x:i))", "(abs i x:i)"},
        {"(sqr i (neg i x:i))", "(sqr i x:i)"},
        {"(sqr i (abs i x:i))", "(sqr i x:i)"},
        {"(abs l (neg l x:l))", "(abs l x:l)"},
        {"(abs f (neg f x:f))", "(abs f x:f)"},
        {"(abs i (sqr i x:i))", "(sqr i x:i)"},
        {"(abs i (* i x:i x:i))", "(* i x:i x:i)"},
        {"(abs i (* i (call i f:p) (call i f:p)))", "(abs i (* i (call i f:p) (call i f:p)))"},
        {"(abs i (& i x:i 255:i))", "(& i x:i 255:i)"},
        {"(abs i (& i x:i -1:i))", "(abs i x:i)"},
        {"(abs i (- i 1:i x:i))", "(abs i (+ i x:i -1:i))"},
        {"(sqr i (- i 1:i x:i))", "(sqr i (+ i x:i -1:i))"},
        {"(abs i (+ i (& i x:i 1:i) -1:i))", "(- i 1:i (& i x:i 1:i))"},
        {"(abs i (+ i x:i -1:i))", "(abs i (+ i x:i -1:i))"},
        {"(abs u (neg u x:u))", "(abs u (neg u x:u))"},
        {"(abs u (- u 1:u x:u))", "(abs u (- u 1:u x:u))"},
        {"(abs i x:i)", "(abs i x:i)"},
        {"(sqr i (& i x:i 1:i))", "(& i x:i 1:i)"},
    });
}

// Commas and stores of constants move out of operands: (a, b) op c is
// a, (b op c); a op (b, c) is b, (a op c); (x = k) op c is (x = k), (k op
// c). A comma drops a first part without effects, and a chain of commas
// leans to the left. Operators evaluated in order or conditionally keep
// their operands.
TEST(Simplifier, CommasMoveOut) {
    check_rows({
        {"(+ i (, i (call i f:p) y:i) z:i)", "(, i (call i f:p) (+ i y:i z:i))"},
        {"(+ i x:i (, i (call i f:p) y:i))", "(, i (call i f:p) (+ i x:i y:i))"},
        {"(neg i (, i (call i f:p) y:i))", "(, i (call i f:p) (neg i y:i))"},
        {"(+ i (= i x:i 3:i) y:i)", "(, i (= i x:i 3:i) (+ i y:i 3:i))"},
        {"(* i y:i (= i x:i 3:i))", "(, i (= i x:i 3:i) (* i y:i 3:i))"},
        {"(+ i (= i x:i 3:i) 4:i)", "(, i (= i x:i 3:i) 7:i)"},
        {"(= i y:i (, i (call i f:p) x:i))", "(, i (call i f:p) (= i y:i x:i))"},
        {"(= i y:i (= i x:i 3:i))", "(= i y:i (= i x:i 3:i))"},
        {"(, i (+ i a:i 1:i) b:i)", "b:i"},
        {"(, i (call i f:p) (, i (call i g:p) h:i))", "(, i (, i (call i f:p) (call i g:p)) h:i)"},
        {"(, i (, i (call i f:p) x:i) y:i)", "(, i (call i f:p) y:i)"},
        {"(&& i (, i (call i f:p) x:i) y:i)", "(&& i (, i (call i f:p) x:i) y:i)"},
        // Out of call arguments, in argument order; a part without effects goes.
        {"(call i f:p (, i (call i g:p) x:i))", "(, i (call i g:p) (call i f:p x:i))"},
        {"(call i f:p (list v a:i (, i (call i g:p) x:i)))", "(, i (call i g:p) (call i f:p (list v a:i x:i)))"},
        {"(call i f:p (list v (, i (call i g:p) a:i) (, i (call i h:p) x:i)))",
         "(, i (, i (call i g:p) (call i h:p)) (call i f:p (list v a:i x:i)))"},
        {"(call i f:p (list v (, i y:i a:i) x:i))", "(call i f:p (list v a:i x:i))"},
        {"(xcall i (list v a:i (, i (call i g:p) x:i)))", "(, i (call i g:p) (xcall i (list v a:i x:i)))"},
        {"(? i c:i (: i (, i (call i f:p) x:i) y:i))", "(? i c:i (: i (, i (call i f:p) x:i) y:i))"},
    });
}

// A value compared with its own logical negation is never equal to it.
TEST(Simplifier, ValuesAgainstTheirNegations) {
    check_rows({
        {"(== i x:i (== i x:i 0:i))", "0:i"},
        {"(!= i (== i x:i 0:i) x:i)", "1:i"},
        {"(== i (< i x:i y:i) (>= i x:i y:i))", "0:i"},
        {"(!= i (u< i c:u d:u) (u>= i c:u d:u))", "1:i"},
        {"(== i (< i x:i y:i) (>= i x:i z:i))", "(== i (< i x:i y:i) (>= i x:i z:i))"},
        {"(== i (call i f:p) (== i (call i f:p) 0:i))", "(== i (call i f:p) (== i (call i f:p) 0:i))"},
    });
}

// Stores: x = x goes, x = (x = e) is x = e, x = (y = 0) stores 0 twice.
TEST(Simplifier, StoresOfStores) {
    check_rows({
        {"(= i x:i x:i)", "x:i"},
        {"(= i x:i (= i x:i z:i))", "(= i x:i z:i)"},
        {"(= i y:i (= i x:i 0:i))", "(, i (= i x:i 0:i) (= i y:i 0:i))"},
        {"(= l y:l (= i x:i 0:i))", "(, l (= i x:i 0:i) (= l y:l 0:l))"},
        {"(= i y:i (= i x:i z:i))", "(= i y:i (= i x:i z:i))"},
        {"(= i x:i (= i x:i (call i f:p)))", "(= i x:i (call i f:p))"},
    });
}

// Tests negated as a whole: (a && b) == 0 is !a || !b and (a || b) == 0 is
// !a && !b when an operand is a test whose negation is no test against
// zero again; (c ? x : y) == 0 is c ? !x : !y when neither negated arm is
// x == 0. An unsigned a - k compared with -k is a compared with 0.
TEST(Simplifier, NegatedTestsAndDifferences) {
    check_rows({
        {"(== i (&& i (< i x:i y:i) z:i) 0:i)", "(|| i (>= i x:i y:i) (== i z:i 0:i))"},
        {"(== i (|| i (< i x:i y:i) (u> i a:u b:u)) 0:i)", "(&& i (>= i x:i y:i) (u<= i a:u b:u))"},
        {"(== i (|| i (! i z:i) (>= i x:i y:i)) 0:i)", "(&& i z:i (< i x:i y:i))"},
        // The negation of an inner && is a test of it against zero: kept.
        {"(== i (&& i (< i x:i y:i) (&& i a:i b:i)) 0:i)", "(== i (&& i (< i x:i y:i) (&& i a:i b:i)) 0:i)"},
        // Neither operand a test: kept.
        {"(== i (&& i x:i y:i) 0:i)", "(== i (&& i x:i y:i) 0:i)"},
        {"(== i (? i c:i (: i (< i x:i y:i) 1:i)) 0:i)", "(? i c:i (: i (>= i x:i y:i) 0:i))"},
        {"(== i (? i c:i (: i (< i x:i y:i) (u>= i a:u b:u))) 0:i)", "(? i c:i (: i (>= i x:i y:i) (u< i a:u b:u)))"},
        // The conditional's value is the test's: a negated arm stays 0 or 1.
        {"(== i (? i c:i (: i (== i e:l f:l) 1:i)) 0:i)", "(? i c:i (: i (!= i (- l e:l f:l) 0:l) 0:i))"},
        // A plain arm negated is x == 0: kept.
        {"(== i (? i c:i (: i x:i 1:i)) 0:i)", "(== i (? i c:i (: i x:i 1:i)) 0:i)"},
        {"(== i (- u x:u 5:u) 65531:u)", "(== i x:u 0:u)"},
        {"(!= i (- u x:u 1:u) 65535:u)", "(!= i x:u 0:u)"},
        {"(== i (- u x:u 5:u) 5:u)", "(== i (- u x:u 5:u) 5:u)"},
    });
}

// The old value of x++ or x-- compared is the new value compared: by one
// for a signed value of 16 bits or more (its overflow is undefined) or a
// pointer compared unsigned; equality with a constant moved by k for any
// integral value of 16 bits or more. An unsigned order, a step other than
// one, or a target that is a bit field or unknown member keeps the form.
TEST(Simplifier, OldValuesOfIncrements) {
    struct IncRow {
        const char* in;
        const char* out;
    };
    const std::vector<IncRow> rows = {
        {"(< i (++ i x:i 1:i) y:i)", "(<= i (+= i x:i 1:i) y:i)"},
        {"(>= i (++ i x:i 1:i) y:i)", "(> i (+= i x:i 1:i) y:i)"},
        {"(<= i (-- i x:i 1:i) y:i)", "(< i (-= i x:i 1:i) y:i)"},
        {"(> i (-- l x:l 1:l) y:l)", "(>= i (-= l x:l 1:l) y:l)"},
        {"(< i (++ i (deref i q:p) 1:i) y:i)", "(<= i (+= i (deref i q:p) 1:i) y:i)"},
        {"(< i (++ i (-> i q:sp m:i) 1:i) y:i)", "(<= i (+= i (-> i q:sp m:i) 1:i) y:i)"},
        {"(u< i (++ p x:p 1:i) y:p)", "(u<= i (+= p x:p 1:i) y:p)"},
        {"(u> i (-- p x:p 1:i) y:p)", "(u>= i (-= p x:p 1:i) y:p)"},
        // A call on the other side sees the old or the new x either way.
        {"(< i (++ i x:i 1:i) (call i f:p))", "(<= i (+= i x:i 1:i) (call i f:p))"},
        // Kept: a bit field or a member not known, an unsigned value that
        // may wrap, a step of two, the orders that do not move by one.
        {"(< i (++ i (-> i q:sp n:i) 1:i) y:i)", "(< i (++ i (-> i q:sp n:i) 1:i) y:i)"},
        {"(< i (++ i (-> i q:sp z:i) 1:i) y:i)", "(< i (++ i (-> i q:sp z:i) 1:i) y:i)"},
        {"(u< i (++ u x:u 1:u) y:u)", "(u< i (++ u x:u 1:u) y:u)"},
        {"(< i (++ i x:i 2:i) y:i)", "(< i (++ i x:i 2:i) y:i)"},
        {"(<= i (++ i x:i 1:i) y:i)", "(<= i (++ i x:i 1:i) y:i)"},
        {"(< i (-- i x:i 1:i) y:i)", "(< i (-- i x:i 1:i) y:i)"},
        // Equality with a constant: the constant moves with the step, in
        // the value's own width.
        {"(== i (++ i x:i 3:i) 7:i)", "(== i (+= i x:i 3:i) 10:i)"},
        {"(== i (++ i x:i 1:i) 32767:i)", "(== i (+= i x:i 1:i) -32768:i)"},
        {"(!= i (-- u x:u 1:u) 0:u)", "(!= i (-= u x:u 1:u) 65535:u)"},
        {"(== i (-- ul x:ul 2:ul) 1:ul)", "(== i (-= ul x:ul 2:ul) 4294967295:ul)"},
        {"(== i (++ i (-> i q:sp n:i) 1:i) 3:i)", "(== i (++ i (-> i q:sp n:i) 1:i) 3:i)"},
    };
    static SymbolRecord m, n;
    m.offset = 32;
    m.storage_class = C_MOS;
    n.offset = 32;
    n.storage_class = C_FIELD;
    for (const IncRow& r : rows) {
        SCOPED_TRACE(r.in);
        CallRules rules;
        rules.level = 1;
        rules.member = [](const Node& x) -> const SymbolRecord* {
            return x.value == 'm' ? &m : x.value == 'n' ? &n : nullptr;
        };
        set_call_rules(rules);
        auto t = simplify(parse_tree(r.in));
        set_call_rules(CallRules{});
        EXPECT_EQ(tree_text(t.get()), r.out);
    }
}

// Assertions: one that surely holds goes, one of a && b becomes two, one
// of a || b whose b has no effect tests both as an OR of 0-or-1 values.
TEST(Simplifier, Assertions) {
    check_rows({
        {"(assert v 1:i)", "0:i"},
        {"(nassert v 3:i)", "0:i"},
        {"(assert v (&& i x:i y:i))", "(, v (assert v x:i) (assert v y:i))"},
        {"(assert v (|| i (< i x:i y:i) (== i z:i 0:i)))", "(assert v (| i (< i x:i y:i) (== i z:i 0:i)))"},
        {"(assert v (|| i x:i (call i f:p)))", "(assert v (|| i x:i (call i f:p)))"},
        {"(assert v (!= i x:i 0:i))", "(assert v x:i)"},
        {"(nassert v (!= i x:i 0:i))", "(nassert v x:i)"},
        // An assertion of a conditional asserts the arm chosen; an arm that
        // surely holds leaves nothing. A negative assertion keeps its test.
        {"(assert v (? i c:i (: i x:i y:i)))", "(? v c:i (: v (assert v x:i) (assert v y:i)))"},
        {"(assert v (? i c:i (: i 1:i (< i x:i y:i))))", "(? v c:i (: v 0:i (assert v (< i x:i y:i))))"},
        {"(nassert v (? i c:i (: i x:i y:i)))", "(nassert v (? i c:i (: i x:i y:i)))"},
    });
    // The message of the pair goes with each assertion.
    auto t = simplify(parse_tree("(assert v (list v (&& i x:i y:i) \"m\":p))"));
    EXPECT_EQ(tree_text(t.get()), "(, v (assert v (list v x:i \"m\":p)) (assert v (list v y:i \"m\":p)))");
    t = simplify(parse_tree("(assert v (list v (? i c:i (: i x:i y:i)) \"m\":p))"));
    EXPECT_EQ(tree_text(t.get()),
              "(? v c:i (: v (assert v (list v x:i \"m\":p)) (assert v (list v y:i \"m\":p))))");
}

// Members and addresses: (*p).m is p->m, (&s)->m is s.m, &*p is p, *&x is
// x; at level 2 the address of a member is the structure's address plus
// the member's offset in words (m at bit 32, n a bit field).
TEST(Simplifier, MembersAndAddresses) {
    struct MemberRow {
        int level;
        const char* in;
        const char* out;
    };
    const MemberRow rows[] = {
        {1, "(. i (deref s p:sp) m:i)", "(-> i p:sp m:i)"},
        {1, "(-> i (addr sp s:s) m:i)", "(. i s:s m:i)"},
        {1, "(addr p (deref i q:p))", "q:p"},
        {1, "(addr sp (deref s q:p))", "(pconv sp q:p)"},
        {1, "(deref i (addr p x:i))", "x:i"},
        {1, "(addr p (-> i q:sp m:i))", "(addr p (-> i q:sp m:i))"},
        {2, "(addr p (-> i q:sp m:i))", "(+ p (pconv p q:sp) 2:i)"},
        {2, "(addr p (. i s:s m:i))", "(+ p (pconv p (addr sp s:s)) 2:i)"},
        {2, "(addr p (-> i q:sp n:i))", "(addr p (-> i q:sp n:i))"},
        // A member through a pointer plus a constant: the word at the
        // pointer plus the constant and the member's offset (2 words).
        {1, "(-> i (+ sp q:sp 3:i) m:i)", "(deref i (+ p (pconv p q:sp) 5:i))"},
        {1, "(-> i (+ sp q:sp -2:i) m:i)", "(deref i (pconv p q:sp))"},
        {1, "(-> i (+ sp q:sp 3:i) n:i)", "(-> i (+ sp q:sp 3:i) n:i)"},
        {1, "(-> i (+ sp q:sp x:i) m:i)", "(-> i (+ sp q:sp x:i) m:i)"},
    };
    for (const MemberRow& r : rows) {
        SCOPED_TRACE(r.in);
        CallRules rules;
        rules.level = r.level;
        static SymbolRecord m, n;
        m.offset = 32;
        m.size = 16;
        m.storage_class = C_MOS;
        n.offset = 32;
        n.size = 3;
        n.storage_class = C_FIELD;
        rules.member = [](const Node& x) -> const SymbolRecord* {
            return x.value == 'm' ? &m : x.value == 'n' ? &n : nullptr;
        };
        set_call_rules(rules);
        auto t = simplify(parse_tree(r.in));
        set_call_rules(CallRules{});
        EXPECT_EQ(tree_text(t.get()), r.out);
        // The word read is the member's 16 bits.
        if (t->node.op == UMULT) EXPECT_EQ(t->node.value, 16u);
    }
    // A member of a structure assignment: the assignment, then the member
    // of its target (a variable) or of its source when only that is one,
    // or of an indirection through a variable.
    struct AssignRow {
        std::uint8_t target;  // NAME or UMULT
        std::uint8_t source;
        bool split;
        bool from_target;
    };
    const AssignRow assigns[] = {
        {NAME, NAME, true, true},
        {UMULT, NAME, true, false},
        {UMULT, UMULT, true, true},
        {UMULT, 70 /* a call */, true, true},
    };
    for (const AssignRow& a : assigns) {
        auto side = [](std::uint8_t op, char letter) {
            if (op == NAME) {
                auto x = make_node(NAME, T_STRUCT);
                x->node.value = static_cast<std::uint32_t>(letter);
                return x;
            }
            auto p = make_node(NAME, 0x18);
            p->node.value = static_cast<std::uint32_t>(letter);
            if (op == UMULT) return make_node(UMULT, T_STRUCT, std::move(p));
            return make_node(op, T_STRUCT, make_node(UAND, 0x28, std::move(p)));
        };
        auto asg = make_node(STASG, T_STRUCT, side(a.target, 'a'), side(a.source, 'b'));
        auto member = make_node(NAME, T_INT);
        member->node.value = 'm';
        auto t = simplify(make_node(STDOT, T_INT, std::move(asg), std::move(member)));
        SCOPED_TRACE(std::to_string(a.target) + " from " + std::to_string(a.source));
        ASSERT_EQ(t->node.op, COMMAOP);
        EXPECT_EQ(t->left->node.op, STASG);
        const Tree* read = t->right.get();
        ASSERT_TRUE(read->node.op == STDOT || read->node.op == STREF);
        const Tree* base = read->left.get();
        EXPECT_EQ(base->node.value, a.from_target ? 'a' : 'b');
        EXPECT_EQ(read->node.op, (a.from_target ? a.target : a.source) == NAME ? STDOT : STREF);
    }
    // A volatile indirection keeps its access.
    auto t = parse_tree("(deref i (addr p x:i))");
    t->node.qual = Q_VOLATILE;
    t = simplify(std::move(t));
    EXPECT_EQ(t->node.op, UMULT);
}

namespace {

// Variables of the store tables by letter: a and b automatics, r a
// register variable, g, h and q globals; m a structure member, n a bit field.
const SymbolRecord* store_symbol(const Node& x) {
    static SymbolRecord automatic, global, member, field, reg;
    automatic.storage_class = C_AUTO;
    reg.storage_class = C_REG;
    global.storage_class = C_EXT;
    member.storage_class = C_MOS;
    member.offset = 32;
    field.storage_class = C_FIELD;
    field.offset = 32;
    switch (x.value) {
        case 'a': case 'b': return &automatic;
        case 'g': case 'h': case 'q': return &global;
        case 'r': return &reg;
        case 'm': return &member;
        case 'n': return &field;
        default: return nullptr;
    }
}

std::unique_ptr<Tree> simplify_with_symbols(const char* text, int level = 1) {
    CallRules rules;
    rules.level = level;
    rules.member = store_symbol;
    set_call_rules(rules);
    auto t = simplify(parse_tree(text));
    set_call_rules(CallRules{});
    return t;
}

void check_symbol_rows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(tree_text(simplify_with_symbols(r.in).get()), r.out);
    }
}

}  // namespace

// Stores: x = x op e folds into x op= e, except x = y + c and x = y - c
// into an automatic, which the passes that follow steps want as they are;
// x op= e is expanded into x = x op e, simplified, and folded back where
// the store rules fold it.
TEST(Simplifier, StoresFoldAndExpand) {
    check_symbol_rows({
        {"(= i g:i (+ i g:i 1:i))", "(+= i g:i 1:i)"},
        {"(= i g:i (+ i 1:i g:i))", "(+= i g:i 1:i)"},
        {"(= i a:i (+ i a:i 1:i))", "(= i a:i (+ i a:i 1:i))"},
        {"(= i a:i (+ i 1:i a:i))", "(= i a:i (+ i a:i 1:i))"},
        {"(= i a:i (+ i a:i h:i))", "(= i a:i (+ i a:i h:i))"},
        {"(= i r:i (+ i r:i h:i))", "(= i r:i (+ i r:i h:i))"},
        {"(= i g:i (+ i g:i -3:i))", "(-= i g:i 3:i)"},
        {"(-= i g:i 1:i)", "(-= i g:i 1:i)"},
        {"(-= i r:i 1:i)", "(-= i r:i 1:i)"},
        {"(-= i r:i 0:i)", "r:i"},
        {"(= i g:i (- i g:i h:i))", "(-= i g:i h:i)"},
        {"(= i g:i (- i h:i g:i))", "(= i g:i (- i h:i g:i))"},
        {"(= u g:u (/ u g:u h:u))", "(/= u g:u h:u)"},
        {"(= l g:l (>> l g:l h:i))", "(>>= l g:l h:i)"},
        // The target brought up through a chain of one operator, or out of
        // a difference.
        {"(= i g:i (+ i (+ i g:i h:i) 3:i))", "(+= i g:i (+ i h:i 3:i))"},
        {"(= i g:i (| i (| i h:i g:i) b:i))", "(|= i g:i (| i h:i b:i))"},
        {"(= i g:i (- i (+ i g:i h:i) b:i))", "(+= i g:i (- i h:i b:i))"},
        // Not the target's own type or operation: kept.
        {"(= i g:i (conv i (+ l (conv l g:i) e:l)))", "(= i g:i (conv i (+ l (conv l g:i) e:l)))"},
        {"(= f g:f (+ f g:f h:f))", "(+= f g:f h:f)"},
        // Compound stores expanded and folded back; an automatic's stays as
        // written for the loop passes, unless it does nothing.
        {"(+= i g:i h:i)", "(+= i g:i h:i)"},
        {"(+= i a:i 1:i)", "(+= i a:i 1:i)"},
        {"(-= i a:i 3:i)", "(-= i a:i 3:i)"},
        {"(+= i a:i h:i)", "(+= i a:i h:i)"},
        {"(+= p a:p 2:i)", "(+= p a:p 2:i)"},
        {"(+= p g:p 2:i)", "(+= p g:p 2:i)"},
        {"(*= u g:u 4:u)", "(*= u g:u 4:u)"},
        // A shift stays a shift where the output forms would make one of the product.
        {"(<<= i g:i 3:i)", "(<<= i g:i 3:i)"},
        {"(*= u g:u 32768:u)", "(<<= u g:u 15:i)"},
        {"(<<= i g:i 1:i)", "(*= i g:i 2:i)"},
        {"(<<= l g:l 3:i)", "(*= l g:l 8:l)"},
        // Stores that do nothing go.
        {"(+= i g:i 0:i)", "g:i"},
        {"(*= i a:i 1:i)", "a:i"},
        {"(|= u g:u 0:u)", "g:u"},
        {"(&= i g:i -1:i)", "g:i"},
        {"(<<= l g:l 0:i)", "g:l"},
        // An operand of another 16-bit type converted for + - * & | ^ only.
        {"(+= i g:i h:u)", "(+= i g:i (conv i h:u))"},
        {"(/= i g:i h:u)", "(/= i g:i h:u)"},
        {"(+= i g:i e:l)", "(+= i g:i e:l)"},
        // A target with effects is left alone.
        {"(+= i (deref i (++ p q:p 1:i)) 0:i)", "(+= i (deref i (++ p q:p 1:i)) 0:i)"},
        // Values of another integral type converted to the target's.
        {"(= i g:i 70000:l)", "(= i g:i 4464:i)"},
        {"(= i g:i e:l)", "(= i g:i (conv i e:l))"},
        // a = (b = e): the automatic takes the value first.
        {"(= i a:i (= i g:i h:i))", "(= i g:i (= i a:i h:i))"},
        {"(= i a:i (= i (deref i q:p) h:i))", "(= i (deref i q:p) (= i a:i h:i))"},
        {"(= i a:i (= i b:i h:i))", "(= i a:i (= i b:i h:i))"},
        {"(= i g:i (= i a:i h:i))", "(= i g:i (= i a:i h:i))"},
        {"(= i a:i (= i (deref i a:p) h:i))", "(= i a:i (= i (deref i a:p) h:i))"},
        {"(= i a:i (= l e:l h:l))", "(= i a:i (conv i (= l e:l h:l)))"},
    });
    // A volatile target is stored as the source says.
    for (const char* text : {"(+= i g:i 0:i)", "(= i g:i (+ i g:i 1:i))", "(= i g:i g:i)"}) {
        SCOPED_TRACE(text);
        auto t = parse_tree(text);
        t->left->node.qual = Q_VOLATILE;
        if (t->right->node.op == PLUS) t->right->left->node.qual = Q_VOLATILE;
        if (t->right->node.op == NAME) t->right->node.qual = Q_VOLATILE;
        std::uint8_t op = t->node.op;
        CallRules rules;
        rules.level = 1;
        rules.member = store_symbol;
        set_call_rules(rules);
        t = simplify(std::move(t));
        set_call_rules(CallRules{});
        EXPECT_EQ(t->node.op, op);
    }
}

// The relations of a value with itself plus an amount compare the amount:
// x < x + y as y > 0 for signed values and pointers (then compared as
// signed amounts), x == x + y as y == 0 for any integral value. The old
// value of a pointer's step equal to a known address is the new value
// equal to the address moved by the step.
TEST(Simplifier, RelationsOfCommonTerms) {
    check_symbol_rows({
        {"(< i a:i (+ i a:i b:i))", "(> i b:i 0:i)"},
        {"(>= i (+ i a:i b:i) a:i)", "(>= i b:i 0:i)"},
        {"(< i (+ i a:i c:i) (+ i d:i a:i))", "(< i c:i d:i)"},
        {"(== i a:u (+ u a:u c:u))", "(== i c:u 0:u)"},
        {"(u< i a:u (+ u a:u c:u))", "(u< i a:u (+ u a:u c:u))"},
        {"(u< i q:p (+ p q:p b:i))", "(> i b:i 0:i)"},
        {"(u>= i (+ p q:p b:i) (+ p q:p c:i))", "(>= i b:i c:i)"},
        {"(== i q:p (+ p q:p b:i))", "(== i b:i 0:i)"},
        // Kept: x in the amount, x with effects, an unsigned amount of a pointer.
        {"(< i a:i (+ i a:i (* i a:i b:i)))", "(< i a:i (+ i (* i a:i b:i) a:i))"},
        {"(< i (call i f:p) (+ i (call i f:p) b:i))", "(< i (call i f:p) (+ i (call i f:p) b:i))"},
        {"(u< i q:p (+ p q:p c:u))", "(u< i q:p (+ p q:p c:u))"},
        // A sum made in another type and converted wraps otherwise: kept.
        {"(< i a:i (conv i (+ u (conv u a:i) c:u)))", "(< i a:i (conv i (+ u (conv u a:i) c:u)))"},
        {"(< i a:i (conv i (+ l (conv l a:i) e:l)))", "(< i a:i (conv i (+ l (conv l a:i) e:l)))"},
        // p++ and p-- against the address of a variable.
        {"(== i (++ p q:p 1:i) (addr p g:i))", "(== i (+= p q:p 1:i) (+ p (addr p g:i) 1:i))"},
        {"(!= i (-- p q:p 2:i) (+ p (addr p g:i) 4:i))", "(!= i (-= p q:p 2:i) (+ p (addr p g:i) 2:i))"},
        {"(== i (++ p q:p 1:i) r:p)", "(== i (++ p q:p 1:i) r:p)"},
        {"(== i (++ p (-> p q:sp n:p) 1:i) (addr p g:i))", "(== i (++ p (-> p q:sp n:p) 1:i) (addr p g:i))"},
    });
}

// strlen, strcpy and memmove of string literals, at level 1 and above with
// the library knowledge on, for functions the file does not define. In the
// trees s, c and m name strlen, strcpy and memmove, d a buffer.
TEST(Simplifier, LibraryCallsOfLiterals) {
    struct Setting {
        int level;
        bool library;
        bool defined;
    };
    const char* strlen_call = "(call u (addr p s:p) \"hello\":p)";
    const char* strlen_nul = "(call u (addr p s:p) \"a\\0bc\":p)";
    const char* strlen_var = "(call u (addr p s:p) d:p)";
    const char* strcpy_call = "(call p (addr p c:p) (list v d:p \"ab\":p))";
    const char* memmove_call = "(call vp (addr p m:p) (list v (list v d:p (pconv vp \"xyz\":p)) 3:u))";
    struct CallRow {
        Setting set;
        const char* in;
        const char* out;
    };
    const CallRow rows[] = {
        {{1, true, false}, strlen_call, "5:u"},
        {{1, true, false}, strlen_nul, "1:u"},
        {{1, true, false}, strlen_var, strlen_var},
        {{0, true, false}, strlen_call, strlen_call},
        {{1, false, false}, strlen_call, strlen_call},
        {{1, true, true}, strlen_call, strlen_call},
        {{1, true, false}, strcpy_call,
         "(pconv p (xcall vp (list v (list v d:p \"ab\":p) 3:u)))"},
        {{1, true, false}, memmove_call,
         "(xcall vp (list v (list v d:p (pconv vp \"xyz\":p)) 3:u))"},
        {{0, true, false}, memmove_call, memmove_call},
    };
    for (const CallRow& r : rows) {
        SCOPED_TRACE(std::string(r.in) + " at level " + std::to_string(r.set.level));
        CallRules rules;
        rules.level = r.set.level;
        rules.library = r.set.library;
        rules.name_of = [](const Node& n) {
            switch (n.value) {
                case 's': return std::string("_strlen");
                case 'c': return std::string("_strcpy");
                case 'm': return std::string("_memmove");
                default: return std::string("_d");
            }
        };
        bool defined = r.set.defined;
        rules.defined = [defined](const std::string&) { return defined; };
        set_call_rules(rules);
        auto t = simplify(parse_tree(r.in));
        set_call_rules(CallRules{});
        EXPECT_EQ(tree_text(t.get()), r.out);
        if (t->node.op == XCALL) EXPECT_EQ(t->node.text, "memcpy");
        if (t->node.op == PCONV) EXPECT_EQ(t->left->node.text, "memcpy");
    }
}

namespace {

constexpr std::uint16_t kTypes[] = {T_INT, T_UINT, T_LONG, T_ULONG};

// Constants near the edges of every width.
constexpr std::int64_t kEdges[] = {0, 1, -1, 2, 3, 7, 8, 15, 16, 0x7F, 0xFF, 0x7FFF, 0x8000,
                                   0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000LL, 0xFFFFFFFFLL, -2,
                                   -8, -32768, 12, 255, 256};

class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    std::unique_ptr<Tree> tree(std::uint16_t type, int depth) {
        if (depth <= 0 || pick(10) < 3) return leaf(type);
        if (pick(12) == 0) {
            // Absolute values, squares and commas whose first part is dropped.
            switch (pick(11)) {
                case 10:
                    if (stored_) return make_node(SQR, type, tree(type, depth - 1));
                    return store(type, depth);
                case 9: {
                    // A value against itself plus an amount, or two sums
                    // sharing a term.
                    if (type != T_INT) return make_node(ABS, type, tree(type, depth - 1));
                    std::uint16_t from = kTypes[pick(4)];
                    auto x = variable(from);
                    auto sum = [&] {
                        auto y = tree(from, depth - 1);
                        auto xx = copy_tree(x.get());
                        if (pick(2)) std::swap(xx, y);
                        return make_node(PLUS, from, std::move(xx), std::move(y));
                    };
                    auto l = sum();
                    auto r = pick(2) ? sum() : std::move(x);
                    if (pick(2)) std::swap(l, r);
                    static constexpr std::uint8_t sops[] = {EQ, NEQ, LT, LE, GT, GE};
                    static constexpr std::uint8_t uops[] = {EQ, NEQ, ULT, ULE, UGT, UGE};
                    std::uint8_t op = is_unsigned_type(from) ? uops[pick(6)] : sops[pick(6)];
                    return make_node(op, T_INT, std::move(l), std::move(r));
                }
                case 8:
                    if (type != T_INT || stored_) return make_node(ABS, type, tree(type, depth - 1));
                    return increment_relation(depth);
                case 5: {
                    // A test of && or || against zero with a relation among its operands.
                    if (type != T_INT) return make_node(ABS, type, tree(type, depth - 1));
                    auto a = relation(depth - 1);
                    auto b = pick(2) ? relation(depth - 1) : tree(kTypes[pick(4)], depth - 1);
                    if (pick(2)) std::swap(a, b);
                    auto logic = make_node(pick(2) ? ANDAND : OROR, T_INT, std::move(a), std::move(b));
                    return make_node(EQ, T_INT, std::move(logic), make_icon(T_INT, 0));
                }
                case 6: {
                    // A conditional of tests, or of values, against zero.
                    if (type != T_INT) return make_node(ABS, type, tree(type, depth - 1));
                    auto arm = [&] {
                        switch (pick(3)) {
                            case 0: return relation(depth - 1);
                            case 1: return make_icon(T_INT, pick(3));
                            default: return tree(T_INT, depth - 1);
                        }
                    };
                    auto x = arm();
                    auto y = arm();
                    auto arms = make_node(COLON, T_INT, std::move(x), std::move(y));
                    auto quest = make_node(QUEST, T_INT, tree(T_INT, depth - 1), std::move(arms));
                    return make_node(EQ, T_INT, std::move(quest), make_icon(T_INT, 0));
                }
                case 7: {
                    // An unsigned difference by a constant against the negated constant.
                    if (type != T_INT) return make_node(SQR, type, tree(type, depth - 1));
                    std::uint16_t from = pick(2) ? T_UINT : T_ULONG;
                    auto k = constant(from);
                    std::int64_t c = static_cast<std::int64_t>(wrap_to_type(-icon_value(k->node), from));
                    if (pick(4) == 0) c = static_cast<std::int64_t>(wrap_to_type(c + 1, from));
                    auto diff = make_node(MINUS, from, tree(from, depth - 1), std::move(k));
                    return make_node(pick(2) ? EQ : NEQ, T_INT, std::move(diff), make_icon(from, c));
                }
                case 4: {
                    // A value against its own logical negation.
                    if (type != T_INT) return make_node(ABS, type, tree(type, depth - 1));
                    std::uint16_t from = kTypes[pick(4)];
                    auto x = tree(from, depth - 1);
                    auto negated = make_node(EQ, T_INT, copy_tree(x.get()), make_icon(from, 0));
                    if (from != T_INT) x = make_node(SCONV, T_INT, std::move(x));
                    return make_node(pick(2) ? EQ : NEQ, T_INT, std::move(x), std::move(negated));
                }
                case 0: return make_node(ABS, type, tree(type, depth - 1));
                case 1: return make_node(SQR, type, tree(type, depth - 1));
                case 2: {
                    // 1 - x and b - 1 under an absolute value or a square.
                    auto x = pick(2) ? make_node(MINUS, type, make_icon(type, 1), tree(type, depth - 1))
                                     : make_node(PLUS, type, tree(type, depth - 1), make_icon(type, -1));
                    return make_node(pick(2) ? ABS : SQR, type, std::move(x));
                }
                default:
                    return make_node(COMMAOP, type, tree(kTypes[pick(4)], depth - 1), tree(type, depth - 1));
            }
        }
        int kind = pick(type == T_INT ? 26 : 17);
        if (kind >= 24 && !stored_) return increment_relation(depth);
        switch (kind) {
            case 0: case 1: return bin(PLUS, type, depth);
            case 2: return bin(MINUS, type, depth);
            case 3: return bin(MULT, type, depth);
            case 4: return bin(DIV, type, depth);
            case 5: return bin(MOD, type, depth);
            case 6: return bin(ANDB, type, depth);
            case 7: return bin(ORB, type, depth);
            case 8: return bin(XORB, type, depth);
            case 9: case 10: {
                int w = type_bits(type);
                auto count = pick(6) == 0 ? tree(T_INT, depth - 1)
                                          : make_icon(T_INT, pick(static_cast<std::uint32_t>(w) + 2));
                return make_node(pick(2) ? SLL : SRL, type, tree(type, depth - 1), std::move(count));
            }
            case 11: return make_node(UMINUS, type, tree(type, depth - 1));
            case 12: return make_node(NOTB, type, tree(type, depth - 1));
            case 13: {
                std::uint16_t from = kTypes[pick(4)];
                return make_node(SCONV, type, tree(from, depth - 1));
            }
            case 14: case 15: {
                auto arms = make_node(COLON, type, tree(type, depth - 1), tree(type, depth - 1));
                return make_node(QUEST, type, tree(T_INT, depth - 1), std::move(arms));
            }
            case 16: {
                // A constant operand: the shape most rules look for.
                auto x = tree(type, depth - 1);
                static constexpr std::uint8_t ops[] = {PLUS, MINUS, MULT, DIV, MOD, ANDB, ORB, XORB};
                return make_node(ops[pick(8)], type, std::move(x), constant(type));
            }
            case 17: case 18: case 19: return relation(depth);
            case 20: return make_node(EXCLAIM, T_INT, tree(kTypes[pick(4)], depth - 1));
            case 21: return make_node(ANDAND, T_INT, tree(kTypes[pick(4)], depth - 1),
                                      tree(kTypes[pick(4)], depth - 1));
            case 22: return make_node(OROR, T_INT, tree(kTypes[pick(4)], depth - 1),
                                      tree(kTypes[pick(4)], depth - 1));
            default: return make_node(ANDB, type, tree(type, depth - 1), constant(type));
        }
    }

    std::int64_t input() {
        if (pick(3) == 0) return static_cast<std::int64_t>(rng_());
        return kEdges[pick(sizeof kEdges / sizeof kEdges[0])];
    }

private:
    std::uint32_t pick(std::uint32_t n) { return rng_() % n; }

    // The old value of x++ or x-- compared, once per tree, x a variable of
    // its own that nothing else reads.
    std::unique_ptr<Tree> increment_relation(int depth) {
        stored_ = true;
        std::uint16_t from = kTypes[pick(4)];
        auto x = make_node(NAME, from);
        x->node.value = static_cast<std::uint32_t>('w' + (from == T_INT    ? 0
                                                          : from == T_UINT ? 1
                                                          : from == T_LONG ? 2
                                                                           : 3));
        auto step = make_node(pick(2) ? PLUSPLUS : MINMIN, from, std::move(x), make_icon(from, pick(4) == 0 ? 2 : 1));
        bool uns = is_unsigned_type(from);
        static constexpr std::uint8_t sops[] = {EQ, NEQ, LT, LE, GT, GE};
        static constexpr std::uint8_t uops[] = {EQ, NEQ, ULT, ULE, UGT, UGE};
        std::uint8_t op = uns ? uops[pick(6)] : sops[pick(6)];
        auto r = pick(4) ? constant(from) : tree(from, depth - 1);
        return make_node(op, T_INT, std::move(step), std::move(r));
    }

    // A store, once per tree, to a variable of its own that nothing else
    // reads: x op= e, x = e, or x = x op e and x = e op x.
    std::unique_ptr<Tree> store(std::uint16_t type, int depth) {
        stored_ = true;
        auto x = make_node(NAME, type);
        x->node.value = static_cast<std::uint32_t>('w' + (type == T_INT    ? 0
                                                          : type == T_UINT ? 1
                                                          : type == T_LONG ? 2
                                                                           : 3));
        static constexpr std::uint8_t ops[] = {PLUSASG, MINUSASG, MULTASG, ANDBASG, ORBASG, XORBASG,
                                               DIVASG,  MODASG,   SLLASG,  SRLASG,  ASG,     ASG};
        static constexpr std::uint8_t plain[] = {PLUS, MINUS, MULT, ANDB, ORB, XORB, DIV, MOD};
        std::uint8_t op = ops[pick(12)];
        std::unique_ptr<Tree> e;
        if (op == SLLASG || op == SRLASG) {
            e = pick(4) == 0 ? tree(T_INT, depth - 1)
                             : make_icon(T_INT, pick(static_cast<std::uint32_t>(type_bits(type)) + 1));
        } else {
            e = pick(3) == 0 ? constant(type) : tree(type, depth - 1);
        }
        if (op == ASG && pick(3) != 0) {
            auto xx = copy_tree(x.get());
            if (pick(3) == 0) std::swap(xx, e);
            e = make_node(plain[pick(8)], type, std::move(xx), std::move(e));
        }
        return make_node(op, type, std::move(x), std::move(e));
    }

    std::unique_ptr<Tree> variable(std::uint16_t type) {
        int base = type == T_INT ? 0 : type == T_UINT ? 2 : type == T_LONG ? 4 : 6;
        auto t = make_node(NAME, type);
        t->node.value = static_cast<std::uint32_t>('a' + base + pick(2));
        return t;
    }

    std::unique_ptr<Tree> relation(int depth) {
        std::uint16_t from = kTypes[pick(4)];
        bool uns = is_unsigned_type(from);
        static constexpr std::uint8_t sops[] = {EQ, NEQ, LT, LE, GT, GE};
        static constexpr std::uint8_t uops[] = {EQ, NEQ, ULT, ULE, UGT, UGE};
        std::uint8_t op = uns ? uops[pick(6)] : sops[pick(6)];
        auto r = pick(2) ? constant(from) : tree(from, depth - 1);
        return make_node(op, T_INT, tree(from, depth - 1), std::move(r));
    }

    std::unique_ptr<Tree> constant(std::uint16_t type) {
        std::int64_t v = kEdges[pick(sizeof kEdges / sizeof kEdges[0])];
        if (pick(4) == 0) v = pick(40);
        return make_icon(type, v);
    }

    std::unique_ptr<Tree> leaf(std::uint16_t type) {
        if (pick(3) == 0) return constant(type);
        // Two variables of each type: a, b int; c, d unsigned; e, f long; g, h unsigned long.
        int base = type == T_INT ? 0 : type == T_UINT ? 2 : type == T_LONG ? 4 : 6;
        auto t = make_node(NAME, type);
        t->node.value = static_cast<std::uint32_t>('a' + base + pick(2));
        return t;
    }

    std::unique_ptr<Tree> bin(std::uint8_t op, std::uint16_t type, int depth) {
        return make_node(op, type, tree(type, depth - 1), tree(type, depth - 1));
    }

    std::mt19937 rng_;
    bool stored_ = false;
};

}  // namespace

// x = x op y is written as the compound assignment x op= y when the
// operation is made in x's own type; x = y op x first becomes x = x op' y.
TEST(Simplifier, CompoundAssignmentOutputForms) {
    const Row rows[] = {
        {"(= i x:i (+ i x:i y:i))", "(+= i x:i y:i)"},
        {"(= i x:i (+ i y:i x:i))", "(+= i x:i y:i)"},
        {"(= i x:i (+ i x:i x:i))", "(+= i x:i x:i)"},
        {"(= i x:i (- i x:i y:i))", "(-= i x:i y:i)"},
        {"(= i x:i (- i y:i x:i))", "(= i x:i (- i y:i x:i))"},
        {"(= i x:i (+ i x:i -3:i))", "(-= i x:i 3:i)"},
        {"(= i x:i (+ i x:i (call i f:p)))", "(+= i x:i (call i f:p))"},
        {"(= l x:l (* l y:l x:l))", "(*= l x:l y:l)"},
        {"(= u x:u (/ u x:u y:u))", "(/= u x:u y:u)"},
        {"(= i x:i (% i x:i y:i))", "(%= i x:i y:i)"},
        {"(= i x:i (<< i x:i y:i))", "(<<= i x:i y:i)"},
        {"(= l x:l (>> l x:l y:i))", "(>>= l x:l y:i)"},
        {"(= i x:i (& i 12:i x:i))", "(&= i x:i 12:i)"},
        {"(= ul x:ul (| ul x:ul y:ul))", "(|= ul x:ul y:ul)"},
        {"(= i x:i (^ i x:i y:i))", "(^= i x:i y:i)"},
        {"(= f x:f (+ f y:f x:f))", "(+= f x:f y:f)"},
        // A pointer stepped along itself.
        {"(= p x:p (+ p x:p 2:i))", "(+= p x:p 2:i)"},
        {"(= p x:p (+ p y:i x:p))", "(+= p x:p y:i)"},
        {"(= p x:p (- p x:p y:i))", "(-= p x:p y:i)"},
        // Exchanged relations are written with the variable on the left.
        {"(= i x:i (< i y:i x:i))", "(= i x:i (> i x:i y:i))"},
        {"(= i x:i (u<= i y:i x:i))", "(= i x:i (u>= i x:i y:i))"},
        // x ^ all-ones is ~x first: no compound assignment remains to make.
        {"(= i x:i (^ i x:i -1:i))", "(= i x:i (~ i x:i))"},
        // Not x's own arithmetic: a char, a value of another type, another variable.
        {"(= c x:c (+ c x:c y:c))", "(= c x:c (+ c x:c y:c))"},
        {"(= l x:l (+ i x:i y:i))", "(= l x:l (+ i x:i y:i))"},
        {"(= i y:i (+ i x:i z:i))", "(= i y:i (+ i x:i z:i))"},
        // Stepped and stepped back: the step's value is the old one, a post-step.
        {"(+ i (= i x:i (- i x:i 1:i)) 1:i)", "(-- i x:i 1:i)"},
        {"(- l (= l x:l (+ l x:l 2:l)) 2:l)", "(++ l x:l 2:l)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(tree_text(unsimplify(parse_tree(r.in)).get()), r.out);
    }
    // A constant added to a product that it is a multiple of goes inside.
    const Row scaled[] = {
        {"(+ i (* i x:i 3:i) 6:i)", "(* i (+ i x:i 2:i) 3:i)"},
        {"(+ i (* i x:i 3:i) -6:i)", "(* i (- i x:i 2:i) 3:i)"},
        {"(+ l (* l x:l 5:l) 100000:l)", "(* l (+ l x:l 20000:l) 5:l)"},
        {"(+ i (* i x:i 3:i) 7:i)", "(+ i (* i x:i 3:i) 7:i)"},
        {"(+ i (* i x:i y:i) 6:i)", "(+ i (* i x:i y:i) 6:i)"},
        {"(+ u (* u x:u 2:u) 4:u)", "(* u (+ u x:u 2:u) 2:u)"},
    };
    for (const Row& r : scaled) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(tree_text(unsimplify(parse_tree(r.in)).get()), r.out);
    }
    // A volatile variable is read and written as the source says.
    auto t = parse_tree("(= i x:i (+ i x:i y:i))");
    t->left->node.qual = Q_VOLATILE;
    t->right->left->node.qual = Q_VOLATILE;
    t = unsimplify(std::move(t));
    EXPECT_EQ(t->node.op, ASG);
}

// Constants of signed 16-bit types are written sign-extended, as the parser
// writes them, whatever width the rules held them in; unsigned ones and
// longs keep their value.
TEST(Simplifier, OutputConstantsAreSignExtended) {
    struct ConstRow {
        std::uint16_t type;
        std::int64_t value;
        std::uint32_t written;
    };
    const ConstRow rows[] = {
        {T_INT, -3, 0xFFFFFFFDu}, {T_INT, 0x7FFF, 0x7FFFu}, {T_INT, -32768, 0xFFFF8000u},
        {T_CHAR, -1, 0xFFFFFFFFu}, {T_UINT, -3, 0xFFFDu}, {T_LONG, -3, 0xFFFFFFFDu},
        {T_ULONG, 70000, 70000u},
    };
    for (const ConstRow& r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + " " + std::to_string(r.value));
        auto t = unsimplify(make_icon(r.type, r.value));
        EXPECT_EQ(t->node.value, r.written);
        // Under a widening the constant keeps its value.
        auto arg = unsimplify(make_node(ACONV, T_LONG, make_icon(r.type, r.value)));
        EXPECT_EQ(arg->left->node.value, r.written);
    }
}

// Every tree the simplifier and the output forms make computes what the
// original computes, on every input where C defines the original's value.
TEST(Simplifier, RandomTreesKeepTheirValues) {
    for (std::uint32_t seed = 1; seed <= 4000; ++seed) {
        Generator g(seed);
        std::uint16_t type = kTypes[seed % 4];
        auto original = g.tree(type, 1 + static_cast<int>(seed % 5));
        auto simplified = simplify(copy_tree(original.get()));
        auto output = unsimplify(copy_tree(simplified.get()));
        // Only the truth of a tested tree counts.
        auto tested = simplify_test(simplify(copy_tree(original.get())));
        for (int round = 0; round < 24; ++round) {
            // Each variable holds a value of its type: a, b, w int; c, d, x
            // unsigned; e, f, y long; g, h, z unsigned long.
            Inputs in;
            auto held = [](char v, std::int64_t x) -> std::int64_t {
                int k = v >= 'w' ? v - 'w' : (v - 'a') / 2;
                switch (k) {
                    case 0: return static_cast<std::int16_t>(x);
                    case 1: return static_cast<std::uint16_t>(x);
                    case 2: return static_cast<std::int32_t>(x);
                    default: return static_cast<std::uint32_t>(x);
                }
            };
            for (char v = 'a'; v <= 'h'; ++v) in[v] = held(v, g.input());
            for (char v = 'w'; v <= 'z'; ++v) in[v] = held(v, g.input());
            // Variables stored by ++ and -- must end alike too.
            Inputs after_want = in, after_s = in, after_o = in, after_t = in;
            Value want = evaluate_with_stores(original.get(), after_want, true);
            if (want.undefined) continue;
            Value s = evaluate_with_stores(simplified.get(), after_s, false);
            Value o = evaluate_with_stores(output.get(), after_o, false);
            bool stores_kept = after_s == after_want && after_o == after_want;
            std::int64_t expect = want.v;
            auto same = [&](const Value& v, const Tree* t) {
                std::uint16_t ty = t->node.type;
                return !v.undefined && wrap_to_type(v.v, type) == wrap_to_type(expect, type) &&
                       (ty == type || type_bits(ty) == type_bits(type));
            };
            Value truth = evaluate_with_stores(tested.get(), after_t, false);
            bool truth_kept = !truth.undefined && (truth.v != 0) == (expect != 0) && after_t == after_want;
            if (same(s, simplified.get()) && same(o, output.get()) && truth_kept && stores_kept) continue;
            std::string inputs;
            for (auto& [k, v] : in) inputs += std::string(1, k) + "=" + std::to_string(v) + " ";
            ADD_FAILURE() << "seed " << seed << "\noriginal   " << tree_text(original.get())
                          << " = " << want.v << "\nsimplified " << tree_text(simplified.get())
                          << " = " << s.v << (s.undefined ? " (undefined)" : "") << "\noutput     "
                          << tree_text(output.get()) << " = " << o.v
                          << (o.undefined ? " (undefined)" : "") << "\ntested     "
                          << tree_text(tested.get()) << " = " << truth.v << "\ninputs " << inputs;
            return;
        }
    }
}
