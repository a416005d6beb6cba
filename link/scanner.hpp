// The command-language scanner: lines, comments, numbers, names, keywords
// and operators of one command file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::link {

struct LinkContext;

// A token's value: the number of LONGINT (an operator's own token number),
// the text of NAME, the line where it started.
struct TokenValue {
    std::int32_t num = 0;
    std::string text;
    int line = 0;
    struct CmdExpr* expr = nullptr;  // set by the grammar's actions
    bool flag = false;               // set by the grammar's actions
};

// Number syntax: "0x" hexadecimal, a leading 0 before an octal digit octal,
// H/Q suffixes, otherwise decimal; the value wraps at 32 bits. Returns the
// value and the count of characters used; nothing unless the text starts
// with a digit.
struct ScannedNumber {
    std::uint32_t value;
    std::size_t used;
};
std::optional<ScannedNumber> scan_number_text(std::string_view text);

bool is_name_char(char c);

class Scanner {
public:
    // `text` is the whole file; `ctx` receives the messages and its
    // message line follows the scanner.
    Scanner(LinkContext& ctx, std::string_view text);

    // The next token, 0 at the end of the file.
    int next(TokenValue& value);

    int line() const { return line_; }
    // The current line up to the current position.
    std::string_view line_so_far() const;

    int state = 0;  // 1 inside a MEMORY block

private:
    bool next_line();
    int next_once(TokenValue& v);

    LinkContext& ctx_;
    std::string_view text_;
    std::size_t text_pos_ = 0;
    std::string_view cur_;
    std::size_t pos_ = 0;
    int line_ = 0;
    bool in_comment_ = false;
    bool eof_ = false;
};

}  // namespace kv::link
