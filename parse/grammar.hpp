// The C grammar's parse of one source file.
#pragma once

namespace kv::parse {

struct ParserContext;

// 0 when the file was accepted, 1 when the parse gave up.
int parse_source(ParserContext& ctx);

}  // namespace kv::parse
