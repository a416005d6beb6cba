/*
 * Splits C source text into preprocessing tokens. read_logical_line() fills text_ from the file,
 * joining lines that end in a backslash, and next_token() scans text_ from pos_, appends one token
 * to tokens_ and returns its index. Tokens refer to their spelling by offset into text_, so text
 * before pos_ has to stay put while they are in use. A comment that runs over the line end makes
 * the scanner itself read further lines into text_. Literals, numbers and names are measured here,
 * and errors go to diag() unless quiet_ or an option holds them back.
 */
#include "parse/lexer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "parse/context.hpp"
#include "parse/diag.hpp"

namespace kv::parse {

namespace {

// Ends the scan wherever it stands in the text, just as a NUL byte does.
constexpr char kEndOfText = 26;

// Character classes of the "C" locale (the parser never changes it), one
// table look-up each.
enum : std::uint8_t { kClassSpace = 1, kClassAlpha = 2, kClassDigit = 4 };
// Bytes that no loop sets stay 0 and so belong to no class; this includes everything above 0x7F.
constexpr std::array<std::uint8_t, 256> kCharClass = [] {
    std::array<std::uint8_t, 256> a{};
    for (unsigned char c : std::string_view(" \n\f\v\t\r")) a[c] = kClassSpace;
    for (int c = 'a'; c <= 'z'; ++c) a[static_cast<std::size_t>(c)] = kClassAlpha;
    for (int c = 'A'; c <= 'Z'; ++c) a[static_cast<std::size_t>(c)] = kClassAlpha;
    for (int c = '0'; c <= '9'; ++c) a[static_cast<std::size_t>(c)] = kClassDigit;
    return a;
}();
// Where char is signed, a byte such as 0xE9 is negative; without the cast it would index outside
// the table.
std::uint8_t char_class(char c) { return kCharClass[static_cast<unsigned char>(c)]; }

bool is_space(char c) { return char_class(c) & kClassSpace; }
bool is_alnum(char c) { return char_class(c) & (kClassAlpha | kClassDigit); }
bool is_ident_start(char c) { return (char_class(c) & kClassAlpha) || c == '_'; }
bool is_ident(char c) { return is_alnum(c) || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Larger than any base, so callers need only compare the result with their base.
    return 99;
}

void replace_trigraphs(std::string& line) {
    static constexpr std::string_view from = "=/'()!<>-";
    static constexpr std::string_view to = "#\\^[]|{}~";
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '?' && i + 2 < line.size() && line[i + 1] == '?') {
            std::size_t k = from.find(line[i + 2]);
            if (k != std::string_view::npos) {
                out += to[k];
                i += 2;
                continue;
            }
        }
        out += line[i];
    }
    line = std::move(out);
}

}  // namespace

// Only the first 500 bytes count, and the arithmetic wraps at 32 bits. "ab" gives 97 * 4 + 98 =
// 486 before the modulus. next_token() repeats this formula inline, so the two must change
// together.
std::uint32_t identifier_hash(std::string_view name) {
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < name.size() && i < 500; ++i) h = static_cast<unsigned char>(name[i]) + 4 * h;
    return h % kHashModulus;
}

namespace {

// The keywords of each length and first byte: kKeywords' rows from
// `begin` to `end` in `order`. Most names share both with no keyword.
struct KeywordBuckets {
    struct Range {
        std::uint8_t begin = 0, end = 0;
    };
    // Indexed by length, 0 to 10, then by first byte. find_keyword() turns away longer names
    // before it looks here.
    std::array<std::array<Range, 256>, 11> range{};
    std::array<std::uint8_t, kKeywords.size()> order{};
    // Goes through each pair of length and first byte and collects the matching rows, so every
    // bucket is one unbroken run in `order`. A bucket without keywords has begin equal to end. The
    // positions are stored in a byte, which limits the number of keywords to 255.
    constexpr KeywordBuckets() {
        std::size_t next = 0;
        for (std::size_t len = 0; len < range.size(); ++len)
            for (std::size_t c = 0; c < 256; ++c) {
                range[len][c].begin = static_cast<std::uint8_t>(next);
                for (std::size_t k = 0; k < kKeywords.size(); ++k)
                    if (kKeywords[k].name.size() == len && static_cast<unsigned char>(kKeywords[k].name[0]) == c)
                        order[next++] = static_cast<std::uint8_t>(k);
                range[len][c].end = static_cast<std::uint8_t>(next);
            }
    }
};
constexpr KeywordBuckets kKeywordBuckets;

}  // namespace

