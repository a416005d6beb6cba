// kvcase: runs one program-level test case file.
//
//   kvcase --bin DIR [--bin DIR...] --data DIR --work DIR CASEFILE
//
// The case runs in a fresh folder WORK/<case name>; the folder is kept for
// inspection. The file format is described in tests/README.md.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// One "=== keyword args" block of a case file. parse() builds these in file order and step()
// carries them out in the same order.
struct Section {
    std::string keyword;
    std::vector<std::string> args;
    std::string content;  // lines between this header and the next, each ending in '\n'
    int line = 0;         // line number of the header
    bool closed = false;  // ended by "=== end": trailing blank lines belong to it
};

// Keywords whose section carries content.
bool takes_body(const std::string& k) {
    // After other keywords, such as run or env, parse() accepts only blank lines and # comments.
    return k == "file" || k == "hexfile" || k == "stdin" || k == "stdout" || k == "stderr" ||
           k == "output" || k == "output-hex";
}

bool is_blank_or_comment(const std::string& line) {
    auto p = line.find_first_not_of(" \t\r");
    // The npos test must come first, as line[p] needs a real position. Counting '\r' as blank lets
    // an empty line with a CRLF ending pass.
    return p == std::string::npos || line[p] == '#';
}

// Splits a command or header line into words: blanks separate, '...' and
// "..." group (inside double quotes \" and \\ are escapes); a backslash
// elsewhere is an ordinary character.
std::optional<std::vector<std::string>> split_words(const std::string& s) {
    std::vector<std::string> words;
    std::string cur;
    bool in_word = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(cur), cur.clear(), in_word = false;
            continue;
        }
        // Set before the quote test, so that '' still yields an empty word. Quoted and bare parts
        // join: a'b c'd is the single word "ab cd".
        in_word = true;
        if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            for (; j < s.size() && s[j] != c; ++j) {
                if (c == '"' && s[j] == '\\' && j + 1 < s.size() && (s[j + 1] == '"' || s[j + 1] == '\\'))
                    ++j;
                cur += s[j];
            }
            // An unclosed quote voids the whole line, which parse() reports as a bad section
            // header.
            if (j >= s.size()) return std::nullopt;
            i = j;
        } else {
            cur += c;
        }
    }
    if (in_word) words.push_back(cur);
    return words;
}

// An unreadable file and an empty one both return "", so a caller that must tell them apart passes
// ok.
std::string read_file(const fs::path& p, bool* ok = nullptr) {
    std::ifstream in(p, std::ios::binary);
    if (ok) *ok = static_cast<bool>(in);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool write_file(const fs::path& p, const std::string& data) {
    // Lets a case name a file such as sub/a.txt without a mkdir section before it.
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
    return static_cast<bool>(out);
}

// "a\nb" and "a\nb\n" both give two lines, and empty text gives none. The final newline is lost
// here, so text_matches() compares it separately.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// Parses "08 ff ?? 0000: 12" into bytes; -1 stands for any byte.
std::optional<std::vector<int>> parse_hex(const std::string& text, std::string& err) {
    std::vector<int> bytes;
    for (const std::string& raw : split_lines(text)) {
        // Without a '#', find() returns npos and substr() keeps the whole line.
        std::string line = raw.substr(0, raw.find('#'));
        std::istringstream ss(line);
        std::string tok;
        while (ss >> tok) {
            if (tok.back() == ':') continue;  // offset column
            if (tok == "??") {
                bytes.push_back(-1);
                continue;
            }
            // Exactly two hex digits are required, so std::stoi below cannot throw. The casts are
            // needed because isxdigit() is undefined for negative char values.
            if (tok.size() != 2 || !isxdigit(static_cast<unsigned char>(tok[0])) ||
                !isxdigit(static_cast<unsigned char>(tok[1]))) {
                err = "bad hex byte '" + tok + "'";
                return std::nullopt;
            }
            bytes.push_back(std::stoi(tok, nullptr, 16));
        }
    }
    return bytes;
}

// Writes 16 bytes to a row in a layout that parse_hex() accepts, since offsets such as "0010:" are
// skipped there. A dump from a failure message can therefore serve as the body of an output-hex
// section.
std::string hex_dump(const std::string& data) {
    std::string out;
    char buf[32];
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i % 16 == 0) {
            if (i) out += '\n';
            std::snprintf(buf, sizeof buf, "%04zx:", i);
            out += buf;
        }
        // Without the cast a byte such as 0xff could be sign-extended and print as ffffffff.
        std::snprintf(buf, sizeof buf, " %02x", static_cast<unsigned char>(data[i]));
        out += buf;
    }
    return out + "\n";
}

