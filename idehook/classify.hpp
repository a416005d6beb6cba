// Classification of one line of a tool's output: the frame shared by all
// tools, run over a tool's ordered list of patterns.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "idehook/tool_tables.hpp"

namespace kvidehook {

struct Classification {
    kvplat::LONG kind = 0;  // 0 none, 1 warning, 2 error, 3 remark
    kvplat::LONG line = 1;
    std::string file;  // at most kMaxFileName characters
};

inline constexpr std::size_t kMaxFileName = 1023;

// The line is taken up to its first zero character. The file name and line
// number are kept as the patterns capture them, also from patterns that
// fail afterwards; the first pattern that matches sets the kind.
Classification classify_line(std::string_view line, std::span<const ScanRow> patterns);

}  // namespace kvidehook
