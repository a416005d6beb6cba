/*
 * Carries inputs through the child tools: C sources through parser, optional optimizer, code
 * generator, optional interlister and assembler, assembly files through the assembler alone, and
 * the resulting objects to the linker. Each step's output file is the next step's input, and the
 * names come from the input's base name and the directories in the shared settings s_. Before a
 * tool runs, its output names are compared with the inputs, so that no source is overwritten.
 * runner_ starts the tools and keeps track of temporary files. In program mode one compilation
 * covers all C sources, which compiling, warning and linking must all take into account.
 */
#include "shell/kvshell/chain.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/alloc.hpp"
#include "common/file_identity.hpp"
#include "common/paths.hpp"
#include "shell/common/files.hpp"

namespace kv::shell {

namespace {

// More inputs than this put the parser's and the linker's file names into
// list files.
constexpr std::size_t kListFileThreshold = 10;

// Gives the form in which split_path reports extensions, so ".obj" and "obj" both compare as
// "obj".
std::string bare_ext(const std::string& ext) {
    return !ext.empty() && ext.front() == '.' ? ext.substr(1) : ext;
}

void print_bracketed(char open, const PathParts& parts, char close) {
    if (parts.ext.empty())
        std::printf("%c%s%c\n", open, parts.base.c_str(), close);
    else
        std::printf("%c%s.%s%c\n", open, parts.base.c_str(), parts.ext.c_str(), close);
}

// A list file from mkstemp in `dir` (the current directory when empty).
struct ListFile {
    // create_list_file opens the stream and write_list_file closes it on every path, so callers
    // deal with the name alone afterwards.
    std::string name;
    std::FILE* file = nullptr;
};

bool create_list_file(const std::string& dir, ListFile& out) {
    std::string tmpl = join_path(dir, "kvXXXXXX");
    // mkstemp writes the chosen name over the X characters, so it needs a modifiable,
    // null-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return false;
    out.name = buf.data();
    out.file = ::fdopen(fd, "w");
    // When fdopen fails the descriptor still belongs to this function, so it is closed here and
    // the empty file removed.
    if (!out.file) {
        ::close(fd);
        std::remove(out.name.c_str());
        return false;
    }
    return true;
}

// Writes the lines and closes the file; false (file removed) on a failure.
bool write_list_file(ListFile& list, const std::vector<std::string>& lines) {
    bool ok = true;
    for (const std::string& line : lines)
        if (std::fprintf(list.file, "%s\n", line.c_str()) < 0) ok = false;
    // Flushing brings out errors of buffered writes, such as a full disk, while errno can still be
    // saved; the fclose below may change it.
    if (std::fflush(list.file) != 0) ok = false;
    int err = ok ? 0 : errno;
    // fclose stands first in the condition so that the file is closed even after a failed write.
    // Its own error is used just when nothing failed earlier.
    if (std::fclose(list.file) != 0 && ok) {
        ok = false;
        err = errno;
    }
    list.file = nullptr;
    if (!ok) {
        std::printf(">> cannot write %s: %s\n", list.name.c_str(), std::strerror(err));
        std::remove(list.name.c_str());
    }
    return ok;
}

}  // namespace

// Starts an argument vector with the tool's program and configured options; callers append the
// file names behind them.
std::vector<std::string> Chain::vector_for(Tool tool) const {
    std::vector<std::string> argv{s_.tools[tool].program};
    argv.insert(argv.end(), s_.tools[tool].options.begin(), s_.tools[tool].options.end());
    return argv;
}

// Returns true, after a message, when a file to be written is one of the inputs or equals an
// earlier entry of the list. The second test catches extension settings that give two steps the
// same file, for example an object extension equal to the assembly one.
bool Chain::refuse_overwrites(const std::string& input, const std::vector<std::string>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        bool clash = false;
        for (const Input& in : s_.inputs)
            if (kv::same_file(files[i], in.path)) clash = true;
        for (std::size_t j = 0; j < i && !clash; ++j)
            if (kv::same_file(files[i], files[j])) clash = true;
        if (clash) {
            std::printf(">> %s skipped: %s would be overwritten\n", input.c_str(), files[i].c_str());
            return true;
        }
    }
    return false;
}

bool has_wildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

namespace {

// The linker's options whose value may stand in the next argument.
bool link_option_takes_value(const std::string& arg) {
    // Exactly two characters means that the value is not attached: "-o" takes the next argument,
    // while "-oprog.out" already carries its own.
    if (arg.size() != 2 || arg[0] != '-') return false;
    return std::string_view("eEfFgGiILlmMoOtTuU").find(arg[1]) != std::string_view::npos;
}

}  // namespace

