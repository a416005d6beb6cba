/*
 * Runs one child program at a time and waits for it, while stop signals are noted and passed on.
 * The signal handler and spawn_and_wait share two flags: the latest stop signal and the process id
 * of the child being waited for. The handler has to be installed before the first spawn;
 * afterwards stop_signal() tells whether to clean up and finish with end_by_signal().
 */
#include "shell/common/spawn.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

extern char** environ;

namespace kv::shell {

namespace {

volatile std::sig_atomic_t g_stop_signal = 0;
volatile std::sig_atomic_t g_child = 0;  // the child being waited for

void on_stop_signal(int signal) {
    g_stop_signal = signal;
    pid_t child = static_cast<pid_t>(g_child);
    if (child > 0) ::kill(child, signal);
}

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART a signal interrupts waitpid, which spawn_and_wait then retries.
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal the caller of the program ignores stays ignored.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int stop_signal() { return g_stop_signal; }

void end_by_signal(int signal) {
    // Death by a signal skips the stdio flush of a normal exit.
    std::fflush(stdout);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // A blocked signal would only stay pending after raise. Should the program survive even so, it
    // exits with 128 plus the signal, 130 for SIGINT.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

SpawnResult spawn_and_wait(const std::string& program, const std::vector<std::string>& argv,
                           bool search) {
    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);

    SpawnResult result;
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so errno is not consulted.
    int rc = search ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, cargv.data(), environ)
                    : posix_spawn(&pid, program.c_str(), nullptr, nullptr, cargv.data(), environ);
    if (rc != 0) {
        result.error = rc;
        return result;
    }
    result.started = true;
    g_child = pid;
    // A signal noted before g_child was set reached no child, so it is sent now.
    if (g_stop_signal != 0) ::kill(pid, g_stop_signal);
    int wstatus = 0;
    pid_t got;
    do {
        got = waitpid(pid, &wstatus, 0);
    } while (got < 0 && errno == EINTR);
    g_child = 0;
    if (got < 0) {
        // waitpid itself failed, so the outcome is unknown and counts as failure.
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
