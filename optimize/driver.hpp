// The whole run of kvrefine: options, files, functions, the end.
#pragma once

#include <string>
#include <vector>

namespace kv::refine {

// Runs kvrefine on the arguments (program name first); returns the exit status.
int run(const std::vector<std::string>& argv);

}  // namespace kv::refine