// Collects file names from the linker arguments: the values of -o and -m in either case and,
// unless outputs_only is set, the plain arguments too. For "-o a.out x.obj" the result is "a.out"
// with outputs_only and "a.out", "x.obj" without.
std::vector<std::string> Chain::link_file_names(bool outputs_only) const {
    std::vector<std::string> names;
    const std::vector<std::string>& a = s_.link_args;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string& arg = a[i];
        if (arg.empty() || arg[0] != '-') {
            if (!outputs_only) names.push_back(arg);
            continue;
        }
        if (arg.size() < 2) continue;
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
        std::string value;
        if (link_option_takes_value(arg)) {
            // Stepping over the value keeps it from being taken for a plain file name in the next
            // round. An option at the very end has no value and yields no name.
            if (i + 1 < a.size()) value = a[++i];
        } else {
            value = arg.substr(2);
        }
        if ((letter == 'o' || letter == 'm') && !value.empty()) names.push_back(value);
    }
    return names;
}

bool Chain::refuse_link_overwrites() {
    for (const std::string& name : link_file_names(true)) {
        for (const Input& in : s_.inputs) {
            if (kv::same_file(name, in.path)) {
                std::printf(">> link skipped: %s would be overwritten\n", in.path.c_str());
                return true;
            }
        }
    }
    return false;
}

// An object input stands for itself. Any other input maps to its base name in the object
// directory, so its own directory is lost.
std::string Chain::object_of(const Input& input) const {
    if (input.kind == kObject) return input.path;
    return join_path(s_.obj_dir, split_path(input.path).base, s_.obj_ext);
}

// Warns and does not stop anything. Because object names drop the source directory, "a/x.c" and
// "b/x.c" both make the same object, and the later one would replace the earlier.
void Chain::warn_shared_objects() {
    std::vector<std::pair<std::string, std::string>> made;  // object, input
    bool c_seen = false;
    for (const Input& in : s_.inputs) {
        if (in.kind == kObject) continue;
        Input named = in;
        // In program mode all C sources make one object, so just the first is considered, under
        // the program's name if there is one. Without this every further C source would be looked
        // at as an object that is never made.
        if (in.kind == kCSource && s_.program_mode) {
            if (c_seen) continue;
            c_seen = true;
            if (s_.program_name) named.path = *s_.program_name;
        }
        std::string object = object_of(named);
        for (const auto& [other_object, other_input] : made) {
            if (kv::same_file(object, other_object)) {
                std::printf(">> warning: %s and %s both make %s\n", other_input.c_str(),
                            in.path.c_str(), object.c_str());
                // One warning per input is enough, even if several earlier inputs share the
                // object.
                break;
            }
        }
        made.emplace_back(object, in.path);
    }
}

// Runs the parser directly or, for many inputs in program mode, through a list file named with
// "-@". Returns true when the parser exits with 0; a list file that cannot be made or written
// counts as a failure.
bool Chain::run_parser(const std::vector<std::string>& argv, const std::string& input,
                       const std::string& icode) {
    auto run = [&](const std::vector<std::string>& vector) {
        // With preprocessing alone the parser's output is the result the user asked for, so it is
        // not claimed as a temporary.
        if (!s_.preprocess_only) runner_.claim_temp(icode);
        int status = runner_.run_tool(vector);
        runner_.settle_temps({icode});
        return status;
    };
    // All inputs count here, not just C sources: 10 still go on the command line, 11 use the list
    // file.
    if (!(s_.inputs.size() > kListFileThreshold && s_.program_mode)) return run(argv) == 0;

    std::vector<std::string> lines(argv.begin() + 1, argv.end());
    for (const std::string& line : lines) {
        // An empty argument or one with white space is refused before the list file is created, so
        // this return leaves nothing to remove.
        if (line.empty() || line.find_first_of(" \t\n\v\f\r") != std::string::npos) {
            std::printf(">> %s skipped: \"%s\" cannot be passed in a parser list file\n", input.c_str(),
                        line.c_str());
            return false;
        }
    }
    ListFile list;
    if (!create_list_file(s_.tmp_dir, list)) return false;
    if (!write_list_file(list, lines)) return false;
    runner_.hold_made_file(list.name);
    int status = run({argv[0], "-@" + list.name});
    runner_.forget_file(list.name);
    // A verbose run leaves the list file in place.
    if (runner_.verbose() == 0) std::remove(list.name.c_str());
    return status == 0;
}

