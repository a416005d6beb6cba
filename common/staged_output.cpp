/*
 * Creates the temporary, then either moves it over the target or deletes it. The state lies in
 * temp_: it is set only once a temporary is open as a stream, and commit and discard do nothing
 * while it is empty. Since open begins with discard, one object can serve several outputs in turn.
 */
#include "common/staged_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_identity.hpp"

namespace kv {

namespace {

// Names tried for the temporary before the output is written directly.
constexpr int kTempTries = 100;

StagedOutput::FileId id_of(const struct stat& st) {
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

}  // namespace

std::FILE* StagedOutput::open(const std::string& name, const char* mode) {
    discard();
    name_ = name;
    target_ = name;
    ids_.clear();

    struct stat st {};
    const bool exists = ::stat(name.c_str(), &st) == 0;
    // A dangling link also gives ENOENT and is staged; other stat errors fall through to the
    // direct fopen.
    const bool stageable = exists ? S_ISREG(st.st_mode) : errno == ENOENT;
    if (exists) ids_.push_back(id_of(st));

    if (stageable) {
        std::string target = resolved_path(name);
        std::string::size_type slash = target.rfind('/');
        // The temporary shares the target's folder because rename cannot cross file systems.
        std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        static unsigned counter = 0;
        for (int i = 0; i < kTempTries; ++i) {
            std::string temp = dir + "." + base + "." + std::to_string(::getpid()) + "." +
                               std::to_string(++counter) + ".tmp";
            // O_EXCL refuses a name already in use, and the next counter value is tried; any other
            // error leads to the direct write.
            int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                break;
            }
            struct stat tst {};
            std::FILE* f = nullptr;
            // The umask trims the mode given at creation, so an existing file's permission bits
            // are set explicitly.
            if ((!exists || ::fchmod(fd, st.st_mode & 07777) == 0) && ::fstat(fd, &tst) == 0)
                f = ::fdopen(fd, mode);
            if (!f) {
                ::close(fd);
                ::unlink(temp.c_str());
                break;
            }
            target_ = target;
            temp_ = temp;
            ids_.push_back(id_of(tst));
            return f;
        }
    }

    // Written directly: a device, a pipe, or a folder that takes no temporary.
    std::FILE* f = std::fopen(name.c_str(), mode);
    if (f) {
        struct stat fst {};
        if (::fstat(fileno(f), &fst) == 0 && !(exists && id_of(fst) == id_of(st))) ids_.push_back(id_of(fst));
    }
    return f;
}

int StagedOutput::commit() {
    if (temp_.empty()) return 0;
    int error = 0;
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        // EIO replaces a zero errno, because returning 0 would report success.
        error = errno ? errno : EIO;
        ::unlink(temp_.c_str());
    }
    temp_.clear();
    return error;
}

void StagedOutput::discard() {
    if (temp_.empty()) return;
    ::unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace kv
