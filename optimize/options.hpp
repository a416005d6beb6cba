// The command line of kvrefine.
#pragma once

#include <string>
#include <vector>

namespace kv::refine {

struct Options {
    bool address_args = false;  // -a
    bool big_copies = false;    // -b
    bool call_graph = false;    // -c
    bool ext_not_const = false; // -f
    int library_level = 2;      // -h
    int inline_limit = 1;       // -i
    bool no_reentry = false;    // -j
    bool long_unsigned = false; // -k
    int info_level = 0;         // -n
    int level = 1;              // -o
    int program_mode = -1;      // -p
    bool quiet = false;         // -q
    bool regparm_cost = false;  // -r
    bool comments = false;      // -s
    std::string version;        // -v
    bool size = false;          // -z
    int debug = 0;              // -#
    bool all_volatile = false;  // -#v
    bool switches[10] = {};     // -x<digit> after -#
    std::vector<std::string> global_regs;  // -g
    std::vector<std::string> names;        // file names in order
    bool garbage = false;                  // a third file name
};

// Parses every argument after the program name. Warnings for unknown letters
// are appended to `messages` in the order met.
Options parse_options(const std::vector<std::string>& args, std::string& messages);

// The processor-version class: 45 or 70; a warning for any other number.
int version_class(const std::string& version, std::string& messages);

}  // namespace kv::refine
