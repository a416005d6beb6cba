/*
 * Decodes little-endian numbers and NUL-terminated text from an icode file held in memory.
 * check_header() comes first, then next_start() finds the start of each record, and the other
 * reads take its fields. A single position is shared by all of them, and a field may not cross a
 * block boundary; breaking that rule throws FormatError with the position.
 */
#include "parse/icode/block_reader.hpp"

#include <algorithm>

namespace kv::icode {

BlockReader::BlockReader(std::vector<std::uint8_t> data) : data_(std::move(data)) {}

bool BlockReader::check_header() {
    if (data_.size() < kHeader.size() || !std::equal(kHeader.begin(), kHeader.end(), data_.begin()))
        return false;
    pos_ = kHeader.size();
    return true;
}

std::size_t BlockReader::block_end() const {
    // At position 5000 this gives 8192, or the data's size if that is smaller.
    return std::min(data_.size(), (pos_ / kBlockSize + 1) * kBlockSize);
}

void BlockReader::fail(const std::string& what) const { throw FormatError(what, pos_); }

void BlockReader::need(std::size_t n) {
    if (pos_ + n > block_end()) fail("record runs past the end of its block");
}

std::uint8_t BlockReader::next_start() {
    for (;;) {
        if (pos_ >= data_.size()) {
            // The flag tells running out of data from a real end mark, which returns the same
            // byte.
            truncated_ = true;
            return kEndOfStream;
        }
        std::uint8_t b = data_[pos_];
        if (b != kBlockFiller) {
            ++pos_;
            return b;
        }
        // Filler in a last, short block means the data is cut there.
        pos_ = std::min(data_.size(), (pos_ / kBlockSize + 1) * kBlockSize);
    }
}

std::uint8_t BlockReader::u8() {
    need(1);
    return data_[pos_++];
}

std::uint16_t BlockReader::u16() {
    need(2);
    std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
}

std::uint32_t BlockReader::u32() {
    need(4);
    std::uint32_t v = 0;
    // Starts from the highest byte: 01 02 00 00 gives 0x201.
    for (int i = 3; i >= 0; --i) v = v << 8 | data_[pos_ + i];
    pos_ += 4;
    return v;
}

std::string BlockReader::text() {
    std::size_t end = block_end();
    std::size_t nul = pos_;
    while (nul < end && data_[nul] != 0) ++nul;
    if (nul == end) fail("text without its terminating NUL");
    std::string s(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                  data_.begin() + static_cast<std::ptrdiff_t>(nul));
    pos_ = nul + 1;
    return s;
}

}  // namespace kv::icode
