// Unit tests of the tree rewriting pass on hand-built trees. Expected trees
// are worked out from the rules and from C on this target (16-bit int and
// char, 32-bit long).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codegen/core.hpp"
#include "codegen/operator_table.hpp"
#include "codegen/rewrite.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {
namespace {

using namespace icode;

// Short type names keep the case tables readable. Int and char are 16 bits wide here and long is
// 32, which the expected constants depend on.
constexpr std::uint32_t I = T_INT, U = T_UINT, L = T_LONG, UL = T_ULONG, C = T_CHAR, D = T_DOUBLE;
constexpr std::uint32_t PI = 0x10 | T_INT;  // pointer to int

// Holds the context and the symbols that hand-built trees point to, so it must outlive them. The
// pass changes trees in place, and the tests therefore build each tree in a new object.
class Trees {
public:
    Trees() {
        for (const char* n : {"x", "y", "a", "b", "p", "u", "l", "l2", "g", "v", "m1", "m2"}) {
            auto s = std::make_unique<GenSymbol>();
            s->name = n;
            s->storage_class = C_AUTO;
            syms_.push_back(std::move(s));
        }
        // The symbols start as automatics and three are changed here. g is external, so a constant
        // can be folded into its address. m1 and m2 are struct members with offsets in bits: 32 is
        // two words, 16 is one.
        sym("g")->storage_class = C_EXT;
        sym("m1")->storage_class = C_MOS;
        sym("m1")->offset = 32;
        sym("m2")->storage_class = C_MOS;
        sym("m2")->offset = 16;
    }
    // An unknown name gives a null pointer. The constructor uses the result directly, so a name it
    // adjusts must be in its list.
    GenSymbol* sym(const std::string& n) {
        for (auto& s : syms_)
            if (s->name == n) return s.get();
        return nullptr;
    }
    GenNode* name(const std::string& n, std::uint32_t type = I) {
        GenNode* g = new_node(ctx, NAME, nullptr, nullptr, type);
        g->symbol = sym(n);
        g->size_bits = is_32bit_type(type) ? 32 : 16;
        return g;
    }
    // The qualifier sits on this one node and not on the symbol, so the same variable can be
    // volatile in one place of a tree and plain in another.
    GenNode* vol(const std::string& n, std::uint32_t type = I) {
        GenNode* g = name(n, type);
        g->qual = Q_VOLATILE;
        return g;
    }
    // The value is stored as given, without cutting it to the type: k(-1, U) holds -1, and the
    // pass has to read it as 65535.
    GenNode* k(long v, std::uint32_t type = I) {
        GenNode* g = new_node(ctx, ICON, nullptr, nullptr, type);
        g->value = v;
        return g;
    }
    // A float constant is carried as text, so the tests can see whether a rule kept the spelling
    // or computed a new one.
    GenNode* f(const std::string& text, std::uint32_t type = D) {
        GenNode* g = new_node(ctx, FCON, nullptr, nullptr, type);
        g->text = text;
        return g;
    }
    // The type defaults to int whatever the operands are; a long, unsigned, pointer or float
    // operation has to name its type.
    GenNode* n(int op, GenNode* l, GenNode* r = nullptr, std::uint32_t type = I) {
        return new_node(ctx, op, l, r, type);
    }
    // A statement that keeps its value: the root has an effect of its own.
    GenNode* ret(GenNode* e) { return n(RETURN, nullptr, e); }

    EmitContext ctx;

private:
    // Nodes keep raw pointers to the symbols. Since each symbol is allocated on its own, those
    // pointers stay valid while the vector grows.
    std::vector<std::unique_ptr<GenSymbol>> syms_;
};

// Writes a tree as OP(left,right), the form the expected strings use. A missing left child prints
// as "-", as in RETURN(-,x), and a missing right child is left out, as in UMINUS(x). Types, widths
// and the value of an operator node do not show, so tests that care about them look at the nodes.
std::string show(const GenNode* g) {
    if (!g) return "-";
    switch (g->op) {
        case NAME: {
            std::string s = g->symbol ? g->symbol->name : "?";
            // A negative number brings its own sign, so just the positive one needs a plus: g+3,
            // g-1.
            if (g->offset) s += (g->offset > 0 ? "+" : "") + std::to_string(g->offset);
            return s;
        }
        case ICON: return std::to_string(g->value);
        case FCON: return "'" + g->text + "'";
        default: break;
    }
    std::string s(operator_name(g->op));
    if (!g->left && !g->right) return s;
    s += "(" + show(g->left);
    if (g->right) s += "," + show(g->right);
    return s + ")";
}

// Checks the parent links of the whole tree.
bool links_ok(const GenNode* root) {
    // The walk uses a list of its own instead of recursion. The parent of the root is not looked
    // at; tests where the root can change check it separately.
    std::vector<const GenNode*> todo{root};
    while (!todo.empty()) {
        const GenNode* g = todo.back();
        todo.pop_back();
        if (g->op == 0) return false;  // a released node still linked
        for (const GenNode* c : {g->left, g->right}) {
            if (!c) continue;
            if (c->parent != g) return false;
            todo.push_back(c);
        }
    }
    return true;
}

// The expected text describes the expression alone, without the RETURN that run_cases puts above
// it.
struct Case {
    const char* what;
    std::function<GenNode*(Trees&)> build;  // the expression, under RETURN
    const char* expect;
};

// Puts each expression under a RETURN so that its value counts as used; without it the pass would
// strip the expression down to its effects.
void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        Trees t;
        GenNode* root = t.ret(c.build(t));
        GenNode* out = fold_tree(t.ctx, root);
        // The pass may hand back another node as the root, but a RETURN has to stay where it is,
        // with the rewritten expression on its right.
        EXPECT_EQ(out, root) << c.what;
        EXPECT_EQ(show(out->right), c.expect) << c.what;
        EXPECT_TRUE(links_ok(out)) << c.what;
    }
}

