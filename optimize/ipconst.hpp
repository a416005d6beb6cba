// Interprocedural constants (level 3): a parameter that receives one value
// at every call site in the file is deleted from its function (the value is
// assigned on entry instead) and its argument from every call; the return
// values of a function whose value no caller uses are dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// What is known of one value: its type's bounds, the bits every value has
// set (`known`) and the bits any value may have set (`mask`), the value's
// tree when there is one, flags and a level (2 nothing known yet, 1 one
// value, 0 varying).
struct ValueSummary {
    std::int32_t upper = 0;
    std::int32_t lower = 0;
    std::uint32_t known = 0;
    std::uint32_t mask = 0;
    std::shared_ptr<icode::Tree> value;
    std::uint16_t flags = 0;
    std::uint8_t level = 0;
};

// Flag bit of a summary: the value reads no memory that may change (no
// non-const file-level variable, nothing through a pointer) and has no
// effect, so it may be computed again elsewhere.
inline constexpr std::uint16_t kValueClean = 0x2;

// The summary a value of the type starts from.
ValueSummary summary_of_type(std::uint16_t type);

struct IpcpArg;

// One parameter of a function whose call sites are all known.
struct IpcpParam {
    const FunctionRecord* function = nullptr;
    Symbol* symbol = nullptr;            // the parameter as read in the first pass
    int number = 0;                      // from 0, in parameter order
    std::vector<IpcpArg*> supports;      // arguments whose value rests on this parameter
    bool on_ring = false;
    ValueSummary sum;                    // its level is the parameter's
};

// One argument of one call site of a function named in the file.
struct IpcpArg {
    FunctionRecord* caller = nullptr;
    FunctionRecord* callee = nullptr;
    IpcpParam* param = nullptr;          // the callee's parameter it feeds, once matched
    // The argument with every local that stands for a caller's parameter
    // replaced by a NAME of that parameter; null when it is not invariant.
    std::shared_ptr<icode::Tree> source;
    ValueSummary sum;                    // its level: 0 varying, 1 known, 2 waiting for a caller's parameter
    int number = 0;                      // from 0 for the leftmost
    // Another argument of the same call has an effect: a value that reads
    // memory could be read after it on entry.
    bool site_has_effects = false;
};

struct IpcpState {
    std::map<const FunctionRecord*, std::vector<IpcpParam>> params;
    std::deque<IpcpArg> args;            // in the order the call sites were met
    // Functions whose first block can be entered again (a loop back to it):
    // a value that reads memory cannot be assigned there on entry.
    std::map<const FunctionRecord*, bool> entry_reentered;
    // Second pass: the parameters of the function being read, in order.
    int next_parameter = 0;
    int parameter_seen = 0;
};

// First pass, after the call scan of the current function: its parameters
// and the arguments of the calls it makes.
void collect_ipcp_facts(Context& ctx, const FlowGraph& g);

// Between the passes: the values that reach each parameter, over the
// call-graph order (`ordered`, the outside record first).
void analyze_cg_for_ipcp(Context& ctx, const std::vector<FunctionRecord*>& ordered);

// The meet of an evaluated argument into its parameter; true when the
// parameter changed.
bool meet_argument(IpcpParam& p, const IpcpArg& a);

// Second pass, on the current function before its flow graph is refined:
// the arguments of specialized callees dropped, its own specialized
// parameters assigned on entry, return values nobody uses dropped.
void beta_convert(Context& ctx, FlowGraph& g);

// Second pass, as the reader meets the parameters of a function (after
// `begin_parameters` at its BF): false for a parameter that is deleted (not
// written); every other one takes the next output number from 0.
bool renumber_parameter(Context& ctx, Symbol& s);
void begin_parameters(Context& ctx);

}  // namespace kv::refine
