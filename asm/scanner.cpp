/*
 * Cuts a source line into tokens, one per call of next(), which leaves its result in tok.
 * start_line must come first, as it loads the line and resets the cursor. The first character of a
 * token picks the reader for names, numbers, character constants or strings, and the remaining
 * characters are operators. A name that has substitution text is replaced inside the stored line
 * and scanning resumes at the same place, so the caller sees only tokens of the final text. The
 * expanding_ stack, shared by those nested rescans, stops a name from expanding within its own
 * text.
 */
#include "asm/scanner.hpp"

#include <array>

#include "asm/context.hpp"
#include "asm/lang_messages.hpp"
#include "asm/substitution.hpp"

namespace kvasm {

namespace {

// Character classes as the C locale has them, without a library call each.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_letter(char c) { return is_alpha(c) || c == '_' || c == '$'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only for characters that pass is_hex; either case works, so 'f' and 'F' both give 15.
int hex_value(char c) { return is_digit(c) ? c - '0' : upper_char(c) - 'A' + 10; }

// Bytes that continue a name (letters, digits, '_' and '$'), by table.
constexpr auto kNameByte = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        t[static_cast<std::size_t>(c)] = is_letter(ch) || is_digit(ch);
    }
    return t;
}();
// The cast keeps the index within 0 to 255; a plain char may be negative.
bool continues_name(char c) { return kNameByte[static_cast<unsigned char>(c)]; }

// Digits that fit 60 bits in each radix: such a number is read in 64 bits
// and widened once, with the same value the 128-bit loop gives.
constexpr std::size_t kShortHex = 15, kShortOctal = 20, kShortBinary = 60, kShortDecimal = 18;

}  // namespace

// The line is copied because substitution edits it in place. The expansion stack is emptied too,
// since its positions refer to the previous line.
void Scanner::start_line(const std::string& line) {
    line_ = line;
    pos_ = 0;
    first_ = true;
    tok.kind = Tok::End;
    tok.text.clear();
    tok.value = Wide{};
    tok.str.clear();
    tok.op = 0;
    tok.column1 = false;
    tok.local_label = false;
    tok.character = false;
    tok.builtin_class = 0;
    expanding_.clear();
}

// A ';' ends the line as a comment does. Strings and character constants test the real length
// instead, so a ';' inside quotes is ordinary text.
bool Scanner::at_eol() const {
    return pos_ >= static_cast<int>(line_.size()) || line_[pos_] == ';';
}

char Scanner::peek_char() const { return cur(); }

void Scanner::skip_char() {
    if (pos_ < static_cast<int>(line_.size())) ++pos_;
}