// Powers of two become shifts and masks where the result is the same for each value. Signed
// division is left alone because C rounds toward zero: -1/8 is 0, but an arithmetic shift by 3
// gives -1. Likewise -1%8 is -1, while a mask with 7 gives 7. For unsigned operands u/8 is u>>3
// and u%8 is u&7.
TEST(Rewrite, StrengthReductionAndIdentities) {
    // Where the result is known without the operand, as in x*0, a plain x disappears but a
    // volatile one must still be read, hence COMMAOP(x,0). An assignment form keeps its store:
    // x&=0 becomes ASG(x,0). Division by a constant 0 gives 0 here. In the distributed shift the
    // constant is folded as well: 3<<2 is 12.
    run_cases({
        {"x*8 shifts", [](Trees& t) { return t.n(MULT, t.name("x"), t.k(8)); }, "SLL(x,3)"},
        {"signed x/8 stays", [](Trees& t) { return t.n(DIV, t.name("x"), t.k(8)); }, "DIV(x,8)"},
        {"unsigned u/8 shifts", [](Trees& t) { return t.n(DIV, t.name("u", U), t.k(8, U), U); }, "SRL(u,3)"},
        {"unsigned u%8 masks", [](Trees& t) { return t.n(MOD, t.name("u", U), t.k(8, U), U); }, "ANDB(u,7)"},
        {"signed x%8 stays", [](Trees& t) { return t.n(MOD, t.name("x"), t.k(8)); }, "MOD(x,8)"},
        {"u%1 is u&0", [](Trees& t) { return t.n(MOD, t.vol("u", U), t.k(1, U), U); }, "COMMAOP(u,0)"},
        {"x*1", [](Trees& t) { return t.n(MULT, t.name("x"), t.k(1)); }, "x"},
        {"x*-1", [](Trees& t) { return t.n(MULT, t.name("x"), t.k(-1)); }, "UMINUS(x)"},
        {"x/-1", [](Trees& t) { return t.n(DIV, t.name("x"), t.k(-1)); }, "UMINUS(x)"},
        {"x*0 keeps a volatile x", [](Trees& t) { return t.n(MULT, t.vol("x"), t.k(0)); }, "COMMAOP(x,0)"},
        {"x*0 of a plain x is 0", [](Trees& t) { return t.n(MULT, t.name("x"), t.k(0)); }, "0"},
        {"x*=4", [](Trees& t) { return t.n(MULTASG, t.name("x"), t.k(4)); }, "SLLASG(x,2)"},
        {"signed x/=4 stays", [](Trees& t) { return t.n(DIVASG, t.name("x"), t.k(4)); }, "DIVASG(x,4)"},
        {"u/=4", [](Trees& t) { return t.n(DIVASG, t.name("u", U), t.k(4, U), U); }, "SRLASG(u,2)"},
        {"x/=0", [](Trees& t) { return t.n(DIVASG, t.name("x"), t.k(0)); }, "ASG(x,0)"},
        {"x&0 keeps x", [](Trees& t) { return t.n(ANDB, t.vol("x"), t.k(0)); }, "COMMAOP(x,0)"},
        {"x&=0", [](Trees& t) { return t.n(ANDBASG, t.name("x"), t.k(0)); }, "ASG(x,0)"},
        {"x|0", [](Trees& t) { return t.n(ORB, t.name("x"), t.k(0)); }, "x"},
        {"x>>0", [](Trees& t) { return t.n(SRL, t.name("x"), t.k(0)); }, "x"},
        {"x&-1", [](Trees& t) { return t.n(ANDB, t.name("x"), t.k(-1)); }, "x"},
        {"x|-1 keeps x", [](Trees& t) { return t.n(ORB, t.vol("x"), t.k(-1)); }, "COMMAOP(x,-1)"},
        {"x|=-1", [](Trees& t) { return t.n(ORBASG, t.name("x"), t.k(-1)); }, "ASG(x,-1)"},
        {"x^-1", [](Trees& t) { return t.n(XORB, t.name("x"), t.k(-1)); }, "NOTB(x)"},
        {"(a+b)<<2 distributes",
         [](Trees& t) { return t.n(SLL, t.n(PLUS, t.name("a"), t.name("b")), t.k(2)); },
         "PLUS(SLL(a,2),SLL(b,2))"},
        {"(a-3)<<2 distributes",
         [](Trees& t) { return t.n(SLL, t.n(MINUS, t.name("a"), t.k(3)), t.k(2)); },
         "MINUS(SLL(a,2),12)"},
        {"long count converted",
         [](Trees& t) { return t.n(SLL, t.name("x"), t.name("l", L)); }, "SLL(x,SCONV(l))"},
        {"(-a)*(-b)", [](Trees& t) { return t.n(DIV, t.n(UMINUS, t.name("a")), t.n(UMINUS, t.name("b"))); },
         "DIV(a,b)"},
    });
}

