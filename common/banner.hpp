// The banner every program prints: a title line ending in the version, then
// the maker's notice line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

inline constexpr std::string_view kVersionText = "Version 7.04";
inline constexpr std::string_view kNoticeLine =
    "(c) Copyright the VRX toolchain developers.  All rights reserved.";

// The title padded with blanks (or cut) to `width`, then the version text.
std::string banner_title(std::string_view title, std::size_t width);

// Title line and notice line, each ending in a newline.
std::string banner(std::string_view title, std::size_t width);

}  // namespace kv
