// A stand-in for the children of the compiler shell and the library builder
// (kvparse, kvrefine, kvemit, kvweave, kvasm, kvbind, kvshell, kvpack).
//
// Placed under a child's name (see --place) it prints "| " and its argument
// vector, prints the lines of every list file it is given ("-@FILE" for the
// parser, "-lFILE" for the linker), writes the output files the real child
// would write, removes the temporaries the real child removes, and exits
// with 1 when STUB_FAIL names it.
//
//   shellstub --place DIR NAME...   makes DIR/NAME a link to this program, or
//                                   with NAME=bin to the real program NAME
//   shellstub --fill FILE HEAD TEXT COUNT
//                                   writes HEAD and COUNT copies of TEXT
//
// STUB_FAIL, STUB_KILL, STUB_NOWRITE and STUB_WAIT hold blank-separated
// items "NAME" or "NAME:WORD" (WORD one of the arguments): a matching child
// fails, is killed by a signal, runs without writing its outputs, or makes
// the file NAME.waiting and waits for a signal. STUB_SHOW names
// files each child reports as present (with their first line) or missing,
// STUB_SHOWENV environment variables it reports.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool matches(const char* variable, const std::string& role, const std::vector<std::string>& args) {
    const char* value = std::getenv(variable);
    if (!value) return false;
    std::istringstream items(value);
    for (std::string item; items >> item;) {
        auto colon = item.find(':');
        if (colon == std::string::npos) {
            if (item == role) return true;
            continue;
        }
        if (item.substr(0, colon) != role) continue;
        std::string word = item.substr(colon + 1);
        for (const std::string& a : args)
            if (a == word) return true;
    }
    return false;
}

std::vector<std::string> read_lines(const std::string& name) {
    std::vector<std::string> lines;
    std::ifstream in(name);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool write_text(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::printf("| cannot write %s\n", name.c_str());
        return false;
    }
    return true;
}

int place(int argc, char** argv) {
    if (argc < 3) return 2;
    fs::path dir = argv[2];
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return 2;
    for (int i = 3; i < argc; ++i) {
        std::string name = argv[i];
        fs::path target = self;
        if (auto eq = name.find('='); eq != std::string::npos) {
            target = self.parent_path().parent_path() / name.substr(eq + 1) / name.substr(0, eq);
            name.resize(eq);
        }
        fs::remove(dir / name, ec);
        fs::create_symlink(target, dir / name, ec);
        if (ec) {
            std::fprintf(stderr, "cannot link %s: %s\n", name.c_str(), ec.message().c_str());
            return 2;
        }
    }
    return 0;
}

std::string extension_value(const std::vector<std::string>& args, const std::string& option,
                             const std::string& fallback) {
    std::string ext = fallback;
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) ext = args[i + 1];
    if (ext.empty() || ext[0] != '.') ext = "." + ext;
    return ext;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--place") return place(argc, argv);
    if (argc == 6 && std::string(argv[1]) == "--fill") {
        std::string text = argv[3];
        for (long n = std::atol(argv[5]); n > 0; --n) text += argv[4];
        return write_text(argv[2], text) ? 0 : 2;
    }

    std::string role = fs::path(argv[0]).filename().string();
    std::vector<std::string> args(argv + 1, argv + argc);

    std::string line = "|";
    line += " " + std::string(argv[0]);
    for (const std::string& a : args) line += " " + a;
    std::printf("%s\n", line.c_str());

    // The parser's "-@" and the linker's "-l" list files.
    std::vector<std::string> expanded;
    for (const std::string& a : args) {
        bool list = (role == "kvparse" && a.rfind("-@", 0) == 0) ||
                    (role == "kvbind" && a.rfind("-l", 0) == 0 && a.size() > 2);
        if (!list) {
            expanded.push_back(a);
            continue;
        }
        std::string name = a.substr(2);
        if (access(name.c_str(), R_OK) != 0) {
            expanded.push_back(a);
            continue;
        }
        std::printf("| %s holds:\n", name.c_str());
        for (const std::string& l : read_lines(name)) {
            std::printf("|   %s\n", l.c_str());
            expanded.push_back(l);
        }
    }

    // STUB_SHOW: files whose presence the child reports, with their first line.
    if (const char* show = std::getenv("STUB_SHOW")) {
        std::istringstream names(show);
        for (std::string name; names >> name;) {
            std::ifstream in(name);
            std::string first;
            if (!in) {
                std::printf("|   %s: missing\n", name.c_str());
            } else {
                std::getline(in, first);
                std::printf("|   %s: %s\n", name.c_str(), first.c_str());
            }
        }
    }
    // STUB_SHOWENV: environment variables the child reports.
    if (const char* show = std::getenv("STUB_SHOWENV")) {
        std::istringstream names(show);
        for (std::string name; names >> name;) {
            const char* v = std::getenv(name.c_str());
            if (v)
                std::printf("|   %s=%s\n", name.c_str(), v);
            else
                std::printf("|   %s unset\n", name.c_str());
        }
    }
    // STUB_WAIT: the child makes the file "<NAME>.waiting" and waits there
    // (a minute at most) for a signal.
    if (matches("STUB_WAIT", role, args)) {
        std::fflush(stdout);
        write_text(role + ".waiting", "waiting\n");
        for (int i = 0; i < 600; ++i) usleep(100000);
    }
    if (matches("STUB_KILL", role, args)) {
        std::fflush(stdout);
        std::raise(SIGTERM);
    }
    if (matches("STUB_FAIL", role, args)) return 1;
    if (matches("STUB_NOWRITE", role, args)) return 0;

    std::vector<std::string> names;
    for (const std::string& a : expanded)
        if (!a.empty() && a[0] != '-') names.push_back(a);

    bool ok = true;
    if (role == "kvparse" && names.size() >= 2) {
        ok = write_text(names[1], "icode of " + names[0] + "\n");
    } else if (role == "kvrefine" && names.size() >= 2) {
        ok = write_text(names[1], "optimized " + names[0] + "\n");
    } else if (role == "kvemit" && names.size() >= 2) {
        ok = write_text(names[1], "assembly from " + names[0] + "\n");
    } else if (role == "kvweave" && names.size() >= 2) {
        ok = write_text(names[1], "interlisted " + names[0] + "\n");
    } else if (role == "kvasm" && names.size() >= 2) {
        ok = write_text(names[1], "object of " + names[0] + "\n");
    } else if (role == "kvshell" && !names.empty()) {
        std::string member = names.back();
        std::string object = fs::path(member).replace_extension(extension_value(args, "-eo", "obj")).string();
        ok = write_text(object, "object of " + member + "\n");
    }
    // As the real children, remove the files they are done with: the
    // optimizer its input icode, the code generator its input icode and
    // its scratch file, the assembler the file named by "-t".
    if (ok) {
        std::error_code ec;
        if ((role == "kvrefine" || role == "kvemit") && names.size() >= 2) fs::remove(names[0], ec);
        if (role == "kvemit" && names.size() >= 3) fs::remove(names[2], ec);
        if (role == "kvasm")
            for (const std::string& a : args)
                if (a.size() > 2 && a.rfind("-t", 0) == 0) fs::remove(a.substr(2), ec);
    }
    return ok ? 0 : 1;
}