// An expected line matches literally, except that {{re}} spans are regular
// expressions.
bool line_matches(const std::string& expected, const std::string& actual) {
    if (expected.find("{{") == std::string::npos) return expected == actual;
    // Translates the whole line into one regex: literal parts are escaped and spans are copied as
    // they are. For example, v1.{{[0-9]+}} becomes v1\.(?:[0-9]+).
    std::string pattern;
    std::size_t pos = 0;
    while (pos < expected.size()) {
        std::size_t open = expected.find("{{", pos);
        std::size_t close = open == std::string::npos ? open : expected.find("}}", open + 2);
        // "}}}" ends the span at its last two braces: {{x{4}}} is the regex x{4}.
        while (close != std::string::npos && close + 2 < expected.size() && expected[close + 2] == '}') ++close;
        // A "{{" with no "}}" after it is not a span, so the rest of the line is taken literally
        // and the loop ends.
        std::size_t lit_end = close == std::string::npos ? expected.size() : open;
        for (std::size_t i = pos; i < lit_end; ++i) {
            char c = expected[i];
            if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
            pattern += c;
        }
        if (close == std::string::npos) break;
        // The group confines an alternation to its span: {{a|b}}c matches "ac" or "bc", whereas
        // a|bc would match "a" alone.
        pattern += "(?:" + expected.substr(open + 2, close - open - 2) + ")";
        pos = close + 2;
    }
    try {
        // regex_match must cover the entire line; a match of some part is not enough.
        return std::regex_match(actual, std::regex(pattern));
    } catch (const std::regex_error&) {
        // A malformed regex counts as a mismatch, so the case reports a failure instead of ending
        // the runner.
        return false;
    }
}

bool text_matches(const std::string& expected, const std::string& actual) {
    // Equal texts match even when they contain "{{", so output that holds such braces literally
    // can be expected as it stands.
    if (expected == actual) return true;
    if (expected.find("{{") == std::string::npos) return false;
    bool exp_eol = !expected.empty() && expected.back() == '\n';
    bool act_eol = !actual.empty() && actual.back() == '\n';
    // split_lines() hides a missing last newline, so the two endings have to be compared before
    // the lines are.
    if (exp_eol != act_eol) return false;
    auto e = split_lines(expected), a = split_lines(actual);
    if (e.size() != a.size()) return false;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (!line_matches(e[i], a[i])) return false;
    return true;
}

// Indents text for a failure message. Output is cut after 200 lines, and a missing final newline
// or empty text is spelled out because neither would otherwise be visible.
std::string show_text(const std::string& text) {
    std::string out;
    auto lines = split_lines(text);
    std::size_t n = 0;
    for (const auto& l : lines) {
        if (++n > 200) {
            out += "    ... (" + std::to_string(lines.size() - 200) + " more lines)\n";
            break;
        }
        out += "    |" + l + "\n";
    }
    if (!text.empty() && text.back() != '\n') out += "    (no newline at end)\n";
    if (text.empty()) out += "    (empty)\n";
    return out;
}

