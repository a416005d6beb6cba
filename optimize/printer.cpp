/*
 * Turns expression trees into C-like text for the comment lines and listings of the optimizer. The
 * Printer walks a tree recursively and appends to one string; each call carries the lowest
 * precedence it may print without parentheses. Special cases come first, among them subscripts
 * recovered from address arithmetic, and what is left falls through to a common unary and binary
 * form. Symbol names come from a callback supplied by the caller. Long expressions are cut, so the
 * result is meant for reading and not for parsing back.
 */
#include "optimize/printer.hpp"

#include <algorithm>
#include <cstdio>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"
#include "optimize/fold.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// Counted in characters. The length is tested after text is added, so a result may run somewhat
// past it before the dots are put on.
constexpr std::size_t kCutAfter = 200;

struct NameRow {
    std::uint8_t op;
    const char* name;
};

// Looked up by opname from the top, first match wins. Codes with no row get that function's
// fallback text, so gaps in the numbering do no harm.
constexpr NameRow kNames[] = {
    {1, "LABELREF"}, {2, "NAME"}, {3, "SCON"}, {4, "ICON"}, {5, "FCON"}, {6, "+"}, {7, "+="},
    {8, "-"}, {9, "-="}, {10, "U-"}, {11, "*"}, {12, "*="}, {13, "U*"}, {14, "&"}, {15, "&="},
    {16, "U&"}, {17, "|"}, {18, "|="}, {19, "^"}, {20, "^="}, {21, "?"}, {22, ":"}, {23, "&&"},
    {24, "||"}, {27, "ABS"}, {28, "RECIP"}, {36, "RETURN"}, {40, "SWITCH"}, {46, "DEFAULT"},
    {47, "CASE"}, {56, ","}, {57, "PCOMMA"}, {58, "="}, {59, ",OP"}, {60, "/"}, {61, "/="},
    {62, "%"}, {63, "%="}, {64, "<<"}, {65, "<<="}, {66, ">>"}, {67, ">>="}, {68, "."},
    {69, "->"}, {70, "CALL"}, {72, "UCALL"}, {74, "LOOP"}, {75, "ENDLOOP"}, {76, "!"}, {77, "~"},
    {78, "++"}, {79, "--"}, {80, "=="}, {81, "!="}, {82, "<="}, {83, "<"}, {84, ">="}, {85, ">"},
    {86, "ULE"}, {87, "ULT"}, {88, "UGE"}, {89, "UGT"}, {97, "ARGREF"}, {98, "STASG"},
    {99, "STARG"}, {100, "STCALL"}, {102, "USTCALL"}, {103, "ARASG"}, {104, "SCONV"},
    {105, "PCONV"}, {106, "PMCONV"}, {107, "PVCONV"}, {108, "ACONV"}, {109, "CBRANCH"},
    {112, "ENDINIT"}, {114, "BRANCH"}, {115, "SKIP"}, {116, "XCALL"}, {117, "UXCALL"},
    {118, "URETURN"}, {121, "SQRT"}, {122, "SQUARE"}, {123, "NASSERT"}, {124, "ASSERT"},
    {125, "MEMCPY"}, {127, "TOIEEE"}, {128, "FRIEEE"}, {129, "ICALL"}, {150, " ?ILLOP?"},
    {151, "CSE_DUPE"}, {152, "CSE_ORIG"}, {153, "ASM"}, {154, "IF"}, {155, "LABELDEF"},
    {156, "INITLOOP"}, {157, "IDENTITY"}, {158, "ISP2CHAR"}, {159, "LIVEINFO"},
};

// Assignments, comparisons and logical operators carry their own blanks, arithmetic ones do not.
// Signed and unsigned comparisons share a spelling, so the text does not tell them apart. Null
// sends the common code in Printer::node to opname instead.
const char* spelling(std::uint8_t op) {
    switch (op) {
        case PLUS: return "+";
        case PLUSASG: return " += ";
        case MINUS: case UMINUS: return "-";
        case MINUSASG: return " -= ";
        case MULT: case UMULT: return "*";
        case MULTASG: return " *= ";
        case ANDB: case UAND: return "&";
        case ANDBASG: return " &= ";
        case ORB: return "|";
        case ORBASG: return " |= ";
        case XORB: return "^";
        case XORBASG: return " ^= ";
        case QUEST: return " ? ";
        case COLON: return " : ";
        case ANDAND: return " && ";
        case OROR: return " || ";
        case ABS: return "ABS";
        case RECIP: return "1/";
        case RETURN: return "return ";
        case URETURN: return "return";
        case COMMA: case PCOMMA: return ", ";
        case ASG: case STASG: case ARASG: return " = ";
        case COMMAOP: return " , ";
        case DIV: return "/";
        case DIVASG: return " /= ";
        case MOD: return "%";
        case MODASG: return " %= ";
        case SLL: return "<<";
        case SLLASG: return " <<= ";
        case SRL: return ">>";
        case SRLASG: return " >>= ";
        case STDOT: return ".";
        case STREF: return "->";
        case EXCLAIM: return "!";
        case NOTB: return "~";
        case PLUSPLUS: return "++";
        case MINMIN: return "--";
        case EQ: return " == ";
        case NEQ: return " != ";
        case LE: case ULE: return " <= ";
        case LT: case ULT: return " < ";
        case GE: case UGE: return " >= ";
        case GT: case UGT: return " > ";
        case SQRT: return "sqrt";
        case SQR: return "SQUARE";
        case NASSERT: case ASSERT: return "assert";
        case MEMCPY: return "memcpy";
        case TOIEEE: return "toieee";
        case FRIEEE: return "frieee";
        case 156: return " INITLOOP ";
        default: return nullptr;
    }
}

