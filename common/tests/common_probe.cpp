// Runs the common helpers from the command line, for the program-level tests.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "common/alloc.hpp"
#include "common/args.hpp"
#include "common/banner.hpp"
#include "common/env.hpp"
#include "common/paths.hpp"
#include "common/timestamp.hpp"

// The word in args[1] picks the helper and what follows are its operands. The lambda returns 0
// after a helper has run, 1 when the prompt gets no line, and 2 for a call it cannot use.
int main(int argc, char** argv) {
    return kv::run_program(argc, argv, [](std::vector<std::string>& args) -> int {
        if (args.size() < 2) {
            std::puts("usage: common_probe args|split|env|alloc|badalloc|banner|prompt|time ...");
            return 2;
        }
        const std::string& what = args[1];
        if (what == "args") {
            // The brackets make empty arguments and outer blanks visible.
            for (std::size_t i = 2; i < args.size(); ++i) std::printf("[%s]\n", args[i].c_str());
        } else if (what == "split" && args.size() == 3) {
            kv::PathParts p = kv::split_path(args[2]);
            std::printf("dir=[%s] base=[%s] ext=[%s]\n", p.dir.c_str(), p.base.c_str(), p.ext.c_str());
        } else if (what == "env" && args.size() == 3) {
            auto v = kv::get_env(args[2]);
            // A variable set to nothing prints [] and so differs from an unset one. The joined
            // string lives until the statement ends, so its c_str() stays valid for printf.
            std::printf("%s\n", v ? ("[" + *v + "]").c_str() : "(unset)");
        } else if (what == "alloc" && args.size() == 3) {
            // Allocates, reallocates and zero-allocates until the injected failure.
            kv::fail_allocations_after(std::atol(args[2].c_str()));
            using Block = std::unique_ptr<void, decltype(&std::free)>;
            // A full round makes three requests, and its line is printed only after all of them
            // succeeded; without a failure the loop ends after 100 rounds.
            for (int i = 0; i < 100; ++i) {
                Block a(kv::alloc_or_stop(16), &std::free);
                // The block is released to the call first: if it stayed in a, reset would free the
                // old pointer again.
                a.reset(kv::realloc_or_stop(a.release(), 64));
                Block b(kv::alloc_zeroed_or_stop(8), &std::free);
                std::printf("round %d\n", i);
            }
        } else if (what == "badalloc") {
            std::puts("before");
            // The exception leaves the lambda, so the outcome depends on how run_program deals
            // with it.
            throw std::bad_alloc();
        } else if (what == "banner" && args.size() == 4) {
            std::fputs(kv::banner(args[2], std::stoul(args[3])).c_str(), stdout);
        } else if (what == "prompt") {
            std::fputs("Enter file name: ", stdout);
            auto line = kv::read_prompt_line();
            if (!line) {
                std::puts(">> cannot open file");
                return 1;
            }
            std::printf("\ngot [%s]\n", line->c_str());
        } else if (what == "time") {
            std::fputs(kv::take_time_stamp().text.c_str(), stdout);
        } else {
            // A known helper with the wrong number of operands also ends here where its condition
            // tests the count.
            std::puts("bad probe");
            return 2;
        }
        return 0;
    });
}
