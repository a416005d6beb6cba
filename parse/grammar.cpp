/*
 * Parses one C source file with an LALR table parser and turns its reductions into semantic calls.
 * CParser joins three hooks: lex() pulls a token from the preprocessor and resolves names through
 * the symbol table, action() picks the routine for the rule just reduced, and the error hook
 * quotes the latest token. Symbols, expression nodes and small numbers travel between rules in
 * Value, while declarations and statements keep their state behind ParserContext. Lexing depends
 * on earlier reductions, because they select the name space and declare the typedefs that decide
 * how the next identifier is classified.
 */
#include "parse/grammar.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parse/builtins.hpp"
#include "parse/context.hpp"
#include "parse/decl_tables.hpp"
#include "parse/diag.hpp"
#include "parse/expressions.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/lalr/lalr.hpp"
#include "parse/lexer.hpp"
#include "parse/preprocessor.hpp"
#include "parse/semantics.hpp"
#include "parse/token_table.hpp"

namespace kv::parse {
// The rule numbers in kRuleValues and in CParser::action() are those of these tables. If the
// grammar is renumbered, both must change with it, and the compiler will not notice a mismatch.
extern const kv::lalr::Tables kCGrammarTables;
}

namespace kv::parse {

namespace {

using namespace kv::icode;

inline constexpr std::size_t kStackDepth = 512;

// One value of the parse stack. It is copied and moved on every shift and
// reduction, so it holds no text of its own: a constant's or string's text
// waits in a small ring of the parser (`text` is its slot), read once by the
// rule that reduces the token. Every constant token ends each rule it is in,
// so its rule is reduced before more than one further token is read.
struct Value {
    ParserSymbol* sym = nullptr;
    ExprNode* node = nullptr;
    // Meaning depends on the rule that set it: an opcode, a storage class, a specifier value or
    // qualifier bits. The rule that reads it casts it back, so the two must agree.
    long num = 0;
    int tok_number = 0;
    std::uint32_t tok_value = 0;
    // Slot 0 is a valid slot as well as the default, so this says something only for a constant or
    // string token.
    std::uint32_t text = 0;
};

using Parser = kv::lalr::Parser<Value>;

struct RuleValue {
    int rule;
    long value;
};

// Storage classes and attribute bits of rules 111-124; specifier values of
// rules 125-135; opcodes of rules 158-175, 204-218.
constexpr RuleValue kRuleValues[] = {
    {111, C_TPDEF}, {112, C_EXTREF}, {113, C_USTATIC}, {114, C_AUTO}, {115, C_VREG},
    {116, SCQ_NEAR}, {117, SCQ_FAR}, {118, SCQ_INLINE}, {119, SCQ_CREGISTER}, {120, SCQ_INTERRUPT},
    {121, SCQ_REENTRANT}, {122, SCQ_TRAP}, {123, SCQ_SYSTEM}, {124, SCQ_SYSTEMPP},
    {125, 0}, {126, 2}, {127, 3}, {128, 4}, {129, 5}, {130, 6}, {131, 7}, {132, 16}, {133, 17},
    {134, 1}, {135, 2},
    {158, MULT}, {159, DIV}, {160, MOD}, {161, PLUS}, {162, MINUS}, {163, SLL}, {164, SRL},
    {165, LT}, {166, GT}, {167, LE}, {168, GE}, {169, EQ}, {170, NEQ}, {171, ANDB}, {172, XORB},
    {173, ORB}, {174, ANDAND}, {175, OROR},
    {204, ASG}, {205, MULTASG}, {206, DIVASG}, {207, MODASG}, {208, PLUSASG}, {209, MINUSASG},
    {210, SLLASG}, {211, SRLASG}, {212, ANDBASG}, {213, XORBASG}, {214, ORBASG},
    {215, UPLUS}, {216, UMINUS}, {217, NOTB}, {218, EXCLAIM},
};

// Covers rules 0 to 255. A row added to kRuleValues for a higher rule would index past the array
// during constant evaluation and stop the build.
inline constexpr int kRuleValueRows = 256;

// kRuleValues indexed by rule number.
constexpr std::array<long, kRuleValueRows> kRuleValueByRule = [] {
    std::array<long, kRuleValueRows> a{};
    for (const auto& r : kRuleValues) a[static_cast<std::size_t>(r.rule)] = r.value;
    return a;
}();

long rule_value(int rule) {
    return rule >= 0 && rule < kRuleValueRows ? kRuleValueByRule[static_cast<std::size_t>(rule)] : 0;
}

class CParser {
public:
    // hooks() runs while parser_ is being built, before last_ and texts_ exist, so it may capture
    // `this` but not use those members. The captured pointer also means a CParser must not be
    // copied or moved.
    explicit CParser(ParserContext& ctx) : ctx_(ctx), parser_(kCGrammarTables, hooks(), kStackDepth) {
        if (ctx.opt.trace_parser)
            parser_.trace = [](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); };
    }
    int run() { return parser_.parse(); }

private:
    Parser::Hooks hooks() {
        Parser::Hooks h;
        h.lex = [this](Value& v) { return lex(v); };
        h.action = [this](int rule, Parser& p) { action(rule, p); };
        h.error = [this](const char* text) { yyerror(ctx_, text, last_.spelling); };
        return h;
    }

