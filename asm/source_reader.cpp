#include "asm/source_reader.hpp"

namespace kvasm {

bool SourceReader::read_at(std::size_t& pos, std::string& line, bool& truncated) const {
    line.clear();
    truncated = false;
    if (pos >= bytes_.size()) return false;
    bool any = false;
    while (pos < bytes_.size()) {
        char c = bytes_[pos++];
        if (c == 26) continue;
        any = true;
        if (c == '\r') {
            if (pos < bytes_.size() && bytes_[pos] == '\n') ++pos;
            break;
        }
        if (c == '\n') break;
        if (line.size() < kMaxLineLength + 1) line += c;
        else truncated = true;
    }
    if (!any) return false;
    if (line.size() > kMaxLineLength) {
        truncated = true;
        line.resize(kMaxLineLength);
    }
    return true;
}

}  // namespace kvasm