// Decides which operand must bind tighter when printed: a = b = c needs no parentheses, a - (b -
// c) does. compared_with_mask also uses it to recognise assignments, and has to leave COLON out
// for that.
bool right_assoc(std::uint8_t op) {
    switch (op) {
        case ASG: case STASG: case COLON: case PLUSASG: case MINUSASG: case MULTASG:
        case ANDBASG: case ORBASG: case XORBASG: case DIVASG: case MODASG: case SLLASG:
        case SRLASG:
            return true;
        default:
            return false;
    }
}

bool is_call(std::uint8_t op) {
    return op == CALL || op == UCALL || op == STCALL || op == USTCALL;
}

// Gives the logical opposite, not the relation with its sides swapped: < becomes >=, and unsigned
// relations stay unsigned. Any other operator comes back unchanged.
std::uint8_t negate_rel(std::uint8_t op) {
    switch (op) {
        case EQ: return NEQ;
        case NEQ: return EQ;
        case LT: return GE;
        case GE: return LT;
        case LE: return GT;
        case GT: return LE;
        case ULT: return UGE;
        case UGE: return ULT;
        case ULE: return UGT;
        case UGT: return ULE;
        default: return op;
    }
}

// Looks through pointer conversions, nested ones too, so a zero turned into a pointer still counts
// as zero. A scalar conversion (SCONV) is not looked through, and null is not zero.
bool is_zero(const Tree* t) {
    if (!t) return false;
    if (t->node.op == ICON) return icon_value(t->node) == 0;
    if ((t->node.op == PCONV || t->node.op == 158) && t->left) return is_zero(t->left.get());
    return false;
}

// Type words: the outermost derivation sits in bits 4-5.
std::uint32_t first_derivation(std::uint32_t type) { return type >> 4 & 3; }
// The type a pointer, array or function type derives from.
std::uint32_t derived_from(std::uint32_t type) { return (type & 15) | (type >> 2 & ~15u); }
// Moves the existing derivations up one two-bit slot and puts the pointer into the freed bits 4-5;
// derived_from undoes it.
std::uint32_t pointer_to(std::uint32_t type) { return (type & 15) | (type & ~15u) << 2 | D_PTR << 4; }
// A type word below 16 has no derivation, so pointers and arrays are turned away before the
// integral test.
bool basic_integral(std::uint16_t type) { return type < 16 && is_integral_type(type); }

// Whether values of two types may stand for each other: equal types, two
// pointers, or integral basic types of one width of at least 16 bits.
bool types_compatible(std::uint16_t a, std::uint16_t b) {
    if (a == b) return true;
    bool pa = first_derivation(a) == D_PTR, pb = first_derivation(b) == D_PTR;
    if (pa && pb) return true;
    return basic_integral(a) && basic_integral(b) && type_bits(a) == type_bits(b) && type_bits(a) >= 16;
}

// A constant compared for equality or unsigned order with a bitwise
// operation by the same constant (through assignments): (x & 0x10) == 0x10.
bool compared_with_mask(std::uint8_t op, const Tree* l, const Tree* r) {
    // Signed order comparisons are left out; for them the constant is printed as an ordinary
    // number.
    if (!(op == EQ || op == NEQ || op == ULE || op == ULT || op == UGE || op == UGT)) return false;
    if (!l || !r || r->node.op != ICON) return false;
    // Follows the assigned value: for (y = x & 16) == 16 the walk steps from the assignment to the
    // & node. The counter bounds it by the tree depth limit.
    for (int i = 0; l && right_assoc(l->node.op) && l->node.op != COLON && i < kMaxTreeDepth; ++i)
        l = l->right.get();
    return l && (l->node.op == ANDB || l->node.op == ORB || l->node.op == XORB) && l->right &&
           l->right->node.op == ICON && icon_value(l->right->node) == icon_value(r->node);
}

// The search for the one array or pointer base of an address expression.
struct BaseSearch {
    // Failure means the expression is no base plus whole elements; IndexTerm is a multiple of the
    // element size without a base; Base carries the node found.
    enum Kind { Failure, IndexTerm, Base } kind;
    const Tree* base = nullptr;
};

// Accepts a constant offset only when it is a whole number of elements of e words: with e = 2, 6
// passes and 5 fails. INT32_MIN, whose negative does not fit in 32 bits, is refused. e must not be
// zero; the callers refuse sizes that are not positive multiples of 16 bits.
BaseSearch index_constant(const Tree* t, std::int64_t e) {
    std::int64_t v = icon_value(t->node);
    if (v == INT32_MIN || v % e != 0) return {BaseSearch::Failure};
    return {BaseSearch::IndexTerm};
}