std::uint16_t find_keyword(std::string_view name) {
    // Also keeps name[0] from being read on an empty name and the length within the rows of
    // `range`.
    if (name.size() < 2 || name.size() > 10) return TK_NAME;
    const auto& r = kKeywordBuckets.range[name.size()][static_cast<unsigned char>(name[0])];
    for (std::size_t i = r.begin; i < r.end; ++i) {
        const KeywordRow& k = kKeywords[kKeywordBuckets.order[i]];
        if (k.name == name) return k.token;
    }
    return TK_NAME;
}

// On entry `pos` is just past the backslash, on return just past the escape. Both flags are
// cleared first, so they describe this escape alone.
std::uint32_t decode_escape(std::string_view text, std::size_t& pos, bool& overflow, bool& undefined) {
    overflow = undefined = false;
    if (pos >= text.size()) return '\\';
    char c = text[pos++];
    switch (c) {
        case '"': case '\'': case '?': case '\\': return static_cast<unsigned char>(c);
        case 'a': return 7;
        case 'b': return 8;
        case 'f': return 12;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        case 'v': return 11;
        case 'x': {
            // Without a hex digit after it, the 'x' stands for itself and nothing more is
            // consumed.
            if (pos >= text.size() || digit_value(text[pos]) >= 16) {
                undefined = true;
                return 'x';
            }
            std::uint32_t v = 0;
            // Takes as many hex digits as follow and keeps the low 16 bits: \x12345 gives 0x2345
            // with `overflow` set.
            while (pos < text.size() && digit_value(text[pos]) < 16) {
                v = v * 16 + static_cast<std::uint32_t>(digit_value(text[pos++]));
                if (v > 0xFFFF) {
                    overflow = true;
                    v &= 0xFFFF;
                }
            }
            return v;
        }
        default:
            break;
    }
    // At most three octal digits belong to the escape: \1234 yields 83 (octal 123) and leaves the
    // '4' as an ordinary character.
    if (c >= '0' && c <= '7') {
        std::uint32_t v = static_cast<std::uint32_t>(c - '0');
        for (int k = 0; k < 2 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++k)
            v = v * 8 + static_cast<std::uint32_t>(text[pos++] - '0');
        return v;
    }
    undefined = true;
    return static_cast<unsigned char>(c);
}

namespace {

// The whole spelling has to fit: digits on at least one side of the point, at least one digit
// after an exponent, and at most one suffix letter. "1.5f" is a TK_FCON, while "1e" or "1.5fx" is
// only a TK_PPNUM.
std::uint16_t float_token(std::string_view s) {
    std::size_t i = 0, n = s.size();
    int before = 0, after = 0;
    while (i < n && is_digit(s[i])) ++i, ++before;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && is_digit(s[i])) ++i, ++after;
    }
    if (before + after == 0) return TK_PPNUM;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        int exp = 0;
        while (i < n && is_digit(s[i])) ++i, ++exp;
        if (exp == 0) return TK_PPNUM;
    }
    std::uint16_t tok = TK_DCON;
    if (i < n && (s[i] == 'f' || s[i] == 'F')) tok = TK_FCON, ++i;
    else if (i < n && (s[i] == 'l' || s[i] == 'L')) tok = TK_LDCON, ++i;
    return i == n ? tok : static_cast<std::uint16_t>(TK_PPNUM);
}

}  // namespace