std::string describe_difference(const std::string& expected, const std::string& actual) {
    auto e = split_lines(expected), a = split_lines(actual);
    std::size_t i = 0;
    while (i < e.size() && i < a.size() && line_matches(e[i], a[i])) ++i;
    std::string out = "  first difference at line " + std::to_string(i + 1) + "\n";
    out += "  expected:\n" + show_text(expected) + "  actual:\n" + show_text(actual);
    return out;
}

struct RunResult {
    std::string command;
    int line = 0;
    std::string out, err;
    int status = -1;  // exit status, or 128+signal
    // Set by check() as soon as a section addresses that result, even if the comparison then
    // fails, so finish_run() does not report it a second time.
    bool exit_checked = false, out_checked = false, err_checked = false;
};

// Carries out one case. run() parses the file, prepares the folder and environment, then passes
// the sections to step(). A run section starts a program and leaves its result in last_; the
// sections after it check that result until the next run section or the end of the case closes it
// through finish_run(). Problems found while stepping go through fail(), which counts them and
// lets the case continue.
class CaseRunner {
public:
    CaseRunner(std::vector<fs::path> bins, fs::path data, fs::path work, fs::path case_file)
        : bins_(std::move(bins)), data_(std::move(data)), work_(std::move(work)), case_(std::move(case_file)) {}

    // Returns 0 for a pass, 1 for failures and 2 for a case file that cannot be read or parsed.
    // Parsing comes first, so a malformed file runs nothing and leaves the earlier work folder in
    // place.
    int run() {
        std::vector<Section> sections;
        if (!parse(sections)) return 2;
        std::error_code ec;
        // Old files must go first, or an output section could match what an earlier execution
        // wrote.
        fs::remove_all(work_, ec);
        fs::create_directories(work_ / "files");
        // Programs run in this subfolder. The runN.in, .out and .err captures lie one level up, so
        // they do not appear among the files of the case.
        dir_ = work_ / "files";
        setup_environment();
        for (const Section& s : sections) step(s);
        // The last run has no later run section to close it, so its unchecked results are settled
        // here, before failures_ is read.
        finish_run();
        if (failures_ == 0) {
            std::printf("PASS %s\n", case_.string().c_str());
            return 0;
        }
        std::printf("FAIL %s: %d failure(s); work folder %s\n", case_.string().c_str(), failures_,
                    dir_.string().c_str());
        return 1;
    }

private:
    std::vector<fs::path> bins_;
    fs::path data_, work_, case_, dir_;
    // Environment for the programs, changed by env and unset. Changes last for all later runs of
    // the case.
    std::map<std::string, std::string> env_;
    // Input for every later run until another stdin section replaces it; start_run() does not
    // clear it.
    std::optional<std::string> stdin_;
    // The run now open to checks. It is empty before the first run, after finish_run() and when a
    // program could not be started.
    std::optional<RunResult> last_;
    int timeout_seconds_ = 120;
    int failures_ = 0;
    int run_count_ = 0;

    void fail(int line, const std::string& what) {
        ++failures_;
        std::printf("%s:%d: %s\n", case_.string().c_str(), line, what.c_str());
    }

