/*
 * Reads expression trees from text, writes them back as text, and computes the value of integer
 * trees. Reading is recursive descent over one string with a single cursor, and both directions
 * use the same two name tables, so reader and printer have to change together. The evaluator is
 * one recursive function that works in 64-bit host integers and cuts its results to the node's
 * type. A store to a variable goes to a helper, which calls the evaluator again for its operand
 * and arithmetic. Variables live in a map passed by reference, so whatever is evaluated later sees
 * an earlier store.
 */
#include "optimize/tests/tree_text.hpp"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "optimize/fold.hpp"

namespace kv::refine::testing {

using namespace icode;

namespace {

struct OpName {
    const char* text;
    std::uint8_t op;
};

// Row order matters for printing: the first row with an operator gives its text, so UMULT is read
// from both "deref" and "u*" but is written as "deref".
constexpr OpName kOps[] = {
    {"sqr", SQR},  {"assert", ASSERT}, {"nassert", NASSERT}, {"deref", UMULT}, {".", STDOT}, {"->", STREF},
    {"+", PLUS},   {"-", MINUS},   {"*", MULT},    {"/", DIV},     {"%", MOD},
    {"&", ANDB},   {"|", ORB},     {"^", XORB},    {"<<", SLL},    {">>", SRL},
    {"neg", UMINUS}, {"~", NOTB},  {"!", EXCLAIM}, {"abs", ABS},   {"conv", SCONV},
    {"==", EQ},    {"!=", NEQ},    {"<", LT},      {"<=", LE},     {">", GT},
    {">=", GE},    {"u<", ULT},    {"u<=", ULE},   {"u>", UGT},    {"u>=", UGE},
    {"&&", ANDAND}, {"||", OROR},  {"?", QUEST},   {":", COLON},   {",", COMMAOP},
    {"=", ASG},    {"+=", PLUSASG}, {"-=", MINUSASG}, {"cbranch", CBRANCH},
    {"branch", BRANCH}, {"label", LABELREF}, {"switch", SWITCH}, {"case", CASE},
    {"default", DEFAULT}, {"list", COMMA}, {"if", 154}, {"call", CALL}, {"pconv", PCONV},
    {"addr", UAND}, {"xcall", XCALL}, {"*=", MULTASG}, {"/=", DIVASG}, {"%=", MODASG},
    {"&=", ANDBASG}, {"|=", ORBASG}, {"^=", XORBASG}, {"<<=", SLLASG}, {">>=", SRLASG},
    {"++", PLUSPLUS}, {"--", MINMIN}, {"loop", LOOP}, {"endloop", ENDLOOP}, {"initloop", 156},
    {"ureturn", URETURN}, {"return", RETURN}, {"u*", UMULT}, {"pmconv", PMCONV},
    {"identity", 157},
};

struct TypeName {
    const char* text;
    std::uint16_t type;
};

constexpr TypeName kTypes[] = {
    {"c", T_CHAR}, {"i", T_INT}, {"u", T_UINT}, {"l", T_LONG}, {"ul", T_ULONG},
    {"f", T_FLOAT}, {"p", 0x14}, {"vp", 0x10}, {"v", T_VOID}, {"s", T_STRUCT}, {"sp", 0x18},
};

std::uint16_t type_of(const std::string& s) {
    for (const TypeName& t : kTypes)
        if (s == t.text) return t.type;
    throw std::runtime_error("unknown type " + s);
}

// A type that is not in the table prints as "t" and its number, which type_of does not read back.
std::string type_name(std::uint16_t type) {
    for (const TypeName& t : kTypes)
        if (type == t.type) return t.text;
    return "t" + std::to_string(type);
}

class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}

