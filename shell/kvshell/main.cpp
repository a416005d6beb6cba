// kvshell: the compiler shell. Maps one option set onto the command lines of
// the parser, optimizer, code generator, interlister, assembler and linker,
// runs them for each input and links at the end.
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>

#include "common/alloc.hpp"
#include "common/args.hpp"
#include "common/env.hpp"
#include "common/file_identity.hpp"
#include "shell/common/spawn.hpp"
#include "shell/kvshell/chain.hpp"
#include "shell/kvshell/options.hpp"
#include "shell/kvshell/usage.hpp"

namespace {

std::optional<std::string> read_command_file(const std::string& name) {
    if (!kv::is_plain_file(name)) return std::nullopt;
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

int run_shell(std::vector<std::string>& args) {
    using namespace kv::shell;
    if (args.size() <= 1) {
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    }
    Settings settings;
    settings.tmp_dir = kv::get_env("TMP").value_or("");

    TokenSource tokens(args, [] { return kv::get_env("C_OPTION"); });
    std::string messages;
    parse_shell_options(tokens, settings, messages, read_command_file);
    finish_settings(settings, messages);
    std::fputs(messages.c_str(), stdout);

    if (settings.inputs.empty() && !settings.link_runs) {
        std::fputs(">> no source files\n", stdout);
        return 0;
    }

    Runner runner(args[0], settings.verbose);
    Chain chain(settings, runner);
    if (settings.link_runs && chain.refuse_link_overwrites()) return 1;
    catch_stop_signals();
    bool ok = true;
    // A name that matched nothing is handed to no child (which would expand
    // it again, to other files): it is no file that can be opened.
    std::vector<Input> inputs;
    for (Input& in : settings.inputs) {
        if (has_wildcard(in.path)) {
            std::printf(">> Cannot open %s\n", in.path.c_str());
            ok = false;
        } else {
            inputs.push_back(std::move(in));
        }
    }
    settings.inputs = std::move(inputs);
    chain.warn_shared_objects();
    for (std::size_t i = 0; i < settings.inputs.size(); ++i) {
        switch (settings.inputs[i].kind) {
        case kCSource: ok = chain.compile_c_file(i) && ok; break;
        case kAsmSource: ok = chain.assemble_file(i) && ok; break;
        default: break;
        }
    }
    if (settings.link_runs && ok) ok = chain.link_files();
    runner.stop_if_signalled();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return kv::run_program(argc, argv, [](std::vector<std::string>& args) {
        try {
            return run_shell(args);
        } catch (const std::bad_alloc&) {
            std::fputs(">> Out of memory\n", stdout);
            return 1;
        }
    });
}