    int lex(Value& v) {
        // The token stays until the next one: its text is the one an error
        // message quotes.
        StreamToken& t = last_;
        ctx_.prep->next(t);
        int number = t.token.number;
        if (number == TK_EOL) {
            // With the spelling cleared, a syntax error at the end of the input does not quote the
            // previous token.
            t.spelling.clear();
            return 0;
        }
        // Only the constant and string rules read a token's text.
        if (number >= TK_ICON && number <= TK_PPNUM) {
            // Slots are handed out in turn, so the ninth constant reuses slot 0. The counter may
            // wrap around: its range is a multiple of 8, and the sequence of slots goes on
            // unbroken.
            v.text = next_text_++ % kTextSlots;
            texts_[v.text] = t.spelling;
        }
        v.tok_number = number;
        v.tok_value = t.token.value;
        // A member selection not followed by a name must not leak into the
        // next lookup.
        if (number != TK_NAME && ctx_.sem->syms.selected() == NS_MEMBER) ctx_.sem->syms.select(NS_ORDINARY);
        if (number == TK_NAME) {
            SymbolTable& syms = ctx_.sem->syms;
            NameSpace ns = syms.selected();
            ParserSymbol* s = syms.lookup(t.spelling, identifier_hash(t.spelling));
            v.sym = s;
            // A typedef counts as a type name only in the ordinary name space. With a typedef `T`
            // in scope, `T x;` yields TK_TNAME, but in `struct T` the tag name space is selected
            // and `T` stays TK_NAME.
            if (ns == NS_ORDINARY && s->sclass == C_TPDEF && s->linked) number = TK_TNAME;
            v.tok_number = number;
        }
        return number;
    }

    // The constant or string token of `v` with its text (taken from its
    // slot: each is read once).
    TokenValue token(Value& v) {
        return TokenValue{v.tok_number, v.tok_value, std::move(texts_[v.text % kTextSlots])};
    }

    void action(int rule, Parser& p);

    static constexpr std::uint32_t kTextSlots = 8;

