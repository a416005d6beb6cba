/*
 * Runs the parser under kv::run_program, giving it the argument list and a context.
 */
#include "common/args.hpp"
#include "parse/context.hpp"
#include "parse/driver.hpp"

int main(int argc, char** argv) {
    return kv::run_program(argc, argv, [](std::vector<std::string>& args) {
        // The context lives inside the callback, so it and what it owns are destroyed as the
        // callback returns.
        kv::parse::ParserContext ctx;
        return kv::parse::run_parser(ctx, args);
    });
}