void Scanner::next(AsmContext& ctx) {
    {
        // The cursor in a local, so the loop keeps it in a register.
        const char* d = line_.data();
        const int size = static_cast<int>(line_.size());
        int p = pos_;
        while (p < size && is_blank(d[p])) ++p;
        pos_ = p;
    }
    // A fresh token, keeping the strings' storage.
    tok.kind = Tok::End;
    tok.text.clear();
    tok.value = Wide{};
    tok.str.clear();
    tok.op = 0;
    tok.local_label = false;
    tok.character = false;
    tok.builtin_class = 0;
    // True only for the line's first token, and only when no blank was skipped before it. The
    // parser can thus tell a label from an indented word.
    tok.column1 = first_ && pos_ == 0;
    first_ = false;
    if (at_eol()) {
        tok.kind = Tok::End;
        return;
    }
    char c = cur();
    if (is_letter(c) || c == '.') {
        read_name(ctx);
        return;
    }
    if (is_digit(c)) {
        read_number(ctx);
        return;
    }
    if (c == '\'') {
        read_char_const(ctx);
        return;
    }
    if (c == '"') {
        tok.str = read_string(ctx, '"');
        tok.kind = Tok::String;
        return;
    }
    ++pos_;
    char n = cur();
    // The first character is already consumed; extra takes one more for two-character operators
    // such as "<=" and ">>".
    auto op = [&](Tok k, int code, int extra = 0) {
        tok.kind = k;
        tok.op = code;
        pos_ += extra;
    };
    switch (c) {
    case '<':
        if (n == '=') op(Tok::Relational, OpLe, 1);
        else if (n == '>') op(Tok::Relational, OpNe, 1);
        else if (n == '<') op(Tok::Shift, OpShl, 1);
        else op(Tok::Relational, OpLt);
        break;
    case '>':
        if (n == '=') op(Tok::Relational, OpGe, 1);
        else if (n == '>') op(Tok::Shift, OpShr, 1);
        else op(Tok::Relational, OpGt);
        break;
    case '=':
        // "=" and "==" give the same token.
        op(Tok::Relational, OpEq, n == '=' ? 1 : 0);
        break;
    case '!':
        if (n == '=') op(Tok::Relational, OpNe, 1);
        else tok.kind = Tok::Invalid;
        break;
    case '+': op(Tok::Additive, OpAdd); break;
    case '-': op(Tok::Additive, OpSub); break;
    case '*': op(Tok::Multiplicative, OpMul); break;
    case '/': op(Tok::Multiplicative, OpDiv); break;
    case '%': op(Tok::Multiplicative, OpMod); break;
    case '&': op(Tok::Bitwise, OpAnd); break;
    case '^': op(Tok::Bitwise, OpXor); break;
    case '|':
        if (n == '|') {
            tok.kind = Tok::Parallel;
            ++pos_;
        } else {
            op(Tok::Bitwise, OpOr);
        }
        break;
    case '~': op(Tok::Complement, OpNot); break;
    case '[': tok.kind = Tok::LBracket; break;
    case ']': tok.kind = Tok::RBracket; break;
    case '(': tok.kind = Tok::LParen; break;
    case ')': tok.kind = Tok::RParen; break;
    case ',': tok.kind = Tok::Comma; break;
    case '#': tok.kind = Tok::Hash; break;
    case '@': tok.kind = Tok::At; break;
    default: tok.kind = Tok::Invalid; break;
    }
}

// A dot can start a name but not continue one, since continues_name excludes it; in "a.b" the name
// ends before the dot.
void Scanner::read_name(AsmContext& ctx) {
    int start = pos_;
    ++pos_;
    {
        const char* d = line_.data();
        const int size = static_cast<int>(line_.size());
        int p = pos_;
        while (p < size && continues_name(d[p])) ++p;
        pos_ = p;
    }
    // The name is built in the token itself (substitute() copies what it
    // keeps before it reads the next token over it).
    std::string& name = tok.text;
    name.assign(line_, static_cast<std::size_t>(start), static_cast<std::size_t>(pos_ - start));
    if (name.size() > kMaxNameLength) {
        ctx.report(msg::SymbolTruncated);
        // The cursor has already passed the whole name, so the cut tail is not read as another
        // token.
        name.resize(kMaxNameLength);
    }
    tok.kind = Tok::Name;
    if (cur() == '?') {
        ++pos_;
        // A trailing '?' makes the name unique to its macro invocation or block: "loop?" becomes
        // "loop$12$" in invocation 12 and "loop$3" in block 3. The closing '$' keeps the two kinds
        // apart. Such names return before substitution.
        if (ctx.in_macro)
            name += "$" + std::to_string(ctx.macro_invocation) + "$";
        else
            name += "$" + std::to_string(ctx.block_number);
        return;
    }
    if (name == "$") {
        tok.kind = Tok::Location;
        return;
    }
    // Exactly two characters are required, so "$1" is a local label and "$12" is not. In block 3
    // it becomes "$1_$3", which lets the same label be used again in another block.
    if (name.size() == 2 && name[0] == '$' && is_digit(name[1])) {
        if (ctx.in_macro)
            name += "_$" + std::to_string(ctx.macro_invocation) + "$";
        else
            name += "_$" + std::to_string(ctx.block_number);
        tok.local_label = true;
        return;
    }
    if (name[0] == '$') {
        if (const ReservedEntry* r = ctx.reserved.find(name); r && r->kind == kRwBuiltin) {
            tok.kind = Tok::Builtin;
            tok.builtin_class = r->code;
            // Takes the table's spelling of the name. A reserved word of another kind falls
            // through and is treated like other names.
            tok.text = r->name;
            return;
        }
    }
    // On success tok already holds the token scanned from the replacement, so nothing may be
    // changed here afterwards.
    if (substitution && substitute(ctx, start, name)) return;
}

