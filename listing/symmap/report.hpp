// The cross-reference report: pages of symbols, each with its occurrences.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "listing/symmap/xref_store.hpp"

namespace kv::symmap {

struct ReportSettings {
    int lines_per_page = 60;
    bool truncate_names = false;  // -t
    std::string input_name;
    std::string date;  // as date_text gives it
};

// The local time in the C library's textual form, without its newline:
// "Mon Dec 14 09:05:03 2026".
std::string date_text(std::time_t when);

// The file column of an occurrence: base name and extension, cut to 15
// characters, or a longer name on a line of its own followed by 15 blanks.
std::string file_column(std::string_view file, bool truncate);

// The whole report text.
std::string make_report(const SymbolStore& store, const ReportSettings& settings);

}  // namespace kv::symmap