// Constants that meet: combined while the result stays in range; a shift
// past the width is 0 (left, unsigned right) or the sign fill.
TEST(Rewrite, CombinedConstants) {
    // Counts add up: 3 and 4 make 7, but 10 and 10 pass the 16-bit width, while a long can still
    // shift by 20. The factors 3 and 5 make 15; 300*300 is 90000, too large for an int, so both
    // multiplications stay. x++ gives the old value and PLUSASG the new one, which is 1 more, so
    // x++ + 5 leaves 4 to add and x++ - 3 leaves 4 to subtract. The address of an external takes
    // the constant into its offset; that of a local does not.
    run_cases({
        {"(x<<3)<<4", [](Trees& t) { return t.n(SLL, t.n(SLL, t.name("x"), t.k(3)), t.k(4)); }, "SLL(x,7)"},
        {"(x<<10)<<10 is 0", [](Trees& t) { return t.n(SLL, t.n(SLL, t.name("x"), t.k(10)), t.k(10)); }, "0"},
        {"(v<<10)<<10 keeps v",
         [](Trees& t) { return t.n(SLL, t.n(SLL, t.vol("v"), t.k(10)), t.k(10)); }, "COMMAOP(v,0)"},
        {"signed (x>>10)>>10 fills the sign",
         [](Trees& t) { return t.n(SRL, t.n(SRL, t.name("x"), t.k(10)), t.k(10)); }, "SRL(x,15)"},
        {"unsigned (u>>10)>>10 is 0",
         [](Trees& t) { return t.n(SRL, t.n(SRL, t.name("u", U), t.k(10, U), U), t.k(10, U), U); }, "0"},
        {"long (l<<10)<<10",
         [](Trees& t) { return t.n(SLL, t.n(SLL, t.name("l", L), t.k(10), L), t.k(10), L); }, "SLL(l,20)"},
        {"(x*3)*5", [](Trees& t) { return t.n(MULT, t.n(MULT, t.name("x"), t.k(3)), t.k(5)); }, "MULT(x,15)"},
        {"(x*300)*300 out of range",
         [](Trees& t) { return t.n(MULT, t.n(MULT, t.name("x"), t.k(300)), t.k(300)); },
         "MULT(MULT(x,300),300)"},
        {"(x/3)/5", [](Trees& t) { return t.n(DIV, t.n(DIV, t.name("x"), t.k(3)), t.k(5)); }, "DIV(x,15)"},
        {"(x*y)*3", [](Trees& t) { return t.n(MULT, t.n(MULT, t.name("x"), t.name("y")), t.k(3)); },
         "MULT(MULT(x,3),y)"},
        {"3+x", [](Trees& t) { return t.n(PLUS, t.k(3), t.name("x")); }, "PLUS(x,3)"},
        {"3-x stays", [](Trees& t) { return t.n(MINUS, t.k(3), t.name("x")); }, "MINUS(3,x)"},
        {"0-x", [](Trees& t) { return t.n(MINUS, t.k(0), t.name("x")); }, "UMINUS(x)"},
        {"0^x", [](Trees& t) { return t.n(XORB, t.k(0), t.name("x")); }, "x"},
        {"(x+3)-5", [](Trees& t) { return t.n(MINUS, t.n(PLUS, t.name("x"), t.k(3)), t.k(5)); }, "MINUS(x,2)"},
        {"(x-3)+1", [](Trees& t) { return t.n(PLUS, t.n(MINUS, t.name("x"), t.k(3)), t.k(1)); }, "MINUS(x,2)"},
        {"(x+3)+5", [](Trees& t) { return t.n(PLUS, t.n(PLUS, t.name("x"), t.k(3)), t.k(5)); }, "PLUS(x,8)"},
        {"(x+3)-3", [](Trees& t) { return t.n(MINUS, t.n(PLUS, t.name("x"), t.k(3)), t.k(3)); }, "x"},
        {"a-(b-3)", [](Trees& t) { return t.n(MINUS, t.name("a"), t.n(MINUS, t.name("b"), t.k(3))); },
         "MINUS(PLUS(a,3),b)"},
        {"a-(b+c)", [](Trees& t) { return t.n(MINUS, t.name("a"), t.n(PLUS, t.name("b"), t.name("y"))); },
         "MINUS(MINUS(a,b),y)"},
        {"x++ + 5", [](Trees& t) { return t.n(PLUS, t.n(PLUSPLUS, t.name("x"), t.k(1)), t.k(5)); },
         "PLUS(PLUSASG(x,1),4)"},
        {"x++ + 1", [](Trees& t) { return t.n(PLUS, t.n(PLUSPLUS, t.name("x"), t.k(1)), t.k(1)); },
         "PLUSASG(x,1)"},
        {"x-- - 3", [](Trees& t) { return t.n(MINUS, t.n(MINMIN, t.name("x"), t.k(1)), t.k(3)); },
         "MINUS(MINUSASG(x,1),2)"},
        {"x++ - 3", [](Trees& t) { return t.n(MINUS, t.n(PLUSPLUS, t.name("x"), t.k(1)), t.k(3)); },
         "MINUS(PLUSASG(x,1),4)"},
        {"&g + 3", [](Trees& t) { return t.n(PLUS, t.n(UAND, t.name("g"), nullptr, PI), t.k(3), PI); },
         "UAND(g+3)"},
        {"&g - 1", [](Trees& t) { return t.n(MINUS, t.n(UAND, t.name("g"), nullptr, PI), t.k(1), PI); },
         "UAND(g-1)"},
        {"&local + 3 stays", [](Trees& t) { return t.n(PLUS, t.n(UAND, t.name("x"), nullptr, PI), t.k(3), PI); },
         "PLUS(UAND(x),3)"},
    });
}

// Negations are moved outward or merged into the operation above them, which may exchange the
// operands: -x+y becomes y-x.
TEST(Rewrite, Negations) {
    // For float constants just the sign of the text is edited: "-2.5" loses its minus, and "+1.0"
    // has its plus replaced, since a minus put in front would give "-+1.0".
    run_cases({
        {"--x", [](Trees& t) { return t.n(UMINUS, t.n(UMINUS, t.name("x"))); }, "x"},
        {"abs(-x)", [](Trees& t) { return t.n(ABS, t.n(UMINUS, t.name("x"))); }, "ABS(x)"},
        {"abs(abs x)", [](Trees& t) { return t.n(ABS, t.n(ABS, t.name("x"))); }, "ABS(x)"},
        {"x+-y", [](Trees& t) { return t.n(PLUS, t.name("x"), t.n(UMINUS, t.name("y"))); }, "MINUS(x,y)"},
        {"x- -y", [](Trees& t) { return t.n(MINUS, t.name("x"), t.n(UMINUS, t.name("y"))); }, "PLUS(x,y)"},
        {"x+=-y", [](Trees& t) { return t.n(PLUSASG, t.name("x"), t.n(UMINUS, t.name("y"))); },
         "MINUSASG(x,y)"},
        {"x*-y", [](Trees& t) { return t.n(MULT, t.name("x"), t.n(UMINUS, t.name("y"))); },
         "UMINUS(MULT(x,y))"},
        {"-x+y", [](Trees& t) { return t.n(PLUS, t.n(UMINUS, t.name("x")), t.name("y")); }, "MINUS(y,x)"},
        {"-(a-b)", [](Trees& t) { return t.n(UMINUS, t.n(MINUS, t.name("a"), t.name("b"))); }, "MINUS(b,a)"},
        // For floats -(a - a) is -0 and a - a is +0: the negation stays.
        {"-(a-b) float",
         [](Trees& t) { return t.n(UMINUS, t.n(MINUS, t.name("a", D), t.name("b", D), D), nullptr, D); },
         "UMINUS(MINUS(a,b))"},
        // The optimizer writes its constants with a sign: -(+1.0) is -1.0.
        {"-(+1.0)", [](Trees& t) { return t.n(UMINUS, t.f("+1.0"), nullptr, D); }, "'-1.0'"},
        {"-(-2.5)", [](Trees& t) { return t.n(UMINUS, t.f("-2.5"), nullptr, D); }, "'2.5'"},
    });
}

