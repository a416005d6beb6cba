// Archive searching: loading the members that define undefined symbols.
#pragma once

#include <string>
#include <string_view>

#include "link/input.hpp"

namespace kv::link {

// Loads every member that defines a symbol still undefined, repeating until
// a pass loads nothing; true when any member was loaded.
bool load_archive(LinkContext& ctx, ByteSpan bytes, const std::string& name);

// With -x: reads the archives again until a full round loads nothing.
void rescan_archives(LinkContext& ctx);

// The name of a 16-character member-name field: trailing blanks and one
// final '/' removed, without a directory part.
std::string member_display_name(std::string_view field);

}  // namespace kv::link
