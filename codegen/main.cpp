/*
 * Runs the code generator on the command line, with an EmitContext made inside the callback.
 */
#include "codegen/context.hpp"
#include "codegen/driver.hpp"
#include "common/args.hpp"

int main(int argc, char** argv) {
    return kv::run_program(argc, argv, [](std::vector<std::string>& args) {
        kv::codegen::EmitContext ctx;
        return kv::codegen::run_codegen(ctx, args);
    });
}
