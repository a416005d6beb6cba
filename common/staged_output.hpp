// An output written through a temporary file beside its target and renamed
// over the target only once the run has completed it, so that a run which
// fails, or which finds out late that the target is one of its inputs,
// leaves the target as it was.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kv {

class StagedOutput {
public:
    using FileId = std::pair<unsigned long long, unsigned long long>;  // device, inode

    StagedOutput() = default;
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;
    // A temporary still there is removed; the target is left alone.
    ~StagedOutput() { discard(); }

    // Opens the output NAME for writing with the fopen MODE ("w" or "wb").
    // A plain file, or a name that does not exist yet, is written to a new
    // temporary in the folder of the file the name reaches (through
    // symbolic links), made with the existing file's permissions, else
    // 0666 less the umask. Anything else (a device such as /dev/null, a
    // pipe) is opened and written directly, as is a plain file whose folder
    // takes no new file. Null when it cannot be opened (errno tells why).
    // The caller closes the file and then calls commit() or discard().
    std::FILE* open(const std::string& name, const char* mode);

    // After the caller closed the file without error: renames the temporary
    // over the target. 0, or the errno of the failed rename (the temporary
    // is then removed). Nothing to do for an output written directly.
    int commit();

    // Removes the temporary, if any; the target is untouched.
    void discard();

    // True while a temporary stands for the target.
    bool staged() const { return !temp_.empty(); }
    const std::string& target() const { return target_; }
    const std::string& temp_name() const { return temp_; }

    // The files an input of the run must not be: the target as it stood
    // when opened (when it existed) and the file being written.
    const std::vector<FileId>& identities() const { return ids_; }

private:
    std::string name_;    // as given
    std::string target_;  // the file renamed over: the name with links followed
    std::string temp_;    // empty when written directly or settled
    std::vector<FileId> ids_;
};

}  // namespace kv
