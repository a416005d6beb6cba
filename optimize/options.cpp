/*
 * Turns the argument list into an Options record and maps a version text to a processor class.
 * Arguments starting with '-' are scanned letter by letter, so several options can share one dash,
 * and the others are taken as file names. All arguments update the same record, so a later option
 * overrides an earlier one and the debug count carries over. Nothing here stops on a bad option:
 * warnings are appended to the caller's string and parsing goes on.
 */
#include "optimize/options.hpp"

#include <cctype>

namespace kv::refine {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void warn(std::string& messages, const std::string& rest) {
    messages += "\n>>>> Warning: unrecognized option: '-" + rest + "'\n\n";
}

// One argument that starts with '-'.
void parse_letters(Options& o, const std::string& arg, std::string& messages) {
    // Starts after the dash, so a lone "-" sets nothing and gives no warning. Each case must
    // advance i or return, or the loop would not end.
    std::size_t i = 1;
    while (i < arg.size()) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[i])));
        char next = i + 1 < arg.size() ? arg[i + 1] : '\0';
        switch (c) {
            case 'a': o.address_args = true; ++i; break;
            case 'b': o.big_copies = true; ++i; break;
            case 'c': o.call_graph = true; ++i; break;
            case 'e': case 'l': case 'u': case 'w': ++i; break;
            case 'f': o.ext_not_const = true; ++i; break;
            // Takes the rest of the argument as a register name, so no further letters can follow
            // it. The comparison ignores case, and the upper-case form is stored.
            case 'g': {
                std::string reg = arg.substr(i + 1);
                std::string upper;
                for (char r : reg) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(r)));
                if (upper == "AR6" || upper == "AR7") o.global_regs.push_back(upper);
                else warn(messages, arg.substr(i));
                return;
            }
            case 'h':
                if (next >= '0' && next <= '2') { o.library_level = next - '0'; i += 2; }
                else { o.library_level = 1; ++i; }
                break;
            case 'i': {
                std::string rest = arg.substr(i + 1);
                int n = 0;
                bool any = false;
                for (char d : rest) {
                    if (!is_digit(d)) break;
                    any = true;
                    // Stops accumulating at six digits, which keeps n from overflowing: 1234567
                    // gives 123456. Text after the digits is ignored, and no digits at all give 1.
                    if (n < 100000) n = n * 10 + (d - '0');
                }
                o.inline_limit = any ? n : 1;
                return;
            }
            case 'j': o.no_reentry = true; ++i; break;
            case 'k': o.long_unsigned = true; ++i; break;
            case 'n':
                if (next >= '0' && next <= '2') { o.info_level = next - '0'; i += 2; }
                else { o.info_level = 1; ++i; }
                break;
            case 'o':
                // A digit out of range is not consumed: -o7 sets level 2, then the 7 is met as a
                // letter of its own and draws a warning.
                if (next >= '0' && next <= '3') { o.level = next - '0'; i += 2; }
                else { o.level = 2; ++i; }
                break;
            case 'p':
                if (is_digit(next)) {
                    // Any digit is consumed here, those outside 1 to 3 giving 0. Without a digit
                    // the mode keeps its earlier value.
                    o.program_mode = (next >= '1' && next <= '3') ? next - '0' : 0;
                    i += 2;
                } else {
                    ++i;
                }
                break;
            case 'q': o.quiet = true; ++i; break;
            case 'r': o.regparm_cost = true; ++i; break;
            case 's': o.comments = true; ++i; break;
            case 'v': o.version = arg.substr(i + 1); return;
            case 'x':
                // Works only once a # has been seen, in this argument or an earlier one, as in
                // -#x3.
                if (o.debug > 0 && is_digit(next)) { o.switches[next - '0'] = true; i += 2; }
                else ++i;
                break;
            case 'z': o.size = true; ++i; break;
            case '#':
                ++o.debug;
                if (next == 'v' || next == 'V') { o.all_volatile = true; i += 2; }
                else ++i;
                break;
            default:
                // Reports the unread remainder and gives up on this argument only.
                warn(messages, arg.substr(i));
                return;
        }
    }
}

}  // namespace

Options parse_options(const std::vector<std::string>& args, std::string& messages) {
    Options o;
    for (const std::string& a : args) {
        if (!a.empty() && a[0] == '-') {
            parse_letters(o, a, messages);
        } else if (o.names.size() < 2) {
            o.names.push_back(a);
        } else {
            // A third name ends parsing at once, so later arguments are neither read nor warned
            // about.
            o.garbage = true;
            return o;
        }
    }
    return o;
}

int version_class(const std::string& version, std::string& messages) {
    if (version.empty()) return 45;
    if (version == "4xx" || version == "4XX") return 45;
    if (!is_digit(version[0])) {
        warn(messages, "v" + version);
        return 45;
    }
    long n = 0;
    for (char d : version) {
        if (!is_digit(d)) break;
        // The bound keeps n within nine digits, which fits a 32-bit long. Reading ends at the
        // first non-digit, so "70x" counts as 70.
        if (n < 100000000) n = n * 10 + (d - '0');
    }
    if (n == 45 || n == 46) return 45;
    if (n >= 70 && n <= 79) return 70;
    messages += "\n>>>> Warning: unrecognized option: '-v" + std::to_string(n) + "'\n\n";
    return 45;
}

}  // namespace kv::refine
