// Starting a child program and waiting for it, without a command interpreter.
#pragma once

#include <string>
#include <vector>

namespace kv::shell {

struct SpawnResult {
    bool started = false;
    int error = 0;   // errno of the failed start
    int status = 0;  // exit status; a child killed by a signal counts as failed (1)
};

// Starts `program` (searched on PATH when `search`) with `argv` (argv[0]
// included) and waits for it.
SpawnResult spawn_and_wait(const std::string& program, const std::vector<std::string>& argv,
                           bool search);

// Stop signals: after catch_stop_signals() a SIGINT, SIGTERM or SIGHUP is
// noted and passed on to the child spawn_and_wait is waiting for (or is
// about to start), so the caller can clean up once the child has ended.
void catch_stop_signals();
// The stop signal that arrived, or 0.
int stop_signal();
// Ends the program by the signal with its default action (the status a
// shell sees is that of the signal).
[[noreturn]] void end_by_signal(int signal);

// Every element followed by one blank, then a newline.
std::string format_vector(const std::vector<std::string>& argv);

// The message for a child that could not be started, by the reason.
std::string start_failure_message(const std::string& name, int error);

}  // namespace kv::shell
