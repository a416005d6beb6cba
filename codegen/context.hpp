// The state of one kvemit run: options, files, the target's facts, symbols,
// scopes, the function in hand and the tracked machine state. `main` owns one
// EmitContext and passes it down; nothing else keeps state.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "codegen/data_state.hpp"
#include "codegen/nodes.hpp"
#include "codegen/post/labels.hpp"
#include "codegen/post/post.hpp"
#include "codegen/targets.hpp"
#include "parse/icode/block_reader.hpp"

namespace kv::codegen {

// Unwinds to the finish step. `errors`: the module has errors (the output is
// deleted and the run ends with status 1); `status` is the exit status when
// the run ends without the finish step's error message (an early abort).
struct FinishRun {
    bool errors = true;
    int status = 1;
    bool finish_steps = true;  // false: files are only closed and removed
};

// Nested handler calls allowed for one statement.
inline constexpr int kMaxDispatchDepth = 1000;

struct Options {
    bool trace = false;        // #
    bool keep_temp = false;    // @
    bool forget_on_store = false;  // a
    bool straight_shifts = false;  // b
    bool no_block_move = false;    // m
    bool plain_single = false;     // s
    bool no_layout = false;        // l
    bool leave_full_debug = false; // n
    bool debug_directives = false; // o
    bool quiet = false;            // q
    bool state_boxes = false;      // r
    bool silicon_bug = false;      // x
    bool keep_input = false;       // z
    bool full_debug = false;       // derived: o and not n
    Target target = Target::V45;
};

// Storage classes of the code generator's own: a covering register (the
// variable keeps its frame slot and AR6 or AR7 points at it) and a register
// variable that shares its parameter's slot.
inline constexpr int kCoveringClass = 106;
inline constexpr int kParamCopyClass = 107;

// The register table: AR0-AR7, BRCR (8) and the accumulator (9).
inline constexpr int kBrcr = 8;
inline constexpr int kAccRow = 9;
inline constexpr unsigned kHoldsVariable = 1, kUsedInFunction = 2, kValueInRegister = 4,
                          kGlobalRegister = 8;

struct ArDescriptor {
    unsigned flags = 0;
    int uses = 0;
    GenSymbol* variable = nullptr;
    std::vector<std::string> contents;  // tracked contents (text items)
};

// Per-function summary kept with the function's symbol for later calls.
struct CallSummary {
    bool changes_page = false;
    std::string exit_page_symbol;
    long exit_page_offset = 0;
    bool exit_page_known = false;
    int exit_sign = 0xFF;
    bool uses_ar2 = false;
};

struct Scope {
    std::size_t first_local = 0;  // local-table count at the opening
    int next_free = 1;            // next free frame word at the opening
    int block = 0;
};

// The machine contents that labels snapshot: the data page and the tracked
// contents of AR3-AR7, BRCR and ACC.
struct MachineContents {
    std::string page;
    std::array<std::vector<std::string>, 10> regs;
};

struct FunctionState {
    GenSymbol* symbol = nullptr;
    int number = 0;
    int next_free = 1;
    int frame_size = 1;
    int param_base = 2;
    bool has_params = false;
    bool lf = true;             // return address stays on the hardware stack
    bool ar0_used = false;
    bool interrupt = false;
    bool layout_pending = false;
    int bf_line = 0;
    int last_line = -1;
    unsigned saved_mask = 0;
    int push_depth = 0;         // words pushed on the software stack in this expression
    std::shared_ptr<CallSummary> summary;
};

struct Record {
    int kind = 0;               // 1-6 control, '$', '*', '.', '/', 255, 0
    long number = 0;
    int relative = 0;
    GenNode* tree = nullptr;
    std::string text;
};

struct EmitContext {
    Options opt;
    const TargetFacts* facts = &target_facts(Target::V45);
    std::vector<std::string> command_line;

    std::string in_name, out_name, tmp_name, bug_name;
    std::FILE* out = nullptr;
    std::string out_text;  // the output, written to `out` by the finish step
    std::FILE* tmp = nullptr;
    std::string tmp_text;  // what the temporary file holds since its last rewind
    std::FILE* bug = nullptr;
    bool tmp_exists = false, out_exists = false, bug_exists = false;
    bool input_open = false;

    std::vector<std::uint8_t> icode_bytes;  // the input's bytes (for looking ahead)
    std::unique_ptr<icode::BlockReader> in;
    bool optimizer_run = false;
    std::string source_name;     // with its quotes
    std::string last_file_line;  // the name last written as ".file"

    // Records.
    Record rec;
    long record_count = 0;
    bool case_label_in_hand = false;
    std::uint32_t live_before[2] = {0, 0};
    std::uint32_t live_after[2] = {~0u, ~0u};
    // Registers of register variables (AR5-AR7) that the statement in hand
    // neither names nor leaves live: the last resort for its expression
    // values. `regvars_lent` holds those handed out, given back afterwards.
    unsigned regvars_spare = 0;
    unsigned regvars_lent = 0;
    int static_counter = 0;

    // Symbols and scopes.
    std::vector<std::unique_ptr<GenSymbol>> globals;
    std::vector<std::unique_ptr<GenSymbol>> locals;
    std::vector<Scope> scopes;   // scopes[d]: opening state of depth d (0 unused)
    int depth = 0;
    int block_number = 0;
    GenSymbol* last_symbol = nullptr;
    std::vector<std::string> undefined;
    // Flags beside `undefined`: the name reached the output (a call the
    // post-pass dropped as unreachable leaves its routine unnamed).
    std::vector<bool> undefined_written;
    // Names the unit defines or names somewhere (a statement, an initializer
    // or asm text), found by the prescan: an external declaration is
    // declared ".globl" only for these, since the assembler refuses a
    // ".globl" name that is neither defined nor used.
    std::unordered_set<std::string> named_externs;
    // External references declared ".globl": the finish step keeps the
    // line only for those the output names elsewhere.
    std::unordered_set<std::string> extref_globls;
    bool externs_scanned = false;

    // Function and machine state.
    FunctionState fn;
    int function_count = 0;
    bool text_current = false;
    TrackedState tracked;
    std::array<ArDescriptor, 10> regs;
    GenNode* acc_owner = nullptr;
    GenNode* accb_owner = nullptr;
    bool ext_tracking = false;           // loads must give exact 32-bit values
    std::vector<bool> ext_stack;         // saved extension-tracking flags
    std::string data_page;
    DataState data_state;        // data placement, initialisation, string pool

    // Expression nodes of the statement in hand.
    NodePool nodes;
    GenNode* statement = nullptr;  // the root of the statement in hand (spills before calls)
    // Operands generated and waiting for their operator while the other
    // operand is generated, with the label table's marks at that time:
    // when no expression register is left, one of them whose register is
    // its own goes to a frame temporary (only while no label or jump came
    // since, or every jump since reached its label, so that the store runs
    // on every path to the use).
    struct WaitingOperand {
        GenNode* node = nullptr;
        long flow = 0;
        bool spilled = false;
        Labels::JumpMark jumps;
    };
    std::vector<WaitingOperand> waiting;

    long current_line = 0;       // source line of the record in hand
    int dispatch_depth = 0;      // handlers entered and not yet left
    int errors = 0;
    bool in_post_pass = false;

    Labels* labels = nullptr;
    PostPass* post = nullptr;
};

}  // namespace kv::codegen
