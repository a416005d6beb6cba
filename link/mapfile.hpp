// The map file (-m).
#pragma once

namespace kv::link {

struct LinkContext;

void write_map(LinkContext& ctx);

}  // namespace kv::link
