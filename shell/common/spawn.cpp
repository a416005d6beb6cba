#include "shell/common/spawn.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace kv::shell {

SpawnResult spawn_and_wait(const std::string& program, const std::vector<std::string>& argv,
                           bool search) {
    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);

    SpawnResult result;
    pid_t pid = 0;
    int rc = search ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, cargv.data(), environ)
                    : posix_spawn(&pid, program.c_str(), nullptr, nullptr, cargv.data(), environ);
    if (rc != 0) {
        result.error = rc;
        return result;
    }
    result.started = true;
    int wstatus = 0;
    pid_t got;
    do {
        got = waitpid(pid, &wstatus, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        result.status = 1;
    } else if (WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    } else {
        result.status = 1;
    }
    return result;
}

std::string format_vector(const std::vector<std::string>& argv) {
    std::string out;
    for (const std::string& a : argv) out += a + " ";
    out += "\n";
    return out;
}

std::string start_failure_message(const std::string& name, int error) {
    switch (error) {
    case ENOENT: return ">> cannot find " + name + "\n";
    case E2BIG: return ">> cannot run " + name + " - too many arguments\n";
    case ENOMEM: return ">> cannot run " + name + " - not enough memory\n";
    default: return ">> cannot run " + name + "\n";
    }
}

}  // namespace kv::shell