// Integer comparisons with 1 or -1 turn into comparisons with 0: x>=1 is x>0, and x<=-1 is x<0. A
// constant on the left moves to the right and the relation is mirrored, not negated: 3<x is x>3.
// An unsigned value is never below 0 nor above 0xFFFF, so such tests are constants, with a
// volatile operand still read.
TEST(Rewrite, TestsAndRelations) {
    // A relation yields 0 or 1, so comparing it with 5 or -5 is decided at once, comparing it with
    // 1 for equality gives the relation itself, and with 0 its opposite. Negating an unsigned
    // relation has to give an unsigned one: ULE turns into UGT. Results of && and || stay 0 or 1,
    // which is why 5&&x becomes NEQ(x,0) and not plain x.
    run_cases({
        {"x>=1", [](Trees& t) { return t.n(GE, t.name("x"), t.k(1)); }, "GT(x,0)"},
        {"x<1", [](Trees& t) { return t.n(LT, t.name("x"), t.k(1)); }, "LE(x,0)"},
        {"x<=-1", [](Trees& t) { return t.n(LE, t.name("x"), t.k(-1)); }, "LT(x,0)"},
        {"x>-1", [](Trees& t) { return t.n(GT, t.name("x"), t.k(-1)); }, "GE(x,0)"},
        {"3<x", [](Trees& t) { return t.n(LT, t.k(3), t.name("x")); }, "GT(x,3)"},
        {"3 u<= u", [](Trees& t) { return t.n(ULE, t.k(3, U), t.name("u", U)); }, "UGE(u,3)"},
        {"u<0 plain", [](Trees& t) { return t.n(ULT, t.name("u", U), t.k(0, U)); }, "0"},
        {"u<0 volatile", [](Trees& t) { return t.n(ULT, t.vol("u", U), t.k(0, U)); }, "COMMAOP(u,0)"},
        {"u>=0 volatile", [](Trees& t) { return t.n(UGE, t.vol("u", U), t.k(0, U)); }, "COMMAOP(u,1)"},
        {"u>0", [](Trees& t) { return t.n(UGT, t.name("u", U), t.k(0, U)); }, "NEQ(u,0)"},
        {"u<=0", [](Trees& t) { return t.n(ULE, t.name("u", U), t.k(0, U)); }, "EQ(u,0)"},
        {"u<1", [](Trees& t) { return t.n(ULT, t.name("u", U), t.k(1, U)); }, "EQ(u,0)"},
        {"u>=1", [](Trees& t) { return t.n(UGE, t.name("u", U), t.k(1, U)); }, "NEQ(u,0)"},
        {"u>-1 volatile", [](Trees& t) { return t.n(UGT, t.vol("u", U), t.k(-1, U)); }, "COMMAOP(u,0)"},
        {"u<=-1 volatile", [](Trees& t) { return t.n(ULE, t.vol("u", U), t.k(-1, U)); }, "COMMAOP(u,1)"},
        {"(a<b)==1", [](Trees& t) { return t.n(EQ, t.n(LT, t.name("a"), t.name("b")), t.k(1)); }, "LT(a,b)"},
        {"(a<b)!=1", [](Trees& t) { return t.n(NEQ, t.n(LT, t.name("a"), t.name("b")), t.k(1)); }, "GE(a,b)"},
        {"(a<b)==0", [](Trees& t) { return t.n(EQ, t.n(LT, t.name("a"), t.name("b")), t.k(0)); }, "GE(a,b)"},
        {"(a<b)==5", [](Trees& t) { return t.n(EQ, t.n(LT, t.name("a"), t.name("b")), t.k(5)); }, "0"},
        {"(a<b)<5", [](Trees& t) { return t.n(LT, t.n(LT, t.name("a"), t.name("b")), t.k(5)); }, "1"},
        {"(a<b)<-5", [](Trees& t) { return t.n(LT, t.n(LT, t.name("a"), t.name("b")), t.k(-5)); }, "0"},
        {"(a<b)>-5", [](Trees& t) { return t.n(GT, t.n(LT, t.name("a"), t.name("b")), t.k(-5)); }, "1"},
        // Unsigned relations compare the constant unsigned: 0 or 1 is
        // below 0xFFFB and never above it.
        {"(a<b) u< 0xFFFB", [](Trees& t) { return t.n(ULT, t.n(LT, t.name("a"), t.name("b")), t.k(-5, U)); },
         "1"},
        {"(a<b) u> 0xFFFB", [](Trees& t) { return t.n(UGT, t.n(LT, t.name("a"), t.name("b")), t.k(-5, U)); },
         "0"},
        {"(a<b) u>= 0xFFFB",
         [](Trees& t) { return t.n(UGE, t.n(LT, t.name("a"), t.name("b")), t.k(-5, U)); }, "0"},
        {"(a<b) u<= 0xFFFB",
         [](Trees& t) { return t.n(ULE, t.n(LT, t.name("a"), t.name("b")), t.k(-5, U)); }, "1"},
        {"!(a<b)", [](Trees& t) { return t.n(EXCLAIM, t.n(LT, t.name("a"), t.name("b"))); }, "GE(a,b)"},
        {"!(u u<= b)", [](Trees& t) { return t.n(EXCLAIM, t.n(ULE, t.name("u", U), t.name("b", U))); },
         "UGT(u,b)"},
        {"!!x", [](Trees& t) { return t.n(EXCLAIM, t.n(EXCLAIM, t.name("x"))); }, "NEQ(x,0)"},
        {"!!(a<b)", [](Trees& t) { return t.n(EXCLAIM, t.n(EXCLAIM, t.n(LT, t.name("a"), t.name("b")))); },
         "LT(a,b)"},
        {"!(a&&b)", [](Trees& t) { return t.n(EXCLAIM, t.n(ANDAND, t.name("a"), t.name("b"))); },
         "OROR(EXCLAIM(a),EXCLAIM(b))"},
        {"5&&x", [](Trees& t) { return t.n(ANDAND, t.k(5), t.name("x")); }, "NEQ(x,0)"},
        {"x||0", [](Trees& t) { return t.n(OROR, t.name("x"), t.k(0)); }, "NEQ(x,0)"},
        {"x&&0 stays", [](Trees& t) { return t.n(ANDAND, t.name("x"), t.k(0)); }, "ANDAND(x,0)"},
    });
}

