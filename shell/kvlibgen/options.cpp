/*
 * Turns the command line into LibgenSettings in one pass from left to right. Arguments without a
 * leading '-' become archives; the others are split into single letters, which either change the
 * builder's own settings or are rewritten as options for the compiler shell. Order matters: -l
 * belongs to the archive named before it, and a bare -x looks at whether an optimization level
 * came earlier. Nothing here stops the program, since bad or surplus input is dropped with a
 * message appended to the caller's string. output_name later derives the library's name from a
 * finished request.
 */
#include "shell/kvlibgen/options.hpp"

#include <cctype>
#include <string_view>

#include "common/paths.hpp"

namespace kv::libgen {

namespace {

// The cast matters because tolower is undefined for negative values, which a plain char can hold.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

class Parser {
public:
    Parser(ArgCursor& args, LibgenSettings& s, std::string& out) : args_(args), s_(s), out_(out) {}

    // An empty argument is taken as an archive name too, and a lone "-" has no effect because
    // token starts behind the dash.
    void run() {
        while (auto arg = args_.next_arg()) {
            if (arg->empty() || (*arg)[0] != '-') {
                if (s_.archives.size() >= kMaxArchives)
                    out_ += ">> too many filenames, " + *arg + " ignored\n";
                else
                    s_.archives.push_back({*arg, std::nullopt});
                continue;
            }
            token(*arg);
        }
    }

private:
    void add(std::string option) {
        // The limit includes the two default options, so 47 more fit. Each string counts, so one
        // -ea with its value uses two places.
        if (s_.shell_options.size() >= kMaxShellOptions) {
            out_ += ">> Too many options, " + option + " ignored\n";
            return;
        }
        s_.shell_options.push_back(std::move(option));
    }

    void invalid(std::string_view head, char c) {
        out_ += head;
        out_ += c;
        out_ += " (ignored)\n";
    }

    // Accepts both "-lout.lib" and "-l out.lib". The second form consumes the next argument, which
    // run then no longer sees; the result is empty when no argument is left.
    std::optional<std::string> value_after(const std::string& t, std::size_t from) {
        if (from < t.size()) return t.substr(from);
        return args_.next_arg();
    }

    // Letters can share one dash until one of them claims the rest of the token: "-go2" adds "-g",
    // then group_o reads the "2" and adds "-o2". Cases that return have used up the token; those
    // that break go on with the next letter.
    void token(const std::string& t) {
        for (std::size_t p = 1; p < t.size(); ++p) {
            char c = t[p];
            switch (lower(c)) {
            case 'g': add("-g"); break;
            case 'o':
                if (p + 1 >= t.size()) {
                    add("-O2");
                    level_seen_ = true;
                    break;
                }
                return group_o(t, p + 1);
            case 'x':
                if (p + 1 >= t.size()) {
                    add("-x");
                    // A bare -x needs an optimization level, so "-o2" is added unless one came
                    // earlier: "-x" alone gives "-x -o2", while "-o1 -x" gives "-o1 -x".
                    if (!level_seen_) add("-o2");
                    level_seen_ = true;
                    break;
                }
                return group_x(t, p + 1);
            case 'p': return group_p(t, p + 1);
            case 't': return group(t, p + 1, "fp", "-t", ">> Invalid option -t");
            case 'm': return group(t, p + 1, "ablnsx", "-m", ">> Invalid option -m");
            case 'a': return group(t, p + 1, "ps", "-a", ">> Invalid option -a");
            case 'e': return option_e(t, p + 1);
            case 'r':
            // The token is passed on unchanged, which keeps the case of a register name and the
            // digits of a processor version.
            case 'v': add(t); return;
            case 'l': return option_l(t, p + 1);
            case '-': return group_dash(t, p + 1);
            default: invalid(">> Invalid option -", c); break;
            }
        }
    }

    void group_o(const std::string& t, std::size_t p) {
        for (; p < t.size(); ++p) {
            char c = t[p];
            switch (lower(c)) {
            case '0': case '1': case '2':
                add(std::string("-o") + c);
                level_seen_ = true;
                break;
            // Level 3 expands to three shell options, so it uses three places of the limit.
            case '3':
                add("-o3");
                add("-ol0");
                add("-op0");
                level_seen_ = true;
                break;
            case 'e': add("-oe"); break;
            case 'm': case 'x': add("-ox"); break;
            default: invalid(">> Invalid option -o", c); break;
            }
        }
    }

