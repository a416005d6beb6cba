/*
 * Turns a requested processor version into the state in ctx.ver and derives the version's symbols,
 * object flags and fill word from it. In that state, code is the family, exact the precise member
 * and column a third value set with them. select_version writes the three, and the later functions
 * only read them, so it has to run first for their results to match the request. Register and port
 * symbols are entered at start-up with zero bases and again at each change of version.
 */
#include "asm/versions.hpp"

#include <cstdio>
#include <string>

#include "asm/context.hpp"
#include "asm/instructions.hpp"
#include "asm/symbol_ops.hpp"

namespace kvasm {

namespace {

// Enters ar0 to ar7 and pa0 to pa15 at consecutive values from each base; bases 16 and 80 give ar7
// = 23 and pa15 = 95.
void enter_registers(AsmContext& ctx, std::uint32_t ar_base, std::uint32_t pa_base) {
    for (int i = 0; i < 8; ++i)
        enter_predefined(ctx, "ar" + std::to_string(i), ar_base + i, 0);
    for (int i = 0; i < 16; ++i)
        enter_predefined(ctx, "pa" + std::to_string(i), pa_base + i, 1);
}

}  // namespace

void select_version(AsmContext& ctx, int value) {
    // Compares the raw request, not the mapped version, so an invalid value repeated at once
    // prints its message a single time.
    if (value == ctx.ver.selected) return;
    ctx.ver.selected = value;
    VersionState& v = ctx.ver;
    if (value == 30 || value == 36) {
        v.code = 30; v.exact = value; v.column = 0;
    } else if (value == 40) {
        v.code = 40; v.exact = 40; v.column = 1;
    } else if (value == 45 || value == 46) {
        v.code = 45; v.exact = value; v.column = 1;
    } else if (value == 49) {
        v.code = 49; v.exact = 49; v.column = 2;
    } else if (value >= 70 && value <= 79) {
        v.code = 70; v.exact = value; v.column = 2;
    } else {
        // An unknown value does not stop the run; it continues as version 45.
        std::fputs("\n*** Invalid Version Number! Check -v Switch. ***\n\n", stdout);
        v.code = 45; v.exact = 45; v.column = 1;
    }
    // The zero bases are entered explicitly too, because the previous selection may have been from
    // the 70 family.
    if (v.code == 70) enter_registers(ctx, 16, 80);
    else enter_registers(ctx, 0, 0);
}

void define_version_symbols(AsmContext& ctx) {
    const VersionState& v = ctx.ver;
    struct Row { const char* name; int value; };
    // Comparisons become 1 or 0, while .VRXXX carries the exact number. Version 46 sets .VRX45 to
    // 1 and .VRXXX to 46; version 36 sets both .VRX30 and .VRX36.
    const Row rows[] = {
        {".VRX30", v.code == 30},
        {".VRX36", v.exact == 36},
        {".VRX40", v.code == 40},
        {".VRX45", v.code == 45 || (v.code == 49 && ctx.opt.porting == 49)},
        {".VRX70", v.code == 70},
        {".VRX4XX", v.code == 49},
        {".VRX76", v.exact == 76},
        {".VRX77", v.exact == 77},
        {".VRXXX", v.exact},
    };
    for (const Row& r : rows) {
        std::string lower = r.name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& n : {std::string(r.name), lower}) {
            SymbolEntry* s = define_absolute(ctx, n, static_cast<std::uint32_t>(r.value));
            s->state |= kStDefined | kStPredefined;
            s->flags |= kFlAbsolute;
        }
    }
}

// Start-up: the register and port symbols, the mnemonics, and the
// listing's view of the line state.
void predefine_registers(AsmContext& ctx) {
    enter_registers(ctx, 0, 0);
    build_opcode_table(ctx);
    ctx.listing.attach(&ctx);
}

std::uint16_t version_file_flags(const AsmContext& ctx) {
    // Goes by family, so 46 gets the flags of 45, and 36 shares the default with 30.
    switch (ctx.ver.code) {
    case 70: return 0x0140;
    case 49: return 0x0180;
    case 45: return 0x0120;
    case 40: return 0x0110;
    default: return 0x0100;
    }
}

std::uint16_t nop_word(const AsmContext& ctx) {
    // Tests exact rather than code: 36 belongs to family 30 but takes the 0x5500 word.
    if (ctx.ver.exact == 30) return 0x7F80;
    if (ctx.ver.code == 70 || ctx.ver.code == 49) return 0x8B00;
    return 0x5500;
}

}  // namespace kvasm