    // Reads one node with its operands and leaves the cursor just behind it, which is what lets it
    // call itself for operands. For "(+ i a:i 3:i)" it takes "+" and "i", then a:i as left and 3:i
    // as right, then the closing parenthesis.
    std::unique_ptr<Tree> tree() {
        skip();
        if (peek() == '(') {
            ++i_;
            std::string op = word();
            std::string type = word();
            std::uint8_t code = 0;
            bool found = false;
            for (const OpName& o : kOps)
                if (op == o.text) code = o.op, found = true;
            if (!found) throw std::runtime_error("unknown operator " + op);
            auto t = make_node(code, type_of(type));
            skip();
            // A label keeps its number in the node itself, so the word after the type is read as a
            // number and not as an operand leaf.
            if (code == LABELREF) {
                t->node.value = static_cast<std::uint32_t>(std::stoul(word()));
            } else {
                // Both operands are optional and a single one goes to the left. A third operand is
                // met where the closing parenthesis is expected and throws.
                if (peek() != ')') t->left = tree();
                skip();
                if (peek() != ')') t->right = tree();
            }
            skip();
            if (peek() != ')') throw std::runtime_error("expected ) in " + s_);
            ++i_;
            return t;
        }
        std::string w = word();
        // The last colon separates the type, since a string literal may hold colons of its own. An
        // empty word, as at the end of the text, has no colon and throws here.
        auto colon = w.rfind(':');
        if (colon == std::string::npos) throw std::runtime_error("leaf without type: " + w);
        std::string body = w.substr(0, colon);
        std::uint16_t type = type_of(w.substr(colon + 1));
        if (body.size() >= 2 && body.front() == '"' && body.back() == '"') {
            // A string literal; \0 stands for a NUL byte. The node holds
            // the bytes with the closing NUL.
            std::string bytes;
            // The bounds leave out both quotes. The body "a\0" with its quotes has five
            // characters: k = 1 gives a, k = 2 sees the backslash and the 0 and gives a NUL, and
            // the loop ends at k = 4. With the closing NUL the node's value becomes 3.
            for (std::size_t k = 1; k + 1 < body.size(); ++k) {
                if (body[k] == '\\' && k + 2 < body.size() && body[k + 1] == '0') {
                    bytes += '\0';
                    ++k;
                } else {
                    bytes += body[k];
                }
            }
            bytes += '\0';
            auto t = make_node(SCON, type);
            t->node.text = bytes;
            t->node.value = static_cast<std::uint32_t>(bytes.size());
            return t;
        }
        // Just one lowercase letter makes a variable, and its character code is the key under
        // which the evaluator looks it up.
        if (body.size() == 1 && body[0] >= 'a' && body[0] <= 'z') {
            auto t = make_node(NAME, type);
            t->node.value = static_cast<std::uint32_t>(body[0]);
            return t;
        }
        if (body.find('.') != std::string::npos) {
            auto t = make_node(FCON, type);
            t->node.text = normalize_float_text(body);
            return t;
        }
        // Base 0 lets the prefix choose the base, so 0x10:i is 16 and 010:i is 8. A body that does
        // not start as a number makes std::stoll throw.
        return make_icon(type, std::stoll(body, nullptr, 0));
    }

private:
    void skip() {
        while (i_ < s_.size() && s_[i_] == ' ') ++i_;
    }
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    // Stops at a space or parenthesis without consuming it, so the caller can still test for ')'.
    // For that reason a string literal in the text cannot contain a space or a parenthesis.
    std::string word() {
        skip();
        std::size_t b = i_;
        while (i_ < s_.size() && s_[i_] != ' ' && s_[i_] != '(' && s_[i_] != ')') ++i_;
        return s_.substr(b, i_ - b);
    }
    // A reference and not a copy: the string must outlive the reader, as the argument of
    // parse_tree does.
    const std::string& s_;
    std::size_t i_ = 0;
};

std::string op_text(std::uint8_t op) {
    for (const OpName& o : kOps)
        if (o.op == op) return o.text;
    return "op" + std::to_string(op);
}

int width(std::uint16_t type) { return type_bits(type); }

// `v` cut to the type's width and read in the type.
std::int64_t in_type(std::int64_t v, std::uint16_t type) {
    // With a 16-bit int, 40000 read as T_INT gives -25536, while T_UINT leaves it at 40000.
    std::uint32_t w = wrap_to_type(v, type);
    if (is_unsigned_type(type)) return w;
    return width(type) == 16 ? static_cast<std::int16_t>(w) : static_cast<std::int32_t>(w);
}

// The overflow test: a value fits if cutting it changes nothing. 32767 + 1 computed exactly is
// 32768, which comes back from T_INT as -32768 and so does not fit.
bool fits(std::int64_t v, std::uint16_t type) { return in_type(v, type) == v; }

}  // namespace

// Reads the first tree in the text and does not look at what follows it.
std::unique_ptr<Tree> parse_tree(const std::string& text) {
    Reader r(text);
    return r.tree();
}

std::string tree_text(const Tree* t) {
    if (!t) return "null";
    const Node& n = t->node;
    std::string ty = type_name(n.type);
    switch (n.op) {
        case NAME: return std::string(1, static_cast<char>(n.value)) + ":" + ty;
        case ICON: return std::to_string(icon_value(n)) + ":" + ty;
        case FCON: return n.text + ":" + ty;
        case SCON: {
            std::string text;
            // Leaves out the closing NUL, which the reader adds again.
            for (std::size_t k = 0; k + 1 < n.text.size(); ++k)
                text += n.text[k] == '\0' ? std::string("\\0") : std::string(1, n.text[k]);
            return "\"" + text + "\":" + ty;
        }
        case LABELREF: return "(label " + ty + " " + std::to_string(n.value) + ")";
        default: break;
    }
    std::string out = "(" + op_text(n.op) + " " + ty;
    if (t->left) out += " " + tree_text(t->left.get());
    if (t->right) out += " " + tree_text(t->right.get());
    return out + ")";
}

