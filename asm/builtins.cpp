/*
 * Evaluates the assembler functions that take names and texts: length, comparison, character
 * search, symbol queries, list splitting and classification. text_builtin chooses by name, and
 * small readers pull the arguments from the shared scanner in ctx, so arguments must be read from
 * left to right. After a well-formed argument a reader leaves the current token on the comma or
 * parenthesis behind it. Faults go to ctx.report and evaluation carries on with a substitute
 * value.
 */
#include "asm/builtins.hpp"

#include <cctype>

#include "asm/context.hpp"
#include "asm/directives.hpp"
#include "asm/expr.hpp"
#include "asm/lang_messages.hpp"
#include "asm/substitution.hpp"

namespace kvasm {

namespace {

// A token read with substitution suspended, so that a substitution symbol
// arrives as its name.
void next_raw(AsmContext& ctx) {
    // The old setting is put back instead of plain true, as substitution may already be off in the
    // caller.
    bool saved = ctx.scan.substitution;
    ctx.scan.substitution = false;
    next_token(ctx);
    ctx.scan.substitution = saved;
}

// Yields a string's contents or a substitution symbol's value. Other tokens are reported and give
// an empty text.
std::string text_argument(AsmContext& ctx) {
    next_raw(ctx);
    Token& t = ctx.scan.tok;
    std::string out;
    if (t.kind == Tok::String) {
        out = t.str;
    } else if (t.kind == Tok::Name && find_subst_text(ctx, t.text)) {
        out = *find_subst_text(ctx, t.text);
    } else {
        ctx.report(msg::UndefinedSubst);
    }
    if (out.size() > kMaxSubstText) out.resize(kMaxSubstText);
    // An End or closing parenthesis is left in place, so that a missing argument does not swallow
    // the end of the call.
    if (t.kind != Tok::End && t.kind != Tok::RParen) next_token(ctx);
    return out;
}

// A character constant or a number of 8 bits; -1 when there is none.
int char_argument(AsmContext& ctx) {
    next_token(ctx);
    Token& t = ctx.scan.tok;
    if (t.kind != Tok::Number) {
        ctx.report(msg::NotCharacter);
        return -1;
    }
    // Keeps the low 8 bits, so 0x141 becomes 0x41 with a warning. Results lie in 0 to 255, which
    // leaves -1 free to mean failure.
    int v = static_cast<int>(wide_low32(t.value) & 0xFF);
    if (wide_bit_count(t.value) > 8) ctx.report(msg::ValueTruncatedWarning);
    next_token(ctx);
    return v;
}

// Only checks the comma and does not step over it; the next argument reader begins by fetching a
// token.
bool comma(AsmContext& ctx) {
    if (ctx.scan.tok.kind != Tok::Comma) {
        ctx.report(msg::CommaMissing);
        return false;
    }
    return true;
}

bool name_argument(AsmContext& ctx, std::string& name) {
    next_raw(ctx);
    if (ctx.scan.tok.kind != Tok::Name) {
        ctx.report(msg::SymbolRequired);
        return false;
    }
    name = ctx.scan.tok.text;
    next_raw(ctx);
    return true;
}

std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// Moves the first element of a comma-separated list into item and keeps the rest in list. With
// list "a, b" item becomes "a", list becomes " b" and the result is 1. A blank or undefined list
// gives 0 and changes neither symbol.
std::int32_t is_member(AsmContext& ctx) {
    std::string item, list;
    if (!name_argument(ctx, item)) return 0;
    if (!comma(ctx)) return 0;
    if (!name_argument(ctx, list)) return 0;
    const std::string* value = find_subst_text(ctx, list);
    if (!value || value->find_first_not_of(" \t") == std::string::npos) return 0;
    // A copy, because value points at text held by the symbol, which the assignments below may
    // replace.
    std::string v = *value;
    std::size_t c = v.find(',');
    if (c == std::string::npos) {
        assign_subst(ctx, item, v);
        // The last element empties the list, so the next call returns 0 and a loop over the list
        // ends.
        assign_subst(ctx, list, "");
    } else {
        std::size_t b = v.find_first_not_of(" \t");
        // When nothing but blanks comes before the comma, b equals c and the element is empty, as
        // for " ,x".
        assign_subst(ctx, item, b < c ? trim_right(v.substr(b, c - b)) : std::string());
        assign_subst(ctx, list, v.substr(c + 1));
    }
    return 1;
}

}  // namespace

bool valid_name(const std::string& t) {
    if (t.empty() || t.size() > kMaxNameLength) return false;
    auto start = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    if (!start(t[0])) return false;
    for (char c : t)
        if (!start(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

int constant_class(const std::string& t) {
    std::size_t n = t.size();
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (n == 0) return 0;
    // Rules out a lone suffix letter: "B" has an empty body, which would pass the digit test
    // below.
    if (n == 1 && !digit(t[0])) return 0;
    char last = t[n - 1];
    std::string body = t.substr(0, n - 1);
    auto all = [&](auto pred) {
        for (char c : body)
            if (!pred(c)) return false;
        return true;
    };
    if (last == '\'') {
        if (t[0] != '\'' || n < 2) return 0;
        // Inside the outer quotes a quote counts only when doubled: 'it''s' is accepted and 'it's'
        // is not.
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (t[i] == '\'') {
                if (i + 2 < n && t[i + 1] == '\'') ++i;
                else return 0;
            }
        }
        return 4;
    }
    // The suffix alone picks the base, and a body that does not fit gives 0 without trying
    // another: "101B" is 1, "12B" is 0, "0BH" is 3.
    if (last == 'B' || last == 'b') return all([](char c) { return c == '0' || c == '1'; }) ? 1 : 0;
    if (last == 'H' || last == 'h')
        return all([](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }) ? 3 : 0;
    if (last == 'Q' || last == 'q') return all([](char c) { return c >= '0' && c <= '7'; }) ? 2 : 0;
    // Just the decimal form may carry a sign, so "-5" is 5 but "-5H" is 0.
    std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (i >= n) return 0;
    for (; i < n; ++i)
        if (!digit(t[i])) return 0;
    return 5;
}

std::int32_t text_builtin(AsmContext& ctx, const std::string& name) {
    if (name == "$SYMLEN") return static_cast<std::int32_t>(text_argument(ctx).size());
    if (name == "$SYMCMP") {
        std::string a = text_argument(ctx);
        if (!comma(ctx)) return 0;
        std::string b = text_argument(ctx);
        int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (name == "$FIRSTCH" || name == "$LASTCH") {
        std::string a = text_argument(ctx);
        if (!comma(ctx)) return 0;
        int ch = char_argument(ctx);
        if (ch < 0) return 0;
        std::size_t p = name == "$FIRSTCH" ? a.find(static_cast<char>(ch)) : a.rfind(static_cast<char>(ch));
        // Positions count from 1, which leaves 0 for not found: for 'a' in "banana", $FIRSTCH
        // gives 2 and $LASTCH gives 6.
        return p == std::string::npos ? 0 : static_cast<std::int32_t>(p + 1);
    }
    if (name == "$ISDEFED" || name == "$ISREG") {
        std::string a = text_argument(ctx);
        std::int64_t answer = 0;
        // Pass 1 sees only the symbols entered so far, while a lookup in pass 2 could also find
        // later ones and give another answer.
        if (ctx.pass == 1 && !a.empty()) {
            if (const SymbolEntry* s = ctx.syms.find(a))
                answer = name == "$ISDEFED" ? s->defined() : (s->flags & kFlRegister) != 0;
        }
        // Pass 2 answers as pass 1 did.
        if (ctx.pass == 1) {
            // Recorded even when the answer is 0 or the argument is bad. Replay goes by position
            // alone, so both passes must make these calls in the same order.
            ctx.recorded.push_back(answer);
        } else if (ctx.replay_pos < ctx.recorded.size()) {
            answer = ctx.recorded[ctx.replay_pos++];
        }
        return static_cast<std::int32_t>(answer);
    }
    if (name == "$ISMEMBER") return is_member(ctx);
    if (name == "$ISCONS") return constant_class(text_argument(ctx));
    if (name == "$ISNAME") return valid_name(text_argument(ctx)) ? 1 : 0;
    // $ISPREG, $ISRREG: any argument, always 0.
    next_raw(ctx);
    if (ctx.scan.tok.kind != Tok::RParen && ctx.scan.tok.kind != Tok::End) next_token(ctx);
    return 0;
}

}  // namespace kvasm
