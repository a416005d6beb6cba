/*
 * Turns the shell's words into settings. TokenSource hands out words from the open command file
 * first, then the command line, then C_OPTION; OptionParser takes a word without a leading dash as
 * an input and walks the letters of the others, filling the tools' argument lists and setting
 * flags. Options and their values come from one stream, so a handler that asks for a value moves
 * the position for whatever is read next. finish_settings has to run after the parser, since it
 * derives further arguments from the final flags. Problems become text in the caller's string and
 * parsing goes on.
 */
#include "shell/kvshell/options.hpp"

#include <cctype>

#include "common/args.hpp"
#include "common/paths.hpp"

namespace kv::shell {

namespace {

// A fixed set instead of std::isspace keeps the splitting of words independent of the locale.
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

bool is_space(char c) { return kWhiteSpace.find(c) != std::string_view::npos; }

// std::tolower is undefined for negative values other than EOF, so a char with its high bit set
// has to pass through unsigned char first.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

// An empty prefix matches any text, so a caller for whom that matters tests for it first, as
// classify_input does.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[i]) != lower(prefix[i])) return false;
    return true;
}

}  // namespace

// Each pass skips white space and cuts one word; a comment moves pos_ past its end and the loop
// starts over. Comment markers count only at the start of a word, so a#b comes back whole.
std::optional<std::string> CommandFileWords::next() {
    for (;;) {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return std::nullopt;
        std::size_t start = pos_;
        while (pos_ < text_.size() && !is_space(text_[pos_])) ++pos_;
        std::string_view word(text_.data() + start, pos_ - start);
        if (word.front() == '#' || word.front() == ';') {
            // The word stopped before any white space, so searching from pos_ finds the newline of
            // this same line even when it directly follows the word.
            std::size_t eol = text_.find('\n', pos_);
            pos_ = eol == std::string::npos ? text_.size() : eol + 1;
            continue;
        }
        if (word.starts_with("/*")) {
            // The search starts behind the whole opening word, so a terminator glued inside that
            // word does not end the comment.
            std::size_t end = text_.find("*/", pos_);
            pos_ = end == std::string::npos ? text_.size() : end + 2;
            continue;
        }
        return std::string(word);
    }
}

// args is kept by reference and must outlive this object. The C_OPTION callback is only stored
// here, and an empty one counts as an unset variable.
TokenSource::TokenSource(const std::vector<std::string>& args,
                         std::function<std::optional<std::string>()> c_option)
    : args_(args), c_option_source_(std::move(c_option)) {}

// Because the command file is asked before the command line, its words take the place of the -@
// option that opened it. A command-line word is returned as it stands, while words from the other
// two sources go through expand_wildcard_word.
std::optional<std::string> TokenSource::next(bool value) {
    if (expanded_pos_ < expanded_.size()) return expanded_[expanded_pos_++];
    if (file_) {
        if (auto word = file_->next()) {
            // The first name is returned at once and the rest wait: if *.c stands for a.c and b.c,
            // this call gives a.c and the next one b.c. The expansion must hold at least one name,
            // since element 0 is read unchecked.
            expanded_ = expand_wildcard_word(*word);
            expanded_pos_ = 1;
            return expanded_[0];
        }
        // The same request then falls through to the command line, so an option at the end of a
        // command file can take its value from the word after -@.
        file_.reset();
    }
    if (!command_line_done_) {
        if (pos_ < args_.size()) return args_[pos_++];
        // Set before the variable is read, so that later calls skip this block and C_OPTION is
        // split only once.
        command_line_done_ = true;
        std::optional<std::string> text = c_option_source_ ? c_option_source_() : std::nullopt;
        if (text) {
            std::size_t p = 0;
            while (p < text->size()) {
                while (p < text->size() && is_space((*text)[p])) ++p;
                std::size_t start = p;
                while (p < text->size() && !is_space((*text)[p])) ++p;
                if (p > start)
                    for (std::string& name : expand_wildcard_word(text->substr(start, p - start)))
                        c_option_.push_back(std::move(name));
            }
        }
        // This keeps an option that ends the command line from swallowing the first word of
        // C_OPTION. With -ea last and C_OPTION holding -k, -ea is reported as lacking its
        // parameter and -k is then read as an option.
        if (value) return std::nullopt;
    }
    if (c_option_pos_ < c_option_.size()) return c_option_[c_option_pos_++];
    return std::nullopt;
}