// Each stack entry holds the end position of an inserted text and the name it came from. Entries
// that end at or before this name are finished and popped; the others enclose it. A name found
// among them stays as it is, so X defined as "X+1" expands once instead of forever.
bool Scanner::substitute(AsmContext& ctx, int start, const std::string& name) {
    while (!expanding_.empty() && expanding_.back().first <= start) expanding_.pop_back();
    for (const auto& e : expanding_)
        if (e.second == name) return false;
    const std::string* text = find_subst_text(ctx, name);
    if (!text) return false;
    // At most ten expansions may be nested; beyond that the name is reported and left unexpanded.
    if (expanding_.size() >= 10) {
        ctx.report(msg::SubstStackOverflow);
        return false;
    }
    std::string rep = *text;
    if (ctx.in_macro && cur() == '.') {
        // Within a macro up to two letters after the dot can be a qualifier, unless a further
        // letter or digit shows that a longer name follows.
        int q = pos_ + 1;
        while (q < static_cast<int>(line_.size()) && q < pos_ + 3 && is_alpha(line_[q]))
            ++q;
        bool length = false;
        if (q < static_cast<int>(line_.size()) && (is_letter(line_[q]) || is_digit(line_[q]))) {
            // not a qualifier: a longer name follows the dot
        } else if (subst_qualifier(upper_copy(line_.substr(pos_ + 1, q - pos_ - 1)), length)) {
            // Moving the cursor makes the replacement cover the dot and qualifier as well. A
            // length qualifier puts in the number of characters: "3" for the text "ABC".
            pos_ = q;
            if (length) rep = std::to_string(text->size());
        }
    }
    bool was_first = tok.column1;
    int delta = static_cast<int>(rep.size()) - (pos_ - start);
    line_.replace(start, pos_ - start, rep);
    // The enclosing texts end to the right of the edit, so their end positions move with it.
    // Replacing "N" by "AB" in "N+1" shifts them by 1, and the new entry ends at 2.
    for (auto& e : expanding_) e.first += delta;
    expanding_.emplace_back(start + static_cast<int>(rep.size()), name);
    pos_ = start;
    // Hands the column-1 state to the rescan, so a label produced by substitution still counts as
    // starting in column 1.
    first_ = was_first;
    next(ctx);
    return true;
}