NumberScan classify_number(std::string_view s) {
    bool hex = s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    // In a hex number 'e' is a digit, so "0x1E" stays an integer and only a '.' sends it to
    // float_token().
    bool fl = s.find('.') != std::string_view::npos ||
              (!hex && s.find_first_of("eE") != std::string_view::npos);
    if (fl) return {float_token(s), 0, false};
    std::uint32_t base = hex ? 16 : (s.size() > 0 && s[0] == '0' ? 8 : 10);
    std::size_t i = hex ? 2 : 0, n = s.size();
    std::uint32_t v = 0;
    bool overflow = false;
    int digits = 0;
    // Stops at the first character that is no digit of this base. For "09" that is the 9, which
    // then counts as leftover text and makes the result TK_PPNUM.
    while (i < n && static_cast<std::uint32_t>(digit_value(s[i])) < base) {
        std::uint32_t d = static_cast<std::uint32_t>(digit_value(s[i++]));
        // Tested before multiplying, since the product itself would wrap unnoticed. For 4294967296
        // the last step has v = 429496729 and d = 6, and the limit is 429496728. The value goes on
        // wrapped, with the flag set.
        if (v > (0xFFFFFFFFu - d) / base) overflow = true;
        v = v * base + d;
        ++digits;
    }
    bool u = false, l = false;
    if (i < n && (s[i] == 'l' || s[i] == 'L')) {
        l = true;
        ++i;
        if (i < n && (s[i] == 'u' || s[i] == 'U')) u = true, ++i;
    } else if (i < n && (s[i] == 'u' || s[i] == 'U')) {
        u = true;
        ++i;
        if (i < n && (s[i] == 'l' || s[i] == 'L')) l = true, ++i;
    }
    if (digits == 0 || i != n) return {TK_PPNUM, v, overflow};
    // The type follows from suffix and value, with a 16-bit int. Without a suffix, 40000 is too
    // big for int and becomes TK_LCON, but the same value written 0x9C40 becomes TK_UCON, as only
    // octal and hex try unsigned int before long.
    std::uint16_t tok;
    if (u && l) tok = TK_ULCON;
    else if (u) tok = v < 0x10000 ? TK_UCON : TK_ULCON;
    else if (l) tok = v < 0x80000000u ? TK_LCON : TK_ULCON;
    else if (v <= 32767) tok = TK_ICON;
    else if (base != 10 && v <= 65535) tok = TK_UCON;
    else tok = v > 0x7FFFFFFFu ? TK_ULCON : TK_LCON;
    return {tok, v, overflow};
}

// Returns false only if there is no file or no byte is left. An empty line still counts as read,
// and a last line without a newline is returned with had_newline_ false.
bool Lexer::read_physical_line(std::string& line) {
    line.clear();
    if (!file_) return false;
    int c;
    bool any = false;
    had_newline_ = false;
    // Bytes gather in a small buffer and join the line a piece at a time.
    char piece[256];
    std::size_t used = 0;
    while ((c = getc_unlocked(file_)) != EOF) {  // one reader, no locking
        any = true;
        if (c == '\n') {
            had_newline_ = true;
            break;
        }
        piece[used++] = static_cast<char>(c);
        if (used == sizeof piece) {
            line.append(piece, used);
            used = 0;
        }
    }
    line.append(piece, used);
    if (!any) return false;
    ++ctx_.pos.line;
    // Goes before the callers' test for a trailing backslash, which a carriage return would
    // otherwise hide.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Done before lines are joined, so a trigraph that stands for a backslash can also continue a
    // line.
    if (ctx_.opt.trigraphs) replace_trigraphs(line);
    return true;
}

void Lexer::too_long() { diag(ctx_, kLimit, 5); }

// The tokens hold offsets into text_, so neither may be cleared without the other.
void Lexer::reset_line() {
    text_.clear();
    tokens_.clear();
    pos_ = 0;
}

void Lexer::load_text(std::string text) {
    reset_line();
    text_ = std::move(text);
}

// With `append`, the earlier text and tokens stay and pos_ moves to the start of the new part.
// Otherwise the new line replaces them.
bool Lexer::read_logical_line(bool append) {
    if (!append) reset_line();
    std::size_t start = text_.size();
    // Text put back earlier is handed out once, before the file is touched and without counting a
    // line.
    if (has_unread_) {
        has_unread_ = false;
        text_ += unread_;
        unread_.clear();
        if (append) pos_ = start;
        return true;
    }
    std::string& line = line_;  // keeps its room from line to line
    if (!read_physical_line(line)) return false;
    for (;;) {
        bool more = !line.empty() && line.back() == '\\';
        if (more) line.pop_back();
        // The extra 1 reserves room for the newline, so text_ never grows beyond kTextBufferSize -
        // 1 characters here.
        if (text_.size() + line.size() + 1 >= kTextBufferSize) {
            // The rest of the line is given up.
            line.resize(text_.size() < kTextBufferSize - 1 ? kTextBufferSize - 1 - text_.size() : 0);
            text_ += line;
            too_long();
            break;
        }
        text_ += line;
        if (!more) {
            if (had_newline_) text_ += '\n';
            break;
        }
        // A backslash on the last line of the file has nothing to join; what was gathered is still
        // returned as a line.
        if (!read_physical_line(line)) break;
    }
    if (append) pos_ = start;
    return true;
}

// Removes the end-of-line token, if it is the last one, so that tokens scanned next follow
// directly on those before it.
void Lexer::continue_after_eol() {
    if (!tokens_.empty() && tokens_.back().number == TK_EOL) tokens_.pop_back();
}

