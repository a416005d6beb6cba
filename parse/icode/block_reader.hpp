// Reading an icode file block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "parse/icode/records.hpp"

namespace kv::icode {

class BlockReader {
public:
    explicit BlockReader(std::vector<std::uint8_t> data);

    // Checks the 11 header bytes and moves past them.
    bool check_header();

    // The byte where a record or node may start: block filler moves to the
    // next block first. At the end of the data returns kEndOfStream with
    // `truncated()` set.
    std::uint8_t next_start();

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::string text();  // up to its NUL, which must lie in this block

    // File position of the next byte.
    std::size_t offset() const { return pos_; }
    bool truncated() const { return truncated_; }
    // Reading goes on at a position taken from offset() earlier.
    void seek(std::size_t pos) {
        pos_ = pos < data_.size() ? pos : data_.size();
        truncated_ = false;
    }
    // Block number of the current position, from 0.
    std::size_t block() const { return pos_ / kBlockSize; }

    [[noreturn]] void fail(const std::string& what) const;

private:
    std::size_t block_end() const;
    void need(std::size_t n);

    std::vector<std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool truncated_ = false;
};

}  // namespace kv::icode
