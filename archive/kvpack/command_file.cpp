/*
 * Cuts the text of a command file into tokens in one pass, collecting characters in a pending
 * token that only white space or the end of the text completes. Comment marks inside a quoted
 * string are plain text, because the quote branch consumes the string whole. show_quote_start
 * prepares the text of an unclosed quote for display.
 */
#include "archive/kvpack/command_file.hpp"

namespace kv::pack {

namespace {

constexpr std::size_t kQuoteShown = 30;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

CommandFileTokens tokenize_command_file(std::string_view text) {
    CommandFileTokens out;
    std::string token;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto next_is = [&](std::size_t at, char c) { return at + 1 < n && text[at + 1] == c; };
    while (i < n) {
        char c = text[i];
        if (c == '/' && next_is(i, '*')) {
            std::size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) {
                out.status = CommandFileTokens::Status::UnterminatedComment;
                return out;
            }
            i = end + 2;
        } else if (c == ';' || (c == '#' && token.find('-') == std::string::npos)) {
            std::size_t end = text.find('\n', i);
            // The newline goes with the comment and does not end the token: "ab;x" followed by a
            // line "cd" gives "abcd".
            i = end == std::string_view::npos ? n : end + 1;
        } else if (c == '"') {
            std::size_t j = i + 1;
            while (j < n && text[j] != '"') {
                if (text[j] == '\\' && next_is(j, '"')) {
                    token += "\\\"";
                    j += 2;
                } else {
                    token += text[j++];
                }
            }
            if (j >= n) {
                out.status = CommandFileTokens::Status::UnterminatedQuote;
                out.quote_start = std::string(text.substr(i, kQuoteShown));
                return out;
            }
            i = j + 1;
        } else if (c == '\\' && next_is(i, '"')) {
            token += '"';
            i += 2;
        } else if (is_space(c)) {
            // Empty tokens are never stored, so "" alone yields nothing and callers may take
            // front() of any token.
            if (!token.empty()) out.tokens.push_back(std::move(token));
            token.clear();
            ++i;
        } else {
            token += c;
            ++i;
        }
    }
    if (!token.empty()) out.tokens.push_back(std::move(token));
    return out;
}

std::string show_quote_start(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

}  // namespace kv::pack
