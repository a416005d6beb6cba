#include "shell/kvshell/runner.hpp"

#include <cerrno>
#include <cstdio>

#include "common/alloc.hpp"
#include "common/paths.hpp"
#include "shell/common/spawn.hpp"

namespace kv::shell {

int Runner::run_tool(const std::vector<std::string>& argv) {
    if (verbose_ != 0) std::fputs(format_vector(argv).c_str(), stdout);
    std::fflush(stdout);
    if (verbose_ >= 2) return 0;

    SpawnResult r = spawn_and_wait(argv[0], argv, true);
    if (r.started) return r.status;
    if (r.error == ENOENT && has_directory(own_path_)) {
        std::string path = join_path(split_path(own_path_).dir, argv[0]);
        if (verbose_ != 0) {
            std::fputs("Cannot find executable - retrying where shell was found\n", stdout);
            std::printf("%s\n", path.c_str());
            std::fputs(format_vector(argv).c_str(), stdout);
        }
        std::fflush(stdout);
        r = spawn_and_wait(path, argv, false);
        if (r.started) return r.status;
    }
    std::fputs(start_failure_message(argv[0], r.error).c_str(), stdout);
    std::fflush(stdout);
    throw ProgramExit{1};
}

void Runner::delete_temp(const std::string& path) {
    if (verbose_ != 0) std::printf("del %s\n", path.c_str());
    if (verbose_ <= 1) std::remove(path.c_str());
}

void Runner::rename_over(const std::string& old_name, const std::string& new_name) {
    if (verbose_ != 0) std::printf("rename %s %s\n", old_name.c_str(), new_name.c_str());
    if (verbose_ <= 1) {
        std::remove(new_name.c_str());
        std::rename(old_name.c_str(), new_name.c_str());
    }
}

}  // namespace kv::shell