// Returns false when the input is refused or a required step fails. In program mode the first call
// compiles every C source together, and later calls return true at once.
bool Chain::compile_c_file(std::size_t index) {
    if (s_.program_mode) {
        if (first_c_done_) return true;
        first_c_done_ = true;
    }
    // A copy, not a reference: the path in s_.inputs may be replaced by the program name below,
    // while the parser still needs the real source name.
    const std::string input = s_.inputs[index].path;
    PathParts parts = split_path(input);
    std::string base = parts.base;
    if (s_.program_mode && s_.program_name) base = split_path(*s_.program_name).base;

    const std::string& tmp = s_.tmp_dir;
    const bool weave = s_.interlist != 0;
    std::string if_file = join_path(tmp, base, ".if");
    std::string opt_file = join_path(tmp, base, ".opt");
    // The generated assembly goes to the user's directory just when it is kept and not
    // interlisted. With interlisting the plain version is an intermediate in the temporary
    // directory, and the woven one takes the final name.
    std::string asm_file = join_path(s_.keep_asm && !weave ? s_.asm_dir : tmp, base, s_.asm_ext);
    std::string cl_file = join_path(s_.asm_dir, base, ".cl");
    std::string woven_asm = join_path(s_.asm_dir, base, s_.asm_ext);
    std::string tmp_file = join_path(tmp, base, ".tmp");
    std::string obj_file = join_path(s_.obj_dir, base, s_.obj_ext);

    // Lists the files of the steps that will run, so a name that is not going to be written cannot
    // cause a refusal.
    std::vector<std::string> chain_files{if_file};
    if (!s_.preprocess_only) {
        if (s_.optimize) chain_files.push_back(opt_file);
        chain_files.push_back(asm_file);
        chain_files.push_back(tmp_file);
        if (weave) chain_files.push_back(cl_file);
        if (!s_.no_asm) chain_files.push_back(obj_file);
    }
    if (refuse_overwrites(input, chain_files)) return false;
    // Checked apart from the list above because woven_asm may be the same file as asm_file, when
    // the temporary and assembly directories coincide. In one list that allowed case would count
    // as a clash.
    if (weave && !s_.preprocess_only && !kv::same_file(woven_asm, asm_file) &&
        refuse_overwrites(input, {woven_asm}))
        return false;

    if (s_.quiet < 2 && !s_.program_mode) print_bracketed('[', parts, ']');
    // From here on the entry carries the program name, so that link_files derives the same object
    // name as the one used here.
    if (s_.program_mode && s_.program_name) s_.inputs[index].path = *s_.program_name;

    const bool progress = s_.program_mode && s_.quiet == 1;
    auto announce = [&](const char* step) {
        if (progress) std::printf("%c%s%c\n", '[', step, ']');
    };

    std::vector<std::string> argv = vector_for(kParser);
    argv.push_back(input);
    argv.push_back(if_file);
    if (s_.program_mode) {
        // The first source is already in the vector as the input; "-p" is followed by the C
        // sources behind it, in their given order.
        argv.push_back("-p");
        for (std::size_t i = index + 1; i < s_.inputs.size(); ++i)
            if (s_.inputs[i].kind == kCSource) argv.push_back(s_.inputs[i].path);
    }
    // The temporaries of the chain are made by the shell, each just before
    // the child that writes it runs; a failed step removes those still
    // there. What the children leave on success (their debugging options
    // keep files) stays.
    auto failed = [&] {
        runner_.remove_temps();
        return false;
    };
    if (!run_parser(argv, input, if_file)) return failed();
    if (s_.preprocess_only) return true;

    std::string icode = if_file;
    if (s_.optimize) {
        announce("Optimizing");
        argv = vector_for(kOptimizer);
        argv.push_back(if_file);
        argv.push_back(opt_file);
        runner_.claim_temp(opt_file);
        int status = runner_.run_tool(argv);
        runner_.settle_temps({opt_file});
        // A failed optimizer does not end the chain. icode still names the parser's output, so the
        // code generator works on that instead, and the unusable optimizer file is deleted.
        if (status == 0)
            icode = opt_file;
        else
            runner_.delete_temp(opt_file);
    }

    announce("Generating");
    argv = vector_for(kEmitter);
    argv.push_back(icode);
    argv.push_back(asm_file);
    argv.push_back(tmp_file);
    // A plain assembly file the user keeps is a result, so it is not claimed as a temporary.
    const bool asm_is_temp = !(s_.keep_asm && !weave);
    if (asm_is_temp) runner_.claim_temp(asm_file);
    runner_.claim_temp(tmp_file);
    int status = runner_.run_tool(argv);
    runner_.settle_temps({asm_file, tmp_file});
    if (status != 0) return failed();

    if (weave) {
        announce("Interlisting");
        argv = vector_for(kWeaver);
        argv.push_back(asm_file);
        argv.push_back(cl_file);
        status = runner_.run_tool(argv);
        runner_.settle_temps({});
        if (status != 0) return failed();
        // The plain assembly must go before the rename. Both names can mean the same file, and
        // deleting afterwards would then remove the woven result.
        runner_.delete_temp(asm_file);
        runner_.rename_over(cl_file, woven_asm);
        // The assembler below now reads the woven file.
        asm_file = woven_asm;
    }

    if (!s_.no_asm) {
        announce("Assembling");
        argv = vector_for(kAssembler);
        argv.push_back(asm_file);
        argv.push_back(obj_file);
        argv.push_back("-t" + tmp_file);
        runner_.claim_temp(tmp_file);
        status = runner_.run_tool(argv);
        runner_.settle_temps({});
        if (status != 0) return failed();
    }
    if (!s_.keep_asm) runner_.delete_temp(asm_file);
    runner_.release_temps();
    return true;
}