// The chosen assembly extension is tested first and as a prefix, ignoring case and one leading
// dot, so it overrides the built-in rules: with .c in force, x.cpp is assembly. Otherwise abs, asm
// and anything starting with s are assembly, anything starting with o is an object, and the rest,
// including no extension, is C.
int classify_input(std::string_view path, std::string_view asm_ext) {
    PathParts parts = split_path(path);
    std::string ext = lower(parts.ext);
    if (!asm_ext.empty() && asm_ext.front() == '.') asm_ext.remove_prefix(1);
    if (!asm_ext.empty() && starts_with_ci(ext, asm_ext)) return kAsmSource;
    if (ext == "abs" || ext == "asm" || (!ext.empty() && ext[0] == 's')) return kAsmSource;
    if (!ext.empty() && ext[0] == 'o') return kObject;
    return kCSource;
}

namespace {

// Works for a single run and holds only references, so the token source, settings, message string
// and callback must outlive it. Handlers get the whole token and the index behind their letter.
class OptionParser {
public:
    OptionParser(TokenSource& tokens, Settings& s, std::string& out,
                 const std::function<std::optional<std::string>(const std::string&)>& read_file)
        : tokens_(tokens), s_(s), out_(out), read_file_(read_file) {}

    void run() {
        while (auto token = tokens_.next_option()) {
            if (token->empty() || (*token)[0] != '-') {
                // Classified at once, so an -ea option affects only the inputs that come after it.
                add_input(*token, 0);
                continue;
            }
            option_token(*token);
        }
    }

private:
    void message(std::string_view text) { out_ += text; }
    void message(std::string_view head, char c, std::string_view tail) {
        out_ += head;
        out_ += c;
        out_ += tail;
    }

    // A full list drops the option with a message instead of failing, and parsing continues. The
    // capacity is the tool's own, kept with its list.
    void add(Tool tool, std::string option) {
        ToolList& list = s_.tools[tool];
        if (list.options.size() >= list.capacity) {
            out_ += ">> too many " + std::string(list.label) + " arguments, " + option + " ignored\n";
            return;
        }
        list.options.push_back(std::move(option));
    }

    void add_link(std::string arg) {
        if (s_.link_args.size() >= kMaxLinkArgs) {
            out_ += ">> too many linker arguments, " + arg + " ignored\n";
            return;
        }
        s_.link_args.push_back(std::move(arg));
    }

    // A forced kind of zero leaves the choice to the extension; -fa, -fc and -fo pass their own
    // kind. c_count has to follow the final kind, so inputs are added through here.
    void add_input(const std::string& name, int forced) {
        int kind = forced ? forced : classify_input(name, s_.asm_ext);
        s_.inputs.push_back({name, kind});
        if (kind == kCSource) ++s_.c_count;
    }

    // Options that merely imply optimizing must not undo an explicit level: -o3 -x2 stays at 3,
    // while -x2 alone gives 2.
    void optimize_default() {
        s_.optimize = true;
        if (!s_.level_chosen) s_.level = 2;
    }

    // A value glued to the option or, when none is glued, the next token.
    std::optional<std::string> value_after(const std::string& token, std::size_t from) {
        if (from < token.size()) return token.substr(from);
        return tokens_.next_value();
    }

    // Letters can be bundled, so -kg acts as -k and -g. A case that breaks goes on to the next
    // letter; one that returns has taken the rest of the token as its argument or as letters of
    // its own group.
    void option_token(const std::string& t) {
        std::size_t p = 1;
        while (p < t.size()) {
            char raw = t[p];
            switch (lower(raw)) {
            case '@': return command_file(t, p + 1);
            case 'a': return group_a(t, p + 1);
            case 'b': add(kEmitter, "-b"); break;
            case 'c': s_.no_link = true; break;
            case 'd':
            case 'u': add(kParser, t); return;
            case 'e': return option_e(t, p + 1);
            case 'f': return option_f(t, p + 1);
            case 'g':
                // The weaver and emitter arguments that depend on debug are left to
                // finish_settings, because -g may come after -s.
                add(kEmitter, "-o");
                s_.debug = true;
                break;
            case 'i':
                add(kParser, t);
                add(kAssembler, t);
                return;
            case 'k': s_.keep_asm = true; break;
            case 'm': return group_m(t, p + 1);
            case 'n':
                s_.no_asm = true;
                s_.keep_asm = true;
                break;
            case 'o': return group_o(t, p + 1);
            case 'p': return group_p(t, p + 1);
            case 'q':
                // Only the first -q adds the arguments; repeating it just raises the count and
                // does not fill the lists with duplicates.
                if (++s_.quiet == 1)
                    for (Tool tool : {kParser, kOptimizer, kEmitter, kWeaver, kAssembler}) add(tool, "-q");
                break;
            case 'r':
                // The text behind the letter is carried over, so -r5 becomes -G5 for both tools.
                add(kEmitter, "-G" + t.substr(p + 1));
                add(kOptimizer, "-G" + t.substr(p + 1));
                return;
            // Counted rather than flagged, because finish_settings treats one -s and two
            // differently when optimizing.
            case 's': ++s_.interlist; break;
            case 't': return group_t(t, p + 1);
            case 'v':
                for (Tool tool : {kParser, kEmitter, kOptimizer, kAssembler}) add(tool, t);
                return;
            case 'x': return group_x(t, p + 1);
            case 'z': return option_z(t, p + 1);
            case '-': return group_dash(t, p + 1);
            default: message(">> invalid option -", raw, " (ignored)\n"); break;
            }
            ++p;
        }
    }

