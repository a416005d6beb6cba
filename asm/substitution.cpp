/*
 * Stores substitution symbols and replaces their :name: forms in a line. Each normalized name has
 * a chain of entries whose last one is visible: a global at the bottom, macro locals above it.
 * .asg and .eval set entries through assign_subst, while add_local_subst and remove_local_substs
 * push and pop the locals of the innermost macro frame. expand_substitutions rewrites a line in
 * place, reading entries through find_subst_text and using the assembler's own scanner for
 * substring operands.
 */
#include "asm/substitution.hpp"

#include <cctype>

#include "asm/context.hpp"
#include "asm/directives.hpp"
#include "asm/expr.hpp"
#include "asm/lang_messages.hpp"

namespace kvasm {

namespace {

// Replacements allowed in one line. The scan restarts after each one, so without a limit a symbol
// whose text contains its own :name: would expand forever.
constexpr int kMaxColonBuffers = 10;

// The cast matters: isalpha is undefined for negative char values.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }

// Reads the name a directive defines, with substitution off; inside a macro
// expansion a qualifier may follow it.
bool read_defined_name(AsmContext& ctx, std::string& name) {
    // Otherwise a symbol that already has a text would be replaced by it here, and the directive
    // would define the wrong name.
    ctx.scan.substitution = false;
    next_token(ctx);
    Token& t = ctx.scan.tok;
    if (t.kind != Tok::Name) {
        ctx.scan.substitution = true;
        ctx.report(msg::SymbolRequired);
        return false;
    }
    // Copied now, because t follows the scanner and changes with the next token.
    name = t.text;
    if (ctx.in_macro && ctx.scan.peek_char() == '.') {
        next_token(ctx);
        // The token after the name starts with the dot, which substr drops: ".sl" gives "SL". A
        // bad qualifier is reported, but the name is still accepted.
        std::string q = t.kind == Tok::Name ? upper_copy(t.text.substr(1)) : std::string();
        bool length = false;
        if (!subst_qualifier(q, length)) ctx.report(msg::BadQualifier);
    }
    next_token(ctx);
    ctx.scan.substitution = true;
    return true;
}

}  // namespace

// Only L and SL change the result, to the text's length; the other accepted qualifiers leave
// length false.
bool subst_qualifier(const std::string& q, bool& length) {
    length = q == "L" || q == "SL";
    return length || q == "A" || q == "SA" || q == "V" || q == "SV" || q == "S" || q == "SS";
}

// Gives the innermost entry. A chain emptied by remove_local_substs counts as undefined. The
// pointer leads into the chain's vector, so it must not be kept across a push or pop.
SubstEntry* find_subst(AsmContext& ctx, std::string name) {
    ctx.syms.normalize(name);
    auto it = ctx.lang.subst.find(name);
    if (it == ctx.lang.subst.end() || it->second.empty()) return nullptr;
    return &it->second.back();
}

const std::string* find_subst_text(AsmContext& ctx, const std::string& name) {
    SubstEntry* e = find_subst(ctx, name);
    return e ? e->text.get() : nullptr;
}

void assign_subst(AsmContext& ctx, const std::string& name, const std::string& text) {
    std::string t = text.substr(0, kMaxSubstText);
    // Changes the visible entry, so inside a macro a local is assigned rather than the global it
    // hides. The text is shared, and every holder of the pointer sees the new value.
    if (SubstEntry* e = find_subst(ctx, name)) {
        *e->text = t;
        return;
    }
    std::string key = name;
    ctx.syms.normalize(key);
    // A global entry goes below the locals that may hide it.
    auto& chain = ctx.lang.subst[key];
    chain.insert(chain.begin(), SubstEntry{key, std::make_shared<std::string>(t)});
}

bool add_local_subst(AsmContext& ctx, const std::string& name, std::shared_ptr<std::string> text) {
    LangState& L = ctx.lang;
    // Fails without a message when the innermost input is not a macro; the other failures are
    // reported.
    if (L.frames.empty() || !L.frames.back().macro) return false;
    InputFrame& f = L.frames.back();
    std::string key = name;
    ctx.syms.normalize(key);
    for (const std::string& n : f.locals)
        if (n == key) {
            ctx.report(msg::LocalRedefined);
            return false;
        }
    if (f.locals.size() >= kMaxLocals) {
        ctx.report(msg::TooManyLocals);
        return false;
    }
    // The name list and the chain have to grow together, since remove_local_substs pops one entry
    // for each name listed here.
    f.locals.push_back(key);
    L.subst[key].push_back(SubstEntry{key, std::move(text)});
    return true;
}

// Works on the top frame, so it has to run before that frame is popped.
void remove_local_substs(AsmContext& ctx) {
    LangState& L = ctx.lang;
    if (L.frames.empty()) return;
    for (const std::string& n : L.frames.back().locals) {
        auto it = L.subst.find(n);
        if (it != L.subst.end() && !it->second.empty()) it->second.pop_back();
    }
    L.frames.back().locals.clear();
}

void reset_substs(AsmContext& ctx) {
    ctx.lang.subst.clear();
    // Stays off until read_defined_name turns it on at the first defining directive.
    ctx.scan.substitution = false;
}

namespace {

// Value of an absolute, defined expression in `text`; false otherwise.
bool substring_value(AsmContext& ctx, const std::string& text, std::int64_t& out) {
    // The expression is read with the live scanner, which may be in the middle of a statement, so
    // its state is saved and put back.
    Scanner saved = ctx.scan;
    // The leading blank keeps the first token out of column 1, where it would be taken for a
    // label.
    ctx.scan.start_line(" " + text);
    ctx.scan.next(ctx);
    ExprValue v;
    bool ok = evaluate_expression(ctx, v, false, kModeInt) && v.absolute() && v.known &&
              ctx.scan.tok.kind == Tok::End;
    // Written even when the result is false, so callers have to test the result first.
    out = v.sign ? static_cast<std::int32_t>(v.v32) : static_cast<std::int64_t>(v.v32);
    ctx.scan = saved;
    return ok;
}

}  // namespace

void expand_substitutions(AsmContext& ctx, std::string& line) {
    int buffers = 0;
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t colon = line.find(':', pos);
        if (colon == std::string::npos || colon + 1 >= line.size()) return;
        if (!name_start(line[colon + 1])) {
            pos = colon + 1;
            continue;
        }
        std::size_t i = colon + 1;
        while (i < line.size() && name_char(line[i])) ++i;
        std::string name = line.substr(colon + 1, i - colon - 1);
        // A candidate that fails is resumed right after its name, so its closing colon can open
        // the next one: in ":x:y:" with only y defined, ":y:" is still replaced.
        pos = i;
        if (name.size() > kMaxSubstText) continue;
        const std::string* text = find_subst_text(ctx, name);
        if (!text) continue;
        bool qualified = false, length = false;
        if (i < line.size() && line[i] == '.') {
            // Takes at most two letters, the longest qualifier.
            std::size_t q = i + 1;
            while (q < line.size() && q < i + 3 && std::isalpha(static_cast<unsigned char>(line[q]))) ++q;
            if (!subst_qualifier(upper_copy(line.substr(i + 1, q - i - 1)), length)) continue;
            qualified = true;
            i = q;
        }
        auto skip_blanks = [&] {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        };
        skip_blanks();
        std::string value = *text;
        if (!qualified && i < line.size() && line[i] == '(') {
            int depth = 0;
            std::size_t close = i, comma = std::string::npos;
            for (; close < line.size(); ++close) {
                // Only a comma at the outer level separates start from count; one inside nested
                // parentheses belongs to the expression.
                if (line[close] == '(') ++depth;
                else if (line[close] == ')' && --depth == 0) break;
                else if (line[close] == ',' && depth == 1 && comma == std::string::npos) comma = close;
            }
            if (close >= line.size()) continue;
            std::size_t start_end = comma == std::string::npos ? close : comma;
            std::int64_t start = 0, count = 1;
            if (!substring_value(ctx, line.substr(i + 1, start_end - i - 1), start)) continue;
            if (comma != std::string::npos &&
                !substring_value(ctx, line.substr(comma + 1, close - comma - 1), count))
                continue;
            // Positions count from 1: with the text ABCDE, (2,3) gives BCD and (2) gives B. A
            // start outside the text or a count below 1 gives an empty value, and a count that
            // runs past the end is cut by substr.
            if (start < 1 || start > static_cast<std::int64_t>(value.size()) || count < 1) value.clear();
            else value = value.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
            i = close + 1;
            skip_blanks();
        }
        // Without the closing colon nothing is replaced, and the text stays as written.
        if (i >= line.size() || line[i] != ':') continue;
        if (length) value = std::to_string(text->size());
        std::string result = line.substr(0, colon) + value + line.substr(i + 1);
        // An over-long result, or one beyond the replacement limit, is dropped and its :name: form
        // stays in the line. Moving pos on keeps the loop finite.
        if (result.size() > kMaxSubstText || buffers >= kMaxColonBuffers) {
            pos = i + 1;
            continue;
        }
        ++buffers;
        line = std::move(result);
        // Starts again from the left, so names inside the inserted text, or formed by joining it
        // to its neighbours, are replaced too.
        pos = 0;
    }
}

