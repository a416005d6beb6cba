#include "parse/type_text.hpp"

#include <cstdint>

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

}  // namespace kv::parse