// Checks an address without printing anything. With e = 2, p + i * 4 + 2 gives Base for p: the
// product and the constant are whole elements, and a sum passes on the base found on one of its
// sides. A failing term anywhere fails the whole search.
BaseSearch find_array_base(const Tree* t, std::int64_t e, int depth) {
    if (!t || depth > kMaxTreeDepth) return {BaseSearch::Failure};
    const Node& n = t->node;
    switch (n.op) {
        case NAME:
            if (first_derivation(n.type) == D_PTR) return {BaseSearch::Base, t};
            break;
        // Only the address of an array is a base; the address of anything else ends the search
        // here instead of falling to the last test.
        case UAND:
            if (t->left && first_derivation(t->left->node.type) == D_ARY) return {BaseSearch::Base, t};
            return {BaseSearch::Failure};
        case ICON:
            return index_constant(t, e);
        case PLUS: case MINUS: {
            BaseSearch a = find_array_base(t->left.get(), e, depth + 1);
            if (a.kind == BaseSearch::Failure) return a;
            BaseSearch b = find_array_base(t->right.get(), e, depth + 1);
            if (b.kind == BaseSearch::Failure) return b;
            // Two bases in one sum leave no single array to subscript.
            if (a.kind == BaseSearch::Base && b.kind == BaseSearch::Base) return {BaseSearch::Failure};
            return a.kind == BaseSearch::Base ? a : b;
        }
        case MULT:
            if (!basic_integral(n.type)) return {BaseSearch::Failure};
            // With one-word elements every integral product is a whole number of elements,
            // whatever its factors.
            if (e == 1) return {BaseSearch::IndexTerm};
            if (t->right && t->right->node.op == ICON) return index_constant(t->right.get(), e);
            return {BaseSearch::Failure};
        case PMCONV: {
            if (!basic_integral(n.type) || !t->right || t->right->node.op != ICON) return {BaseSearch::Failure};
            // The scale factor is kept in bits, 16 to a word: 96 is 6 words, which is 3 elements
            // when e = 2. A negative factor or a part of a word is refused.
            std::int64_t k = icon_value(t->right->node);
            if (k < 0 || k % 16 != 0 || (k / 16) % e != 0) return {BaseSearch::Failure};
            return {BaseSearch::IndexTerm};
        }
        case PCONV: case 158:
            // A pointer to an array of U made a pointer to U: the array's start.
            if (t->left && first_derivation(n.type) == D_PTR &&
                first_derivation(t->left->node.type) == D_PTR &&
                first_derivation(derived_from(t->left->node.type)) == D_ARY &&
                derived_from(derived_from(t->left->node.type)) == derived_from(n.type))
                return find_array_base(t->left.get(), e, depth + 1);
            break;
        default:
            break;
    }
    // Any other integral expression can be an index only when an element is one word; for wider
    // elements nothing shows that it is a multiple.
    if (basic_integral(n.type) && e == 1) return {BaseSearch::IndexTerm};
    return {BaseSearch::Failure};
}

// The counter of an ENDLOOP: its operand, which inside the optimizer is
// the counter's decrement (L = L - 1).
const Tree* endloop_counter(const Tree* t) {
    // An ENDLOOP that already holds the counter alone gets it back unchanged, and so does a null
    // operand.
    return t && t->node.op == ASG && t->left ? t->left.get() : t;
}

// Serves for one piece of text: node appends, take moves the result out. The name callback is held
// by reference and must outlive the printer.
class Printer {
public:
    explicit Printer(const NameOf& name_of) : name_of_(name_of) {}

