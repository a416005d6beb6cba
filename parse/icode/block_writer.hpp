// Writing an icode file block by block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "parse/icode/icode.hpp"
#include "parse/icode/records.hpp"

namespace kv::icode {

// Where full blocks go. Both operations report success.
class BlockSink {
public:
    virtual ~BlockSink() = default;
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
    virtual bool close() = 0;
};

// A file opened for binary writing; every block is flushed and checked.
class FileSink : public BlockSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    ~FileSink() override;
    bool write(const std::uint8_t* data, std::size_t size) override;
    bool close() override;

private:
    std::FILE* file_;
};

// Collects the blocks in memory.
class MemorySink : public BlockSink {
public:
    bool write(const std::uint8_t* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    }
    bool close() override { return true; }
    Bytes bytes;
};

class BlockWriter {
public:
    // Without a sink the writer formats records but writes no block.
    explicit BlockWriter(BlockSink* sink = nullptr) : sink_(sink) {}

    // Places one record or node; one that cannot fit an empty block is
    // refused (false) and nothing is written. One that fits the block's
    // room is copied in line; put_slow does the rest.
    bool put(const Bytes& item) {
        if (item.size() <= kMaxRecordLength && item.size() < room()) {
            if (!item.empty()) std::memcpy(buffer_ + used_, item.data(), item.size());
            used_ += item.size();
            return true;
        }
        return put_slow(item);
    }

    // Writes the end mark and the last block up to it, then closes the sink.
    // False when any write or the close failed.
    bool finish();

    // Stops writing blocks (after an error); formatting goes on.
    void detach() { sink_ = nullptr; }
    bool attached() const { return sink_ != nullptr; }
    // True once a block write has failed.
    bool failed() const { return failed_; }

    // Told about every full block that leaves the buffer.
    std::function<void()> on_full_block;

    std::size_t room() const { return kBlockSize - used_; }

private:
    bool put_slow(const Bytes& item);
    void flush(std::size_t size);

    BlockSink* sink_;
    std::uint8_t buffer_[kBlockSize] = {};
    std::size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace kv::icode