    ParserContext& ctx_;
    Parser parser_;
    StreamToken last_;
    std::array<std::string, kTextSlots> texts_;
    std::uint32_t next_text_ = 0;
};

// Runs the semantic step of one reduction. Right-hand symbols count from 1, punctuation included,
// so an index expression `a[i]` has its operands at 1 and 3. Rules that yield a value store it in
// the parser's result, and a rule higher up reads it through rhs().
void CParser::action(int rule, Parser& p) {
    ParserContext& ctx = ctx_;
    // Many cases clear the result first and read their operands afterwards, as rule 142 does. That
    // works only while the result is separate storage from the right-hand side values.
    Value& r = p.result();
    auto sym = [&p](int n) { return p.rhs(n).sym; };
    auto node = [&p](int n) { return p.rhs(n).node; };
    switch (rule) {
        case 5: missing_type(ctx); break;
        case 7: recover_file_level(ctx); break;
        case 9: case 10: begin_function_definition(ctx); break;
        case 11: declare_tag_only(ctx); break;
        case 12: case 13: reset_decl_frames(ctx); break;
        case 20: set_type_qualifier(ctx, static_cast<unsigned>(p.rhs(1).num)); break;
        case 21: set_storage_class(ctx, static_cast<int>(p.rhs(1).num)); break;
        case 22: set_storage_qualifier(ctx, static_cast<unsigned>(p.rhs(1).num)); break;
        case 23: set_type_specifier(ctx, static_cast<std::uint32_t>(p.rhs(1).num)); break;
        case 24: case 25: set_type_specifier(ctx, static_cast<std::uint32_t>(p.rhs(2).num)); break;
        case 30: set_typedef_name(ctx, sym(1)); break;
        case 31: set_typedef_name(ctx, sym(2)); break;
        case 33: case 35: declare_tag(ctx, sym(1), false); break;
        case 34: end_struct_body(ctx); break;
        case 36: end_enum_body(ctx); break;
        case 37:
            // Rule 37 closes the enum just as rule 36 does, but first warns about the comma unless
            // K&R mode is on.
            if (!ctx.opt.kr_mode) diag(ctx, kWarning, 1, {","});
            end_enum_body(ctx);
            break;
        case 38: begin_struct_body(ctx, sym(1)); break;
        case 39: begin_enum_body(ctx, sym(1)); break;
        // An empty value leaves sym and node null and num 0, so a rule that reads it later must
        // accept a null symbol. Rules 41 and 43 pass their second symbol up whole instead.
        case 40: case 42: r = Value{}; break;
        case 41: case 43: r = p.rhs(2); break;
        case 46: case 47: reset_member_frame(ctx.sem->top()); break;
        case 50: declare_member(ctx, nullptr, false); break;
        case 51: declare_member(ctx, node(3), true); break;
        case 52: declare_member(ctx, node(2), true); break;
        case 55: declare_enumerator(ctx, sym(1), nullptr, false); break;
        case 56: declare_enumerator(ctx, sym(1), node(3), true); break;
        case 59: declare(ctx); break;
        case 60: end_initializer(ctx); break;
        case 61: begin_initializer(ctx); break;
        case 65: set_declarator_name(ctx, sym(1)); break;
        case 66: case 74: case 94: case 95:
            // The qualifiers come from rules 71 and 72: an empty list gives 0, and each further
            // qualifier is combined into num.
            add_declarator_derivation(ctx, D_POINTER, static_cast<unsigned>(p.rhs(1).num));
            break;
        case 67: case 75: case 97: add_array_declarator(ctx, node(3)); break;
        case 96: add_array_declarator(ctx, node(2)); break;
        case 68: case 69: case 76: case 77: case 98: end_prototype(ctx); break;
        case 71: r = Value{}; break;
        case 72:
            r = Value{};
            r.num = combine_pointer_qualifiers(ctx, static_cast<unsigned>(p.rhs(1).num), static_cast<unsigned>(p.rhs(2).num));
            break;
        case 73: case 80: case 100: case 101: begin_prototype(ctx); break;
        case 79:
            set_declarator_name(ctx, sym(1));
            begin_prototype(ctx);
            break;
        case 82: case 185: case 256: case 181: r = p.rhs(2); break;
        case 83: add_identifier(ctx, sym(1)); break;
        case 84: add_identifier(ctx, sym(3)); break;
        case 86: mark_ellipsis(ctx); break;
        case 90: case 91: case 92: declare_parameter(ctx); break;
        case 93: reset_member_frame(ctx.sem->top()); break;
        case 104: case 105: close_brace(ctx); break;
        case 106: initializer_expression(ctx, node(1)); break;
        case 108: open_brace(ctx); break;
        case 136: case 137: case 138:
            set_type_specifier(ctx, rule == 136 ? T_STRUCT : rule == 137 ? T_UNION : T_ENUM);
            // This must run before the tag is lexed, since lex() looks a name up in whichever name
            // space is selected at that moment. Otherwise a tag spelled like a typedef would come
            // back as TK_TNAME.
            ctx.sem->syms.select(NS_TAG);
            break;
        case 125: case 126: case 127: case 128: case 129: case 130: case 131: case 132: case 133:
        case 134: case 135:
        case 111: case 112: case 113: case 114: case 115: case 116: case 117: case 118: case 119:
        case 120: case 121: case 122: case 123: case 124:
        case 204: case 205: case 206: case 207: case 208: case 209: case 210: case 211: case 212:
        case 213: case 214: case 215: case 216: case 217: case 218:
            r = Value{};
            // The number waits in num until an enclosing rule reads it. For `x += 1`, rule 208
            // stores PLUSASG here, and rule 177 takes it from its second symbol as the operator
            // for build_assignment.
            r.num = rule_value(rule);
            break;
        case 140: case 190: case 257: r = Value{}; break;
        case 142: r = Value{}; r.node = build_index(ctx, node(1), node(3)); break;
        case 143: r = Value{}; r.node = build_call(ctx, node(1), nullptr); break;
        case 144: r = Value{}; r.node = recognize_builtin(ctx, build_call(ctx, node(1), node(2))); break;
        case 145: r = Value{}; r.node = build_member(ctx, node(1), sym(2)); break;
        case 146: case 147:
            r = Value{};
            // The postfix forms keep opcodes of their own, PLUSPLUS and MINMIN, with a constant 1
            // as the right operand.
            r.node = build_assignment(ctx, node(1), rule == 146 ? PLUSPLUS : MINMIN, make_integer(ctx, 1, T_INT));
            break;
        case 148: case 149:
            r = Value{};
            // The prefix forms become compound assignments: `++x` is built exactly like `x += 1`.
            r.node = build_assignment(ctx, node(2), rule == 148 ? PLUSASG : MINUSASG, make_integer(ctx, 1, T_INT));
            break;
        case 150: r = Value{}; r.node = build_unary(ctx, static_cast<int>(p.rhs(1).num), node(2)); break;
        case 151: r = Value{}; r.node = build_address(ctx, node(2)); break;
        case 152: r = Value{}; r.node = build_indirection(ctx, node(2)); break;
        case 153: case 154: r = Value{}; r.node = build_sizeof(ctx, node(2), TK_SIZEOF); break;
        case 155: case 156: r = Value{}; r.node = build_sizeof(ctx, node(2), TK_ARGREF); break;
        case 157: r = Value{}; r.node = build_cast(ctx, node(1), node(2)); break;
        case 158: case 159: case 160: case 161: case 162: case 163: case 164: case 165: case 166:
        case 167: case 168: case 169: case 170: case 171: case 172: case 173: case 174: case 175: {
            ExprNode* a = node(1);
            ExprNode* b = node(3);
            r = Value{};
            // Each binary operator has its own rule, so the opcode comes from the rule number and
            // not from the second symbol: `a << b` reduces by rule 163, which maps to SLL.
            r.node = build_binary(ctx, a, static_cast<int>(rule_value(rule)), b);
            break;
        }
        case 176: r = Value{}; r.node = build_conditional(ctx, node(1), node(3), node(5)); break;
        case 177:
            r = Value{};
            r.node = build_assignment(ctx, node(1), static_cast<int>(p.rhs(2).num), node(3));
            break;
        case 178: r = Value{}; r.node = build_comma(ctx, node(1), node(3)); break;
        case 180: r = Value{}; r.node = build_name(ctx, sym(1), false); break;
        case 183: r = Value{}; r.node = build_name(ctx, sym(1), true); break;
        case 186: case 187:
            r = Value{};
            // The selection operator is reduced by itself, ahead of the member's name, because
            // lex() resolves that name as soon as it reads it. Rule 145 then finishes the
            // reference with the symbol.
            r.node = begin_member_reference(ctx, node(1), rule == 186 ? STDOT : STREF);
            break;
        case 188: r = Value{}; r.node = build_argument_list(ctx, nullptr, node(1)); break;
        // For the arguments `a, b`, rule 188 starts a list from a null one with `a`, and this rule
        // extends that list with `b`.
        case 189: r = Value{}; r.node = build_argument_list(ctx, node(1), node(3)); break;
        case 191: case 192: case 193: case 194: case 195: case 196: case 200:
            r = Value{};
            r.node = build_constant(ctx, token(p.rhs(1)), false);
            break;
        case 197: case 198: case 199:
            r = Value{};
            r.node = build_constant(ctx, token(p.rhs(1)), true);
            break;
        case 202: r = Value{}; r.node = build_string(ctx, nullptr, token(p.rhs(1))); break;
        case 203: {
            ExprNode* list = node(1);
            r = Value{};
            // Adjacent literals such as `"a" "b"` grow one list: rule 202 starts it and this rule
            // adds the next piece. token() moves the text out of its slot, so it must be called
            // once per literal.
            r.node = build_string(ctx, list, token(p.rhs(2)));
            break;
        }
        // A type name is passed on as a node, which is why the cast in rule 157 can take its type
        // from node(1) like any operand.
        case 219: case 220: r = Value{}; r.node = end_type_name(ctx); break;
        case 221: begin_type_name(ctx); break;
        case 231: expression_statement(ctx, node(1)); break;
        case 232: goto_statement(ctx, sym(2)); break;
        case 233: continue_statement(ctx); break;
        case 234: break_statement(ctx); break;
        case 235: build_return(ctx, node(2)); break;
        case 236: label_statement(ctx, sym(1)); break;
        case 237: case_label(ctx, node(2)); break;
        case 238: default_label(ctx); break;
        case 239: case 240: end_if(ctx); break;
        case 241: end_switch(ctx); break;
        case 245: begin_if(ctx, node(2)); break;
        case 246: begin_else(ctx, nullptr); break;
        case 247: begin_else(ctx, node(3)); break;
        case 248: begin_switch(ctx, node(2)); break;
        case 249: case 250: end_loop(ctx, nullptr); break;
        // A do loop learns its condition only here, at its end; rule 255 opened it without one.
        case 251: end_loop(ctx, node(4)); break;
        // A while loop is opened as a for loop that has only the middle expression. For `for (i =
        // 0; i < n; ++i)`, rule 253 passes the three parts from positions 3, 5 and 7.
        case 252: begin_loop(ctx, kLoopWhileFor, nullptr, node(2), nullptr); break;
        case 253: begin_loop(ctx, kLoopWhileFor, node(3), node(5), node(7)); break;
        case 254: begin_loop(ctx, kLoopWhileFor, nullptr, nullptr, nullptr); break;
        case 255: begin_loop(ctx, kLoopDo, nullptr, nullptr, nullptr); break;
        case 258: asm_statement(ctx, node(3)); break;
        case 260: end_block_declarations(ctx); break;
        case 261:
            // The block's declarations are closed before the label is entered, so the label
            // already belongs to the statement part.
            end_block_declarations(ctx);
            label_statement(ctx, sym(3));
            break;
        case 263: open_block(ctx); break;
        case 268: close_block(ctx); break;
        // Rules without a case run nothing here and leave the result as the parser prepared it.
        default: break;
    }
}

}  // namespace

int parse_source(ParserContext& ctx) {
    CParser parser(ctx);
    return parser.run();
}

}  // namespace kv::parse