    // `min` is the lowest precedence that may stand here bare. As the right operand of * it is 14,
    // so a sum (12) becomes (a+b); the left operand gets 13, so a*b*c stays without parentheses.
    void node(const Tree* t, int min, int depth = 0) {
        // Once the text is over the limit each call returns at once, so the rest of a huge tree
        // costs little.
        if (full()) return;
        if (depth > kMaxTreeDepth * 2) {
            out_ += "...";
            return;
        }
        if (!t) {
            out_ += "(nil)";
            return;
        }
        const Node& n = t->node;
        int prec = op_prec(n.op);
        // A negative constant starts with a minus sign, so it is ranked as a negation and not as a
        // plain operand.
        if (n.op == FCON && !n.text.empty() && n.text[0] == '-') prec = op_prec(UMINUS);
        // STARG prints as its operand alone and so takes that operand's precedence; its own would
        // be 0 and would put needless parentheses around it.
        if (n.op == STARG && t->left) prec = op_prec(t->left->node.op);
        if (prec < min) {
            out_ += "(";
            // Entered again with 0, which no precedence is below, so the parentheses are added
            // just once.
            node(t, 0, depth + 1);
            out_ += ")";
            return;
        }
        const Tree* l = t->left.get();
        const Tree* r = t->right.get();
        const char* sp = spelling(n.op);
        switch (n.op) {
            // The text includes the goto, so BRANCH and the conditional forms need only print
            // their target.
            case LABELREF: out_ += "goto g" + std::to_string(n.value); return;
            case NAME: out_ += display_name(name_of_(n), false); return;
            case SCON: out_ += string_constant_text(n.text); return;
            case ICON: out_ += integer_constant_text(n, false); return;
            case FCON: {
                std::string text = n.text;
                if (!text.empty() && text[0] == '+') text.erase(0, 1);
                out_ += text;
                if (n.type == T_FLOAT) out_ += "F";
                if (n.type == T_LDOUBLE) out_ += "L";
                return;
            }
            case PLUS:
                // x + -3 is shown as x-3. The constant is negated on a copy of the node, since the
                // tree must not change, and wrapped to stay within its type.
                if (r && r->node.op == ICON && icon_value(r->node) < 0) {
                    node(l, prec, depth + 1);
                    out_ += "-";
                    Node pos = r->node;
                    pos.value = wrap_to_type(-icon_value(r->node), pos.type);
                    out_ += integer_constant_text(pos, false);
                    return;
                }
                break;
            case PLUSASG: case MINUSASG:
                // A step of one prints as ++x or --x. On an operand with a derived type a step of
                // 16 does so too.
                if (r && r->node.op == ICON &&
                    (icon_value(r->node) == 1 || (icon_value(r->node) == 16 && l && l->node.type >= 16))) {
                    out_ += n.op == PLUSASG ? "++" : "--";
                    node(l, op_prec(PLUSPLUS) + 1, depth + 1);
                    return;
                }
                break;
            case UMULT:
                // The helper writes nothing when it returns false, so the plain "*" form can still
                // follow.
                if (umult_subscript(t, depth)) return;
                break;
            case ASG:
                // At most one of the two applies, as the first wants a target of basic type and
                // the second a pointer. Neither writes anything before it returns true.
                if (temporary_cast(t, depth) || address_assignment(t, depth)) return;
                break;
            case PLUSPLUS: case MINMIN:
                node(l, prec + 1, depth + 1);
                out_ += sp;
                return;
            case QUEST:
                // A condition built from operands gets parentheses of its own; a leaf or an
                // indirection goes on to the common form.
                if (l && l->node.op != UMULT && l->left) {
                    out_ += "(";
                    node(l, 0, depth + 1);
                    out_ += ") ? ";
                    node(r, prec, depth + 1);
                    return;
                }
                break;
            case ABS: case SQRT: case SQR: case NASSERT: case MEMCPY: case TOIEEE: case FRIEEE:
            case ASSERT:
                out_ += sp;
                out_ += "(";
                // An ASSERT with an argument list shows only what stands left of its top COMMA.
                if (n.op == ASSERT && l && l->node.op == COMMA) node(l->left.get(), 0, depth + 1);
                else args(l, depth);
                out_ += ")";
                return;
            case CALL: case UCALL: case STCALL: case USTCALL:
                // The address of a named function prints as a direct call f(...); any other callee
                // is shown as (*expr)(...).
                if (l && l->node.op == UAND && l->left && l->left->node.op == NAME) {
                    node(l->left.get(), 0, depth + 1);
                } else {
                    out_ += "(*";
                    node(l, 0, depth + 1);
                    out_ += ")";
                }
                out_ += "(";
                args(r, depth);
                out_ += ")";
                return;
            case XCALL: case UXCALL: case ICALL:
                out_ += n.text + "(";
                args(l, depth);
                out_ += ")";
                return;
            case RETURN:
                out_ += "return ";
                // The value may hang on either side; the right one is taken when both are there.
                node(r ? r : l, 0, depth + 1);
                return;
            case URETURN: out_ += "return"; return;
            case SWITCH:
                out_ += "switch ( ";
                node(l, 0, depth + 1);
                out_ += " ) {...}";
                return;
            case LOOP:
                out_ += "LOOP(";
                node(l, 0, depth + 1);
                out_ += "):";
                return;
            case ENDLOOP:
                // The loop runs one time more than the counter's starting value: from 9, the tenth
                // decrement gives -1 and ends it.
                out_ += "if ( --";
                node(endloop_counter(l), 0, depth + 1);
                out_ += " != -1 ) ";
                node(r, 0, depth + 1);
                return;
            case CBRANCH:
                out_ += "if ( ";
                branch_condition(l, depth);
                out_ += " ) ";
                node(r, 0, depth + 1);
                return;
            case 154:  // IF
                out_ += "if ( ";
                if (l && l->node.op == ENDLOOP) {
                    // The counted loop's end test, as in the ENDLOOP form.
                    out_ += "--";
                    // The ENDLOOP sits inside the test here, so its operand is one level deeper
                    // than in the case above, and the targets come from the IF.
                    node(endloop_counter(l->left.get()), 0, depth + 1);
                    out_ += " != -1";
                } else {
                    node(l, 0, depth + 1);
                }
                out_ += " ) ";
                // The right child pairs the two targets: its left side is taken when the test
                // holds, its right side follows the else.
                if (r) {
                    node(r->left.get(), 0, depth + 1);
                    out_ += "; else ";
                    node(r->right.get(), 0, depth + 1);
                }
                return;
            case BRANCH: node(l, 0, depth + 1); return;
            case ARGREF:
                out_ += "&(";
                node(l, 0, depth + 1);
                out_ += ")";
                return;
            case ARASG:
                node(l, prec + 1, depth + 1);
                out_ += "[] = {...}";
                return;
            case SCONV: case PCONV: case 158: case ACONV:
                // A zero converted to a derived type reads as NULL, and the conversion itself is
                // not shown.
                if ((n.op == PCONV || n.op == 158) && is_zero(l) && n.type >= 16) {
                    out_ += "NULL";
                    return;
                }
                // A conversion to the type the operand already has is dropped.
                if (n.op == ACONV && l && l->node.type == n.type) {
                    node(l, prec, depth + 1);
                    return;
                }
                // Operator 158 does not show its own type but one of two fixed type words, with
                // base unsigned char when its type is above 11 and base char otherwise.
                out_ += type_string(n.op == 158 ? (n.type > 11 ? 0x1C : 0x12) : n.type);
                // A constant of a derived type is an address, so it is shown in hex after the
                // cast.
                if (l && l->node.op == ICON && l->node.type >= 16) out_ += integer_constant_text(l->node, true);
                else node(l, prec, depth + 1);
                return;
            case PMCONV: case PVCONV:
                node(l, op_prec(MULT), depth + 1);
                // The factor is in bits and shown in words: 32 gives x*2, while 16 is a factor of
                // one and is left out.
                if (r && r->node.op == ICON && r->node.value / 16 != 1) {
                    out_ += n.op == PMCONV ? "*" : "/";
                    out_ += std::to_string(r->node.value / 16);
                }
                return;
            case 153: out_ += "asm(...)"; return;
            case 157:
                out_ += "{";
                node(l, 0, depth + 1);
                out_ += "}";
                return;
            case STARG: case 151: node(l, 0, depth + 1); return;
            case 152: node(r, 0, depth + 1); return;
            default: break;
        }
        std::string spell = sp ? sp : opname(n.op);
        if (!l) return;  // a node without children prints nothing
        if (!r) {
            out_ += spell;
            node(l, prec, depth + 1);
            return;
        }
        // Constants of bitwise operators turn to hex from 8 on, so x&16 reads x&0x10 and x&7
        // stays. A constant compared with the same mask follows suit, so both sides look alike.
        bool hex = ((n.op == ANDB || n.op == ORB || n.op == XORB || n.op == ANDBASG ||
                     n.op == ORBASG || n.op == XORBASG) &&
                    r->node.op == ICON && icon_value(r->node) >= 8) ||
                   compared_with_mask(n.op, l, r);
        // The operand on the side where the operator does not associate must bind strictly
        // tighter: the left one here, the right one in the other branch. That keeps (a=b)=c and
        // a-(b-c) apart from their plain forms.
        if (right_assoc(n.op)) {
            node(l, prec + 1, depth + 1);
            out_ += spell;
            if (hex) out_ += integer_constant_text(r->node, true);
            else node(r, prec, depth + 1);
        } else {
            node(l, prec, depth + 1);
            out_ += spell;
            if (hex) out_ += integer_constant_text(r->node, true);
            else node(r, prec + 1, depth + 1);
        }
    }