std::unique_ptr<Tree> copy_tree(const Tree* t) {
    if (!t) return nullptr;
    auto c = std::make_unique<Tree>();
    c->node = t->node;
    c->left = copy_tree(t->left.get());
    c->right = copy_tree(t->right.get());
    return c;
}

namespace {

// Declared ahead because eval and eval_store call each other.
Value eval(const Tree* t, Inputs& in, bool strict, bool stores);

// x++ and x-- of a variable, x = e and x op= e: the old value for ++ and
// --, the new one for the others; the variable takes the new value. The
// operation of x op= e is evaluated as x op e in the store's type.
Value eval_store(const Tree* t, Inputs& in, bool strict) {
    const Node& n = t->node;
    const Tree* target = t->left.get();
    if (!target || target->node.op != NAME || !t->right)
        throw std::runtime_error("cannot evaluate a store to anything but a variable");
    // The right side runs before the old value is read, so a store nested in it counts: with a =
    // 3, a += (a = 5) starts from 5.
    Value step = eval(t->right.get(), in, strict, true);
    char name = static_cast<char>(target->node.value);
    auto it = in.find(name);
    std::int64_t old = in_type(it == in.end() ? 0 : it->second, n.type);
    Value out;
    if (n.op == PLUSPLUS || n.op == MINMIN) {
        bool up = n.op == PLUSPLUS;
        // Computed exactly in 64 bits so that overflow can be seen. For an int at 32767, ++ gives
        // 32768: undefined when strict, -32768 is stored, and the result is still the old 32767.
        std::int64_t exact = up ? old + step.v : old - step.v;
        out.undefined = step.undefined || (strict && !is_unsigned_type(n.type) && !fits(exact, n.type));
        std::int64_t now = in_type(exact, n.type);
        in[name] = now;
        out.v = old;
        return out;
    }
    if (n.op == ASG) {
        out.undefined = step.undefined;
        out.v = in_type(step.v, n.type);
        in[name] = out.v;
        return out;
    }
    static constexpr std::uint8_t plain[][2] = {
        {PLUSASG, PLUS}, {MINUSASG, MINUS}, {MULTASG, MULT}, {ANDBASG, ANDB}, {ORBASG, ORB},
        {XORBASG, XORB}, {DIVASG, DIV}, {MODASG, MOD}, {SLLASG, SLL}, {SRLASG, SRL}};
    std::uint8_t op = 0;
    for (const auto& row : plain)
        if (n.op == row[0]) op = row[1];
    if (op == 0) throw std::runtime_error("cannot evaluate " + op_text(n.op));
    // The operand goes in as a constant that holds its computed value; putting the original
    // subtree here would run its stores a second time.
    Tree operation;
    operation.node.op = op;
    operation.node.type = n.type;
    operation.left = copy_tree(target);
    operation.left->node.type = n.type;
    operation.right = std::make_unique<Tree>();
    operation.right->node.op = ICON;
    operation.right->node.type = t->right->node.type;
    operation.right->node.value = static_cast<std::uint32_t>(step.v);
    // The operation reads the old value from a private copy of the map, already cut to the store's
    // type, and the caller's map gets just the final value.
    Inputs now_in = in;
    now_in[name] = old;
    Value v = eval(&operation, now_in, strict, false);
    out.undefined = step.undefined || v.undefined;
    out.v = v.v;
    in[name] = v.v;
    return out;
}

Value eval(const Tree* t, Inputs& in, bool strict, bool stores) {
    const Node& n = t->node;
    std::uint16_t T = n.type;
    Value out;
    // Cuts an exact 64-bit result to the node's type. Callers pass true where C leaves signed
    // overflow undefined; conversions, comparisons and bitwise operators pass false and just wrap.
    auto result = [&](std::int64_t exact, bool overflow_matters) {
        out.v = in_type(exact, T);
        if (strict && overflow_matters && !is_unsigned_type(T) && !fits(exact, T)) out.undefined = true;
        return out;
    };
    switch (n.op) {
        case ICON: out.v = icon_value(n); return out;
        case NAME: {
            auto it = in.find(static_cast<char>(n.value));
            out.v = in_type(it == in.end() ? 0 : it->second, T);
            return out;
        }
        case PLUSPLUS: case MINMIN: case PLUSASG: case MINUSASG: case ASG: case MULTASG:
        case ANDBASG: case ORBASG: case XORBASG: case DIVASG: case MODASG: case SLLASG: case SRLASG:
            if (stores) return eval_store(t, in, strict);
            break;
        default: break;
    }
    // Operands are evaluated on demand, and an undefined one makes the result undefined. An
    // operand that is skipped neither stores nor taints.
    Value a, b;
    auto left = [&]() {
        a = eval(t->left.get(), in, strict, stores);
        out.undefined |= a.undefined;
    };
    auto right = [&]() {
        b = eval(t->right.get(), in, strict, stores);
        out.undefined |= b.undefined;
    };
    switch (n.op) {
        // With a = 0, a && 1 / 0 is a defined 0, because the division is not evaluated.
        case ANDAND:
            left();
            if (a.v == 0) return result(0, false);
            right();
            return result(b.v != 0, false);
        case OROR:
            left();
            if (a.v != 0) return result(1, false);
            right();
            return result(b.v != 0, false);
        // The right operand is the node that holds both arms, and just the chosen arm is
        // evaluated.
        case QUEST: {
            left();
            const Tree* arm = a.v != 0 ? t->right->left.get() : t->right->right.get();
            Value v = eval(arm, in, strict, stores);
            out.undefined |= v.undefined;
            return result(v.v, false);
        }
        case COMMAOP:
            left();
            right();
            return result(b.v, false);
        case UMINUS: left(); return result(-a.v, true);
        case NOTB: left(); return result(~a.v, false);
        case EXCLAIM: left(); return result(a.v == 0, false);
        case ABS: left(); return result(a.v < 0 ? -a.v : a.v, true);
        // The product is formed unsigned, as the square of a large unsigned long passes 2^63 and
        // would overflow the host's signed type.
        case SQR: left(); return result(static_cast<std::int64_t>(static_cast<std::uint64_t>(a.v) * static_cast<std::uint64_t>(a.v)), true);
        case SCONV: case PCONV: left(); return result(a.v, false);
        default: break;
    }
    left();
    right();
    const Tree* l = t->left.get();
    // Both sides are cut by the left operand's type, so they compare at one width. A -1 becomes
    // the highest value of that width, which makes -1 u> 1 true.
    auto uns = [](std::int64_t v, const Tree* x) {
        return static_cast<std::int64_t>(wrap_to_type(v, x->node.type));
    };
    switch (n.op) {
        case PLUS: return result(a.v + b.v, true);
        case MINUS: return result(a.v - b.v, true);
        case MULT:
            if (is_unsigned_type(T))  // wraps; the 32-bit product may pass 2^63
                return result(static_cast<std::int64_t>(static_cast<std::uint64_t>(a.v) *
                                                        static_cast<std::uint64_t>(b.v)),
                              false);
            return result(a.v * b.v, true);
        case DIV: case MOD:
            if (b.v == 0) {
                out.undefined = true;
                return out;
            }
            // Rounds toward zero: -7 / 2 is -3 and -7 % 2 is -1. For int, -32768 / -1 gives 32768,
            // which does not fit and is undefined when strict.
            return result(n.op == DIV ? a.v / b.v : a.v % b.v, true);
        case ANDB: return result(a.v & b.v, false);
        case ORB: return result(a.v | b.v, false);
        case XORB: return result(a.v ^ b.v, false);
        case SLL:
            // A count out of range is settled before the host shift, which is itself undefined for
            // counts of 64 and more or below zero.
            if (b.v < 0 || b.v >= width(T)) {
                if (strict) out.undefined = true;
                return result(0, false);
            }
            if (strict && a.v < 0 && !is_unsigned_type(T)) out.undefined = true;
            return result(static_cast<std::int64_t>(static_cast<std::uint64_t>(a.v) << b.v), true);
        case SRL:
            if (b.v < 0 || b.v >= width(T)) {
                if (strict) out.undefined = true;
                // The value that shifting out every bit leaves: copies of the sign, so -1 for a
                // negative operand.
                return result(a.v < 0 ? -1 : 0, false);
            }
            return result(a.v >> b.v, false);
        case EQ: return result(a.v == b.v, false);
        case NEQ: return result(a.v != b.v, false);
        case LT: return result(a.v < b.v, false);
        case LE: return result(a.v <= b.v, false);
        case GT: return result(a.v > b.v, false);
        case GE: return result(a.v >= b.v, false);
        case ULT: return result(uns(a.v, l) < uns(b.v, l), false);
        case ULE: return result(uns(a.v, l) <= uns(b.v, l), false);
        case UGT: return result(uns(a.v, l) > uns(b.v, l), false);
        case UGE: return result(uns(a.v, l) >= uns(b.v, l), false);
        default:
            throw std::runtime_error("cannot evaluate " + op_text(n.op));
    }
}

}  // namespace

Value evaluate(const Tree* t, const Inputs& in, bool strict) {
    // With stores off nothing writes to the map; the copy is there because eval takes a reference
    // that is not const.
    Inputs copy = in;
    return eval(t, copy, strict, false);
}

Value evaluate_with_stores(const Tree* t, Inputs& in, bool strict) { return eval(t, in, strict, true); }

}  // namespace kv::refine::testing
