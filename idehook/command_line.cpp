#include "idehook/command_line.hpp"

namespace kvidehook::archiver {

namespace {
bool blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::string output_file(std::string_view options) {
    std::size_t at = std::string_view::npos;
    for (std::size_t p = options.find("-o"); p != std::string_view::npos; p = options.find("-o", p + 1)) {
        if (p == 0 || blank(options[p - 1])) {
            at = p;
            break;
        }
    }
    if (at == std::string_view::npos) return "a.lib";
    std::string_view rest = options.substr(at + 2);
    while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
    std::string_view value;
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        value = rest.substr(0, rest.find('"'));
    } else {
        std::size_t end = 0;
        while (end < rest.size() && !blank(rest[end])) ++end;
        value = rest.substr(0, end);
    }
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && blank(value.back())) value.remove_suffix(1);
    return std::string(value);
}

std::string command(std::string_view file) {
    if (file.empty()) return "";
    return "kvpack @\"" + std::string(file) + "\"";
}

bool usable_file_name(std::string_view file) {
    for (unsigned char c : file)
        if (c == '"' || c < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace kvidehook::archiver