    std::string take() {
        if (full()) {
            // Cuts back to 201 characters before the dots, since the last piece added may have
            // gone far past the limit. The string is moved out, so the printer is not to be used
            // again.
            out_.resize(kCutAfter + 1);
            out_ += "...";
        }
        return std::move(out_);
    }

private:
    bool full() const { return out_.size() > kCutAfter; }

    // base[index]: the base as an array or pointer of element type `elem`,
    // the offset as a signed sum of element counts of `e` words.
    void subscript(const Tree* base, const Tree* offset, std::uint32_t elem, std::int64_t e, int depth) {
        subscript_base(base, elem, depth);
        out_ += "[";
        std::size_t outer = bracket_;  // an index may hold a subscript of its own
        // bracket_ marks where the index text begins, so index_sign can tell the first term from
        // later ones. The outer mark is put back afterwards, or the rest of an enclosing index
        // would be measured from the wrong place.
        std::size_t inside = bracket_ = out_.size();
        index_text(offset, base, e, false, depth);
        // An address that is the base alone gives no index text and is shown as element 0.
        if (out_.size() == inside) out_ += "0";
        out_ += "]";
        bracket_ = outer;
    }

    void subscript_base(const Tree* base, std::uint32_t elem, int depth) {
        std::uint32_t ptr = base->node.type;
        const Tree* shown = base;
        // For &a the array a itself is shown, and its type is treated as a pointer to its first
        // element by replacing the outermost derivation.
        if (base->node.op == UAND && base->left) {
            shown = base->left.get();
            ptr = (shown->node.type & ~0x30u) | D_PTR << 4;
        }
        std::size_t start = out_.size();
        node(shown, op_prec(STREF), depth + 1);
        std::uint32_t t = ptr;
        // Strips one derivation at a time until the element type appears, and each level past the
        // first needs a "[0]". For a two-dimensional int array the first step gives an array of
        // int and the second int, so the base prints as a[0] and the caller adds the last index.
        for (int k = 1; t >= 16; ++k) {
            t = derived_from(t);
            if (t == elem) {
                for (int i = 1; i < k; ++i) out_ += "[0]";
                return;
            }
        }
        // The element type was never met, so the base text already written is taken back and
        // wrapped in a cast, as in ((int *)p).
        std::string text = out_.substr(start);
        out_.resize(start);
        out_ += "(" + type_string(pointer_to(elem)) + text + ")";
    }

    void index_sign(bool negative) {
        if (negative) out_ += "-";
        else if (out_.size() != bracket_) out_ += "+";
    }