// Takes the longest run of hex digits and lets what follows decide the radix. As 'B' is itself a
// hex digit, the H and Q suffixes are tested first: "10BH" is hexadecimal and "10B" binary. The
// run is never empty, because next() calls this only on a digit.
void Scanner::read_number(AsmContext& ctx) {
    // The digits are read in place, as a view of the line (letters in either
    // case; hex_value and the suffix tests fold them).
    const int first = pos_;
    {
        const char* d = line_.data();
        const int size = static_cast<int>(line_.size());
        int p = pos_;
        while (p < size && is_hex(d[p])) ++p;
        pos_ = p;
    }
    const std::string_view digits(line_.data() + first, static_cast<std::size_t>(pos_ - first));
    tok.kind = Tok::Number;
    tok.value = wide_from_i64(0);

    if (cur() == '.') {
        tok.kind = Tok::Float;
        bool bad = false;
        // Hex letters can get into the run before the dot, as in "1A.5"; they make the float
        // invalid.
        for (char d : digits)
            if (!is_digit(d)) bad = true;
        std::string text;
        for (char d : digits) text += upper_char(d);
        text += '.';
        ++pos_;
        while (is_digit(cur())) text += line_[pos_++];
        if (cur() == 'e' || cur() == 'E') {
            text += line_[pos_++];
            if (cur() == '+') {
                // A plus sign is dropped and a minus kept: "1.5e+3" yields the text "1.5e3". A
                // float token carries only this text; its value stays zero.
                ++pos_;
            } else if (pos_ < static_cast<int>(line_.size()) && !is_blank(cur())) {
                text += line_[pos_++];
            }
            while (is_digit(cur())) text += line_[pos_++];
        }
        if (bad) ctx.report(msg::InvalidFloat);
        tok.text = std::move(text);
        return;
    }

    // Leading zeros do not count towards the width, so padding a number with them never reports
    // truncation.
    auto significant = [](std::string_view s) {
        std::size_t i = 0;
        while (i < s.size() && s[i] == '0') ++i;
        return s.size() - i;
    };
    Wide v = wide_from_i64(0);
    if (cur() == 'H' || cur() == 'h') {
        ++pos_;
        // 32 hex digits fill the 128 bits exactly. The octal limit of 42 digits takes 126 bits,
        // and 38 decimal digits stay below 2 to the 127th.
        if (significant(digits) > 32) ctx.report(msg::ValueTruncated);
        if (digits.size() <= kShortHex) {
            std::int64_t n = 0;
            for (char d : digits) n = n << 4 | hex_value(d);
            v = wide_from_i64(n);
        } else {
            for (char d : digits) v = wide_or(wide_shl(v, 4), wide_from_u32(hex_value(d)));
        }
    } else if (cur() == 'Q' || cur() == 'q') {
        ++pos_;
        bool bad = false;
        if (digits.size() <= kShortOctal) {
            std::int64_t n = 0;
            for (char d : digits) {
                int dv = hex_value(d);
                if (dv > 7) bad = true;
                // An invalid digit is reported but still adds its low three bits: "19Q" gives 1 x
                // 8 + 1 = 9.
                n = n << 3 | (dv & 7);
            }
            v = wide_from_i64(n);
        } else {
            for (char d : digits) {
                int dv = hex_value(d);
                if (dv > 7) bad = true;
                v = wide_or(wide_shl(v, 3), wide_from_u32(dv & 7));
            }
        }
        if (bad) ctx.report(msg::InvalidOctal);
        else if (significant(digits) > 42) ctx.report(msg::ValueTruncated);
    } else if (upper_char(digits.back()) == 'B') {
        // The final 'B' is the suffix, so "101B" leaves "101", which is 5. A digit came first, so
        // at least one character remains.
        std::string_view bits = digits.substr(0, digits.size() - 1);
        bool bad = false;
        std::int64_t n = 0;
        for (char d : bits) {
            if (d != '0' && d != '1') {
                // Reading stops at the bad digit and the bits before it are kept: "1021B" gives 2
                // along with the message.
                bad = true;
                break;
            }
            if (bits.size() <= kShortBinary) n = n << 1 | (d - '0');
            else v = wide_or(wide_shl(v, 1), wide_from_u32(d - '0'));
        }
        if (bits.size() <= kShortBinary) v = wide_from_i64(n);
        if (bad) ctx.report(msg::InvalidBinary);
        else if (significant(bits) > 128) ctx.report(msg::ValueTruncated);
    } else if (is_digit(digits.back())) {
        bool bad = false;
        if (digits.size() <= kShortDecimal) {
            std::int64_t n = 0;
            // A hex letter counts as 9 and marks the number bad, so "1A2" becomes 192 with an
            // error.
            for (char d : digits) n = n * 10 + (is_digit(d) ? d - '0' : (bad = true, 9));
            v = wide_from_i64(n);
        } else {
            Wide ten = wide_from_i64(10);
            for (char d : digits) {
                int dv = is_digit(d) ? d - '0' : (bad = true, 9);
                v = wide_add(wide_mul(v, ten), wide_from_u32(dv));
            }
        }
        if (bad) ctx.report(msg::InvalidDecimal);
        else if (significant(digits) > 38) ctx.report(msg::ValueTruncated);
    } else {
        // The run ends in a hex letter other than B with no suffix after it, as in "12F"; the
        // value stays 0.
        ctx.report(msg::SyntaxError);
    }
    tok.value = v;
}

