// kvpack: creates and maintains archives of object and source files.
#include "archive/kvpack/pack.hpp"
#include "common/args.hpp"

int main(int argc, char** argv) {
    kv::pack::Packer packer;
    return kv::run_program(argc, argv, [&](std::vector<std::string>& args) {
        try {
            return packer.run(args);
        } catch (...) {
            packer.remove_temporary();
            throw;
        }
    });
}