    void group_x(const std::string& t, std::size_t p) {
        for (; p < t.size(); ++p) {
            // Accepted without a message, but adds no shell option.
            if (t[p] == '1') continue;
            if (t[p] == '2')
                add("-ox2");
            else
                invalid(">> Invalid option -x", t[p]);
        }
    }

    void group_p(const std::string& t, std::size_t p) {
        for (; p < t.size(); ++p) {
            char c = t[p];
            switch (lower(c)) {
            case 'k': add("-pk"); break;
            case '?': add("-p?"); break;
            // The level is one digit and ends the token. "-pw" and "-pw0" both give "-pw0",
            // "-pkw1" gives "-pk" and "-pw1", and "-pw3" is reported.
            case 'w':
                if (p + 1 >= t.size() || t[p + 1] == '0') {
                    add("-pw0");
                } else if (t[p + 1] == '1' || t[p + 1] == '2') {
                    add(std::string("-pw") + t[p + 1]);
                } else {
                    out_ += ">> invalid option -pw";
                    out_ += t[p + 1];
                    out_ += "\n";
                }
                return;
            default: invalid(">> Invalid option -p", c); break;
            }
        }
    }

    // Adds one option per letter, in lower case: "-mNs" becomes "-mn" and "-ms". A letter outside
    // the set is reported as typed and the letters behind it are still read.
    void group(const std::string& t, std::size_t p, std::string_view letters, const char* prefix,
               const char* message) {
        for (; p < t.size(); ++p) {
            char l = lower(t[p]);
            if (letters.find(l) != std::string_view::npos)
                add(std::string(prefix) + l);
            else
                invalid(message, t[p]);
        }
    }

    void option_e(const std::string& t, std::size_t p) {
        if (p >= t.size()) {
            out_ += ">> missing parameter for -e (ignored)\n";
            return;
        }
        char l = lower(t[p]);
        if (l != 'a' && l != 'o') {
            invalid(">> invalid option -e", t[p]);
            return;
        }
        std::optional<std::string> value = value_after(t, p + 1);
        if (!value || value->empty()) {
            out_ += ">> missing parameter for -e (ignored)\n";
            return;
        }
        // The shell gets the option and its value as two arguments, with the value as typed. The
        // builder's own copy has a leading dot, so "s" is stored as ".s".
        add(l == 'a' ? "-ea" : "-eo");
        add(*value);
        std::string own = (*value)[0] == '.' ? *value : "." + *value;
        (l == 'a' ? s_.asm_ext : s_.obj_ext) = own;
    }

    // Applies to the archive named last, so "a.src -l x.lib b.src" renames just the first library.
    // The value is consumed even when the option is refused, and a second -l for the same archive
    // leaves the first in force.
    void option_l(const std::string& t, std::size_t p) {
        std::optional<std::string> value = value_after(t, p);
        if (!value || value->empty()) {
            out_ += ">> Missing parameter for -l (ignored)\n";
        } else if (s_.archives.empty()) {
            out_ += ">> Must specify input before -l (ignored)\n";
        } else if (s_.archives.back().output) {
            out_ += ">> Multiple outputs specified (ignored)\n";
        } else {
            s_.archives.back().output = *value;
        }
    }

    void group_dash(const std::string& t, std::size_t p) {
        for (; p < t.size(); ++p) {
            switch (lower(t[p])) {
            case 'v':
                // --v and --q cancel each other, so the later one decides and the two flags are
                // never both set here.
                s_.verbose = true;
                s_.quiet = false;
                break;
            case 'q':
                add("-q");
                s_.quiet = true;
                s_.verbose = false;
                break;
            case 'c': s_.keep_sources = true; break;
            case 'h': s_.keep_headers = true; break;
            case 'u': s_.extract_headers = false; break;
            case 'k': s_.check_overwrite = false; break;
            default: invalid(">> Invalid option --", t[p]); break;
            }
        }
    }

    ArgCursor& args_;
    LibgenSettings& s_;
    std::string& out_;
    // Set once any optimization level has been passed on; read by a bare -x.
    bool level_seen_ = false;
};

}  // namespace

void parse_libgen_options(ArgCursor& args, LibgenSettings& settings, std::string& out) {
    Parser(args, settings, out).run();
}

std::string output_name(const ArchiveRequest& request) {
    std::string name = request.output ? *request.output : request.input;
    // The last argument says whether an existing extension is replaced. Without -l "src.a" becomes
    // "src.lib"; with -l "out.x" stays as it is and "out" becomes "out.lib".
    set_extension(name, ".lib", !request.output);
    return name;
}

}  // namespace kv::libgen