    // Prints an offset as a signed sum of elements. With e = 2, p + i*2 + 4 becomes i+2: the base
    // is skipped, the factor 2 is one element, and 4 is two.
    void index_text(const Tree* t, const Tree* base, std::int64_t e, bool negative, int depth) {
        // The base is recognised by node address, not by its name, so another use of the same
        // variable inside the index is still printed.
        if (!t || t == base || full()) return;
        if (depth > kMaxTreeDepth * 2) {
            out_ += "...";
            return;
        }
        const Node& n = t->node;
        const Tree* l = t->left.get();
        const Tree* r = t->right.get();
        auto count = [&](std::int64_t v, std::int64_t per) {
            // A negative value flips the sign at hand, so subtracting -4 shows as adding; the
            // magnitude alone is then divided.
            if (v < 0) negative = !negative;
            index_sign(negative);
            out_ += std::to_string((v < 0 ? -v : v) / per);
        };
        switch (n.op) {
            case ICON:
                count(icon_value(n), e);
                return;
            case PLUS: case MINUS:
                index_text(l, base, e, negative, depth + 1);
                // Only the right side of a MINUS changes sign, and the sign is passed down, so
                // a-(b-c) comes out as a-b+c without parentheses.
                index_text(r, base, e, n.op == MINUS ? !negative : negative, depth + 1);
                return;
            case PCONV: case 158:
                index_text(l, base, e, negative, depth + 1);
                return;
            case MULT:
                // A factor equal to the element size vanishes; another is reduced by it, so x*6
                // with e = 2 prints 3*x. With one-word elements the product is printed as it
                // stands.
                if (e != 1 && r && r->node.op == ICON) {
                    if (icon_value(r->node) == e) {
                        index_sign(negative);
                        node(l, op_prec(PLUS), depth + 1);
                    } else {
                        count(icon_value(r->node), e);
                        out_ += "*";
                        node(l, op_prec(MULT), depth + 1);
                    }
                    return;
                }
                break;
            case PMCONV:
                if (r && r->node.op == ICON) {
                    // From bits to words first, then to elements, the same reduction as for MULT.
                    std::int64_t k = icon_value(r->node) / 16;
                    index_sign(negative);
                    if (k != e) {
                        out_ += std::to_string(k / e) + "*";
                        node(l, op_prec(MULT), depth + 1);
                    } else {
                        node(l, op_prec(PLUS), depth + 1);
                    }
                    return;
                }
                break;
            default:
                break;
        }
        // Any other term is taken to count elements already, and is bracketed if it binds looser
        // than +.
        index_sign(negative);
        node(t, op_prec(PLUS), depth + 1);
    }

    // UMULT in the subscript form when its address is a base and whole elements.
    bool umult_subscript(const Tree* t, int depth) {
        const Node& n = t->node;
        // The access size in bits comes from the type when it is basic, and from the node's value
        // when it is derived.
        std::int64_t s = n.type < 16 ? type_bits(n.type) : n.value;
        std::int64_t e = s / 16;
        if (t->left && t->right) {
            // Element size 0 (an aggregate's access): counted in words.
            subscript(t->left.get(), t->right.get(), n.type, e > 0 ? e : 1, depth);
            return true;
        }
        const Tree* a = t->left.get();
        // Only a sum, a difference or an address-of is tried, so a plain *p keeps its star and
        // does not turn into p[0].
        if (!a || (a->node.op != UAND && a->node.op != PLUS && a->node.op != MINUS)) return false;
        // Part-word or zero sizes are refused, which also keeps the element size passed on at 1 or
        // more.
        if (s <= 0 || s % 16 != 0) return false;
        BaseSearch found = find_array_base(a, e, depth);
        if (found.kind != BaseSearch::Base) return false;
        subscript(found.base, a, n.type, e, depth);
        return true;
    }

    // A compiler temporary given a value of a type it does not share shows
    // the conversion the assignment makes: T$1 = (long)x.
    bool temporary_cast(const Tree* t, int depth) {
        const Tree* target = t->left.get();
        const Tree* value = t->right.get();
        if (!target || !value || target->node.op != NAME || target->node.type >= 16) return false;
        // With equal types there is nothing to show, and a value that is already a conversion
        // prints its own cast.
        if (target->node.type == value->node.type || value->node.op == SCONV || value->node.op == PCONV ||
            value->node.op == 158)
            return false;
        std::string name = name_of_(target->node);
        // A leading '_' or '.' marks names that display_name strips; only names without them count
        // as temporaries here.
        if (name.empty() || name[0] == '_' || name[0] == '.') return false;
        if (types_compatible(target->node.type, value->node.type)) return false;
        node(target, op_prec(ASG) + 1, depth + 1);
        out_ += " = ";
        out_ += type_string(target->node.type);
        if (value->node.op == ICON && value->node.type >= 16) out_ += integer_constant_text(value->node, true);
        else node(value, op_prec(SCONV), depth + 1);
        return true;
    }

    // p = &base[index] for a pointer assigned an address of whole elements.
    bool address_assignment(const Tree* t, int depth) {
        const Tree* target = t->left.get();
        const Tree* value = t->right.get();
        if (!target || !value) return false;
        if (value->node.op != UAND && value->node.op != PLUS && value->node.op != MINUS) return false;
        if (first_derivation(target->node.type) != D_PTR) return false;
        std::uint32_t elem = derived_from(target->node.type);
        // A pointer to anything but a basic type gets size 0 and is refused by the next test.
        std::int64_t s = elem < 16 ? type_bits(static_cast<std::uint16_t>(elem)) : 0;
        if (s <= 0 || s % 16 != 0) return false;
        BaseSearch found = find_array_base(value, s / 16, depth);
        // p = p + 1 stays a sum: when the base is the target itself, p = &p[1] would say less.
        if (found.kind != BaseSearch::Base || same_tree(target, found.base)) return false;
        node(target, op_prec(ASG) + 1, depth + 1);
        out_ += " = &";
        subscript(found.base, value, elem, s / 16, depth);
        return true;
    }

