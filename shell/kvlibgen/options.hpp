// The library builder's command line: the options passed on to every run
// of the compiler shell, the input archives and the builder's own settings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/arg_cursor.hpp"

namespace kv::libgen {

inline constexpr std::size_t kMaxShellOptions = 49;  // behind the program name
inline constexpr std::size_t kMaxArchives = 32;

struct ArchiveRequest {
    std::string input;
    std::optional<std::string> output;  // from -l
};

struct LibgenSettings {
    std::vector<std::string> shell_options{"-q", "-I."};
    std::vector<ArchiveRequest> archives;
    std::string asm_ext = ".asm";
    std::string obj_ext = ".obj";
    bool verbose = false;
    bool quiet = false;
    bool keep_sources = false;     // --c
    bool keep_headers = false;     // --h
    bool extract_headers = true;   // --u turns it off
    bool check_overwrite = true;   // --k turns it off
};

// Reads the whole command line; option messages are appended to `out`.
void parse_libgen_options(ArgCursor& args, LibgenSettings& settings, std::string& out);

// The output library of a request: the -l name given ".lib" when it has no
// extension, else the input's name with its extension replaced by ".lib".
std::string output_name(const ArchiveRequest& request);

}  // namespace kv::libgen
