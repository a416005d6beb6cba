/*
 * Turns the text of one operand into a value, or into a postfix relocation program when the value
 * can't be settled here. evaluate_expression builds a tree by recursive descent from the scanner's
 * tokens, folds and rearranges it with simplify, and then reads the root: a single leaf, a leaf
 * plus or minus a constant, or a larger tree that record writes out. Nodes refer to each other by
 * index in one growing array. Both passes run the same code, and checked_value and replay_value
 * hold the integers of pass 2 to those of pass 1.
 */
#include "asm/expr.hpp"

#include <cstdio>

#include "asm/builtins.hpp"
#include "asm/context.hpp"
#include "asm/math_builtins.hpp"
#include "asm/xref.hpp"
#include "common/alloc.hpp"

namespace kvasm {

namespace {

// The order carries meaning. Leaves are recognised by a kind of at most NSym, and is_comparison
// relies on NLt to NNe being contiguous, so a new operator must stay above NSym and outside that
// run unless it is a comparison.
enum NodeKind : int {
    NConst = 0, NFloat = 1, NLoc = 2, NSym = 3, NAdd = 4, NSub = 5, NMul = 6, NDiv = 7,
    NMod = 8, NShr = 9, NShl = 11, NAnd = 12, NOr = 13, NXor = 14, NNot = 15,
    NLt = 17, NLe = 18, NGt = 19, NGe = 20, NEq = 21, NNe = 22,
};

using Node = ExprNode;
static_assert(NConst == 0, "a fresh node is a constant");

// Unwinds by throwing instead of ending the process on the spot, so the node arrays still go back
// through ~Evaluator wherever the exception is caught.
[[noreturn]] void internal_error(const char* text) {
    std::fputs(text, stdout);
    throw kv::ProgramExit{1};
}

// Maps the scanner's binary operator to a tree kind. An operator without a case here is built as
// NNot, so a new one needs its own line.
int node_kind_for(int op) {
    switch (op) {
    case OpLt: return NLt;
    case OpGt: return NGt;
    case OpLe: return NLe;
    case OpGe: return NGe;
    case OpEq: return NEq;
    case OpNe: return NNe;
    case OpAdd: return NAdd;
    case OpSub: return NSub;
    case OpMul: return NMul;
    case OpDiv: return NDiv;
    case OpMod: return NMod;
    case OpAnd: return NAnd;
    case OpOr: return NOr;
    case OpXor: return NXor;
    case OpShl: return NShl;
    case OpShr: return NShr;
    default: return NNot;
    }
}

bool is_comparison(int k) { return k >= NLt && k <= NNe; }

// One evaluation: parse, then simplify, then record or a direct look at the root. Child links are
// indexes because the array may be reallocated whenever a node is added; an index stays good,
// while a reference to a node doesn't. Rewriting appends new nodes and abandons the old ones, so
// nothing is removed before the evaluator ends.
class Evaluator {
public:
    // The node array comes from the context's scratch and goes back to it.
    explicit Evaluator(AsmContext& ctx) : ctx_(ctx) {
        // Reusing an array keeps its capacity from earlier operands. Evaluators nest, for brackets
        // and function arguments, so the scratch is a stack of arrays: an inner evaluator takes
        // another one while the outer still uses its own.
        auto& free = ctx.expr_scratch.free;
        if (!free.empty()) {
            nodes = std::move(free.back());
            free.pop_back();
        } else {
            nodes.reserve(8);
        }
    }
    // The array is emptied before it goes back, since the next evaluator counts its indexes from
    // 0. The push may allocate, and an exception leaving a destructor would terminate the program,
    // hence the catch.
    ~Evaluator() {
        nodes.clear();
        try {
            ctx_.expr_scratch.free.push_back(std::move(nodes));
        } catch (...) {
            // Without room to keep it, the array simply goes.
        }
    }
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    int parse_level(int level);
    int simplify(int n);
    // Appends the postfix program of a subtree (only when `store`) and
    // gathers the kinds of its leaves.
    void record(int n, std::vector<RelocEntry>& out, unsigned& kinds, bool store);
    std::vector<Node> nodes;
    // Cleared as soon as a value used anywhere in the expression is still uncertain. It is kept
    // apart from the leaves because folding builds fresh constants, which lose the known flag of
    // their operands.
    bool all_known = true;

private:
    Tok& tk() { return ctx_.scan.tok.kind; }
    void next() { ctx_.scan.next(ctx_); }
    int parse_unary();
    int parse_leaf();
    int symbol_leaf();
    int builtin_leaf();
    int add(Node n) {
        nodes.push_back(std::move(n));
        return static_cast<int>(nodes.size()) - 1;
    }
    // Nodes made in place at the end of the array.
    int constant(const Wide& v) {
        // The argument must not refer to a value inside `nodes`: emplace_back may move the array
        // before v is copied. Callers therefore pass temporaries, locals or values held elsewhere.
        Node& n = nodes.emplace_back();
        n.kind = NConst;
        n.leaf.value = v;
        return static_cast<int>(nodes.size()) - 1;
    }
    int unary(int kind, int child) {
        // `right` is left unset here. A negative right index is what marks a node as unary, and it
        // is how NSub serves both as negation and as subtraction.
        Node& n = nodes.emplace_back();
        n.kind = kind;
        n.left = child;
        return static_cast<int>(nodes.size()) - 1;
    }
    int binary(int kind, int l, int r) {
        Node& n = nodes.emplace_back();
        n.kind = kind;
        n.left = l;
        n.right = r;
        return static_cast<int>(nodes.size()) - 1;
    }
    bool is_const(int n) const { return nodes[n].kind == NConst; }
    bool is_float(int n) const { return nodes[n].kind == NFloat; }
    bool is_leaf(int n) const { return nodes[n].kind == NLoc || nodes[n].kind == NSym; }
    bool const_is(int n, std::int64_t v) const {
        return is_const(n) && wide_equals(nodes[n].leaf.value, v);
    }
    const Wide& cval(int n) const { return nodes[n].leaf.value; }
    bool decompose(int n, int& leaf, Wide& offset) const;
    int fold_ints(int kind, int l, int r);
    int fold_floats(int kind, int l, int r);
    int rewrite(int n);

