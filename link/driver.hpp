// The linker's run: banner, pass 1 over the command line, pass 2.
#pragma once

#include <string>
#include <vector>

namespace kv::link {

struct LinkContext;

// The whole link over the expanded arguments (program name first);
// returns the exit status.
int run_linker(LinkContext& ctx, std::vector<std::string>& args);

// Pass 2: the steps after every input has been read.
void link_pass2(LinkContext& ctx);

}  // namespace kv::link