    void args(const Tree* t, int depth) {
        // A COMMA list: its left part, then its last argument.
        std::vector<const Tree*> list;
        // The list nests to the left, with the last argument at the top, so it is gathered back to
        // front and then printed in reverse.
        while (t && t->node.op == COMMA && !full()) {
            list.push_back(t->right.get());
            t = t->left.get();
        }
        if (t) list.push_back(t);
        for (std::size_t i = list.size(); i-- > 0;) {
            // 42 is above every precedence, so a comma operator inside an argument is always put
            // in parentheses and cannot be read as two arguments.
            node(list[i], list[i] && list[i]->node.op == COMMAOP ? 42 : 0, depth + 1);
            if (i) out_ += ", ";
        }
    }

    // The condition under which a CBRANCH jumps: its test is zero.
    void branch_condition(const Tree* t, int depth) {
        if (!t) {
            out_ += "(nil)";
            return;
        }
        const Node& n = t->node;
        // !x is zero when x is not, so the jump condition is x itself.
        if (n.op == EXCLAIM && t->left) {
            node(t->left.get(), 0, depth + 1);
            return;
        }
        // In the same way a == 0 fails when a is nonzero, and a alone says so.
        if (n.op == EQ && is_zero(t->right.get())) {
            node(t->left.get(), 0, depth + 1);
            return;
        }
        if (n.op >= EQ && n.op <= UGT && t->left && t->right) {
            // A test a < b jumps when it fails, so a >= b is printed. Each operator in this range
            // has a spelling, which is why the text is added without a null test.
            std::uint8_t inv = negate_rel(n.op);
            int prec = op_prec(inv);
            node(t->left.get(), prec, depth + 1);
            out_ += spelling(inv);
            if (compared_with_mask(inv, t->left.get(), t->right.get()))
                out_ += integer_constant_text(t->right->node, true);
            else
                node(t->right.get(), prec + 1, depth + 1);
            return;
        }
        // Nothing simpler is known for other tests, so the whole test is negated, in parentheses
        // if it binds looser than "!".
        out_ += "!";
        node(t, op_prec(EXCLAIM), depth + 1);
    }

    const NameOf& name_of_;
    std::string out_;
    std::size_t bracket_ = 0;  // where the text inside the current subscript starts
};

}  // namespace

std::string opname(std::uint8_t op) {
    for (const NameRow& r : kNames) {
        if (r.op == op) {
            std::string s = r.name;
            // Pads to the eight columns of the listing; no name in the table is longer, so nothing
            // is cut. ULE alone stays unpadded.
            if (s != "ULE") s.resize(8, ' ');
            return s;
        }
    }
    return " ?NODE? ";
}

// A higher number binds tighter, and callers add one to demand strictly tighter. Operators not
// listed get 0: they stand bare at the top of a statement but in parentheses as an operand. Codes
// are given as numbers where the cases use no named constant.
int op_prec(std::uint8_t op) {
    switch (op) {
        case LABELREF: case NAME: case SCON: case ICON: case FCON: return 16;
        case ABS: case STDOT: case STREF: case CALL: case UCALL: case STCALL: case USTCALL:
        case XCALL: case UXCALL: case ICALL: case SQRT: case SQR: case NASSERT: case ASSERT:
        case MEMCPY: case TOIEEE: case FRIEEE: case 158:
            return 15;
        case UMINUS: case UMULT: case UAND: case EXCLAIM: case NOTB: case PLUSPLUS: case MINMIN:
        case ARGREF: case SCONV: case PCONV: case ACONV: case 157:
            return 14;
        case MULT: case DIV: case MOD: case RECIP: case PMCONV: case PVCONV: return 13;
        case PLUS: case MINUS: return 12;
        case SLL: case SRL: return 11;
        case LT: case LE: case GT: case GE: case ULT: case ULE: case UGT: case UGE: return 10;
        case EQ: case NEQ: return 9;
        case ANDB: return 8;
        case XORB: return 7;
        case ORB: return 6;
        case ANDAND: return 5;
        case OROR: return 4;
        case QUEST: case COLON: return 3;
        case ASG: case STASG: case ARASG: case PLUSASG: case MINUSASG: case MULTASG:
        case ANDBASG: case ORBASG: case XORBASG: case DIVASG: case MODASG: case SLLASG:
        case SRLASG:
            return 2;
        case COMMA: case PCOMMA: case COMMAOP: return 1;
        default: return 0;
    }
}

std::string display_name(const std::string& name, bool force) {
    // A temporary such as T$1 keeps its number unless `force` is set, while "_count$3" goes on to
    // become "count".
    if (!force && (name.empty() || (name[0] != '_' && name[0] != '.'))) return name;
    std::string s = name;
    // A name that both starts and ends with '_' keeps its first underscore: "_x_" stays as it is.
    if (!s.empty() && s[0] == '_' && !(s.size() > 1 && s.back() == '_')) s.erase(0, 1);
    std::size_t d = s.find('$');
    if (d != std::string::npos) s.resize(d);
    return s;
}

