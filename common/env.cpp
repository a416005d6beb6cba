/*
 * Looks up the prefixed name first; names are copied into strings because getenv needs a
 * terminator that a string_view may lack.
 */
#include "common/env.hpp"

#include <cstdlib>

namespace kv {

std::optional<std::string> get_env(std::string_view name) {
    std::string prefixed = std::string(kEnvPrefix) + "_" + std::string(name);
    if (const char* v = std::getenv(prefixed.c_str())) return std::string(v);
    if (const char* v = std::getenv(std::string(name).c_str())) return std::string(v);
    return std::nullopt;
}

}  // namespace kv