    // Fills sections in file order and returns false at the first malformed line, after printing
    // its position.
    bool parse(std::vector<Section>& sections) {
        bool ok;
        std::string text = read_file(case_, &ok);
        if (!ok) {
            std::printf("%s: cannot read case file\n", case_.string().c_str());
            return false;
        }
        int n = 0;
        Section* cur = nullptr;
        for (std::string line : split_lines(text)) {
            ++n;
            // Must be tested before the general "=== " prefix below, which would take "end" for a
            // keyword.
            if (line == "=== end") {  // closes a body, keeping its trailing blank lines
                if (!cur || !takes_body(cur->keyword)) {
                    std::printf("%s:%d: '=== end' closes no body\n", case_.string().c_str(), n);
                    return false;
                }
                cur->closed = true;
                cur = nullptr;
                continue;
            }
            if (line.rfind("=== #", 0) == 0) {  // a comment; ends a body like any header
                cur = nullptr;
                continue;
            }
            if (line.rfind("=== ", 0) == 0) {
                auto words = split_words(line.substr(4));
                if (!words || words->empty()) {
                    std::printf("%s:%d: bad section header\n", case_.string().c_str(), n);
                    return false;
                }
                Section s;
                s.keyword = (*words)[0];
                s.args.assign(words->begin() + 1, words->end());
                s.line = n;
                sections.push_back(std::move(s));
                // The pointer holds only until the next push_back, which may move the elements;
                // cur is set again right after each one.
                cur = &sections.back();
                continue;
            }
            // A body line that has to begin with "===" is written with a leading backslash, which
            // is dropped here so that it is not read as a header.
            if (line.rfind("\\===", 0) == 0) line.erase(0, 1);
            if (cur && takes_body(cur->keyword)) {
                cur->content += line + "\n";
            } else if (!is_blank_or_comment(line)) {
                std::printf("%s:%d: text outside a section that takes it\n", case_.string().c_str(), n);
                return false;
            }
        }
        // Blank lines that merely separate a body from the next header are removed: "a\n\n\n"
        // becomes "a\n", and a body of blank lines only becomes empty. A body closed by "=== end"
        // keeps them.
        for (Section& s : sections) {
            if (!s.closed)
                while (s.content.size() >= 2 && s.content.compare(s.content.size() - 2, 2, "\n\n") == 0)
                    s.content.pop_back();
            if (s.content == "\n" && !s.closed) s.content.clear();
            auto& a = s.args;
            // noeol describes a body whose last line has no newline, so "a\n" becomes "a". The
            // word leaves args so that later argument counts do not include it.
            auto flag = std::find(a.begin(), a.end(), "noeol");
            if (flag != a.end()) {
                a.erase(flag);
                if (!s.content.empty()) s.content.pop_back();
            }
        }
        return true;
    }

    // Applied to words that are already split, so a folder name with blanks in it stays within one
    // argument.
    std::string expand(const std::string& s) const {
        std::string out = s;
        for (auto [key, value] : {std::pair<std::string, std::string>{"${WORK}", dir_.string()},
                                  {"${DATA}", data_.string()}}) {
            for (std::size_t p; (p = out.find(key)) != std::string::npos;) out.replace(p, key.size(), value);
        }
        return out;
    }

    void setup_environment() {
        // Inherited values of these names, and of the two prefixes below, are dropped so that the
        // caller's settings cannot change a result. A case can still set them with env.
        static const char* kScrubbed[] = {"C_DIR", "A_DIR", "TMP", "C_OPTION"};
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            auto eq = kv.find('=');
            if (eq == std::string::npos) continue;
            std::string name = kv.substr(0, eq);
            if (name.rfind("Q4700_", 0) == 0) continue;
            if (name.rfind("KVIDEHOOK_", 0) == 0) continue;
            if (std::find(std::begin(kScrubbed), std::end(kScrubbed), name) != std::end(kScrubbed)) continue;
            env_[name] = kv.substr(eq + 1);
        }
        std::string path;
        // The --bin folders come first, in the order given, so programs started by other programs
        // are also found there before the system's.
        for (const auto& b : bins_) path += b.string() + ":";
        env_["PATH"] = path + (env_.count("PATH") ? env_["PATH"] : "/usr/bin:/bin");
        // A fixed time zone and locale keep dates, messages and sorting the same on each machine.
        env_["TZ"] = "UTC";
        env_["LC_ALL"] = "C";
        // Replaces inherited sanitizer options. The nonzero codes make a report fail the default
        // check for exit 0.
        env_["ASAN_OPTIONS"] = "exitcode=97:detect_leaks=1";
        env_["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1:exitcode=98";
    }

