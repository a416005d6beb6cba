// The archiver's run: its state and its commands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/archive.hpp"
#include "archive/kvpack/pack_text.hpp"

namespace kv::pack {

struct NamedFile {
    std::string path;    // as given
    std::string member;  // the member name it stands for
    bool used = false;
};

struct Options {
    char command = 0;  // a, d, r, x or t
    bool quiet = false;
    bool update = false;
    bool symbols = false;
    bool verbose = false;
};

// The state of one run; main owns it.
class Packer {
public:
    // The whole run over the expanded arguments (program name first);
    // returns the exit status.
    int run(const std::vector<std::string>& args);

    // Removes the temporary archive, when one is open.
    void remove_temporary();

private:
    // Reading the command line or the command file.
    void read_arguments(const std::vector<std::string>& args);
    void read_command_file(const std::string& name);
    void read_letters(const std::string& letters);
    [[noreturn]] void usage() const;

    // Messages; fatal() ends the run with status 1.
    void report(Error code, const std::string& a = {}, const std::string& b = {}) const;
    [[noreturn]] void fatal(Error code, const std::string& a = {}, const std::string& b = {});
    void not_found(const std::string& name);

    // The archive as it was before the command.
    bool load_archive();
    void check_archive_fault();

    // Staging the members of the new archive.
    void copy_member(const kv::ar::Member& m);
    bool add_file(const std::string& path);
    NamedFile* match(const std::string& member_name);

    void add_new_files();
    void command_add();
    void command_delete();
    void command_replace();
    void command_extract();
    bool may_extract(const kv::ar::Member& m, const std::string& name);
    void command_table();
    void rebuild();

    std::string make_temporary();

    std::size_t arg_count_ = 0;  // arguments after the program name
    Options options_;
    std::string archive_;
    std::string command_file_;  // the @ file, when there is one
    std::vector<NamedFile> files_;
    bool failed_ = false;
    bool exists_ = false;  // the archive was there before the command
    kv::ar::Bytes old_bytes_;
    kv::ar::ArchiveView old_;
    kv::ar::Bytes staged_;  // the new archive's members, after the magic
    std::optional<std::string> temporary_;
};

}  // namespace kv::pack