// Rules that depend on a test above the node.
TEST(Rewrite, InsideTests) {
    // These cases need a CBRANCH above the expression in place of the RETURN of run_cases, hence a
    // table type and loop of their own.
    struct TestCase {
        const char* what;
        std::function<GenNode*(Trees&)> cond;
        const char* expect;
    };
    // A branch asks just whether its condition is zero, so x!=0 can shrink to x, and !!x too,
    // which under RETURN has to become NEQ(x,0). An int difference is zero exactly when its
    // operands are equal, also when it wraps. The conversion to char goes because a char is as
    // wide as an int here and loses no bits.
    const TestCase cases[] = {
        {"x!=0", [](Trees& t) { return t.n(NEQ, t.name("x"), t.k(0)); }, "x"},
        {"x==0", [](Trees& t) { return t.n(EQ, t.name("x"), t.k(0)); }, "EXCLAIM(x)"},
        {"a-b", [](Trees& t) { return t.n(MINUS, t.name("a"), t.name("b")); }, "NEQ(a,b)"},
        // inf - inf tests true, inf != inf false: a float difference stays.
        {"a-b float", [](Trees& t) { return t.n(MINUS, t.name("a", D), t.name("b", D), D); }, "MINUS(a,b)"},
        {"!!x", [](Trees& t) { return t.n(EXCLAIM, t.n(EXCLAIM, t.name("x"))); }, "x"},
        {"(char)x", [](Trees& t) { return t.n(SCONV, t.name("u", U), nullptr, C); }, "u"},
    };
    for (const auto& c : cases) {
        Trees t;
        GenNode* label = t.k(7);
        // A label reference is built as a constant whose operator is then changed; its value 7 is
        // the label number.
        label->op = LABELREF;
        GenNode* root = t.n(CBRANCH, c.cond(t), label);
        GenNode* out = fold_tree(t.ctx, root);
        // The condition is the left operand of CBRANCH, unlike the expression under RETURN.
        EXPECT_EQ(show(out->left), c.expect) << c.what;
        EXPECT_TRUE(links_ok(out)) << c.what;
    }
}

// Pointer steps count 16-bit words. *p++ becomes UMULTINC when the step equals the size of the
// object read: 1 for an int, 2 for a long. A long read with a step of 1 therefore stays as it was.
TEST(Rewrite, Addresses) {
    // Member offsets are in bits and are divided by 16: m1 at bit 32 gives p+2. The sizes in the
    // pointer conversions are in bits too: 32 bits are 2 words, so the index is shifted left by 1,
    // and 64 bits are 4 words, so the difference is divided by 4. That difference is signed, so it
    // stays a DIV.
    run_cases({
        {"*&x", [](Trees& t) { return t.n(UMULT, t.n(UAND, t.name("x"), nullptr, PI)); }, "x"},
        {"&*p", [](Trees& t) { return t.n(UAND, t.n(UMULT, t.name("p", PI)), nullptr, PI); }, "p"},
        {"(int*)x", [](Trees& t) { return t.n(PCONV, t.name("x"), nullptr, PI); }, "x"},
        {"(int*)l", [](Trees& t) { return t.n(PCONV, t.name("l", L), nullptr, PI); }, "SCONV(l)"},
        {"*p++ of int", [](Trees& t) { return t.n(UMULT, t.n(PLUSPLUS, t.name("p", PI), t.k(1), PI)); },
         "UMULTINC(p)"},
        {"*p++ of long by 1 stays",
         [](Trees& t) { return t.n(UMULT, t.n(PLUSPLUS, t.name("p", PI), t.k(1), PI), nullptr, L); },
         "UMULT(PLUSPLUS(p,1))"},
        {"*p-- of long by 2",
         [](Trees& t) { return t.n(UMULT, t.n(MINMIN, t.name("p", PI), t.k(2), PI), nullptr, L); },
         "UMULTINC(p)"},
        {"&p->m1", [](Trees& t) { return t.n(UAND, t.n(STREF, t.name("p", PI), t.name("m1")), nullptr, PI); },
         "PLUS(p,2)"},
        {"(*p).m1", [](Trees& t) { return t.n(STDOT, t.n(UMULT, t.name("p", PI)), t.name("m1")); },
         "STREF(p,m1)"},
        {"p->m1.m2", [](Trees& t) { return t.n(STDOT, t.n(STREF, t.name("p", PI), t.name("m1")), t.name("m2")); },
         "STREF(p,m2)"},
        {"pm conversion", [](Trees& t) { return t.n(PMCONV, t.name("l", L), t.k(32)); }, "SLL(SCONV(l),1)"},
        {"pv conversion", [](Trees& t) { return t.n(PVCONV, t.name("x"), t.k(64)); }, "DIV(x,4)"},
    });
    // The values the rules leave in the nodes.
    Trees t;
    GenNode* root = t.ret(t.n(UMULT, t.n(MINMIN, t.name("p", PI), t.k(2), PI), nullptr, L));
    fold_tree(t.ctx, root);
    // The printed form is UMULTINC(p) for both directions; the sign of the step is kept in the
    // node's value, here -2 for the decrement.
    EXPECT_EQ(root->right->value, -2);
    EXPECT_EQ(root->right->op_class, -1);
    Trees t2;
    GenNode* root2 = t2.ret(t2.n(STDOT, t2.n(STREF, t2.name("p", PI), t2.name("m1")), t2.name("m2", U)));
    fold_tree(t2.ctx, root2);
    // The 2 is the offset of m1 in words, 32/16, collected in the STREF. The offset of m2 is not
    // added to it, because m2 is still the right operand.
    EXPECT_EQ(root2->right->offset, 2);  // m1 at bit 32
    // STDOT was built with the default type int, so the unsigned type can have come just from the
    // member m2.
    EXPECT_EQ(root2->right->type, U);
    Trees t3;
    GenNode* root3 = t3.ret(t3.n(UAND, t3.n(STREF, t3.name("p", PI), t3.name("m1")), nullptr, PI));
    fold_tree(t3.ctx, root3);
    EXPECT_EQ(root3->right->type, 144u);
    // The word offset that was added to p is an unsigned constant.
    EXPECT_EQ(root3->right->right->type, U);
}

