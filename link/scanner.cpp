#include "link/scanner.hpp"

#include <algorithm>
#include <cctype>

#include "link/context.hpp"
#include "link/keywords.hpp"
#include "link/report.hpp"

namespace kv::link {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
int digit_value(char c) {
    if (is_digit(c)) return c - '0';
    return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

std::uint32_t accumulate(std::string_view digits, unsigned radix) {
    std::uint32_t v = 0;
    for (char c : digits) v = v * radix + static_cast<std::uint32_t>(digit_value(c));
    return v;
}

const Keyword* find_keyword(std::string_view name) {
    auto it = std::lower_bound(std::begin(kKeywords), std::end(kKeywords), name,
                               [](const Keyword& k, std::string_view n) { return k.name < n; });
    if (it != std::end(kKeywords) && it->name == name) return &*it;
    return nullptr;
}

}  // namespace

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' ||
           c == '$' || c == '[' || c == ']' || c == ':' || c == '\\';
}

std::optional<ScannedNumber> scan_number_text(std::string_view s) {
    if (s.empty() || !is_digit(s[0])) return std::nullopt;
    std::size_t start = 0;
    enum { Dec, Oct, Hex } kind = Dec;
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && is_hex(s[2])) {
        kind = Hex;
        start = 2;
    } else if (s.size() > 1 && s[0] == '0' && is_octal(s[1])) {
        kind = Oct;
        start = 1;
    }
    std::size_t end = start;
    while (end < s.size() && is_hex(s[end])) ++end;
    std::string_view run = s.substr(start, end - start);
    if (kind == Hex) return ScannedNumber{accumulate(run, 16), end};
    if (end < s.size() && (s[end] == 'H' || s[end] == 'h'))
        return ScannedNumber{accumulate(run, 16), end + 1};
    if (end < s.size() && (s[end] == 'Q' || s[end] == 'q') &&
        std::all_of(run.begin(), run.end(), is_octal))
        return ScannedNumber{accumulate(run, 8), end + 1};
    std::size_t n = 0;
    if (kind == Oct) {
        while (n < run.size() && is_octal(run[n])) ++n;
        return ScannedNumber{accumulate(run.substr(0, n), 8), start + n};
    }
    while (n < run.size() && is_digit(run[n])) ++n;
    return ScannedNumber{accumulate(run.substr(0, n), 10), start + n};
}

Scanner::Scanner(LinkContext& ctx, std::string_view text) : ctx_(ctx), text_(text) {}

bool Scanner::next_line() {
    if (text_pos_ >= text_.size()) {
        eof_ = true;
        cur_ = {};
        pos_ = 0;
        return false;
    }
    std::size_t nl = text_.find('\n', text_pos_);
    std::size_t end = nl == std::string_view::npos ? text_.size() : nl;
    cur_ = text_.substr(text_pos_, end - text_pos_);
    // A NUL ends the line as a line end does.
    std::size_t nul = cur_.find('\0');
    if (nul != std::string_view::npos) cur_ = cur_.substr(0, nul);
    if (!cur_.empty() && cur_.back() == '\r') cur_.remove_suffix(1);
    text_pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
    pos_ = 0;
    ++line_;
    ctx_.messages.line = line_;
    return true;
}

std::string_view Scanner::line_so_far() const { return cur_.substr(0, std::min(pos_, cur_.size())); }

int Scanner::next(TokenValue& v) {
    for (;;) {
        int tok = next_once(v);
        if (tok >= 0) return tok;
    }
}

int Scanner::next_once(TokenValue& v) {
    for (;;) {
        if (eof_) return T_END;
        if (pos_ >= cur_.size()) {
            if (!next_line()) return T_END;
            continue;
        }
        if (in_comment_) {
            std::size_t close = cur_.find("*/", pos_);
            if (close == std::string_view::npos) {
                pos_ = cur_.size();
                continue;
            }
            pos_ = close + 2;
            in_comment_ = false;
            continue;
        }
        char c = cur_[pos_];
        if (c == ' ' || c == '\t' || c == '\f') {
            ++pos_;
            continue;
        }
        if (c == '/' && pos_ + 1 < cur_.size() && cur_[pos_ + 1] == '*') {
            pos_ += 2;
            in_comment_ = true;
            continue;
        }
        break;
    }
    char c = cur_[pos_];
    char after = pos_ + 1 < cur_.size() ? cur_[pos_ + 1] : '\0';
    v = TokenValue{};
    v.line = line_;
    if (is_digit(c)) {
        auto n = scan_number_text(cur_.substr(pos_));
        pos_ += n->used;
        v.num = static_cast<std::int32_t>(n->value);
        return T_LONGINT;
    }
    if (c == '"') {
        std::size_t close = cur_.find('"', pos_ + 1);
        std::size_t end = close == std::string_view::npos ? cur_.size() : close;
        v.text = std::string(cur_.substr(pos_ + 1, end - pos_ - 1));
        pos_ = close == std::string_view::npos ? cur_.size() : close + 1;
        return T_NAME;
    }
    bool starts_name = is_name_char(c) && ((c != '.' && c != '/' && c != ':') || is_name_char(after));
    if (starts_name) {
        std::size_t end = pos_;
        while (end < cur_.size() && is_name_char(cur_[end])) {
            char ch = cur_[end];
            bool next_is_name = end + 1 < cur_.size() && is_name_char(cur_[end + 1]);
            if ((ch == ':' || ch == '/') && !next_is_name) break;
            ++end;
        }
        v.text = std::string(cur_.substr(pos_, end - pos_));
        pos_ = end;
        if (const Keyword* k = find_keyword(v.text); k && (!k->memory_only || state == 1)) {
            v.num = k->token;
            return k->token;
        }
        return T_NAME;
    }
    const Operator* best = nullptr;
    for (const Operator& op : kOperators) {
        if (cur_.substr(pos_).starts_with(op.text) && (!best || op.text.size() > best->text.size()))
            best = &op;
    }
    if (best) {
        pos_ += best->text.size();
        v.num = best->token;
        return best->token;
    }
    ++pos_;
    report(ctx_, kError, msg::kIllegalChar, static_cast<unsigned>(static_cast<unsigned char>(c)));
    return -1;
}

}  // namespace kv::link
