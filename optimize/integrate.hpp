// Procedure integration: a call of an integrable function replaced by a
// copy of the function's body, and the static inline functions whose
// every call was expanded left out of the output.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "optimize/context.hpp"

namespace kv::refine {

// The integrable definition of a function: copies of its parameters and
// locals and of its statements as read, kept in its FunctionRecord.
struct InlineBody {
    std::vector<Symbol> locals;             // parameters first, in list order
    std::vector<std::size_t> params;        // positions in `locals` of the parameters
    std::map<std::uint32_t, std::size_t> by_id;  // symbol id of the original -> position
    std::vector<Stmt> body;                 // ends in a return or a branch
    std::uint16_t result_type = 0;
    std::uint32_t symbol_id = 0;            // the function's own symbol
    std::map<std::uint32_t, std::uint32_t> externs;  // body-level external -> file-level symbol
};

// Runs the checks on the function just read (ctx.fn); `mark` is the
// integration mark (a function declared inline). A function that fails gets
// FUN_cannot_inline; one that passes gets its definition (`inline_body`)
// and FUN_is_inlined. A declared-inline function that cannot be integrated
// is reported ("cannot be inlined"). True when the definition exists.
bool check_integrable(Context& ctx, bool mark);

// Level 3. The first pass: the checks alone, without the mark (local
// aggregates count towards the limit of 128 bits); FUN_cannot_inline when
// they fail, nothing reported. After the inlining choice re-read a function:
// the checks with the mark and the definition; true when it was built.
void check_integrable(Context& ctx);
bool make_integrable_definition(Context& ctx);

// Expands, in ctx.fn's statements, every call of an integrable function
// that is evaluated for certain at its statement; calls may nest to a depth
// of 10, past which the run stops abnormally.
void integrate_calls(Context& ctx);

// Output of the run while static inline functions are held back: the
// records go into segments; a held function's segment is left out unless
// its name is written somewhere else (a call kept, an address taken).
struct HeldFunction {
    Function fn;
    int body_index = 0;
    std::string name;       // the function record's name
    bool begun = false;     // its BF has been read
    bool deferred = false;  // read, checked and not compiled yet
    bool compiled = false;
    // The function's symbol record as written when the body is left out:
    // with its static inline bits, so that the code generator takes it for
    // a function defined elsewhere and writes nothing for it.
    icode::Bytes left_out;
};

struct Segment {
    std::vector<icode::Bytes> records;
    std::unique_ptr<HeldFunction> held;  // null: records always written
};

struct InlineState {
    std::vector<std::unique_ptr<Segment>> segments;
    std::set<std::string> needed;  // function records named in written trees
};

// Called by the reader at the start of every function: a static inline
// function's records start a segment of their own.
void begin_function_output(Context& ctx, bool static_inline);

// Called by the symbol writer before it writes the record of a static
// inline function (`left_out`: the record with the function's inline
// bits): below level 3 the function's segment starts with that record.
void begin_symbol_output(Context& ctx, const Symbol& s, icode::Bytes left_out);

// Called by the driver after reading a function: runs the integration
// checks; false when the function is held back (not compiled now).
bool prepare_function(Context& ctx);

// Called by the tree writer for every NAME it writes: a function named in
// the output must be compiled.
void note_written_name(Context& ctx, const Symbol& s);

// The end of the run: held functions that are needed are compiled in their
// places, the others left out, and every segment goes to the writer.
void finish_output(Context& ctx);

}  // namespace kv::refine
