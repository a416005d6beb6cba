// kvbind: the linker.
#include "common/args.hpp"
#include "link/context.hpp"
#include "link/driver.hpp"

// ctx is captured by reference and lives until run_program has returned.
int main(int argc, char** argv) {
    kv::link::LinkContext ctx;
    return kv::run_program(argc, argv,
                           [&](std::vector<std::string>& args) { return kv::link::run_linker(ctx, args); });
}
