// kvrefine: the optimizer. Reads the parser's icode, writes refined icode.
#include <string>
#include <vector>

#include "optimize/driver.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return kv::refine::run(args);
}
