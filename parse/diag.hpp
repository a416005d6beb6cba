// The parser's diagnostic reporter.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

namespace kv::parse {

struct ParserContext;

// Severities as callers pass them.
enum Severity : int {
    kMinorWarning = -1,
    kWarning = 0,
    kError = 1,   // -e turns it into a warning
    kFatal = 2,
    kLimit = 3,   // a limit or an unusable input
};

char severity_letter(int severity);

// One argument of a message's format.
struct DiagArg {
    std::variant<long, std::string> v;
    DiagArg(int x) : v(static_cast<long>(x)) {}
    DiagArg(long x) : v(x) {}
    DiagArg(unsigned x) : v(static_cast<long>(x)) {}
    DiagArg(char x) : v(static_cast<long>(static_cast<unsigned char>(x))) {}
    DiagArg(const char* s) : v(std::string(s ? s : "")) {}
    DiagArg(std::string s) : v(std::move(s)) {}
};

// A message's text with its arguments; a placeholder without a fitting
// argument prints nothing.
std::string format_message(const std::string& format, std::initializer_list<DiagArg> args);

// Where an earlier declaration was: its line, the include file it was in
// (empty when none) and its source file.
struct EarlierDecl {
    int line = 0;
    std::string include_file;
    std::string source_file;
};

// Reports message `number`.
void diag(ParserContext& ctx, int severity, int number, std::initializer_list<DiagArg> args = {});

// Reports message `number` and then the note naming the earlier declaration
// (the marker message 83).
void diag_earlier(ParserContext& ctx, int severity, const EarlierDecl& where, int number,
                  std::initializer_list<DiagArg> args = {});

// The grammar's error hook. "syntax error" reports message 1 with the
// current token (at most 50 characters); any other text is a parser limit:
// message 3, then the run ends.
void yyerror(ParserContext& ctx, const std::string& text, const std::string& token);

// Counts an error that has no message line of its own.
void count_error(ParserContext& ctx);

}  // namespace kv::parse
