/*
 * Runs one output line through an ordered table whose rows are either sscanf formats or plain
 * substrings. The formats write into buffers shared by the whole loop, so the order of rows
 * decides the reported file and line as well as the kind.
 */
#include "idehook/classify.hpp"

#include <cstdio>
#include <cstring>
#include <vector>

namespace kvidehook {

Classification classify_line(std::string_view text, std::span<const ScanRow> patterns) {
    std::string line(text.substr(0, text.find('\0')));
    // A capture cannot be longer than the line, so line-sized buffers hold
    // any capture whole.
    std::vector<char> file(line.size() + 1, '\0');
    std::vector<char> message(line.size() + 1, '\0');
    int line_number = 1;
    int number = 0;
    Classification out;
    for (const ScanRow& p : patterns) {
        bool match;
        // Keeps a total such as "errors: 3" from matching "error%s"; the sixth character is
        // line[5].
        if (p.rule == ScanRow::kNotSixthS && line.size() > 5 && line[5] == 's') continue;
        if (!p.format && p.rule == ScanRow::kAnyCase) {
            std::string lower = line;
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            match = lower.find(p.contains) != std::string::npos;
        } else if (!p.format) {
            match = line.find(p.contains) != std::string::npos;
        } else {
            void* args[4] = {nullptr, nullptr, nullptr, nullptr};
            for (int i = 0; i < 4 && p.roles[i]; ++i) {
                switch (p.roles[i]) {
                case 'F': args[i] = file.data(); break;
                case 'L': args[i] = &line_number; break;
                case 'N': args[i] = &number; break;
                default: args[i] = message.data(); break;
                }
            }
            int filled = std::sscanf(line.c_str(), p.format, args[0], args[1], args[2], args[3]);
            match = filled == p.fields;
            if (p.rule == ScanRow::kBothOrNone && filled < 2) {
                file[0] = '\0';
                line_number = 1;
            }
        }
        if (match) {
            out.kind = p.kind;
            break;
        }
    }
    out.line = line_number;
    out.file.assign(file.data(), std::min(std::strlen(file.data()), kMaxFileName));
    return out;
}

}  // namespace kvidehook
