/*
 * Hands out copies of the arguments, starting after the program name.
 */
#include "common/arg_cursor.hpp"

namespace kv {

std::optional<std::string> ArgCursor::next_arg() {
    if (pos_ >= args_.size()) return std::nullopt;
    return args_[pos_++];
}

}  // namespace kv