bool Lexer::skip_comment(std::size_t start) {
    // Saved now because reading on moves ctx_.pos.line, and the warning should name the line where
    // the comment was met.
    int first_line = ctx_.pos.line;
    std::size_t search = start + 2;
    for (;;) {
        std::size_t end = text_.find("*/", search);
        if (end != std::string::npos) {
            std::string rest = text_.substr(end + 2);
            if (start + 1 + rest.size() >= kTextBufferSize) {
                too_long();
                text_.resize(start);
                return false;
            }
            text_.resize(start);
            text_ += ' ';
            text_ += rest;
            return true;
        }
        std::string line;
        if (!read_physical_line(line)) {
            diag(ctx_, kWarning, 19, {first_line});
            text_.resize(start);
            return false;
        }
        // Only the end of the comment matters: keep "/*" and the new line.
        text_.resize(start + 2);
        text_ += '\n';
        text_ += line;
        if (had_newline_) text_ += '\n';
        search = start + 2;
    }
}

// Covers strings and character constants, from the quote or the L before it through the closing
// quote. A constant of several characters keeps the value of the last one: 'ab' gives 98. Strings
// store no value; their spelling is found by offset and length.
void Lexer::scan_literal(PpToken& t, char quote, bool wide) {
    std::size_t i = pos_ + (wide ? 2 : 1);
    std::uint32_t value = 0;
    bool quiet = ctx_.opt.kr_mode || ctx_.opt.preprocess_only || quiet_;
    for (;;) {
        char c = at(i);
        // An unterminated literal still becomes a token, which ends before the newline.
        if (i >= text_.size() || c == '\0' || c == kEndOfText || c == '\n') {
            if (!quiet_) diag(ctx_, kError, 20);
            break;
        }
        ++i;
        if (c == quote) break;
        if (c == '\\') {
            // Consuming the escape as a whole keeps an escaped quote from ending the literal.
            bool overflow, undefined;
            std::size_t at_escape = i;
            value = decode_escape(text_, i, overflow, undefined);
            if (quote == '"' && value > 0xFF) overflow = true;
            if (!quiet && undefined) diag(ctx_, kWarning, 17, {text_[at_escape]});
            if (!quiet && overflow) diag(ctx_, kWarning, 18);
            continue;
        }
        value = static_cast<unsigned char>(c);
    }
    t.length = static_cast<std::uint16_t>(i - pos_);
    pos_ = i;
    if (quote == '"') {
        t.number = TK_SCON;
    } else {
        t.number = wide ? TK_WCON : TK_CCON;
        t.value = value;
    }
}

// Takes the longest run that could be a number and only then classifies it. A sign belongs to the
// run right after an 'e', even in hex: "0x1E+2" is one token, and classify_number() makes it a
// TK_PPNUM.
void Lexer::scan_number(PpToken& t) {
    std::size_t i = pos_;
    while (i < text_.size()) {
        char c = text_[i];
        if ((c == 'e' || c == 'E') && i + 1 < text_.size() && (text_[i + 1] == '+' || text_[i + 1] == '-')) {
            i += 2;
            continue;
        }
        if (!is_alnum(c) && c != '.') break;
        ++i;
    }
    NumberScan n = classify_number(std::string_view(text_).substr(pos_, i - pos_));
    if (n.overflow && !ctx_.opt.preprocess_only && !quiet_) diag(ctx_, kWarning, 21);
    t.number = n.token;
    t.value = n.value;
    t.length = static_cast<std::uint16_t>(i - pos_);
    pos_ = i;
}