    std::optional<fs::path> find_program(const std::string& word) const {
        if (word.find('/') != std::string::npos) {
            // A relative path is taken from the folder the program will run in, not from the
            // runner's own current folder.
            fs::path p = fs::path(word).is_absolute() ? fs::path(word) : dir_ / word;
            return fs::exists(p) ? std::optional(p) : std::nullopt;
        }
        // Searched apart from PATH, so these folders still win after a case has changed PATH with
        // env.
        for (const auto& b : bins_)
            if (fs::exists(b / word)) return b / word;
        std::string path = env_.count("PATH") ? env_.at("PATH") : "";
        std::stringstream ss(path);
        for (std::string d; std::getline(ss, d, ':');)
            if (!d.empty() && access((fs::path(d) / word).c_str(), X_OK) == 0) return fs::path(d) / word;
        return std::nullopt;
    }

    void step(const Section& s) {
        const std::string& k = s.keyword;
        const auto& a = s.args;
        // Reports a wrong argument count itself, so callers just stop on false. It has to run
        // before a[0] is used.
        auto need = [&](std::size_t lo, std::size_t hi) {
            if (a.size() < lo || a.size() > hi) {
                fail(s.line, "wrong number of arguments for '" + k + "'");
                return false;
            }
            return true;
        };
        if (k == "file") {
            if (need(1, 1) && !write_file(dir_ / a[0], s.content)) fail(s.line, "cannot write " + a[0]);
        } else if (k == "hexfile") {
            std::string err;
            auto bytes = parse_hex(s.content, err);
            if (!need(1, 1)) return;
            if (!bytes || std::count(bytes->begin(), bytes->end(), -1)) {
                fail(s.line, bytes ? "wildcard bytes in an input file" : err);
                return;
            }
            write_file(dir_ / a[0], std::string(bytes->begin(), bytes->end()));
        } else if (k == "copy") {
            if (!need(1, 2)) return;
            fs::path src = data_ / a[0];
            fs::path dst = dir_ / (a.size() == 2 ? fs::path(a[1]) : src.filename());
            std::error_code ec;
            if (dst.has_parent_path()) fs::create_directories(dst.parent_path(), ec);
            fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
            if (ec) fail(s.line, "cannot copy " + src.string() + ": " + ec.message());
        } else if (k == "mkdir") {
            if (need(1, 1)) fs::create_directories(dir_ / a[0]);
        } else if (k == "env") {
            if (!need(1, 1)) return;
            auto eq = a[0].find('=');
            if (eq == std::string::npos) return fail(s.line, "env needs NAME=VALUE");
            // Only the first '=' separates, so A=b=c sets A to "b=c". The value is expanded, the
            // name is not.
            env_[a[0].substr(0, eq)] = expand(a[0].substr(eq + 1));
        } else if (k == "unset") {
            if (need(1, 1)) env_.erase(a[0]);
        } else if (k == "stdin") {
            stdin_ = s.content;
        } else if (k == "timeout") {
            if (need(1, 1)) timeout_seconds_ = std::atoi(a[0].c_str());
        } else if (k == "run") {
            // The previous run must be settled before last_ is replaced, or its unchecked exit
            // status and output would be lost.
            finish_run();
            start_run(s);
        } else if (k == "exit" || k == "stdout" || k == "stderr" || k == "output" || k == "output-hex" ||
                   k == "absent" || k == "compare") {
            check(s);
        } else {
            fail(s.line, "unknown section '" + k + "'");
        }
    }

