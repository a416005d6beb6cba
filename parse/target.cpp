/*
 * Decides from spelling and type word whether a name or type fits a processor port or register.
 * The checks keep no state, and only the port check reads the context, for the target version.
 */
#include "parse/target.hpp"

#include "parse/context.hpp"
#include "parse/icode/icode.hpp"

namespace kv::parse {

bool is_port_name(const ParserContext& ctx, std::string_view name) {
    if (name.substr(0, 4) != "port" || name.size() == 4) return false;
    std::uint32_t limit = ctx.target.version == 45 ? 16 : 0x10000;
    std::uint32_t v = 0;
    for (char c : name.substr(4)) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        // With version 45, "port10" takes v to 1 and then 16, which meets the limit; leading zeros
        // leave v at 0.
        v = v * 16 + static_cast<std::uint32_t>(d);
        if (v >= limit) return false;  // also stops before the value can wrap
    }
    return true;
}

bool is_port_type(std::uint32_t t) {
    return (t >= icode::T_SCHAR && t <= icode::T_INT) || (t >= icode::T_UCHAR && t <= icode::T_UINT);
}

bool is_register_name(std::string_view name) { return name == "AR6" || name == "AR7"; }

bool is_register_type(std::uint32_t t, std::uint32_t size_bits) {
    if (size_bits > 16) return false;
    // Bits 4 and 5 hold the outermost derivation: 0x12 passes here, while the function type 0x22
    // fails this and the ranges below.
    if (((t >> 4) & 3) == icode::D_PTR) return true;
    std::uint32_t b = t;
    return (b >= icode::T_SCHAR && b <= icode::T_LONG) || b == icode::T_ENUM || (b >= icode::T_UCHAR && b <= icode::T_ULONG);
}

}  // namespace kv::parse