// Each call appends exactly one token. At the end of the text that is a fresh PpToken with only
// its offset set.
std::size_t Lexer::next_token() {
    PpToken t;
    for (;;) {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
        t = PpToken{};
        t.offset = static_cast<std::uint32_t>(pos_);
        char c = at(pos_);
        if (pos_ >= text_.size() || c == '\0' || c == kEndOfText) break;
        // The last slot is kept for the token that ends the list. Moving pos_ to the end makes
        // later calls on this text stop at once rather than report the limit again.
        if (tokens_.size() + 1 >= kTokenSlots) {
            if (!quiet_) diag(ctx_, kLimit, 5);
            pos_ = text_.size();
            break;
        }
        char n1 = at(pos_ + 1), n2 = at(pos_ + 2);
        // Records an operator and steps over it. The cases below try longer operators first, so
        // "+++" becomes TK_INCR and then TK_PLUS.
        auto op = [&](std::uint16_t number, std::size_t len) {
            t.number = number;
            t.length = static_cast<std::uint16_t>(len);
            pos_ += len;
        };
        switch (c) {
            case '(': case ')': case '[': case ']': case ';': case ',': case '{': case '}':
            case '~': case '?': case ':':
                // The character's own code serves as the token number.
                op(static_cast<std::uint16_t>(c), 1);
                break;
            case '=': n1 == '=' ? op(TK_EQ, 2) : op(TK_ASSIGN, 1); break;
            case '*': n1 == '=' ? op(TK_MULASG, 2) : op(TK_STAR, 1); break;
            case '%': n1 == '=' ? op(TK_MODASG, 2) : op(TK_PERCENT, 1); break;
            case '!': n1 == '=' ? op(TK_NE, 2) : op(TK_NOT, 1); break;
            case '^': n1 == '=' ? op(TK_XORASG, 2) : op(TK_XOR, 1); break;
            case '+': n1 == '=' ? op(TK_PLUSASG, 2) : n1 == '+' ? op(TK_INCR, 2) : op(TK_PLUS, 1); break;
            case '&': n1 == '=' ? op(TK_ANDASG, 2) : n1 == '&' ? op(TK_ANDAND, 2) : op(TK_AND, 1); break;
            case '|': n1 == '=' ? op(TK_ORASG, 2) : n1 == '|' ? op(TK_OROR, 2) : op(TK_OR, 1); break;
            case '<':
                if (n1 == '=') op(TK_LE, 2);
                else if (n1 == '<') n2 == '=' ? op(TK_SHLASG, 3) : op(TK_SHL, 2);
                else op(TK_LT, 1);
                break;
            case '>':
                if (n1 == '=') op(TK_GE, 2);
                else if (n1 == '>') n2 == '=' ? op(TK_SHRASG, 3) : op(TK_SHR, 2);
                else op(TK_GT, 1);
                break;
            case '-':
                if (n1 == '>') op(TK_ARROW, 2);
                else if (n1 == '=') op(TK_MINUSASG, 2);
                else if (n1 == '-') op(TK_DECR, 2);
                else op(TK_MINUS, 1);
                break;
            case '/':
                if (n1 == '*') {
                    skip_comment(pos_);
                    // pos_ stays where it is, since the text from there on has been rewritten: it
                    // now starts with the space or ends.
                    continue;
                }
                if (n1 == '/') {
                    // This drops the newline as well, so the next round finds the end of the text.
                    text_.resize(pos_);  // the rest of the line is a comment
                    continue;
                }
                n1 == '=' ? op(TK_DIVASG, 2) : op(TK_SLASH, 1);
                break;
            case '.':
                // Two dots alone are no operator; they come out as two TK_DOT tokens.
                if (n1 == '.' && n2 == '.') op(TK_ELLIPSIS, 3);
                else if (is_digit(n1)) scan_number(t);
                else op(TK_DOT, 1);
                break;
            case '#': n1 == '#' ? op(TK_PASTE, 2) : op(TK_HASH, 1); break;
            case '"': case '\'': scan_literal(t, c, false); break;
            default:
                if (is_digit(c)) {
                    scan_number(t);
                } else if (c == 'L' && (n1 == '"' || n1 == '\'')) {
                    scan_literal(t, n1, true);
                } else if (is_ident_start(c)) {
                    // The identifier hash is made on the way (as identifier_hash).
                    std::size_t i = pos_;
                    std::uint32_t h = 0;
                    while (i < text_.size() && is_ident(text_[i])) {
                        if (i - pos_ < 500) h = static_cast<unsigned char>(text_[i]) + 4 * h;
                        ++i;
                    }
                    t.number = TK_NAME;
                    // The stored length is capped to fit its 16 bits, but pos_ still moves past
                    // the entire name.
                    t.length = static_cast<std::uint16_t>(std::min<std::size_t>(i - pos_, 0xFFFF));
                    t.value = h % kHashModulus;
                    pos_ = i;
                } else if (c > ' ' && c < 0x7F) {
                    // Other printable characters, such as '@' or a stray backslash, pass through
                    // as tokens of their own code.
                    op(static_cast<std::uint16_t>(static_cast<unsigned char>(c)), 1);
                } else {
                    // Control characters and bytes above 0x7E are reported and skipped without
                    // making a token.
                    if (!quiet_) diag(ctx_, kWarning, 16, {static_cast<int>(static_cast<unsigned char>(c))});
                    ++pos_;
                    continue;
                }
                break;
        }
        break;
    }
    tokens_.push_back(t);
    return tokens_.size() - 1;
}

}  // namespace kv::parse
