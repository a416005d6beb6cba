// The global symbols an archive member defines, for the symbol directory.
#pragma once

#include <string>
#include <vector>

#include "archive/archive.hpp"

namespace kv::pack {

struct MemberSymbols {
    enum class Status {
        Ok,              // an object (names hold its indexed symbols) or no object at all
        Bogus,           // an object's magic, but its symbol table lies outside the member
        BadStringTable,  // names hold the symbols found before the fault
    };
    Status status = Status::Ok;
    std::vector<std::string> names;
};

// The symbols of an object member, in symbol-table order, that a symbol
// directory indexes: defined (section above 0, or absolute) with storage
// class C_EXT, C_TASKENTRY or C_EXTREGSYM. Objects of either byte order and
// every version are read; other members have none.
MemberSymbols scan_member_symbols(kv::ar::ByteView member);

}  // namespace kv::pack
