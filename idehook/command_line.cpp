/*
 * Finds the output name in an option text, wraps a file name as the archiver's command, and tells
 * which names fit into its quotes.
 */
#include "idehook/command_line.hpp"

#include "idehook/tool_text.hpp"

namespace kvidehook::archiver {

std::string output_file(std::string_view options) {
    bool found = false;
    std::string value = option_value(options, "-o", &found);
    return found ? value : "a.lib";
}

std::string command(std::string_view file) {
    if (file.empty()) return "";
    return "kvpack @\"" + std::string(file) + "\"";
}

bool usable_file_name(std::string_view file) {
    // Unsigned, so bytes from 0x80 up do not count as control characters.
    for (unsigned char c : file)
        if (c == '"' || c < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace kvidehook::archiver