// A conversion goes away when it changes nothing the rules need to keep: char to int has the same
// width and sign, but int to unsigned stays. The low word of a long sum depends on the low words
// of its operands alone, so (int)(l+l2) can add 16-bit values. The addition is done unsigned,
// where wrapping is defined, and converted to int afterwards.
TEST(Rewrite, Conversions) {
    // Constants are cut to 16 bits: 70000-65536 is 4464, and 40000-65536 is -25536. An unsigned
    // constant held as -1 converts to the double 65535, not to -1. Float to int drops the
    // fraction, so -3.7 gives -3.
    run_cases({
        {"(int)char", [](Trees& t) { return t.n(SCONV, t.name("x", C), nullptr, I); }, "x"},
        {"(unsigned)int stays", [](Trees& t) { return t.n(SCONV, t.name("x", I), nullptr, U); }, "SCONV(x)"},
        {"(void)x", [](Trees& t) { return t.n(SCONV, t.vol("x"), nullptr, T_VOID); }, "x"},
        {"(long)ul", [](Trees& t) { return t.n(SCONV, t.name("l", UL), nullptr, L); }, "l"},
        {"(int)(l+l2) narrows the operands, computed unsigned (it may wrap) and converted",
         [](Trees& t) { return t.n(SCONV, t.n(PLUS, t.name("l", L), t.name("l2", L), L), nullptr, I); },
         "SCONV(PLUS(SCONV(l),SCONV(l2)))"},
        {"(unsigned)(l+l2) narrows the operands",
         [](Trees& t) { return t.n(SCONV, t.n(PLUS, t.name("l", L), t.name("l2", L), L), nullptr, U); },
         "PLUS(SCONV(l),SCONV(l2))"},
        {"(unsigned)(a<b)", [](Trees& t) { return t.n(SCONV, t.n(LT, t.name("a"), t.name("b")), nullptr, U); },
         "LT(a,b)"},
        {"(int)70000L", [](Trees& t) { return t.n(SCONV, t.k(70000, L), nullptr, I); }, "4464"},
        {"(int)-70000L", [](Trees& t) { return t.n(SCONV, t.k(-70000, L), nullptr, I); }, "-4464"},
        {"(int)40000L == -25536",
         [](Trees& t) { return t.n(EQ, t.n(SCONV, t.k(40000, L), nullptr, I), t.k(-25536)); }, "1"},
        {"(unsigned)-1", [](Trees& t) { return t.n(SCONV, t.k(-1), nullptr, U); }, "65535"},
        {"(long)-1", [](Trees& t) { return t.n(SCONV, t.k(-1), nullptr, L); }, "-1"},
        {"(double)5", [](Trees& t) { return t.n(SCONV, t.k(5), nullptr, D); }, "'5'"},
        {"(double)65535u", [](Trees& t) { return t.n(SCONV, t.k(-1, U), nullptr, D); }, "'65535'"},
        {"(int)-3.7", [](Trees& t) { return t.n(SCONV, t.f("-3.7"), nullptr, I); }, "-3"},
        {"(float)2.5", [](Trees& t) { return t.n(SCONV, t.f("2.5"), nullptr, T_FLOAT); }, "'2.5'"},
        {"(int)(c ? (long)y : l)",
         [](Trees& t) {
             // The conversion to int moves into both arms. On y it meets the widening to long and
             // the two cancel; on l it remains.
             GenNode* colon = t.n(COLON, t.n(SCONV, t.name("y", I), nullptr, L), t.name("l", L), L);
             return t.n(SCONV, t.n(QUEST, t.name("a"), colon, L), nullptr, I);
         },
         "QUEST(a,COLON(y,SCONV(l)))"},
    });
}

// Integer folding works on the operands' own widths and signedness; the
// unsigned relations compare unsigned.
TEST(Rewrite, IntegerFolding) {
    // The fields at and bt are the types of the operands and type is that of the result; the
    // relations need them apart, since they compare unsigned values but yield an int.
    struct F {
        int op;
        long a;
        std::uint32_t at;
        long b;
        std::uint32_t bt;
        std::uint32_t type;
        long expect;
    };
    // Results wrap at the width of the type: 32767+1 is -32768, and 1-2 unsigned is 65535. An
    // unsigned -1 is read as 65535, so half of it is 32767. The shift 1<<17 is 0 for an int and
    // 131072 for a long. An unsigned -16 is 65520, and shifted right by 2 it gives 16380, while
    // the signed one gives -4. Division and remainder by 0 fold to 0.
    const F cases[] = {
        {PLUS, 32767, I, 1, I, I, -32768},
        {PLUS, 65535, U, 1, U, U, 0},
        {MINUS, 1, U, 2, U, U, 65535},
        {MULT, -7, I, 3, I, I, -21},
        {MULT, 70000, L, 3, L, L, 210000},
        {DIV, -7, I, 2, I, I, -3},
        {MOD, -7, I, 2, I, I, -1},
        {DIV, -1, U, 2, U, U, 32767},
        {DIV, 5, I, 0, I, I, 0},
        {MOD, 5, I, 0, I, I, 0},
        {SLL, 1, I, 17, I, I, 0},
        {SLL, 1, L, 17, I, L, 131072},
        {SRL, -16, I, 2, I, I, -4},
        {SRL, -16, U, 2, U, U, 16380},
        {SRL, -16, I, 2, U, I, -4},  // the count's type does not make SRL logical
        {ANDB, 0x1234, I, 0xFF, I, I, 0x34},
        {XORB, -1, I, 0x0F, I, I, -16},
        {ANDAND, 3, I, 0, I, I, 0},
        {OROR, 0, I, 2, I, I, 1},
        {LT, -1, I, 1, I, I, 1},
        {ULT, -1, U, 1, U, I, 0},
        {UGT, -1, U, 1, U, I, 1},
        {ULE, 1, U, -1, U, I, 1},
        {UGE, 0, U, -1, U, I, 0},
        {EQ, -1, U, 65535, U, I, 1},
        {GE, 5, I, 5, I, I, 1},
    };
    for (const auto& c : cases) {
        Trees t;
        GenNode* e = t.n(c.op, t.k(c.a, c.at), t.k(c.b, c.bt), c.type);
        GenNode* root = t.ret(e);
        fold_tree(t.ctx, root);
        // The operator is asserted first, as value means the result just when the node was folded
        // to a constant.
        ASSERT_EQ(root->right->op, ICON) << operator_name(c.op) << " " << c.a << " " << c.b;
        EXPECT_EQ(root->right->value, c.expect) << operator_name(c.op) << " " << c.a << " " << c.b;
        EXPECT_EQ(root->right->op_class, -4);
    }
    // The remainder of the smallest long by -1 does not stop the run.
    Trees t;
    // The smallest long is written as a subtraction because 2147483648 does not fit a 32-bit long
    // literal. Its quotient by -1 does not fit either, and on some hosts computing the remainder
    // traps; the test asks for a constant and leaves its value open.
    GenNode* root = t.ret(t.n(MOD, t.k(-2147483647L - 1, L), t.k(-1, L), L));
    fold_tree(t.ctx, root);
    EXPECT_EQ(root->right->op, ICON);
}

