// The linker's command line, options, prompts and library directories.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::link {

struct LinkContext;

// Where an option's separate value comes from: the next argument of the
// command line, or the next token of a command file.
class OptionSource {
public:
    virtual ~OptionSource() = default;
    virtual bool from_command_file() const = 0;
    // The next argument, or the next token when it is a NAME.
    virtual std::optional<std::string> next_string() = 0;
    // The next argument when it begins with a digit (converted), or the next
    // token when it is a LONGINT; `bad` is set when something else was there.
    virtual std::optional<std::uint32_t> next_number(bool& bad) = 0;
};

// Handles one option; `text` is the argument without its leading '-'.
void parse_option(LinkContext& ctx, std::string_view text, OptionSource& src);

// The environment directories from C_DIR, else A_DIR.
void init_library_dirs(LinkContext& ctx);

// Pass 1: walks the arguments (args[0] is the program name), prompting for
// them when there are none.
void parse_command_line(LinkContext& ctx, std::vector<std::string> args);

// The prompted answers turned into an argument vector (program name first).
std::vector<std::string> prompt_for_arguments(LinkContext& ctx, const std::string& program);

// Case-insensitive comparison of at most n characters; 0 when equal.
int compare_nocase(std::string_view a, std::string_view b, std::size_t n);

}  // namespace kv::link