    void command_file(const std::string& t, std::size_t from) {
        // The name is fetched before the check for an open file, so a refused -@ still uses up its
        // name, which would otherwise be read as an input. Fetching can also run the current file
        // dry and close it; a bare -@ as its last word may therefore open another file named on
        // the command line.
        std::optional<std::string> name = value_after(t, from);
        if (tokens_.command_file_open()) {
            message(">> A command file is already in use\n");
            return;
        }
        if (!name || name->empty() || (*name)[0] == '-') {
            message(">> -@ requires file specification\n");
            return;
        }
        std::optional<std::string> text = read_file_(*name);
        if (!text) {
            out_ += ">> Cannot open " + *name + "\n";
            return;
        }
        // Nothing is parsed here: the next request for a token starts on the new text.
        tokens_.open_command_file(std::move(*text));
    }

    void group_a(const std::string& t, std::size_t p) {
        for (; p < t.size(); ++p) {
            switch (lower(t[p])) {
            case 'a': case 'c': case 'l': case 's': case 'w': case 'x':
                add(kAssembler, std::string("-") + lower(t[p]));
                break;
            case 'n': case 'p': add(kAssembler, "-p"); break;
            case 'd': case 'h': case 'i': case 'u':
                // These letters take an argument, so the rest of the token goes along and ends the
                // group: -adX=1 becomes -dX=1.
                add(kAssembler, "-" + t.substr(2));
                return;
            default: message(">> invalid option -a", t[p], " (ignored)\n"); break;
            }
        }
    }

    void option_e(const std::string& t, std::size_t p) {
        if (p >= t.size()) {
            message(">> missing parameter for -e (ignored)\n");
            return;
        }
        char which = t[p];
        // Fetched before the letter is checked, so an unknown letter with nothing glued to it also
        // uses up the next token.
        std::optional<std::string> value = value_after(t, p + 1);
        char l = lower(which);
        if (l != 'a' && l != 'o') {
            message(">> invalid option -e", which, " (ignored)\n");
            return;
        }
        if (!value || value->empty()) {
            message(">> missing parameter for -e (ignored)\n");
            return;
        }
        (l == 'a' ? s_.asm_ext : s_.obj_ext) = *value;
    }

    // The value follows the letter directly or is the next token. The input forms override the
    // extension: -faboot.c adds boot.c as assembly.
    void option_f(const std::string& t, std::size_t p) {
        if (p >= t.size()) {
            message(">> missing parameter for -f (ignored)\n");
            return;
        }
        char which = t[p];
        std::optional<std::string> value = value_after(t, p + 1);
        char l = lower(which);
        if (std::string_view("acorst").find(l) == std::string_view::npos) {
            message(">> invalid option -f", which, " (ignored)\n");
            return;
        }
        if (!value || value->empty()) {
            message(">> missing parameter for -f (ignored)\n");
            return;
        }
        switch (l) {
        case 'a': add_input(*value, kAsmSource); break;
        case 'c': add_input(*value, kCSource); break;
        case 'o': add_input(*value, kObject); break;
        case 'r': s_.obj_dir = *value; break;
        case 's': s_.asm_dir = *value; break;
        case 't': s_.tmp_dir = *value; break;
        }
    }

