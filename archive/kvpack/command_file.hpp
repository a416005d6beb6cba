// The tokenizer of the archiver's "@" command files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::pack {

struct CommandFileTokens {
    enum class Status { Ok, UnterminatedComment, UnterminatedQuote };
    Status status = Status::Ok;
    std::vector<std::string> tokens;
    std::string quote_start;  // from the unclosed quote on, at most 30 characters
};

// White space separates tokens. "/*" to "*/" is a comment; ';' comments to
// the end of the line, and so does '#' unless the token holds a '-' before
// it. A comment does not end the token being read. A double-quoted string
// belongs to the token without its quotes; inside it \" does not close it
// and stays as two characters. Outside strings \" is a '"'.
CommandFileTokens tokenize_command_file(std::string_view text);

// The start of an unclosed quote as shown in the message: newlines as "\n"
// and tabs as "\t".
std::string show_quote_start(std::string_view text);

}  // namespace kv::pack
