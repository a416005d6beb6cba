/*
 * Keeps one record of flags per function name and uses it to judge what a call may do. A record is
 * made when a name is first asked for, with flags set from the library's names and the
 * optimization level. Call nodes, and operators that stand for a library function, are mapped to
 * such a record, and the re-entry test then consults its reach table. Where nothing is known, the
 * answers lean to the cautious side.
 */
#include "optimize/functions.hpp"

#include <algorithm>

#include "optimize/fold.hpp"
#include "optimize/ops.hpp"

namespace kv::refine {

using namespace icode;

namespace {

std::uint32_t name_flags(std::string_view name) {
    if (name == "strcmp" || name == "strlen") return FUN_no_ind_asg | FUN_no_global_asg;
    if (name == "abs" || name == "fabs" || name == "labs" || name == "floor" || name == "_sqrt")
        return FUN_no_ind_asg | FUN_is_pure_fun | FUN_no_global_asg;
    if (name == "exit" || name == "abort" || name == "longjmp") return FUN_never_returns;
    return 0;
}

std::string without_underscore(const std::string& s) {
    // Takes off one underscore only: "_strlen" becomes "strlen", "__x" becomes "_x".
    return !s.empty() && s[0] == '_' ? s.substr(1) : s;
}

}  // namespace

FunctionRecord* FunctionTable::find(std::string_view name) {
    auto it = records_.find(name);
    return it == records_.end() ? nullptr : &it->second;
}

FunctionRecord& FunctionTable::find_or_make(std::string_view name) {
    if (FunctionRecord* r = find(name)) return *r;
    FunctionRecord& r = records_[std::string(name)];
    r.name = std::string(name);
    if (name == "main") r.flags |= FUN_is_main;
    // The names get their special flags only when a library is selected; otherwise a function
    // called strlen is treated like any other.
    if (library_ != 0) {
        auto names = library_names();
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            if (library_ == 2) r.flags |= FUN_is_SYSTEM | FUN_no_global_asg;
            r.flags |= name_flags(name);
        }
    }
    // Below level 3 nothing is known of a function's callers.
    if (level_ < 3 && !(r.flags & FUN_is_SYSTEM))
        r.flags |= FUN_is_called | FUN_value_needed | FUN_follows_call | FUN_is_anonymous |
                   FUN_calls_OUTSIDE;
    return r;
}

FunctionRecord* callee_record(FunctionTable& table, const Tree& call, const SymbolNameOf& name_of) {
    const Node& n = call.node;
    switch (n.op) {
        case CALL: case UCALL: case STCALL: case USTCALL: {
            const Tree* callee = call.left.get();
            // Only a call through the address of a named function has a known callee; a call
            // through a pointer gives null.
            if (callee && callee->node.op == UAND && callee->left &&
                callee->left->node.op == NAME && (callee->left->node.type >> 4 & 3) == D_FCN)
                return &table.find_or_make(without_underscore(name_of(callee->left->node)));
            return nullptr;
        }
        case XCALL: case UXCALL:
            return &table.find_or_make(without_underscore(n.text));
        case ABS:
            if (is_float_type(n.type)) return &table.find_or_make("fabs");
            if (is_integral_type(n.type))
                return &table.find_or_make(type_bits(n.type) <= 16 ? "abs" : "labs");
            return nullptr;
        case SQRT: return &table.find_or_make("_sqrt");
        case MEMCPY: return &table.find_or_make("memcpy");
        default: return nullptr;
    }
}

int call_may_reenter(FunctionTable& table, const Tree& node, bool no_reentry,
                     bool current_reentrant, const SymbolNameOf& name_of) {
    // In the second pass of level 3 the call graph knows better than -j:
    // a call that may reach the current function may enter it again.
    bool second = table.pass == 2;
    if (no_reentry && !current_reentrant && !second) return 0;
    if (!is_call_op(node.node.op)) return 0;
    if (!second) return 1;
    FunctionRecord* callee = callee_record(table, node, name_of);
    // An unknown or undefined callee is judged by the record that stands for outside code.
    if (!callee || !(callee->flags & FUN_is_defined)) callee = &table.outside();
    const FunctionRecord* cur = table.current;
    // Only a reach table that covers the current function and denies it gives 0. A missing table,
    // no current function or a number out of range leaves the answer at 1.
    if (!callee->reach.empty() && cur && cur->number >= 0 &&
        static_cast<std::size_t>(cur->number) < callee->reach.size() &&
        !callee->reach[static_cast<std::size_t>(cur->number)])
        return 0;
    return 1;
}

}  // namespace kv::refine
