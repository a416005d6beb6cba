// One record per function named in the file: its properties (FUN_ flags),
// the library-name knowledge, and the questions the passes ask of calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parse/icode/records.hpp"

namespace kv::refine {

enum FileFact : std::uint8_t {
    FILE_defines_main = 0x1,
    FILE_has_entry = 0x2,
    FILE_defines_extern = 0x4,
    FILE_calls_outside = 0x8,
};

enum FunFlag : std::uint32_t {
    FUN_calls_INDIRECT = 0x1,
    FUN_never_returns = 0x2,
    FUN_calls_OUTSIDE = 0x4,
    FUN_calls_SYSTEM = 0x8,
    FUN_cannot_inline = 0x10,
    FUN_is_suppressed = 0x20,
    FUN_no_global_asg = 0x40,
    FUN_is_pragma_EXT = 0x80,
    FUN_is_processed = 0x100,
    FUN_is_anonymous = 0x200,
    FUN_is_interrupt = 0x400,
    FUN_follows_call = 0x800,
    FUN_value_needed = 0x1000,
    FUN_is_pure_fun = 0x2000,
    FUN_cannot_beta = 0x4000,
    FUN_is_cg_root = 0x8000,
    FUN_is_defined = 0x10000,
    FUN_is_inlined = 0x20000,
    FUN_no_ind_asg = 0x40000,
    FUN_is_XCALLed = 0x80000,
    FUN_is_called = 0x100000,
    FUN_is_extern = 0x200000,
    FUN_is_SYSTEM = 0x400000,
    FUN_has_1_BB = 0x800000,
    FUN_is_main = 0x1000000,
};

// What the call sites of a function pass as one argument: the same tree at
// every site so far, or varying.
struct ArgFact {
    std::shared_ptr<const icode::Tree> value;
    bool varying = false;
};

struct InlineBody;  // integrate.hpp

struct FunctionRecord {
    std::string name;  // without the leading underscore
    std::uint32_t flags = 0;
    std::vector<FunctionRecord*> callees;  // each once, in the order first called
    std::vector<ArgFact> arg_facts;        // per argument, under debug switch 6
    std::int32_t size = 0;                 // body size in units
    std::uint16_t result_type = 0;
    std::int16_t number = -1;
    std::uint8_t arg_count = 255;
    std::uint16_t call_count = 0;
    std::string file_name;
    bool has_symbol = false;
    std::shared_ptr<InlineBody> inline_body;  // the integrable definition, when there is one
    std::vector<bool> reach;               // level 3: the numbers of the functions it may reach
};

class FunctionTable {
public:
    // level: the optimization level; library: the -h level (0 ignores the table).
    FunctionTable(int level = 1, int library = 2) : level_(level), library_(library) {}

    FunctionRecord& find_or_make(std::string_view name);
    FunctionRecord* find(std::string_view name);
    void clear() {
        records_.clear();
        defined.clear();
        address_taken.clear();
        file_facts = 0;
    }
    // The record that stands for every caller and callee outside the file.
    FunctionRecord& outside() { return find_or_make(" ? "); }

    // Filled by the call scan of each function: the functions defined in the
    // file in scan order, the functions whose address is taken (each once),
    // and the file-level facts (FILE_ bits).
    std::vector<FunctionRecord*> defined;
    std::vector<FunctionRecord*> address_taken;
    std::uint8_t file_facts = 0;
    // Level 3: the pass (1, 2) and, in the second, the function compiled.
    int pass = 0;
    const FunctionRecord* current = nullptr;

private:
    int level_;
    int library_;
    std::map<std::string, FunctionRecord, std::less<>> records_;
};

// The library functions the optimizer knows by name, in table order.
std::span<const std::string_view> library_names();

// The name of the function a NAME node names, as its symbol spells it.
using SymbolNameOf = std::function<std::string(const icode::Node&)>;

// The record of the function a call node calls, or null for no call and for
// calls through a pointer.
FunctionRecord* callee_record(FunctionTable& table, const icode::Tree& call,
                              const SymbolNameOf& name_of);

// Whether a call may enter the current function again: 0 for no call, and
// under -j for a function not declared reentrant (except in the second pass
// of level 3); in the first pass 1; in the second pass 1 unless the callee
// (the outside record for a function not defined here) has a reach set
// that leaves out the current function's number.
int call_may_reenter(FunctionTable& table, const icode::Tree& node, bool no_reentry,
                     bool current_reentrant, const SymbolNameOf& name_of);

}  // namespace kv::refine
