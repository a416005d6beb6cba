// The compiler shell's tokens (command line, one command file at a time,
// the C_OPTION variable) and the option parser that fills the settings.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/kvshell/settings.hpp"

namespace kv::shell {

// Words of a command file: white space separates them; a word starting with
// '#' or ';' drops the rest of its line; a word starting with "/*" drops
// everything up to the next "*/" behind it (to the end when there is none).
class CommandFileWords {
public:
    explicit CommandFileWords(std::string text) : text_(std::move(text)) {}
    std::optional<std::string> next();

private:
    std::string text_;
    std::size_t pos_ = 0;
};

// Words from a command file and from C_OPTION are expanded as the words of
// the command line are: a file name holding '*' or '?' stands for the names
// it matches.
class TokenSource {
public:
    // `args` holds the program name first. `c_option` yields the value of the
    // C_OPTION variable; it is asked once, when the command line runs out.
    TokenSource(const std::vector<std::string>& args,
                std::function<std::optional<std::string>()> c_option);

    // The next token to read as an option: at the end of the command line
    // this goes on with C_OPTION.
    std::optional<std::string> next_option() { return next(false); }
    // The next token to take as a value: the request that first finds the
    // command line exhausted gets nothing.
    std::optional<std::string> next_value() { return next(true); }

    bool command_file_open() const { return file_.has_value(); }
    void open_command_file(std::string text) { file_.emplace(std::move(text)); }

private:
    std::optional<std::string> next(bool value);

    const std::vector<std::string>& args_;
    // Names a command-file word expanded to, not yet handed out.
    std::vector<std::string> expanded_;
    std::size_t expanded_pos_ = 0;
    std::size_t pos_ = 1;
    bool command_line_done_ = false;
    std::function<std::optional<std::string>()> c_option_source_;
    std::vector<std::string> c_option_;
    std::size_t c_option_pos_ = 0;
    std::optional<CommandFileWords> file_;
};

// Reads every token into `settings`; option messages are appended to `out`.
// `read_file` gives a command file's text, or nothing when it cannot be read.
void parse_shell_options(TokenSource& tokens, Settings& settings, std::string& out,
                         const std::function<std::optional<std::string>(const std::string&)>& read_file);

// The kind of an input met with the assembly extension `asm_ext` in force.
int classify_input(std::string_view path, std::string_view asm_ext);

// Settles what depends on the whole command line (interlisting, the
// optimizer's level, whether a link runs).
void finish_settings(Settings& settings, std::string& out);

}  // namespace kv::shell
