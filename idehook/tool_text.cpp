/*
 * Finds options in a flat text by plain search, with no token list: option_value locates the
 * option through find_option, then cuts the value out of the same text.
 */
#include "idehook/tool_text.hpp"

namespace kvidehook {

namespace {
bool blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::size_t find_option(std::string_view text, std::string_view option) {
    // A hit inside a word is passed over and the search resumes one character on: "-o" in "x-o -o"
    // is rejected at 1 and found at 4.
    for (std::size_t p = text.find(option); p != text.npos; p = text.find(option, p + 1))
        if (p == 0 || blank(text[p - 1])) return p;
    return text.npos;
}

std::string option_value(std::string_view text, std::string_view option, bool* found) {
    std::size_t at = find_option(text, option);
    if (found) *found = at != text.npos;
    if (at == text.npos) return "";
    // Blanks after the option are optional, so "-ofile" and "-o file" both give "file".
    std::string_view rest = text.substr(at + option.size());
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

std::string_view base_name(std::string_view name) {
    std::size_t cut = name.find_last_of("\\/:");
    // The result views the caller's characters, which must outlive it; a name ending in a
    // separator gives an empty view.
    return cut == name.npos ? name : name.substr(cut + 1);
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace kvidehook
