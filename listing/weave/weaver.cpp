/*
 * Copies a generated assembly file to its output line by line and puts the C lines, marked
 * ";>>>>", in front of the code they belong to. run() walks the assembly and hands over to
 * function() at each ".func" line, which reads the C source up to the line that the next directive
 * names and then writes the assembly up to that directive. Both move the same position pos_, so
 * each assembly line is handled once. The current source keeps its open stream and its next line
 * number, and nested sources wait on a stack until a ".file" line returns to them.
 */
#include "listing/weave/weaver.hpp"

#include <cctype>
#include <cstdlib>

namespace kv::weave {
namespace {

// A C line longer than this is written as several marked lines: 400 characters and a newline come
// out as pieces of 192, 192 and 17.
constexpr std::size_t kPieceSize = 192;
constexpr std::size_t kStackDepth = 100;

bool starts(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

// Line numbers are held far inside the range of long, so that sums of two
// never overflow whatever the input says.
constexpr long kLineLimit = 1L << 40;

// Reads a decimal number from a position in the line. A position past the end or a text without
// digits gives 0, and strtol stops at the newline. The copy is needed because a string_view has no
// terminating null.
long number_at(std::string_view line, std::size_t at) {
    if (at >= line.size()) return 0;
    const std::string text(line.substr(at));
    const long n = std::strtol(text.c_str(), nullptr, 10);
    return n > kLineLimit ? kLineLimit : n < -kLineLimit ? -kLineLimit : n;
}

// The debug directives that -r takes out.
constexpr std::string_view kDebugForms[] = {
    "\t.file\t", "\t.stag\t", "\t.utag\t", "\t.etag\t", "\t.eos", "\t.member\t", "\t.sym\t", "\t.block",
    "\t.endblock", "\t.func\t", "\t.func\n", "\t.line\t", "\t.endfunc\t", "\t.endfunc\n",
};

}  // namespace

bool UselessLineTest::useless(std::string_view line) {
    if (!line.empty() && line[0] == '\n') return true;
    for (std::size_t i = 0; i < line.size() && line[i] != '\n'; ++i) {
        const char c = line[i];
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (in_comment_) {
            if (c == '*' && next == '/') {
                in_comment_ = false;
                ++i;
            }
            continue;
        }
        if (c == '{' || c == '}' || std::isspace(static_cast<unsigned char>(c))) continue;
        if (c == '/' && next == '*') {
            in_comment_ = true;
            ++i;
            continue;
        }
        in_comment_ = false;
        return false;
    }
    return true;
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        lines.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The name starts at 8, behind the 7 characters of the directive and its opening quote: in
// \t.file\t"a.c" the last quote is at 11, which leaves a.c. If the last quote lies before 8 it is
// the opening one, and the rest of the line is the name.
std::string file_directive_name(std::string_view line) {
    std::string_view body = line;
    if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    if (body.size() <= 8) return "";
    const std::size_t quote = body.rfind('"');
    if (quote == std::string_view::npos || quote < 8) return std::string(body.substr(8));
    return std::string(body.substr(8, quote - 8));
}

Weaver::Weaver(const Options& options, std::vector<std::string> lines,
               std::function<std::FILE*(const std::string&)> open_source,
               std::function<void(std::string_view)> write, std::FILE* status)
    : options_(options),
      lines_(std::move(lines)),
      open_source_(std::move(open_source)),
      write_(std::move(write)),
      status_(status) {
    next_directive_.resize(lines_.size() + 1);
    next_directive_[lines_.size()] = lines_.size();
    for (std::size_t i = lines_.size(); i-- > 0;) {
        const bool directive = starts(lines_[i], "\t.line\t") || starts(lines_[i], "\t.endfunc\t");
        next_directive_[i] = directive ? i : next_directive_[i + 1];
    }
}

Weaver::~Weaver() {
    if (current_.stream) std::fclose(current_.stream);
    for (Source& s : stack_) {
        if (s.stream) std::fclose(s.stream);
    }
}

void Weaver::run() {
    while (pos_ < lines_.size()) {
        const std::string line = lines_[pos_++];
        if (starts(line, "\t.func\t")) {
            // The number behind ".func" is the C line that the function's ".line" numbers count
            // from. function() returns with pos_ behind the lines it wrote, and the loop goes on
            // from there.
            const long base = number_at(line, 7);
            write_line(line);
            function(base);
        } else if (starts(line, "\t.file\t")) {
            switch_source(file_directive_name(line));
            write_line(line);
        } else {
            write_line(line);
        }
    }
}

void Weaver::switch_source(const std::string& name) {
    if (name == current_.name) return;
    // Returning to the source below closes the included file and resumes the old one at its stream
    // and line. The bottom entry is the empty source from before the first ".file", which the size
    // test keeps from being resumed.
    if (stack_.size() > 1 && stack_.back().name == name) {
        if (current_.stream) std::fclose(current_.stream);
        current_ = stack_.back();
        stack_.pop_back();
        return;
    }
    if (stack_.size() >= kStackDepth) {
        throw WeaveError{"\n>> Too many nested source files : " + name + ", Aborting\n"};
    }
    stack_.push_back(current_);
    // The stream is opened by function() when first needed, so a source without functions is not
    // opened. Replacing current_ right after the push leaves the stream with one owner, as the
    // destructor requires.
    current_ = Source{name, nullptr, 0};
}

bool Weaver::read_piece(std::string& piece, bool& line_done) {
    piece.clear();
    std::FILE* f = current_.stream;
    int c = 0;
    // The size is tested before getc, so a full piece does not swallow the character that follows
    // it.
    while (piece.size() < kPieceSize && (c = std::getc(f)) != EOF) {
        piece += static_cast<char>(c);
        if (c == '\n') break;
    }
    if (std::ferror(f)) throw WeaveError{"\n>> Error while reading file\n"};
    if (piece.empty()) return false;
    if (piece.back() == '\n') {
        // Sources are read as text: a carriage return before the newline goes.
        if (piece.size() >= 2 && piece[piece.size() - 2] == '\r') piece.erase(piece.size() - 2, 1);
        line_done = true;
        return true;
    }
    // A piece without a newline ends its line only at the end of the file.
    c = std::getc(f);
    if (std::ferror(f)) throw WeaveError{"\n>> Error while reading file\n"};
    if (c != EOF) std::ungetc(c, f);
    line_done = c == EOF;
    return true;
}

void Weaver::function(long base) {
    if (current_.stream == nullptr) {
        current_.stream = open_source_(current_.name);
        if (current_.stream == nullptr) {
            throw WeaveError{"\n>> Cannot open C file : " + current_.name + ", Aborting\n"};
        }
        current_.next = 1;
    }
    std::string piece;
    bool line_done = false;
    // Passes over the C lines in front of the function without writing them. next is the number of
    // the line to be read next and moves only when a line is complete, not with each piece.
    while (current_.next < base) {
        if (!read_piece(piece, line_done)) break;
        if (line_done) ++current_.next;
    }
    bool c_at_end = false;
    for (;;) {
        // Look ahead for the next statement or the function's end.
        std::size_t k = pos_;
        long target = 0;
        bool found = false, last = false;
        while (!found && (k = next_directive_[k]) < lines_.size()) {
            const std::string& l = lines_[k++];
            if (starts(l, "\t.line\t")) {
                target = base + number_at(l, 7) - 1;
                found = target >= current_.next;
            } else if (starts(l, "\t.endfunc\t")) {
                target = number_at(l, 10);
                found = last = true;
            }
        }
        // Without a further directive pos_ is left where it is, and run() writes the remaining
        // assembly.
        if (!found) return;
        while (current_.next < target && !c_at_end) {
            if (!read_piece(piece, line_done)) {
                // Once the C source has run out the assembly is still written to its end, just
                // without source lines.
                c_at_end = true;
                break;
            }
            if (!(options_.drop_useless && useless_.useless(piece))) {
                std::string out = ";>>>> \t" + piece;
                if (out.back() != '\n') out += '\n';
                write_(out);
            }
            if (line_done) ++current_.next;
        }
        while (pos_ < k) write_line(lines_[pos_++]);
        if (last) return;
    }
}

void Weaver::write_line(std::string line) {
    const std::size_t cr = line.find('\r');
    if (cr != std::string::npos) {
        line.resize(cr);
        line += '\n';
    }
    if (options_.remove_debug && line == "\n") return;
    if (line.size() > 1 && line[1] == '.') {
        if (starts(line, "\t.sym\t")) {
            // Starts one character behind the directive and its tab, which drops the name's first
            // character: "\t.sym\t_main,..." leaves "main". It is kept for the status line of the
            // ".func" that follows.
            std::string_view rest = std::string_view(line).substr(7);
            const std::size_t comma = rest.find(',');
            if (comma != std::string_view::npos) {
                rest = rest.substr(0, comma);
            } else if (!rest.empty() && rest.back() == '\n') {
                rest.remove_suffix(1);
            }
            symbol_ = std::string(rest);
        }
        if (!options_.quiet && starts(line, "\t.func\t") && status_ != nullptr) {
            // The name is taken from behind its first character already.
            std::fprintf(status_, "   \"%s\"   ==> %s\n", current_.name.c_str(), symbol_.c_str());
        }
        // Comes after the symbol and the status line have been handled, so that -r removes the
        // directives from the output without losing the progress messages.
        if (options_.remove_debug) {
            for (std::string_view form : kDebugForms) {
                if (starts(line, form)) return;
            }
        }
    }
    write_(line);
}

}  // namespace kv::weave