    // Runs one program to its end or to the timeout and stores the result in last_. When the
    // command is missing or not found it returns early, and last_ stays empty.
    void start_run(const Section& s) {
        RunResult r;
        r.line = s.line;
        std::vector<std::string> argv;
        for (const auto& w : s.args) argv.push_back(expand(w));
        for (const auto& w : argv) r.command += (r.command.empty() ? "" : " ") + w;
        if (argv.empty()) {
            fail(s.line, "run needs a command");
            return;
        }
        auto prog = find_program(argv[0]);
        if (!prog) {
            fail(s.line, "program not found: " + argv[0]);
            return;
        }
        ++run_count_;
        fs::path io = work_ / ("run" + std::to_string(run_count_));
        // Without a stdin section the program gets an empty file and sees end of input at once,
        // instead of reading the runner's own input.
        write_file(io.string() + ".in", stdin_.value_or(""));
        std::vector<std::string> envs;
        for (const auto& [n, v] : env_) envs.push_back(n + "=" + v);

        pid_t pid = fork();
        if (pid == 0) {
            // A process group of its own lets the timeout below also kill processes that the
            // program has started.
            setpgid(0, 0);
            int in = open((io.string() + ".in").c_str(), O_RDONLY);
            int out = open((io.string() + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((io.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // _exit() skips the stdio flush, which could print text buffered by the parent a
            // second time.
            if (in < 0 || out < 0 || err < 0 || chdir(dir_.c_str()) != 0) _exit(125);
            dup2(in, 0), dup2(out, 1), dup2(err, 2);
            // execve() needs arrays that end in a null pointer. They point into argv and envs,
            // which outlive the call.
            std::vector<char*> cargv, cenv;
            for (auto& w : argv) cargv.push_back(w.data());
            cargv.push_back(nullptr);
            for (auto& e : envs) cenv.push_back(e.data());
            cenv.push_back(nullptr);
            execve(prog->c_str(), cargv.data(), cenv.data());
            _exit(127);
        }
        int wstatus = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds_);
        bool timed_out = false;
        for (;;) {
            pid_t w = waitpid(pid, &wstatus, WNOHANG);
            // waitpid() gives 0 while the child is running. An interrupted call is tried again;
            // any other error ends the wait.
            if (w == pid || (w < 0 && errno != EINTR)) break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(-pid, SIGKILL);
                // The killed child must still be reaped, which also fills wstatus for the code
                // below.
                waitpid(pid, &wstatus, 0);
                timed_out = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A program ended by signal 11 gets status 139, as a shell would report it.
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        r.out = read_file(io.string() + ".out");
        r.err = read_file(io.string() + ".err");
        if (timed_out) fail(s.line, "timed out after " + std::to_string(timeout_seconds_) + " s: " + r.command);
        // A timeout also ends in SIGKILL, so it is excluded here to avoid reporting one event
        // twice.
        if (WIFSIGNALED(wstatus) && !timed_out)
            fail(s.line, "killed by signal " + std::to_string(WTERMSIG(wstatus)) + ": " + r.command);
        // Reported even if the case accepts the exit status and has "stderr any", so a sanitizer
        // finding cannot go unnoticed.
        if (r.err.find("AddressSanitizer") != std::string::npos ||
            r.err.find("LeakSanitizer") != std::string::npos || r.err.find("runtime error:") != std::string::npos)
            fail(s.line, "sanitizer report from " + r.command + ":\n" + r.err);
        last_ = std::move(r);
    }

    void check_exit(const RunResult& r, int line, int want) {
        if (r.status != want)
            fail(line, "exit status " + std::to_string(r.status) + ", expected " + std::to_string(want) + ": " +
                           r.command + "\n  stdout:\n" + show_text(r.out) + "  stderr:\n" + show_text(r.err));
    }

    // Checks what the last run left unchecked: exit 0, empty stdout and stderr.
    void finish_run() {
        if (!last_) return;
        RunResult& r = *last_;
        // Default checks are reported at the line of the run section, as no section of their own
        // exists.
        if (!r.exit_checked) check_exit(r, r.line, 0);
        if (!r.out_checked && !r.out.empty())
            fail(r.line, "unexpected standard output from " + r.command + ":\n" + show_text(r.out));
        if (!r.err_checked && !r.err.empty())
            fail(r.line, "unexpected error output from " + r.command + ":\n" + show_text(r.err));
        // Each run is settled once; a further call returns at the top.
        last_.reset();
    }

    void check(const Section& s) {
        const std::string& k = s.keyword;
        const auto& a = s.args;
        // output, absent and compare look at files only, so they are allowed without a run.
        if (!last_ && (k == "exit" || k == "stdout" || k == "stderr")) {
            fail(s.line, "'" + k + "' without a run before it");
            return;
        }
        if (k == "exit") {
            last_->exit_checked = true;
            if (a.size() != 1) return fail(s.line, "exit needs a status");
            check_exit(*last_, s.line, std::atoi(a[0].c_str()));
        } else if (k == "stdout" || k == "stderr") {
            bool is_out = k == "stdout";
            (is_out ? last_->out_checked : last_->err_checked) = true;
            // "any" accepts whatever was written, and the flag set above also turns off the check
            // for empty output.
            if (a.size() == 1 && a[0] == "any") return;
            const std::string& actual = is_out ? last_->out : last_->err;
            if (!text_matches(s.content, actual))
                fail(s.line, k + " of " + last_->command + " differs\n" + describe_difference(s.content, actual));
        } else if (k == "output" || k == "output-hex") {
            if (a.size() != 1) return fail(s.line, k + " needs a file name");
            bool ok;
            std::string actual = read_file(dir_ / a[0], &ok);
            if (!ok) return fail(s.line, "output file " + a[0] + " was not written");
            if (k == "output") {
                if (!text_matches(s.content, actual))
                    fail(s.line, "output file " + a[0] + " differs\n" + describe_difference(s.content, actual));
                return;
            }
            std::string err;
            auto want = parse_hex(s.content, err);
            if (!want) return fail(s.line, err);
            // Sizes are compared first, so the loop cannot index past the end of actual. A
            // wildcard matches any value but still stands for exactly one byte.
            bool same = want->size() == actual.size();
            for (std::size_t i = 0; same && i < want->size(); ++i)
                same = (*want)[i] < 0 || (*want)[i] == static_cast<unsigned char>(actual[i]);
            if (!same) fail(s.line, "output file " + a[0] + " differs; actual bytes:\n" + hex_dump(actual));
        } else if (k == "absent") {
            if (a.size() != 1) return fail(s.line, "absent needs a file name");
            if (fs::exists(dir_ / a[0])) fail(s.line, "file " + a[0] + " exists, expected none");
        } else if (k == "compare") {
            if (a.size() != 2) return fail(s.line, "compare needs two file names");
            bool ok1, ok2;
            std::string x = read_file(dir_ / a[0], &ok1), y = read_file(dir_ / a[1], &ok2);
            if (!ok1 || !ok2) return fail(s.line, "compare: missing " + (ok1 ? a[1] : a[0]));
            if (x != y) fail(s.line, "files " + a[0] + " and " + a[1] + " differ");
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> bins;
    fs::path data, work, case_file;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option given last, without its value, fails this test and the next, so it ends in the
        // usage message.
        if ((a == "--bin" || a == "--data" || a == "--work") && i + 1 < argc) {
            // Paths are made absolute because the child changes its folder before it opens a
            // program or file by name.
            fs::path v = fs::absolute(argv[++i]);
            if (a == "--bin") bins.push_back(v);
            else if (a == "--data") data = v;
            else work = v;
        } else if (case_file.empty() && a.rfind("--", 0) != 0) {
            case_file = fs::absolute(a);
        } else {
            std::fprintf(stderr, "usage: kvcase --bin DIR... --data DIR --work DIR CASEFILE\n");
            return 2;
        }
    }
    // Only the case file and --work are required; --bin and --data may be left out.
    if (case_file.empty() || work.empty()) {
        std::fprintf(stderr, "usage: kvcase --bin DIR... --data DIR --work DIR CASEFILE\n");
        return 2;
    }
    // Line buffering sends each finished line out at once, even into a pipe or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return CaseRunner(bins, data, work, case_file).run();
}
