/*
 * Builds the banner lines: with width 4, "abc" gives "abc Version 7.04" and "abcdef" gives
 * "abcdVersion 7.04".
 */
#include "common/banner.hpp"

namespace kv {

std::string banner_title(std::string_view title, std::size_t width) {
    std::string line(title.substr(0, width));
    line.resize(width, ' ');
    line += kVersionText;
    return line;
}

std::string banner(std::string_view title, std::size_t width) {
    return banner_title(title, width) + "\n" + std::string(kNoticeLine) + "\n";
}

}  // namespace kv
