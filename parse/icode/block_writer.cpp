/*
 * Packs records into fixed-size blocks and passes full ones to a sink, remembering any failed
 * write until finish() reports it.
 */
#include "parse/icode/block_writer.hpp"

#include <cstring>

namespace kv::icode {

FileSink::~FileSink() {
    if (file_) std::fclose(file_);
}

bool FileSink::write(const std::uint8_t* data, std::size_t size) {
    if (!file_) return false;
    return std::fwrite(data, 1, size, file_) == size && std::fflush(file_) == 0;
}

bool FileSink::close() {
    if (!file_) return false;
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

void BlockWriter::flush(std::size_t size) {
    if (sink_ && !sink_->write(buffer_, size)) failed_ = true;
    used_ = 0;
}

bool BlockWriter::put_slow(const Bytes& item) {
    if (item.size() > kMaxRecordLength) return false;
    // An exact fit also moves on, which keeps a byte free for the end mark: with 96 bytes left, a
    // 95-byte item stays and a 96-byte one opens a new block.
    if (item.size() >= room()) {
        std::memset(buffer_ + used_, kBlockFiller, room());
        flush(kBlockSize);
        if (on_full_block) on_full_block();
    }
    std::memcpy(buffer_ + used_, item.data(), item.size());
    used_ += item.size();
    return true;
}

bool BlockWriter::finish() {
    buffer_[used_++] = kEndOfStream;  // one byte always stays free
    flush(used_);
    if (sink_ && !sink_->close()) failed_ = true;
    sink_ = nullptr;
    return !failed_;
}

}  // namespace kv::icode