// Packs up to two characters into a number, the first in the higher byte: 'AB' is 0x4142. A
// doubled quote stands for one quote character, and an empty constant is 0.
void Scanner::read_char_const(AsmContext& ctx) {
    ++pos_;  // opening quote
    std::uint32_t value = 0;
    int count = 0;
    bool closed = false;
    while (pos_ < static_cast<int>(line_.size())) {
        char c = line_[pos_];
        if (c == '\'') {
            if (pos_ + 1 < static_cast<int>(line_.size()) && line_[pos_ + 1] == '\'') {
                pos_ += 2;
            } else {
                ++pos_;
                closed = true;
                break;
            }
        } else {
            ++pos_;
        }
        if (count == 2) {
            ctx.report(msg::CharOverflow);
            // Moving the count to 3 limits the message to one per constant, while the loop still
            // runs on to the closing quote.
            ++count;
        } else if (count < 2) {
            value = (value << 8) | static_cast<unsigned char>(c);
            ++count;
        }
    }
    if (!closed) ctx.report(msg::CloseQuoteMissing);
    tok.kind = Tok::Number;
    tok.character = true;
    tok.value = wide_from_u32(value);
}

// A doubled quote adds one quote to the text. If the line ends first, the text read so far is
// returned with the message.
std::string Scanner::read_string(AsmContext& ctx, char quote) {
    ++pos_;  // opening quote
    std::string out;
    while (true) {
        if (pos_ >= static_cast<int>(line_.size())) {
            ctx.report(msg::CloseQuoteMissing);
            break;
        }
        char c = line_[pos_++];
        if (c == quote) {
            if (cur() == quote) {
                out += quote;
                ++pos_;
                continue;
            }
            break;
        }
        out += c;
    }
    return out;
}

// Reads a signed integer with its own radix rules, in 64 bits. On failure it returns false with
// value 0 and the offending character in bad, which is left untouched on success. Empty digits
// count as 0.
bool command_line_constant(const std::string& text, std::int64_t& value, char& bad) {
    std::string s = text;
    bool neg = false;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    std::string body = s.substr(i);
    int radix = 10;
    std::string digits = body;
    auto last = [&]() -> char {
        return digits.empty() ? '\0' : upper_char(digits.back());
    };
    // The order of the tests settles ambiguous forms. The "0x" prefix comes first, so "0x1B" is 27
    // and not binary; a leading zero comes last, so "010" is 8 but "010D" is 10.
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        radix = 16;
        digits = digits.substr(2);
    } else if (last() == 'H') {
        radix = 16;
        digits.pop_back();
    } else if (last() == 'Q') {
        radix = 8;
        digits.pop_back();
    } else if (last() == 'B') {
        radix = 2;
        digits.pop_back();
    } else if (last() == 'D') {
        radix = 10;
        digits.pop_back();
    } else if (!digits.empty() && digits[0] == '0') {
        radix = 8;
    }
    std::uint64_t v = 0;
    for (char c : digits) {
        // 99 is above every radix, so characters that are not hex digits fail the same test as
        // digits too large for the radix, such as the 8 in "08".
        int d = is_hex(c) ? hex_value(c) : 99;
        if (d >= radix) {
            bad = c;
            value = 0;
            return false;
        }
        v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    }
    // Negating in unsigned arithmetic is defined for every value, including the one whose result
    // is the smallest 64-bit integer.
    value = static_cast<std::int64_t>(neg ? 0 - v : v);
    return true;
}

}  // namespace kvasm
