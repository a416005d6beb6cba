// The call-graph file (-c at level 3): the ordered functions of the file and
// their calls in the graph description language of the "vcg" viewers.
#pragma once

#include <string>
#include <vector>

#include "optimize/functions.hpp"

namespace kv::refine {

// The whole file's text. `ordered` is the call-graph order, the outside
// record first (number 0); `base` is the input name without its extension.
std::string call_graph_text(const std::vector<FunctionRecord*>& ordered, const std::string& base);

}  // namespace kv::refine