// An unquoted text is taken raw up to the comma, including blanks before it; a text containing a
// comma or semicolon must be quoted.
void h_asg(AsmContext& ctx, int) {
    const std::string& line = ctx.scan.line();
    int i = ctx.scan.column();
    int n = static_cast<int>(line.size());
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string text;
    if (i < n && line[i] == '"') {
        ctx.scan.set_column(i);
        next_token(ctx);
        if (ctx.scan.tok.kind != Tok::String) {
            ctx.report(msg::StringRequired);
            return;
        }
        text = ctx.scan.tok.str;
        next_token(ctx);
    } else {
        int start = i;
        while (i < n && line[i] != ',' && line[i] != ';') ++i;
        text = line.substr(start, i - start);
        ctx.scan.set_column(i);
        next_token(ctx);
    }
    if (ctx.scan.tok.kind != Tok::Comma) {
        ctx.report(msg::CommaMissing);
        return;
    }
    std::string name;
    if (!read_defined_name(ctx, name)) return;
    assign_subst(ctx, name, text);
}

void h_eval(AsmContext& ctx, int) {
    next_token(ctx);
    ExprValue v;
    std::string text;
    if (evaluate_expression(ctx, v, false, kModeInt)) {
        // A value that is relocatable or not yet known leaves the text empty, but the symbol is
        // still assigned below.
        bool ok = v.absolute() && v.known;
        std::int64_t value = checked_value(ctx, v);
        if (ok) text = std::to_string(value);
    } else {
        replay_value(ctx, 0);
    }
    if (ctx.scan.tok.kind != Tok::Comma) {
        ctx.report(msg::CommaMissing);
        return;
    }
    std::string name;
    // The name comes after the expression is turned into text, so an expression that uses the same
    // symbol works with its old value.
    if (!read_defined_name(ctx, name)) return;
    assign_subst(ctx, name, text);
}

}  // namespace kvasm