TEST(Rewrite, TruncateToWord) {
    struct W {
        long v;
        std::uint32_t type;
        long expect;
    };
    // The low 16 bits are kept and then read by the sign of the type: 65535 is -1 as an enum, and
    // -1 is 65535 as unsigned or as a pointer. A char is a whole word here, so 0x12345 as unsigned
    // char leaves 0x2345 and not 0x45.
    const W cases[] = {
        {70000, I, 4464}, {-70000, I, -4464}, {40000, I, -25536}, {-1, U, 65535},
        {65535, T_ENUM, -1}, {70000, U, 4464}, {-32768, T_SHORT, -32768}, {32768, C, -32768},
        {-1, PI, 65535}, {0x12345, T_UCHAR, 0x2345},
    };
    for (const auto& c : cases) EXPECT_EQ(truncate_to_word(c.v, c.type), c.expect) << c.v << " " << c.type;
}

// Negation and abs change just the sign in the text, so '2.5' keeps its spelling. Arithmetic
// computes a value and prints it afresh with 15 significant digits. Tests on floats give integer
// constants, which show prints without quotes. Division by 0.0 folds to 0.
TEST(Rewrite, FloatFolding) {
    run_cases({
        {"-2.5", [](Trees& t) { return t.n(UMINUS, t.f("2.5"), nullptr, D); }, "'-2.5'"},
        {"-(-2.5)", [](Trees& t) { return t.n(UMINUS, t.f("-2.5"), nullptr, D); }, "'2.5'"},
        {"abs -2.5", [](Trees& t) { return t.n(ABS, t.f("-2.5"), nullptr, D); }, "'2.5'"},
        {"!0.0", [](Trees& t) { return t.n(EXCLAIM, t.f("0.0")); }, "1"},
        {"!1e-3", [](Trees& t) { return t.n(EXCLAIM, t.f("1e-3")); }, "0"},
        {"1.5+2", [](Trees& t) { return t.n(PLUS, t.f("1.5"), t.f("2"), D); }, "'3.50000000000000e+00'"},
        {"1/0.0", [](Trees& t) { return t.n(DIV, t.f("1.0"), t.f("0.0"), D); }, "'0.00000000000000e+00'"},
        {"1.0<2.0", [](Trees& t) { return t.n(LT, t.f("1.0"), t.f("2.0")); }, "1"},
        {"0.0||0.0", [](Trees& t) { return t.n(OROR, t.f("0.0"), t.f("0.0")); }, "0"},
    });
}

TEST(Rewrite, ValuesNobodyUses) {
    struct R {
        // Here build returns the complete statement. Some cases add no RETURN, so the value at the
        // top is unused; the others use it and drop what stands left of a comma.
        const char* what;
        std::function<GenNode*(Trees&)> build;  // the whole statement
        const char* expect;
    };
    // An operator whose value is unused goes and its operands are kept for their effects: in (x+y,
    // v) the volatile x is still read while the plain y disappears. For x+y alone the right
    // operand is left as the statement. A negation above a comma moves to the right part, whose
    // value it needs, so the assignment still comes first.
    const R cases[] = {
        {"x+y alone", [](Trees& t) { return t.n(PLUS, t.name("x"), t.name("y")); }, "y"},
        {"a=1 , b", [](Trees& t) { return t.n(PLUS, t.n(ASG, t.name("a"), t.k(1)), t.name("b")); },
         "COMMAOP(ASG(a,1),b)"},
        {"*v alone", [](Trees& t) { return t.n(UMULT, t.vol("v", PI)); }, "v"},
        {"-(a=1, b)",
         [](Trees& t) {
             return t.ret(t.n(UMINUS, t.n(COMMAOP, t.n(ASG, t.name("a"), t.k(1)), t.name("b"))));
         },
         "RETURN(-,COMMAOP(ASG(a,1),UMINUS(b)))"},
        {"(f=1, (x, v)) regroups",
         [](Trees& t) {
             return t.ret(t.n(COMMAOP, t.n(ASG, t.name("a"), t.k(1)), t.n(COMMAOP, t.name("x"), t.vol("v"))));
         },
         "RETURN(-,COMMAOP(ASG(a,1),v))"},
        {"(x+y, v)",
         [](Trees& t) { return t.ret(t.n(COMMAOP, t.n(PLUS, t.vol("x"), t.name("y")), t.vol("v"))); },
         "RETURN(-,COMMAOP(x,v))"},
        {"nassert", [](Trees& t) { return t.n(NASSERT, t.n(ASG, t.name("a"), t.k(1))); }, "ASG(a,1)"},
    };
    for (const auto& c : cases) {
        Trees t;
        GenNode* out = fold_tree(t.ctx, c.build(t));
        EXPECT_EQ(show(out), c.expect) << c.what;
        // A child that took the place of a removed root must no longer point to it.
        EXPECT_EQ(out->parent, nullptr) << c.what;
        EXPECT_TRUE(links_ok(out)) << c.what;
    }
}