    void group_m(const std::string& t, std::size_t p) {
        for (; p < t.size(); ++p) {
            char l = lower(t[p]);
            switch (l) {
            case 'a': case 'b':
                add(kEmitter, std::string("-") + l);
                add(kOptimizer, std::string("-") + l);
                break;
            case 'l': case 'm': case 'n': case 'r': case 'x':
                add(kEmitter, std::string("-") + l);
                break;
            case 's':
                add(kEmitter, "-s");
                // Only noted here; finish_settings passes it to the optimizer, and only when
                // optimizing is on at the end.
                s_.size_over_speed = true;
                break;
            default: message(">> invalid option -m", t[p], " (ignored)\n"); break;
            }
        }
    }

    // -ol, -on, -op: one digit out of `digits` gives the optimizer `prefix`
    // and the digit.
    void digit_option(const std::string& t, std::size_t p, std::string_view digits,
                      std::string_view prefix, std::string_view name) {
        // Exactly one character is examined and anything behind it is ignored. -ol2 gives the
        // optimizer -h2; -ol7 gives a message and no argument.
        if (p >= t.size()) {
            out_ += ">> invalid option " + std::string(name) + "\n";
        } else if (digits.find(t[p]) == std::string_view::npos) {
            message(">> invalid option " + std::string(name), t[p], "\n");
        } else {
            add(kOptimizer, std::string(prefix) + t[p]);
        }
    }

    // Digits and e, m, x can be combined: -o3e sets level 3, adds -j and keeps the 3. The letters
    // i, l, n, p and d end the token and only add optimizer arguments; they do not switch
    // optimizing on themselves.
    void group_o(const std::string& t, std::size_t p) {
        if (p >= t.size()) {
            optimize_default();
            return;
        }
        for (; p < t.size(); ++p) {
            char c = t[p];
            switch (lower(c)) {
            case '0': case '1': case '2': case '3':
                s_.level = c - '0';
                s_.level_chosen = true;
                // The level goes to the optimizer in finish_settings, so the last digit wins and
                // -o1 -o3 yields a single -O3.
                s_.optimize = true;
                break;
            case 'e':
                add(kOptimizer, "-j");
                optimize_default();
                break;
            case 'm': case 'x':
                add(kParser, "-x");
                optimize_default();
                break;
            case 'i': add(kOptimizer, "-i" + t.substr(p + 1)); return;
            case 'l': return digit_option(t, p + 1, "012", "-h", "-ol");
            case 'n': return digit_option(t, p + 1, "012", "-n", "-on");
            case 'p': return digit_option(t, p + 1, "0123", "-p", "-op");
            case 'd':
                // Added before the digit is checked, so it stays even when the digit is refused.
                // -od3 yields -# and then -x3.
                add(kOptimizer, "-#");
                return digit_option(t, p + 1, "0123456789", "-x", "-od");
            default: message(">> Invalid option -o", c, " (ignored)\n"); break;
            }
        }
    }

    void group_p(const std::string& t, std::size_t p) {
        for (; p < t.size(); ++p) {
            char c = t[p];
            char l = lower(c);
            switch (l) {
            case 'e': case 'f': case 'l': case 'n': case 'r':
                add(kParser, std::string("-") + l);
                break;
            case 'g': case '?': add(kParser, "-g"); break;
            case 'k':
                add(kParser, "-k");
                add(kOptimizer, "-k");
                break;
            case 'm': s_.program_mode = true; break;
            case 'o':
                add(kParser, "-o");
                add(kParser, "-l");
                // Also keeps finish_settings from letting a link run.
                s_.preprocess_only = true;
                break;
            case 'w':
                // A missing digit counts as 0. The option ends the token whatever follows, so no
                // further -p letters can come after w.
                if (p + 1 >= t.size() || t[p + 1] == '0') {
                    add(kParser, "-w0");
                } else if (t[p + 1] == '1' || t[p + 1] == '2') {
                    add(kParser, std::string("-w") + t[p + 1]);
                } else {
                    message(">> invalid option -pw", t[p + 1], "\n");
                }
                return;
            case 'x': {
                std::optional<std::string> name = value_after(t, p + 1);
                if (!name || name->empty() || (*name)[0] == '-') {
                    message(">> -px requires file specification\n");
                    // A faulty -px also clears a name given by an earlier one.
                    s_.program_name.reset();
                } else {
                    s_.program_name = *name;
                }
                return;
            }
            default: message(">> invalid option -p", c, " (ignored)\n"); break;
            }
        }
    }

    void group_t(const std::string& t, std::size_t p) {
        for (; p < t.size(); ++p) {
            char l = lower(t[p]);
            if (l == 'f' || l == 'p')
                add(kParser, std::string("-t") + l);
            else
                message(">> invalid option -t", t[p], " (ignored)\n");
        }
    }

