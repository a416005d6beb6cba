// Lines of a source file held in memory, read by the assembler's rules:
// CR LF and a lone CR end a line, Ctrl-Z is skipped, a missing last line
// feed is supplied, and lines longer than 1024 characters are cut.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kvasm {

inline constexpr std::size_t kMaxLineLength = 1024;

class SourceReader {
public:
    explicit SourceReader(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
    void rewind() { pos_ = 0; }
    // The next line without its line feed; `truncated` when it was cut.
    bool next(std::string& line, bool& truncated);

private:
    std::vector<char> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace kvasm