TEST(Rewrite, FinalFixups) {
    {
        Trees t;
        GenNode* label = t.k(12);
        label->op = LABELREF;
        GenNode* root = t.n(CASE, t.k(5), label);
        GenNode* out = fold_tree(t.ctx, root);
        // The two operands are moved into the node itself, the case value into value and the label
        // number into true_label, so CASE prints as a leaf.
        EXPECT_EQ(show(out), "CASE");
        EXPECT_EQ(out->value, 5);
        EXPECT_EQ(out->true_label, 12);
    }
    {
        Trees t;
        GenNode* root = t.n(ASG, t.name("l", L), t.n(ORB, t.name("l", L), t.name("l2", L), L), L);
        GenNode* out = fold_tree(t.ctx, root);
        // For longs the assignment and the OR below it both become OR3; the int forms in the
        // tables above keep their ORB.
        EXPECT_EQ(show(out), "OR3(l,OR3(l,l2))");
    }
    {
        Trees t;  // int += long: computed as int, the long narrowed
        GenNode* root = t.n(PLUSASG, t.name("x"), t.name("l", L));
        GenNode* out = fold_tree(t.ctx, root);
        // The low word of a sum depends on the low words alone, so adding in 16 bits gives the
        // same int result.
        EXPECT_EQ(show(out), "PLUSASG(x,SCONV(l))");
        EXPECT_EQ(out->result_type, I);
        EXPECT_EQ(out->right->type, I);
    }
    {
        Trees t;  // int /= long: computed as long
        GenNode* root = t.n(DIVASG, t.name("x"), t.name("l", L));
        GenNode* out = fold_tree(t.ctx, root);
        // Division needs the full right operand, so it is not narrowed: with x = 1 and l = 65537
        // the quotient is 0, but the low word of l is 1 and would give 1. The result type long
        // records that width, since x itself remains an int.
        EXPECT_EQ(show(out), "DIVASG(x,l)");
        EXPECT_EQ(out->result_type, L);
    }
    {
        Trees t;  // long -= int: the int widened
        GenNode* root = t.n(MINUSASG, t.name("l", L), t.name("x"), L);
        GenNode* out = fold_tree(t.ctx, root);
        // A long subtraction needs both words, so the int on the right is widened with its sign.
        EXPECT_EQ(show(out), "MINUSASG(l,SCONV(x))");
        EXPECT_EQ(out->right->type, L);
    }
    {
        Trees t;
        GenNode* msg = new_node(t.ctx, SCON, nullptr, nullptr, PI);
        msg->text = "bad";
        GenNode* root = t.n(ASSERT, t.n(COMMA, t.name("x"), msg));
        GenNode* out = fold_tree(t.ctx, root);
        // An assertion turns into "condition or call": the call on the right runs just when x is
        // zero. The message string is its argument, and the name of the called routine is in the
        // node's text.
        EXPECT_EQ(show(out), "OROR(x,XCALL(SCON))");
        EXPECT_EQ(out->right->text, "_abort_msg");
        EXPECT_EQ(out->op_class, -8);
        EXPECT_EQ(out->right->op_class, -6);
        EXPECT_TRUE(links_ok(out));
    }
}

TEST(Rewrite, MoreShapes) {
    run_cases({
        {"nested pointer conversions",
         [](Trees& t) { return t.n(PCONV, t.n(PCONV, t.name("x"), nullptr, PI), nullptr, PI); }, "x"},
        {"x && 5", [](Trees& t) { return t.n(ANDAND, t.name("x"), t.k(5)); }, "NEQ(x,0)"},
        {"x -= -y", [](Trees& t) { return t.n(MINUSASG, t.name("x"), t.n(UMINUS, t.name("y"))); },
         "PLUSASG(x,y)"},
        {"(int)((long)x + l): the inner conversion retyped, the sum computed unsigned",
         [](Trees& t) {
             // Both operands are narrowed, but the conversion already on x is given the new type
             // instead of a second one above it. The sum is again computed unsigned and converted
             // to int at the end.
             GenNode* sum = t.n(PLUS, t.n(SCONV, t.name("x"), nullptr, L), t.name("l", L), L);
             return t.n(SCONV, sum, nullptr, I);
         },
         "SCONV(PLUS(SCONV(x),SCONV(l)))"},
        {"a huge double to int does not stop the pass",
         [](Trees& t) { return t.n(ANDB, t.n(SCONV, t.f("1e30"), nullptr, I), t.k(0)); }, "0"},
        {"a double that is not a number to int",
         [](Trees& t) { return t.n(SCONV, t.f("nan"), nullptr, L); }, "-2147483648"},
    });
    {
        Trees t;  // a statement-level EXCLAIM keeps only its operand
        // With no RETURN above, the negated value is unused, but the assignment below it has an
        // effect and becomes the statement.
        GenNode* out = fold_tree(t.ctx, t.n(EXCLAIM, t.n(ASG, t.name("a"), t.k(1))));
        EXPECT_EQ(show(out), "ASG(a,1)");
    }
    {
        Trees t;  // a struct-valued conditional takes its width from the right
        GenNode* l = t.name("a", T_STRUCT);
        GenNode* r = t.name("b", T_STRUCT);
        // The width of 48 bits is set on the two struct operands alone; it has to travel up
        // through COLON to QUEST, because the type T_STRUCT does not tell a size.
        l->size_bits = r->size_bits = 48;
        GenNode* q = t.n(QUEST, t.name("x"), t.n(COLON, l, r, T_STRUCT), T_STRUCT);
        GenNode* root = t.n(STASG, t.name("y", T_STRUCT), q, T_STRUCT);
        fold_tree(t.ctx, root);
        EXPECT_EQ(q->size_bits, 48);
        EXPECT_EQ(q->right->size_bits, 48);
    }
    {
        Trees t;  // *&x keeps the width of the indirection
        GenNode* u = t.n(UMULT, t.n(UAND, t.name("x"), nullptr, PI), nullptr, U);
        // When *& is removed, x takes the place of the indirection and must take over its width
        // and type. name() gave x 16 bits and type int, so 7 and unsigned can have come just from
        // the removed node.
        u->size_bits = 7;
        GenNode* root = t.ret(u);
        fold_tree(t.ctx, root);
        EXPECT_EQ(show(root->right), "x");
        EXPECT_EQ(root->right->size_bits, 7);
        EXPECT_EQ(root->right->type, U);
    }
}

// Long operand chains are walked without the native stack.
TEST(Rewrite, LongChains) {
    Trees t;
    // The chain is built from its end: this assignment is the last statement, and each pass of the
    // loop puts a new PCOMMA on top with the older chain on its right, 50000 levels deep.
    GenNode* chain = t.n(ASG, t.name("a"), t.n(PLUS, t.k(0), t.name("x")));
    for (int i = 0; i < 50000; ++i)
        chain = t.n(PCOMMA, t.n(ASG, t.name("a"), t.n(MULT, t.name("x"), t.k(2))), chain);
    GenNode* out = fold_tree(t.ctx, chain);
    const GenNode* g = out;
    int count = 0;
    while (g->op == PCOMMA) {
        // show calls itself, so it is given one short statement at a time while the chain is
        // followed by this loop.
        ASSERT_EQ(show(g->left), "ASG(a,SLL(x,1))");
        g = g->right;
        ++count;
    }
    EXPECT_EQ(count, 50000);
    // The innermost statement a = 0 + x has been simplified too, so the pass went down to the very
    // end of the chain.
    EXPECT_EQ(show(g), "ASG(a,x)");
}

}  // namespace
}  // namespace kv::codegen
