// The line scanner: a character cursor over the current line and the token
// reader on top of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asm/wide.hpp"

namespace kvasm {

struct AsmContext;

enum class Tok {
    Relational, Additive, Multiplicative, Bitwise, Shift, Complement,
    Location,  // "$" alone
    Number, String, Name, Float, Builtin,
    LBracket, RBracket, LParen, RParen, Comma, Parallel, Hash, At,
    End, Invalid,
};

// Operator codes of operator tokens.
enum Op : int {
    OpLt = 1, OpGt = 2, OpLe = 3, OpGe = 4, OpEq = 5, OpNe = 6, OpAdd = 7, OpSub = 8,
    OpMul = 9, OpDiv = 10, OpMod = 11, OpAnd = 12, OpOr = 13, OpXor = 14, OpShl = 15,
    OpShr = 16, OpNot = 17,
};

inline constexpr std::size_t kMaxNameLength = 1024;

struct Token {
    Tok kind = Tok::End;
    std::string text;  // names; floating constants' text
    Wide value{};      // numbers and character constants
    std::string str;   // quoted strings
    int op = 0;
    bool column1 = false;   // began in the line's first column
    bool local_label = false;
    bool character = false;  // a character constant
    int builtin_class = 0;
};

class Scanner {
public:
    // Starts a new line (without its line feed).
    void start_line(const std::string& line);
    const std::string& line() const { return line_; }

    // Reads the next token into `tok`.
    void next(AsmContext& ctx);
    // Reads the characters up to the closing quote (the opening one is current).
    std::string read_string(AsmContext& ctx, char quote);
    // True when the cursor is at the end of the operand field.
    bool at_end() const { return tok.kind == Tok::End; }
    // The character right after the current token, without moving.
    char peek_char() const;
    // Skips the next raw character.
    void skip_char();
    // Current token.
    Token tok;
    // Substitution and macro hooks: while false, names are never expanded.
    bool substitution = false;

    // Cursor helpers.
    int column() const { return pos_; }
    // Moves the cursor (for directives that read raw text); the current
    // token becomes the end of the field when `pos` is past the line.
    void set_column(int pos) { pos_ = pos < 0 ? 0 : pos; }

private:
    char cur() const { return pos_ < static_cast<int>(line_.size()) ? line_[pos_] : '\0'; }
    bool at_eol() const;
    void read_name(AsmContext& ctx);
    void read_number(AsmContext& ctx);
    void read_char_const(AsmContext& ctx);

    // Substitution texts being read: where each ends in the line, and the
    // symbol it came from (innermost last).
    std::vector<std::pair<int, std::string>> expanding_;
    bool substitute(AsmContext& ctx, int start, const std::string& name);

    std::string line_;
    int pos_ = 0;
    bool first_ = true;
};

// The value of a command-line constant ("-d" values): false for a bad one.
bool command_line_constant(const std::string& text, std::int64_t& value, char& bad);

}  // namespace kvasm
