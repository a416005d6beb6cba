/*
 * Wraps a program's run: wildcards in the arguments are expanded, the body is called, and a stop
 * raised as an exception becomes an exit status before both output streams are flushed. A separate
 * reader serves prompts.
 */
#include "common/args.hpp"

#include <glob.h>

#include <cstdio>
#include <new>

#include "common/alloc.hpp"

namespace kv {

std::vector<std::string> expand_wildcard_word(const std::string& word) {
    std::vector<std::string> out;
    bool pattern = !word.empty() && word[0] != '-' && word.find_first_of("*?") != std::string::npos;
    glob_t g{};
    if (pattern && glob(word.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
        for (std::size_t k = 0; k < g.gl_pathc; ++k) out.emplace_back(g.gl_pathv[k]);
    } else {
        out.push_back(word);
    }
    // glob may have allocated even when it failed, so freeing depends on the call having been
    // made, not on a match.
    if (pattern) globfree(&g);
    return out;
}

std::vector<std::string> expand_wildcards(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (i == 0) {
            out.push_back(std::move(arg));
            continue;
        }
        std::vector<std::string> names = expand_wildcard_word(arg);
        out.insert(out.end(), names.begin(), names.end());
    }
    return out;
}

std::optional<std::string> read_prompt_line() {
    std::fflush(stdout);
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    // An empty line gives an empty string, and a last line without a newline is still returned.
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int run_program(int argc, char** argv,
                const std::function<int(std::vector<std::string>& args)>& body) {
    int status;
    try {
        // Expansion sits inside the try so that exhausted memory here also ends in status 1.
        std::vector<std::string> args = expand_wildcards(argc, argv);
        status = body(args);
    } catch (const ProgramExit& e) {
        status = e.status;
    } catch (const std::bad_alloc&) {
        std::fputs(kOutOfMemoryMessage, stdout);
        status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

}  // namespace kv
