#include "parse/type_text.hpp"

#include <cstdint>
#include <cstdio>

#include "parse/type_names.hpp"

namespace kv::parse {

std::string basic_type_name(std::uint32_t code) {
    if (code < kBasicTypeNames.size()) return std::string(kBasicTypeNames[code]);
    if (code == kErrorTypeWord) return "(t_null)";
    return "(" + std::to_string(code) + ")";
}

std::string class_word(int storage_class) {
    for (const auto& r : kClassWords)
        if (r.storage_class == storage_class) return std::string(r.word);
    return std::string();
}

std::string class_name(int storage_class) {
    std::string s = "(" + std::to_string(storage_class) + ")";
    for (const auto& r : kClassNames)
        if (r.storage_class == storage_class) s = std::string(r.name);
    if (s.size() < 9) s.resize(9, ' ');
    return s;
}

std::string trace_line_text(int line, int levels, std::string_view text) {
    char head[32];
    std::snprintf(head, sizeof head, "%4d| ", line);
    std::string s = head;
    for (int i = 0; i < levels; ++i) s += "   ";
    std::size_t column = 0;
    for (char c : text) {
        if (c == '\t') {
            do {
                s += ' ';
                ++column;
            } while (column % 8 != 0);
        } else {
            s += c;
            column = c == '\n' ? 0 : column + 1;
        }
    }
    return s;
}

}  // namespace kv::parse
