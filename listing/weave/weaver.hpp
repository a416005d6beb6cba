// The interlister's core: follows the debug directives of a generated
// assembly file and puts the C source lines in front of their code.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::weave {

struct Options {
    bool drop_useless = false;  // -b
    bool quiet = false;         // -q
    bool remove_debug = false;  // -r
};

// Thrown for a fatal condition; `text` is printed as it is.
struct WeaveError {
    std::string text;
};

// The test of -b: a line without anything but braces, blanks and comments.
// The comment state lasts from one line to the next.
class UselessLineTest {
public:
    bool useless(std::string_view line);
    bool in_comment() const { return in_comment_; }

private:
    bool in_comment_ = false;
};

// Splits a whole input into lines, each with its newline (the last may
// have none).
std::vector<std::string> split_lines(std::string_view text);

// The source name of a ".file" line.
std::string file_directive_name(std::string_view line);

class Weaver {
public:
    // `open_source` opens a C source for reading (nullptr when it cannot);
    // `write` takes each output text; status lines go to `status`.
    Weaver(const Options& options, std::vector<std::string> lines,
           std::function<std::FILE*(const std::string&)> open_source,
           std::function<void(std::string_view)> write, std::FILE* status);
    ~Weaver();
    Weaver(const Weaver&) = delete;
    Weaver& operator=(const Weaver&) = delete;

    void run();

private:
    struct Source {
        std::string name;
        std::FILE* stream = nullptr;
        long next = 0;
    };

    void switch_source(const std::string& name);
    void function(long base);
    // One piece of a C line (at most 192 characters); false at the end.
    bool read_piece(std::string& piece, bool& line_done);
    void write_line(std::string line);

    Options options_;
    std::vector<std::string> lines_;
    // For each line, the first ".line" or ".endfunc" line at or after it, so
    // that a look-ahead skips plain lines at once.
    std::vector<std::size_t> next_directive_;
    std::size_t pos_ = 0;
    std::function<std::FILE*(const std::string&)> open_source_;
    std::function<void(std::string_view)> write_;
    std::FILE* status_;
    Source current_;
    std::vector<Source> stack_;
    std::string symbol_;
    UselessLineTest useless_;
};

}  // namespace kv::weave
