// Lines of a source file held in memory, read by the assembler's rules:
// CR LF and a lone CR end a line, Ctrl-Z is skipped, a missing last line
// feed is supplied, and lines longer than 1024 characters are cut.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace kvasm {

inline constexpr std::size_t kMaxLineLength = 1024;

// Every byte left in the stream, read in large blocks (up to the end of the
// file or the first failure to read).
std::vector<char> read_all_bytes(std::istream& in);

class SourceReader {
public:
    SourceReader() = default;
    explicit SourceReader(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
    void rewind() { pos_ = 0; }
    // The next line without its line feed; `truncated` when it was cut.
    bool next(std::string& line, bool& truncated) { return read_at(pos_, line, truncated); }
    // The same from a position of the caller's, which moves past the line.
    bool read_at(std::size_t& pos, std::string& line, bool& truncated) const;
    void append(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
    void clear() {
        bytes_.clear();
        pos_ = 0;
    }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<char> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace kvasm
