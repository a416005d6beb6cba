// Environment lookup with the family prefix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

inline constexpr std::string_view kEnvPrefix = "Q4700";

// The value of Q4700_<name> when that is set (even when empty), else of <name>.
std::optional<std::string> get_env(std::string_view name);

}  // namespace kv
