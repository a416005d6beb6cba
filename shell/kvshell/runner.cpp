/*
 * Runs the child tools and keeps account of the temporary files made for them. A file is held by
 * path together with device and inode, and is deleted only while the path still leads to that same
 * regular file. claim_temp creates a file before a child writes it, settle_temps brings the
 * records up to date afterwards, and delete_temp or remove_temps clears up. Verbosity 1 shows the
 * commands, and 2 or more shows them without running tools or touching files.
 */
#include "shell/kvshell/runner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/alloc.hpp"
#include "common/paths.hpp"
#include "shell/common/spawn.hpp"

namespace kv::shell {

namespace {

// lstat does not follow a symbolic link, so a link put in a file's place fails the regular-file
// test. The two outputs are set only on success.
bool plain_file_id(const std::string& path, unsigned long long& device, unsigned long long& inode) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    device = static_cast<unsigned long long>(st.st_dev);
    inode = static_cast<unsigned long long>(st.st_ino);
    return true;
}

}  // namespace

// Returns the child's status once it has started; a tool that cannot be started ends the program
// through stop. argv must hold at least the tool's name.
int Runner::run_tool(const std::vector<std::string>& argv) {
    stop_if_signalled();
    if (verbose_ != 0) std::fputs(format_vector(argv).c_str(), stdout);
    // Flushed before the child starts, so that the shell's own lines appear ahead of the child's
    // output.
    std::fflush(stdout);
    if (verbose_ >= 2) return 0;

    SpawnResult r = spawn_and_wait(argv[0], argv, true);
    stop_if_signalled();
    if (r.started) return r.status;
    // A tool that was not found is tried once more in the shell's own directory, provided the
    // shell was called with one. argv[0] keeps the bare name.
    if (r.error == ENOENT && has_directory(own_path_)) {
        std::string path = join_path(split_path(own_path_).dir, argv[0]);
        if (verbose_ != 0) {
            std::fputs("Cannot find executable - retrying where shell was found\n", stdout);
            std::printf("%s\n", path.c_str());
            std::fputs(format_vector(argv).c_str(), stdout);
        }
        std::fflush(stdout);
        r = spawn_and_wait(path, argv, false);
        stop_if_signalled();
        if (r.started) return r.status;
    }
    std::fputs(start_failure_message(argv[0], r.error).c_str(), stdout);
    stop(1);
}

void Runner::delete_temp(const std::string& path) {
    if (verbose_ != 0) std::printf("del %s\n", path.c_str());
    if (verbose_ > 1) return;
    // A path that is not held is left alone, and one whose file has been replaced is forgotten
    // without being deleted.
    Held* h = find(path);
    if (!h) return;
    unsigned long long device = 0, inode = 0;
    if (plain_file_id(path, device, inode) && device == h->device && inode == h->inode)
        ::unlink(path.c_str());
    forget_file(path);
}

void Runner::rename_over(const std::string& old_name, const std::string& new_name) {
    if (verbose_ != 0) std::printf("rename %s %s\n", old_name.c_str(), new_name.c_str());
    if (verbose_ <= 1) {
        std::remove(new_name.c_str());
        std::rename(old_name.c_str(), new_name.c_str());
    }
}

// The pointer leads into held_ and is invalid after an entry is added or removed.
Runner::Held* Runner::find(const std::string& path) {
    auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.path == path; });
    return it == held_.end() ? nullptr : &*it;
}

void Runner::claim_temp(const std::string& path) {
    stop_if_signalled();
    if (verbose_ > 1) return;
    if (Held* h = find(path)) {
        unsigned long long device = 0, inode = 0;
        // Still the file claimed earlier, so it is reused; O_EXCL below would refuse it.
        if (plain_file_id(path, device, inode) && device == h->device && inode == h->inode) return;
        forget_file(path);
    }
    // O_EXCL makes creation fail when anything already has this name, so a file from elsewhere is
    // never overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            std::printf(">> temporary file %s already exists and is not this run's: it is left as it is\n",
                        path.c_str());
        else
            std::printf(">> cannot create temporary file %s: %s\n", path.c_str(), std::strerror(errno));
        stop(1);
    }
    // Taken from the descriptor, not the path, so the identity recorded is that of the file just
    // created.
    struct stat st {};
    bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known) {
        ::unlink(path.c_str());
        std::printf(">> cannot create temporary file %s: %s\n", path.c_str(), std::strerror(errno));
        stop(1);
    }
    held_.push_back({path, static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)});
}

// A child may replace its output instead of rewriting it. If a file claimed as inode 10 is now
// inode 12, a path listed in written is kept with 12; an unlisted one is dropped and stays on
// disk.
void Runner::settle_temps(const std::vector<std::string>& written) {
    if (verbose_ > 1) return;
    std::vector<Held> kept;
    for (Held& h : held_) {
        unsigned long long device = 0, inode = 0;
        if (!plain_file_id(h.path, device, inode)) continue;
        bool wrote = std::find(written.begin(), written.end(), h.path) != written.end();
        if (wrote) {
            h.device = device;
            h.inode = inode;
        } else if (device != h.device || inode != h.inode) {
            continue;
        }
        kept.push_back(h);
    }
    held_ = std::move(kept);
}

void Runner::remove_temps() {
    for (const Held& h : held_) {
        unsigned long long device = 0, inode = 0;
        if (plain_file_id(h.path, device, inode) && device == h.device && inode == h.inode)
            ::unlink(h.path.c_str());
    }
    // Emptied so that a second call, as when stop goes on to stop_if_signalled, finds nothing to
    // do.
    held_.clear();
}

// Takes over a file that already exists, without creating it; if the path is no regular file,
// nothing is recorded.
void Runner::hold_made_file(const std::string& path) {
    unsigned long long device = 0, inode = 0;
    if (plain_file_id(path, device, inode)) held_.push_back({path, device, inode});
}

void Runner::forget_file(const std::string& path) {
    held_.erase(std::remove_if(held_.begin(), held_.end(), [&](const Held& h) { return h.path == path; }),
                held_.end());
}

void Runner::stop_if_signalled() {
    if (int signal = stop_signal()) {
        remove_temps();
        end_by_signal(signal);
    }
}

// Does not return. A pending signal takes precedence over the status; otherwise the exception
// carries it out, with the temporaries already removed.
void Runner::stop(int status) {
    std::fflush(stdout);
    remove_temps();
    stop_if_signalled();
    throw ProgramExit{status};
}

}  // namespace kv::shell
