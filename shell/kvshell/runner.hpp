// How the compiler shell starts its children and touches its files; all of
// it obeys the verbose count (1: print and act, 2 or more: print only).
#pragma once

#include <string>
#include <vector>

namespace kv::shell {

class Runner {
public:
    Runner(std::string own_path, int verbose) : own_path_(std::move(own_path)), verbose_(verbose) {}

    // Runs the child named in argv[0] and returns its exit status (0 under
    // print-only). A child that cannot be started stops the shell.
    int run_tool(const std::vector<std::string>& argv);

    void delete_temp(const std::string& path);
    void rename_over(const std::string& old_name, const std::string& new_name);

    int verbose() const { return verbose_; }

private:
    std::string own_path_;
    int verbose_;
};

}  // namespace kv::shell