// Assembles one input straight to an object, with no temporaries to track. Debugging is passed as
// "-g" here, which the assembler step of compile_c_file does not add.
bool Chain::assemble_file(std::size_t index) {
    const std::string input = s_.inputs[index].path;
    PathParts parts = split_path(input);
    std::string obj_file = join_path(s_.obj_dir, parts.base, s_.obj_ext);
    if (refuse_overwrites(input, {obj_file})) return false;

    std::vector<std::string> argv = vector_for(kAssembler);
    if (s_.debug) argv.push_back("-g");
    if (s_.quiet < 2) print_bracketed('<', parts, '>');
    argv.push_back(input);
    argv.push_back(obj_file);
    return runner_.run_tool(argv) == 0;
}

// Builds the linker's command from the inputs and runs it. Returns false for an unmatched wildcard
// or a failing linker, but throws ProgramExit when the list file cannot be made or written.
bool Chain::link_files() {
    // A name that matched nothing is no file for the linker to expand.
    bool named_ok = true;
    for (const std::string& name : link_file_names(false)) {
        if (has_wildcard(name)) {
            std::printf(">> Cannot open %s\n", name.c_str());
            named_ok = false;
        }
    }
    if (!named_ok) return false;
    if (s_.quiet < 2) std::printf("%c%s%c\n", '<', "Linking", '>');
    std::vector<std::string> argv{"kvbind"};
    if (s_.quiet != 0) argv.push_back("-q");
    if (s_.link_version) argv.push_back(*s_.link_version);
    if (s_.c_count > 0) argv.push_back("-c");

    // The reverse of the parser's rule: the list is used outside program mode, where each C source
    // has an object of its own.
    const bool use_list = s_.inputs.size() > kListFileThreshold && !s_.program_mode;
    ListFile list;
    if (use_list && !create_list_file(s_.tmp_dir, list)) {
        std::fputs(">> Error opening temporary file\n", stdout);
        throw ProgramExit{1};
    }

    std::vector<std::string> lines;
    bool c_seen = false;
    for (const Input& in : s_.inputs) {
        if (s_.program_mode && in.kind == kCSource) {
            // The C sources of program mode share one object, so it is named once, at the place of
            // the first C source.
            if (c_seen) continue;
            c_seen = true;
        }
        std::string with_ext;
        std::string without_ext;
        if (in.kind == kObject) {
            with_ext = in.path;
            PathParts parts = split_path(in.path);
            // On the command line a lower-case "obj" extension is dropped, "lib/a.obj" becoming
            // "lib/a", while any other name stays whole. The list file gets the full name in both
            // cases.
            without_ext = parts.ext == "obj" ? parts.dir + parts.base : in.path;
        } else {
            std::string base = split_path(in.path).base;
            with_ext = join_path(s_.obj_dir, base, s_.obj_ext);
            without_ext = bare_ext(s_.obj_ext) == "obj" ? join_path(s_.obj_dir, base) : with_ext;
        }
        if (use_list)
            lines.push_back(with_ext);
        else
            argv.push_back(without_ext);
    }
    if (use_list) {
        if (!write_list_file(list, lines)) throw ProgramExit{1};
        argv.push_back("-l" + list.name);
        runner_.hold_made_file(list.name);
    }
    // The user's linker arguments follow the objects, in the order in which they were given.
    argv.insert(argv.end(), s_.link_args.begin(), s_.link_args.end());
    int status = runner_.run_tool(argv);
    if (use_list) {
        runner_.forget_file(list.name);
        // Removed whether or not the link succeeded, and in verbose runs too, unlike the parser's
        // list.
        std::remove(list.name.c_str());
    }
    return status == 0;
}

}  // namespace kv::shell
