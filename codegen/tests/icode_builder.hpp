// Helpers of the code generator's tests that build icode modules by hand and
// run whole kvemit runs on them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "codegen/context.hpp"
#include "codegen/driver.hpp"
#include "parse/icode/records.hpp"

namespace kv::codegen::icode_builder {

// Appends one symbol record. Callers refer to symbols by position, so the order of calls matters.
// A tag reference is set when tag differs from kNoRef, at level 0 under a fixed name.
inline void put_symbol(icode::Bytes& b, const char* name, std::uint8_t cls, std::uint32_t type,
                       std::uint32_t size, bool initialized = false, std::vector<std::uint32_t> dims = {},
                       std::uint16_t tag = icode::kNoRef, std::uint32_t offset = 0) {
    icode::SymbolRecord s;
    s.initialized = initialized;
    s.name = name;
    s.storage_class = cls;
    s.stype = type;
    s.size = size;
    s.offset = offset;
    s.align = 16;
    s.dims = std::move(dims);
    if (tag != icode::kNoRef) {
        s.tag_level = 0;
        s.tag_index = tag;
        s.tag_name = "_T";
    }
    icode::encode_symbol(b, s);
}

// Appends a single node; the caller writes the operands after their operator, left before right.
inline void put_node(icode::Bytes& b, std::uint8_t op, std::uint16_t type, std::uint16_t level = 0,
                     std::uint16_t index = 0, std::uint32_t value = 0, const char* text = nullptr) {
    icode::Node n;
    n.op = op;
    n.type = type;
    n.level = level;
    n.index = index;
    n.value = value;
    if (text) n.text = text;
    icode::encode_node(b, n);
}

// Standard output goes to /dev/null while the runs print their messages.
class Quiet {
public:
    Quiet() {
        // Earlier text still in the buffer belongs to the real output, so it is flushed before the
        // switch.
        std::fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Quiet() {
        // Flushed first, or the run's buffered messages would appear once descriptor 1 is
        // restored.
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }
    // A copy would restore and close the same saved descriptor twice.
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    int saved_;
};

inline int run(const std::vector<std::string>& args) {
    // A fresh context per run keeps pool entries and other state from carrying over. args[0] is
    // the program name.
    EmitContext ctx;
    return run_codegen(ctx, args);
}

}  // namespace kv::codegen::icode_builder
