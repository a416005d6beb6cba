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
    // print-only). A child that cannot be started stops the shell. A stop
    // signal (SIGINT, SIGTERM, SIGHUP) is passed on to the running child;
    // once it has ended the shell removes its temporaries and ends by that
    // signal.
    int run_tool(const std::vector<std::string>& argv);

    // Removes a temporary this run made (printed under --v), never a file
    // that another run or the user put under its name.
    void delete_temp(const std::string& path);
    void rename_over(const std::string& old_name, const std::string& new_name);

    // Makes the temporary `path` for the child about to run: a new empty
    // file, created exclusively (no file of that name, no symbolic link,
    // is taken over). A name this run already holds is kept. When the name
    // is taken by a file the run did not make, or cannot be made, the shell
    // says so, removes the temporaries it made and stops with status 1.
    void claim_temp(const std::string& path);
    // After a child ran: the temporaries in `written` are what that child
    // wrote under their names; a held temporary that is gone, or that is
    // another file now, is no longer the run's.
    void settle_temps(const std::vector<std::string>& written);
    // The held temporaries stay where they are and are no longer the run's
    // (files the children were asked to keep).
    void release_temps() { held_.clear(); }
    // Removes every temporary the run made that is still there.
    void remove_temps();
    // A file the shell made itself (a list file): removed with the
    // temporaries when a signal stops the run.
    void hold_made_file(const std::string& path);
    void forget_file(const std::string& path);

    // Ends the shell by a stop signal that arrived, after removing the
    // temporaries; returns when none arrived.
    void stop_if_signalled();

    int verbose() const { return verbose_; }

private:
    struct Held {
        std::string path;
        unsigned long long device = 0;
        unsigned long long inode = 0;
    };
    Held* find(const std::string& path);
    [[noreturn]] void stop(int status);

    std::string own_path_;
    int verbose_;
    std::vector<Held> held_;
};

}  // namespace kv::shell
