#include "asm/source_reader.hpp"

namespace kvasm {

bool SourceReader::next(std::string& line, bool& truncated) {
    line.clear();
    truncated = false;
    if (pos_ >= bytes_.size()) return false;
    bool any = false;
    while (pos_ < bytes_.size()) {
        char c = bytes_[pos_++];
        if (c == 26) continue;
        any = true;
        if (c == '\r') {
            if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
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
