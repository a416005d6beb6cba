#include "asm/source_reader.hpp"

#include <cstring>

namespace kvasm {

std::vector<char> read_all_bytes(std::istream& in) {
    std::vector<char> bytes;
    constexpr std::size_t kBlock = 1 << 16;
    // A file that tells its size gets its room at once (and one block more,
    // for the read that finds the end), so the bytes are not moved and
    // touched again as the vector grows. A stream that cannot seek is read
    // all the same.
    const std::streampos here = in.tellg();
    if (here != std::streampos(-1) && in.seekg(0, std::ios::end)) {
        const std::streampos end = in.tellg();
        in.seekg(here);
        if (end != std::streampos(-1) && end > here && in)
            bytes.reserve(static_cast<std::size_t>(end - here) + kBlock);
    }
    in.clear();
    while (in) {
        const std::size_t have = bytes.size();
        bytes.resize(have + kBlock);
        in.read(bytes.data() + have, static_cast<std::streamsize>(kBlock));
        bytes.resize(have + static_cast<std::size_t>(in.gcount()));
    }
    return bytes;
}

bool SourceReader::read_at(std::size_t& pos, std::string& line, bool& truncated) const {
    line.clear();
    truncated = false;
    if (pos >= bytes_.size()) return false;
    bool any = false;
    const std::size_t n = bytes_.size();
    while (pos < n) {
        // A run of ordinary characters is taken at once, up to the room left.
        // (One pass over the bytes: a line is short, and the three
        // characters that end a run are all below 27.)
        std::size_t start = pos;
        const char* base = bytes_.data();
        std::size_t end = pos;
        while (end < n) {
            const auto c = static_cast<unsigned char>(base[end]);
            if (c <= 26 && (c == '\n' || c == '\r' || c == 26)) break;
            ++end;
        }
        pos = end;
        if (pos > start) {
            // Taken whole; an over-long line is cut below. (The whole run
            // also keeps the copy a plain memcpy of unknown size, which is
            // faster for the short lines of most sources.)
            any = true;
            line.append(base + start, pos - start);
        }
        if (pos >= n) break;
        char c = bytes_[pos++];
        if (c == 26) continue;
        any = true;
        if (c == '\r' && pos < n && bytes_[pos] == '\n') ++pos;
        break;
    }
    if (!any) return false;
    if (line.size() > kMaxLineLength) {
        truncated = true;
        line.resize(kMaxLineLength);
    }
    return true;
}

}  // namespace kvasm