    // A bare -x equals -x2: the parser gets -x and optimizing is switched on. The digits 0 and 1
    // leave the optimize flag alone.
    void group_x(const std::string& t, std::size_t p) {
        if (p >= t.size()) {
            add(kParser, "-x");
            optimize_default();
            return;
        }
        for (; p < t.size(); ++p) {
            switch (t[p]) {
            case '2':
                add(kParser, "-x");
                optimize_default();
                break;
            case '0':
                add(kParser, "-x0");
                add(kOptimizer, "-I0");
                break;
            case '1': add(kOptimizer, "-I0"); break;
            default: message(">> Invalid option -x", t[p], " (ignored)\n"); break;
            }
        }
    }

    // Everything up to the end of the token supply belongs to the linker, in the order given, so
    // compiler options have to come before -z.
    void option_z(const std::string& t, std::size_t p) {
        s_.link_wanted = true;
        if (p < t.size()) add_link(t.substr(p));
        // On the command line the loop ends when next_value first finds it exhausted; run then
        // reads C_OPTION as ordinary options. A -z inside C_OPTION takes the rest of that
        // variable.
        while (auto arg = tokens_.next_value()) {
            // A repeated -z is only a prefix here: alone it vanishes, and -zfoo passes on foo.
            if (starts_with_ci(*arg, "-z")) {
                if (arg->size() > 2) add_link(arg->substr(2));
            } else if (starts_with_ci(*arg, "-v")) {
                // Kept apart from link_args and cut to a fixed length; a later -v replaces it.
                s_.link_version = arg->substr(0, kLinkVersionLength);
            } else {
                add_link(*arg);
            }
        }
    }

    void group_dash(const std::string& t, std::size_t p) {
        for (; p < t.size(); ++p) {
            char c = t[p];
            char l = lower(c);
            if (l == 'v') {
                // Each v counts, so --vv gives 2, the value at which Runner prints commands
                // without running them.
                ++s_.verbose;
            } else if (l == 'b') {
                add(kAssembler, "-v70");
            } else if (std::string_view("#%@0123456789mrxz").find(l) != std::string_view::npos) {
                add(kEmitter, std::string("-") + l);
            } else if (l == 'i' || l == 's') {
                add(kParser, std::string("--") + l);
            } else if (l == 'y') {
                add(kParser, "-y");
            } else if (l == '?') {
                add(kParser, "-?");
            } else {
                message(">> invalid option --", c, " (ignored)\n");
            }
        }
    }

    TokenSource& tokens_;
    Settings& s_;
    std::string& out_;
    // A reference to the caller's callback, valid because parse_shell_options builds and runs the
    // parser in one statement.
    const std::function<std::optional<std::string>(const std::string&)>& read_file_;
};

}  // namespace

void parse_shell_options(TokenSource& tokens, Settings& settings, std::string& out,
                         const std::function<std::optional<std::string>(const std::string&)>& read_file) {
    OptionParser(tokens, settings, out, read_file).run();
}

// Call it once, after parsing: it appends to the tool lists, so a second call would add the
// arguments again.
void finish_settings(Settings& s, std::string& out) {
    auto add = [&](Tool tool, std::string option) {
        ToolList& list = s.tools[tool];
        if (list.options.size() >= list.capacity) {
            out += ">> too many " + std::string(list.label) + " arguments, " + option + " ignored\n";
            return;
        }
        list.options.push_back(std::move(option));
    };
    // Linking needs -z and is cancelled by -c, -n or -po wherever they stand on the command line.
    s.link_runs = s.link_wanted && !s.no_link && !s.no_asm && !s.preprocess_only;
    if (s.interlist != 0) {
        s.keep_asm = true;
        if (s.optimize) add(kOptimizer, "-s");
        // With optimizing on, a single -s is left to the optimizer's own -s and the weaver is
        // switched off; -ss keeps both. keep_asm was set above and stays on either way.
        if (s.optimize && s.interlist == 1) {
            s.interlist = 0;
        } else {
            add(kWeaver, "-b");
            add(kEmitter, "-o");
        }
        if (!s.debug) {
            add(kEmitter, "-n");
            add(kWeaver, "-r");
        }
    }
    if (s.optimize) {
        // Added last because the level and the size flag may change up to the final token.
        add(kOptimizer, "-O" + std::to_string(s.level));
        if (s.size_over_speed) add(kOptimizer, "-Z");
    }
}

}  // namespace kv::shell