std::string integer_constant_text(const Node& n, bool hex) {
    std::uint16_t type = n.type;
    std::uint32_t mask = type_bits(type) == 16 ? 0xFFFF : 0xFFFFFFFF;
    std::int64_t v = icon_value(n);
    // Unsigned values in the upper half of their range go to hex: in 16 bits 40000 prints as
    // 0x9c40u and 100 as 100u.
    if (is_unsigned_type(type) && type < 16 && !(v >= 0 && v <= mask / 2)) hex = true;
    // Masking to the type's width drops the sign extension, so -1 in 16 bits is 0xffff.
    if (hex) v = static_cast<std::int64_t>(static_cast<std::uint64_t>(v) & mask);
    char buf[48];
    // Derived types get a value that matches no basic type and so print without a suffix.
    std::uint16_t b = type < 16 ? type & 15 : 0xFF;
    if (b == T_LONG) {
        if (hex) std::snprintf(buf, sizeof buf, "0x%llxL", static_cast<unsigned long long>(v));
        else if (v < 0) std::snprintf(buf, sizeof buf, "(%lldL)", static_cast<long long>(v));
        else std::snprintf(buf, sizeof buf, "%lldL", static_cast<long long>(v));
    } else if (b == T_UCHAR || b == T_USHORT || b == T_UINT) {
        std::snprintf(buf, sizeof buf, hex ? "0x%llxu" : "%lluu", static_cast<unsigned long long>(v));
    } else if (b == T_ULONG) {
        std::snprintf(buf, sizeof buf, hex ? "0x%llxuL" : "%lluuL", static_cast<unsigned long long>(v));
    } else {
        // Negative numbers carry parentheses of their own, so a minus sign before them does not
        // run into theirs.
        if (hex) std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
        else if (v < 0) std::snprintf(buf, sizeof buf, "(%lld)", static_cast<long long>(v));
        else std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    }
    return buf;
}

std::string string_constant_text(const std::string& bytes) {
    std::string s = "\"";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
            case '\b': s += "\\b"; break;
            case '\t': s += "\\t"; break;
            case '\n': s += "\\n"; break;
            case '\f': s += "\\f"; break;
            case '\r': s += "\\r"; break;
            case '"': s += "\\\""; break;
            case '\\': s += "\\\\"; break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    s += static_cast<char>(c);
                } else if (c == 0 && !(i + 1 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '9')) {
                    // The short form is used only when no digit follows. Before a '7' it would
                    // read as the one octal escape \07, so a zero byte there gets all three digits
                    // below.
                    s += "\\0";
                } else {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\%03o", c);
                    s += buf;
                }
        }
        // Tested after a whole byte is written, so the cut never splits an escape; the closing
        // quote is still added.
        if (s.size() > kCutAfter) {
            s += "...\"";
            return s;
        }
    }
    return s + "\"";
}

// The low four bits pick the base name and each two-bit slot above them adds one derivation. The
// result carries its own parentheses, such as (int *), so it can stand before a value as a cast.
std::string type_string(std::uint32_t type) {
    static const char* const names[16] = {"void", "(?-?-?)", "char", "short", "int", "long",
                                          "float", "double", "struct", "union", "enum",
                                          "long double", "unsigned char", "unsigned short",
                                          "unsigned", "unsigned long"};
    std::string decl;
    bool after_pointer = false;
    // Derivations from the innermost (highest) outward.
    int levels = 0;
    // Finds the highest slot in use, so the next loop starts at the derivation nearest the base
    // type.
    for (int i = 0; i < kMaxDerivations; ++i)
        if ((type >> (4 + 2 * i) & 3) != 0) levels = i + 1;
    for (int i = levels - 1; i >= 0; --i) {
        std::uint32_t d = type >> (4 + 2 * i) & 3;
        if (d == D_PTR) {
            decl = "*" + decl;
            after_pointer = true;
        } else if (d == D_ARY || d == D_FCN) {
            if (after_pointer) decl = "(" + decl + ")";
            decl += d == D_ARY ? "[]" : "()";
            after_pointer = false;
        }
    }
    std::string s = "(";
    s += names[type & 15];
    if (!decl.empty()) s += " " + decl;
    return s + ")";
}

std::string tree2infix(const Tree& t, const NameOf& name_of) {
    Printer p(name_of);
    p.node(&t, 0);
    std::string s = p.take();
    // Added after the cut, so the prefix does not count towards the length limit.
    if (t.node.op == PCOMMA) s = "PARALLEL ASSIGNMENTS: " + s;
    // A LOOP already ends in a colon, as a label does.
    if (t.node.op != LOOP) s += ";";
    return s;
}

std::string stmt_comment_line(const Tree& t, int line, const NameOf& name_of) {
    std::string head;
    if (line == 0) head = "*** ";
    else if (line > 999) head = "** " + std::to_string(line);
    else head = "*** " + std::to_string(line);
    return head + "\t-----------------------    " + tree2infix(t, name_of);
}

std::string label_comment_line(int index) {
    return "***\t-----------------------g" + std::to_string(index) + ":";
}

std::string list_block_statements(const Block* first, const Block* last, const NameOf& name_of) {
    std::string out;
    for (const Block* b = first; b; b = b->next) {
        std::string bb = "\t    BB " + std::to_string(b->dfn) + ":";
        out += bb + "  g" + std::to_string(b->dfn) + "\n";
        for (const Stmt& s : b->stmts) {
            if (!s.tree) continue;
            const Tree& t = *s.tree;
            // A jump to a label of the block that follows is only a fall-through, so it is left
            // out of the listing.
            if (t.node.op == BRANCH && t.left && t.left->node.op == LABELREF && b->next) {
                const std::vector<int>& next = b->next->labels;
                if (std::find(next.begin(), next.end(), static_cast<int>(t.left->node.value)) != next.end())
                    continue;
            }
            out += bb + "   \t" + tree2infix(t, name_of) + "\n";
        }
        // Tested after printing, so the first block is always listed, and it is the only one when
        // `last` is null. The number test ends the walk if the chain passes `last` without meeting
        // it.
        if (b == last || !last || b->dfn > last->dfn) break;
    }
    return out;
}

}  // namespace kv::refine
