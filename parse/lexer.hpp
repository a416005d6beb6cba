// The lexer: logical lines and preprocessing tokens.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "parse/token_table.hpp"

namespace kv::parse {

struct ParserContext;

struct PpToken {
    std::uint16_t number = TK_EOL;
    std::uint16_t length = 0;
    std::uint32_t offset = 0;  // into the text the token belongs to
    std::uint32_t value = 0;   // constant value or identifier hash
};

inline constexpr std::size_t kTextBufferSize = 16384;
inline constexpr std::size_t kTokenSlots = 1024;
inline constexpr int kHashModulus = 2011;

// The identifier hash: h = c + 4h over the first 500 characters.
std::uint32_t identifier_hash(std::string_view name);

// The keyword token of an identifier of 2 to 10 characters, or TK_NAME.
std::uint16_t find_keyword(std::string_view name);

// The value of one escape sequence starting at text[pos] (just behind the
// backslash); pos moves behind it. `overflow` is set when the value did not
// fit 16 bits, `undefined` for an unknown escape.
std::uint32_t decode_escape(std::string_view text, std::size_t& pos, bool& overflow, bool& undefined);

// Token number and value of a number's text (warning 21 is the caller's).
struct NumberScan {
    std::uint16_t token;
    std::uint32_t value;
    bool overflow;
};
NumberScan classify_number(std::string_view text);

class Lexer {
public:
    explicit Lexer(ParserContext& ctx) : ctx_(ctx) {}

    void set_input(std::FILE* file) {
        file_ = file;
        has_unread_ = false;
    }
    // Skipped lines: tokens without diagnostics (comments still count).
    void set_quiet(bool quiet) { quiet_ = quiet; }

    // Reads one logical line, replacing the current line (append false) or
    // behind it (append true, for the arguments of a macro invocation).
    // False at the end of the file.
    bool read_logical_line(bool append);
    // Gives a logical line back: the next read_logical_line returns it
    // again without counting it a second time.
    void unread_line(std::string line) { unread_ = std::move(line); has_unread_ = true; }
    std::FILE* input() const { return file_; }

    // Scans the next token of the text into the token array and returns
    // its slot.
    std::size_t next_token();

    // Starts the scan of a new line.
    void reset_line();
    // Drops text appended behind `size` (a directive line met while a
    // macro invocation collects its arguments).
    void truncate(std::size_t size) {
        text_.resize(size);
        pos_ = size;
    }
    // Scans a text of its own instead of the file (macro values and bodies).
    void load_text(std::string text);

    const std::string& text() const { return text_; }
    std::vector<PpToken>& tokens() { return tokens_; }
    std::size_t scan_position() const { return pos_; }
    // Drops the end-of-line token in the last slot before the scan goes on
    // into an appended line.
    void continue_after_eol();

    std::string_view spelling(const PpToken& t) const { return std::string_view(text_).substr(t.offset, t.length); }

private:
    // One physical line (without its newline) into `line`; false at end.
    bool read_physical_line(std::string& line);
    void scan_literal(PpToken& t, char quote, bool wide);
    void scan_number(PpToken& t);
    bool skip_comment(std::size_t start);
    void too_long();
    char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

    ParserContext& ctx_;
    std::FILE* file_ = nullptr;
    std::string text_;
    std::vector<PpToken> tokens_;
    std::size_t pos_ = 0;
    bool had_newline_ = false;
    bool quiet_ = false;
    std::string unread_;
    bool has_unread_ = false;
    std::string line_;  // the physical line being read
};

}  // namespace kv::parse
