// The library functions whose behaviour the optimizer may assume, in the
// order of its table.
#include <array>

#include "optimize/functions.hpp"

namespace kv::refine {

namespace {

constexpr std::array<std::string_view, 19> kLibraryNames = {
    "malloc", "strcpy", "printf", "fprintf", "strcmp", "strlen", "memcpy",
    "exit",   "abort",  "longjmp", "abs",    "fabs",   "labs",   "floor",
    "sin",    "cos",    "exp",     "sqrt",   "_sqrt"};

}  // namespace

std::span<const std::string_view> library_names() { return kLibraryNames; }

}  // namespace kv::refine
