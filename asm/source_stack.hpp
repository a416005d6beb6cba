// The input stack: the main source, copied and included files, and macro
// expansions read back from the macro library; file search and the
// operation field of a line read without acting on it.
#pragma once

#include <string>
#include <vector>

namespace kvasm {

struct AsmContext;
class SourceReader;

// Start of a pass: the main source is the only input, at its start.
void begin_input(AsmContext& ctx, SourceReader* main);
// The next line of the current input; the end of a copied file returns to
// the file that copied it. False at the end of the main source.
bool read_input_line(AsmContext& ctx, std::string& line, bool& truncated);
// Ends every open input but the main source (.end in an included file).
void close_inputs(AsmContext& ctx);

// Searches `name` as written, then in each include directory; the bytes and
// the directory it was found in on success.
bool open_source_file(const AsmContext& ctx, const std::string& name, std::vector<char>& bytes,
                      std::string& dir);

// The label and the upper-cased operation name of a line, read without
// substitution ("" when there is none).
std::string operation_of(const std::string& line, std::string* label = nullptr);

// A file name operand: a quoted string, or the characters up to a blank;
// a substitution symbol's name stands for its text.
bool read_file_name(AsmContext& ctx, std::string& name);

// Directive handlers.
void h_copy(AsmContext& ctx, int code);

}  // namespace kvasm