    AsmContext& ctx_;
};

// Level 0: relational; 1: additive and bitwise; 2: multiplicative and shift.
bool in_level(Tok k, int level) {
    switch (level) {
    case 0: return k == Tok::Relational;
    case 1: return k == Tok::Additive || k == Tok::Bitwise;
    default: return k == Tok::Multiplicative || k == Tok::Shift;
    }
}

// Each level reads its operands from the next tighter one and joins them in a loop, so operators
// of one level group from the left: 10 - 4 - 3 becomes (10 - 4) - 3 = 3. Additive and bitwise
// operators share level 1, so 8 | 4 + 4 is (8 | 4) + 4 = 16, unlike in C. The result is the index
// of the subtree's root, or -1 on failure.
int Evaluator::parse_level(int level) {
    int left = level == 2 ? parse_unary() : parse_level(level + 1);
    if (left < 0) {
        // Levels 1 and 2 hand a missing left operand up without a message of their own; level 0 is
        // where it gets one.
        if (level == 0) ctx_.report(msg::NotTerminated);
        return -1;
    }
    while (in_level(tk(), level)) {
        // The operator is taken before next(), which overwrites the current token.
        int op = ctx_.scan.tok.op;
        next();
        int right = level == 2 ? parse_unary() : parse_level(level + 1);
        if (right < 0) {
            ctx_.report(msg::InvalidComponent);
            return -1;
        }
        left = binary(node_kind_for(op), left, right);
    }
    return left;
}

// Prefix operators nest by recursion and bind tighter than the binary ones: - ~ 5 is -(~5) = -(-6)
// = 6. A plus sign adds no node at all.
int Evaluator::parse_unary() {
    if (tk() == Tok::Additive || tk() == Tok::Complement) {
        int op = ctx_.scan.tok.op;
        next();
        int operand = parse_unary();
        if (operand < 0) {
            ctx_.report(msg::InvalidComponent);
            return -1;
        }
        if (op == OpAdd) return operand;
        return unary(op == OpSub ? NSub : NNot, operand);
    }
    return parse_leaf();
}

int Evaluator::parse_leaf() {
    // `t` is the scanner's live token, not a copy, so each case takes what it needs from it before
    // calling next().
    Token& t = ctx_.scan.tok;
    switch (t.kind) {
    case Tok::Number: {
        int n = constant(t.value);
        next();
        return n;
    }
    case Tok::Float: {
        // The bad number is skipped even though the parse fails, so the scanner doesn't stay on
        // it.
        auto r = real_from_text(t.text);
        if (!r) {
            ctx_.report(msg::InvalidFloat);
            next();
            return -1;
        }
        Node n;
        n.kind = NFloat;
        n.leaf.kind = kValFloat;
        n.leaf.fvalue = *r;
        next();
        return add(std::move(n));
    }
    // Packs up to 16 characters, 8 bits each, with the first one highest: "AB" gives 0x41 << 8 |
    // 0x42 = 0x4142. Further characters are dropped, and an empty string gives 0. The unsigned
    // char keeps codes above 127 from being sign-extended into the bits already packed.
    case Tok::String: {
        std::string s = t.str.substr(0, 16);
        Wide v = wide_from_i64(0);
        for (unsigned char c : s) v = wide_or(wide_shl(v, 8), wide_from_u32(c));
        next();
        return constant(v);
    }
    // Takes the section's location counter as it stands at this moment. In an absolute section it
    // is a plain number and becomes a constant that can fold; elsewhere it stays an NLoc leaf tied
    // to the section, so that differences within that section can still be resolved.
    case Tok::Location: {
        SectionRecord& sec = ctx_.cur();
        Node n;
        n.kind = NLoc;
        n.leaf.value = wide_from_u32(sec.lc);
        n.leaf.section = &sec;
        n.leaf.kind = sec.kind == kKindAbsolute ? kValAbsolute : kValRelocatable;
        ctx_.uses_location = true;
        next();
        if (sec.kind == kKindAbsolute) n.kind = NConst;
        return add(std::move(n));
    }
    case Tok::Name:
        return symbol_leaf();
    // The inner expression restarts at level 0 but adds to the same node array, so its index can
    // be used directly as an operand.
    case Tok::LParen: {
        next();
        int e = parse_level(0);
        if (e < 0) return -1;
        if (tk() != Tok::RParen) {
            ctx_.report(msg::CloseParenMissing);
            return -1;
        }
        next();
        return e;
    }
    // A bracketed pair packs two 16-bit halves into one 32-bit constant: [1,2] gives 1 << 16 | 2 =
    // 0x00010002. Each half has its own evaluator and is simplified at once, because its final
    // value is needed here and not when the outer tree is simplified.
    case Tok::LBracket: {
        next();
        ExprValue hi, lo;
        Evaluator sub_hi(ctx_);
        int h = sub_hi.parse_level(0);
        if (h < 0) return -1;
        h = sub_hi.simplify(h);
        if (tk() != Tok::Comma) {
            ctx_.report(msg::CommaMissing);
            return -1;
        }
        next();
        Evaluator sub_lo(ctx_);
        int l = sub_lo.parse_level(0);
        if (l < 0) return -1;
        l = sub_lo.simplify(l);
        if (tk() != Tok::RBracket) {
            ctx_.report(msg::CloseBracketMissing);
            return -1;
        }
        next();
        // A half that still depends on a section or an external symbol can't be packed. The
        // constant 0 stands in for the pair, so parsing goes on after the message.
        if (!sub_hi.is_const(h) || !sub_lo.is_const(l)) {
            ctx_.report(msg::AbsoluteRequired);
            return constant(wide_from_i64(0));
        }
        const Wide& hv = sub_hi.cval(h);
        const Wide& lv = sub_lo.cval(l);
        // A half that is too wide is reported, yet the pair is still built from its low 16 bits.
        if (wide_bit_count(hv) > 16 || wide_bit_count(lv) > 16) ctx_.report(msg::ValueOutOfRange);
        std::uint32_t v = (wide_low32(hv) & 0xFFFF) << 16 | (wide_low32(lv) & 0xFFFF);
        // The halves had evaluators of their own, so their doubts must be merged by hand or the
        // pair would pass as known.
        all_known = all_known && sub_hi.all_known && sub_lo.all_known;
        return constant(wide_from_u32(v));
    }
    case Tok::Builtin:
        return builtin_leaf();
    // These tokens mean that no operand is present. They fail without a message here, because the
    // callers choose the one to give.
    case Tok::End:
    case Tok::Comma:
    case Tok::RParen:
    case Tok::RBracket:
        return -1;
    default:
        ctx_.report(msg::InvalidComponent);
        return -1;
    }
}

// Reads a function call by its class: class 1 leaves its arguments to text_builtin, class 6 gives
// an integer, class 7 takes a list of any length, even an empty one, classes 4 and 5 take two
// arguments and the others one. Name and class are copied before next() replaces the token.
int Evaluator::builtin_leaf() {
    std::string name = ctx_.scan.tok.text;
    int cls = ctx_.scan.tok.builtin_class;
    next();
    if (tk() != Tok::LParen) {
        ctx_.report(msg::OpenParenExpected);
        return -1;
    }
    // While the depth is above 0, evaluate_expression accepts a closing parenthesis as the end of
    // an operand. Being a counter, it works for nested calls, and the destructor restores it on
    // every return path below.
    struct Depth {
        int& d;
        explicit Depth(int& v) : d(v) { ++d; }
        ~Depth() { --d; }
    } depth(ctx_.lang.builtin_depth);
    if (cls == 1) {
        // Called with the opening parenthesis still current, unlike the path below, which steps
        // over it first. It has to leave the closing parenthesis as the current token.
        std::int32_t r = text_builtin(ctx_, name);
        if (tk() != Tok::RParen) {
            ctx_.report(msg::CloseParenMissing);
            return -1;
        }
        next();
        return constant(wide_from_i64(r));
    }
    next();
    std::vector<Real> args;
    bool ok = true;
    std::size_t wanted = cls == 4 || cls == 5 ? 2 : 1;
    if (!(cls == 7 && tk() == Tok::RParen)) {
        while (true) {
            ExprValue v;
            // Each argument runs through a complete evaluation with its own evaluator. kModeFloat
            // turns integer constants into floating values, so the math functions see a single
            // type.
            if (!evaluate_expression(ctx_, v, false, kModeFloat)) return -1;
            if (!v.known) all_known = false;
            // evaluate_expression has already reported such an argument. Reading goes on to the
            // closing parenthesis, and the call fails only after it.
            if (!v.floating()) ok = false;
            args.push_back(v.fvalue);
            bool more = cls == 7 ? tk() == Tok::Comma : args.size() < wanted;
            if (!more) break;
            if (tk() != Tok::Comma) {
                ctx_.report(msg::CommaMissing);
                return -1;
            }
            next();
        }
    }
    if (tk() != Tok::RParen) {
        ctx_.report(msg::CloseParenMissing);
        return -1;
    }
    next();
    if (!ok) return -1;
    if (cls == 6) {
        std::int32_t r = 0;
        mb_call_int(name, args[0], r);
        return constant(wide_from_i64(r));
    }
    kv::fp_status status = 0;
    Real out{};
    mb_call_float(name, args, out, status);
    // The messages for the status conditions must follow FpInvalid in the order of
    // fp_status_index. The result is used even when a condition was reported.
    if (status) ctx_.report(static_cast<std::uint16_t>(msg::FpInvalid + kv::fp_status_index(status)));
    Node n;
    n.kind = NFloat;
    n.leaf.kind = kValFloat;
    n.leaf.fvalue = out;
    return add(std::move(n));
}

// Builds the leaf of a name, after following its aliases and adding the offsets of any structure
// members behind it. Absolute symbols end up as NConst and floating ones as NFloat; only
// relocatable, external and load-label symbols stay NSym.
int Evaluator::symbol_leaf() {
    SymbolEntry* s = ctx_.syms.find(ctx_.scan.tok.text);
    // A name unknown in pass 1 may still be defined further down, so it yields an unknown 0 below
    // without a message. In pass 2 no later definition can come, so an undefined entry is made and
    // goes through the ordinary checks for undefined symbols.
    if (!s && ctx_.pass == 2) {
        s = ctx_.syms.make(ctx_.scan.tok.text);
        s->state = kStUndefined;
    }
    next();
    // The leaf is made in place at the end of the node array (nothing below
    // adds another node before it is complete).
    const int index = static_cast<int>(nodes.size());
    Node& n = nodes.emplace_back();
    n.kind = NSym;
    ExprValue& v = n.leaf;
    if (!s) {
        // Not yet defined in pass 1.
        all_known = false;
        n.kind = NConst;
        v.value = wide_from_i64(0);
        v.known = false;
        return index;
    }
    // Use and cross-reference are credited to the name as written, not to the symbol its aliases
    // lead to.
    s->flags |= kFlUsed;
    note_reference(ctx_, *s, false);
    // Follow aliases to the end of their chain.
    SymbolEntry* target = s;
    for (int steps = 0; target->alias; ++steps) {
        // Comparing with s catches a loop that comes back to the starting name. The step limit
        // catches one that is entered further on, such as s to a to b and back to a, which never
        // meets s again.
        if (steps > 1000 || target->alias == s) {
            ctx_.report(msg::InvalidIdentifier);
            all_known = false;
            n.kind = NConst;
            v.known = false;
            return index;
        }
        target = target->alias;
    }
    // Structure members: symbol.member...
    std::int64_t member_offset = 0;
    // Members can follow a symbol declared with a structure type, or the structure tag itself. For
    // a nested structure the offsets add up: a member at 4 holding one at 2 gives 6. The walk ends
    // at a member without a type of its own.
    SymbolEntry* type = target->struct_type ? target->struct_type
                        : (target->flags & kFlStructTag) ? target : nullptr;
    while (type && ctx_.scan.tok.kind == Tok::Name && ctx_.scan.tok.text.size() > 1 &&
           ctx_.scan.tok.text[0] == '.') {
        std::string member = ctx_.scan.tok.text.substr(1);
        ctx_.syms.normalize(member);
        const StructMember* found = nullptr;
        // The search doesn't stop at the first match, so of several members with one name the last
        // counts.
        for (const StructMember& m : type->members)
            if (m.name == member) found = &m;
        // The member token is consumed before the check, so an unknown member is skipped and the
        // offsets gathered so far still apply.
        next();
        if (!found) {
            ctx_.report(msg::UndefinedMember);
            break;
        }
        member_offset += found->offset;
        type = found->type;
    }
    bool defined = target->defined();
    // An undefined symbol is an error only when it isn't global. A global one goes on as an
    // external, to be resolved through a relocation.
    if (!defined && !target->global()) {
        ctx_.report(msg::InvalidIdentifier);
        all_known = false;
        n.kind = NConst;
        v.value = wide_from_i64(0);
        v.known = false;
        return index;
    }
    if (target->flags & kFlFloat) {
        n.kind = NFloat;
        v.kind = kValFloat;
        v.fvalue = target->fvalue;
        return index;
    }
    // In pass 1 a defined symbol counts as known only if it was set during this pass. The
    // evaluator-wide flag is cleared as well, since the leaf's own flag is lost once it folds into
    // another constant.
    v.known = ctx_.pass == 2 || (target->flags & kFlThisPass) || !defined;
    if (ctx_.pass == 1 && !(target->flags & kFlThisPass)) all_known = false;
    v.width = target->width;
    // The value is the symbol's own (an alias set to ext+1 keeps its 1);
    // what it is relative to comes from the end of the alias chain.
    v.value = s->negative ? wide_from_i64(static_cast<std::int32_t>(s->value))
                          : wide_from_u32(s->value);
    v.value = wide_add(v.value, wide_from_i64(member_offset));
    v.symbol = target;
    v.section = target->section;
    v.is_register = target->flags & kFlRegister;
    v.reg_class = target->reg_class;
    if (!defined) {
        v.kind = kValExternal;
    } else if ((target->flags & kFlAbsolute) || !target->section) {
        v.kind = kValAbsolute;
    } else {
        v.kind = kValRelocatable;
    }
    // The load-label bit is added before the absolute test, so an absolute symbol with this bit
    // fails the comparison and stays a symbol leaf instead of folding into a number.
    if (target->flags & kFlLoadLabel) v.kind |= kValLoadLabel;
    if (v.kind == kValAbsolute) {
        n.kind = NConst;
        return index;
    }
    return index;
}

// Reads a subtree as one leaf plus a constant; `leaf` and `offset` are set only on success. The
// offset includes the leaf's own value, which matters for NLoc: location 0x100 minus 4 gives 0xFC.
// Only a constant on the right is looked for, because rewrite moves the constants of sums there.
bool Evaluator::decompose(int n, int& leaf, Wide& offset) const {
    const Node& nd = nodes[n];
    if (nd.kind == NLoc || nd.kind == NSym) {
        leaf = n;
        offset = nd.leaf.value;
        return true;
    }
    if ((nd.kind == NAdd || nd.kind == NSub) && nd.right >= 0 && is_leaf(nd.left) &&
        is_const(nd.right)) {
        leaf = nd.left;
        offset = nd.kind == NAdd ? wide_add(nodes[nd.left].leaf.value, cval(nd.right))
                                 : wide_sub(nodes[nd.left].leaf.value, cval(nd.right));
        return true;
    }
    return false;
}

// Both operands must be NConst, and r is -1 for a unary operator. Comparisons give 1 or 0.
// Division or remainder by zero is reported and yields the dividend, so evaluation can go on. `a`
// refers into the node array, which is why the only node is added at the very end.
int Evaluator::fold_ints(int kind, int l, int r) {
    const Wide& a = cval(l);
    Wide b = r >= 0 ? cval(r) : Wide{};
    auto shift_count = [&]() { return static_cast<std::int32_t>(wide_low32(b)); };
    Wide out{};
    switch (kind) {
    case NAdd: out = wide_add(a, b); break;
    case NSub: out = r >= 0 ? wide_sub(a, b) : wide_neg(a); break;
    case NMul: out = wide_mul(a, b); break;
    case NDiv:
        if (!wide_div(a, b, out)) {
            ctx_.report(msg::DivideByZero);
            out = a;
        }
        break;
    case NMod:
        if (!wide_mod(a, b, out)) {
            ctx_.report(msg::DivideByZero);
            out = a;
        }
        break;
    case NShr: out = wide_shr(a, shift_count()); break;
    case NShl: out = wide_shl(a, shift_count()); break;
    case NAnd: out = wide_and(a, b); break;
    case NOr: out = wide_or(a, b); break;
    case NXor: out = wide_xor(a, b); break;
    case NNot: out = wide_not(a); break;
    case NLt: out = wide_from_i64(wide_cmp(a, b) < 0); break;
    case NLe: out = wide_from_i64(wide_cmp(a, b) <= 0); break;
    case NGt: out = wide_from_i64(wide_cmp(a, b) > 0); break;
    case NGe: out = wide_from_i64(wide_cmp(a, b) >= 0); break;
    case NEq: out = wide_from_i64(wide_cmp(a, b) == 0); break;
    case NNe: out = wide_from_i64(wide_cmp(a, b) != 0); break;
    }
    return constant(out);
}

// Integers pass through 32 bits on their way to floating point. The sign of the wide value decides
// how they are read: 0xFFFFFFFF becomes 4294967295.0, while -1 becomes -1.0.
Real to_real(const Node& n) {
    if (n.kind == NFloat) return n.leaf.fvalue;
    if (wide_is_neg(n.leaf.value))
        return real_from_int(static_cast<std::int32_t>(wide_to_u32(n.leaf.value)));
    return real_from_uint(wide_to_u32(n.leaf.value));
}

// At least one operand is floating, and the other may be an integer constant. Negation is the only
// unary operator allowed; remainder, shifts and bitwise operators are reported and give an integer
// 0.
int Evaluator::fold_floats(int kind, int l, int r) {
    if (r < 0) {
        if (kind == NSub) {
            Node n;
            n.kind = NFloat;
            n.leaf.kind = kValFloat;
            n.leaf.fvalue = real_neg(nodes[l].leaf.fvalue);
            return add(std::move(n));
        }
        ctx_.report(msg::FloatInExpression);
        return constant(wide_from_i64(0));
    }
    Real a = to_real(nodes[l]);
    Real b = to_real(nodes[r]);
    unsigned status = 0;
    Real out{};
    switch (kind) {
    case NAdd: out = real_add(a, b, status); break;
    case NSub: out = real_sub(a, b, status); break;
    case NMul: out = real_mul(a, b, status); break;
    case NDiv: out = real_div(a, b, status); break;
    // The outcome of a comparison is an integer constant, so it can be used in integer arithmetic
    // afterwards.
    case NLt: case NLe: case NGt: case NGe: case NEq: case NNe: {
        int c = real_cmp(a, b, status);
        bool t = false;
        switch (kind) {
        case NLt: t = c < 0; break;
        case NLe: t = c <= 0; break;
        case NGt: t = c > 0; break;
        case NGe: t = c >= 0; break;
        case NEq: t = real_equal(a, b); break;
        default: t = !real_equal(a, b); break;
        }
        return constant(wide_from_i64(t ? 1 : 0));
    }
    default:
        ctx_.report(msg::FpInvalid);
        return constant(wide_from_i64(0));
    }
    if (status) {
        ctx_.report(static_cast<std::uint16_t>(msg::FpInvalid + real_status_index(status)));
    }
    Node n;
    n.kind = NFloat;
    n.leaf.kind = kValFloat;
    n.leaf.fvalue = out;
    return add(std::move(n));
}

// Simplifies from the leaves up and returns the index of the result, which is often a different
// node; the caller has to use that index in place of n.
int Evaluator::simplify(int n) {
    Node& nd = nodes[n];
    if (nd.kind <= NSym) {
        if (nd.kind == NSym && !wide_is_zero(nd.leaf.value)) {
            // A symbol leaf carries its value as an added constant.
            Wide v = nd.leaf.value;
            // The value moves out of the leaf into a constant beside it, so that it can merge with
            // other constants: a symbol of value 8 becomes sym + 8, and sym + 8 - 3 ends as sym +
            // 5. Zeroing the leaf also keeps the value from being counted twice.
            nodes[n].leaf.value = wide_from_i64(0);
            if (wide_is_neg(v)) return binary(NSub, n, constant(wide_neg(v)));
            return binary(NAdd, n, constant(v));
        }
        return n;
    }
    // `nd` must not be used from here on, since simplifying a child can move the array. The node
    // is looked up by index again each time.
    int l = simplify(nodes[n].left);
    nodes[n].left = l;
    if (nodes[n].right >= 0) {
        int r = simplify(nodes[n].right);
        nodes[n].right = r;
    }
    return rewrite(n);
}

// Applies one round of rules to a node whose children are already simplified, and runs again on
// whatever it builds. Kind and child indexes are copied first because new nodes may move the
// array. Two constants fold before any other rule, so the later swaps of a left constant to the
// right can't go back and forth.
int Evaluator::rewrite(int n) {
    const int kind = nodes[n].kind;
    const int l = nodes[n].left;
    const int r = nodes[n].right;
    const bool unary_node = r < 0;
    auto lc = [&]() { return is_const(l); };
    auto rc = [&]() { return !unary_node && is_const(r); };

    // Constants fold; floating values fold in soft float.
    if (lc() && (unary_node || rc())) return fold_ints(kind, l, r);
    // Floating values combine only with constants. A relocatable or external operand has no final
    // value yet and can't be expressed in soft float.
    if (is_float(l) || (!unary_node && is_float(r))) {
        bool ok_l = is_const(l) || is_float(l);
        bool ok_r = unary_node || is_const(r) || is_float(r);
        if (!ok_l || !ok_r) {
            ctx_.report(msg::IllegalOperation);
            return constant(wide_from_i64(0));
        }
        return fold_floats(kind, l, r);
    }

    // Comparisons and differences of values of one section.
    if (!unary_node && (is_comparison(kind) || kind == NSub)) {
        int la, lb;
        Wide oa, ob;
        if (decompose(l, la, oa) && decompose(r, lb, ob)) {
            const ExprValue& a = nodes[la].leaf;
            const ExprValue& b = nodes[lb].leaf;
            bool same = (a.kind & kValRelocatable) && (b.kind & kValRelocatable) &&
                        a.section == b.section &&
                        ((a.kind & kValLoadLabel) == (b.kind & kValLoadLabel));
            if (same) {
                int c = wide_cmp(oa, ob);
                switch (kind) {
                case NSub: return constant(wide_sub(oa, ob));
                case NLt: return constant(wide_from_i64(c < 0));
                case NLe: return constant(wide_from_i64(c <= 0));
                case NGt: return constant(wide_from_i64(c > 0));
                case NGe: return constant(wide_from_i64(c >= 0));
                case NEq: return constant(wide_from_i64(c == 0));
                default: return constant(wide_from_i64(c != 0));
                }
            }
        }
        // A comparison left over here can't be postponed, because record has no relocation
        // operator for it. A difference can, and goes on to the rules below.
        if (is_comparison(kind)) {
            ctx_.report(msg::IllegalOperation);
            return constant(wide_from_i64(0));
        }
    }

    auto neg_const = [&](int c) { return constant(wide_neg(cval(c))); };
    // A negative constant whose negation is positive (not the smallest value).
    auto flippable = [&](int c) { return wide_is_neg(cval(c)) && !wide_is_neg(wide_neg(cval(c))); };
    auto is_neg_node = [&](int x) { return nodes[x].kind == NSub && nodes[x].right < 0; };
    auto is_addsub_c = [&](int x) {
        return (nodes[x].kind == NAdd || nodes[x].kind == NSub) && nodes[x].right >= 0 &&
               is_const(nodes[x].right);
    };

    // The rules share one aim: a constant on the right, without a negative sign where possible,
    // and as few operators as possible. This gives decompose, evaluate_expression and the
    // reassociation below a single form to look for.
    switch (kind) {
    case NAdd:
        if (rc() && wide_is_zero(cval(r))) return l;
        if (lc()) return rewrite(binary(NAdd, r, l));
        if (is_neg_node(r)) return rewrite(binary(NSub, l, nodes[r].left));
        if (rc() && flippable(r)) return rewrite(binary(NSub, l, neg_const(r)));
        break;
    case NSub:
        if (unary_node) {
            // Negation is pushed inwards: -(-x) is x, -(x * 3) is x * -3, and -(a - b) is b - a.
            if (is_neg_node(l)) return nodes[l].left;
            if (nodes[l].kind == NMul && is_const(nodes[l].right))
                return rewrite(binary(NMul, nodes[l].left, neg_const(nodes[l].right)));
            if (nodes[l].kind == NSub && nodes[l].right >= 0)
                return rewrite(binary(NSub, nodes[l].right, nodes[l].left));
            return n;
        }
        if (rc() && wide_is_zero(cval(r))) return l;
        if (rc() && flippable(r)) return rewrite(binary(NAdd, l, neg_const(r)));
        if (lc() && wide_is_zero(cval(l))) return rewrite(unary(NSub, r));
        // In two's complement ~x equals -1 - x, so one operator replaces a constant and a
        // subtraction.
        if (lc() && wide_equals(cval(l), -1)) return rewrite(unary(NNot, r));
        if (is_neg_node(r)) return rewrite(binary(NAdd, l, nodes[r].left));
        break;
    case NMul:
        if (rc() && wide_is_zero(cval(r))) return constant(wide_from_i64(0));
        if (rc() && wide_equals(cval(r), 1)) return l;
        if (lc()) return rewrite(binary(NMul, r, l));
        // Multiplying out brings the constant to the top, where it can merge further: (sym + 4) *
        // 2 becomes sym * 2 + 8.
        if (rc() && is_addsub_c(l)) {
            int x = rewrite(binary(NMul, nodes[l].left, r));
            int c = constant(wide_mul(cval(nodes[l].right), cval(r)));
            return rewrite(binary(nodes[l].kind, x, c));
        }
        if (rc() && nodes[l].kind == NMul && is_const(nodes[l].right))
            return rewrite(binary(NMul, nodes[l].left,
                                  constant(wide_mul(cval(nodes[l].right), cval(r)))));
        if (is_neg_node(r)) return unary(NSub, rewrite(binary(NMul, l, nodes[r].left)));
        if (is_neg_node(l)) return unary(NSub, rewrite(binary(NMul, nodes[l].left, r)));
        break;
    case NDiv:
        // Reached only when the dividend isn't constant. The result then is the largest wide
        // integer, while fold_ints returns the dividend of a constant division.
        if (rc() && wide_is_zero(cval(r))) {
            ctx_.report(msg::DivideByZero);
            return constant(kv::kInt128Max);
        }
        if (rc() && wide_equals(cval(r), 1)) return l;
        if (rc() && nodes[l].kind == NDiv && is_const(nodes[l].right))
            return rewrite(binary(NDiv, nodes[l].left,
                                  constant(wide_mul(cval(nodes[l].right), cval(r)))));
        break;
    case NMod:
        if (rc() && wide_is_zero(cval(r))) {
            ctx_.report(msg::DivideByZero);
            return constant(wide_from_i64(0));
        }
        if (rc() && wide_equals(cval(r), 1)) return constant(wide_from_i64(0));
        if (rc() && nodes[l].kind == NMod && is_const(nodes[l].right)) {
            const Wide& c = cval(nodes[l].right);
            const Wide& d = cval(r);
            // With a divisor d at least as large as c the outer remainder is dropped: (x % 4) % 8
            // is x % 4. Where d divides c, the inner one goes instead: (x % 12) % 4 is x % 4.
            if (wide_cmp(d, c) >= 0) return l;
            Wide rem{};
            if (wide_mod(c, d, rem) && wide_is_zero(rem))
                return rewrite(binary(NMod, nodes[l].left, r));
        }
        break;
    case NAnd:
    case NOr:
    case NXor:
        if (rc()) {
            const Wide& c = cval(r);
            if (kind == NAnd && wide_equals(c, -1)) return l;
            if (kind != NAnd && wide_is_zero(c)) return l;
            if (kind == NAnd && wide_is_zero(c)) return constant(wide_from_i64(0));
            if (kind == NOr && wide_equals(c, -1)) return constant(wide_from_i64(-1));
            if (kind == NXor && wide_equals(c, -1)) return rewrite(unary(NNot, l));
            // Two constants under the same operator merge: (x & 0xFF) & 0x0F becomes x & 0x0F.
            if (nodes[l].kind == kind && is_const(nodes[l].right)) {
                int folded = fold_ints(kind, nodes[l].right, r);
                return rewrite(binary(kind, nodes[l].left, folded));
            }
        }
        if (lc()) return rewrite(binary(kind, r, l));
        break;
    case NNot:
        if (nodes[l].kind == NNot) return nodes[l].left;
        break;
    case NShl:
    case NShr:
        if (rc() && wide_is_zero(cval(r))) return l;
        if (lc() && wide_is_zero(cval(l))) return constant(wide_from_i64(0));
        if (rc() && nodes[l].kind == kind && is_const(nodes[l].right))
            return rewrite(binary(kind, nodes[l].left,
                                  constant(wide_add(cval(nodes[l].right), cval(r)))));
        // A left shift of a product goes into its factor: (x * 3) << 2 is x * 12.
        if (kind == NShl && rc() && nodes[l].kind == NMul && is_const(nodes[l].right))
            return rewrite(binary(NMul, nodes[l].left,
                                  constant(wide_shl(cval(nodes[l].right),
                                                    static_cast<std::int32_t>(wide_low32(cval(r)))))));
        break;
    default:
        break;
    }

    // Reassociation of added constants.
    if ((kind == NAdd || kind == NSub) && !unary_node) {
        int sign_r = kind == NAdd ? 1 : -1;
        // For (x + 3) - 5, c is 3 and d is -5, so the sum is -2 and the result is written as x -
        // 2. A negative sum turns into a subtraction unless its negation overflows.
        if (rc() && is_addsub_c(l)) {
            // (x +- c) +- d  ->  x + (+-c +- d)
            Wide c = cval(nodes[l].right);
            if (nodes[l].kind == NSub) c = wide_neg(c);
            Wide d = sign_r > 0 ? cval(r) : wide_neg(cval(r));
            Wide sum = wide_add(c, d);
            int x = nodes[l].left;
            if (wide_is_neg(sum) && !wide_is_neg(wide_neg(sum)))
                return rewrite(binary(NSub, x, constant(wide_neg(sum))));
            return rewrite(binary(NAdd, x, constant(sum)));
        }
        // For (x + 5) - (y + 3), c is 5 and d becomes -3, which gives (x - y) + 2. Bringing x and
        // y together also lets their difference fold when the rules above can resolve it.
        if (is_addsub_c(l) && is_addsub_c(r)) {
            // (x +- c) +- (y +- d)  ->  (x +- y) + (+-c +- +-d)
            Wide c = cval(nodes[l].right);
            if (nodes[l].kind == NSub) c = wide_neg(c);
            Wide d = cval(nodes[r].right);
            if (nodes[r].kind == NSub) d = wide_neg(d);
            if (sign_r < 0) d = wide_neg(d);
            int xy = rewrite(binary(kind, nodes[l].left, nodes[r].left));
            return rewrite(binary(NAdd, xy, constant(wide_add(c, d))));
        }
    }
    return n;
}

// Children come before their operator, so (a + b) * 2 is written as a, b, add, 2, multiply.
// Without `store` no entry is kept and the size limit doesn't apply; only `kinds` is gathered.
// Floating leaves don't get here, since rewrite folds or rejects every operator above them.
void Evaluator::record(int n, std::vector<RelocEntry>& out, unsigned& kinds, bool store) {
    const Node& nd = nodes[n];
    if (nd.left >= 0) record(nd.left, out, kinds, store);
    if (nd.right >= 0) record(nd.right, out, kinds, store);
    if (store && out.size() >= kMaxRelocRecords)
        internal_error(">> Relocation expression failure, Aborting\n");
    RelocEntry e;
    switch (nd.kind) {
    case NConst:
        e.type = wide_is_neg(nd.leaf.value) ? kRelopPushS : kRelopPushU;
        e.symndx = wide_low32(nd.leaf.value);
        break;
    case NLoc:
        e.type = kRelopPushPc;
        e.symndx = wide_low32(nd.leaf.value);
        kinds |= nd.leaf.kind & ~kValAbsolute;
        break;
    case NSym:
        kinds |= nd.leaf.kind & ~kValAbsolute;
        // An external or load-label symbol is named itself. Other symbols are written as a
        // reference to their section; simplify has already split off their value, which is pushed
        // as a separate constant.
        if (nd.leaf.kind & (kValExternal | kValLoadLabel)) {
            e.type = kRelopPushSym;
            e.symbol = nd.leaf.symbol;
        } else {
            e.type = kRelopPushSym | kRelocSectionRef;
            e.section = nd.leaf.section;
        }
        break;
    case NAdd: e.type = kRelopAdd; break;
    case NSub: e.type = nd.right >= 0 ? kRelopSub : kRelopNeg; break;
    case NMul: e.type = kRelopMul; break;
    case NDiv: e.type = kRelopDiv; break;
    case NMod: e.type = kRelopMod; break;
    case NShr: e.type = kRelopShr; break;
    case NShl: e.type = kRelopShl; break;
    case NAnd: e.type = kRelopAnd; break;
    case NOr: e.type = kRelopOr; break;
    case NXor: e.type = kRelopXor; break;
    case NNot: e.type = kRelopNot; break;
    default:
        internal_error(">>>Internal error: illegal reloc expr node!\n");
    }
    if (store) out.push_back(e);
}

}  // namespace

// Finds the smallest of the widths 5, 8, 16, 24 and 32 that holds v; `sign` says that v is to be
// read as negative. For 8 and 16 bits the field type matters: 200 needs 8 bits in an unsigned
// field but 16 in a signed one, and -200 likewise. The 5-bit range is -32 to 31 for both.
int width_class(bool sign, std::uint32_t v, bool signed_field) {
    auto neg_within = [&](std::int64_t k) {
        return sign && static_cast<std::int32_t>(v) >= -k && static_cast<std::int32_t>(v) <= 0;
    };
    auto small = [&](std::uint32_t k) { return !sign && v <= k; };
    if (neg_within(32) || small(31)) return 5;
    if (signed_field ? (neg_within(128) || small(127)) : (neg_within(256) || small(255))) return 8;
    if (signed_field ? (neg_within(32768) || small(0x7FFF)) : (neg_within(65536) || small(0xFFFF)))
        return 16;
    if (neg_within(0x800000) || small(0xFFFFFF)) return 24;
    return 32;
}

// Expects the scanner on the first token of the operand and leaves it on the token that ended the
// expression. False means that no expression could be read, and `out` is then marked empty. Other
// errors are reported but still return true, so callers can't take true to mean an error-free
// value.
bool evaluate_expression(AsmContext& ctx, ExprValue& out, bool allow_difference, int mode) {
    (void)allow_difference;
    Evaluator ev(ctx);
    int root = ev.parse_level(0);
    if (root < 0) {
        ctx.report(msg::InvalidExpression);
        out = ExprValue{};
        out.empty = true;
        out.known = false;
        return false;
    }
    root = ev.simplify(root);
    // Every path below sets the whole of `out`; a leaf's value is moved out
    // of its node, which goes when the evaluator does.
    auto& nodes = ev.nodes;
    auto& rn = nodes[root];
    auto leaf_plus = [&](int leaf, const Wide& c, bool add) {
        out = std::move(nodes[leaf].leaf);
        out.value = add ? wide_add(out.value, c) : wide_sub(out.value, c);
    };
    // A lone leaf, or a leaf plus or minus a constant, fits into a single value with its symbol or
    // section and needs no program. Any other tree does.
    if (rn.kind <= NSym) {
        out = std::move(rn.leaf);
        if (rn.kind == NConst && !(out.kind & kValAbsolute)) out.kind = kValAbsolute;
    } else if ((rn.kind == NAdd || rn.kind == NSub) && rn.right >= 0 &&
               (nodes[rn.left].kind == NSym || nodes[rn.left].kind == NLoc) &&
               nodes[rn.right].kind == NConst) {
        leaf_plus(rn.left, nodes[rn.right].leaf.value, rn.kind == NAdd);
    } else {
        out = ExprValue{};
        unsigned kinds = 0;
        std::vector<RelocEntry> prog;
        // Pass 1 needs only the kinds; the program itself is built in pass 2.
        ev.record(root, prog, kinds, ctx.pass == 2);
        out.kind = kinds & ~kValAbsolute;
        out.relocs = std::move(prog);
        out.value = wide_from_i64(0);
    }
    out.known = out.known && ev.all_known;

    // The operand must end here.
    Tok k = ctx.scan.tok.kind;
    // A closing parenthesis ends an operand only among the arguments of a function. The halves of
    // a bracketed pair never come through here, since they call parse_level directly.
    if (k != Tok::End && k != Tok::Comma && k != Tok::LParen &&
        !(k == Tok::RParen && ctx.lang.builtin_depth > 0))
        ctx.report(msg::NotTerminated);

    switch (mode) {
    case kModeInt:
    case kModeIntNoFloatCheck:
        // A floating value returns before sign and v32 are filled in. With kModeIntNoFloatCheck
        // this happens without a message, so the caller has to test floating() itself.
        if (out.floating()) {
            if (mode == kModeInt) ctx.report(msg::FloatNotAllowed);
            return true;
        }
        out.sign = wide_is_neg(out.value);
        out.v32 = wide_to_u32(out.value);
        break;
    case kModeFloat:
        if (out.absolute() && !out.floating()) {
            out.fvalue = wide_is_neg(out.value)
                             ? real_from_int(static_cast<std::int32_t>(wide_to_u32(out.value)))
                             : real_from_uint(wide_to_u32(out.value));
            out.kind = kValFloat;
        }
        if (!out.floating()) ctx.report(msg::AbsoluteRequired);
        break;
    default:
        out.sign = wide_is_neg(out.value);
        out.v32 = wide_to_u32(out.value);
        break;
    }
    return true;
}

// For operands that must be plain numbers; relies on sign and v32 as set by the integer modes.
// 0xFFFFFFFF is read as -1 with the sign set and as 4294967295 without it. The error paths go
// through replay_value too, so that both passes make the same number of calls.
std::int64_t checked_value(AsmContext& ctx, const ExprValue& v) {
    std::int64_t value = v.sign ? static_cast<std::int32_t>(v.v32) : static_cast<std::int64_t>(v.v32);
    if (!v.absolute()) {
        ctx.report(msg::AbsoluteRequired);
        value = 0;
    } else if (!v.known) {
        ctx.report(msg::InvalidIdentifier);
    }
    return replay_value(ctx, value);
}

// Pass 1 appends each value, and pass 2 reads them back by position, so both passes must call this
// equally often and in the same order. If a value was 4 and is now 6, the change is reported and 4
// is returned, which keeps pass 2 in line with the decisions of pass 1. Beyond the recorded values
// the new one has to serve.
std::int64_t replay_value(AsmContext& ctx, std::int64_t value) {
    if (ctx.pass == 1) {
        ctx.recorded.push_back(value);
        return value;
    }
    if (ctx.replay_pos >= ctx.recorded.size()) {
        ctx.report(msg::ExprChanged);
        return value;
    }
    std::int64_t old = ctx.recorded[ctx.replay_pos++];
    if (old != value) ctx.report(msg::ExprChanged);
    return old;
}

}  // namespace kvasm
