// The argument cursor: the program's command-line arguments one at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// Walks the arguments after the program name in order. It reads nothing but
// the arguments it was given (never the environment).
class ArgCursor {
public:
    // `args` holds the program name first; it must outlive the cursor.
    explicit ArgCursor(const std::vector<std::string>& args) : args_(args) {}

    // The next argument, advancing past it; nothing at the end.
    std::optional<std::string> next_arg();

    // True when every argument has been taken.
    bool at_end() const { return pos_ >= args_.size(); }

private:
    const std::vector<std::string>& args_;
    std::size_t pos_ = 1;
};

}  // namespace kv
