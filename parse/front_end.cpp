#include "parse/front_end.hpp"

#include <cstdio>

#include "parse/context.hpp"

namespace kv::parse {

namespace {

// Reads the source to its end, counting lines.
void read_through(ParserContext& ctx) {
    int c;
    while ((c = std::fgetc(ctx.source)) != EOF)
        if (c == '\n') ++ctx.pos.line;
}

}  // namespace

void init_front_end(ParserContext&) {}

void restart_front_end(ParserContext&) {}

void preprocess_file(ParserContext& ctx) { read_through(ctx); }

bool parse_file(ParserContext& ctx) {
    read_through(ctx);
    return true;
}

void end_of_file(ParserContext&) {}

}  // namespace kv::parse
